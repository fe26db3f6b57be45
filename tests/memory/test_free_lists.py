"""Arrays made from the blocks of released ones: their contents, identities,
sizes, hashes, pickles and tracebacks are those of fresh arrays, whatever the
order in which arrays of every size are made and released."""

import ctypes
import gc
import pickle
import random
import struct
import subprocess
import sys
import sysconfig
import textwrap
import tracemalloc

import numpy as np
import pytest

import pebblenum as pn
from tests.support.free_lists import drain, fill, set_state
from tests.support.leakcheck import COUNTS_BLOCKS

# A free-threaded build keeps no lists.
KEEPS_BLOCKS = not sysconfig.get_config_var("Py_GIL_DISABLED")
needs_lists = pytest.mark.skipif(not KEEPS_BLOCKS, reason="this build keeps no free lists")

NUMPY_TYPES = {int: np.int64, float: np.float64, complex: np.complex128}

# Shapes that take every block size the lists keep, for each element type,
# and some beyond them.
SHAPES = ([(), (2, 2), (3, 3), (4, 4), (2, 3), (3, 2), (2, 2, 2), (5, 5), (1, 1, 1, 1)]
          + [(n,) for n in range(23)])
KINDS = [(dtype, shape) for dtype in (int, float, complex) for shape in SHAPES]
# Blocks of 4 KiB and more, which the allocator's block holds a few bytes in
# (their elements start on a 64-byte boundary), on either side of that size.
LARGE_KINDS = [(dtype, shape) for dtype in (int, float, complex)
               for shape in [(255,), (511,), (512,), (32, 16), (2, 4, 64)]]


def values(rng, dtype, shape):
    count = int(np.prod(shape, dtype=np.int64))
    if dtype is int:
        flat = [rng.randrange(-2**63, 2**63) for _ in range(count)]
    elif dtype is float:
        flat = [rng.uniform(-1e6, 1e6) for _ in range(count)]
    else:
        flat = [complex(rng.uniform(-9, 9), rng.uniform(-9, 9)) for _ in range(count)]
    return np.array(flat, dtype=NUMPY_TYPES[dtype]).reshape(shape)


def make(expected, dtype):
    return pn.array(expected.tolist(), dtype)


def check(a, expected, dtype):
    assert a.dtype is dtype
    assert tuple(a.shape) == expected.shape
    assert bytes(a) == expected.tobytes()


@pytest.mark.parametrize("seed", range(6))
def test_arrays_made_and_released_in_any_order_keep_their_contents(seed):
    rng = random.Random(seed)
    live = {}  # id -> (array, expected, dtype)
    for _ in range(3000):
        if live and rng.random() < 0.45:
            del live[rng.choice(list(live))]
            continue
        dtype, shape = rng.choice(KINDS if rng.random() < 0.95 else LARGE_KINDS)
        expected = values(rng, dtype, shape)
        # Operators make arrays too (but give scalars for 0-d ones).
        a = -make(-expected, dtype) if shape and rng.random() < 0.3 else make(expected, dtype)
        # No block is handed out while an array holds it.
        assert id(a) not in live
        live[id(a)] = (a, expected, dtype)
        if rng.random() < 0.02:
            for a, expected, dtype in live.values():
                check(a, expected, dtype)
    for a, expected, dtype in live.values():
        check(a, expected, dtype)


@needs_lists
@pytest.mark.parametrize("dtype, shape", KINDS)
def test_a_reused_block_gives_a_fresh_array(dtype, shape):
    rng = random.Random(repr((dtype, shape)))
    drain()
    first = values(rng, dtype, shape)
    a = make(first, dtype)
    fresh = (sys.getsizeof(a), hash(a), pickle.dumps(a))
    released = id(a)
    del a
    b = make(first, dtype)
    assert (sys.getsizeof(b), hash(b), pickle.dumps(b)) == fresh
    check(b, first, dtype)
    # The block itself was taken again where the lists keep its size.
    if sys.getsizeof(b) <= object.__basicsize__ + struct.calcsize("n") + 8 * 20:
        assert id(b) == released
    second = values(rng, dtype, shape)
    c = make(second, dtype)
    assert id(c) != id(b)
    check(b, first, dtype)
    check(c, second, dtype)


@pytest.mark.parametrize("dtype", [int, float, complex])
@pytest.mark.parametrize("shape", [(3,), (3, 3), ()])
def test_released_while_a_buffer_export_holds_it(dtype, shape):
    expected = values(random.Random(1), dtype, shape)
    a = make(expected, dtype)
    view, array_view = memoryview(a), np.asarray(a)
    kept = id(a)
    del a
    others = [make(-expected, dtype) for _ in range(200)]
    assert kept not in {id(o) for o in others}
    assert view.tobytes() == expected.tobytes()
    assert (array_view == expected).all()
    view.release()
    others += [make(-expected, dtype) for _ in range(200)]
    assert kept not in {id(o) for o in others}
    assert (array_view == expected).all()


@pytest.mark.parametrize("dtype", [int, float, complex])
def test_released_while_an_iterator_holds_it(dtype):
    expected = values(random.Random(2), dtype, (4, 3))
    rows = iter(make(expected, dtype))
    first = next(rows)
    others = [make(-expected[0], dtype) for _ in range(200)]
    del others
    rest = list(rows)
    for row, want in zip([first, *rest], expected):
        check(row, want, dtype)
    # The rows of a matrix are arrays of their own, made from the lists too.
    assert len({id(r) for r in [first, *rest]}) == 4


class Releasing:
    """Releases its arrays, and makes and keeps others, when it goes."""

    made = []

    def __init__(self, arrays):
        self.arrays = arrays

    def __del__(self):
        self.arrays.clear()
        Releasing.made.append([pn.zeros(3) + 1.5, pn.ones((3, 3), complex) * 2j, -pn.array([7, 8])])


