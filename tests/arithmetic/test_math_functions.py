"""The elementwise mathematical functions: float elements bit for bit as
Python's math gives them (NaN and infinities where math raises), complex
ones as cmath, shapes, element types and broadcasting as NumPy's."""

import cmath
import ctypes
import ctypes.util
import inspect
import math
import sys

import numpy as np
import pytest
from hypothesis import given, settings, strategies as st

import pebblenum as pn
from tests.support.leakcheck import assert_no_leak
from tests.support.nomemory import CAN_FAIL_ALLOCATIONS, call_failing, fail_each_allocation
from tests.support.numberlike import RaisingNumber, Failing

# pebblenum name: the math (and cmath) function of each element.
UNARY = {
    "sin": "sin", "cos": "cos", "tan": "tan", "arcsin": "asin", "arccos": "acos", "arctan": "atan",
    "sinh": "sinh", "cosh": "cosh", "tanh": "tanh", "exp": "exp", "expm1": "expm1", "log": "log",
    "log1p": "log1p", "log2": "log2", "log10": "log10", "degrees": "degrees", "radians": "radians",
}
CMATH = [name for name, m in UNARY.items() if hasattr(cmath, m)]
REAL_ONLY = ["trunc", "degrees", "radians"]
BINARY = {"arctan2": "atan2", "hypot": "hypot"}

SPECIAL = [0.0, -0.0, math.inf, -math.inf, math.nan, 1.0, -1.0, 0.5, -0.5, 2.0, 5e-324, -5e-324, 2.2250738585072014e-308,
           1e-310, 1e308, -1e308, 1.7976931348623157e308, 710.0, -745.2, 1e-17, 0.7, 1.5, 3.141592653589793, 1e16]

floats = st.floats(allow_nan=True, allow_infinity=True)


def same(x, y):
    """Equal bit for bit but for NaN payloads and signs."""
    if isinstance(x, complex) or isinstance(y, complex):
        return same(complex(x).real, complex(y).real) and same(complex(x).imag, complex(y).imag)
    if math.isnan(x):
        return math.isnan(y)
    return x == y and math.copysign(1.0, x) == math.copysign(1.0, y)


_libm = ctypes.CDLL(ctypes.util.find_library("m"))


def math_value(function, *args):
    """math's value, or where math raises that of C's libm, which it calls."""
    try:
        return function(*args)
    except (ValueError, OverflowError):
        c = getattr(_libm, function.__name__)
        c.restype = ctypes.c_double
        c.argtypes = [ctypes.c_double] * len(args)
        return c(*args)


def check_unary(name, values):
    got = getattr(pn, name)(pn.array(values, float)).tolist()
    f = getattr(math, UNARY[name])
    for x, y in zip(values, got):
        assert same(math_value(f, x), y), (name, x, y)


@pytest.mark.parametrize("name", list(UNARY))
def test_special_values_as_math(name):
    check_unary(name, SPECIAL)


@pytest.mark.parametrize("name", list(UNARY))
@settings(max_examples=60, deadline=None)
@given(values=st.lists(floats, min_size=1, max_size=40))
def test_random_floats_as_math(name, values):
    check_unary(name, values)


@settings(max_examples=200, deadline=None)
@given(values=st.lists(st.floats(-1.0, 1.0), min_size=1, max_size=20), name=st.sampled_from(["arcsin", "arccos"]))
def test_domain_of_the_inverse_functions(values, name):
    check_unary(name, values + [1.0, -1.0, 1.0000000000000002, -1.0000000000000002])


def test_where_math_raises_the_element_is_nan_or_infinite():
    assert pn.log(pn.array([0.0, -0.0, -1.0])).tolist()[:2] == [-math.inf, -math.inf]
    assert math.isnan(pn.log(-1.0))
    assert pn.exp(pn.array([1000.0, -1000.0])).tolist() == [math.inf, 0.0]
    assert math.isnan(pn.arcsin(2.0)) and math.isnan(pn.sin(math.inf))
    assert pn.log1p(-1.0) == -math.inf and math.isnan(pn.log2(-2))


def test_no_floating_point_warnings(recwarn):
    import warnings
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        pn.log(pn.array([0.0, -1.0]))
        pn.exp(pn.array([1e308]))


@pytest.mark.parametrize("name", list(BINARY))
@settings(max_examples=150, deadline=None)
@given(pairs=st.lists(st.tuples(floats, floats), min_size=1, max_size=30))
def test_binary_functions_as_math(name, pairs):
    xs, ys = zip(*pairs)
    got = getattr(pn, name)(pn.array(xs), pn.array(ys)).tolist()
    f = getattr(math, BINARY[name])
    for x, y, r in zip(xs, ys, got):
        assert same(f(x, y), r), (name, x, y, r)


