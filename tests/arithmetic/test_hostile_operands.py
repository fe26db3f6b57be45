"""Binary operations on hostile operands, broadcasting at its extremes, and
warnings that become exceptions in the middle of a kernel: every call must end
in a clean exception or a sane result, and leak neither memory nor references.
"""

import gc
import operator
import warnings

import numpy as np
import pytest

import pebblenum as pn
from tests.support.array_contents import shape_of
from tests.support.crashers import Boom, FloatRaises, LenRaises, clears_its_list
from tests.support.leakcheck import assert_no_leak


leak = pytest.mark.leak


# ---------------------------------------------------------------------------
# Binary operations on hostile operands

BINARY_NAMES = ["add", "subtract", "multiply", "divide", "remainder", "floor_divide"]
OPERATORS = {
    "add": operator.add,
    "subtract": operator.sub,
    "multiply": operator.mul,
    "divide": operator.truediv,
    "remainder": operator.mod,
    "floor_divide": operator.floordiv,
}

BAD_OPERANDS = [
    pytest.param(lambda: [FloatRaises(), 1.0], Boom, id="element-raises"),
    pytest.param(lambda: [[1, 2], [3]], ValueError, id="irregular"),
    pytest.param(lambda: clears_its_list(), ValueError, id="clears-its-list"),
    pytest.param(lambda: LenRaises(), Boom, id="len-raises"),
    pytest.param(lambda: object(), TypeError, id="not-a-number"),
    pytest.param(lambda: [1, 2, 3, 4], ValueError, id="not-broadcastable"),
    pytest.param(lambda: np.zeros((1,) * 17), ValueError, id="17-dimensions"),
]


@pytest.mark.parametrize("name", BINARY_NAMES)
@pytest.mark.parametrize("operand, error", BAD_OPERANDS)
def test_binary_operation_with_bad_operand_raises(name, operand, error):
    a = pn.array([1, 2, 3])
    calls = [(getattr(pn, name), False), (getattr(pn, name), True), (OPERATORS[name], False)]
    if not isinstance(operand(), np.ndarray):  # NumPy's own operator would answer first
        calls.append((OPERATORS[name], True))
    for call, reflected in calls:
        with pytest.raises(error):
            call(operand(), a) if reflected else call(a, operand())


@leak
@pytest.mark.parametrize("operand, error", BAD_OPERANDS)
def test_binary_operation_with_bad_operand_leaks_nothing(operand, error):
    a = pn.array([1.0, 2.0, 3.0])
    assert_no_leak(lambda: pn.add(a, operand()), a, raises=error, repeat=300)
    assert_no_leak(lambda: a * operand(), a, raises=error, repeat=300)


class Reflecting:
    def __radd__(self, other):
        return "reflected"

    __add__ = __radd__


def test_reflected_operation_is_not_consulted():
    with pytest.raises(TypeError):
        pn.array([1, 2]) + Reflecting()


def test_broadcast_of_empty_operands_too_big_is_refused():
    a = pn.zeros((2**40, 1, 0))
    b = pn.zeros((1, 2**40, 0))
    with pytest.raises(ValueError, match="Array would be too big."):
        pn.add(a, b)


def test_sixteen_dimensions_broadcast_against_number():
    assert shape_of(pn.zeros((1,) * 16, int) + 1) == (1,) * 16


@leak
def test_broadcast_extremes_leak_nothing():
    empty_a, empty_b = pn.zeros((2**40, 1, 0)), pn.zeros((1, 2**40, 0))
    assert_no_leak(lambda: empty_a + empty_b, empty_a, empty_b, raises=ValueError, repeat=300)
    deep = pn.zeros((1,) * 16, int)
    assert_no_leak(lambda: deep + 1, deep, repeat=300)


# ---------------------------------------------------------------------------
# Warnings that become exceptions in the middle of a kernel

INTEGER_DIVISIONS = [
    pytest.param("floor_divide", "Integer division by zero.", id="floor_divide"),
    pytest.param("remainder", "Integer modulo by zero.", id="remainder"),
]


def divisors_with_zero_at(position, shape=(2, 3)):
    divisors = np.ones(shape, np.int64)
    divisors.flat[position] = 0
    return pn.array(divisors)


@pytest.mark.parametrize("position", [0, 4, 5])
@pytest.mark.parametrize("name, message", INTEGER_DIVISIONS)
def test_warning_turned_error_mid_kernel(name, message, position):
    dividends = pn.array([[7, 8, 9], [10, 11, 12]])
    divisors = divisors_with_zero_at(position)
    with warnings.catch_warnings():
        warnings.simplefilter("error", RuntimeWarning)
        with pytest.raises(RuntimeWarning, match=message):
            getattr(pn, name)(dividends, divisors)
        with pytest.raises(RuntimeWarning, match=message):
            OPERATORS[name](dividends, divisors)
        with pytest.raises(RuntimeWarning, match=message):
            getattr(pn, name)(1, 0)


def display_that_raises(*args, **kwargs):
    gc.collect()
    raise Boom("display")


@pytest.mark.parametrize("name, message", INTEGER_DIVISIONS)
def test_warning_display_that_raises_propagates(name, message, monkeypatch):
    with warnings.catch_warnings():
        warnings.simplefilter("always", RuntimeWarning)
        monkeypatch.setattr(warnings, "showwarning", display_that_raises)
        with pytest.raises(Boom):
            getattr(pn, name)(pn.array([1, 2, 3]), pn.array([1, 0, 1]))


@leak
@pytest.mark.parametrize("name, message", INTEGER_DIVISIONS)
def test_warning_failures_mid_kernel_leak_nothing(name, message, monkeypatch):
    function = getattr(pn, name)
    dividends = pn.array([[7, 8, 9], [10, 11, 12]])
    divisors = divisors_with_zero_at(4)
    with warnings.catch_warnings():
        warnings.simplefilter("error", RuntimeWarning)
        assert_no_leak(lambda: function(dividends, divisors), dividends, divisors, raises=RuntimeWarning, repeat=300)
        assert_no_leak(lambda: function(1, 0), raises=RuntimeWarning, repeat=300)
    with warnings.catch_warnings():
        warnings.simplefilter("always", RuntimeWarning)
        monkeypatch.setattr(warnings, "showwarning", display_that_raises)
        assert_no_leak(lambda: function(dividends, divisors), dividends, divisors, raises=Boom, repeat=300)


@pytest.mark.parametrize("name", ["floor_divide", "remainder"])
def test_warnings_that_stay_warnings_give_zeros(name):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always", RuntimeWarning)
        result = getattr(pn, name)([1, 2, 3], 0)
    assert repr(result) == "array([0, 0, 0])"
    assert len(caught) == 3