def test_released_from_the_del_of_another_object():
    Releasing.made.clear()
    for _ in range(50):
        holder = Releasing([pn.zeros(3), pn.ones((3, 3), complex), pn.array([1, 2])])
        cycle = Releasing([pn.zeros(3) - 2.0])
        cycle.self = cycle
        a = pn.zeros(3) + 4.0
        del holder, cycle  # the first goes now, the second in a collection
        b = a + 1.0
        gc.collect()
        check(a, np.full(3, 4.0), float)
        check(b, np.full(3, 5.0), float)
    ids = set()
    for triple in Releasing.made:
        check(triple[0], np.full(3, 1.5), float)
        check(triple[1], np.full((3, 3), 2j), complex)
        check(triple[2], np.array([-7, -8]), int)
        ids.update(id(x) for x in triple)
    assert len(ids) == 3 * len(Releasing.made) == 300
    Releasing.made.clear()


class DropsArrays:
    """A number whose conversion releases arrays and makes new ones of the
    size being built, while an array is being made from it."""

    pool = []

    def __init__(self, value):
        self.value = value

    def __float__(self):
        DropsArrays.pool.clear()
        DropsArrays.pool.extend(pn.zeros(3) - 1.0 for _ in range(5))
        return self.value


def test_arrays_made_and_released_while_one_is_being_built():
    DropsArrays.pool.extend(pn.zeros(3) for _ in range(5))
    a = pn.array([DropsArrays(1.5), DropsArrays(2.5), DropsArrays(3.5)])
    check(a, np.array([1.5, 2.5, 3.5]), float)
    assert id(a) not in {id(p) for p in DropsArrays.pool}
    for p in DropsArrays.pool:
        check(p, np.full(3, -1.0), float)
    DropsArrays.pool.clear()


@needs_lists
@pytest.mark.parametrize("dtype, shape", [(float, (3,)), (int, (3, 3)), (complex, (2,)), (float, ())])
def test_tracemalloc_attributes_a_reused_block_to_where_it_is_made(dtype, shape):
    def made_here():
        return pn.zeros(shape, dtype)

    tracemalloc.start()
    try:
        drain()
        released = pn.zeros(shape, dtype)
        released_id = id(released)
        del released
        a = made_here()
        assert id(a) == released_id
        frame = tracemalloc.get_object_traceback(a)[0]
        assert frame.filename == __file__
        assert frame.lineno == made_here.__code__.co_firstlineno + 1
    finally:
        tracemalloc.stop()


@needs_lists
def test_the_lists_are_bounded():
    drain()
    for shape in [(3,), (3, 3), (2, 2)]:
        arrays = [pn.zeros(shape) for _ in range(5000)]
        del arrays
    assert 0 < drain() < 1000
    assert drain() == 0


@needs_lists
def test_nothing_is_kept_once_the_interpreter_exits():
    # This exit handler, registered before pebblenum's, runs after it.
    script = textwrap.dedent("""
        import atexit
        held = []

        def after_pebblenum():
            import pebblenum
            held.clear()
            print(pebblenum._clear_free_lists(), end=" ")
            released = [pebblenum.zeros(3) for _ in range(10)]
            del released
            print(pebblenum._clear_free_lists())

        atexit.register(after_pebblenum)
        import pebblenum
        held.extend(pebblenum.zeros(3) for _ in range(10))
        released = [pebblenum.zeros(3) for _ in range(10)]
        del released
    """)
    result = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=60)
    assert result.returncode == 0, result.stderr
    assert result.stdout == "0 0\n"


F3, G3 = pn.array([1.5, -2.25, 3.125]), pn.array([0.5, 4.0, -1.75])
I3 = pn.array([1, -2, 3])
M33 = pn.array([[1.5, -2.25, 3.125], [0.5, 4.0, -1.75], [2.5, -0.125, 6.0]])
C22 = pn.array([[1j, 2], [3, 4 - 1j]])
M55 = pn.ones((5, 5))
TRIPLE = (1.5, -2.25, 3.125)

OPERATIONS = {
    "a + b": lambda: F3 + G3,
    "-a": lambda: -F3,
    "a * 2.0": lambda: F3 * 2.0,
    "int a + b": lambda: I3 + I3,
    "dot 3x3": lambda: pn.dot(M33, M33),
    "array of a tuple": lambda: pn.array(TRIPLE),
    "rows of a 3x3": lambda: [r for r in M33],
    "complex 2x2": lambda: C22 * C22 - 1,
    "beyond the lists": lambda: M55 + M55,
    "transpose": lambda: M33.transpose(),
    "pickle": lambda: pickle.loads(pickle.dumps(M33)),
}


@pytest.mark.leak
@pytest.mark.parametrize("state", ["drained", "full"])
@pytest.mark.parametrize("name", OPERATIONS)
def test_no_leak_with_the_lists_drained_and_full(no_leak, name, state):
    set_state(state)
    no_leak(OPERATIONS[name], F3, M33, TRIPLE, repeat=500)


@pytest.mark.leak
@pytest.mark.skipif(not COUNTS_BLOCKS, reason="the allocator counts no blocks")
@pytest.mark.parametrize("state", ["drained", "full"])
def test_the_leak_checker_still_sees_leaked_arrays(no_leak, state):
    leak_one = ctypes.PYFUNCTYPE(None, ctypes.py_object)(("Py_IncRef", ctypes.pythonapi))
    set_state(state)
    with pytest.raises(AssertionError, match="blocks leaked"):
        no_leak(lambda: leak_one(pn.zeros(3)), repeat=500)
    drain()
