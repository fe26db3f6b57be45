"""Products of matrices with short rows, reached by their short ways: each
must give exactly what the general way gives and fail the same way.
"""

import itertools
import math
import random
import struct

import numpy as np
import pytest

import pebblenum as pn


MASK = 2**64 - 1


def wrap(x):
    x &= MASK
    return x - 2**64 if x >= 2**63 else x


def reference_product(x, y, kind):
    """dot of nested lists in the module's order: each sum starts from its
    first product and adds the others from left to right."""
    vector = not isinstance(y[0], list)
    columns = [[v] for v in y] if vector else y
    rows = []
    for row in x:
        out = []
        for k in range(len(columns[0])):
            s = row[0] * columns[0][k]
            for l in range(1, len(row)):
                s = s + row[l] * columns[l][k]
            out.append(wrap(s) if kind is int else s)
        rows.append(out[0] if vector else out)
    return rows


def bits(values, kind):
    """The elements as bytes, with every NaN alike."""
    flat = []
    for v in values:
        if isinstance(v, list):
            flat.extend(bits(v, kind))
        elif kind is int:
            flat.append(struct.pack("<q", v))
        else:
            for part in (v.real, v.imag) if kind is complex else (v,):
                flat.append(b"nan" if math.isnan(part) else struct.pack("<d", part))
    return flat


def element(rng, kind):
    if kind is int:
        return rng.choice([0, 1, -1, 2**63 - 1, -2**63, rng.randrange(-2**63, 2**63), rng.randrange(-5, 5)])
    if kind is float:
        return rng.choice([0.0, -0.0, float("inf"), -float("inf"), float("nan"), 1e308, 5e-324,
                           rng.uniform(-10, 10), rng.uniform(-10, 10)])
    # Finite parts: Python's own complex product differs at infinities.
    return complex(rng.choice([0.0, -0.0, 1e300, rng.uniform(-10, 10)]), rng.choice([-0.0, rng.uniform(-10, 10)]))


def nested(rng, shape, kind):
    if not shape:
        return element(rng, kind)
    return [nested(rng, shape[1:], kind) for _ in range(shape[0])]


@pytest.mark.parametrize("kind", [int, float, complex])
@pytest.mark.parametrize("K", [1, 2, 3, 4, 5])
def test_matrix_products_of_short_rows(kind, K):
    rng = random.Random(K * 10 + len(kind.__name__))
    for M, C in itertools.product([1, 2, 3, 4, 5], [0, 1, 2, 3, 4, 5]):
        for _ in range(4):
            x = nested(rng, (M, K), kind)
            y = nested(rng, (K, C) if C else (K,), kind)
            got = pn.dot(pn.array(x, kind), pn.array(y, kind))
            expected = reference_product(x, y, kind)
            assert got.shape == ((M, C) if C else (M,))
            assert type(got) is type(pn.array(x, kind))
            assert bits(got.tolist() if hasattr(got, "tolist") else [list(r) if got.ndim > 1 else r for r in got],
                        kind) == bits(expected, kind), (x, y)


def test_matrix_products_like_numpy_for_plain_values():
    rng = np.random.default_rng(3)
    for M, K, C in itertools.product([1, 2, 3, 4, 6], [2, 3, 4], [1, 2, 3, 4, 6]):
        a = rng.integers(-100, 100, (M, K)).astype(float)
        b = rng.integers(-100, 100, (K, C)).astype(float)
        assert np.array_equal(np.asarray(pn.dot(pn.array(a), pn.array(b))), a @ b)
        assert np.array_equal(np.asarray(pn.dot(pn.array(a), pn.array(b[:, 0]))), a @ b[:, 0])


@pytest.mark.parametrize("sa, sb", [
    ((3, 3), (2, 3)), ((3, 2), (3, 2)), ((2, 4), (3, 4)), ((4, 3), (4,)), ((2, 2), (3,)),
    ((2, 5), (4, 5)), ((3, 1), (2, 2)),
])
def test_misaligned_short_rows(sa, sb):
    with pytest.raises(ValueError, match=r"^Matrices are not aligned\.$"):
        pn.dot(pn.zeros(sa), pn.zeros(sb))


@pytest.mark.parametrize("sa, sb, shape", [
    ((0, 3), (3, 3), (0, 3)), ((3, 3), (3, 0), (3, 0)), ((0, 2), (2,), (0,)), ((0, 4), (4, 0), (0, 0)),
    ((3, 0), (0, 3), (3, 3)), ((2, 0), (0,), (2,)),
])
def test_empty_products(sa, sb, shape):
    for kind in (int, float, complex):
        got = pn.dot(pn.zeros(sa, kind), pn.zeros(sb, kind))
        assert got.shape == shape and got.dtype is kind
        assert all(v == 0 for v in np.asarray(got).ravel())
