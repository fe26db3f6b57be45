"""Results of tiny operations reached by their short ways: products of
matrices with short rows, transposed matrices, equality of vectors, the
module functions on arrays, and pickling.  Each must give exactly what the
general way gives, fail the same way, and release what it holds."""

import itertools
import math
import pickle
import random
import struct

import numpy as np
import pytest

import pebblenum as pn

from numberlike import Failing, RaisingNumber
from test_fast_paths import LISTS, outcome

try:
    import _testcapi
except ImportError:
    _testcapi = None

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


@pytest.mark.parametrize("shape", [(0, 0), (0, 3), (3, 0), (1, 1), (2, 3), (3, 2), (4, 4), (1, 5), (5, 1)])
@pytest.mark.parametrize("kind", [int, float, complex])
def test_transposed_matrices(shape, kind):
    data = np.arange(math.prod(shape)).reshape(shape).astype(kind) * (1 - 2j if kind is complex else 1)
    a = pn.array(data)
    for got in (a.transpose(), pn.transpose(a), pn.transpose(data.tolist()) if data.size else a.transpose()):
        assert got.shape == shape[::-1] and got.dtype is kind
        assert bytes(memoryview(got)) == data.T.tobytes()


def test_transposed_empty_matrix_with_huge_extent():
    a = pn.zeros((0, 2**62))
    assert a.transpose().shape == (2**62, 0)
    assert pn.transpose(a.transpose()).shape == (0, 2**62)


UNARY = [pn.negative, pn.abs, pn.absolute, pn.conjugate, pn.round, pn.floor, pn.ceil, pn.transpose]


@pytest.mark.parametrize("function", UNARY, ids=lambda f: f.__name__)
def test_module_functions_on_arrays_like_on_lists(function):
    for x in LISTS + [[[[1, 2]], [[3, 4]]]]:
        a = pn.array(x)
        assert outcome(lambda: function(a)) == outcome(lambda: function(x)), x


@pytest.mark.parametrize("function", UNARY, ids=lambda f: f.__name__)
def test_module_functions_pass_conversion_errors_on(function):
    with pytest.raises(Failing):
        function([RaisingNumber()])
    with pytest.raises(ValueError):
        function([[1, 2], [3]])


VECTORS = [[], [0.0], [-0.0], [float("nan")], [1.0, 2.0, 3.0], [1.0, 2.0, float("nan")], [1, 2, 3], [1, 2, 4],
           [2**63 - 1], [1j, 2], [complex(1, float("nan"))], [0j, -0j]]


def test_vector_equality():
    for x, y in itertools.product(VECTORS, repeat=2):
        a, b = pn.array(x), pn.array(y)
        if a.dtype is not b.dtype:
            continue
        expected = len(x) == len(y) and all(p == q for p, q in zip(x, y))
        assert (a == b) is expected and (a != b) is (not expected), (x, y)
        assert (a == b) is (a == list(y)) and (a != b) is (a != list(y)), (x, y)


@pytest.mark.leak
def test_short_ways_leak_nothing(no_leak):
    A, v = pn.array([[1.5, 2.0, 3.0]] * 3), pn.array([1.0, -2.0, 0.5])
    R = pn.array([[1, 2], [3, 4], [5, 6]])
    no_leak(lambda: pn.dot(A, A), A)
    no_leak(lambda: pn.dot(R, pn.array([1, 2])), R)
    no_leak(lambda: pn.dot(A, pn.zeros((2, 2))), A, raises=ValueError)
    no_leak(lambda: A.transpose(), A)
    no_leak(lambda: pn.transpose(A), A)
    no_leak(lambda: pn.negative(v), v)
    no_leak(lambda: pn.round(v), v)
    no_leak(lambda: v == v + 0.0, v)
    no_leak(lambda: pickle.loads(pickle.dumps(v)), v)
    data = struct.pack("=3d", 1, 2, 3)
    no_leak(lambda: pn._reconstruct((3,), 4, data), data)


@pytest.mark.skipif(_testcapi is None or not hasattr(_testcapi, "set_nomemory"), reason="needs _testcapi")
@pytest.mark.parametrize("name", ["dot 3x3", "dot matrix vector", "transpose", "pn.transpose", "negative",
                                  "-v", "reduce", "reconstruct", "reconstruct 2-d"])
def test_short_ways_under_failing_allocation(name):
    A, v = pn.array([[1.5, 2.0, 3.0], [4.0, 5.0, 6.0], [7.0, 8.0, 9.5]]), pn.array([1.0, -2.0, 0.5])
    data, data4 = struct.pack("=3d", 1, 2, 3), struct.pack("=4d", 1, 2, 3, 4)
    calls = {
        "dot 3x3": lambda: pn.dot(A, A),
        "dot matrix vector": lambda: pn.dot(A, v),
        "transpose": lambda: A.transpose(),
        "pn.transpose": lambda: pn.transpose(A),
        "negative": lambda: pn.negative(v),
        "-v": lambda: -v,
        "reduce": lambda: v.__reduce__(),
        "reconstruct": lambda: pn._reconstruct((3,), 4, data),
        "reconstruct 2-d": lambda: pn._reconstruct((2, 2), 4, data4),
    }
    call = calls[name]
    expected = repr(call())
    failed = 0
    for n in range(8):
        pn._clear_free_lists()  # so that every allocation can fail
        _testcapi.set_nomemory(n, n + 1)
        try:
            got = call()
        except MemoryError:
            failed += 1
            continue
        finally:
            _testcapi.remove_mem_hooks()
        assert repr(got) == expected
    assert failed


MATRICES = [np.zeros((2, 3)), np.zeros((3, 2)), np.zeros((0, 3)), np.zeros((3, 0)), np.zeros((1, 1)),
            np.array([[1.0, float("nan")], [2.0, 3.0]]), np.array([[1.0, -0.0], [2.0, 3.0]]),
            np.array([[1.0, 0.0], [2.0, 3.0]]), np.array([[[1.0], [2.0]], [[0.0], [3.0]]]), np.array(0.0),
            np.array(float("nan")), np.array([1.0, 0.0, 2.0, 3.0])]


def test_equality_of_every_shape():
    for x, y in itertools.product(MATRICES, repeat=2):
        for kind in (int, float, complex):
            if kind is int and (np.isnan(x).any() or np.isnan(y).any()):
                continue
            a, b = pn.array(x.astype(kind)), pn.array(y.astype(kind))
            expected = x.shape == y.shape and bool((x == y).all())
            assert (a == b) is expected and (a != b) is (not expected), (x, y)
