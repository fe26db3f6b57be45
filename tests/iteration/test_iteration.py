"""Iteration over arrays and the iterator's own behaviour.
"""

import re

import numpy as np
import pytest

import pebblenum as pn


def raises_exactly(exc, msg):
    return pytest.raises(exc, match=f"^{re.escape(msg)}$")


b23 = pn.array([[0, 1, 2], [3, 4, 5]])


# ---------------------------------------------------------------------------
# Iteration

@pytest.mark.parametrize("dtype", [int, float, complex])
def test_iterating_1d_yields_numbers(dtype):
    items = list(pn.array([1, 2, 3], dtype))
    assert items == [1, 2, 3]
    assert all(type(x) is dtype for x in items)


def test_iterating_nd_yields_rows():
    rows = list(b23)
    assert [type(r) for r in rows] == [pn.ndarray_int] * 2
    assert rows == [(0, 1, 2), (3, 4, 5)]
    blocks = list(pn.array(np.arange(8.0).reshape(2, 2, 2)))
    assert [b.shape for b in blocks] == [(2, 2), (2, 2)]
    assert blocks[1] == ((4.0, 5.0), (6.0, 7.0))


@pytest.mark.parametrize("a, items", [
    (pn.zeros((2, 0)), [(), ()]),
    (pn.array([]), []),
    (pn.zeros((0, 3)), []),
])
def test_iterating_empty_arrays(a, items):
    assert list(a) == items


def test_iterating_zero_dimensional_array():
    with raises_exactly(TypeError, "Iteration over a 0-d array."):
        iter(pn.array(1.5))


@pytest.mark.parametrize("dtype, name", [(int, "ndarrayiter_int"), (float, "ndarrayiter_float"),
                                         (complex, "ndarrayiter_complex")])
def test_iterator_type(dtype, name):
    it = iter(pn.array([1], dtype))
    assert type(it).__name__ == name and type(it).__module__ == "pebblenum"
    assert iter(it) is it
    assert not hasattr(pn, name)
    assert type(it).__length_hint__.__doc__ == "Private method returning an estimate of len(list(it))."


def test_length_hint_counts_down_and_iterator_lets_go_of_array():
    import sys
    a = pn.zeros((2, 3))
    base = sys.getrefcount(a)
    it = iter(a)
    assert sys.getrefcount(a) == base + 1
    assert it.__length_hint__() == 2
    next(it)
    assert it.__length_hint__() == 1
    next(it)
    assert it.__length_hint__() == 0
    assert sys.getrefcount(a) == base + 1
    with pytest.raises(StopIteration):
        next(it)
    assert sys.getrefcount(a) == base
    assert it.__length_hint__() == 0
    for _ in range(3):
        with pytest.raises(StopIteration):
            next(it)


def test_iterator_keeps_array_alive():
    it = iter(pn.array([[1, 2], [3, 4]]))  # the iterator holds the only reference
    pn.zeros((2, 2))  # reuses freed memory if the array was released
    assert list(it) == [(1, 2), (3, 4)]
