"""The leak checker itself must notice leaks, or every leak test passes."""

import ctypes

import pytest

from tests.support.leakcheck import COUNTS_BLOCKS, assert_no_leak


@pytest.mark.leak
def test_notices_a_leaked_reference():
    target = object()
    leak_one = ctypes.PYFUNCTYPE(None, ctypes.py_object)(("Py_IncRef", ctypes.pythonapi))
    with pytest.raises(AssertionError, match="reference counts"):
        assert_no_leak(lambda: leak_one(target), target, repeat=100)


@pytest.mark.leak
@pytest.mark.skipif(not COUNTS_BLOCKS, reason="the allocator counts no blocks")
def test_notices_leaked_blocks():
    kept = []
    with pytest.raises(AssertionError, match="blocks leaked"):
        assert_no_leak(lambda: kept.append(object()), repeat=500)


@pytest.mark.leak
def test_insists_on_the_expected_exception():
    with pytest.raises(AssertionError, match="did not raise"):
        assert_no_leak(lambda: None, raises=ValueError, repeat=10)
    with pytest.raises(KeyError):
        assert_no_leak(lambda: {}[0], raises=ValueError, repeat=10)
