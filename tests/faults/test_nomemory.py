"""Allocation failures injected one at a time into every public operation.

Each operation is run with allocation n failing, for n = 0, 1, 2, ... until
it has given its ordinary outcome several times in a row.  Every run must
either give exactly the outcome of a run without failures (the same result,
of the same type, or the same exception with the same message) or raise
MemoryError: never another element type, another error, or a result
returned with an exception set.  The last would surface as SystemError,
either from the call itself or, through an operator slot, from the next
call into C, which is why every run ends with one.
"""

import operator
import pickle

import numpy as np
import pytest

import pebblenum as pn
from tests.support.free_lists import set_state
from tests.support.leakcheck import assert_no_leak
from tests.support.nomemory import CAN_FAIL_ALLOCATIONS, CANNOT_FAIL_ALLOCATIONS, call_failing
from tests.support.numberlike import ComplexOnly, FloatOnly, IndexOnly, IntOnly

if not CAN_FAIL_ALLOCATIONS:
    pytest.skip(CANNOT_FAIL_ALLOCATIONS, allow_module_level=True)

pytestmark = pytest.mark.filterwarnings("ignore::RuntimeWarning")

# Runs in a row with the ordinary outcome that end the search: a failure
# that the interpreter absorbs gives the ordinary outcome too.
QUIET_RUNS = 8
MAX_RUNS = 3000

V = pn.array([1, 2, 3])
F = pn.array([1.5, -2.5, 3.0])
C = pn.array([1 + 2j, 3j])
M = pn.array([[1, 2], [3, 4]])
MF = pn.array([[1.5, 2.0], [3.0, 4.0]])
S = pn.array(5)
EMPTY_ROWS = pn.zeros((3, 0))
ENDLESS_ROWS = pn.zeros((2**62, 0))
PICKLED = pickle.dumps(MF)
RAW = bytes(V)
NESTED_17 = [[[[[[[[[[[[[[[[[1]]]]]]]]]]]]]]]]]
NUMPY_2D = np.arange(6.0).reshape(2, 3)
NUMPY_STRIDED = np.arange(6)[::2]
LARGE_C = pn.ones((20, 20), complex)
INVERTIBLE = pn.identity(6, complex) * 3 + 1


class E:
    """A sequence that never ends."""

    def __getitem__(self, i):
        return 1


def ops(*cases):
    return [pytest.param(function, args, id=name) for name, function, *args in cases]


