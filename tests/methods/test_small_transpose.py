"""Transposed matrices, reached by their short way: each must give exactly
what the general way gives.
"""

import math

import numpy as np
import pytest

import pebblenum as pn


@pytest.mark.parametrize("shape", [(0, 0), (0, 3), (3, 0), (1, 1), (2, 3), (3, 2), (4, 4), (1, 5), (5, 1)])
@pytest.mark.parametrize("kind", [int, float, complex])
def test_transposed_matrices(shape, kind):
    data = np.arange(math.prod(shape)).reshape(shape).astype(kind) * (1 - 2j if kind is complex else 1)
    a = pn.array(data)
    for got in (a.transpose(), pn.transpose(a), pn.transpose(data.tolist()) if data.size else a.transpose()):
        assert got.shape == shape[::-1] and got.dtype is kind
        assert bytes(memoryview(got)) == data.T.tobytes()


def test_transposed_empty_matrix_with_huge_extent():
    a = pn.zeros((0, 2**62))
    assert a.transpose().shape == (2**62, 0)
    assert pn.transpose(a.transpose()).shape == (0, 2**62)
