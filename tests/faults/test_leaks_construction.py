"""Construction paths repeated many times must not leak blocks or references."""
import ctypes

import numpy as np
import pytest

import pebblenum as pn
from tests.support.leakcheck import assert_no_leak
from tests.support.numberlike import IntOnly, NotIterable, RaisingNumber, ShrinkingIndex
from tests.support.rawview import RawView, doubles

pytestmark = pytest.mark.leak


class Exporter:
    def __init__(self, src, items=(7, 8)):
        self.src, self.items = src, list(items)

    def __buffer__(self, flags):
        return memoryview(self.src)

    def __getitem__(self, i):
        return self.items[i]

    def __len__(self):
        return len(self.items)


class Picky(Exporter):
    """Refuses the first buffer requests, which lack the indirect bit."""

    def __buffer__(self, flags):
        if not flags & 0x100:
            raise BufferError("not with these flags")
        return super().__buffer__(flags)


def nested(depth, leaf=1):
    for _ in range(depth):
        leaf = [leaf]
    return leaf


def complex_array():
    return pn.array([1j, 2])


def raw_view(*fields, **layout):
    raw = RawView(*fields, **layout)
    RAW_VIEWS.append(raw)  # its memory must outlive the view
    return raw.view


RAW_VIEWS = []
ROWS = [(ctypes.c_long * 2)(1, 2), (ctypes.c_long * 2)(3, 4)]
ROW_POINTERS = (ctypes.c_void_p * 2)(*[ctypes.addressof(r) for r in ROWS])


# name: (function, argument tuple, expected exception or None)
CASES = {
    # nested sequences
    "irregular shape": (pn.array, ([[1, 2], [3]],), ValueError),
    "irregular shape deep": (pn.array, ([[[1, 2], [3, 4]], [[5, 6], [7]]],), ValueError),
    "irregular depth": (pn.array, ([[1, 2], 3],), ValueError),
    "irregular depth inner": (pn.array, ([[[], [], []], [1, 2, 3]],), ValueError),
    "not a number": (pn.array, ([None, 1],), TypeError),
    "too many dimensions": (pn.array, (nested(17),), ValueError),
    "string nesting": (pn.array, (["abc", "def"],), TypeError),
    "not iterable inside": (pn.array, ([[1, 2], NotIterable()],), TypeError),
    "every retry fails": (pn.array, ([1, 2.5, [3]],), TypeError),
    "retry fails in a row": (pn.array, ([[1, 2.5], [3, [4]]],), TypeError),
    "conversion raises": (pn.array, ([1, RaisingNumber()],), Exception),
    "int only": (pn.array, ([IntOnly(2)],), TypeError),
    "requested type fails": (pn.array, ([1, None], int), TypeError),
    "requested type overflows": (pn.array, ([1, 2**70], int), OverflowError),
    "retry to float": (pn.array, ([[1, 2], [3, 4.5]],), None),
    "retry to complex": (pn.array, ([1, 2.5, 3j],), None),
    "matrix of 3-d list": (pn.matrix, ([[[1]]],), ValueError),
    "matrix of a vector": (pn.matrix, ([1, 2.5],), None),
    "zero-d numpy in list": (pn.array, ([np.array(1.0)],), TypeError),
    # scalars
    "not array-like": (pn.array, (object(),), TypeError),
    "scalar too large": (pn.array, (2**70,), TypeError),
    "scalar too large as int": (pn.array, (2**70, int), OverflowError),
    "scalar raises": (pn.array, (RaisingNumber(),), Exception),
    "scalar as matrix": (pn.matrix, (2.5, complex), None),
    # arrays of this module
    "complex array to int": (pn.array, (complex_array(), int), TypeError),
    "complex array to float matrix": (pn.matrix, (complex_array(), float), TypeError),
    "matrix of 3-d array": (pn.matrix, (pn.zeros((1, 1, 1)),), ValueError),
    "array conversion": (pn.array, (pn.zeros((2, 3), int), complex), None),
    # buffers
    "complex buffer to int": (pn.array, (np.array([1j, 2j]), int), TypeError),
    "buffer overflow midway": (pn.array, (np.array([1.0, 2.0, 1e19]), int), OverflowError),
    "unsigned overflow midway": (pn.array, (np.array([1, 2**63], dtype=np.uint64),), OverflowError),
    "buffer too many dimensions": (pn.array, (np.zeros((1,) * 17),), ValueError),
    "buffer matrix of 3-d": (pn.matrix, (np.zeros((1, 2, 1)),), ValueError),
    "strided buffer": (pn.array, (np.arange(12.0).reshape(3, 4)[::-1, ::2],), None),
    "refused format": (pn.array, (np.array([1, 2], dtype=">i4"),), None),
    "refused format fails as sequence": (pn.array, (Exporter(np.array([1.0], ">f8"), [None]),), TypeError),
    "refused requests": (pn.array, (Picky(np.array([1.5, 2.5])),), None),
    "python exporter": (pn.array, (Exporter(np.array([[1, 2]])), complex), None),
    "inconsistent exporter": (pn.array, (raw_view(doubles(1, 2), "d", 8, [4], 16),), BufferError),
    "wrong item size": (pn.array, (raw_view(doubles(1, 2), "d", 4, [2], 8), int), BufferError),
    "indirect layout": (pn.matrix, (raw_view(ROW_POINTERS, "l", 8, [2, 2], 32, strides=[8, 8], suboffsets=[0, -1]),),
                        None),
    # factories
    "invalid dtype": (pn.zeros, (3, "int"), TypeError),
    "invalid dtype array": (pn.array, ([1, 2], bool), TypeError),
    "negative dimension": (pn.zeros, ((2, -1),), ValueError),
    "shape too long": (pn.ones, ([1] * 17,), ValueError),
    "shape item not integer": (pn.zeros, ((2, 2.5),), TypeError),
    "shape item raises": (pn.zeros, ((2, RaisingNumber()),), Exception),
    "shape not iterable": (pn.zeros, (NotIterable(),), TypeError),
    "array too big": (pn.zeros, ((2**62, 4),), ValueError),
    "bytes unobtainable": (pn.zeros, (2**62, complex), MemoryError),
    "identity negative": (pn.identity, (-1,), ValueError),
    "identity too big": (pn.identity, (2**40, int), ValueError),
    "identity not integer": (pn.identity, (2.0,), TypeError),
    "ones": (pn.ones, ((2, 3), complex), None),
    "identity": (pn.identity, (4,), None),
}


def objects_within(obj, found=None):
    """obj and, for lists and tuples, everything inside."""
    found = [] if found is None else found
    if all(x is not obj for x in found):
        found.append(obj)
        if isinstance(obj, (list, tuple)):
            for x in obj:
                objects_within(x, found)
    return found


@pytest.mark.parametrize("name", CASES)
def test_no_leak(name):
    function, args, exc = CASES[name]
    assert_no_leak(lambda: function(*args), *objects_within(args), raises=exc)


def test_list_changed_during_reading_does_not_leak():
    def make():
        row = [1, 2, 3]
        row[0] = ShrinkingIndex(row)
        return row
    assert_no_leak(lambda: pn.array(make()), raises=ValueError)


@pytest.mark.parametrize("a", [pn.zeros((2, 3)), pn.array([[1j, 2]]), pn.array(5)], ids=["float", "complex", "int0d"])
def test_text_and_attributes_do_not_leak(a):
    assert_no_leak(lambda: (repr(a), str(a), a.shape, a.dtype, a.size, a.ndim, a.__sizeof__()), a)
