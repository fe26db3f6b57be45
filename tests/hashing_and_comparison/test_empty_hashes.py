"""Empty arrays hash like their nested tuples, at once however huge their
extents.

What could run for minutes runs in a fresh interpreter under a time budget
that the test enforces itself.
"""

import itertools

import pytest

import pebblenum as pn
from tests.support.bounded import run_bounded


# ---------------------------------------------------------------------------
# Empty arrays with huge extents


def nested_tuple(shape):
    if not shape:
        return 0.0
    return (nested_tuple(shape[1:]),) * shape[0]


EMPTY_SHAPES = [s for n in range(1, 5) for s in itertools.product(range(4), repeat=n) if 0 in s]


@pytest.mark.parametrize("shape", EMPTY_SHAPES + [(2**24, 0), (3, 2**24, 0), (2**24, 1, 0, 7), (1,) * 15 + (0,)])
def test_empty_array_hashes_like_its_nested_tuple(shape):
    assert hash(pn.zeros(shape)) == hash(nested_tuple(shape))


def test_empty_arrays_with_huge_extents_hash_at_once():
    lines = run_bounded("""
        import pickle
        shapes = [(2**62, 0), (2**31, 2**31, 0), (2**24, 2**24, 2**12, 0, 5), (7,) * 15 + (0,)]
        keys = {pickle.loads(pickle.dumps(pn.zeros(s))): i for i, s in enumerate(shapes)}
        print(len(keys), keys[pn.zeros((2**62, 0), int)])
        print(hash(pn.zeros((2**62, 0))) == hash(pn.zeros((2**62, 0), complex)))
        print(hash(pn.zeros((2**62, 0))) != hash(pn.zeros((2**62 - 1, 0))))
    """)
    assert lines == ["4 0", "True", "True"]
