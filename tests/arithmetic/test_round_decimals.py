"""Rounding to decimals: pn.round(a, n), the builtin round(a[, n]) and the
method a.round([n]), each element as Python's round gives it."""

import inspect
import math
import sys

import numpy as np
import pytest
from hypothesis import given, settings, strategies as st

import pebblenum as pn
from tests.support.leakcheck import assert_no_leak
from tests.support.nomemory import CAN_FAIL_ALLOCATIONS, call_failing, fail_each_allocation
from tests.support.numberlike import Failing, IndexOnly, RaisingNumber


def same(x, y):
    if isinstance(x, complex) or isinstance(y, complex):
        return same(complex(x).real, complex(y).real) and same(complex(x).imag, complex(y).imag)
    if isinstance(x, float) and math.isnan(x):
        return isinstance(y, float) and math.isnan(y)
    return type(x) is type(y) and x == y and (not isinstance(x, float) or math.copysign(1, x) == math.copysign(1, y))


def python_round(x, n):
    try:
        return round(x, n)
    except OverflowError:  # the rounded value is beyond the floats
        return math.copysign(math.inf, x)


# Values near ties at every scale: decimal halves that are, and are not, exact in binary.
near_ties = st.builds(lambda k, e, d: float(f"{k}.5e{e}") + d * math.ulp(float(f"{k}.5e{e}")),
                      st.integers(-10**6, 10**6), st.integers(-30, 25), st.sampled_from([-1, 0, 1]))
any_float = st.one_of(st.floats(allow_nan=True, allow_infinity=True), near_ties,
                      st.integers(-10**9, 10**9).map(lambda i: i / 1000), st.floats(-1e25, 1e25))


@settings(max_examples=3000, deadline=None)
@given(x=any_float, n=st.integers(-30, 30))
def test_float_elements_as_python_round(x, n):
    got = pn.round(pn.array([x, -x]), n).tolist()
    assert same(got[0], python_round(x, n)) and same(got[1], python_round(-x, n)), (x, n, got)


@settings(max_examples=500, deadline=None)
@given(x=st.floats(allow_nan=False, allow_infinity=False), n=st.integers(-330, 330))
def test_far_decimals_as_python_round(x, n):
    assert same(pn.round(x, n), python_round(x, n)), (x, n)


@settings(max_examples=500, deadline=None)
@given(x=st.floats(0, 2**53).map(lambda v: v * 10 ** -7), n=st.integers(0, 25))
def test_as_printf_and_strtod(x, n):
    # C's "%.*f" is correctly rounded, ties to even, as Python's round.
    assert pn.round(x, n) == float(f"{x:.{n}f}") == round(x, n)


@pytest.mark.parametrize("x, n, expected", [
    (2.675, 2, 2.67), (0.125, 2, 0.12), (0.375, 2, 0.38), (2.5, 0, 2.0), (-2.5, 0, -2.0), (-0.4, 0, -0.0),
    (-4.0, -1, -0.0), (150.0, -2, 200.0), (250.0, -2, 200.0), (1e300, -299, 1e300), (5e-324, 323, 0.0),
    (5e-324, 324, 5e-324), (1.5, 10**30, 1.5), (1.5, -10**30, 0.0), (-1.5, -10**30, -0.0),
    (1.7976931348623157e308, -308, math.inf), (-1.7976931348623157e308, -308, -math.inf),
    (math.inf, -3, math.inf), (9007199254740993.0, -1, 9007199254740990.0), (0.49999999999999994, 0, 0.0),
])
def test_named_cases(x, n, expected):
    assert same(pn.round(x, n), expected)
    assert same(python_round(x, n), expected)


@pytest.mark.parametrize("x", [0, 5, -5, 15, 25, -25, 149, 150, 250, 350, 999, 2**62, -(2**62), 2**63 - 1 - 7, -(2**63)])
@pytest.mark.parametrize("n", [-1, -2, -3, -10, -18, -19, -20, -400, 0, 3])
def test_int_elements_as_python_round(x, n):
    expected = round(x, n)
    expected = (expected + 2**63) % 2**64 - 2**63  # int64 wraps
    got = pn.round(pn.array([x]), n)
    assert type(got) is pn.ndarray_int and got.tolist() == [expected]


