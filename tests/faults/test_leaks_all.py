"""Every public operation, on its success paths and each of its error paths,
repeated without growing the allocator's block count or the reference counts
of the objects it was given."""

import copy
import operator
import pickle
import warnings

import pytest

import pebblenum as pn
from tests.support.leakcheck import assert_no_leak

pytestmark = pytest.mark.leak

vi, vf, vc = pn.array([1, 2, 3]), pn.array([1.5, -2.5, 3.0]), pn.array([1j, 2, 3 - 1j])
mi, mf = pn.array([[1, 2], [3, 4]]), pn.array([[0.5, 1.0], [2.0, 4.0]])
zi, zc = pn.array(7), pn.array(1 + 2j)
empty = pn.zeros((2, 0))
row = [1.0, 2.0, 3.0]
nested = [[1, 2], [3, 4.5]]
nested_tuples = ((1.5, 2.0), (3.0, 4.0))
ints_then_complex = (((1, 2), [3, 4.5]), ((5, 6), (7, 8j)))
irregular = ((1.0, 2.0), (3.0,))
tup = (1, 2, 3)


class Crasher:
    """A number whose every conversion raises."""

    def __index__(self):
        raise ZeroDivisionError("index")

    def __float__(self):
        raise ZeroDivisionError("float")

    def __complex__(self):
        raise ZeroDivisionError("complex")


crasher = Crasher()
bad_list = [1, crasher]


def under_warning_filter(action, fn):
    """fn run with RuntimeWarnings filtered by action ("error", "ignore")."""
    def call():
        with warnings.catch_warnings():
            warnings.simplefilter(action, RuntimeWarning)
            fn()
    return call


BINARY = [pn.add, pn.subtract, pn.multiply, pn.divide, pn.remainder, pn.floor_divide]
OPERATORS = [operator.add, operator.sub, operator.mul, operator.truediv, operator.mod, operator.floordiv]
UNARY = [pn.negative, pn.abs, pn.absolute, pn.conjugate, pn.round, pn.floor, pn.ceil]

