"""Shortcuts for common operands must give what the general path gives.

Arrays meeting arrays of their own shape, and arrays meeting plain Python
numbers, are computed without coercion.  Each case here is checked against
the same operation with an operand that the shortcuts do not take: a
subclass of the number, or the other array as a nested list.
"""
import operator
import warnings

import pytest

import pebblenum


class Int(int):
    pass


class Float(float):
    pass


class Complex(complex):
    pass


SUBCLASS = {int: Int, float: Float, complex: Complex}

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

# Nested lists of every element type and of several shapes, 0-d included.
LISTS = [
    5,
    [7, -3, 0],
    [[7, -3], [0, 2**40]],
    [],
    [[], []],
    2.5,
    [2.5, -0.0, float("inf")],
    [[float("nan"), 1e308], [-7.0, 3.0]],
    [1 + 2j, -0.0j, 3 + 0j],
    [[0j, 1j], [-2.5 + 0j, complex(float("inf"), 1)]],
    -1 - 1j,
]

NUMBERS = [0, 3, -2, 2**29, 2.0, -0.0, 0.5, float("nan"), 0.5j, 2 - 1j, 0j]


def outcome(compute):
    """What a computation gives: its value's type, shape and repr, or its
    exception, and the warnings it raised."""
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        try:
            result = compute()
        except Exception as e:
            got = ("raised", type(e), str(e))
        else:
            got = (type(result), repr(getattr(result, "shape", None)), repr(result))
    return got, [(w.category, str(w.message)) for w in caught]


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


def test_dot_of_arrays_of_one_type_like_the_general_path():
    for x in LISTS:
        for y in LISTS:
            a, b = pebblenum.array(x), pebblenum.array(y)
            if a.dtype is not b.dtype:
                continue
            as_general = SUBCLASS[type(y)](y) if b.ndim == 0 else y
            assert outcome(lambda: pebblenum.dot(a, b)) == outcome(lambda: pebblenum.dot(a, as_general)), (x, y)


@pytest.mark.parametrize("key", [0, 2, -1, -3, 3, -4, 2**29], ids=repr)
@pytest.mark.parametrize("nested", [[7, -3, 0], [2.5, -0.0, 1e308], [1 + 2j, 0j, -1j], []], ids=repr)
def test_small_int_index_like_the_general_path(nested, key):
    a = pebblenum.array(nested)
    assert outcome(lambda: a[key]) == outcome(lambda: a[Int(key)])
