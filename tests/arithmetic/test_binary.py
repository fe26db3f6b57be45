import math
import operator
import warnings

import numpy as np
import pytest

import pebblenum
from tests.support.arith_util import FUNCTIONS, assert_array, assert_same

inf = float("inf")
nan = float("nan")
i64_min = -2**63
i64_max = 2**63 - 1

OPERATORS = {
    "+": operator.add,
    "-": operator.sub,
    "*": operator.mul,
    "/": operator.truediv,
    "%": operator.mod,
    "//": operator.floordiv,
}


@pytest.fixture
def no_warnings():
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        yield


@pytest.mark.parametrize(
    "op, a, b, expected",
    [
        ("+", 1, 2, 3),
        ("+", 1, 2.5, 3.5),
        ("+", 1, 2j, 1 + 2j),
        ("/", 1, 2, 0.5),
        ("/", 1, 0, inf),
        ("/", -1, 0, -inf),
        ("/", 2**53 + 1, 1, 9007199254740992.0),
        ("*", 2**62, 4, 0),
        ("+", i64_max, 1, i64_min),
        ("-", i64_min, 1, i64_max),
        ("*", i64_min, -1, i64_min),
        ("*", 3037000500, 3037000500, -9223372036709301616),
        ("-", 0.0, 0.0, 0.0),
        ("-", -0.0, 0.0, -0.0),
        ("*", -0.0, 5, -0.0),
        ("+", 1e308, 1e308, inf),
    ],
)
def test_zero_dimensional_operands_give_numbers(no_warnings, op, a, b, expected):
    assert_same(FUNCTIONS[op](a, b), expected)
    assert_same(OPERATORS[op](pebblenum.array(a), pebblenum.array(b)), expected)


def test_division_of_zero_by_zero_is_nan(no_warnings):
    result = pebblenum.divide(0, 0)
    assert type(result) is float and math.isnan(result)


@pytest.mark.parametrize(
    "op, a, b, expected, dtype",
    [
        ("+", [5], 5, [10], int),
        ("+", [1, 2, 3], 5, [6, 7, 8], int),
        ("+", 5, [1, 2, 3], [6, 7, 8], int),
        ("-", [1, 2], 10, [-9, -8], int),
        ("-", 10, [1, 2], [9, 8], int),
        ("/", [4, 6], 2, [2.0, 3.0], float),
        ("/", 12, [4, 6], [3.0, 2.0], float),
        ("+", [1, 2], [0.5, 0.25], [1.5, 2.25], float),
        ("+", [0.5, 0.25], [1, 2], [1.5, 2.25], float),
        ("*", [1, 2], 1j, [1j, 2j], complex),
        ("-", [[1, 2], [3, 4]], [10, 20], [[-9, -18], [-7, -16]], int),
        ("-", [10, 20], [[1, 2], [3, 4]], [[9, 18], [7, 16]], int),
        ("/", [1, 2, 3], [[1, 2, 3], [2, 4, 6]], [[1.0, 1.0, 1.0], [0.5, 0.5, 0.5]], float),
        ("*", [[1], [2]], [10, 20, 30], [[10, 20, 30], [20, 40, 60]], int),
    ],
)
def test_arrays_and_operand_order(no_warnings, op, a, b, expected, dtype):
    assert_array(FUNCTIONS[op](a, b), expected, dtype)
    # Operators with the array on either side, the other operand as given.
    left = OPERATORS[op](pebblenum.array(a), b)
    right = OPERATORS[op](a, pebblenum.array(b))
    assert_array(left, expected, dtype)
    assert_array(right, expected, dtype)


