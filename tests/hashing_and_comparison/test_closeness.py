"""allclose and array_equal give NumPy's answers, as Python bools."""
import math
import random

import numpy as np
import pytest

import pebblenum as pn
from tests.support.numberlike import Failing, RaisingNumber

NAN, INF = math.nan, math.inf


class NoTruth:
    def __bool__(self):
        raise Failing("bool")


SPECIAL = [0.0, -0.0, 1.0, 1.0 + 1e-9, 1.0 + 1e-4, -1.0, 1e-9, 5e-324, 1e300, INF, -INF, NAN]


def random_values(rng, shape, kind):
    n = math.prod(shape)
    if kind == "i":
        data = [rng.choice([0, 1, -1, 2**62, -2**63, rng.randint(-5, 5)]) for _ in range(n)]
    elif kind == "f":
        data = [rng.choice(SPECIAL + [rng.uniform(-2, 2)]) for _ in range(n)]
    else:
        data = [complex(rng.choice(SPECIAL), rng.choice(SPECIAL)) for _ in range(n)]
    return np.array(data, dtype={"i": np.int64, "f": np.float64, "c": np.complex128}[kind]).reshape(shape)


def broadcastable_shapes(rng):
    shape = tuple(rng.randint(0, 3) for _ in range(rng.randint(0, 3)))
    other = tuple(rng.choice([1, n]) for n in shape)[rng.randint(0, len(shape)):]
    return (shape, other) if rng.random() < 0.5 else (other, shape)


def given_as(rng, a):
    form = rng.choice(["pebblenum", "list", "numpy"])
    if form == "numpy" or a.size == 0:
        return a
    return pn.array(a.tolist()) if form == "pebblenum" else a.tolist()


@pytest.mark.parametrize("seed", range(80))
def test_allclose_against_numpy(seed):
    rng = random.Random(seed)
    for _ in range(10):
        sa, sb = broadcastable_shapes(rng)
        a, b = random_values(rng, sa, rng.choice("ifc")), random_values(rng, sb, rng.choice("ifc"))
        if rng.random() < 0.3:
            b = a + np.asarray(rng.choice([0, 1e-9, 1e-6, 1e-3]), a.dtype)
        args = (rng.choice([1e-5, 0.0, 1e-3, 0.5]), rng.choice([1e-8, 0.0, 1e-3])) if rng.random() < 0.5 else ()
        equal_nan = rng.random() < 0.3
        with np.errstate(all="ignore"):
            expected = np.allclose(a, b, *args, equal_nan=equal_nan) if args else np.allclose(a, b, equal_nan=equal_nan)
        extra = (*args, equal_nan) if args else ((1e-5, 1e-8, True) if equal_nan else ())
        result = pn.allclose(given_as(rng, a), given_as(rng, b), *extra)
        assert result is bool(expected), (a.tolist(), b.tolist(), extra)


@pytest.mark.parametrize("a, b, expected", [
    (1.0, 1.0 + 1e-6, True),
    (1e-9, 0.0, True),           # within atol
    (0.0, 1e-7, False),
    (1e6, 1e6 + 10, True),       # within rtol of b
    (1e6 + 10, 1e6, True),
    (100.0, 100.01, False),
    (INF, INF, True), (-INF, -INF, True), (INF, -INF, False), (INF, 1e308, False), (1e308, INF, False),
    (NAN, NAN, False), (NAN, 1.0, False),
    (2**62, 2**62 + 1, True),    # ints compare as floats, as NumPy compares them
    (-2**63, -2**63, True),
    (1 + 1j, 1 + 1.000001j, True), (1j, -1j, False), (complex(INF, 0), complex(INF, 0), True),
    (complex(INF, 1), complex(INF, 2), False),
    ([1, 2, 3], 2, False), ([[1.0], [2.0]], [1.0, 1.0 + 1e-9], False), ([], [], True), (pn.zeros((0, 3)), [1, 2, 3], True),
])
def test_allclose_cases(a, b, expected):
    assert pn.allclose(a, b) is expected
    assert bool(np.allclose(np.array(a), np.array(b))) is expected