# Each operation is a function of C with its arguments, called straight from
# run_failing: Python code in between meets CPython's own slips under failing
# allocations (with 3.12.1, a lambda here was unwound with no exception set,
# copy.deepcopy crashed making a function object, and a __getitem__ raising
# IndexError returned NULL without an exception).
OPERATIONS = ops(
    # construction: the flat fast path, nested sequences and their retries
    ("arange", pn.arange, 0.5, 7, 0.25),
    ("arange-ints-as-complex", pn.arange, 1, 10, 2, complex),
    ("arange-big-ints", pn.arange, 0, 2**60 + 1, 2**58),
    ("arange-complex", pn.arange, 1j, 5 + 6j, 1 + 1j),
    ("arange-numpy-scalar", pn.arange, np.float64(3.5)),
    ("linspace", pn.linspace, 0, 1, 7),
    ("linspace-retstep", pn.linspace, 1j, 2, 5, True, True),
    ("full", pn.full, (2, 3), 1.5),
    ("full-int", pn.full, (), 2, int),
    ("concatenate", pn.concatenate, [V, F, [7, 8]]),
    ("concatenate-axis", pn.concatenate, (M, MF), -1),
    ("concatenate-arrays", pn.concatenate, (V, F, V)),
    ("stack-arrays-axis", pn.stack, (M, MF), -1),
    ("concatenate-flat", pn.concatenate, [M, S], None),
    ("concatenate-mismatch", pn.concatenate, [M, V]),
    ("stack", pn.stack, [V, F], 1),
    ("stack-lists", pn.stack, [[1, 2], [3, 4j]]),
    ("allclose", pn.allclose, MF, [1.5, 2], 0.1, 0.5),
    ("allclose-lists", pn.allclose, [[1, 2]], [1.0, 2.0]),
    ("array_equal", pn.array_equal, M, [[1, 2], [3, 4]]),
    ("array_equal-complex", pn.array_equal, C, [1 + 2j, 3j], True),
    ("array-list", pn.array, [1, 2, 3]),
    ("array-tuple-floats", pn.array, (1.5, 2, 3)),
    ("array-list-as-complex", pn.array, [1, 2], complex),
    ("array-nested", pn.array, [[1, 2], [3, 4]]),
    ("array-nested-tuple-floats", pn.array, ((1.5, 2.0), (3.0, 4.0))),
    ("array-nested-ints-then-float", pn.array, ((1, 2), (3, 4.5))),
    ("array-nested-3d-as-complex", pn.array, (((1, 2.5),), ((3, 4),)), complex),
    ("array-nested-3d-complex-last", pn.array, (((1, 2.5),), ((3, 4j),))),
    ("array-nested-irregular", pn.array, ((1.0, 2.0), (3.0,))),
    ("matrix-nested", pn.matrix, ((1.0, 2.0), (3.0, 4.0))),
    ("array-nested-retry-float", pn.array, [[1, 2], [3, 4.5]]),
    ("array-nested-retry-complex", pn.array, [[1, 2], [3, 4j]]),
    ("array-big-int-retry", pn.array, [[2**70, 1]]),
    ("array-empty", pn.array, []),
    ("array-scalar", pn.array, 5),
    ("array-scalar-int-requested", pn.array, 2.5, int),
    ("array-index-objects", pn.array, [IndexOnly(2), IndexOnly(3)]),
    ("array-float-objects", pn.array, [FloatOnly(1.5), FloatOnly(2.5)]),
    ("array-complex-objects", pn.array, [ComplexOnly(1j)]),
    ("array-int-objects-requested", pn.array, [IntOnly(1)], int),
    ("array-range", pn.array, range(4)),
    ("array-bytes", pn.array, b"ab"),
    ("array-memoryview", pn.array, memoryview(RAW)),
    ("array-numpy", pn.array, NUMPY_2D),
    ("array-numpy-strided", pn.array, NUMPY_STRIDED),
    ("array-of-array-converted", pn.array, M, float),
    ("matrix-flat", pn.matrix, [1, 2, 3]),
    ("matrix-tuple", pn.matrix, (1.5, 2.5)),
    ("matrix-nested", pn.matrix, [[1, 2], [3, 4]]),
    ("matrix-of-vector", pn.matrix, V),
    ("zeros", pn.zeros, (2, 3)),
    ("zeros-range", pn.zeros, range(1, 3), int),
    ("ones", pn.ones, 3, complex),
    ("identity", pn.identity, 3, int),
    ("zeros-large", pn.zeros, (40, 40)),
    ("ones-large-complex", pn.ones, 300, complex),
    ("zeros-below-large", pn.zeros, 511),
    # construction that fails
    ("irregular-shape", pn.array, [[1, 2], [3]]),
    ("irregular-depth", pn.array, [[1, 2], 3]),
    ("not-a-number", pn.array, [None]),
    ("string", pn.array, "abc"),
    ("none", pn.array, None),
    ("complex-to-int", pn.array, C, int),
    ("nested-array-element", pn.array, [1, S]),
    ("too-many-dimensions", pn.array, NESTED_17),
    ("negative-shape", pn.zeros, (2, -1)),
    ("shape-too-long", pn.zeros, [1] * 17),
    ("shape-endless", pn.zeros, E()),
    ("shape-range-huge", pn.zeros, range(10**9)),
    ("too-big", pn.zeros, (2**62, 4)),
    # arithmetic
    ("add-list", operator.add, V, [10, 20, 30]),
    ("radd-list", operator.add, [10, 20, 30], V),
    ("add-broadcast", operator.add, M, [[10], [20]]),
    ("subtract-float", operator.sub, V, 1.5),
    ("multiply-complex", operator.mul, V, 2j),
    ("divide", operator.truediv, M, 2),
    ("floor-divide-by-zero", operator.floordiv, V, 0),
    ("remainder-by-zero", operator.mod, V, 0),
    ("remainder-float", operator.mod, F, 2),
    ("negative", operator.neg, M),
    ("negative-large", operator.neg, LARGE_C),
    ("multiply-large", operator.mul, LARGE_C, LARGE_C),
    ("positive", operator.pos, F),
    ("abs-complex", abs, C),
    ("module-add", pn.add, [1, 2, 3], [4, 5, 6]),
    ("module-subtract", pn.subtract, F, 1),
    ("module-multiply", pn.multiply, M, M),
    ("module-divide", pn.divide, 1, [2, 4]),
    ("module-remainder", pn.remainder, [7, 8], 3),
    ("module-floor-divide", pn.floor_divide, [7.5, 8], 2),
    ("module-negative", pn.negative, [1, 2]),
    ("module-abs", pn.abs, [-1.5, 2]),
    ("module-absolute", pn.absolute, C),
    ("module-conjugate", pn.conjugate, [1j, 2]),
    ("method-conjugate", pn.ndarray_complex.conjugate, C),
    ("module-round", pn.round, [1.5, 2.5]),
    ("module-floor", pn.floor, [1.5, -2.5]),
    ("module-ceil", pn.ceil, (1.5, -2.5)),
    ("module-floor-scalar", pn.floor, 2.5),
    ("broadcast-error", operator.add, V, [1, 2]),
    ("bad-operand", operator.add, V, None),
    ("dot-lists", pn.dot, [1, 2, 3], [4, 5, 6]),
    ("dot-matrices", pn.dot, M, MF),
    ("dot-matrix-vector", pn.dot, M, [1, 2]),
    ("dot-mismatch", pn.dot, M, [1, 2, 3]),
    ("maximum", pn.maximum, F, [0, 1, 2]),
    ("minimum-broadcast", pn.minimum, M, [[1], [5]]),
    ("clip-numbers", pn.clip, F, 0.0, 1.0),
    ("clip-broadcast", pn.clip, [[1], [5]], [0, 2], [3, 4.5]),
    ("clip-broadcast-error", pn.clip, V, [1, 2], 3),
    ("sqrt", pn.sqrt, [4, 9]),
    ("sqrt-complex", pn.sqrt, C),
    ("power-operator", operator.pow, F, 2.0),
    ("power-int", pn.power, [2, 3], [3, 2]),
    ("power-negative-exponent", pn.power, V, -1),
    ("matmul", operator.matmul, M, MF),
    ("matmul-vectors", pn.matmul, [1, 2], [3, 4]),
    ("matmul-stacks", pn.matmul, NUMPY_2D.reshape(2, 1, 3), [[1], [2], [3]]),
    ("matmul-not-aligned", pn.matmul, pn.ones((2, 2, 3)), M),
    ("cross", pn.cross, F, [1, 0, 0]),
    ("cross-broadcast", pn.cross, [[1, 2, 3], [4, 5, 6]], F),
    ("outer", pn.outer, F, M),
    ("outer-coerced", pn.outer, [1, 2], C),
    ("norm", pn.linalg.norm, F),
    ("norm-axis", pn.linalg.norm, LARGE_C, 0),
    ("norm-list", pn.linalg.norm, [[1, 2], [3, 4]], 1),
    ("det", pn.linalg.det, M),
    ("det-large", pn.linalg.det, INVERTIBLE),
    ("det-stack", pn.linalg.det, [MF, MF]),
    ("inv", pn.linalg.inv, MF),
    ("inv-ints", pn.linalg.inv, M),
    ("inv-large", pn.linalg.inv, INVERTIBLE),
    ("inv-large-singular", pn.linalg.inv, LARGE_C),
    ("inv-singular", pn.linalg.inv, [[1, 1], [1, 1]]),
    ("inv-not-square", pn.linalg.inv, EMPTY_ROWS),
    ("solve", pn.linalg.solve, M, [1, 2]),
    ("solve-stacks", pn.linalg.solve, [MF, MF], pn.ones((3, 1, 2, 2))),
    ("solve-large", pn.linalg.solve, INVERTIBLE, pn.ones((2, 6, 2))),
    ("solve-mismatch", pn.linalg.solve, M, [1, 2, 3]),
    ("sum", pn.sum, MF),
    ("sum-axis", pn.sum, [[1, 2], [3, 4]], 1),
    ("transpose", pn.transpose, [[1, 2, 3]]),
    ("method-transpose", pn.ndarray_int.transpose, M),
    ("attribute-transpose", operator.attrgetter("T"), MF),
    ("tolist", pn.ndarray_int.tolist, M),
    ("tolist-complex", pn.ndarray_complex.tolist, C),
    ("tolist-0d", pn.ndarray_int.tolist, S),
    ("astype", pn.ndarray_int.astype, M, complex),
    ("astype-refused", pn.ndarray_complex.astype, C, float),
    ("reshape", pn.ndarray_float.reshape, MF, 4, -1),
    ("reshape-mismatch", pn.ndarray_float.reshape, MF, (3, -1)),
    ("reshape-too-long", pn.ndarray_float.reshape, MF, [1] * 17),
    ("ravel", pn.ndarray_int.ravel, M),
    ("flatten", pn.ndarray_float.flatten, F),
    ("real-imag", operator.attrgetter("real", "imag"), C),
    ("imag-of-real", operator.attrgetter("imag"), MF),
    # comparison and hashing
    ("equal-list", operator.eq, V, [1, 2, 3]),
    ("less-list", operator.lt, F, [1, 2]),
    ("less-array", operator.lt, V, F),
    ("equal-tuple-nested", operator.eq, M, ((1, 2), (3, 4))),
    ("equal-tuple-flat", operator.eq, V, (1, 2, 3)),
    ("not-equal-tuple-mixed", operator.ne, F, (1.5, 2**64, 3j)),
    ("equal-tuple-huge-int", operator.eq, V, (1, 2, 10**400)),
    ("equal-tuple-ragged", operator.eq, M, ((1, 2), (3,))),
    ("hash", hash, MF),
    ("hash-empty", hash, ENDLESS_ROWS),
    # text
    ("repr", repr, M),
    ("str", str, MF),
    ("repr-complex", repr, C),
    ("repr-empty", repr, EMPTY_ROWS),
    ("str-empty-huge", str, ENDLESS_ROWS),
    # indexing, iteration, attributes
    ("len", len, M),
    ("item", operator.getitem, V, 1),
    ("item-tuple", operator.getitem, M, (1, 0)),
    ("item-list", operator.getitem, M, [0, 1]),
    ("item-range", operator.getitem, M, range(2)),
    ("item-endless", operator.getitem, M, E()),
    ("item-out-of-range", operator.getitem, M, (5, 0)),
    ("item-row", operator.getitem, M, 0),
    ("item-slice", operator.getitem, F, slice(1, None)),
    ("item-slice-index-objects", operator.getitem, F, slice(IndexOnly(2), None, IndexOnly(-1))),
    ("item-column", operator.getitem, MF, (slice(None), 1)),
    ("item-new-axis", operator.getitem, M, (None, ..., 1)),
    ("item-reversed", operator.getitem, MF, (slice(None, None, -1), slice(None, None, -1))),
    ("item-zero-step", operator.getitem, V, slice(None, None, 0)),
    ("item-two-ellipses", operator.getitem, M, (..., ...)),
    ("iterate", list, M),
    ("iterate-vector", list, F),
    ("shape", operator.attrgetter("shape"), MF),
    ("attributes", operator.attrgetter("dtype", "ndim", "size"), M),
    ("sizeof", pn.ndarray_int.__sizeof__, M),
    # conversion to numbers
    ("int", int, S),
    ("float", float, pn.array(2.5)),
    ("complex", complex, pn.array(1j)),
    ("int-of-vector", int, V),
    # pickling and buffers
    ("reduce", pn.ndarray_float.__reduce__, MF),
    ("pickle-dumps", pickle.dumps, C),
    ("pickle-loads", pickle.loads, PICKLED),
    ("reconstruct", pn._reconstruct, (3,), 2, RAW),
    ("reconstruct-endless-shape", pn._reconstruct, E(), 2, b""),
    ("reconstruct-mismatch", pn._reconstruct, (2,), 2, RAW),
    ("bytes", bytes, F),
    ("numpy-of-array", np.asarray, MF),
)


