"""Shortcuts for common operands must give what the general path gives.

Arrays meeting arrays of their own shape, and arrays meeting plain Python
numbers, are computed without coercion.  Each case here is checked against
the same operation with an operand that the shortcuts do not take: a
subclass of the number, or the other array as a nested list.
"""

import operator

import pytest

import pebblenum
from tests.support.general_path import LISTS, SUBCLASS, outcome


BINARY = [
    operator.add,
    operator.sub,
    operator.mul,
    operator.truediv,
    operator.floordiv,
    operator.mod,
    pebblenum.add,
    pebblenum.subtract,
    pebblenum.multiply,
    pebblenum.divide,
    pebblenum.floor_divide,
    pebblenum.remainder,
]


NUMBERS = [0, 3, -2, 2**29, 2.0, -0.0, 0.5, float("nan"), 0.5j, 2 - 1j, 0j]


@pytest.mark.parametrize("number", NUMBERS, ids=repr)
@pytest.mark.parametrize("op", BINARY, ids=lambda op: op.__name__)
def test_array_and_number_like_the_general_path(op, number):
    general = SUBCLASS[type(number)](number)
    for nested in LISTS:
        a = pebblenum.array(nested)
        assert outcome(lambda: op(a, number)) == outcome(lambda: op(a, general)), (nested, number)
        assert outcome(lambda: op(number, a)) == outcome(lambda: op(general, a)), (number, nested)


@pytest.mark.parametrize("op", BINARY, ids=lambda op: op.__name__)
def test_arrays_of_one_shape_like_the_general_path(op):
    for x in LISTS:
        for y in LISTS:
            a, b = pebblenum.array(x), pebblenum.array(y)
            if a.shape != b.shape:
                continue
            if a.ndim == 0:
                as_general = SUBCLASS[type(y)](y)
            else:
                as_general = y
            assert outcome(lambda: op(a, b)) == outcome(lambda: op(a, as_general)), (x, y)


def test_bools_and_big_ints_meet_arrays_as_before():
    a = pebblenum.array([1, 2])
    assert repr(a + True) == "array([2, 3])"
    assert repr(True * pebblenum.array(1.5)) == "1.5"
    assert repr(a * 2**40) == "array([1099511627776, 2199023255552])"
    with pytest.raises(TypeError):
        a + 2**64
