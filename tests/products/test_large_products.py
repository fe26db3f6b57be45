"""Large products: every element sums its products in the order of the
contraction index, from the first product on, whatever the sizes, so that the
results match a plain reference bit for bit.
"""

import math
import random

import numpy as np
import pytest

import pebblenum as pn
from tests.support.nomemory import CAN_FAIL_ALLOCATIONS, CANNOT_FAIL_ALLOCATIONS, call_failing
from tests.support.plain_loops import WRAP, packed, reference, same_bits, signed


# Sizes around the edges of row tiles, column panels and passes over the
# contraction index, on every vector unit.
EDGES = (1, 3, 4, 5, 7, 8, 9, 12, 15, 16, 17, 23, 24, 25, 31, 32, 33, 47, 48,
         49)
DEPTHS = (1, 2, 5, 8, 9, 127, 128, 129, 255, 256, 257, 383, 384, 385, 511, 512,
          513, 769)


SPECIALS = {
    int: (2**63 - 1, -2**63, 2**62 + 3, -1, 0),
    float: (math.inf, -math.inf, math.nan, 0.0, -0.0, 1e308, -1e-320),
    complex: (complex(math.inf, math.inf), complex(math.inf, 0.0),
              complex(0.0, math.nan), complex(-0.0, -0.0),
              complex(1e308, -1e308)),
}


def values(rng, kind, n, special):
    out = []
    for _ in range(n):
        if rng.random() < special:
            out.append(rng.choice(SPECIALS[kind]))
        elif kind is int:
            out.append(rng.randrange(-2**63, 2**63))
        elif kind is float:
            out.append(rng.uniform(-4, 4))
        else:
            out.append(complex(rng.uniform(-4, 4), rng.uniform(-4, 4)))
    return out


def make(flat, shape, kind):
    return pn.array(np.array(flat, dtype=kind).reshape(shape))


def check(a_shape, b_shape, kind, rng, special=0.05):
    a = values(rng, kind, math.prod(a_shape), special)
    b = values(rng, kind, math.prod(b_shape), special)
    result = pn.dot(make(a, a_shape, kind), make(b, b_shape, kind))
    expected = reference(a, b, a_shape, b_shape, kind)
    assert same_bits(memoryview(result).tobytes(), packed(expected, kind)), \
        (a_shape, b_shape)


def two_d_shapes(seed, count):
    rng = random.Random(seed)
    shapes = []
    for _ in range(count):
        K = rng.choice(DEPTHS)
        # Keep the pure-Python reference cheap at the deep contractions.
        limit = 49 if K < 100 else 9
        M = rng.choice([e for e in EDGES if e <= limit])
        C = rng.choice([e for e in EDGES if e <= limit])
        shapes.append((M, K, C))
    return shapes


@pytest.mark.parametrize("kind", [int, float, complex])
@pytest.mark.parametrize("M, K, C", two_d_shapes(11, 24))
def test_matrix_products_match_the_plain_loop(kind, M, K, C):
    check((M, K), (K, C), kind, random.Random(M * 10007 + K * 101 + C))


@pytest.mark.parametrize("kind", [int, float, complex])
@pytest.mark.parametrize("M, K", [(1, 9), (4, 300), (5, 17), (9, 513),
                                  (12, 7), (13, 40), (17, 8)])
def test_matrix_times_vector(kind, M, K):
    check((M, K), (K,), kind, random.Random(M + K))


@pytest.mark.parametrize("kind", [int, float, complex])
@pytest.mark.parametrize("K, C", [(9, 1), (300, 17), (8, 33), (513, 9)])
def test_vector_times_matrix(kind, K, C):
    check((K,), (K, C), kind, random.Random(K + C))


def nd_shapes(seed, count):
    """Operands of up to 16 result dimensions, small extents."""
    rng = random.Random(seed)
    shapes = []
    for _ in range(count):
        p = rng.randint(1, 9)
        q = rng.randint(1 if p > 1 else 2, min(16 - p + 2, 9))
        K = rng.choice((1, 2, 5, 9, 17))
        a_shape = tuple(rng.randint(1, 3) for _ in range(p - 1)) + (K,)
        b_shape = (tuple(rng.randint(1, 3) for _ in range(q - 2))
                   + (K, rng.choice((1, 2, 8, 9)))) if q >= 2 else (K,)
        while math.prod(a_shape) * math.prod(b_shape) > 40000:
            a_shape = (1,) + a_shape[1:] if len(a_shape) > 1 else a_shape
            b_shape = (1,) + b_shape[1:] if len(b_shape) > 2 else b_shape
            break
        shapes.append((a_shape, b_shape))
    return shapes


