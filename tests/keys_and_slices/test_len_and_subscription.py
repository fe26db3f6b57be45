"""len(), subscription and positional item access.
"""

import ctypes
import re

import numpy as np
import pytest

import pebblenum as pn
from tests.support.numberlike import IndexOnly, RaisingNumber


# The C-level sequence access, which Python's own syntax never reaches.
sequence_getitem = ctypes.PYFUNCTYPE(ctypes.py_object, ctypes.py_object, ctypes.c_ssize_t)(
    ("PySequence_GetItem", ctypes.pythonapi))


def raises_exactly(exc, msg):
    return pytest.raises(exc, match=f"^{re.escape(msg)}$")


@pytest.mark.parametrize("a, n", [
    (pn.array([1, 2, 3]), 3),
    (pn.array([]), 0),
    (pn.zeros((2, 3)), 2),
    (pn.zeros((0, 3)), 0),
    (pn.zeros((4, 0, 2), complex), 4),
])
def test_len(a, n):
    assert len(a) == n


def test_len_of_zero_dimensional_array():
    with raises_exactly(TypeError, "len() of unsized object."):
        len(pn.array(5))


a1 = pn.array([10, 20, 30])
b23 = pn.array([[0, 1, 2], [3, 4, 5]])


@pytest.mark.parametrize("a, key, expected", [
    (a1, 0, 10), (a1, -1, 30), (a1, -3, 10), (a1, (1,), 20), (a1, [1], 20),
    (a1, IndexOnly(2), 30), (a1, np.int64(1), 20), (a1, True, 20), (a1, pn.array([2]), 30),
    (b23, (1, 2), 5), (b23, (-1, -1), 5), (b23, (-2, 0), 0), (b23, [0, -1], 2),
    (b23, (IndexOnly(1), np.int32(1)), 4),
    (pn.array(7), (), 7), (pn.array(7), [], 7),
])
def test_subscription(a, key, expected):
    item = a[key]
    assert type(item) is int
    assert item == expected


@pytest.mark.parametrize("dtype", [float, complex])
def test_subscription_returns_number_of_element_type(dtype):
    a = pn.array([[1, 2], [3, 4]], dtype)
    assert type(a[1, 0]) is dtype and a[1, 0] == 3
    assert type(pn.array(2, dtype)[()]) is dtype


INVALID = "Invalid index."
COUNT = "Number of indices must be equal to number of dimensions."


@pytest.mark.parametrize("a, key, exc, msg", [
    (a1, 3, IndexError, "Index 3 out of range (-3 <= index < 3) in dimension 0."),
    (a1, -4, IndexError, "Index -4 out of range (-3 <= index < 3) in dimension 0."),
    (a1, 2**62, IndexError, f"Index {2**62} out of range (-3 <= index < 3) in dimension 0."),
    (a1, -(2**63), IndexError, f"Index {-(2**63)} out of range (-3 <= index < 3) in dimension 0."),
    (a1, slice(None, None, 0), ValueError, "slice step cannot be zero"),
    (a1, slice(1.0), IndexError, INVALID),
    (a1, slice(None, RaisingNumber()), IndexError, INVALID),
    (a1, 1.0, IndexError, INVALID),
    (a1, "x", IndexError, INVALID),
    (a1, (..., ...), IndexError, INVALID),
    (a1, (None,) * 16, IndexError, INVALID),
    (a1, 2**63, IndexError, INVALID),
    (a1, RaisingNumber(), IndexError, INVALID),
    (a1, [RaisingNumber()], IndexError, INVALID),
    (a1, (0, 0), IndexError, COUNT),
    (a1, (0, slice(None)), IndexError, COUNT),
    (a1, (slice(None), ..., 0), IndexError, COUNT),
    (b23, [1], IndexError, COUNT),
    (b23, True, IndexError, COUNT),
    (b23, (True,), IndexError, COUNT),
    (b23, 2, IndexError, "Index 2 out of range (-2 <= index < 2) in dimension 0."),
    (b23, (..., 3), IndexError, "Index 3 out of range (-3 <= index < 3) in dimension 1."),
    (b23, (None, slice(None), -4), IndexError, "Index -4 out of range (-3 <= index < 3) in dimension 1."),
    (b23, (1, 2, 0), IndexError, COUNT),
    (b23, (1, 3), IndexError, "Index 3 out of range (-3 <= index < 3) in dimension 1."),
    (b23, (2, 3), IndexError, "Index 2 out of range (-2 <= index < 2) in dimension 0."),
    (b23, (0, -4), IndexError, "Index -4 out of range (-3 <= index < 3) in dimension 1."),
    (b23, [slice(0, 1), 0], IndexError, INVALID),
    (b23, (slice(0, 1), [0]), IndexError, INVALID),
    (b23, (True, slice(None)), IndexError, INVALID),
    (b23, (slice(None), pn.array([0, 1])), IndexError, INVALID),
    # Every index is read before any is checked against its length.
    (b23, (5, "x"), IndexError, INVALID),
    (b23, (5, 2**70), IndexError, INVALID),
    (b23, (5, RaisingNumber()), IndexError, INVALID),
    (b23, (5, slice("x")), IndexError, INVALID),
    (b23, (5, slice(None, None, 0)), ValueError, "slice step cannot be zero"),
    (b23, tuple(range(17)), IndexError, INVALID),
    (pn.zeros((2, 0)), (0, 0), IndexError, "Index 0 out of range (-0 <= index < 0) in dimension 1."),
    (pn.array(7), 0, IndexError, COUNT),
    (pn.array(7), pn.array(0), IndexError, INVALID),
])
def test_subscription_errors(a, key, exc, msg):
    with raises_exactly(exc, msg):
        a[key]


