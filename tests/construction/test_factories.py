import sys

import numpy as np
import pytest

import pebblenum as pn
from tests.support.array_contents import check, shape_of, values
from tests.support.numberlike import Failing, IndexOnly, NotIterable, RaisingNumber

I, F, C = pn.ndarray_int, pn.ndarray_float, pn.ndarray_complex
CLASSES = {int: I, float: F, complex: C, None: F}
NEGATIVE = "^Negative dimensions are not allowed.$"
TOO_BIG = "^Array would be too big.$"
MAX = sys.maxsize


@pytest.mark.parametrize("shape, expected_shape", [
    (3, (3,)),
    (0, (0,)),
    (True, (1,)),
    ((), ()),
    ([], ()),
    ((2, 3), (2, 3)),
    ([2, 0], (2, 0)),
    ((0, 3), (0, 3)),
    ((1,) * 16, (1,) * 16),
    ((2, 1, 3), (2, 1, 3)),
    (np.int64(2), (2,)),
    (IndexOnly(4), (4,)),
    ((IndexOnly(2), np.uint8(3)), (2, 3)),
    (np.array([2, 3]), (2, 3)),
    (range(1, 4), (1, 2, 3)),
])
@pytest.mark.parametrize("dtype", [..., int, float, complex, None])
@pytest.mark.parametrize("name, fill", [("zeros", 0), ("ones", 1)])
def test_filled(name, fill, shape, expected_shape, dtype):
    function = getattr(pn, name)
    a = function(shape) if dtype is ... else function(shape, dtype)
    element = float if dtype in (..., None) else dtype
    expected = np.full(expected_shape, element(fill), dtype=object).tolist()
    check(a, CLASSES.get(dtype, F), expected, expected_shape)