@pytest.mark.parametrize(
    "shape_a, shape_b, shape",
    [
        ((2, 3), (3,), (2, 3)),
        ((2, 1), (1, 3), (2, 3)),
        ((3, 1, 1), (2, 1), (3, 2, 1)),
        ((1, 0), (3, 1), (3, 0)),
        ((0,), (1,), (0,)),
        ((1,), (0,), (0,)),
        ((0,), (0,), (0,)),
        ((4, 1, 3), (5, 1), (4, 5, 3)),
        ((1, 1, 2), (), (1, 1, 2)),
        ((2,) + (1,) * 15, (1,) * 15 + (2,), (2,) + (1,) * 14 + (2,)),
        ((1, 2) * 8, (), (1, 2) * 8),
        ((2, 1) * 8, (1, 2) * 8, (2,) * 16),
    ],
)
def test_broadcasting_walks_like_numpy(no_warnings, shape_a, shape_b, shape):
    x = np.arange(math.prod(shape_a), dtype=np.int64).reshape(shape_a)
    y = 1000 * np.arange(1, math.prod(shape_b) + 1, dtype=np.int64).reshape(shape_b)
    expected = pebblenum.array(x - y) if shape else (x - y).item()
    assert_same(pebblenum.array(x) - pebblenum.array(y), expected)
    assert_same(pebblenum.subtract(x, y), expected)
    assert repr(expected.shape) == repr(pebblenum.array(list(shape), int))


@pytest.mark.parametrize(
    "shape_a, shape_b, text",
    [
        ((3,), (4,), "(3) and (4)"),
        ((0,), (2,), "(0) and (2)"),
        ((2, 3), (4,), "(2, 3) and (4)"),
        ((2, 3), (3, 2), "(2, 3) and (3, 2)"),
        ((2, 1, 3), (5, 2, 1, 4), "(2, 1, 3) and (5, 2, 1, 4)"),
        # Sixteen dimensions, all named; empty, so that neither operand takes memory.
        ((2,) * 15 + (0,), (3,) * 15 + (0,), "(" + "2, " * 15 + "0) and (" + "3, " * 15 + "0)"),
    ],
)
def test_broadcasting_error_message(shape_a, shape_b, text):
    a, b = pebblenum.zeros(shape_a, int), pebblenum.zeros(shape_b, complex)
    message = f"Operands could not be broadcast together with shapes {text}."
    for op in OPERATORS:
        with pytest.raises(ValueError) as info:
            OPERATORS[op](a, b)
        assert str(info.value) == message
        with pytest.raises(ValueError) as info:
            FUNCTIONS[op](a, b)
        assert str(info.value) == message


def test_broadcast_shape_too_big_is_refused():
    a = pebblenum.zeros((2**40, 1, 0))
    b = pebblenum.zeros((1, 2**40, 0))
    with pytest.raises(ValueError, match=r"^Array would be too big\.$"):
        a + b


def test_empty_result_with_huge_extent_returns_at_once():
    a = pebblenum.zeros((2**62, 0), int)
    result = a + a
    assert type(result) is pebblenum.ndarray_int
    assert repr(result.shape) == repr(pebblenum.array([2**62, 0]))
    assert repr(pebblenum.divide(a, 1).shape) == repr(pebblenum.array([2**62, 0]))


class Reflected:
    """Not array-like, but with every reflected operation."""

    calls = 0

    def _reflected(self, other):
        Reflected.calls += 1
        return "reflected"

    __radd__ = __rsub__ = __rmul__ = __rtruediv__ = __rmod__ = __rfloordiv__ = _reflected


@pytest.mark.parametrize("op", OPERATORS)
def test_unconvertible_operand_raises_at_once(op):
    a = pebblenum.array([1, 2])
    Reflected.calls = 0
    with pytest.raises(TypeError, match=r"^Expecting an arraylike object or a scalar\.$"):
        OPERATORS[op](a, Reflected())
    with pytest.raises(TypeError, match=r"^Expecting an arraylike object or a scalar\.$"):
        FUNCTIONS[op](None, a)
    assert Reflected.calls == 0


class FloatCrasher:
    def __float__(self):
        raise ZeroDivisionError("no float here")


def test_conversion_error_of_an_element_propagates():
    with pytest.raises(ZeroDivisionError, match="no float here"):
        pebblenum.array([1.5]) + [1.0, FloatCrasher()]
    with pytest.raises(ZeroDivisionError, match="no float here"):
        FloatCrasher() * pebblenum.array([1.5])


@pytest.mark.parametrize("function", FUNCTIONS.values())
def test_module_functions_take_exactly_two_positional_arguments(function):
    with pytest.raises(TypeError):
        function(1)
    with pytest.raises(TypeError):
        function(1, 2, 3)
    with pytest.raises(TypeError):
        function(1, b=2)


def test_augmented_assignment_rebinds_to_a_new_array():
    a = original = pebblenum.array([1, 2])
    a += 1
    assert a is not original
    assert_array(a, [2, 3], int)
    assert_array(original, [1, 2], int)


