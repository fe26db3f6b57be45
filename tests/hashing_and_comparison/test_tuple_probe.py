"""== and != with a plain tuple of numbers, which is read in place, answer
exactly as the conversion of the tuple to an array answers.

The conversion is reached with the same tuple given as a tuple subclass,
which is never read in place: every outcome, a bool or an exception with its
type and message, must be the same both ways, on both sides of the operator
(and the same bool with lists).
"""

import math
import operator

import numpy as np
import pytest
from hypothesis import given, settings, strategies as st

import pebblenum as pn

nan, inf = math.nan, math.inf
INT64_MIN, INT64_MAX = -(2**63), 2**63 - 1


class Tup(tuple):
    """Compared through the conversion to an array, never in place."""


class Int(int):
    pass


class Float(float):
    pass


def as_lists(t):
    return [as_lists(x) for x in t] if type(t) is tuple else t


def outcome(op, a, b):
    try:
        result = op(a, b)
    except Exception as error:
        return ("raised", type(error), str(error))
    return ("returned", type(result), result)


def assert_same_as_converted(a, t):
    for op in (operator.eq, operator.ne):
        expected = outcome(op, a, Tup(t))
        assert outcome(op, a, t) == expected, (a, t, op)
        assert outcome(op, t, a) == outcome(op, Tup(t), a), (a, t, op)
        if expected[0] == "returned":  # messages name the type of the sequence
            assert outcome(op, a, as_lists(t)) == expected, (a, t, op)


ARRAYS = [
    pn.array([1, 2, 3]),
    pn.array([1.0, 2.0, 3.0]),
    pn.array([1 + 0j, 2, 3]),
    pn.array([1, 2, 3j]),
    pn.array([[1, 2], [3, 4]]),
    pn.array([[1.0, 2.0], [3.0, 4.5]]),
    pn.array([[[1, 2]], [[3, 4]]]),
    pn.array(5),
    pn.array(5.0),
    pn.array([]),
    pn.zeros(0, int),
    pn.zeros((2, 0), int),
    pn.zeros((0, 3)),
    pn.array([2**53 + 1, 1]),
    pn.array([INT64_MAX]),
    pn.array([INT64_MIN, -1]),
    pn.array([2**62, 2**31]),
    pn.array([nan, 1.0]),
    pn.array([-0.0, 0.0]),
    pn.array([0, 0]),
    pn.array([inf, -inf]),
    pn.array([complex(1, -0.0), 2]),
    pn.array([complex(nan, 0), 2]),
    pn.array([1]),
    pn.array([True, False]),
]

TUPLES = [
    (1, 2, 3),
    (1.0, 2, 3),
    (1, 2, 3.0),
    (1, 2, 3 + 0j),
    (1, 2, 3j),
    (1, 2, complex(3, -0.0)),
    (1, 2),
    (1, 2, 3, 4),
    (),
    ((),),
    ((), ()),
    ((), (), ()),
    ((1, 2), (3, 4)),
    ((1, 2), (3, 4.5)),
    ((1, 2), (3, 4j)),
    ((1, 2), (3,)),
    ((1, 2), 3),
    (1, (2, 3)),
    ((1, 2), ()),
    ((), (1,)),
    (((1, 2),), ((3, 4),)),
    (((1, 2),), (3, 4)),
    ((1, 2, 3),),
    (5,),
    ((5,),),
    (True, 2, 3),
    (1, False),
    (Int(1), 2, 3),
    (Float(1.0), 2, 3),
    (np.int64(1), 2, 3),
    (np.float64(1.0), 2.0, 3.0),
    (1, 2, None),
    (None,),
    (1, "2", 3),
    ("ab",),
    (1, [2], 3),
    ([1, 2], [3, 4]),
    ((1, 2), [3, 4]),
    (pn.array(1), 2, 3),
    (pn.array([1, 2]), (3, 4)),
    (2**53 + 1, 1),
    (2**53, 1),
    (2**53, 1.0),
    (2.0**53, 1),
    (INT64_MAX,),
    (INT64_MAX + 1,),
    (2**63 - 512,),
    (2.0**63,),
    (INT64_MIN, -1),
    (INT64_MIN - 1, -1),
    (-(2**63) * 1.0, -1),
    (2**62, 2**31),
    (2**62, 2**31 + 0j),
    (2**64, 1),
    (10**300, 1),
    (10**400, 1),
    (1, 10**400),
    (2**1024 - 1, 1),
    (2**1024 - 2**970, 1),
    (2**1024 - 2**971, 1),
    (10**400, 1j),
    (-(10**400), 1.5),
    (nan, 1.0),
    (nan, 1),
    (-0.0, 0.0),
    (0.0, -0.0),
    (0, -0.0),
    (0j, -0.0),
    (complex(-0.0, -0.0), 0),
    (inf, -inf),
    (complex(inf, 0), -inf),
    (complex(1, -0.0), 2),
    (complex(nan, 0), 2),
    (1j, 2),
]