@pytest.mark.parametrize("shape", [(0, MAX), (0, 2**62, 1), (5, 0, MAX // 5)])
def test_empty_with_huge_lengths(shape):
    a = pn.zeros(shape, int)
    assert shape_of(a) == shape and a.size == 0
    assert repr(a) == ("array([])" if shape[0] == 0 else "array([[]" + ",\n       []" * 4 + "])")


def test_filled_texts():
    assert repr(pn.zeros(3)) == "array([0.0, 0.0, 0.0])"
    assert repr(pn.ones(2, complex)) == "array([(1+0j), (1+0j)])"
    assert repr(pn.zeros((), int)) == "array(0)"
    assert repr(pn.zeros(2, complex)) == "array([0j, 0j])"


@pytest.mark.parametrize("shape, exc, match", [
    (-1, ValueError, NEGATIVE),
    ((2, -3), ValueError, NEGATIVE),
    ([0, -1], ValueError, NEGATIVE),
    (-MAX - 1, ValueError, NEGATIVE),
    ([1] * 17, ValueError, "^Sequence too long. Maximum length is 16.$"),
    ((0,) * 40, ValueError, "^Sequence too long. Maximum length is 16.$"),
    ([1.0] * 17, ValueError, "^Sequence too long. Maximum length is 16.$"),
    ([-1] * 17, ValueError, "^Sequence too long. Maximum length is 16.$"),
    (2.0, TypeError, None),
    ((2.0,), TypeError, None),
    ((2, 2.5), TypeError, None),
    ("ab", TypeError, None),
    ("", None, None),
    (None, TypeError, None),
    ({2: 3}, TypeError, None),
    ((None,), TypeError, None),
    (1j, TypeError, None),
    (2**63, OverflowError, None),
    ((1, 2**64), OverflowError, None),
    ((1, -2**63 - 1), OverflowError, None),
    (NotIterable(), TypeError, "^Bug in pebblenum, load_index_seq_as_long$"),
    ((MAX, 2), ValueError, TOO_BIG),
    ((2**62, 2), ValueError, TOO_BIG),
    ((0, 2**62, 4), ValueError, TOO_BIG),
    ((2**32, 2**32), ValueError, TOO_BIG),
    ((3, 1, 3074457345618258603), ValueError, TOO_BIG),
])
@pytest.mark.parametrize("name", ["zeros", "ones"])
def test_filled_errors(name, shape, exc, match):
    function = getattr(pn, name)
    if exc is None:  # an empty string is an empty sequence: a 0-d array
        assert function(shape).ndim == 0
        return
    for args in [(shape,), (shape, int), (shape, complex)]:
        with pytest.raises(exc, match=match):
            function(*args)


def test_shape_item_conversion_errors_propagate():
    with pytest.raises(Failing):
        pn.zeros((2, RaisingNumber()))
    with pytest.raises(Failing):
        pn.ones(RaisingNumber())


@pytest.mark.parametrize("shape", [
    (2**31, 2**31),
    2**62,
    MAX,
    (MAX - 24) // 8,
    (MAX - 24) // 8 + 1,
    (MAX - 24) // 16,
    (MAX - 24) // 16 + 1,
    (1, (MAX - 24) // 8 - 1),
    (1, 1, (MAX - 24) // 8 - 2),
    (3037000499, 3037000499),
])
@pytest.mark.parametrize("dtype", [int, float, complex])
def test_sizes_whose_bytes_cannot_be_had(shape, dtype):
    # Within the element count limit, but beyond any block the allocator can
    # give: refused before anything is written.
    with pytest.raises(MemoryError):
        pn.zeros(shape, dtype)


@pytest.mark.parametrize("n", range(6))
@pytest.mark.parametrize("dtype", [..., int, float, complex, None])
def test_identity(n, dtype):
    a = pn.identity(n) if dtype is ... else pn.identity(n, dtype)
    element = float if dtype in (..., None) else dtype
    expected = np.identity(n, dtype=object).astype(element).tolist() if n else []
    check(a, CLASSES.get(dtype, F), expected, (n, n))


def test_identity_texts():
    assert repr(pn.identity(2)) == "array([[1.0, 0.0],\n       [0.0, 1.0]])"
    assert repr(pn.identity(1, int)) == "array([[1]])"
    assert repr(pn.identity(1, complex)) == "array([[(1+0j)]])"
    assert repr(pn.identity(0)) == "array([])"


@pytest.mark.parametrize("n, exc, match", [
    (-1, ValueError, NEGATIVE),
    (-MAX - 1, ValueError, NEGATIVE),
    (2.0, TypeError, None),
    ("3", TypeError, None),
    (None, TypeError, None),
    ((2,), TypeError, None),
    (2**63, OverflowError, None),
    (3037000500, ValueError, TOO_BIG),
    (MAX, ValueError, TOO_BIG),
    (3037000499, MemoryError, None),
])
def test_identity_errors(n, exc, match):
    for args in [(n,), (n, int), (n, complex)]:
        with pytest.raises(exc, match=match):
            pn.identity(*args)


@pytest.mark.parametrize("n", [np.int64(3), IndexOnly(3), True])
def test_identity_takes_integer_like_sizes(n):
    assert shape_of(pn.identity(n)) == (int(n), int(n))


class MyFloat(float):
    pass


@pytest.mark.parametrize("dtype", [
    "int", "float", bool, np.int64, np.float64, np.complex128, MyFloat, 1, 0, float(), object, type, Ellipsis,
])
@pytest.mark.parametrize("call", [
    lambda d: pn.zeros(2, d),
    lambda d: pn.ones(2, d),
    lambda d: pn.identity(2, d),
    lambda d: pn.array([1, 2], d),
    lambda d: pn.matrix([1, 2], d),
    lambda d: pn.array(pn.zeros(2), d),
], ids=["zeros", "ones", "identity", "array", "matrix", "array_of_array"])
def test_invalid_dtype(call, dtype):
    with pytest.raises(TypeError, match="^Invalid dtype.$"):
        call(dtype)


def test_dtype_is_checked_before_the_shape():
    with pytest.raises(TypeError, match="^Invalid dtype.$"):
        pn.zeros(-1, "int")
    with pytest.raises(TypeError, match="^Invalid dtype.$"):
        pn.identity(-1, bool)


@pytest.mark.parametrize("name", ["zeros", "ones", "identity", "array", "matrix"])
@pytest.mark.parametrize("args", [(), (1, int, 3), (1, int, int)])
def test_argument_count(name, args):
    with pytest.raises(TypeError):
        getattr(pn, name)(*args)


@pytest.mark.parametrize("obj, dtype, cls, expected, shape", [
    ([1, 2], ..., I, [1, 2], (2,)),
    ([1, 2], None, F, [1.0, 2.0], (2,)),
    ([1, 2], float, F, [1.0, 2.0], (2,)),
    ([1, 2], complex, C, [1 + 0j, 2 + 0j], (2,)),
    ([1.5, 2], int, I, [1, 2], (2,)),
])
def test_array_and_matrix_take_an_optional_dtype(obj, dtype, cls, expected, shape):
    a = pn.array(obj) if dtype is ... else pn.array(obj, dtype)
    check(a, cls, expected, shape)
    m = pn.matrix(obj) if dtype is ... else pn.matrix(obj, dtype)
    check(m, cls, [expected], (1,) + shape)


def test_results_are_new_objects():
    assert pn.zeros(3) is not pn.zeros(3)
    assert pn.identity(0) is not pn.identity(0)
    assert values(pn.zeros(3)) == values(pn.zeros(3))
