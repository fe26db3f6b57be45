import pytest

from tests.support.leakcheck import assert_no_leak


@pytest.fixture
def no_leak():
    """assert_no_leak of tests/support/leakcheck.py: no_leak(fn, *objects, repeat=2000, raises=None)."""
    return assert_no_leak
