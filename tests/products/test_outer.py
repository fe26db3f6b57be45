"""outer against numpy.outer."""

import math

import numpy as np
import pytest

import pebblenum as pn
from tests.support.linalg_operands import KIND_TYPES, random_array, to_pn


@pytest.mark.parametrize("kinds", ["ii", "if", "fc", "ci", "ff"])
@pytest.mark.parametrize("shapes", [((3,), (4,)), ((2, 2), (3,)), ((), (2,)), ((0,), (3,)), ((2, 3), (1, 2, 2))])
def test_outer_agrees_with_numpy(shapes, kinds):
    a, b = random_array(shapes[0], kinds[0]), random_array(shapes[1], kinds[1])
    got = pn.outer(to_pn(a) if a.ndim else a.item(), to_pn(b))
    expected = np.outer(a, b)
    assert got.shape == expected.shape and got.dtype is KIND_TYPES[expected.dtype.kind]
    assert got.tolist() == expected.tolist()


def test_outer_wraps_ints_and_keeps_special_values():
    assert pn.outer([2**62], [4, -1]) == ((0, -2**62),)
    assert np.isnan(np.asarray(pn.outer([math.inf], [0.0]))).all()
    assert pn.outer([1, 2], [[1], [2]]) == ((1, 2), (2, 4))


