"""min, max, argmin, argmax, any and all of long rows, which the wide loops
reduce a block at a time: the extreme (or the one nonzero or zero element)
at every position near the edges of the blocks of each vector unit, ties,
NaNs, and rows reduced along an axis.  Run under each PEBBLENUM_VECTOR_UNIT."""

import math

import numpy as np
import pytest

import pebblenum as pn

# The blocks of min, max, argmin and argmax hold 128 elements on the baseline
# unit, 256 on AVX2 and 512 on AVX-512, those of any and all 64, 128 and 256;
# the wide loops start at 32.
LENGTHS = [31, 32, 33, 63, 64, 65, 127, 128, 129, 255, 256, 257, 511, 512, 513, 767, 1024, 1025, 2049]


def positions(n):
    edges = {0, 1, n - 2, n - 1, n // 2}
    for block in (32, 64, 128, 256, 512):
        for k in range(1, n // block + 1):
            edges.update({k * block - 1, k * block, k * block + 1})
    return sorted(p for p in edges if 0 <= p < n)


def background(n, dtype):
    rng = np.random.default_rng(n)
    if dtype is int:
        return rng.integers(-1000, 1000, n).astype(np.int64)
    return rng.integers(-1000, 1000, n) / 8.0


def check(a):
    p = pn.array(a)
    for name in ["min", "max", "argmin", "argmax"]:
        got, want = getattr(pn, name)(p), getattr(np, name)(a).item()
        assert got == want or (math.isnan(got) and math.isnan(want)), (name, len(a))
        assert type(got) is type(want)


@pytest.mark.parametrize("n", LENGTHS)
@pytest.mark.parametrize("dtype", [int, float])
def test_the_extreme_at_every_block_edge(n, dtype):
    for at in positions(n):
        for extreme in ([-2**63, 2**63 - 1] if dtype is int else [-1e300, 1e300, -math.inf, math.inf]):
            a = background(n, dtype)
            a[at] = extreme
            check(a)
            a[(at + 37) % n] = extreme  # a tie: the first one is found
            check(a)


@pytest.mark.parametrize("n", LENGTHS)
def test_the_first_nan_at_every_block_edge(n):
    for at in positions(n):
        a = background(n, float)
        a[at] = math.nan
        check(a)
        a[-1] = a[0] = -math.inf
        check(a)
        a[(at * 7 + 5) % n] = -math.nan
        check(a)


@pytest.mark.parametrize("n", LENGTHS)
def test_zeros_of_both_signs_are_equal_extremes(n):
    a = np.abs(background(n, float)) + 1
    a[n // 3] = 0.0
    a[n // 2] = -0.0
    assert pn.argmin(a) == n // 3
    assert pn.min(a) == 0.0
    assert pn.argmax(-a) == n // 3


@pytest.mark.parametrize("n", LENGTHS)
@pytest.mark.parametrize("dtype", [int, float])
def test_any_and_all_at_every_block_edge(n, dtype):
    zeros, ones = np.zeros(n, dtype), np.ones(n, dtype)
    assert pn.any(zeros) is False and pn.all(ones) is True
    assert pn.any(ones) is True and pn.all(zeros) is False
    for at in positions(n):
        a, b = zeros.copy(), ones.copy()
        a[at] = math.nan if dtype is float else -2**63
        b[at] = -0.0 if dtype is float else 0
        assert pn.any(a) is True and pn.all(a) is (n == 1)
        assert pn.all(b) is False and pn.any(b) is True


def test_rows_along_an_axis_of_long_rows():
    rng = np.random.default_rng(5)
    a = rng.integers(-50, 50, (3, 700, 5)).astype(float)
    a[1, 300, 2] = math.nan
    a[2, 699, :] = 99
    for axis in [0, 1, 2]:
        for name in ["min", "max", "argmin", "argmax", "any", "all"]:
            got, want = getattr(pn, name)(a, axis), np.asarray(getattr(np, name)(a, axis=axis))
            np.testing.assert_array_equal(np.asarray(got), want.astype(np.asarray(got).dtype))


@pytest.mark.parametrize("n", [10**4, 10**5 + 3])
def test_large_prod_and_mean_run_in_index_order(n):
    a = 1 + np.random.default_rng(n).random(n) / n
    product = total = 1.0
    product = a[0]
    total = a[0]
    for x in a[1:].tolist():
        product *= x
        total += x
    assert pn.prod(a) == product
    assert pn.mean(a) == total / n
    ints = np.arange(1, n + 1, dtype=np.int64)
    assert pn.prod(ints) == np.prod(ints).item()  # wraps as NumPy's
    assert pn.mean(ints) == math.fsum(map(float, range(1, n + 1))) / n
