import math
import sys

import numpy as np
import pytest

import pebblenum as pn
from array_contents import shape_of, values

I, F, C = pn.ndarray_int, pn.ndarray_float, pn.ndarray_complex


# ---------------------------------------------------------------------------
# Text representation

@pytest.mark.parametrize("a, r, s", [
    (pn.array(5), "array(5)", "5"),
    (pn.array(-5), "array(-5)", "-5"),
    (pn.array(2.5), "array(2.5)", "2.5"),
    (pn.array(1 + 2j), "array((1+2j))", "(1+2j)"),
    (pn.array([1, 2, 3]), "array([1, 2, 3])", "[1 2 3]"),
    (pn.array([7]), "array([7])", "[7]"),
    (pn.array([]), "array([])", "[]"),
    (pn.zeros((0, 3)), "array([])", "[]"),
    (pn.zeros((0, 2, 2), complex), "array([])", "[]"),
    (pn.array([[1, 2], [3, 4]]), "array([[1, 2],\n       [3, 4]])", "[[1 2]\n [3 4]]"),
    (pn.array([[[1, 2], [3, 4]], [[5, 6], [7, 8]]]),
     "array([[[1, 2],\n        [3, 4]],\n       [[5, 6],\n        [7, 8]]])",
     "[[[1 2]\n  [3 4]]\n [[5 6]\n  [7 8]]]"),
    (pn.zeros((2, 0)), "array([[],\n       []])", "[[]\n []]"),
    (pn.zeros((1, 0)), "array([[]])", "[[]]"),
    (pn.zeros((2, 1, 0)), "array([[[]],\n       [[]]])", "[[[]]\n [[]]]"),
    (pn.array([1.0, 2.5]), "array([1.0, 2.5])", "[1.0 2.5]"),
    (pn.array([1 + 2j, 3j]), "array([(1+2j), 3j])", "[(1+2j) 3j]"),
    (pn.array([math.nan, math.inf, -math.inf]), "array([nan, inf, -inf])", "[nan inf -inf]"),
    (pn.array([-0.0, 1e300, 5e-324, 0.1]), "array([-0.0, 1e+300, 5e-324, 0.1])", "[-0.0 1e+300 5e-324 0.1]"),
    (pn.array([-2**63, 2**63 - 1]), "array([-9223372036854775808, 9223372036854775807])",
     "[-9223372036854775808 9223372036854775807]"),
    (pn.array([complex(math.nan, -0.0)]), "array([(nan-0j)])", "[(nan-0j)]"),
    (pn.matrix(3), "array([[3]])", "[[3]]"),
    (pn.array([[1], [2], [3]]), "array([[1],\n       [2],\n       [3]])", "[[1]\n [2]\n [3]]"),
])
def test_texts(a, r, s):
    assert repr(a) == r
    assert str(a) == s


def nested_text(x, depth, element_to_text, separator, indent):
    """An independent, recursive formatter for nested lists."""
    if not isinstance(x, list):
        return element_to_text(x)
    parts = [nested_text(y, depth + 1, element_to_text, separator, indent) for y in x]
    if x and isinstance(x[0], list):
        joint = separator + "\n " + indent + " " * depth
    else:
        joint = separator + " "
    return "[" + joint.join(parts) + "]"


def expected_texts(src):
    nested = src.tolist()
    r = "array(" + nested_text(nested, 0, repr, ",", "      ") + ")"
    s = nested_text(nested, 0, str, "", "")
    return r, s


SHAPES = [(), (1,), (4,), (0,), (2, 3), (3, 1), (1, 3), (0, 4), (4, 0), (2, 3, 4), (3, 0, 2), (2, 2, 0),
          (1, 2, 1, 2), (2, 1, 2, 1, 2), (1,) * 16, (2,) + (1,) * 15, (1,) * 15 + (3,), (1,) * 7 + (2,) + (1,) * 8,
          (2, 2, 2, 2, 2), (1, 0, 3)]


@pytest.mark.parametrize("shape", SHAPES, ids=str)
@pytest.mark.parametrize("kind", ["int", "float", "complex"])
def test_texts_match_a_recursive_formatter(shape, kind):
    n = math.prod(shape)
    base = np.arange(n, dtype=np.int64) * 37 - 50
    src = {"int": base, "float": base / 8, "complex": base / 4 + 1j * base[::-1]}[kind].reshape(shape)
    a = pn.array(src)
    r, s = expected_texts(src)
    assert repr(a) == r
    assert str(a) == s


def test_text_of_every_dimension_count():
    for ndim in range(17):
        a = pn.zeros((1,) * ndim, int)
        assert repr(a) == "array(" + "[" * ndim + "0" + "]" * ndim + ")"
        assert str(a) == "[" * ndim + "0" + "]" * ndim


def test_text_of_long_arrays_grows_its_buffer():
    n = 5000
    a = pn.array([0.1] * n)
    assert repr(a) == "array([" + ", ".join(["0.1"] * n) + "])"
    assert str(pn.zeros((n, 1), int)) == "[" + "\n ".join(["[0]"] * n) + "]"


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


@pytest.mark.parametrize("a, nbytes", [
    (pn.array(5), 32),
    (pn.array(5.0), 32),
    (pn.array(5j), 40),
    (pn.array([1, 2, 3, 4, 5]), 64),
    (pn.zeros(0, int), 24),
    (pn.zeros(0, complex), 24),
    (pn.zeros((2, 3), int), 88),
    (pn.zeros((2, 3)), 88),
    (pn.zeros((2, 3), complex), 136),
    (pn.zeros((2, 2, 2), complex), 184),
    (pn.zeros((2, 2, 2)), 24 + 8 * (8 + 3)),
    (pn.zeros((0, 3), complex), 24 + 16),
    (pn.zeros((1,) * 16, complex), 24 + 16 * (1 + 8)),
    (pn.zeros((1,) * 15, complex), 24 + 16 * (1 + 8)),
    (pn.zeros((1,) * 16, int), 24 + 8 * (1 + 16)),
    (pn.matrix(5j), 24 + 16 * (1 + 1)),
])
def test_sizeof(a, nbytes):
    assert a.__sizeof__() == nbytes
    assert sys.getsizeof(a) == nbytes


@pytest.mark.parametrize("ndim", range(17))
@pytest.mark.parametrize("dtype, itemsize", [(int, 8), (float, 8), (complex, 16)])
def test_sizeof_formula(ndim, dtype, itemsize):
    shape = (2,) * ndim
    slots = 0 if ndim < 2 else -(-8 * ndim // itemsize)
    assert pn.zeros(shape, dtype).__sizeof__() == 24 + itemsize * (2**ndim + slots)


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
