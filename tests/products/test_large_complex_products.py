"""Complex products run in vector lanes and fall back to the exact element
product wherever a lane comes out NaN: every sum must add its products in
order, from the first.
"""

import math
import random

import numpy as np
import pytest

import pebblenum as pn

from tests.support.complex_lanes import LENGTHS, SPECIALS, complexes
from tests.support.plain_loops import packed, reference, same_bits


inf, nan = math.inf, math.nan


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
