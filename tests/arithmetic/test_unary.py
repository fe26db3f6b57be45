import math
import operator

import numpy as np
import pytest
from hypothesis import given, settings, strategies as st
from hypothesis.extra import numpy as hnp

import pebblenum
from tests.support.arith_util import assert_array, assert_like_numpy, assert_same

inf = float("inf")
nan = float("nan")
i64_min = -2**63


@pytest.mark.parametrize(
    "function, arg, expected",
    [
        (pebblenum.negative, 5, -5),
        (pebblenum.negative, -0.0, 0.0),
        (pebblenum.negative, 0.0, -0.0),
        (pebblenum.negative, i64_min, i64_min),
        (pebblenum.negative, complex(1, 0.0), complex(-1, -0.0)),
        (pebblenum.abs, -3, 3),
        (pebblenum.abs, i64_min, i64_min),
        (pebblenum.abs, -0.0, 0.0),
        (pebblenum.abs, -inf, inf),
        (pebblenum.abs, 3 + 4j, 5.0),
        (pebblenum.abs, complex(inf, nan), inf),
        (pebblenum.abs, complex(1e300, 1e300), 1.4142135623730952e300),
        (pebblenum.abs, complex(3e-320, 4e-320), 5e-320),
        (pebblenum.conjugate, 1 + 2j, 1 - 2j),
        (pebblenum.conjugate, 3, 3),
        (pebblenum.conjugate, 2.5, 2.5),
        (pebblenum.round, 7, 7),
        (pebblenum.round, -0.3, -0.0),
        (pebblenum.round, 0.49999999999999994, 0.0),
        (pebblenum.round, 0.5000000000000001, 1.0),
        (pebblenum.round, 4503599627370497.0, 4503599627370497.0),
        (pebblenum.round, -4503599627370497.0, -4503599627370497.0),
        (pebblenum.round, 1e300, 1e300),
        (pebblenum.round, inf, inf),
        (pebblenum.round, -inf, -inf),
        (pebblenum.floor, -0.5, -1.0),
        (pebblenum.floor, 2.0, 2.0),
        (pebblenum.floor, -0.0, -0.0),
        (pebblenum.floor, 7, 7),
        (pebblenum.ceil, -0.5, -0.0),
        (pebblenum.ceil, 0.1, 1.0),
        (pebblenum.ceil, -7, -7),
    ],
)
def test_numbers(function, arg, expected):
    assert_same(function(arg), expected)
    assert repr(function([arg])) == repr(pebblenum.array([expected]))


def test_nan_stays_nan():
    for function in (pebblenum.round, pebblenum.floor, pebblenum.ceil, pebblenum.abs, pebblenum.negative):
        assert math.isnan(function(nan))


@pytest.mark.parametrize(
    "function, arg, expected, dtype",
    [
        (pebblenum.negative, [1, -2], [-1, 2], int),
        (pebblenum.negative, [i64_min, 0], [i64_min, 0], int),
        (pebblenum.negative, [[0.0, -1.5]], [[-0.0, 1.5]], float),
        (pebblenum.negative, [0j, complex(-0.0, 1)], [complex(-0.0, -0.0), complex(0.0, -1)], complex),
        (pebblenum.abs, [[3 + 4j, -2j], [1, -1]], [[5.0, 2.0], [1.0, 1.0]], float),
        (pebblenum.abs, [i64_min, -1, 1], [i64_min, 1, 1], int),
        (pebblenum.absolute, [-0.0, -2.5], [0.0, 2.5], float),
        (pebblenum.conjugate, [1, 2], [1, 2], int),
        (pebblenum.conjugate, [[1 + 1j], [complex(2, -0.0)]], [[1 - 1j], [complex(2, 0.0)]], complex),
        (pebblenum.round, [0.5, 1.5, 2.5, -0.5, -1.5, -2.5], [0.0, 2.0, 2.0, -0.0, -2.0, -2.0], float),
        (pebblenum.round, [3.5, -3.5, 2.4999, -2.5001], [4.0, -4.0, 2.0, -3.0], float),
        (pebblenum.floor, [[1.5, -1.5]], [[1.0, -2.0]], float),
        (pebblenum.ceil, [[1.5, -1.5]], [[2.0, -1.0]], float),
        (pebblenum.negative, pebblenum.zeros((2, 0)), pebblenum.zeros((2, 0)), float),
        (pebblenum.abs, pebblenum.zeros((0, 3), complex), pebblenum.zeros((0, 3)), float),
    ],
)
def test_arrays(function, arg, expected, dtype):
    assert_array(function(arg), expected, dtype)


