"""Complex elementwise loops and complex products run in vector lanes and
fall back to the exact element product wherever a lane comes out NaN: every
element must still be what the operation gives for that pair alone (as 0-d
operands), and every sum must add its products in order, from the first."""

import cmath
import math
import operator
import random

import numpy as np
import pytest

import pebblenum as pn

from test_large_products import packed, reference, same_bits

inf, nan = math.inf, math.nan

# Around the lengths of vector blocks and the length from which the loops
# leave the inline path, and longer.
LENGTHS = (1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 40, 63, 64, 65, 100, 1001)
PARTS = (inf, -inf, nan, 0.0, -0.0, 1e308, -1e308, 1e-308, 5e-324, 1.0, -1.0)
SPECIALS = [complex(inf, inf), complex(inf, -inf), complex(inf, nan), complex(nan, inf), complex(-inf, 0.0),
            complex(0.0, inf), complex(nan, 0.0), complex(0.0, nan), complex(nan, nan), complex(-0.0, -0.0),
            complex(0.0, -0.0), complex(1e308, 1e308), complex(-1e308, 1e308), complex(1e-320, -1e-320),
            complex(1e200, 1e-200)]
BINARY = [operator.add, operator.sub, operator.mul, operator.truediv]


def ordinary(rng):
    return complex(rng.uniform(-4, 4), rng.uniform(-4, 4))


def complexes(rng, n, special=0.2):
    return [rng.choice(SPECIALS) if rng.random() < special else ordinary(rng) for _ in range(n)]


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


def dot_reference(xs, ys):
    s = pn.multiply(xs[0], ys[0])
    for x, y in zip(xs[1:], ys[1:]):
        p = pn.multiply(x, y)
        s = complex(s.real + p.real, s.imag + p.imag)
    return s


@pytest.mark.parametrize("n", LENGTHS)
def test_dot_of_vectors_adds_products_in_order(n):
    rng = random.Random(n)
    xs, ys = complexes(rng, n, 0.05), complexes(rng, n, 0.05)
    got = pn.dot(pn.array(xs), pn.array(ys))
    assert same_bits(np.array([got]).tobytes(), np.array([dot_reference(xs, ys)]).tobytes())


@pytest.mark.parametrize("special", SPECIALS, ids=repr)
def test_dot_of_vectors_with_a_special_value_in_every_lane(special):
    n = 40
    rng = random.Random(3)
    xs, ys = complexes(rng, n, 0), complexes(rng, n, 0)
    for p in range(n):
        x = list(xs)
        x[p] = special
        got = pn.dot(pn.array(x), pn.array(ys))
        assert same_bits(np.array([got]).tobytes(), np.array([dot_reference(x, ys)]).tobytes()), p
    # cancellation: the order of the sum decides the result
    big = [1e16 + 0j, 1.0 + 1j, -1e16 - 0j] * 20
    assert pn.dot(pn.array(big), pn.array([1 + 0j] * 60)) == dot_reference(big, [1 + 0j] * 60)


def check_product(a, b, a_shape, b_shape):
    result = pn.dot(pn.array(np.array(a).reshape(a_shape)), pn.array(np.array(b).reshape(b_shape)))
    expected = reference(a, b, a_shape, b_shape, complex)
    assert same_bits(memoryview(result).tobytes(), packed(expected, complex)), (a_shape, b_shape)


# Row tiles of up to 8 rows, column panels of up to 16 complex numbers, and
# the edges of either.
@pytest.mark.parametrize("M, K, C", [(9, 5, 17), (8, 3, 16), (5, 7, 9), (17, 4, 8), (1, 33, 33), (3, 2, 31)])
def test_products_with_a_special_value_in_every_lane(M, K, C):
    rng = random.Random(M * 100 + K * 10 + C)
    a, b = complexes(rng, M * K, 0), complexes(rng, K * C, 0)
    specials = [complex(inf, 0), complex(nan, 0), complex(inf, inf), complex(1e308, 1e308)]
    for p in range(M * K):
        x = list(a)
        x[p] = specials[p % len(specials)]
        check_product(x, b, (M, K), (K, C))
    for p in range(K * C):
        y = list(b)
        y[p] = specials[p % len(specials)]
        check_product(a, y, (M, K), (K, C))


@pytest.mark.parametrize("M, K, C", [(9, 5, 17), (4, 1, 4), (2, 7, 9), (8, 64, 8), (17, 3, 33)])
def test_products_keep_the_signs_of_zeros(M, K, C):
    # Parts of +-0 and +-1 only: most sums are zeros whose sign the order
    # and the rounding of every step decide.
    rng = random.Random(M + K + C)
    parts = (0.0, -0.0, 1.0, -1.0)
    a = [complex(rng.choice(parts), rng.choice(parts)) for _ in range(M * K)]
    b = [complex(rng.choice(parts), rng.choice(parts)) for _ in range(K * C)]
    check_product(a, b, (M, K), (K, C))
    check_product([complex(-0.0, -0.0)] * (M * K), b, (M, K), (K, C))
    check_product(a, [complex(0.0, -0.0)] * (K * C), (M, K), (K, C))


def test_every_product_of_signed_zeros_and_ones():
    values = [complex(x, y) for x in (0.0, -0.0, 1.0, -1.0) for y in (0.0, -0.0, 1.0, -1.0)]
    check_product(values, values, (16, 1), (1, 16))
    pairs = [v for v in values for _ in values] + [w for _ in values for w in values]
    check_product(pairs[:256] + pairs[256:], values * 2, (256, 2), (2, 16))


@pytest.mark.parametrize("n", [2, 3, 4, 5, 8, 15, 16, 17, 31, 32, 33, 64, 65])
def test_square_products_match_the_plain_loop(n):
    rng = random.Random(n)
    check_product(complexes(rng, n * n, 0.02), complexes(rng, n * n, 0.02), (n, n), (n, n))


@pytest.mark.parametrize("M, K, C", [(9, 300, 17), (4, 129, 33), (33, 64, 5), (2, 513, 9)])
def test_deep_products_match_the_plain_loop(M, K, C):
    rng = random.Random(K)
    check_product(complexes(rng, M * K, 0.01), complexes(rng, K * C, 0.01), (M, K), (K, C))


def test_products_match_numpy_on_ordinary_values():
    rng = np.random.default_rng(5)
    for n in (16, 64, 128):
        a = rng.uniform(-1, 1, (n, n)) + 1j * rng.uniform(-1, 1, (n, n))
        b = rng.uniform(-1, 1, (n, n)) + 1j * rng.uniform(-1, 1, (n, n))
        got = np.asarray(pn.dot(pn.array(a), pn.array(b)))
        assert np.allclose(got, a @ b, rtol=1e-12, atol=1e-12 * n)
        x, y = a.ravel(), b.ravel()
        # NumPy may contract the product (fused multiply-add): close, not equal
        assert np.allclose(np.asarray(pn.array(x) * pn.array(y)), x * y, rtol=1e-15, atol=1e-300)
        assert np.asarray(pn.array(x) + pn.array(y)).tobytes() == (x + y).tobytes()
        assert np.asarray(pn.array(x) * 2.0).tobytes() == (x * 2.0).tobytes()


@pytest.mark.leak
def test_complex_kernels_leak_nothing(no_leak):
    rng = random.Random(1)
    a, b = pn.array(complexes(rng, 1001)), pn.array(complexes(rng, 1001))
    m = pn.array(np.array(complexes(rng, 33 * 33)).reshape(33, 33))
    no_leak(lambda: (a * b, a + b, a * 2.0, 2j * a, pn.dot(a, b), pn.dot(m, m)), a, b, m, repeat=300)
