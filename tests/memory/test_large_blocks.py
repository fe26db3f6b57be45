"""Blocks of large arrays, whose elements start on a 64-byte boundary a few
bytes into what the allocator gives: their contents, sizes, tracebacks and
release, on both sides of the size (4 KiB) from which they are laid out so.
(Large and small arrays made and released in any order: test_free_lists.)"""

import struct
import sys
import tracemalloc

import numpy as np
import pytest

import pebblenum as pn

NUMPY_TYPES = {int: np.int64, float: np.float64, complex: np.complex128}
ITEM = {int: 8, float: 8, complex: 16}
HEADER = object.__basicsize__ + struct.calcsize("n")  # the interpreter's object header and the size word

# Slots of just below, at and above 4 KiB, and over 4 MiB (huge pages).
SHAPES = [(511,), (512,), (513,), (256,), (257,), (32, 16), (2, 4, 64), (3, 3, 3, 19), (1, 1, 700),
          (2**19 + 3,), (1024, 513)]
KINDS = [(dtype, shape) for dtype in (int, float, complex) for shape in SHAPES]


def shape_bytes(shape, dtype):
    """The bytes the shape entries of a matrix take, whole elements."""
    if len(shape) < 2:
        return 0
    return -(-8 * len(shape) // ITEM[dtype]) * ITEM[dtype]


def address(a):
    return np.asarray(memoryview(a)).ctypes.data


def expected_values(dtype, shape, seed=0):
    rng = np.random.default_rng(seed)
    if dtype is int:
        flat = rng.integers(-2**63, 2**63 - 1, size=shape, dtype=np.int64)
    elif dtype is float:
        flat = rng.normal(size=shape)
    else:
        flat = rng.normal(size=shape) + 1j * rng.normal(size=shape)
    return flat.astype(NUMPY_TYPES[dtype])


@pytest.mark.parametrize("dtype, shape", KINDS)
def test_large_elements_start_on_a_64_byte_boundary(dtype, shape):
    expected = expected_values(dtype, shape)
    for a in (pn.array(expected), pn.zeros(shape, dtype), -pn.array(expected),
              pn.array(expected).reshape(shape)):
        slot_bytes = shape_bytes(shape, dtype) + ITEM[dtype] * expected.size
        assert sys.getsizeof(a) == HEADER + slot_bytes
        if slot_bytes >= 4096:
            assert address(a) % 64 == 0
    a = pn.array(expected)
    assert bytes(a) == expected.tobytes()
    assert (np.asarray(a * 2) == expected * 2).all()


@pytest.mark.parametrize("shape", [(300,), (20, 20), (3, 3, 30)])
def test_tracemalloc_follows_a_large_array(shape):
    def made_here():
        return pn.ones(shape, complex)

    tracemalloc.start()
    try:
        made_here()  # the first call under tracing allocates for itself
        before = tracemalloc.get_traced_memory()[0]
        a = made_here()
        made = tracemalloc.get_traced_memory()[0]
        del a
        released = tracemalloc.get_traced_memory()[0]
        # The whole block, and its padding, is traced, and comes back.
        block = HEADER + shape_bytes(shape, complex) + 16 * int(np.prod(shape))
        assert block < made - before <= block + 64
        for _ in range(50):
            a = made_here()
            del a
        assert tracemalloc.get_traced_memory()[0] - released < 256
        a = made_here()
        frame = tracemalloc.get_object_traceback(a)[0]
        assert frame.filename == __file__
        assert frame.lineno == made_here.__code__.co_firstlineno + 1
    finally:
        tracemalloc.stop()


def test_large_arrays_outlive_tracing_and_predate_it():
    # Made before tracing and released during it, and the other way round.
    old = pn.ones(600)
    tracemalloc.start()
    try:
        before = tracemalloc.get_traced_memory()[0]
        del old
        assert tracemalloc.get_traced_memory()[0] <= before
        new = pn.ones(600)
    finally:
        tracemalloc.stop()
    assert bytes(new) == np.ones(600).tobytes()
    del new
