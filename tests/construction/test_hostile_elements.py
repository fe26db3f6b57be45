"""Hostile elements and sequences: conversion methods that raise or return the
wrong type, lengths that lie, lists changed while they are read.  Every call
must end in a clean exception or a sane result, never touch freed memory, and
leak neither memory nor references.

The same case tables feed a behaviour test and a leak test (marked `leak`).
"""

import gc
import sys

import pytest

import pebblenum as pn
from tests.support.array_contents import shape_of
from tests.support.crashers import (Boom, FloatRaises, GetitemRaises, IndexRaises, IndexReturnsFloat, LenRaises,
                                    Mutator, ShapeEntry, clears_its_list)
from tests.support.leakcheck import assert_no_leak
from tests.support.numberlike import IntOnly


leak = pytest.mark.leak


# ---------------------------------------------------------------------------
# Elements whose conversion methods raise or return the wrong type
# (and those of tests/support/crashers.py)


class FloatReturnsStr:
    def __float__(self):
        return "1.0"


class ComplexRaises:
    def __complex__(self):
        raise Boom("__complex__")


class ComplexReturnsInt:
    def __complex__(self):
        return 1


class AttributeLookupRaises:
    """Classification asks for attributes; every lookup fails."""

    def __getattr__(self, name):
        raise Boom(name)


BAD_ELEMENTS = [
    IndexRaises,
    IndexReturnsFloat,
    FloatRaises,
    FloatReturnsStr,
    ComplexRaises,
    ComplexReturnsInt,
    AttributeLookupRaises,
]
DTYPES = [(), (int,), (float,), (complex,)]


def element_inputs(cls):
    return {
        "scalar": lambda: cls(),
        "list": lambda: [cls(), cls()],
        "after a good one": lambda: [1, cls()],
        "nested": lambda: [[1.5, 2], [3, cls()]],
    }


ELEMENT_CASES = [
    pytest.param(cls, where, dtype, id=f"{cls.__name__}-{where}-{dtype[0].__name__ if dtype else 'infer'}")
    for cls in BAD_ELEMENTS
    for where in element_inputs(cls)
    for dtype in DTYPES
]


@pytest.mark.parametrize("cls, where, dtype", ELEMENT_CASES)
def test_bad_element_raises_cleanly(cls, where, dtype):
    build = element_inputs(cls)[where]
    for function in (pn.array, pn.matrix):
        with pytest.raises((Boom, TypeError)):
            function(build(), *dtype)


@leak
@pytest.mark.parametrize("cls, where, dtype", ELEMENT_CASES)
def test_bad_element_leaks_nothing(cls, where, dtype):
    build = element_inputs(cls)[where]
    assert_no_leak(lambda: pn.array(build(), *dtype), cls, *dtype, raises=(Boom, TypeError), repeat=500)


@pytest.mark.parametrize("where", ["scalar", "list", "nested"])
def test_failed_attribute_lookup_counts_as_missing(where, monkeypatch):
    reported = []
    monkeypatch.setattr(sys, "unraisablehook", reported.append)
    with pytest.raises(TypeError):
        pn.array(element_inputs(AttributeLookupRaises)[where]())
    assert reported == []


def test_int_only_element_needs_int_requested():
    with pytest.raises(TypeError):
        pn.array(IntOnly(3))
    with pytest.raises(TypeError):
        pn.array([IntOnly(3), IntOnly(3)])
    assert shape_of(pn.array([IntOnly(3), IntOnly(3)], int)) == (2,)


# ---------------------------------------------------------------------------
# Sequences whose __len__ or __getitem__ raise or lie


class LenNegative:
    def __len__(self):
        return -1

    def __getitem__(self, i):
        return 1


class LenHuge:
    def __len__(self):
        return sys.maxsize

    def __getitem__(self, i):
        if i < 3:
            return i
        raise IndexError(i)


class LenTooLong:
    def __len__(self):
        return 5

    def __getitem__(self, i):
        if i < 2:
            return i
        raise IndexError(i)


class RowsGrow:
    """Each row it hands out is one longer than the one before."""

    def __init__(self):
        self.served = 0

    def __len__(self):
        return 2

    def __getitem__(self, i):
        if i >= 2:
            raise IndexError(i)
        self.served += 1
        return [1] * self.served


LYING_SEQUENCES = [
    pytest.param(lambda: LenRaises(), (Boom,), id="len-raises"),
    pytest.param(lambda: [LenRaises(), LenRaises()], (Boom,), id="nested-len-raises"),
    pytest.param(lambda: LenNegative(), (ValueError,), id="len-negative"),
    pytest.param(lambda: LenHuge(), (MemoryError, OverflowError), id="len-huge"),
    pytest.param(lambda: GetitemRaises(), (Boom,), id="getitem-raises"),
    pytest.param(lambda: [[1, 2, 3], GetitemRaises()], (Boom,), id="nested-getitem-raises"),
    pytest.param(lambda: RowsGrow(), (ValueError,), id="rows-grow"),
]


