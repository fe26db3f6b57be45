"""Broadcasting runs the innermost contiguous run of the result as one flat
loop, with a step of 0 along the side that repeats: every element must still
be the operation on the pair that broadcasting pairs it with, byte for byte
(as the same operation on both operands expanded to the result's shape, and
as NumPy for the float operations they share)."""

import math
import operator
import random
import warnings

import numpy as np
import pytest

import pebblenum as pn

from tests.support.plain_loops import same_bits

inf, nan = math.inf, math.nan

OPS = [operator.add, operator.sub, operator.mul, operator.truediv, operator.floordiv, operator.mod]
SPECIAL_FLOATS = (inf, -inf, nan, 0.0, -0.0, 1e308, 5e-324)
SPECIAL_INTS = (2**63 - 1, -2**63, -1, 1, 2**62 + 3)
SPECIAL_COMPLEX = (complex(inf, inf), complex(inf, 0.0), complex(0.0, nan), complex(-0.0, -0.0), complex(1e308, 1e308))

# Pairs of shapes: the row repeated over a matrix (both ways round), a column
# times a row, a row vector over a stack, and runs of lengths around the
# vector blocks and the inline limit.
SHAPES = [
    ((10, 3), (3,)), ((3,), (10, 3)), ((34, 3), (1, 3)),
    ((5, 100), (100,)), ((100,), (5, 100)),
    ((7, 1), (1, 9)), ((33, 1), (1, 33)), ((1, 31), (32, 1)), ((65, 1), (1, 64)),
    ((1, 40), (6, 40)), ((40,), (6, 40)), ((6, 40), (40,)),
    ((6, 1), (6, 40)), ((6, 40), (6, 1)),
    ((2, 3, 17), (17,)), ((2, 3, 17), (3, 17)), ((2, 1, 17), (3, 1)), ((4, 1, 3), (1, 5, 1)),
    ((2, 1, 33), (1, 4, 33)), ((3, 1, 1, 9), (1, 2, 5, 1)),
    ((0, 3), (3,)), ((3, 0), (1,)), ((2, 1), (0,)), ((0, 1), (1, 9)),
    ((5, 1), (5, 1)), ((1,), (9, 9)), ((), (4, 33)), ((4, 33), ()),
    ((8, 8), (8,)), ((16, 16), (16, 1)), ((3, 32), (1, 32)), ((3, 33), (33,)),
    # a short run that repeats along some dimensions and changes along others
    ((4, 10, 3), (4, 1, 3)), ((3, 1, 3), (3, 12, 3)), ((2, 5, 4, 3), (5, 1, 3)), ((6, 1, 1, 5), (6, 2, 4, 5)),
]


def values(rng, kind, n, special=0.2):
    out = []
    for _ in range(n):
        if kind is int:
            out.append(rng.choice(SPECIAL_INTS) if rng.random() < special else rng.randrange(-9, 10))
        elif kind is float:
            out.append(rng.choice(SPECIAL_FLOATS) if rng.random() < special else rng.uniform(-9, 9))
        else:
            out.append(rng.choice(SPECIAL_COMPLEX) if rng.random() < special
                       else complex(rng.uniform(-9, 9), rng.uniform(-9, 9)))
    return out


def operand(rng, kind, shape, special=0.2):
    flat = values(rng, kind, math.prod(shape), special)
    return np.array(flat, dtype=kind).reshape(shape)


def outcome(op, a, b):
    """Result bytes, type and shape, or the exception, with the warnings."""
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        try:
            r = op(a, b)
        except Exception as error:
            return ("raised", type(error), str(error)), [str(w.message) for w in caught]
    raw = memoryview(pn.array(r)).tobytes() if not isinstance(r, (int, float, complex)) else np.array(r).tobytes()
    shape = getattr(r, "shape", ())
    return ("returned", type(r), tuple(shape), raw), [str(w.message) for w in caught]


def expanded(x, shape):
    return pn.array(np.ascontiguousarray(np.broadcast_to(x, shape)))


def assert_same(got, expected):
    (g, gw), (e, ew) = got, expected
    assert gw == ew
    assert g[:-1] == e[:-1]
    if g[0] == "returned":
        assert same_bits(g[-1], e[-1])
    else:
        assert g == e


@pytest.mark.parametrize("op", OPS, ids=lambda op: op.__name__)
@pytest.mark.parametrize("kx, ky", [(int, int), (float, float), (int, float), (float, int), (complex, complex),
                                    (complex, float), (int, complex)])