@pytest.mark.parametrize("kind", [int, float, complex])
@pytest.mark.parametrize("a_shape, b_shape", nd_shapes(5, 10))
def test_products_of_many_dimensions(kind, a_shape, b_shape):
    check(a_shape, b_shape, kind, random.Random(len(a_shape) * 31 + len(b_shape)))


def test_sixteen_dimensions_with_tiles():
    a_shape = (2, 1, 2, 1, 1, 1, 1, 1, 9)
    b_shape = (1, 2, 1, 1, 1, 1, 1, 9, 17)
    check(a_shape, b_shape, float, random.Random(16))
    assert pn.dot(pn.ones(a_shape), pn.ones(b_shape)).ndim == 16


@pytest.mark.parametrize("kind", [int, float, complex])
def test_special_values_everywhere(kind):
    check((9, 257), (257, 17), kind, random.Random(3), special=0.5)


def test_a_lone_negative_zero_product_stays():
    a = pn.array([[-0.0] * 1] * 8)
    b = pn.array([[1.0] * 16])
    out = np.asarray(pn.dot(a, b))
    assert np.all(np.signbit(out)) and out.shape == (8, 16)


def test_integer_sums_wrap():
    big = 2**62
    a = pn.array([[big] * 300] * 5)
    b = pn.array([[4] * 9] * 300)
    assert pn.dot(a, b) == pn.zeros((5, 9), int)
    assert pn.dot(pn.array([big] * 300), pn.array([4] * 300)) == 0
    rng = random.Random(8)
    x = [rng.randrange(-2**63, 2**63) for _ in range(1001)]
    y = [rng.randrange(-2**63, 2**63) for _ in range(1001)]
    assert pn.dot(pn.array(x), pn.array(y)) == signed(
        sum(p * q for p, q in zip(x, y)) % WRAP)


@pytest.mark.parametrize("a_shape, b_shape, kind", [
    ((9, 0), (0, 17), float),
    ((9, 0), (0, 17), complex),
    ((5, 0), (0,), int),
    ((0, 300), (300, 17), float),
    ((9, 300), (300, 0), int),
    ((2, 0, 300), (4, 300, 9), complex),
])
def test_empty_results_and_empty_contractions(a_shape, b_shape, kind):
    a, b = np.ones(a_shape, dtype=kind), np.ones(b_shape, dtype=kind)
    result = pn.dot(pn.array(a), pn.array(b))
    expected = np.tensordot(a, b, axes=(-1, -2 if b.ndim > 1 else 0))
    assert result.shape == expected.shape
    assert result.dtype is kind
    assert same_bits(memoryview(result).tobytes(), expected.tobytes())


def test_misaligned_large_products_are_refused():
    with pytest.raises(ValueError, match="^Matrices are not aligned.$"):
        pn.dot(pn.ones((9, 300)), pn.ones((301, 17)))


def failed_allocations(a, b):
    """Which of the first allocations of dot(a, b), failed one at a time,
    make it raise MemoryError; the others must give the result."""
    expected = memoryview(pn.dot(a, b)).tobytes()
    failures = []
    for n in range(12):
        try:
            result = call_failing(n, pn.dot, a, b)
        except MemoryError:
            failures.append(n)
            continue
        assert memoryview(result).tobytes() == expected
    return failures


@pytest.mark.skipif(not CAN_FAIL_ALLOCATIONS, reason=CANNOT_FAIL_ALLOCATIONS)
@pytest.mark.parametrize("kind", [int, float, complex])
@pytest.mark.parametrize("m, k, c", [(4, 9, 18), (9, 300, 17), (8, 600, 40), (5, 9, 1)])
def test_a_large_product_under_allocation_failure_fails_only_at_its_result(kind, m, k, c):
    # An unrolled product of the same result shape allocates nothing but
    # its result: a large one (packed, tiled, in passes over k) must fail
    # at exactly the same allocations.
    large = failed_allocations(pn.ones((m, k), kind), pn.ones((k, c), kind))
    unrolled = failed_allocations(pn.ones((m, 2), kind), pn.ones((2, c), kind))
    assert large == unrolled
    assert large


@pytest.mark.leak
@pytest.mark.parametrize("kind", [int, float, complex])
def test_large_products_leak_nothing(no_leak, kind):
    a, b = pn.ones((9, 257), kind), pn.ones((257, 17), kind)
    no_leak(lambda: pn.dot(a, b), a, b, repeat=300)
