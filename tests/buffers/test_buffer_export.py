"""Read-only, zero-copy export of the elements through the buffer protocol."""

import ctypes
import gc
import hashlib
import io
import struct
import sys

import numpy as np
import pytest

import pebblenum as pn

from tests.support.bufferapi import (PyBUF_ANY_CONTIGUOUS, PyBUF_C_CONTIGUOUS, PyBUF_F_CONTIGUOUS, PyBUF_FORMAT,
                                     PyBUF_FULL_RO, PyBUF_INDIRECT, PyBUF_ND, PyBUF_SIMPLE, PyBUF_STRIDES,
                                     PyBUF_WRITABLE, Py_buffer, get_buffer, release_buffer)

HEADER = object.__basicsize__ + struct.calcsize("n")  # the interpreter's object header and the size word


def data_address(a):
    """Where the elements of an array start: after its header and shape words."""
    itemsize = 16 if a.dtype is complex else 8
    shape_slots = 0 if a.ndim < 2 else -(-8 * a.ndim // itemsize)
    return id(a) + HEADER + itemsize * shape_slots


def ssizes(address, n):
    return list((ctypes.c_ssize_t * n).from_address(address)) if address else None


@pytest.mark.parametrize("a, fmt, itemsize, shape", [
    (pn.array([[1, 2, 3], [4, 5, 6]]), "l", 8, (2, 3)),
    (pn.array([1.0, 2.0, 3.0]), "d", 8, (3,)),
    (pn.array([1j, 2]), "Zd", 16, (2,)),
    (pn.array(3), "l", 8, ()),
    (pn.array(np.arange(24.0).reshape(2, 3, 4), complex), "Zd", 16, (2, 3, 4)),
])
def test_memoryview(a, fmt, itemsize, shape):
    m = memoryview(a)
    assert (m.format, m.itemsize, m.shape, m.ndim, m.readonly) == (fmt, itemsize, shape, len(shape), True)
    assert m.nbytes == a.size * itemsize
    assert m.c_contiguous
    if fmt != "Zd":  # memoryview cannot unpack complex items
        expected = np.array(a).tolist()
        assert m.tolist() == expected


def test_memoryview_of_2d_int_array():
    m = memoryview(pn.array([[1, 2, 3], [4, 5, 6]]))
    assert m.strides == (24, 8)
    assert m.tolist() == [[1, 2, 3], [4, 5, 6]]
    assert m[1, 2] == 6


@pytest.mark.parametrize("a", [pn.array([]), pn.zeros((0, 3), int), pn.zeros((2, 0), float)])
def test_empty_arrays_export_strides_equal_to_shape(a):
    m = memoryview(a)
    assert m.nbytes == 0 and m.shape == a.shape
    assert m.strides == m.shape
    assert m.tolist() == np.zeros(a.shape).tolist()
    for b in (a, pn.array(a, complex)):
        n = np.asarray(b)
        assert n.shape == b.shape and n.size == 0


@pytest.mark.parametrize("a", [
    pn.array(5), pn.array([1.5, -2.5]), pn.array([[1, 2], [3, 4]]),
    pn.array(np.arange(8).reshape(2, 2, 2), complex), pn.array([[1j]]),
])
def test_numpy_shares_the_elements_read_only(a):
    n = np.asarray(a)
    assert n.__array_interface__["data"][0] == data_address(a)
    assert n.shape == a.shape
    assert n.dtype == {int: np.int64, float: np.float64, complex: np.complex128}[a.dtype]
    assert not n.flags.writeable
    with pytest.raises(ValueError):
        n[...] = 0
    assert pn.array(n) == a


def test_bytes_is_native_row_major_storage():
    assert bytes(pn.array([[1, -2], [3, 2**62]])) == struct.pack("=4q", 1, -2, 3, 2**62)
    assert bytes(pn.array([-0.0, 1.5])) == struct.pack("=2d", -0.0, 1.5)
    assert bytes(pn.array([1 + 2j, complex(0.0, -3.0)])) == struct.pack("=4d", 1, 2, 0, -3)
    assert bytes(pn.array(7)) == struct.pack("=q", 7)


def test_simple_consumers_read_the_bytes():
    a = pn.array([[1.0, 2.0], [3.0, 4.0]])
    assert hashlib.sha256(a).digest() == hashlib.sha256(bytes(a)).digest()
    f = io.BytesIO()
    f.write(a)
    assert f.getvalue() == bytes(a)


def test_memoryview_cannot_write():
    a = pn.array([1, 2, 3])
    with pytest.raises(TypeError):
        memoryview(a)[0] = 9
    assert a == (1, 2, 3)


def test_writable_request_is_refused():
    a = pn.array([1, 2, 3])
    with pytest.raises(TypeError, match="read-write bytes-like"):  # argument parsing rewords it
        io.BytesIO(b"\xff" * 24).readinto(a)
    assert a == (1, 2, 3)
    with pytest.raises(BufferError):
        get_buffer(a, ctypes.byref(Py_buffer()), PyBUF_WRITABLE)


@pytest.mark.parametrize("a", [pn.array(1), pn.array([1.0]), pn.zeros((2, 2))])
def test_fortran_request_is_refused(a):
    view = Py_buffer()
    view.obj = 1234
    with pytest.raises(BufferError, match=r"^Pebblenums are not Fortran contiguous\.$"):
        get_buffer(a, ctypes.byref(view), PyBUF_F_CONTIGUOUS | PyBUF_FORMAT)
    assert view.obj is None


def request(a, flags):
    view = Py_buffer()
    assert get_buffer(a, ctypes.byref(view), flags) == 0
    try:
        assert view.obj == id(a)
        return {
            "buf": view.buf, "len": view.len, "itemsize": view.itemsize, "readonly": view.readonly,
            "ndim": view.ndim, "format": view.format, "shape": view.shape, "strides": view.strides,
            "suboffsets": view.suboffsets, "internal": view.internal,
            "shape_values": ssizes(view.shape, view.ndim),
        }
    finally:
        release_buffer(ctypes.byref(view))


@pytest.mark.parametrize("flags", [PyBUF_SIMPLE, PyBUF_FORMAT, PyBUF_ND, PyBUF_STRIDES, PyBUF_C_CONTIGUOUS,
                                   PyBUF_ANY_CONTIGUOUS, PyBUF_INDIRECT, PyBUF_FULL_RO])
@pytest.mark.parametrize("a", [pn.array([1, 2, 3]), pn.zeros((2, 3), complex), pn.array(2.5), pn.array([])])
def test_view_fields_point_into_the_array(a, flags):
    v = request(a, flags)
    itemsize = 16 if a.dtype is complex else 8
    assert v["buf"] == data_address(a)
    assert (v["len"], v["itemsize"], v["readonly"]) == (a.size * itemsize, itemsize, 1)
    assert v["format"] == ({int: b"l", float: b"d", complex: b"Zd"}[a.dtype] if flags & PyBUF_FORMAT else None)
    assert v["suboffsets"] is None and v["internal"] is None
    if not flags & PyBUF_ND:
        assert (v["ndim"], v["shape"], v["strides"]) == (0, None, None)
        return
    assert v["ndim"] == a.ndim
    if a.ndim == 0:
        assert v["shape"] is None
    else:
        # A 1-d array's length is its size word; other shapes follow the header.
        assert v["shape"] == id(a) + (HEADER - 8 if a.ndim == 1 else HEADER)
        assert tuple(v["shape_values"]) == a.shape
    assert v["strides"] == (v["shape"] if a.size == 0 else None)


def test_view_keeps_array_alive():
    a = pn.array([[1.5, 2.5], [3.5, 4.5]])
    base = sys.getrefcount(a)
    m = memoryview(a)
    assert sys.getrefcount(a) == base + 1
    del a
    gc.collect()
    pn.zeros((2, 2))  # would reuse the block if it had been freed
    assert m.tolist() == [[1.5, 2.5], [3.5, 4.5]]
    assert m.obj == ((1.5, 2.5), (3.5, 4.5))
    n = np.asarray(m.obj)
    m.release()
    assert n.tolist() == [[1.5, 2.5], [3.5, 4.5]]


def test_released_view_gives_back_its_reference():
    a = pn.array([1, 2])
    base = sys.getrefcount(a)
    with memoryview(a) as m:
        assert m[1] == 2
    assert sys.getrefcount(a) == base
    n = np.asarray(a)
    assert sys.getrefcount(a) > base
    del n
    assert sys.getrefcount(a) == base