def test_allclose_tolerances_and_equal_nan():
    assert pn.allclose(1.0, 1.1, 0.1) is True
    assert pn.allclose(1.0, 1.1, 0.0, 0.1 + 1e-15) is True
    assert pn.allclose(1.0, 1.1, 0.0, 0.09) is False
    assert pn.allclose([NAN, 1.0], [NAN, 1.0], 1e-5, 1e-8, True) is True
    assert pn.allclose([complex(NAN, 1)], [complex(1, NAN)], 1e-5, 1e-8, True) is True
    assert pn.allclose([NAN, 1.0], [NAN, 1.0], 1e-5, 1e-8, 0) is False


@pytest.mark.parametrize("args, error, message", [
    (([1, 2], [1, 2, 3]), ValueError, r"^Operands could not be broadcast together with shapes \(2\) and \(3\)\.$"),
    (([1], [None]), TypeError, None),
    (([1], [1], "x"), TypeError, None),
    (([1], [1], RaisingNumber()), Failing, None),
    (([1], [1], 1e-5, 1e-8, NoTruth()), Failing, None),
    (([1], [RaisingNumber()]), Failing, None),
])
def test_allclose_errors(args, error, message):
    with pytest.raises(error, match=message) as info:
        pn.allclose(*args)
    assert type(info.value) is error


@pytest.mark.parametrize("seed", range(60))
def test_array_equal_against_numpy(seed):
    rng = random.Random(seed)
    for _ in range(10):
        sa, sb = broadcastable_shapes(rng)
        kind_a, kind_b = rng.choice("ifc"), rng.choice("ifc")
        a = random_values(rng, sa, kind_a)
        b = a.astype(np.result_type(a, random_values(rng, (), kind_b))) if rng.random() < 0.5 else \
            random_values(rng, sb, kind_b)
        equal_nan = rng.random() < 0.5
        with np.errstate(all="ignore"):
            expected = np.array_equal(a, b, equal_nan=equal_nan)
        assert pn.array_equal(given_as(rng, a), given_as(rng, b), equal_nan) is bool(expected)


@pytest.mark.parametrize("a, b, expected", [
    ([1, 2], [1, 2], True), ([1, 2], [1.0, 2.0], True), ([1, 2], [[1, 2]], False), ([1], [1, 1], False),
    ([], pn.zeros((0, 1)), False), (pn.zeros((0, 2)), pn.zeros((0, 2), complex), True),
    (3, 3.0, True), (3, [3], False), (1j, 1j, True), ([NAN], [NAN], False), (-0.0, 0.0, True),
    ([2**53 + 1], [float(2**53)], True),  # compared as floats, as NumPy compares them
    ([2**53 + 1], [2**53], False),
])
def test_array_equal_cases(a, b, expected):
    assert pn.array_equal(a, b) is expected
    assert bool(np.array_equal(np.array(a), np.array(b))) is expected


def test_array_equal_nan():
    assert pn.array_equal([NAN, 1.0], [NAN, 1.0], True) is True
    assert pn.array_equal([complex(NAN, 1)], [complex(2, NAN)], True) is True
    assert pn.array_equal([NAN, 1.0], [1.0, NAN], True) is False


@pytest.mark.parametrize("args, error", [
    (([1], [None]), TypeError), (([1], [1], NoTruth()), Failing), (([RaisingNumber()], [1]), Failing),
])
def test_array_equal_errors(args, error):
    with pytest.raises(error):
        pn.array_equal(*args)


@pytest.mark.parametrize("name, signature", [
    ("allclose", "(a, b, rtol=1e-05, atol=1e-08, equal_nan=False, /)"),
    ("array_equal", "(a1, a2, equal_nan=False, /)"),
    ("full", "(shape, fill_value, dtype=None, /)"),
    ("concatenate", "(arrays, axis=0, /)"),
    ("stack", "(arrays, axis=0, /)"),
])
def test_text_signatures(name, signature):
    import inspect
    assert str(inspect.signature(getattr(pn, name))) == signature
