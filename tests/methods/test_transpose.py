"""transpose, as a method and as a module function, against NumPy's.
"""

import math

import numpy as np
import pytest
from hypothesis import given, settings, strategies as st
from hypothesis.extra import numpy as hnp

import pebblenum
from tests.support.arith_util import assert_array, assert_like_numpy, assert_same


nan = float("nan")


# Transpose


def test_zero_dimensional_transpose_is_the_array_itself():
    a = pebblenum.array(1.5)
    assert a.transpose() is a
    assert pebblenum.transpose(a) is a
    five = pebblenum.transpose(5)
    assert type(five) is pebblenum.ndarray_int
    assert five.ndim == 0
    assert repr(five) == "array(5)"


@pytest.mark.parametrize("arg", [[1, 2, 3], [1.5, -0.0], [1j, complex(-0.0, nan)], []])
def test_one_dimensional_transpose_is_an_equal_copy(arg):
    a = pebblenum.array(arg)
    for result in (a.transpose(), pebblenum.transpose(a)):
        assert result is not a
        assert_same(result, a)


def test_transpose_of_nested_sequences():
    assert_array(pebblenum.transpose([[1, 2, 3], [4, 5, 6]]), [[1, 4], [2, 5], [3, 6]], int)
    assert_array(pebblenum.transpose([[1j, 2], [3, 4]]), [[1j, 3], [2, 4]], complex)


@pytest.mark.parametrize(
    "shape, expected",
    [((0, 3), (3, 0)), ((2, 0, 5), (5, 0, 2)), ((0, 2**62), (2**62, 0)), ((2**62, 0, 1), (1, 0, 2**62))],
)
def test_empty_transpose(shape, expected):
    result = pebblenum.zeros(shape, complex).transpose()
    assert type(result) is pebblenum.ndarray_complex
    assert repr(result.shape) == repr(pebblenum.array(list(expected)))


def test_sixteen_dimensional_transpose():
    shape = (1, 2, 1, 3, 1, 1, 2, 1, 1, 1, 1, 1, 2, 1, 1, 2)
    a = np.arange(math.prod(shape), dtype=np.int64).reshape(shape)
    assert_like_numpy(pebblenum.array(a).transpose(), a.T)


def test_transpose_argument_errors():
    with pytest.raises(TypeError):
        pebblenum.transpose()
    with pytest.raises(TypeError):
        pebblenum.transpose([1], [2])
    with pytest.raises(TypeError, match=r"^Expecting an arraylike object or a scalar\.$"):
        pebblenum.transpose(None)
    with pytest.raises(TypeError):
        pebblenum.array([1]).transpose(0)


transpose_shapes = hnp.array_shapes(min_dims=1, max_dims=4, min_side=0, max_side=4)
ELEMENTS = {
    np.int64: st.integers(-2**63, 2**63 - 1),
    np.float64: st.floats(allow_nan=False),
    np.complex128: st.complex_numbers(allow_nan=False),
}


@pytest.mark.parametrize("dtype", list(ELEMENTS))
@settings(deadline=None)
@given(data=st.data())
def test_transpose_like_numpy(data, dtype):
    a = data.draw(hnp.arrays(dtype, transpose_shapes, elements=ELEMENTS[dtype]))
    assert_like_numpy(pebblenum.array(a).transpose(), a.T)
    assert_like_numpy(pebblenum.transpose(a), a.T)