def describe(outcome):
    """What a run gave, in a form that tells element types and values apart."""
    if isinstance(outcome, BaseException):
        return ("raised", type(outcome), str(outcome))
    return ("returned", type(outcome), repr(outcome))


def run(function, args):
    try:
        return function(*args)
    except Exception as error:
        return error


def run_failing(function, args, n, free_lists):
    """Runs the operation with allocation n failing; then one more call into C."""
    try:
        return call_failing(n, function, *args, keep_free_arrays=free_lists == "full")
    except Exception as error:
        return error


@pytest.fixture(params=["drained", "full"])
def free_lists(request):
    # Drained before every run, so that every allocation the operation makes
    # can fail; or full, so that its arrays come from the lists.
    set_state(request.param)
    return request.param


@pytest.mark.parametrize("function, args", OPERATIONS)
def test_failed_allocation_gives_memory_error_or_the_ordinary_outcome(function, args, free_lists):
    expected = describe(run(function, args))
    quiet = 0
    n = 0
    while quiet < QUIET_RUNS:
        assert n < MAX_RUNS, "the operation never settled"
        got = run_failing(function, args, n, free_lists)
        if isinstance(got, MemoryError) and expected[1] is not MemoryError:
            quiet = 0
        else:
            assert describe(got) == expected, f"with allocation {n} failing: {got!r}"
            quiet += 1
        n += 1


