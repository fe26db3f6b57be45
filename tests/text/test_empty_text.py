"""The text of empty arrays: nested brackets, written at once or refused at
once however huge their extents.

What could run for minutes runs in a fresh interpreter under a time budget
that the test enforces itself.
"""

import itertools

import pytest

import pebblenum as pn
from tests.support.bounded import run_bounded


EMPTY_SHAPES = [s for n in range(1, 5) for s in itertools.product(range(4), repeat=n) if 0 in s]


def text_of_empty(shape, indent, separator, level=0):
    """The nested brackets of an empty array, written recursively."""
    if shape[0] == 0:
        return "[]"
    inner = text_of_empty(shape[1:], indent, separator, level + 1)
    return "[" + (separator + "\n " + indent + " " * level).join([inner] * shape[0]) + "]"


@pytest.mark.parametrize("shape", EMPTY_SHAPES)
def test_text_of_empty_arrays(shape):
    a = pn.zeros(shape, complex)
    assert repr(a) == "array(" + text_of_empty(shape, " " * 6, ",") + ")"
    assert str(a) == text_of_empty(shape, "", "")


def test_text_of_empty_arrays_with_huge_extents_fails_at_once():
    lines = run_bounded("""
        for shape in [(2**62, 0), (2**50, 0), (2**31, 2**31, 0), (3, 2**60, 0)]:
            a = pn.zeros(shape)
            print(outcome(lambda: repr(a)), outcome(lambda: str(a)))
    """)
    assert lines == ["MemoryError:  MemoryError: "] * 4


def test_text_of_long_empty_arrays_is_written():
    a = pn.zeros((10**5, 0))
    assert repr(a) == "array([" + ",\n       ".join(["[]"] * 10**5) + "])"
    assert str(a) == "[" + "\n ".join(["[]"] * 10**5) + "]"
