"""maximum, minimum, power, clip, sqrt, sum and the matrix product of stacks
on arrays long enough for the loops of the vector units: every element
must still be what the operation gives for its operands alone."""

import random

import numpy as np
import pytest

import pebblenum as pn
from tests.support.arith_util import assert_same
from tests.support.plain_loops import same_bits
from tests.support.random_operands import LENGTHS, NUMPY_TYPE, as_pn, random_array, random_values, per_matrix

ELEMENTWISE = [pn.maximum, pn.minimum, pn.power]


@pytest.mark.parametrize("function", ELEMENTWISE + [pn.sqrt, pn.clip], ids=lambda f: f.__name__)
@pytest.mark.parametrize("kind", [int, float, complex])
@pytest.mark.parametrize("n", LENGTHS)
def test_wide_loops_give_what_single_elements_give(function, kind, n):
    """Each element of a long loop is what the operation gives for its operands alone."""
    rng = random.Random(str((function.__name__, kind, n)))
    xs = random_values(rng, kind, n, 0.3)
    if function is pn.power and kind is int:
        ys = [rng.randrange(0, 70) for _ in range(n)]
    else:
        ys = random_values(rng, kind, n, 0.3)
    zs = random_values(rng, kind, n, 0.3)
    if function is pn.sqrt:
        calls = [((pn.array(xs),), [(x,) for x in xs])]
    elif function is pn.clip:
        calls = [((pn.array(xs), pn.array(ys), pn.array(zs)), list(zip(xs, ys, zs))),
                 ((pn.array(xs), ys[0], zs[0]), [(x, ys[0], zs[0]) for x in xs]),
                 ((xs[0], pn.array(ys), zs[0]), [(xs[0], y, zs[0]) for y in ys])]
    else:
        calls = [((pn.array(xs), pn.array(ys)), list(zip(xs, ys))),
                 ((pn.array(xs), ys[0]), [(x, ys[0]) for x in xs]),
                 ((xs[0], pn.array(ys)), [(xs[0], y) for y in ys]),
                 ((pn.array([xs]), pn.array([[y] for y in ys[:3]])),
                  [(x, y) for y in ys[:3] for x in xs])]
    for args, singles in calls:
        got = function(*args)
        expected = [function(*(pn.array(v) for v in one)) for one in singles]
        kind_out = type(expected[0])
        want = np.array(expected, dtype=NUMPY_TYPE[kind_out]).tobytes()
        assert same_bits(memoryview(got).tobytes(), want) if kind_out is not int else \
            memoryview(got).tobytes() == want


@pytest.mark.parametrize("n", [31, 32, 33, 1000, 100003])
def test_wrapping_sums_in_lanes(n):
    rng = random.Random(n)
    xs = [rng.randrange(-2**63, 2**63) for _ in range(n)]
    assert_same(pn.sum(pn.array(xs)), (sum(xs) + 2**63) % 2**64 - 2**63)
    m = pn.array(np.array(xs[: n // 7 * 7], dtype=np.int64).reshape(-1, 7))
    assert_same(pn.sum(m, 0), pn.array(np.sum(np.asarray(m), axis=0)))
    assert_same(pn.sum(m, 1), pn.array(np.sum(np.asarray(m), axis=1)))


@pytest.mark.parametrize("shapes", [((3, 40, 50), (3, 50, 33)), ((2, 1, 9, 64), (5, 64, 17)),
                                    ((4, 100, 3), (1, 3, 70)), ((2, 8, 200), (2, 200, 1))], ids=str)
@pytest.mark.parametrize("kind", [int, float, complex])
def test_stacks_of_large_matrices_multiply_as_dot_does(shapes, kind):
    rng = random.Random(str((shapes, kind)))
    a = random_array(rng, kind, shapes[0], 0.01)
    b = random_array(rng, kind, shapes[1], 0.01)
    assert_same(pn.matmul(as_pn(a), as_pn(b)), per_matrix(a, b))