# Integer floor division and remainder


@pytest.mark.parametrize(
    "x, y, quotient, remainder",
    [
        ([7, -7, 7, -7], [2, 2, -2, -2], [3, -4, -4, 3], [1, 1, -1, -1]),
        ([-7, 7], [3, -3], [-3, -3], [2, -2]),
        ([6, -6, 6, -6], [3, 3, -3, -3], [2, -2, -2, 2], [0, 0, 0, 0]),
        ([0, 1, -1], [5, 5, 5], [0, 0, -1], [0, 1, 4]),
        ([i64_max, i64_min, i64_min, i64_min], [i64_min, i64_max, i64_min, 1], [-1, -2, 1, i64_min], [-1, i64_max - 1, 0, 0]),
        ([i64_min + 1], [-1], [i64_max], [0]),
    ],
)
def test_integer_floor_division_and_remainder(no_warnings, x, y, quotient, remainder):
    assert_array(pebblenum.floor_divide(x, y), quotient, int)
    assert_array(pebblenum.remainder(x, y), remainder, int)
    assert_array(pebblenum.array(x) // y, quotient, int)
    assert_array(pebblenum.array(x) % y, remainder, int)
    for a, b, q, r in zip(x, y, quotient, remainder):
        assert q * b + r == a


@pytest.mark.parametrize(
    "function, x, y, message",
    [
        (pebblenum.floor_divide, 1, 0, "Integer division by zero."),
        (pebblenum.floor_divide, i64_min, -1, "Integer division overflow."),
        (pebblenum.remainder, 5, 0, "Integer modulo by zero."),
        (pebblenum.remainder, i64_min, -1, "Integer modulo overflow."),
    ],
)
def test_integer_division_faults_warn_and_give_zero(function, x, y, message):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        assert_same(function(x, y), 0)
        assert_array(function([x, 7, x], [y, 2, y]), [0, 3 if function is pebblenum.floor_divide else 1, 0], int)
    assert [(w.category, str(w.message)) for w in caught] == [(RuntimeWarning, message)] * 3
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(RuntimeWarning, match="^" + message.replace(".", r"\.") + "$"):
            function(x, y)
        with pytest.raises(RuntimeWarning, match="^" + message.replace(".", r"\.") + "$"):
            function([7, x], [2, y])


def test_one_warning_call_per_offending_element():
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        assert_array(pebblenum.floor_divide([1, 2, 3], 0), [0, 0, 0], int)
        assert_array(pebblenum.array([[1], [2]]) % pebblenum.array([0, 1, 0]), [[0, 0, 0], [0, 0, 0]], int)
    assert [str(w.message) for w in caught] == ["Integer division by zero."] * 3 + ["Integer modulo by zero."] * 4


def test_warning_turned_error_leaves_no_result():
    with warnings.catch_warnings():
        warnings.simplefilter("error", RuntimeWarning)
        with pytest.raises(RuntimeWarning, match=r"^Integer division by zero\.$"):
            pebblenum.floor_divide([1, 2], [1, 0])
        # The filters are consulted again on the next call: the failure left
        # nothing behind that would stop it.
        with pytest.raises(RuntimeWarning, match=r"^Integer modulo by zero\.$"):
            pebblenum.array([3, 4]) % 0


# Floating-point floor division and remainder


@pytest.mark.parametrize(
    "function, x, y, expected",
    [
        (pebblenum.floor_divide, 5.0, 0.0, inf),
        (pebblenum.floor_divide, -5.0, 0.0, -inf),
        (pebblenum.floor_divide, -1.0, 3.0, -1.0),
        (pebblenum.floor_divide, 7.5, -2.0, -4.0),
        (pebblenum.floor_divide, 1.0, inf, 0.0),
        (pebblenum.floor_divide, -1.0, inf, -0.0),
        (pebblenum.remainder, 5.0, 0.0, nan),
        (pebblenum.remainder, 5.0, inf, nan),
        (pebblenum.remainder, -1.0, 3.0, 2.0),
        (pebblenum.remainder, 7.5, -2.0, -0.5),
        (pebblenum.remainder, 1, 0.5, 0.0),
        (pebblenum.remainder, -1.0, 0.5, 0.0),
        (pebblenum.remainder, inf, 2.0, nan),
        # floor(0.1 / 0.01) is 10 since the quotient rounds up to 10.0.
        (pebblenum.floor_divide, 0.1, 0.01, 10.0),
        (pebblenum.remainder, 0.1, 0.01, 0.1 - 10.0 * 0.01),
    ],
)
def test_float_floor_division_and_remainder(no_warnings, function, x, y, expected):
    result = function(x, y)
    assert type(result) is float
    if math.isnan(expected):
        assert math.isnan(result)
    else:
        assert_same(result, expected)
    assert repr(function([x], [y])) == repr(pebblenum.array([expected]))


# Complex operations


@pytest.mark.parametrize(
    "op, x, y, expected",
    [
        # The textbook product gives NaN in both parts; infinities are due.
        ("*", complex(inf, inf), 1, complex(inf, inf)),
        ("*", 1, complex(inf, inf), complex(inf, inf)),
        ("*", complex(inf, nan), complex(2, 0), complex(inf, nan)),
        ("*", complex(nan, inf), complex(0, 1), complex(-inf, nan)),
        ("*", complex(1e300, 1e300), complex(nan, 1e300), complex(-inf, inf)),
        # An infinite part against a NaN part: the NaN counts as a zero of its sign.
        ("*", complex(inf, 0), complex(nan, 1), complex(nan, inf)),
        ("*", complex(nan, 1), complex(inf, 0), complex(nan, inf)),
        # Only one part is NaN: the textbook result stands.
        ("*", complex(inf, 0), 1 + 0j, complex(inf, nan)),
        ("*", complex(nan, nan), complex(inf, 0), complex(nan, nan)),
        ("*", complex(nan, 0), 1 + 0j, complex(nan, nan)),
        ("/", 1 + 1j, 0, complex(inf, inf)),
        ("/", 1 + 1j, complex(-0.0, 0.0), complex(-inf, -inf)),
        ("/", complex(inf, inf), 1, complex(inf, inf)),
        ("/", complex(inf, nan), 2, complex(inf, nan)),
        ("/", 1 + 1j, complex(inf, inf), 0j),
        ("/", complex(-1, 1), complex(inf, 0), complex(-0.0, 0.0)),
        ("/", complex(nan, 1), 0, complex(nan, inf)),
        ("/", complex(nan, nan), 0, complex(nan, nan)),
        ("/", 6 + 3j, 3j, 1 - 2j),
        ("/", 1e300 + 1e300j, 1e300 + 1e300j, 1 + 0j),
        ("/", 1e-300 + 1e-300j, 1e-300 + 1e-300j, 1 + 0j),
        ("/", 1, 2**-1074 + 0j, complex(inf, 0)),
    ],
)
def test_complex_product_and_quotient(no_warnings, op, x, y, expected):
    result = FUNCTIONS[op](x, y)
    assert type(result) is complex
    assert repr(result) == repr(expected)
    assert repr(OPERATORS[op](pebblenum.array([x]), [y])) == repr(pebblenum.array([expected]))


@pytest.mark.parametrize(
    "op, a, b, message",
    [
        ("%", 1j, 1, "Modulo is not defined for complex numbers."),
        ("%", [1, 2], pebblenum.array([1j]), "Modulo is not defined for complex numbers."),
        ("%", pebblenum.zeros((2, 0), complex), 1, "Modulo is not defined for complex numbers."),
        ("//", [1, 2], 1j, "Floor divide is not defined for complex numbers."),
        ("//", pebblenum.zeros(0, complex), [], "Floor divide is not defined for complex numbers."),
    ],
)
def test_complex_remainder_and_floor_division_are_refused(op, a, b, message):
    with pytest.raises(TypeError) as info:
        FUNCTIONS[op](a, b)
    assert str(info.value) == message
    with pytest.raises(TypeError) as info:
        OPERATORS[op](pebblenum.array(a), b)
    assert str(info.value) == message


def test_broadcasting_error_comes_before_the_complex_refusal():
    a, b = pebblenum.zeros(2, complex), pebblenum.zeros(3, complex)
    for op in ("%", "//"):
        with pytest.raises(ValueError, match=r"^Operands could not be broadcast together with shapes \(2\) and \(3\)\.$"):
            FUNCTIONS[op](a, b)