# (name, callable, objects whose reference counts must not change, expected exception or None)
CASES = [
    # Factories.
    ("zeros", lambda: pn.zeros((2, 3), int), [(2, 3)], None),
    ("zeros-negative", lambda: pn.zeros((2, -1)), [], ValueError),
    ("zeros-too-big", lambda: pn.zeros((2**62, 4)), [], ValueError),
    ("zeros-bad-dtype", lambda: pn.zeros(3, "int"), [], TypeError),
    ("ones", lambda: pn.ones(3, complex), [], None),
    ("ones-too-long", lambda: pn.ones([1] * 17), [], ValueError),
    ("identity", lambda: pn.identity(3, int), [], None),
    ("identity-negative", lambda: pn.identity(-1), [], ValueError),
    ("identity-float", lambda: pn.identity(2.0), [], TypeError),
    ("arange", lambda: pn.arange(0.5, 7, 0.25), [], None),
    ("arange-dtype", lambda: pn.arange(1, 10, 2, complex), [complex], None),
    ("arange-big-ints", lambda: pn.arange(0, 2**60 + 1, 2**58), [], None),
    ("arange-zero-step", lambda: pn.arange(1, 5, 0), [], ZeroDivisionError),
    ("arange-nan", lambda: pn.arange(float("nan")), [], ValueError),
    ("arange-crasher", lambda: pn.arange(0, crasher), [crasher], ZeroDivisionError),
    ("arange-vector", lambda: pn.arange(vi), [vi], TypeError),
    ("arange-complex-to-float", lambda: pn.arange(0, 3j, 1j, float), [], TypeError),
    ("linspace", lambda: pn.linspace(0, 1, 7, False, True), [], None),
    ("linspace-complex", lambda: pn.linspace(1j, 2, 5, True, True, complex), [], None),
    ("linspace-negative", lambda: pn.linspace(0, 1, -1), [], ValueError),
    ("linspace-crasher", lambda: pn.linspace(0, 1, crasher), [crasher], ZeroDivisionError),
    ("full", lambda: pn.full((2, 3), 1.5), [(2, 3)], None),
    ("full-dtype", lambda: pn.full(3, zc, complex), [zc], None),
    ("full-row", lambda: pn.full(3, row), [row], TypeError),
    ("full-negative", lambda: pn.full(-1, 0), [], ValueError),
    ("concatenate", lambda: pn.concatenate([vi, vf, row]), [vi, vf, row], None),
    ("concatenate-axis", lambda: pn.concatenate((mi, mf), -1), [mi, mf], None),
    ("concatenate-arrays", lambda: pn.concatenate((vi, vf, vi)), [vi, vf], None),
    ("stack-arrays-axis", lambda: pn.stack((mi, mf), -1), [mi, mf], None),
    ("concatenate-flat", lambda: pn.concatenate([mi, zi], None), [mi, zi], None),
    ("concatenate-0d", lambda: pn.concatenate([zi, zi]), [zi], ValueError),
    ("concatenate-mismatch", lambda: pn.concatenate([mi, vi]), [mi, vi], ValueError),
    ("concatenate-bad", lambda: pn.concatenate([vi, bad_list]), [vi, bad_list, crasher], ZeroDivisionError),
    ("stack", lambda: pn.stack([vi, vf, vi], 1), [vi, vf], None),
    ("stack-mismatch", lambda: pn.stack([vi, mi]), [vi, mi], ValueError),
    ("stack-axis", lambda: pn.stack([vi, vi], 3), [vi], ValueError),
    ("allclose", lambda: pn.allclose(mf, row[:2], 0.1, 0.5), [mf, row], None),
    ("allclose-complex", lambda: pn.allclose(vc, vi, 0, 0, True), [vc, vi], None),
    ("allclose-broadcast", lambda: pn.allclose(vi, mi), [vi, mi], ValueError),
    ("allclose-crasher", lambda: pn.allclose(vi, vi, crasher), [vi, crasher], ZeroDivisionError),
    ("array_equal", lambda: pn.array_equal(mi, nested), [mi, nested], None),
    ("array_equal-shapes", lambda: pn.array_equal(vi, mi, True), [vi, mi], None),
    ("array_equal-bad", lambda: pn.array_equal(vi, bad_list), [vi, bad_list], ZeroDivisionError),
    ("array-list", lambda: pn.array(row), [row], None),
    ("array-nested", lambda: pn.array(nested), [nested, nested[0], nested[1]], None),
    ("array-nested-tuples", lambda: pn.array(nested_tuples), [nested_tuples, nested_tuples[0]], None),
    ("array-nested-tuples-int", lambda: pn.array(nested_tuples, int), [nested_tuples, int], None),
    ("array-nested-ints-then-complex", lambda: pn.array(ints_then_complex), [ints_then_complex], None),
    ("array-nested-irregular", lambda: pn.array(irregular), [irregular, irregular[1]], ValueError),
    ("array-array", lambda: pn.array(vi), [vi], None),
    ("array-convert", lambda: pn.array(vi, complex), [vi], None),
    ("array-refused", lambda: pn.array(vc, int), [vc], TypeError),
    ("array-bad-element", lambda: pn.array(bad_list), [bad_list, crasher], ZeroDivisionError),
    ("array-none", lambda: pn.array(None), [], TypeError),
    ("array-bytes", lambda: pn.array(b"abc"), [], None),
    ("matrix", lambda: pn.matrix(row), [row], None),
    ("matrix-3d", lambda: pn.matrix([[[1]]]), [], ValueError),
    # Binary operations: array with array, list, number; broadcasting; refusals.
    *[(f"{f.__name__}-arrays", under_warning_filter("ignore", lambda f=f: f(mi, [1, 2])), [mi], None)
      for f in BINARY],
    *[(f"{f.__name__}-number", under_warning_filter("ignore", lambda f=f: f(vf, 2)), [vf], None) for f in BINARY],
    *[(f"{f.__name__}-broadcast-error", lambda f=f: f(vi, [1, 2]), [vi], ValueError) for f in BINARY],
    *[(f"{f.__name__}-unconvertible", lambda f=f: f(vi, None), [vi], TypeError) for f in BINARY],
    *[(f"{o.__name__}-reflected", under_warning_filter("ignore", lambda o=o: o(5, vi)), [vi], None) for o in OPERATORS],
    ("remainder-complex", lambda: pn.remainder(vc, 1), [vc], TypeError),
    ("floor-divide-complex", lambda: vc // vi, [vc, vi], TypeError),
    ("floor-divide-warning-raises", under_warning_filter("error", lambda: pn.floor_divide(vi, [1, 0, 1])), [vi], RuntimeWarning),
    ("remainder-warning-raises", under_warning_filter("error", lambda: vi % 0), [vi], RuntimeWarning),
    ("complex-product", lambda: vc * vc, [vc], None),
    ("complex-quotient", lambda: vc / vc, [vc], None),
    ("zero-dimensional", lambda: pn.add(zi, zc), [zi, zc], None),
    ("binary-arity", lambda: pn.add(1), [], TypeError),
    # Unary operations, identity results included.
    *[(f"{f.__name__}-float", lambda f=f: f(vf), [vf], None) for f in UNARY],
    *[(f"{f.__name__}-int", lambda f=f: f(vi), [vi], None) for f in UNARY],
    *[(f"{f.__name__}-list", lambda f=f: f(row), [row], None) for f in UNARY],
    *[(f"{f.__name__}-complex", lambda f=f: f(vc), [vc], TypeError if f in (pn.round, pn.floor, pn.ceil) else None)
      for f in UNARY],
    *[(f"{f.__name__}-unconvertible", lambda f=f: f(None), [], TypeError) for f in UNARY],
    ("negative-operator", lambda: -mf, [mf], None),
    ("positive-operator", lambda: +mf, [mf], None),
    ("abs-operator", lambda: abs(vc), [vc], None),
    ("conjugate-method", lambda: vc.conjugate(), [vc], None),
    # dot and transpose.
    ("dot-vectors", lambda: pn.dot(vf, row), [vf, row], None),
    ("dot-matrices", lambda: pn.dot(mi, mf), [mi, mf], None),
    ("dot-zero-dimensional", lambda: pn.dot(3, vi), [vi], ValueError),
    ("dot-lengths", lambda: pn.dot(vi, [1, 2]), [vi], ValueError),
    ("dot-not-aligned", lambda: pn.dot(mi, pn.zeros((3, 2))), [mi], ValueError),
    ("dot-too-many-dimensions", lambda: pn.dot(pn.zeros((1,) * 9), pn.zeros((1,) * 10)), [], ValueError),
    ("dot-unconvertible", lambda: pn.dot(vi, None), [vi], TypeError),
    ("transpose-method", lambda: mf.transpose(), [mf], None),
    ("transpose-attribute", lambda: mf.T, [mf], None),
    # The everyday methods.
    ("tolist", lambda: mi.tolist(), [mi], None),
    ("tolist-complex", lambda: vc.tolist(), [vc], None),
    ("astype", lambda: mi.astype(complex), [mi], None),
    ("astype-same", lambda: mi.astype(int), [mi], None),
    ("astype-refused", lambda: vc.astype(float), [vc], TypeError),
    ("astype-bad-dtype", lambda: mi.astype("int"), [mi], TypeError),
    ("reshape", lambda: mf.reshape(-1, 1), [mf], None),
    ("reshape-tuple", lambda: mf.reshape((1, -1)), [mf], None),
    ("reshape-size", lambda: mf.reshape(5), [mf], ValueError),
    ("reshape-bad-extent", lambda: mf.reshape(crasher, 1), [mf, crasher], ZeroDivisionError),
    ("ravel", lambda: mi.ravel(), [mi], None),
    ("flatten", lambda: vc.flatten(), [vc], None),
    ("real-imag", lambda: (vc.real, vc.imag, mi.real, mi.imag), [vc, mi], None),
    ("array-method", lambda: mf.__array__(), [mf], None),
    ("array-method-converted", lambda: vc.__array__("c8"), [vc], None),
    ("array-method-copy", lambda: mi.__array__(copy=True), [mi], None),
    ("array-method-copy-refused", lambda: mi.__array__(float, copy=False), [mi], ValueError),
    ("array-method-keyword", lambda: mi.__array__(order="C"), [mi], TypeError),
    ("transpose-function", lambda: pn.transpose(nested), [nested], None),
    ("transpose-unconvertible", lambda: pn.transpose(None), [], TypeError),
    # The operations of vector programs.
    ("maximum", lambda: pn.maximum(vf, row), [vf, row], None),
    ("maximum-broadcast-error", lambda: pn.maximum(vi, [1, 2]), [vi], ValueError),
    ("minimum", lambda: pn.minimum(mi, 2.5), [mi], None),
    ("minimum-complex", lambda: pn.minimum(vc, vc.conjugate()), [vc], None),
    ("clip", lambda: pn.clip(vf, 0.0, 1.0), [vf], None),
    ("clip-broadcast", lambda: pn.clip(vf, row, [[0.0], [2.0]]), [vf, row], None),
    ("clip-broadcast-error", lambda: pn.clip(vi, [1, 2], 3), [vi], ValueError),
    ("clip-unconvertible", lambda: pn.clip(vi, 0, bad_list), [vi, bad_list, crasher], ZeroDivisionError),
    ("sqrt", lambda: pn.sqrt(vi), [vi], None),
    ("sqrt-complex", lambda: pn.sqrt(vc), [vc], None),
    ("sqrt-unconvertible", lambda: pn.sqrt(None), [], TypeError),
    ("power", lambda: pn.power(vf, vi), [vf, vi], None),
    ("power-int", lambda: vi ** 3, [vi], None),
    ("power-reflected", lambda: 2 ** vi, [vi], None),
    ("power-complex", lambda: vc ** 2.5, [vc], None),
    ("power-negative-exponent", lambda: pn.power(vi, [1, -1, 2]), [vi], ValueError),
    ("power-modulus", lambda: pow(vi, 2, 5), [vi], TypeError),
    ("matmul", lambda: pn.matmul(mi, mf), [mi, mf], None),
    ("matmul-operator", lambda: mf @ [1.0, 2.0], [mf], None),
    ("matmul-reflected", lambda: [1.0, 2.0] @ mf, [mf], None),
    ("matmul-stacks", lambda: pn.matmul(pn.ones((3, 2, 2)), mi), [mi], None),
    ("matmul-zero-dimensional", lambda: zi @ vi, [zi, vi], ValueError),
    ("matmul-not-aligned", lambda: pn.matmul(pn.ones((3, 2, 3)), mi), [mi], ValueError),
    ("matmul-broadcast-error", lambda: pn.matmul(pn.ones((3, 2, 2)), pn.ones((4, 2, 2))), [], ValueError),
    ("cross", lambda: pn.cross(vf, vi), [vf, vi], None),
    ("cross-broadcast", lambda: pn.cross([row, row], vc), [row, vc], None),
    ("cross-lengths", lambda: pn.cross(mi, mi), [mi], ValueError),
    ("outer", lambda: pn.outer(vf, mi), [vf, mi], None),
    ("outer-coerced", lambda: pn.outer(nested, vc), [nested, vc], None),
    ("outer-refused", lambda: pn.outer("ab", vi), [vi], TypeError),
    ("sum", lambda: pn.sum(mf), [mf], None),
    ("sum-axis", lambda: pn.sum(mi, -1), [mi], None),
    ("sum-list", lambda: pn.sum(nested, 0), [nested], None),
    ("sum-axis-error", lambda: pn.sum(mi, 2), [mi], ValueError),
    ("sum-axis-unconvertible", lambda: pn.sum(mi, crasher), [mi, crasher], ZeroDivisionError),
    # Elementwise mathematical functions, rounding to decimals, format().
    *[(name, lambda f=getattr(pn, name): f(vf), [vf], None)
      for name in ("sin", "cos", "tan", "arcsin", "arccos", "arctan", "sinh", "cosh", "tanh", "exp", "expm1",
                   "log", "log1p", "log2", "log10", "sign", "trunc", "degrees", "radians")],
    ("sin-complex", lambda: pn.sin(vc), [vc], None),
    ("log-list", lambda: pn.log(nested), [nested], None),
    ("trunc-complex", lambda: pn.trunc(vc), [vc], TypeError),
    ("arctan2", lambda: pn.arctan2(vf, row), [vf, row], None),
    ("hypot", lambda: pn.hypot(mi, 2.5), [mi], None),
    ("hypot-complex", lambda: pn.hypot(vf, vc), [vf, vc], TypeError),
    ("round-decimals", lambda: pn.round(mf, 2), [mf], None),
    ("round-builtin", lambda: round(vc, -1), [vc], None),
    ("round-method", lambda: mi.round(-1), [mi], None),
    ("round-decimals-unconvertible", lambda: pn.round(mf, crasher), [mf, crasher], ZeroDivisionError),
    ("format-0d", lambda: format(zi, ">5"), [zi], None),
    ("format-refused", lambda: format(mf, ".2f"), [mf], TypeError),
    ("prod", lambda: pn.prod(nested, 1), [nested], None),
    ("argmin", lambda: pn.argmin(mf, 0), [mf], None),
    ("argmax-empty", lambda: pn.argmax(empty), [empty], ValueError),
    ("mean", lambda: pn.mean(vc), [vc], None),
    ("mean-axis-bool", lambda: pn.mean(mi, True), [mi], TypeError),
    # Comparison and hashing.
    ("equal-tuple", lambda: vi == tup, [vi, tup], None),
    ("less-list", lambda: vi < [1, 2, 4], [vi], None),
    ("order-complex", lambda: vc < vc.conjugate(), [vc], TypeError),
    ("order-shapes", lambda: vi < (1, 2), [vi], TypeError),
    ("equal-none", lambda: vi == None, [vi], TypeError),  # noqa: E711
    ("hash", lambda: hash(mf), [mf], None),
    ("dict-key", lambda: {vi: 1}[tup], [vi, tup], None),
    # Length, indexing, iteration.
    ("len", lambda: len(mi), [mi], None),
    ("len-0d", lambda: len(zi), [zi], TypeError),
    ("getitem", lambda: mi[1, -1], [mi], None),
    ("getitem-range", lambda: mi[1, 5], [mi], IndexError),
    ("getitem-count", lambda: mi[1, 2, 0], [mi], IndexError),
    ("getitem-row", lambda: mi[1], [mi], None),
    ("getitem-slice", lambda: vi[1:], [vi], None),
    ("getitem-column", lambda: mf[:, ::-1], [mf], None),
    ("getitem-new-axis", lambda: mi[None, ..., 0], [mi], None),
    ("getitem-zero-step", lambda: vi[::0], [vi], ValueError),
    ("getitem-bad-slice", lambda: mi[:crasher, 0], [mi, crasher], IndexError),
    ("getitem-two-ellipses", lambda: mi[..., ...], [mi], IndexError),
    ("getitem-bad-key", lambda: vi[crasher], [vi, crasher], IndexError),
    ("iterate-rows", lambda: list(mf), [mf], None),
    ("iterate-numbers", lambda: list(vc), [vc], None),
    ("iterate-0d", lambda: iter(zi), [zi], TypeError),
    ("length-hint", lambda: iter(mi).__length_hint__(), [mi], None),
    # Text, attributes, size.
    ("repr", lambda: repr(mf), [mf], None),
    ("str", lambda: str(vc), [vc], None),
    ("repr-empty", lambda: repr(empty), [empty], None),
    ("attributes", lambda: (mi.dtype, mi.ndim, mi.size, mi.shape, mi.__sizeof__()), [mi], None),
    ("set-attribute", lambda: setattr(mi, "ndim", 3), [mi], AttributeError),
    # Buffer export.
    ("memoryview", lambda: memoryview(mf).tolist(), [mf], None),
    ("bytes", lambda: bytes(vc), [vc], None),
    ("writable-buffer", lambda: memoryview(mf).cast("B").__setitem__(0, 1), [mf], TypeError),
    # Pickling.
    ("pickle", lambda: pickle.loads(pickle.dumps(mf)), [mf], None),
    ("deepcopy", lambda: copy.deepcopy(vc), [vc], None),
    ("reduce", lambda: vi.__reduce__(), [vi], None),
    ("reconstruct-format", lambda: pn._reconstruct((2,), 3, bytes(16)), [], TypeError),
    ("reconstruct-length", lambda: pn._reconstruct((2,), 2, bytes(15)), [], ValueError),
    ("reconstruct-shape", lambda: pn._reconstruct((-1,), 2, b""), [], ValueError),
    ("reconstruct-arity", lambda: pn._reconstruct((2,), 2), [], TypeError),
]


# The pickle module's own caches and free lists settle slowly; what they hold
# stays bounded however long the loop runs.
SLACK = {"pickle": 256}


@pytest.mark.parametrize("name, fn, objects, raises", CASES, ids=[c[0] for c in CASES])
def test_no_leak(name, fn, objects, raises):
    assert_no_leak(fn, *objects, repeat=1000, raises=raises, slack=SLACK.get(name, 8))


def test_every_public_function_is_covered():
    covered = {name.split("-")[0] for name, *_ in CASES}
    assert set(pn.__all__) <= covered