@pytest.mark.parametrize("length", [1, 2, 3, 19])
def test_a_small_tuple_can_fail_to_be_allocated(length):
    items = list(range(length))
    kept = [tuple(items) for _ in range(100)]
    del kept  # into the free list, which must not serve the next one
    with pytest.raises(MemoryError):
        call_failing(0, tuple, items)


# __reduce__ makes the shape tuple, the bytes, its argument tuple and the
# outer tuple; each, failing, must give MemoryError and leave nothing behind.
REDUCED = [pytest.param(pn.array(2.5), id="0-d"), pytest.param(pn.array([1, 2, 3]), id="1-d"),
           pytest.param(pn.array([[1j, 2], [3, 4]]), id="2-d")]


def reduce_failing(a, n):
    return call_failing(n, type(a).__reduce__, a)


def failing_allocations_of_reduce(a):
    """How many allocations of a.__reduce__(), failed one at a time, give MemoryError."""
    n = 0
    while True:
        try:
            got = reduce_failing(a, n)
        except MemoryError:
            n += 1
            continue
        assert got == a.__reduce__()
        return n


@pytest.mark.parametrize("a", REDUCED)
def test_reduce_fails_at_each_of_its_allocations(a):
    # The shape tuple (none for 0-d: the empty tuple is shared), the bytes,
    # the argument tuple and the outer tuple.
    assert failing_allocations_of_reduce(a) == (3 if a.ndim == 0 else 4)


@pytest.mark.leak
@pytest.mark.parametrize("a", REDUCED)
def test_reduce_failing_leaks_nothing(a):
    for n in range(failing_allocations_of_reduce(a)):
        assert_no_leak(lambda: reduce_failing(a, n), a, raises=MemoryError, repeat=100)
