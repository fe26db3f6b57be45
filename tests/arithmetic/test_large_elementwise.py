"""Elementwise operations on large arrays run their loops in vector lanes;
every element must still be what the operation gives for that pair alone."""

import math
import operator
import random
import struct
import warnings

import numpy as np
import pytest

import pebblenum as pn

from tests.support.plain_loops import same_bits

# Around the length from which the loops leave the inline path, and longer.
LENGTHS = (31, 32, 33, 100, 1001)
SPECIALS = (math.inf, -math.inf, math.nan, 0.0, -0.0, 1e308, 5e-324)
OPS = [operator.add, operator.sub, operator.mul, operator.truediv,
       operator.floordiv, operator.mod]


def elements(rng, kind, n):
    if kind is int:
        # No zeros: integer division by zero has a test of its own.
        return [rng.choice((rng.randrange(-2**63, 2**63) | 1,
                            rng.randrange(1, 9) * rng.choice((-1, 1))))
                for _ in range(n)]
    return [rng.choice(SPECIALS) if rng.random() < 0.2 else rng.uniform(-9, 9)
            for _ in range(n)]


def one_by_one(op, xs, ys):
    """The operation on each pair of elements alone, as 0-d operands."""
    out = []
    for x, y in zip(xs, ys):
        out.append(op(pn.array(x), pn.array(y)))
    return out


def as_bytes(values, kind):
    return np.array(values, dtype=kind).tobytes()


@pytest.mark.parametrize("op", OPS, ids=lambda op: op.__name__)
@pytest.mark.parametrize("kx, ky", [(int, int), (int, float), (float, int),
                                    (float, float)])
@pytest.mark.parametrize("n", LENGTHS)
def test_arrays_of_one_shape(op, kx, ky, n):
    rng = random.Random(n)
    xs, ys = elements(rng, kx, n), elements(rng, ky, n)
    got = op(pn.array(xs), pn.array(ys))
    expected = one_by_one(op, xs, ys)
    kind = type(expected[0])
    assert same_bits(memoryview(got).tobytes(), as_bytes(expected, kind))


@pytest.mark.parametrize("op", OPS, ids=lambda op: op.__name__)
@pytest.mark.parametrize("kind, number", [(int, 3), (int, -2.5), (float, 7),
                                          (float, 0.0), (float, math.nan)])
@pytest.mark.parametrize("n", (32, 1001))
@pytest.mark.parametrize("number_first", [False, True])
def test_array_with_a_number(op, kind, number, n, number_first):
    rng = random.Random(n)
    xs = elements(rng, kind, n)
    if number_first:
        got = op(number, pn.array(xs))
        expected = one_by_one(op, [number] * n, xs)
    else:
        got = op(pn.array(xs), number)
        expected = one_by_one(op, xs, [number] * n)
    kind_out = type(expected[0])
    assert same_bits(memoryview(got).tobytes(), as_bytes(expected, kind_out))


@pytest.mark.parametrize("op", [operator.neg, abs], ids=["neg", "abs"])
@pytest.mark.parametrize("kind", [int, float])
@pytest.mark.parametrize("n", LENGTHS)
def test_unary(op, kind, n):
    xs = elements(random.Random(n), kind, n) + ([-2**63] if kind is int else [])
    got = op(pn.array(xs))
    expected = [op(pn.array(x)) for x in xs]
    if kind is int:
        expected = [v - 2**64 if v >= 2**63 else v for v in expected]
    assert same_bits(memoryview(got).tobytes(), as_bytes(expected, kind))


@pytest.mark.parametrize("op, message", [
    (operator.floordiv, "Integer division by zero."),
    (operator.mod, "Integer modulo by zero."),
])
def test_large_integer_division_warns_once_per_zero(op, message):
    divisors = [1 + i % 7 for i in range(200)]
    for i in (0, 33, 199):
        divisors[i] = 0
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        result = op(pn.array(list(range(200))), pn.array(divisors))
    assert [str(w.message) for w in caught] == [message] * 3
    assert result[0] == result[33] == result[199] == 0
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(RuntimeWarning, match=message):
            op(pn.array(list(range(200))), pn.array(divisors))


NAN_BITS = (0x7FF4000000000001, 0xFFF4000000000ABC, 0x7FF8000000000000, 0xFFFC000000000123)


@pytest.mark.parametrize("op", [pn.floor, pn.ceil, pn.round, pn.negative, pn.abs, pn.conjugate, operator.pos],
                         ids=lambda op: getattr(op, "__name__", "pos"))