@pytest.mark.parametrize(
    "op, function",
    [(operator.neg, pebblenum.negative), (operator.abs, pebblenum.abs), (operator.pos, None)],
)
@pytest.mark.parametrize("arg", [[-1, 2], [[-1.5], [0.0]], [1 - 1j, -2j], -4, -0.0, -1j])
def test_operators(op, function, arg):
    a = pebblenum.array(arg)
    result = op(a)
    if function is None:
        if isinstance(arg, list):
            assert result is a
        else:
            assert_same(result, arg)
    else:
        assert_same(result, function(a))


@pytest.mark.parametrize(
    "array",
    [pebblenum.array([1, 2]), pebblenum.array([[1.5]]), pebblenum.zeros(0), pebblenum.zeros((3, 0), int)],
    ids=["int", "float", "empty float", "empty int"],
)
def test_identity_operations_return_the_operand(array):
    assert +array is array
    assert array.conjugate() is array
    assert pebblenum.conjugate(array) is array
    if array.dtype is int:
        for function in (pebblenum.round, pebblenum.floor, pebblenum.ceil):
            assert function(array) is array


def test_identity_operations_on_zero_dimensional_arrays_give_numbers():
    assert_same(+pebblenum.array(3), 3)
    assert_same(pebblenum.array(2.5).conjugate(), 2.5)
    assert_same(pebblenum.round(pebblenum.array(-4)), -4)
    assert_same(pebblenum.array(1 + 1j).conjugate(), 1 - 1j)


def test_conjugate_of_a_list_is_a_new_array():
    a = [1, 2]
    assert_array(pebblenum.conjugate(a), a, int)


@pytest.mark.parametrize("function", [pebblenum.round, pebblenum.floor, pebblenum.ceil])
@pytest.mark.parametrize("arg", [1j, [1j], pebblenum.zeros(0, complex), pebblenum.zeros((2, 0, 3), complex)])
def test_rounding_complex_is_refused(function, arg):
    with pytest.raises(TypeError) as info:
        function(arg)
    assert str(info.value) == "Rounding is not defined for complex numbers."


@pytest.mark.parametrize(
    "function",
    [pebblenum.negative, pebblenum.abs, pebblenum.absolute, pebblenum.conjugate, pebblenum.round, pebblenum.floor,
     pebblenum.ceil],
)
def test_argument_errors(function):
    with pytest.raises(TypeError):
        function()
    # round(a, decimals) takes two; three are too many for it too.
    with pytest.raises(TypeError):
        function(*[1] * (3 if function is pebblenum.round else 2))
    with pytest.raises(TypeError):
        function(a=1)
    with pytest.raises(TypeError, match=r"^Expecting an arraylike object or a scalar\.$"):
        function(None)
    with pytest.raises(TypeError):
        function("abc")


def test_abs_and_absolute_are_the_same_function_under_two_names():
    assert pebblenum.abs.__name__ == "abs"
    assert pebblenum.absolute.__name__ == "absolute"
    assert_array(pebblenum.absolute([-1, 2]), [1, 2], int)


def test_unary_plus_has_no_module_function():
    assert not hasattr(pebblenum, "positive")


shapes = hnp.array_shapes(min_dims=1, max_dims=4, min_side=0, max_side=4)
finite = st.floats(allow_nan=False)


@settings(deadline=None)
@given(a=hnp.arrays(np.float64, shapes, elements=finite))
def test_float_operations_like_numpy(a):
    x = pebblenum.array(a)
    assert_like_numpy(-x, np.negative(a))
    assert_like_numpy(abs(x), np.absolute(a))
    assert_like_numpy(pebblenum.floor(x), np.floor(a))
    assert_like_numpy(pebblenum.ceil(x), np.ceil(a))
    assert_like_numpy(pebblenum.round(x), np.rint(a))


@settings(deadline=None)
@given(a=hnp.arrays(np.int64, shapes))
def test_int_operations_like_numpy(a):
    x = pebblenum.array(a)
    with np.errstate(all="ignore"):
        assert_like_numpy(-x, np.negative(a))
        assert_like_numpy(abs(x), np.absolute(a))


@settings(deadline=None)
@given(a=hnp.arrays(np.complex128, shapes, elements=st.complex_numbers(allow_nan=False)))
def test_complex_operations_like_numpy(a):
    x = pebblenum.array(a)
    assert_like_numpy(-x, np.negative(a))
    assert_like_numpy(x.conjugate(), np.conjugate(a))
    with np.errstate(all="ignore"):  # the oracle warns when a modulus overflows to inf
        assert_like_numpy(abs(x), np.hypot(a.real, a.imag))