@pytest.mark.parametrize("sa, sb", SHAPES, ids=str)
def test_broadcast_matches_the_expanded_operands(op, kx, ky, sa, sb):
    rng = random.Random(hash((sa, sb)) & 0xFFFF)
    x, y = operand(rng, kx, sa), operand(rng, ky, sb)
    shape = np.broadcast_shapes(sa, sb)
    a, b = pn.array(x, kx) if sa else kx(x), pn.array(y, ky) if sb else ky(y)
    expected = outcome(op, expanded(x, shape), expanded(y, shape))
    assert_same(outcome(op, a, b), expected)
    if kx is float and ky is float and op in (operator.add, operator.sub, operator.mul, operator.truediv):
        with np.errstate(all="ignore"):
            assert same_bits(outcome(op, a, b)[0][-1], np.ascontiguousarray(op(x, y)).tobytes())


@pytest.mark.parametrize("op", [operator.add, operator.mul], ids=lambda op: op.__name__)
@pytest.mark.parametrize("kind", [int, float, complex])
@pytest.mark.parametrize("rows, run", [(2, 3), (3, 31), (2, 32), (2, 33), (2, 40), (2, 100)])
def test_a_special_value_in_every_lane_of_the_repeated_side(op, kind, rows, run):
    rng = random.Random(run)
    matrix = operand(rng, kind, (rows, run), 0)
    specials = {int: SPECIAL_INTS, float: SPECIAL_FLOATS, complex: SPECIAL_COMPLEX}[kind]
    for p in range(run):
        row = operand(rng, kind, (run,), 0)
        row[p] = specials[p % len(specials)]
        shape = (rows, run)
        for a, b in ((matrix, row), (row, matrix), (row.reshape(1, run), matrix), (matrix, row.reshape(1, run))):
            expected = outcome(op, expanded(a, shape), expanded(b, shape))
            assert_same(outcome(op, pn.array(a), pn.array(b)), expected)
        column = operand(rng, kind, (run, 1), 0)
        column[p, 0] = specials[p % len(specials)]
        shape = (run, run)
        expected = outcome(op, expanded(column, shape), expanded(row.reshape(1, run), shape))
        assert_same(outcome(op, pn.array(column), pn.array(row.reshape(1, run))), expected)


@pytest.mark.parametrize("n", [3 * 10**3, 10**4])
@pytest.mark.parametrize("kind", [int, float])
def test_the_benchmarked_shapes_match_numpy(n, kind):
    rng = np.random.default_rng(n)

    def make(shape):
        if kind is int:
            return rng.integers(-1000, 1000, shape)
        return rng.uniform(-1, 1, shape)

    cases = [(make((n // 3, 3)), make((3,)), operator.add), (make((n // 100, 100)), make((100,)), operator.add),
             (make((n // 3, 3)), make((3,)), operator.mul), (make((n // 100, 100)), make((100,)), operator.mul),
             (make((n // 100, 1)), make((1, 100)), operator.mul), (make((100,)), make((n // 100, 100)), operator.mul)]
    for x, y, op in cases:
        got = op(pn.array(x), pn.array(y))
        assert got.shape == op(x, y).shape
        assert memoryview(got).tobytes() == np.ascontiguousarray(op(x, y)).tobytes()


@pytest.mark.parametrize("op, message", [
    (operator.floordiv, "Integer division by zero."),
    (operator.mod, "Integer modulo by zero."),
])
def test_integer_division_by_zero_warns_for_each_element_in_order(op, message):
    x = pn.array(np.arange(40 * 3).reshape(40, 3))
    y = pn.array([2, 0, 5])
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        result = op(x, y)
    assert [str(w.message) for w in caught] == [message] * 40
    assert result == pn.array(op(np.arange(120).reshape(40, 3), np.array([2, 1, 5])) * np.array([1, 0, 1]))
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(RuntimeWarning, match=message):
            op(x, y)
        with pytest.raises(RuntimeWarning, match=message):
            op(pn.array(np.arange(40 * 3).reshape(40, 1, 3)), pn.array([[2, 3, 5], [1, 1, 0]]))


def test_broadcast_errors_are_unchanged():
    with pytest.raises(ValueError, match=r"^Operands could not be broadcast together with shapes \(4, 3\) and \(4\)\.$"):
        pn.ones((4, 3)) + pn.ones(4)
    with pytest.raises(ValueError, match=r"^Operands could not be broadcast together with shapes \(2, 1, 3\) and \(2, 2\)\.$"):
        pn.ones((2, 1, 3)) * pn.ones((2, 2))


@pytest.mark.leak
def test_broadcasting_leaks_nothing(no_leak):
    m, r, c = pn.ones((100, 100)), pn.ones(100), pn.ones((100, 1))
    zero = pn.array([1, 0, 2])
    ints = pn.array(np.arange(30).reshape(10, 3))

    def run():
        m + r, r * m, c * r, m - c
        with warnings.catch_warnings():
            warnings.simplefilter("error")
            try:
                ints // zero
            except RuntimeWarning:
                pass

    no_leak(run, m, r, c, zero, ints, repeat=300)