def test_int_rounding_wraps():
    assert pn.round(2**63 - 1, -1) == -(2**63) + 2  # 9223372036854775810 wraps


def test_int_array_with_nonnegative_decimals_is_returned_as_it_is():
    a = pn.array([[1, 2], [3, 4]])
    assert pn.round(a, 2) is a and round(a, 0) is a


@settings(max_examples=300, deadline=None)
@given(re=any_float, im=any_float, n=st.integers(-25, 25))
def test_complex_elements_part_by_part(re, im, n):
    got = pn.round(pn.array([complex(re, im)]), n)
    assert type(got) is pn.ndarray_complex
    assert same(got[0], complex(python_round(re, n), python_round(im, n)))


@pytest.mark.parametrize("data", [[1.25, 2.35], [[1.5, -2.5], [0.125, 7.0]], [], [[1, 22], [-35, 47]], [1j + 0.55],
                                   [[[0.5]]]])
@pytest.mark.parametrize("n", [-1, 0, 1, 2])
def test_shapes_and_types_as_numpy(data, n):
    got = pn.round(data, n)
    expected = np.round(np.array(data), n)
    assert got.shape == expected.shape
    assert type(got) is {"i": pn.ndarray_int, "f": pn.ndarray_float, "c": pn.ndarray_complex}[expected.dtype.kind]
    assert np.allclose(np.array(got), expected, rtol=0, atol=10.0 ** -n)


def test_numpy_scaling_differs_in_rare_cases():
    # NumPy multiplies by 10**n, rounds and divides; the product's rounding can cross a tie.
    assert pn.round(2.675, 2) == 2.67
    assert pn.round(1.0000000000000002e-17, 33) == round(1.0000000000000002e-17, 33)


def test_zero_dimensional_results_are_numbers():
    assert same(pn.round(pn.array(2.675), 2), 2.67)
    assert same(pn.round(1234, -2), 1200)
    assert same(pn.round(1.5 + 2.25j, 1), 1.5 + 2.2j)
    assert same(round(pn.array(1.25), 1), 1.2)


@pytest.mark.parametrize("a", [pn.array([1.25, -2.5, 3.5]), pn.array([[15, -25]]), pn.array([0.5 + 1.5j]), pn.array(7.5)])
@pytest.mark.parametrize("n", [-1, 0, 1, IndexOnly(2)])
def test_builtin_and_method_give_what_the_function_gives(a, n):
    expected = pn.round(a, n)
    assert round(a, n) == expected and type(round(a, n)) is type(expected)
    assert a.round(n) == expected and type(a.round(n)) is type(expected)


@pytest.mark.parametrize("a", [pn.array([1.25, -2.5, 3.5]), pn.array([[15, -25]]), pn.array(7.5), pn.array(2)])
def test_without_decimals_as_the_one_argument_round(a):
    expected = pn.round(a)
    for got in (round(a), a.round(), round(a, None), a.__round__()):
        assert got == expected and type(got) is type(expected)


def test_one_argument_round_still_refuses_complex():
    c = pn.array([1.5j])
    for call in (lambda: pn.round(c), lambda: round(c), lambda: c.round()):
        with pytest.raises(TypeError, match="^Rounding is not defined for complex numbers.$"):
            call()


@pytest.mark.parametrize("args, message", [
    ((), "function takes exactly 1 argument (0 given)"),
    ((1.5, 1, 2), "function takes exactly 1 argument (3 given)"),
    ((1.5, 1, 2, 3), "function takes exactly 1 argument (4 given)"),
])
def test_function_count_messages(args, message):
    with pytest.raises(TypeError) as info:
        pn.round(*args)
    assert str(info.value) == message