@pytest.mark.parametrize("x, y", [(a, b) for a in SPECIAL for b in SPECIAL])
def test_binary_functions_at_special_values(x, y):
    assert same(pn.arctan2(y, x), math.atan2(y, x))
    assert same(pn.hypot(x, y), math.hypot(x, y))


@settings(max_examples=300, deadline=None)
@given(x=st.floats(allow_nan=False, allow_infinity=False), ratio=st.floats(0.0, 1.0),
       scale=st.integers(-1074, 1023))
def test_hypot_is_math_hypot_near_its_hard_cases(x, ratio, scale):
    # Operands of close magnitudes, and scaled towards the subnormals and overflow.
    x = math.ldexp(math.frexp(x)[0], scale)
    y = x * ratio
    assert same(pn.hypot(x, y), math.hypot(x, y))
    assert same(pn.hypot(pn.array([y]), x)[0], math.hypot(y, x))


def test_trunc_sign_degrees_radians():
    values = [2.7, -2.7, 0.5, -0.5, -0.0, 1e300, math.inf, -math.inf]
    expected = [math.copysign(float(math.trunc(x)), x) if math.isfinite(x) else x for x in values]
    assert [same(a, e) for a, e in zip(pn.trunc(pn.array(values)).tolist(), expected)] == [True] * len(values)
    assert same(pn.trunc(-0.5), -0.0)
    assert pn.degrees(pn.array([math.pi, 1.0])).tolist() == [math.degrees(math.pi), math.degrees(1.0)]
    assert pn.radians(pn.array([180, 1])).tolist() == [math.radians(180), math.radians(1)]


SIGNED = [3.5, -2.0, 0.0, -0.0, math.inf, -math.inf, math.nan, 5e-324, -5e-324]
COMPLEX_SIGNED = [complex(a, b) for a in [0.0, -0.0, 3.0, -4.0, math.inf, -math.inf, math.nan, 5e-324]
                  for b in [0.0, -0.0, 4.0, -1e-300, math.inf, -math.inf, math.nan, 1e308]]


@pytest.mark.parametrize("values, dtype", [
    (SIGNED, float), (COMPLEX_SIGNED, complex), ([5, -3, 0, -(2**63), 2**63 - 1], int)])
def test_sign_as_numpy(values, dtype):
    got = pn.sign(pn.array(values, dtype))
    expected = np.sign(np.array(values, dtype))
    assert type(got) is {int: pn.ndarray_int, float: pn.ndarray_float, complex: pn.ndarray_complex}[dtype]
    for a, b in zip(got.tolist(), expected.tolist()):
        assert same(a, b), (a, b)


def test_sign_of_numbers_keeps_the_element_type():
    assert pn.sign(-7) == -1 and type(pn.sign(-7)) is int
    assert pn.sign(2.5) == 1.0 and type(pn.sign(2.5)) is float
    assert pn.sign(3 + 4j) == 0.6 + 0.8j


# ---------------------------------------------------------------------------
# Complex elements

finite = st.floats(allow_nan=False, allow_infinity=False)
COMPLEX_SPECIAL = [complex(a, b) for a in SPECIAL for b in SPECIAL]


def cmath_value(name, z):
    # CPython 3.14's cmath gives tan(nan +/- 0j) and tanh(+/-0 + nanj) the
    # zero part of C's Annex G; the module gives the NaN of the earlier
    # releases on every interpreter.
    if name in ("tan", "tanh") and sys.version_info >= (3, 14):
        part = z.real if name == "tan" else z.imag
        other = z.imag if name == "tan" else z.real
        if math.isnan(part) and other == 0.0:
            return complex(math.nan, math.nan)
    try:
        return getattr(cmath, UNARY.get(name, name))(z)
    except (ValueError, OverflowError):
        return None


@pytest.mark.parametrize("name", CMATH)
@settings(max_examples=80, deadline=None)
@given(zs=st.lists(st.builds(complex, finite, finite), min_size=1, max_size=30))
def test_finite_complex_as_cmath(name, zs):
    got = getattr(pn, name)(pn.array(zs, complex)).tolist()
    for z, w in zip(zs, got):
        expected = cmath_value(name, z)
        if expected is not None:
            assert same(expected, w), (name, z, expected, w)


@pytest.mark.parametrize("name", CMATH)
@settings(max_examples=80, deadline=None)
@given(zs=st.lists(st.builds(complex, st.floats(-3, 3), st.floats(-3, 3)), min_size=1, max_size=30))
def test_complex_near_the_unit_circle_as_cmath(name, zs):
    got = getattr(pn, name)(pn.array(zs, complex)).tolist()
    for z, w in zip(zs, got):
        expected = cmath_value(name, z)
        if expected is not None:
            assert same(expected, w), (name, z, expected, w)


