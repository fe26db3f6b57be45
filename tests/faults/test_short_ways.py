"""The short ways of tiny operations (products of matrices with short rows,
transposed matrices, the module functions on arrays, equality of vectors and
pickling) release what they hold, and fail only with MemoryError when an
allocation fails.
"""

import pickle
import struct

import pytest

import pebblenum as pn

from tests.support.nomemory import CAN_FAIL_ALLOCATIONS, CANNOT_FAIL_ALLOCATIONS, call_failing


@pytest.mark.leak
def test_short_ways_leak_nothing(no_leak):
    A, v = pn.array([[1.5, 2.0, 3.0]] * 3), pn.array([1.0, -2.0, 0.5])
    R = pn.array([[1, 2], [3, 4], [5, 6]])
    no_leak(lambda: pn.dot(A, A), A)
    no_leak(lambda: pn.dot(R, pn.array([1, 2])), R)
    no_leak(lambda: pn.dot(A, pn.zeros((2, 2))), A, raises=ValueError)
    no_leak(lambda: A.transpose(), A)
    no_leak(lambda: pn.transpose(A), A)
    no_leak(lambda: pn.negative(v), v)
    no_leak(lambda: pn.round(v), v)
    no_leak(lambda: v == v + 0.0, v)
    no_leak(lambda: pickle.loads(pickle.dumps(v)), v)
    data = struct.pack("=3d", 1, 2, 3)
    no_leak(lambda: pn._reconstruct((3,), 4, data), data)


@pytest.mark.skipif(not CAN_FAIL_ALLOCATIONS, reason=CANNOT_FAIL_ALLOCATIONS)
@pytest.mark.parametrize("name", ["dot 3x3", "dot matrix vector", "transpose", "pn.transpose", "negative",
                                  "-v", "reduce", "reconstruct", "reconstruct 2-d"])
def test_short_ways_under_failing_allocation(name):
    A, v = pn.array([[1.5, 2.0, 3.0], [4.0, 5.0, 6.0], [7.0, 8.0, 9.5]]), pn.array([1.0, -2.0, 0.5])
    data, data4 = struct.pack("=3d", 1, 2, 3), struct.pack("=4d", 1, 2, 3, 4)
    calls = {
        "dot 3x3": lambda: pn.dot(A, A),
        "dot matrix vector": lambda: pn.dot(A, v),
        "transpose": lambda: A.transpose(),
        "pn.transpose": lambda: pn.transpose(A),
        "negative": lambda: pn.negative(v),
        "-v": lambda: -v,
        "reduce": lambda: v.__reduce__(),
        "reconstruct": lambda: pn._reconstruct((3,), 4, data),
        "reconstruct 2-d": lambda: pn._reconstruct((2, 2), 4, data4),
    }
    call = calls[name]
    expected = repr(call())
    failed = 0
    for n in range(8):
        try:
            got = call_failing(n, call)
        except MemoryError:
            failed += 1
            continue
        assert repr(got) == expected
    assert failed