def test_subscription_of_every_position_matches_numpy():
    n = np.arange(24).reshape(2, 3, 4)
    a = pn.array(n)
    for key in np.ndindex(*n.shape):
        assert a[key] == n[key]
        assert a[tuple(k - s for k, s in zip(key, n.shape))] == n[key]


# As full indices; a shorter tuple takes whole trailing dimensions, a shorter
# list is refused.
@pytest.mark.parametrize("key", [(1, 2), (-1, -3), (True, 0), (IndexOnly(1), 2), (2**40, 0), (0, 3), (1, 2, 3)])
def test_tuple_and_list_keys_agree(key):
    def outcome(k):
        try:
            return b23[k]
        except IndexError as e:
            return str(e)
    assert outcome(key) == outcome(list(key))


def test_index_list_shrunk_by_index_is_read_safely():
    class Shrinking:
        def __index__(self):
            key.clear()
            return 0

    key = [Shrinking(), Shrinking()]
    with raises_exactly(IndexError, COUNT):
        b23[key]


def test_arrays_cannot_be_assigned_to():
    with pytest.raises(TypeError):
        a1[0] = 5
    assert a1[0] == 10


# ---------------------------------------------------------------------------
# Positional access through the sequence protocol

def test_sequence_item_of_1d_array_is_a_number():
    f = pn.array([1.5, 2.5])
    assert sequence_getitem(f, 1) == 2.5 and type(sequence_getitem(f, 1)) is float
    assert sequence_getitem(a1, -1) == 30  # the length was added by the caller
    assert type(sequence_getitem(pn.array([1j]), 0)) is complex


def test_sequence_item_of_nd_array_is_an_independent_subarray():
    b = pn.array([[[1, 2], [3, 4]], [[5, 6], [7, 8]]], float)
    item = sequence_getitem(b, 1)
    assert type(item) is pn.ndarray_float
    assert item.shape == (2, 2) and item == ((5, 6), (7, 8))
    assert sequence_getitem(b23, 0) == (0, 1, 2)
    assert b23 == ((0, 1, 2), (3, 4, 5))
    empty = sequence_getitem(pn.zeros((2, 0), complex), 1)
    assert type(empty) is pn.ndarray_complex and empty.shape == (0,)


@pytest.mark.parametrize("a, i", [(a1, 3), (a1, -4), (b23, 2), (b23, -3), (pn.array([]), 0),
                                  (pn.array(5), 0)])
def test_sequence_item_out_of_range(a, i):
    with raises_exactly(IndexError, INVALID):
        sequence_getitem(a, i)


def test_sequence_protocol_users():
    assert list(reversed(a1)) == [30, 20, 10]
    assert 20 in a1 and 25 not in a1
    assert (3, 4, 5) in b23
