"""Elementwise arithmetic against NumPy over random shapes and values."""
import warnings

import numpy as np
import pytest
from hypothesis import given, settings, strategies as st
from hypothesis.extra import numpy as hnp

import pebblenum
from tests.support.arith_util import FUNCTIONS, assert_like_numpy, values

relaxed = settings(deadline=None)

int64 = st.integers(-2**63, 2**63 - 1)
finite = st.floats(allow_nan=False, allow_infinity=False)
finite_complex = st.complex_numbers(allow_nan=False, allow_infinity=False)
ELEMENTS = {np.int64: int64, np.float64: finite, np.complex128: finite_complex}

NUMPY_OPS = {
    "+": np.add,
    "-": np.subtract,
    "*": np.multiply,
    "/": np.true_divide,
    "%": np.remainder,
    "//": np.floor_divide,
}


@st.composite
def operand_pair(draw, dtype_a, dtype_b=None, elements_b=None):
    shapes = draw(hnp.mutually_broadcastable_shapes(num_shapes=2, max_dims=4, max_side=4))
    shape_a, shape_b = shapes.input_shapes
    dtype_b = dtype_b or dtype_a
    a = draw(hnp.arrays(dtype_a, shape_a, elements=ELEMENTS[dtype_a]))
    b = draw(hnp.arrays(dtype_b, shape_b, elements=elements_b or ELEMENTS[dtype_b]))
    return a, b


def numpy_result(op, a, b):
    with np.errstate(all="ignore"), warnings.catch_warnings():
        warnings.simplefilter("ignore")
        return NUMPY_OPS[op](a, b)


def pebblenum_result(op, a, b):
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        return FUNCTIONS[op](pebblenum.array(a), pebblenum.array(b))


@pytest.mark.parametrize("op", ["+", "-", "*", "/"])
@pytest.mark.parametrize("dtype", [np.int64, np.float64])
@relaxed
@given(data=st.data())
def test_int_and_float(data, op, dtype):
    a, b = data.draw(operand_pair(dtype))
    assert_like_numpy(pebblenum_result(op, a, b), numpy_result(op, a, b))


@pytest.mark.parametrize("op", ["+", "-", "*", "/"])
@relaxed
@given(data=st.data())
def test_mixed_int_and_float(data, op):
    dtypes = data.draw(st.permutations([np.int64, np.float64]))
    a, b = data.draw(operand_pair(*dtypes))
    assert_like_numpy(pebblenum_result(op, a, b), numpy_result(op, a, b))


@pytest.mark.parametrize("op", ["+", "-"])
@relaxed
@given(data=st.data())
def test_complex_sum_and_difference(data, op):
    dtype_b = data.draw(st.sampled_from([np.int64, np.float64, np.complex128]))
    a, b = data.draw(operand_pair(np.complex128, dtype_b))
    assert_like_numpy(pebblenum_result(op, a, b), numpy_result(op, a, b))


@relaxed
@given(data=st.data())
def test_complex_product(data):
    # NumPy may fuse the multiply-adds of its complex product; CPython's
    # complex product rounds each step, as ours does.
    dtype_b = data.draw(st.sampled_from([np.float64, np.complex128]))
    a, b = data.draw(operand_pair(np.complex128, dtype_b))
    with np.errstate(all="ignore"):
        expected = np.multiply(a.astype(object), b.astype(complex).astype(object))
    assert_like_numpy(pebblenum_result("*", a, b), np.asarray(expected, dtype=np.complex128))


# Far from subnormal quotients, where a relative bound means nothing.
moderate_complex = st.one_of(st.just(0j), st.complex_numbers(min_magnitude=1e-100, max_magnitude=1e100,
                                                             allow_nan=False, allow_infinity=False))
moderate_divisor = st.complex_numbers(min_magnitude=1e-100, max_magnitude=1e100, allow_nan=False,
                                      allow_infinity=False)


@relaxed
@given(data=st.data())
def test_complex_quotient_is_close(data):
    # Rounding differs from NumPy's algorithm, so compare within a few ulps.
    a = data.draw(hnp.arrays(np.complex128, hnp.array_shapes(min_dims=0, max_dims=3, min_side=0, max_side=3),
                             elements=moderate_complex))
    b = data.draw(hnp.arrays(np.complex128, a.shape, elements=moderate_divisor))
    expected = a / b
    result = pebblenum_result("/", a, b)
    assert type(result) is (complex if a.ndim == 0 else pebblenum.ndarray_complex)
    got = values(result)
    assert got.shape == expected.shape
    assert np.all(np.abs(got - expected) <= 1e-15 * np.abs(expected))


nonzero_int64 = int64.filter(lambda y: y != 0)


@pytest.mark.parametrize("op", ["%", "//"])
@relaxed
@given(data=st.data())
def test_integer_floor_division_and_remainder(data, op):
    shapes = data.draw(hnp.mutually_broadcastable_shapes(num_shapes=2, max_dims=4, max_side=4))
    shape_a, shape_b = shapes.input_shapes
    # Without -2**63, no quotient overflows.
    a = data.draw(hnp.arrays(np.int64, shape_a, elements=st.integers(-2**63 + 1, 2**63 - 1)))
    small = st.integers(-5, 5).filter(lambda y: y != 0)
    b = data.draw(hnp.arrays(np.int64, shape_b, elements=st.one_of(small, nonzero_int64)))
    assert_like_numpy(pebblenum_result(op, a, b), numpy_result(op, a, b))


shapes = hnp.array_shapes(min_dims=0, max_dims=4, min_side=0, max_side=3)


@relaxed
@given(shape_a=shapes, shape_b=shapes)
def test_broadcast_shapes_and_failures(shape_a, shape_b):
    a = pebblenum.zeros(shape_a, int)
    b = pebblenum.ones(shape_b, float)
    try:
        shape = np.broadcast_shapes(shape_a, shape_b)
    except ValueError:
        text = "(%s) and (%s)" % (", ".join(map(str, shape_a)), ", ".join(map(str, shape_b)))
        with pytest.raises(ValueError) as info:
            a * b
        assert str(info.value) == f"Operands could not be broadcast together with shapes {text}."
    else:
        assert_like_numpy(a * b, np.zeros(shape_a, np.int64) * np.ones(shape_b))
        assert_like_numpy(b - a, np.ones(shape))
