"""Error paths of the value protocols release everything they took."""

import ctypes
import pickle

import pytest

import pebblenum as pn
from tests.support.bufferapi import PyBUF_F_CONTIGUOUS, PyBUF_WRITABLE, Py_buffer, get_buffer
from tests.support.leakcheck import assert_no_leak

pytestmark = pytest.mark.leak

sequence_getitem = ctypes.PYFUNCTYPE(ctypes.py_object, ctypes.py_object, ctypes.c_ssize_t)(
    ("PySequence_GetItem", ctypes.pythonapi))




class BadIndex:
    def __index__(self):
        raise ZeroDivisionError


class BadFloat:
    def __float__(self):
        raise ZeroDivisionError


class BadLen:
    def __len__(self):
        raise ZeroDivisionError

    def __getitem__(self, i):
        raise ZeroDivisionError


a1 = pn.array([1, 2, 3])
b23 = pn.array([[1.0, 2.0, 3.0], [4.0, 5.0, 6.0]])
c = pn.array([1j, 2])
zero_d = pn.array(5)
bad_index, bad_float, bad_len = BadIndex(), BadFloat(), BadLen()
key_list = [0, bad_index]
long_key = tuple(range(17))
slice_key = slice(1)


def getitem(a, key):
    return a[key]


@pytest.mark.parametrize("a, key", [
    (a1, slice(bad_index)), (a1, bad_index), (a1, key_list), (a1, long_key), (a1, 3), (a1, (0, 0)),
    (b23, (1, 5)), (b23, (1, 0, 0)), (b23, (0, 0, slice_key)), (b23, (..., ...)), (zero_d, 0),
])
def test_subscription_errors(a, key):
    assert_no_leak(lambda: getitem(a, key), a, key, raises=(IndexError, NotImplementedError))


def test_sequence_access_errors_and_successes():
    assert_no_leak(lambda: sequence_getitem(b23, 2), b23, raises=IndexError)
    assert_no_leak(lambda: sequence_getitem(zero_d, 0), zero_d, raises=IndexError)
    assert_no_leak(lambda: sequence_getitem(b23, 1), b23)
    assert_no_leak(lambda: len(zero_d), zero_d, raises=TypeError)


@pytest.mark.parametrize("a, key", [(a1, slice_key), (b23, 1), (b23, (0, slice_key)), (b23, (None, ..., 0)),
                                    (zero_d, None)])
def test_selecting_keys_leak_nothing(a, key):
    assert_no_leak(lambda: getitem(a, key), a, key)


def test_iteration():
    assert_no_leak(lambda: iter(zero_d), zero_d, raises=TypeError)
    assert_no_leak(lambda: list(b23), b23)
    assert_no_leak(lambda: next(iter(b23)), b23)  # abandoned before the end
    assert_no_leak(lambda: iter(a1).__length_hint__(), a1)


def compare(op, a, b):
    return op(a, b)


@pytest.mark.parametrize("other", [None, [1, bad_index, 3], [1.0, bad_float, 2.0], bad_len, "abc", [[1], 2]])
@pytest.mark.parametrize("op", [lambda x, y: x == y, lambda x, y: x < y])
def test_comparison_with_unconvertible_operand(op, other):
    assert_no_leak(lambda: compare(op, a1, other), a1, other, raises=Exception)


@pytest.mark.parametrize("a, other", [(a1, (1, 2)), (c, (1j, 2)), (a1, [1.0, 2.0, 4.0]), (b23, b23)])
def test_comparison_answers(a, other):
    assert_no_leak(lambda: (a == other, a != other), a, other)
    assert_no_leak(lambda: (a.__lt__(other), a.__ge__(other)), a, other)


def test_hash():
    d = {b23: 1}
    assert_no_leak(lambda: d[((1.0, 2.0, 3.0), (4.0, 5.0, 6.0))], b23)


def test_buffer_refusals():
    view = Py_buffer()
    assert_no_leak(lambda: get_buffer(a1, ctypes.byref(view), PyBUF_WRITABLE), a1, raises=BufferError)
    assert_no_leak(lambda: get_buffer(b23, ctypes.byref(view), PyBUF_F_CONTIGUOUS), b23, raises=BufferError)
    assert_no_leak(lambda: memoryview(b23).release(), b23)


reconstruct = pn._reconstruct
data16 = bytes(16)


@pytest.mark.parametrize("shape, code, data", [
    ((2,), 3, data16), ((2,), 2, bytes(15)), ((-1,), 2, data16), ((bad_index,), 2, data16),
    ((1,) * 17, 2, data16), ((2**62, 4), 2, data16), (bad_len, 2, data16), ((2,), 2, None),
])
def test_reconstruct_errors(shape, code, data):
    assert_no_leak(lambda: reconstruct(shape, code, data), shape, data, raises=Exception)


@pytest.mark.parametrize("a", [a1, b23, c, zero_d])
def test_pickle_round_trip(a):
    assert_no_leak(lambda: pickle.loads(pickle.dumps(a)), a)
