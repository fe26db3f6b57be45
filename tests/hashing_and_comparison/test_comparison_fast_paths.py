"""Comparisons of arrays of one element type take a shortcut that must give
what the general path gives: the same comparison with the other array as a
nested list, or its number as a subclass.
"""

import pytest

import pebblenum
from tests.support.general_path import LISTS, SUBCLASS, outcome


# The comparison methods themselves, so that a declined comparison shows as
# NotImplemented rather than as an error naming the operand types.
COMPARISONS = ["__eq__", "__ne__", "__lt__", "__le__", "__gt__", "__ge__"]


@pytest.mark.parametrize("method", COMPARISONS)
def test_comparison_of_arrays_of_one_type_like_the_general_path(method):
    for x in LISTS + [[7, -3, 1], [2.5, -0.0, 3.0], [1 + 2j, 0j, 3 + 0j], [[7, -3], [0, 2**40 + 1]]]:
        for y in LISTS:
            a, b = pebblenum.array(x), pebblenum.array(y)
            if a.dtype is not b.dtype:
                continue
            as_general = SUBCLASS[type(y)](y) if b.ndim == 0 else y
            compare = getattr(a, method)
            assert outcome(lambda: compare(b)) == outcome(lambda: compare(as_general)), (x, y)
