"""Repeated operations, failing ones above all, must not leak memory or
references to their operands."""
import warnings

import pytest

import pebblenum
from tests.support.leakcheck import assert_no_leak

pytestmark = pytest.mark.leak


class FloatCrasher:
    def __float__(self):
        raise ZeroDivisionError


a = pebblenum.array([1, 2, 3, 4])
zeros_in_middle = pebblenum.array([1, 0, 0, 1])
c = pebblenum.array([[1j, 2], [3, 4]])
m = pebblenum.ones((2, 3))
crasher = FloatCrasher()


@pytest.mark.parametrize(
    "function, x, y",
    [
        (pebblenum.floor_divide, a, zeros_in_middle),
        (pebblenum.remainder, a, zeros_in_middle),
        (pebblenum.floor_divide, pebblenum.array(-2**63), pebblenum.array(-1)),
        (pebblenum.remainder, pebblenum.array([[5], [6]]), zeros_in_middle),
    ],
)
def test_warning_turned_error_mid_kernel(function, x, y):
    with warnings.catch_warnings():
        warnings.simplefilter("error", RuntimeWarning)
        assert_no_leak(lambda: function(x, y), x, y, raises=RuntimeWarning)


def test_warnings_shown_and_ignored():
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", RuntimeWarning)
        assert_no_leak(lambda: pebblenum.floor_divide(a, zeros_in_middle), a, zeros_in_middle)


@pytest.mark.parametrize(
    "exception, function, x, y",
    [
        (ValueError, pebblenum.add, a, pebblenum.zeros(3)),
        (ValueError, pebblenum.multiply, m, [1.0, 2.0]),
        (ValueError, pebblenum.divide, a, pebblenum.zeros((2, 3), int)),
        (ValueError, pebblenum.add, pebblenum.zeros((2**40, 1, 0)), pebblenum.zeros((1, 2**40, 0))),
        (TypeError, pebblenum.subtract, a, None),
        (TypeError, pebblenum.subtract, None, a),
        (ZeroDivisionError, pebblenum.add, a, [1.0, crasher, 2.0, 3.0]),
        (ZeroDivisionError, pebblenum.add, crasher, m),
        (TypeError, pebblenum.remainder, c, c),
        (TypeError, pebblenum.floor_divide, pebblenum.array([1, 2]), c),
        (ValueError, pebblenum.dot, a, 3),
        (ValueError, pebblenum.dot, a, pebblenum.zeros(3)),
        (ValueError, pebblenum.dot, m, m),
        (ValueError, pebblenum.dot, pebblenum.zeros((1,) * 9), pebblenum.zeros((1,) * 10)),
        (TypeError, pebblenum.dot, m, None),
    ],
)
def test_binary_errors(exception, function, x, y):
    assert_no_leak(lambda: function(x, y), x, y, raises=exception)


@pytest.mark.parametrize(
    "exception, function, x",
    [
        (TypeError, pebblenum.round, c),
        (TypeError, pebblenum.floor, [1j]),
        (TypeError, pebblenum.negative, "abc"),
        (TypeError, pebblenum.abs, None),
        (TypeError, pebblenum.transpose, None),
        (ZeroDivisionError, pebblenum.transpose, [1.0, crasher]),
    ],
)
def test_unary_errors(exception, function, x):
    assert_no_leak(lambda: function(x), x, raises=exception)


@pytest.mark.parametrize(
    "action",
    [
        lambda: a + 1,
        lambda: 5 - a,
        lambda: a / zeros_in_middle,
        lambda: m * [1.0, 2.0, 3.0],
        lambda: pebblenum.add(1, 2.5),
        lambda: pebblenum.divide(7, 2),
        lambda: -c,
        lambda: abs(c),
        lambda: +a,
        lambda: pebblenum.round([1.5, 2.5]),
        lambda: c.conjugate(),
        lambda: pebblenum.dot(m, [1, 2, 3]),
        lambda: pebblenum.dot([1, 2], [3, 4]),
        lambda: m.transpose(),
        lambda: pebblenum.transpose([[1, 2]]),
    ],
)
def test_successful_operations(action):
    assert_no_leak(action, a, c, m)