@pytest.mark.parametrize("t", TUPLES, ids=repr)
def test_tuple_compares_as_its_conversion(t):
    for a in ARRAYS:
        assert_same_as_converted(a, t)


def nested(levels, leaf):
    for _ in range(levels - 1):
        leaf = (leaf,)
    return leaf


@pytest.mark.parametrize("levels", [15, 16, 17, 18])
def test_deep_tuples_compare_as_their_conversion(levels):
    for leaf in [(1,), (1.5,), (), ([1],)]:
        t = nested(levels, leaf)
        for a in [pn.zeros((1,) * min(levels, 16), int), pn.ones((1,) * min(levels, 16)), pn.array([1])]:
            assert_same_as_converted(a, t)


SPECIALS = [nan, -0.0, 0.0, inf, -inf, 2**63, INT64_MIN, 2**53 + 1, 1j, complex(0, -0.0),
            True, None, 10**400, 7]


@pytest.mark.parametrize("special", SPECIALS, ids=repr)
def test_a_special_value_in_any_place(special):
    base = [1, 2, 3, 4, 5]
    for dtype in (int, float, complex):
        a = pn.array(base, dtype)
        for i in range(len(base)):
            t = tuple(base[:i] + [special] + base[i + 1:])
            assert_same_as_converted(a, t)
            assert_same_as_converted(pn.array(t[:i] + t[i + 1:], dtype), t)
            rows = (t[:2] + t[:1], t[2:])  # ragged after the special value
            assert_same_as_converted(pn.array(base[:3], dtype), rows)
        square = pn.array([[1, 2], [3, 4]], dtype)
        for i in range(4):
            flat = [1, 2, 3, 4]
            flat[i] = special
            assert_same_as_converted(square, (tuple(flat[:2]), tuple(flat[2:])))


LEAVES = st.sampled_from([0, 1, -1, 2, -2, 2**30, 2**31, 2**53 + 1, INT64_MAX, INT64_MIN, 2**63, 2**64,
                          10**400, 0.0, -0.0, 1.0, 2.0, 0.5, nan, inf, 2.0**63, 1j, 1 + 0j,
                          complex(1, -0.0), complex(nan, 0), True, None, Int(1), [1]])


def nested_tuples(leaves):
    return st.recursive(leaves, lambda inner: st.lists(inner, max_size=3).map(tuple), max_leaves=9)


@settings(max_examples=400, deadline=None)
@given(t=nested_tuples(LEAVES), dtype=st.sampled_from([int, float, complex]), data=st.data())
def test_random_tuples_compare_as_their_conversion(t, dtype, data):
    if not isinstance(t, tuple):
        t = (t,)
    try:  # an array equal to the tuple where one exists, to reach the element walk
        a = pn.array(t, dtype)
    except Exception:
        a = pn.array(data.draw(st.lists(st.sampled_from([0, 1, 2]), max_size=4)), dtype)
    assert_same_as_converted(a, t)


def test_dict_keyed_by_arrays_finds_tuples_as_a_tuple_keyed_dict_does():
    keys = [(x, y, z) for x in range(-3, 4) for y in (-2, -1, 0, 2**40) for z in (0, 1.5)]
    by_array = {pn.array(k): i for i, k in enumerate(keys)}
    by_tuple = {k: i for i, k in enumerate(keys)}
    probes = keys + [(x, y, z + 0.25) for x, y, z in keys] + [(-1,), (-2,), (1, 2), ((1, 2, 3),)]
    for p in probes:
        assert by_array.get(tuple(list(p))) == by_tuple.get(p)
    # hash(-1) == hash(-2): the probe meets an unequal key of its hash
    assert hash((-1, 5)) == hash((-2, 5))
    d = {pn.array([-1, 5]): "a"}
    assert d.get((-2, 5)) is None and d[(-1, 5)] == "a" and d[(-1.0, 5 + 0j)] == "a"


@pytest.mark.leak
@pytest.mark.parametrize("a, t", [
    (pn.array([1, 2, 3]), (1, 2, 3)),
    (pn.array([1, 2, 3]), (1, 2, 2**62)),
    (pn.array([1, 2, 3]), (1, 2, 2**64)),
    (pn.array([1.5, 2]), (1.5, 2j)),
    (pn.array([[1, 2], [3, 4]]), ((1, 2), (3, 4.5))),
    (pn.array([[1, 2], [3, 4]]), ((1, 2), [3, 4])),
])
def test_comparison_with_tuple_leaks_nothing(no_leak, a, t):
    no_leak(lambda: (a == t, a != t, t == a), a, t, *t)


@pytest.mark.leak
@pytest.mark.parametrize("t, error", [
    ((1, 10**400), OverflowError),
    ((1, [2]), TypeError),
    (((1, 2), (3,)), ValueError),
])
def test_refused_tuple_leaks_nothing(no_leak, t, error):
    a = pn.array([1, 2])
    no_leak(lambda: a == t, a, t, *t, raises=error)
