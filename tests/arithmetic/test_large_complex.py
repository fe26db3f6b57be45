"""Complex elementwise loops run in vector lanes and fall back to the exact
element product wherever a lane comes out NaN: every element must still be
what the operation gives for that pair alone (as 0-d operands).
"""

import cmath
import math
import operator
import random

import numpy as np
import pytest

import pebblenum as pn

from tests.support.complex_lanes import LENGTHS, SPECIALS, complexes
from tests.support.plain_loops import same_bits


inf, nan = math.inf, math.nan


PARTS = (inf, -inf, nan, 0.0, -0.0, 1e308, -1e308, 1e-308, 5e-324, 1.0, -1.0)


BINARY = [operator.add, operator.sub, operator.mul, operator.truediv]


def one_by_one(op, xs, ys):
    return [op(pn.array(x), pn.array(y)) for x, y in zip(xs, ys)]


def as_complex_bytes(values):
    return np.array(values, dtype=complex).tobytes()


def assert_elementwise(op, xs, ys, make_x=pn.array, make_y=pn.array):
    got = op(make_x(xs), make_y(ys))
    assert same_bits(memoryview(got).tobytes(), as_complex_bytes(one_by_one(op, xs, ys))), (op, xs, ys)


@pytest.mark.parametrize("op", BINARY, ids=lambda op: op.__name__)
@pytest.mark.parametrize("n", LENGTHS)
def test_arrays_of_one_shape(op, n):
    rng = random.Random(n)
    assert_elementwise(op, complexes(rng, n), complexes(rng, n))


@pytest.mark.parametrize("op", [operator.add, operator.mul, operator.sub], ids=lambda op: op.__name__)
def test_every_pair_of_special_values(op):
    values = SPECIALS + [complex(x, y) for x in PARTS for y in PARTS]
    xs = [x for x in values for _ in values]
    ys = [y for _ in values for y in values]
    assert_elementwise(op, xs, ys)
    # shifted by one, so that each pair meets other neighbours in its block
    assert_elementwise(op, [1j] + xs, [2.0] + ys)


@pytest.mark.parametrize("special", SPECIALS, ids=repr)
@pytest.mark.parametrize("op", [operator.mul, operator.add], ids=lambda op: op.__name__)
def test_a_special_value_in_every_lane(op, special):
    n = 40
    rng = random.Random(7)
    xs, ys = complexes(rng, n, 0), complexes(rng, n, 0)
    for p in range(n):
        for x_special, y_special in ((True, False), (False, True), (True, True)):
            x, y = list(xs), list(ys)
            if x_special:
                x[p] = special
            if y_special:
                y[p] = special
            assert_elementwise(op, x, y)


NUMBERS = [2.0, 2, -0.0, 0.5j, complex(1, -1), complex(-0.0, -0.0), complex(-1.0, -0.0), inf, nan, complex(inf, 0.0),
           complex(0.0, nan)]


@pytest.mark.parametrize("op", BINARY, ids=lambda op: op.__name__)
@pytest.mark.parametrize("number", NUMBERS, ids=repr)
@pytest.mark.parametrize("n", (5, 32, 33, 1001))
@pytest.mark.parametrize("number_first", [False, True])
def test_array_with_a_number(op, number, n, number_first):
    xs = complexes(random.Random(n), n)
    if number_first:
        got = op(number, pn.array(xs))
        expected = one_by_one(op, [number] * n, xs)
    else:
        got = op(pn.array(xs), number)
        expected = one_by_one(op, xs, [number] * n)
    assert same_bits(memoryview(got).tobytes(), as_complex_bytes(expected))


@pytest.mark.parametrize("op", BINARY, ids=lambda op: op.__name__)
@pytest.mark.parametrize("kind", [int, float])
@pytest.mark.parametrize("n", (7, 33, 1001))
def test_complex_with_an_array_of_lower_type(op, kind, n):
    rng = random.Random(n)
    xs = complexes(rng, n)
    if kind is int:
        ys = [rng.choice((0, 1, -3, 2**53 + 1, -2**63, 2**63 - 1)) for _ in range(n)]
    else:
        ys = [rng.choice(PARTS) if rng.random() < 0.3 else rng.uniform(-4, 4) for _ in range(n)]
    lowered = [complex(float(y)) for y in ys]  # an int array is converted to float
    for a, b, ea, eb in ((xs, ys, xs, lowered), (ys, xs, lowered, xs)):
        got = op(pn.array(a, complex if a is xs else kind), pn.array(b, complex if b is xs else kind))
        assert same_bits(memoryview(got).tobytes(), as_complex_bytes(one_by_one(op, ea, eb)))


def test_products_that_recover_infinities():
    # NaN in both parts of the plain product, with an infinite operand: the
    # result keeps the infinities, in a lane of its own and among others.
    cases = [(complex(inf, inf), complex(1, 0)), (complex(inf, 0), complex(0, inf)),
             (complex(inf, nan), complex(1, 1)), (complex(nan, inf), complex(-1, 2)),
             (complex(1e308, 1e308), complex(1e308, -1e308)), (complex(1e300, 1e300), complex(1e300, 1e300))]
    for x, y in cases:
        scalar = pn.array(x) * pn.array(y)
        assert not (cmath.isnan(scalar.real) and cmath.isnan(scalar.imag)) or not (
            cmath.isinf(x) or cmath.isinf(y)), (x, y, scalar)
        for n in (1, 4, 9, 33, 64):
            for p in (0, n // 2, n - 1):
                xs, ys = [1j] * n, [2.0 + 0j] * n
                xs[p], ys[p] = x, y
                got = pn.array(xs) * pn.array(ys)
                assert got[p] == scalar or (cmath.isnan(scalar) and cmath.isnan(got[p]))
                assert same_bits(memoryview(got).tobytes(), as_complex_bytes(one_by_one(operator.mul, xs, ys)))


@pytest.mark.leak
def test_complex_kernels_leak_nothing(no_leak):
    rng = random.Random(1)
    a, b = pn.array(complexes(rng, 1001)), pn.array(complexes(rng, 1001))
    m = pn.array(np.array(complexes(rng, 33 * 33)).reshape(33, 33))
    no_leak(lambda: (a * b, a + b, a * 2.0, 2j * a, pn.dot(a, b), pn.dot(m, m)), a, b, m, repeat=300)
