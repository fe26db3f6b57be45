"""pebblenum.linalg and outer leak nothing, on their results and their errors."""

import numpy as np
import pytest

import pebblenum as pn
from pebblenum.linalg import LinAlgError, det, inv, norm, solve


M3 = pn.array([[2.0, 1.0, 0.0], [1.0, 3.0, 1.0], [0.0, 1.0, 4.0]])
M6 = pn.array((np.eye(6) * 3 + 1).tolist())
C2 = pn.array([[1j, 2], [3, 4]])

LEAK_CASES = [
    ("norm", lambda: norm(M3), None),
    ("norm-axis", lambda: norm(M3, 1), None),
    ("norm-list", lambda: norm([1, 2j]), None),
    ("norm-axis-out", lambda: norm(M3, 2), ValueError),
    ("det", lambda: det(M6), None),
    ("det-stack", lambda: det([M3, M3]), None),
    ("inv", lambda: inv(M3), None),
    ("inv-large", lambda: inv(M6), None),
    ("inv-singular", lambda: inv([[1, 1], [1, 1]]), LinAlgError),
    ("inv-singular-large", lambda: inv(pn.zeros((6, 6))), LinAlgError),
    ("solve", lambda: solve(C2, [1, 2]), None),
    ("solve-ints", lambda: solve([[1, 0], [0, 1]], [1, 2]), None),
    ("solve-large", lambda: solve(M6, pn.ones((2, 6, 3))), None),
    ("solve-mismatch", lambda: solve(M3, [1, 2]), ValueError),
    ("outer", lambda: pn.outer(M3, [1, 2]), None),
]


@pytest.mark.leak
@pytest.mark.parametrize("name, fn, raises", LEAK_CASES, ids=[c[0] for c in LEAK_CASES])
def test_no_leak(name, fn, raises, no_leak):
    no_leak(fn, M3, M6, C2, repeat=500, raises=raises)
