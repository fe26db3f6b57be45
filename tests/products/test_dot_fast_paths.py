"""dot of arrays of one element type takes a shortcut that must give what the
general path gives: the same product with the other array as a nested list,
or its number as a subclass.
"""

import pebblenum
from tests.support.general_path import LISTS, SUBCLASS, outcome


def test_dot_of_arrays_of_one_type_like_the_general_path():
    for x in LISTS:
        for y in LISTS:
            a, b = pebblenum.array(x), pebblenum.array(y)
            if a.dtype is not b.dtype:
                continue
            as_general = SUBCLASS[type(y)](y) if b.ndim == 0 else y
            assert outcome(lambda: pebblenum.dot(a, b)) == outcome(lambda: pebblenum.dot(a, as_general)), (x, y)
