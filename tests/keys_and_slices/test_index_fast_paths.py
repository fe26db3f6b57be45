"""Subscription with a small int takes a shortcut that must give what the
general path gives: the same key as an int subclass.
"""

import pytest

import pebblenum
from tests.support.general_path import Int, outcome


@pytest.mark.parametrize("key", [0, 2, -1, -3, 3, -4, 2**29], ids=repr)
@pytest.mark.parametrize("nested", [[7, -3, 0], [2.5, -0.0, 1e308], [1 + 2j, 0j, -1j], []], ids=repr)
def test_small_int_index_like_the_general_path(nested, key):
    a = pebblenum.array(nested)
    assert outcome(lambda: a[key]) == outcome(lambda: a[Int(key)])