def test_function_refuses_keywords():
    with pytest.raises(TypeError, match="^round\\(\\) takes no keyword arguments$"):
        pn.round(1.5, decimals=1)


def test_method_errors():
    a = pn.array([1.5])
    with pytest.raises(TypeError, match="^round expected at most 1 argument, got 2$"):
        a.round(1, 2)
    with pytest.raises(TypeError):
        a.round(decimals=1)


@pytest.mark.parametrize("decimals, error", [
    (1.0, TypeError), ("1", TypeError), (None, TypeError), (RaisingNumber(), Failing), (IndexOnly(1.5), TypeError),
])
def test_decimals_through_index(decimals, error):
    calls = [lambda: pn.round([1.25], decimals), lambda: pn.round(pn.array([1.25]), decimals),
             lambda: pn.array([1.25]).round(decimals)]
    for call in calls:
        with pytest.raises(error):
            call()


def test_huge_decimals_are_clamped_as_python_does():
    assert pn.round(pn.array([1.25]), 10**100).tolist() == [1.25]
    assert pn.round(pn.array([1.25, -3.0]), -10**100).tolist() == [0.0, -0.0]
    assert pn.round(pn.array([125]), IndexOnly(-10**100)).tolist() == [0]


def test_operand_errors():
    with pytest.raises(Failing):
        pn.round([1.0, RaisingNumber()], 2)
    with pytest.raises(TypeError):
        pn.round("abc", 2)


def test_text_signatures():
    assert str(inspect.signature(pn.round)) == "(x, decimals=0, /)"
    assert str(inspect.signature(pn.array([1.0]).round)) == "(decimals=0, /)"
    assert str(inspect.signature(pn.array([1.0]).__round__)) == "(ndigits=0, /)"
    assert pn.round.__doc__ == "Operates elementwise on an array, returns an array of the same shape."


def test_large_arrays():
    x = np.linspace(-1000, 1000, 10**4 + 3)
    got = pn.round(pn.array(x), 2).tolist()
    assert got == [round(v, 2) for v in x.tolist()]


@pytest.mark.leak
@pytest.mark.parametrize("call", [
    lambda: pn.round([1.25, 2.5], 1), lambda: pn.round(pn.array([[1j, 2]]), -1), lambda: round(pn.array([1.5]), 0),
    lambda: pn.array([15, 25]).round(-1), lambda: pn.round(1.5, IndexOnly(1)),
])
def test_no_leaks(call):
    assert_no_leak(call)


@pytest.mark.leak
def test_no_leaks_on_errors():
    a = pn.array([1.5])
    bad = RaisingNumber()
    assert_no_leak(lambda: pn.round(a, bad), a, raises=Failing)
    assert_no_leak(lambda: pn.round([1.5], 1.0), raises=TypeError)
    assert_no_leak(lambda: a.round(1, 2), a, raises=TypeError)


@pytest.mark.skipif(not CAN_FAIL_ALLOCATIONS, reason="needs _testcapi.set_nomemory")
@pytest.mark.parametrize("function, args", [
    (pn.round, ([1.25, 2.5], 1)), (pn.round, (pn.array([[1.25], [2.5]]), 1)), (pn.round, (pn.array([15, 25]), -1)),
    (round, (pn.array([1.25, 2.5]), 1)), (pn.round, (pn.array(2.5), 10**30)),
])
def test_failed_allocations_give_memory_error(function, args):
    failed, got = fail_each_allocation(function, *args)
    assert got == function(*args)
    assert failed >= 1


@pytest.mark.leak
@pytest.mark.skipif(not CAN_FAIL_ALLOCATIONS, reason="needs _testcapi.set_nomemory")
@pytest.mark.parametrize("function, args", [(pn.round, ([1.25, 2.5], 1)), (round, (pn.array([[1j, 2]]), -1))])
def test_failed_allocations_leak_nothing(function, args):
    failed, _ = fail_each_allocation(function, *args)
    for n in range(failed):
        assert_no_leak(lambda: call_failing(n, function, *args), raises=MemoryError, repeat=100)
