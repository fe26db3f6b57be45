"""Hostile subscription keys: every subscription must end in a clean exception
or a sane result, and leak neither memory nor references.
"""

import gc

import numpy as np
import pytest

import pebblenum as pn
from tests.support.crashers import GetitemRaises, IndexRaises, IndexReturnsFloat, LenRaises
from tests.support.leakcheck import assert_no_leak


leak = pytest.mark.leak


# ---------------------------------------------------------------------------
# Subscription keys


class KeyMutator:
    def __init__(self, key, value):
        self.key = key
        self.value = value

    def __index__(self):
        self.key.clear()
        gc.collect()
        return self.value


def key_cleared_while_read():
    key = [None, 0]
    key[0] = KeyMutator(key, 1)
    return key


BAD_KEYS = [
    pytest.param(lambda: IndexRaises(), IndexError, id="index-raises"),
    pytest.param(lambda: (0, IndexRaises()), IndexError, id="entry-index-raises"),
    pytest.param(lambda: (0, IndexReturnsFloat()), IndexError, id="entry-index-float"),
    pytest.param(lambda: LenRaises(), IndexError, id="len-raises"),
    pytest.param(lambda: GetitemRaises(), IndexError, id="getitem-raises"),
    pytest.param(lambda: (0,) * 17, IndexError, id="17-entries"),
    pytest.param(lambda: (2**63, 0), IndexError, id="beyond-long"),
    pytest.param(lambda: (1.0, 0), IndexError, id="float"),
    pytest.param(lambda: "ab", IndexError, id="str"),
    pytest.param(lambda: (..., ...), IndexError, id="two-ellipses"),
    pytest.param(lambda: (None,) * 15, IndexError, id="too-many-new-axes"),
    pytest.param(lambda: (slice(None), 0, 0), IndexError, id="slice-and-too-many"),
    pytest.param(lambda: (slice(IndexRaises()), 0), IndexError, id="slice-bound-raises"),
    pytest.param(lambda: slice(0, 2, IndexRaises()), IndexError, id="slice-step-raises"),
    pytest.param(lambda: slice(1.0), IndexError, id="slice-float-bound"),
    pytest.param(lambda: slice(None, None, 0), ValueError, id="zero-step"),
    pytest.param(lambda: (0, [0]), IndexError, id="list-in-tuple"),
    pytest.param(lambda: [slice(None), 0], IndexError, id="slice-in-list"),
    pytest.param(lambda: [0], IndexError, id="list-too-few"),
    pytest.param(lambda: (True,), IndexError, id="bool-too-few"),
    pytest.param(lambda: (0, IndexRaises(), slice(None)), IndexError, id="index-raises-before-slice"),
    pytest.param(lambda: (0, 0, 0), IndexError, id="too-many"),
    pytest.param(lambda: (-(2**63), 0), IndexError, id="most-negative"),
    pytest.param(lambda: (2**63 - 1, 0), IndexError, id="most-positive"),
    pytest.param(lambda: (0, -4), IndexError, id="below-range"),
    pytest.param(key_cleared_while_read, IndexError, id="cleared-while-read"),
]


@pytest.fixture(params=[int, float, complex])
def matrix_2x3(request):
    return pn.array([[1, 2, 3], [4, 5, 6]], request.param)


@pytest.mark.parametrize("key, error", BAD_KEYS)
def test_bad_subscription_key_raises(matrix_2x3, key, error):
    with pytest.raises(error):
        matrix_2x3[key()]


@leak
@pytest.mark.parametrize("key, error", BAD_KEYS)
def test_bad_subscription_key_leaks_nothing(key, error):
    a = pn.array([[1, 2, 3], [4, 5, 6]])
    assert_no_leak(lambda: a[key()], a, raises=error, repeat=500)


def test_extreme_index_is_reported_unchanged():
    a = pn.array([10, 20, 30])
    with pytest.raises(IndexError, match=r"^Index -9223372036854775808 out of range \(-3 <= index < 3\) in dimension 0\.$"):
        a[-(2**63)]
    with pytest.raises(IndexError, match=r"^Index 9223372036854775807 out of range"):
        a[2**63 - 1]


def test_index_objects_are_accepted():
    assert pn.array([[1, 2, 3], [4, 5, 6]])[np.int64(1), True] == 5


@leak
def test_index_objects_are_not_leaked():
    a = pn.array([[1, 2, 3], [4, 5, 6]])
    key = (np.int64(1), True)
    assert_no_leak(lambda: a[key], a, *key, key, repeat=500)