@pytest.mark.parametrize("build, errors", LYING_SEQUENCES)
def test_lying_sequence_raises_cleanly(build, errors):
    with pytest.raises(errors):
        pn.array(build())


@leak
@pytest.mark.parametrize("build, errors", LYING_SEQUENCES)
def test_lying_sequence_leaks_nothing(build, errors):
    assert_no_leak(lambda: pn.array(build()), raises=errors, repeat=500)


def test_sequence_longer_than_it_claims_is_read_as_iterated():
    assert shape_of(pn.array(LenTooLong())) == (2,)
    assert shape_of(pn.array([LenTooLong(), LenTooLong()])) == (2, 2)


# ---------------------------------------------------------------------------
# Elements that change the lists being read


def grows_its_list():
    row = [None, 2, 3]
    row[0] = Mutator(lambda: row.append(4))
    return row


def clears_parent():
    rows = [[None, 2], [3, 4]]
    rows[0][0] = Mutator(rows.clear)
    return rows


def clears_grandparent():
    top = [[[None, 2], [3, 4]], [[5, 6], [7, 8]]]
    top[0][0][0] = Mutator(top.clear)
    return top


def shortens_next_row():
    rows = [[None, 2], [3, 4]]

    def action():
        rows[1] = [5]

    rows[0][0] = Mutator(action)
    return rows


def turns_next_row_into_number():
    rows = [[None, 2], [3, 4]]

    def action():
        rows[1] = 7

    rows[0][0] = Mutator(action)
    return rows


def drops_tuple_being_read():
    rows = [None, (3, 4)]

    def action():
        rows[0] = None

    rows[0] = (Mutator(action), 2)
    return rows


class DropsItself:
    """A sequence that, asked for an iterator, drops the list's reference to itself."""

    def __init__(self, rows):
        self.rows = rows

    def __len__(self):
        return 2

    def __getitem__(self, i):
        return [1, 2][i]

    def __iter__(self):
        self.rows.clear()
        return iter([1, 2])


def drops_itself_while_iterated():
    rows = []
    rows.append(DropsItself(rows))
    rows.append([3, 4])
    return rows


def fails_then_clears():
    """The exact integer reading fails on 2.5 after the list was emptied (with a
    type requested nothing fails, and the emptied list is found all the same)."""
    row = [None, 2.5]
    row[0] = Mutator(row.clear)
    return row


def clears_during_classification():
    row = [None, 1.0]

    class Classified:
        def __getattr__(self, name):
            row.clear()
            gc.collect()
            raise AttributeError(name)

    row[0] = Classified()
    return row


MUTATIONS = [
    pytest.param(clears_its_list, "Input has irregular shape.", id="clears-its-list"),
    pytest.param(grows_its_list, "Input has irregular shape.", id="grows-its-list"),
    pytest.param(clears_parent, "Input has irregular shape.", id="clears-parent"),
    pytest.param(clears_grandparent, "Input has irregular shape.", id="clears-grandparent"),
    pytest.param(shortens_next_row, "Input has irregular shape.", id="shortens-next-row"),
    pytest.param(turns_next_row_into_number, "Input has irregular nesting depth.", id="next-row-number"),
    pytest.param(fails_then_clears, "Input has irregular shape.", id="fails-then-clears"),
    pytest.param(drops_itself_while_iterated, "Input has irregular shape.", id="drops-itself-while-iterated"),
]


@pytest.mark.parametrize("dtype", DTYPES, ids=["infer", "int", "float", "complex"])
@pytest.mark.parametrize("build, message", MUTATIONS)
def test_mutated_list_gives_clean_error(build, message, dtype):
    with pytest.raises(ValueError, match=message):
        pn.array(build(), *dtype)


@leak
@pytest.mark.parametrize("build, message", MUTATIONS)
def test_mutated_list_leaks_nothing(build, message):
    assert_no_leak(lambda: pn.array(build()), Mutator, raises=ValueError, repeat=500)


def test_values_read_before_a_change_stand():
    # The last element empties its list once every element has been read.
    row = [1, 2, None]
    row[2] = Mutator(row.clear, 3)
    assert shape_of(pn.array(row)) == (3,)
    assert repr(pn.array([[1, 2], [3, Mutator(lambda: None, 4)]])) == "array([[1, 2],\n       [3, 4]])"


def test_tuple_dropped_while_read_is_kept_alive():
    result = pn.array(drops_tuple_being_read())
    assert repr(result) == "array([[1, 2],\n       [3, 4]])"


def test_list_emptied_during_classification():
    with pytest.raises(TypeError, match="Expecting a number."):
        pn.array(clears_during_classification())


def test_shape_list_changed_while_read():
    shape = [None, 3]
    shape[0] = ShapeEntry(shape.clear, 2)
    assert shape_of(pn.zeros(shape)) == (2,)
    shape = [None, 3]
    shape[0] = ShapeEntry(lambda: shape.extend([1] * 20), 2)
    with pytest.raises(ValueError, match="Sequence too long. Maximum length is 16."):
        pn.zeros(shape)
