"""The attributes dtype, ndim, size and shape, and __sizeof__.
"""

import math
import struct
import sys

import pytest

import pebblenum as pn
from tests.support.array_contents import shape_of, values


I, F, C = pn.ndarray_int, pn.ndarray_float, pn.ndarray_complex


# ---------------------------------------------------------------------------
# Attributes

@pytest.mark.parametrize("a, dtype", [
    (pn.array(1), int), (pn.array([1.0]), float), (pn.array([[1j]]), complex),
    (pn.zeros(0, int), int), (pn.zeros(0), float), (pn.zeros(0, complex), complex),
])
def test_dtype_is_the_builtin_type(a, dtype):
    assert a.dtype is dtype


@pytest.mark.parametrize("shape", [(), (5,), (0,), (2, 3), (0, 3), (3, 0), (2, 1, 4), (1,) * 16, (2, 0, 1 << 40)])
@pytest.mark.parametrize("dtype", [int, float, complex])
def test_ndim_size_shape(shape, dtype):
    a = pn.zeros(shape, dtype)
    assert a.ndim == len(shape)
    assert a.size == math.prod(shape)
    assert type(a.ndim) is int and type(a.size) is int
    s = a.shape
    assert type(s) is I
    assert s.ndim == 1 and s.size == len(shape)
    assert values(s) == list(shape)
    assert a.shape is not s


def test_shape_of_a_zero_dimensional_array_is_empty():
    s = pn.array(7).shape
    assert repr(s) == "array([])"
    assert type(s) is I


def test_shape_of_a_vector_holds_its_length():
    assert repr(pn.array([1, 2, 3, 4, 5]).shape) == "array([5])"


HEADER = object.__basicsize__ + struct.calcsize("n")  # the interpreter's object header and the size word


@pytest.mark.parametrize("a, nbytes", [
    (pn.array(5), HEADER + 8),
    (pn.array(5.0), HEADER + 8),
    (pn.array(5j), HEADER + 16),
    (pn.array([1, 2, 3, 4, 5]), HEADER + 8 * 5),
    (pn.zeros(0, int), HEADER),
    (pn.zeros(0, complex), HEADER),
    (pn.zeros((2, 3), int), HEADER + 8 * (2 + 6)),
    (pn.zeros((2, 3)), HEADER + 8 * (2 + 6)),
    (pn.zeros((2, 3), complex), HEADER + 16 * (1 + 6)),
    (pn.zeros((2, 2, 2), complex), HEADER + 16 * (2 + 8)),
    (pn.zeros((2, 2, 2)), HEADER + 8 * (8 + 3)),
    (pn.zeros((0, 3), complex), HEADER + 16),
    (pn.zeros((1,) * 16, complex), HEADER + 16 * (1 + 8)),
    (pn.zeros((1,) * 15, complex), HEADER + 16 * (1 + 8)),
    (pn.zeros((1,) * 16, int), HEADER + 8 * (1 + 16)),
    (pn.matrix(5j), HEADER + 16 * (1 + 1)),
])
def test_sizeof(a, nbytes):
    assert a.__sizeof__() == nbytes
    assert sys.getsizeof(a) == nbytes


@pytest.mark.parametrize("ndim", range(17))
@pytest.mark.parametrize("dtype, itemsize", [(int, 8), (float, 8), (complex, 16)])
def test_sizeof_formula(ndim, dtype, itemsize):
    shape = (2,) * ndim
    slots = 0 if ndim < 2 else -(-8 * ndim // itemsize)
    assert pn.zeros(shape, dtype).__sizeof__() == HEADER + itemsize * (2**ndim + slots)


def test_sizeof_takes_no_argument():
    with pytest.raises(TypeError):
        pn.zeros(2).__sizeof__(1)


@pytest.mark.parametrize("name", ["dtype", "ndim", "size", "shape"])
def test_attributes_are_read_only(name):
    a = pn.zeros((2, 3))
    with pytest.raises(AttributeError, match="not writable"):
        setattr(a, name, 1)
    with pytest.raises(AttributeError):
        delattr(a, name)
    assert shape_of(a) == (2, 3)


def test_arrays_take_no_new_attributes():
    with pytest.raises(AttributeError):
        pn.zeros(2).anything = 1


@pytest.mark.parametrize("cls", [I, F, C])
def test_attributes_are_descriptors_of_the_types(cls):
    for name in ["dtype", "ndim", "size", "shape"]:
        assert name in dir(cls)
        assert type(getattr(cls, name)).__name__ == "getset_descriptor"
    assert "__sizeof__" in vars(cls)