@pytest.mark.parametrize("n", LENGTHS)
def test_unary_keeps_nan_payloads_like_the_short_loop(op, n):
    # Signalling NaNs too: a rounding instruction would quiet them.
    raw = [struct.pack("<Q", NAN_BITS[i % len(NAN_BITS)]) if i % 3 else struct.pack("<d", i - 0.5)
           for i in range(n)]
    large = op(pn._reconstruct((n,), 4, b"".join(raw)))
    short = b"".join(bytes(op(pn._reconstruct((1,), 4, r))) for r in raw)
    assert bytes(large) == short


@pytest.mark.parametrize("op", [pn.negative, pn.conjugate, operator.neg, pn.abs, operator.pos],
                         ids=lambda op: getattr(op, "__name__", "op"))
@pytest.mark.parametrize("n", LENGTHS)
def test_complex_unary_matches_the_short_loop_bit_for_bit(op, n):
    # Each part on its own: NaNs of either sign and payload, zeros, infinities.
    parts = [struct.pack("<Q", NAN_BITS[i % len(NAN_BITS)]) if i % 5 == 1
             else struct.pack("<d", SPECIALS[i % len(SPECIALS)] if i % 5 == 2 else (i % 7) - 3.5)
             for i in range(2 * n)]
    raw = [parts[2 * i] + parts[2 * i + 1] for i in range(n)]
    large = op(pn._reconstruct((n,), 6, b"".join(raw)))
    short = b"".join(bytes(op(pn._reconstruct((1,), 6, r))) for r in raw)
    assert bytes(large) == short


ROUNDING_EDGES = [0.5, 1.5, 2.5, 0.49999999999999994, 5e-324, 2.2250738585072014e-308, 1.7976931348623157e308,
                  2.0**52, 2.0**52 - 0.5, 2.0**52 + 1, 2.0**52 - 1.5, 2.0**53 - 1, 2.0**53, 4503599627370495.5,
                  0.0, math.inf, 1e-300, 0.9999999999999999, 1.0000000000000002, 123456.5, 123457.5]


@pytest.mark.parametrize("name", ["floor", "ceil", "round"])
@pytest.mark.parametrize("n", [1, 1001])
def test_rounding_matches_numpy_bit_for_bit(name, n):
    rng = random.Random(n)
    values = [s * v for v in ROUNDING_EDGES for s in (1.0, -1.0)]
    while len(values) < 4000:
        x = struct.unpack("<d", struct.pack("<Q", rng.getrandbits(64)))[0]
        if not math.isnan(x):
            values.append(x)
        values.append(rng.uniform(-1e6, 1e6) if rng.random() < 0.5 else rng.randrange(-99, 99) / 2)
    expected = getattr(np, "rint" if name == "round" else name)(np.array(values))
    ours = getattr(pn, name)
    for start in range(0, len(values), n):
        chunk = values[start:start + n]
        assert bytes(ours(pn.array(chunk))) == expected[start:start + n].tobytes(), chunk


@pytest.mark.parametrize("name", ["floor_divide", "remainder"])
@pytest.mark.parametrize("n", [1, 1001])
def test_float_floor_division_is_the_floor_of_the_quotient_bit_for_bit(name, n):
    # floor(x / y) and x - floor(x / y) * y, each step rounded on its own,
    # as NumPy's separate operations round them.
    rng = random.Random(n)
    specials = [0.0, -0.0, 1.0, -1.0, 3.0, 0.5, 1e-300, 5e-324, 1.7976931348623157e308, math.inf, -math.inf,
                math.nan, 2.0**52, 2.0**53 + 2]
    xs = [x for x in specials for _ in specials]
    ys = [y for _ in specials for y in specials]
    while len(xs) < 3000:
        xs.append(rng.uniform(-1e6, 1e6) if rng.random() < 0.5 else rng.randrange(-99, 99) / 2)
        ys.append(rng.choice([rng.uniform(-10, 10), rng.randrange(-9, 9) / 4 or 0.25, 2.0**-60, 1e300]))
    x, y = np.array(xs), np.array(ys)
    with np.errstate(all="ignore"):
        quotient = np.floor(np.divide(x, y))
        expected = quotient if name == "floor_divide" else np.subtract(x, np.multiply(quotient, y))
    ours = getattr(pn, name)
    for start in range(0, len(xs), n):
        got = ours(pn.array(xs[start:start + n]), pn.array(ys[start:start + n]))
        assert bytes(pn.array(got)) == expected[start:start + n].tobytes()