@pytest.mark.parametrize("name", CMATH)
def test_complex_special_values_as_cmath(name):
    # Infinities, NaNs, signed zeros and subnormals in every combination.
    got = getattr(pn, name)(pn.array(COMPLEX_SPECIAL)).tolist()
    for z, w in zip(COMPLEX_SPECIAL, got):
        expected = cmath_value(name, z)
        if expected is not None:
            assert same(expected, w), (name, z, expected, w)


@pytest.mark.parametrize("name", CMATH)
def test_complex_where_cmath_raises(name):
    # cmath raises for these; the elements are its special values as C99 gives them.
    cases = {"log": [0j, -0j], "log10": [0j], "exp": [complex(1000, 1), complex(1, math.inf)],
             "sinh": [complex(1000, 1)], "cosh": [complex(-1000, 1)], "sin": [complex(1, 1000)],
             "cos": [complex(1, 1000)], "tan": [complex(math.inf, 1)], "tanh": [complex(1, math.inf)],
             "arcsin": [], "arccos": [], "arctan": [1j, -1j]}[name]
    for z in cases:
        with pytest.raises((ValueError, OverflowError)):
            getattr(cmath, UNARY[name])(z)
        w = getattr(pn, name)(z)
        assert not (math.isfinite(w.real) and math.isfinite(w.imag)) or name == "tanh", (name, z, w)


@pytest.mark.parametrize("name", ["expm1", "log1p", "log2"])
@settings(max_examples=60, deadline=None)
@given(zs=st.lists(st.builds(complex, st.floats(-50, 50), st.floats(-50, 50)), min_size=1, max_size=20))
def test_complex_functions_cmath_lacks_as_numpy(name, zs):
    got = getattr(pn, name)(pn.array(zs, complex)).tolist()
    with np.errstate(all="ignore"):
        expected = getattr(np, name)(np.array(zs, complex)).tolist()
    for z, w, e in zip(zs, got, expected):
        for p, q in ((w.real, e.real), (w.imag, e.imag)):
            assert same(p, q) or math.isclose(p, q, rel_tol=1e-13, abs_tol=1e-300), (name, z, w, e)


@pytest.mark.parametrize("name", REAL_ONLY + list(BINARY))
def test_complex_refused(name):
    args = (pn.array([1j, 2]),) if name not in BINARY else (pn.array([1j, 2]), 1.0)
    with pytest.raises(TypeError, match=f"^{name} is not defined for complex numbers.$"):
        getattr(pn, name)(*args)
    with pytest.raises(TypeError):
        getattr(pn, name)(*[1j] * len(args))
    if name in BINARY:
        with pytest.raises(TypeError):
            getattr(pn, name)(pn.array([1.0, 2.0]), 1j)


# ---------------------------------------------------------------------------
# Shapes, element types, operands

ALL_UNARY = list(UNARY) + ["trunc", "sign"]


@pytest.mark.parametrize("name", ALL_UNARY)
@pytest.mark.parametrize("data", [[[1, 2], [3, 4]], [], [[[0.5]]], [1.5, -0.25, 3.0], 0.25])
def test_shapes_and_types_as_numpy(name, data):
    got = getattr(pn, name)(data)
    with np.errstate(all="ignore"):
        expected = getattr(np, name)(np.array(data, float if name != "sign" else None))
    if np.ndim(expected) == 0:
        expected_value = expected.item()
        assert type(got) is type(expected_value)
        assert same(got, expected_value) or name in ("sin", "cos", "tan") and math.isclose(got, expected_value)
        return
    assert got.shape == expected.shape
    assert isinstance(got, pn.ndarray_int if expected.dtype.kind == "i" else pn.ndarray_float)


@pytest.mark.parametrize("name", [n for n in ALL_UNARY if n != "sign"])
def test_ints_promote_to_float(name):
    ints = [1, -2, 0, 2**53 + 1]
    got = getattr(pn, name)(pn.array(ints))
    assert type(got) is pn.ndarray_float
    assert [same(a, b) for a, b in zip(got.tolist(), getattr(pn, name)(pn.array(ints, float)).tolist())] == [True] * 4
    assert type(getattr(pn, name)(1)) is float


@pytest.mark.parametrize("name", list(BINARY))
@pytest.mark.parametrize("a, b", [
    ([[1.0], [2.0], [3.0]], [1.0, -2.0]), ([1, 2, 3], 2), (2.5, [[1, 2], [3, 4]]), ([[1.0, 2.0]], [[3], [4]]),
    (pn.array([1.5, 2.0, -3.0]), pn.array([0, 1, 2])), (pn.zeros((2, 0)), 1.0), (3, -4), (pn.array(2.0), 1),
])
def test_binary_functions_broadcast_as_numpy(name, a, b):
    # NumPy for the shape, math for the values (NumPy's vector arctan2 may
    # differ from C's in the last bit).
    got = getattr(pn, name)(a, b)
    x, y = np.broadcast_arrays(np.array(a, float), np.array(b, float))
    expected = [getattr(math, BINARY[name])(p, q) for p, q in zip(x.ravel().tolist(), y.ravel().tolist())]
    if x.ndim == 0:
        assert type(got) is float and same(got, expected[0])
        return
    assert type(got) is pn.ndarray_float and got.shape == x.shape
    assert [same(p, q) for p, q in zip(np.ravel(got).tolist(), expected)] == [True] * x.size


def test_mismatched_shapes_are_refused():
    with pytest.raises(ValueError):
        pn.hypot([1.0, 2.0], [1.0, 2.0, 3.0])


def test_unconvertible_operands_are_refused():
    with pytest.raises(Failing):
        pn.sin([1.0, RaisingNumber()])
    with pytest.raises(TypeError):
        pn.arctan2("a", 1.0)


@pytest.mark.parametrize("unit_sized", [1000, 10**4 + 7])
def test_long_arrays(unit_sized):
    x = np.linspace(-20, 20, unit_sized)
    a = pn.array(x)
    for name in ["sin", "exp", "log1p", "trunc", "sign"]:
        got = getattr(pn, name)(a).tolist()
        own = {"trunc": lambda v: math.copysign(float(math.trunc(v)), v),
               "sign": lambda v: math.copysign(1.0, v) if v else 0.0}
        f = own[name] if name in own else getattr(math, UNARY[name])
        assert all(same(math_value(f, v), g) for v, g in zip(x.tolist(), got)), name
    assert pn.hypot(a, a).tolist() == [math.hypot(v, v) for v in x.tolist()]


@pytest.mark.parametrize("name", ALL_UNARY + list(BINARY) + ["round"])
def test_text_signatures(name):
    parameters = list(inspect.signature(getattr(pn, name)).parameters.values())
    if name == "round":
        assert [p.name for p in parameters] == ["x", "decimals"]
    else:
        assert len(parameters) == (2 if name in BINARY else 1)
    assert all(p.kind is inspect.Parameter.POSITIONAL_ONLY for p in parameters)


@pytest.mark.leak
@pytest.mark.parametrize("call", [
    lambda: pn.sin([1.0, 2.0]), lambda: pn.log(pn.array([[1j, 2]])), lambda: pn.hypot([[1.0], [2.0]], [1, 2]),
    lambda: pn.arctan2(pn.array([1.0, 2.0]), 3), lambda: pn.sign(pn.array([1, -2])), lambda: pn.exp(2.0),
])
def test_no_leaks(call):
    assert_no_leak(call)


@pytest.mark.leak
def test_no_leaks_when_refused():
    a = pn.array([1j])
    assert_no_leak(lambda: pn.trunc(a), a, raises=TypeError)
    assert_no_leak(lambda: pn.hypot(a, [1.0]), a, raises=TypeError)


@pytest.mark.skipif(not CAN_FAIL_ALLOCATIONS, reason="needs _testcapi.set_nomemory")
@pytest.mark.parametrize("function, args", [
    (pn.sin, ([1.0, 2.0, 3.0],)), (pn.cos, (pn.array([[1.0, 2.0], [3.0, 4.0]]),)),
    (pn.log, ([1j, 2],)), (pn.hypot, ([[1.0], [2.0]], [1, 2])), (pn.arctan2, (pn.array([1.0, 2.0]), 2)),
    (pn.sign, (pn.arange(40) if hasattr(pn, "arange") else pn.array(list(range(40))),)),
])
def test_failed_allocations_give_memory_error(function, args):
    failed, got = fail_each_allocation(function, *args)
    assert got == function(*args)
    assert failed >= 1


@pytest.mark.leak
@pytest.mark.skipif(not CAN_FAIL_ALLOCATIONS, reason="needs _testcapi.set_nomemory")
@pytest.mark.parametrize("function, args", [(pn.sin, ([1.0, 2.0],)), (pn.hypot, ([[1.0], [2.0]], [1, 2])), (pn.log, (pn.array([1j, 2]),))])
def test_failed_allocations_leak_nothing(function, args):
    failed, _ = fail_each_allocation(function, *args)
    for n in range(failed):
        assert_no_leak(lambda: call_failing(n, function, *args), raises=MemoryError, repeat=100)
