"""Arrays as values: hashing like nested tuples, and whole-array comparison."""

import array as pyarray
import math
import operator

import numpy as np
import pytest
from hypothesis import given, settings, strategies as st

import pebblenum as pn

NP_DTYPES = {int: np.int64, float: np.float64, complex: np.complex128}
INT64_MIN, INT64_MAX = -(2**63), 2**63 - 1


def make(flat, shape, dtype):
    """An array of the given shape and element type built from flat values."""
    return pn.array(np.array(flat, dtype=NP_DTYPES[dtype]).reshape(shape), dtype)


def nest(flat, shape):
    """The nested tuple of Python numbers that an array of this shape equals."""
    if not shape:
        return flat[0]
    step = len(flat) // shape[0] if shape[0] else 0
    return tuple(nest(flat[i * step:(i + 1) * step], shape[1:]) for i in range(shape[0]))


special_ints = st.sampled_from([0, 1, -1, -2, 2, INT64_MIN, INT64_MIN + 1, INT64_MAX,
                                2**61 - 1, 2**61, 2**61 + 1, -(2**61 - 1), -(2**61), -(2**61) - 1,
                                2**62, -(2**62)])
ints = st.one_of(special_ints, st.integers(INT64_MIN, INT64_MAX))
special_floats = st.sampled_from([0.0, -0.0, math.inf, -math.inf, -1.0, 1.0, 2.0**61 - 1, 2.0**63,
                                  -(2.0**63), 5e-324, 1.7976931348623157e308, 0.5, -1.5])
floats = st.one_of(special_floats, st.floats(allow_nan=False))
complexes = st.builds(complex, floats, floats)
ELEMENTS = {int: ints, float: floats, complex: complexes}
shapes = st.lists(st.integers(0, 3), max_size=4).map(tuple)


@st.composite
def arrays(draw, dtype=None):
    dtype = dtype or draw(st.sampled_from([int, float, complex]))
    shape = draw(shapes)
    flat = draw(st.lists(ELEMENTS[dtype], min_size=math.prod(shape), max_size=math.prod(shape)))
    return flat, shape, dtype


# ---------------------------------------------------------------------------
# Hashing

@settings(max_examples=400, deadline=None)
@given(arrays())
def test_hash_equals_hash_of_nested_tuple(case):
    flat, shape, dtype = case
    a = make(flat, shape, dtype)
    expected = nest([dtype(x) for x in flat], shape)
    assert hash(a) == hash(expected)
    if shape:  # the rows that iteration makes hash as the tuple's rows
        assert [hash(row) for row in a] == [hash(row) for row in expected]


@pytest.mark.parametrize("value, expected", [
    (5, hash(5)), (2.5, hash(2.5)), (1 + 2j, hash(1 + 2j)),
    (-1, -2), (INT64_MIN, -4), (2**61 - 1, 0), (-(2**61), -2),
    (-1000004 + 1j, -2), (-0.0, 0), (math.inf, hash(math.inf)), (-math.inf, hash(-math.inf)),
])
def test_zero_dimensional_hashes_like_its_element(value, expected):
    a = pn.array(value)
    assert a.ndim == 0
    assert hash(a) == expected == hash(value)


@pytest.mark.parametrize("a, like", [
    (pn.array([7]), (7,)),
    (pn.array([1, 2, 3]), (1, 2, 3)),
    (pn.array([[1, 2], [3, 4]]), ((1, 2), (3, 4))),
    (pn.array([]), ()),
    (pn.zeros((0, 3), int), ()),
    (pn.zeros((2, 0), int), ((), ())),
    (pn.zeros((2, 1, 0), float), (((),), ((),))),
])
def test_hash_follows_nesting(a, like):
    assert hash(a) == hash(like)


def test_hash_of_one_element_array_differs_from_element():
    assert hash(pn.array([7])) != hash(7)


def test_equal_values_of_every_element_type_hash_alike():
    h = {hash(pn.array([[1, 2], [-3, 0]], t)) for t in (int, float, complex)}
    assert h == {hash(((1, 2), (-3, 0)))}


def test_arrays_and_tuples_are_interchangeable_keys():
    d = {pn.array([1, 2]): "v"}
    assert d[(1, 2)] == "v"
    assert d[pn.array([1.0, 2.0])] == "v"
    assert {(1, 2): "w"}[pn.array([1, 2])] == "w"
    assert {(1, 2), pn.array([1, 2]), pn.array([1 + 0j, 2 + 0j])} == {(1, 2)}
    assert pn.array([[1, 2], [3, 4]]) in {((1, 2), (3, 4))}


class Hashing:
    """Hashes as the number it is given: stands for an element in a tuple."""

    def __init__(self, value):
        self.value = value

    def __hash__(self):
        return self.value


def pointer_hash(address):
    """CPython's hash of an address, which is also that of a NaN stored there:
    the 64 bits rotated right by 4, -1 made -2."""
    bits = ((address >> 4) | (address << 60)) & (2**64 - 1)
    value = bits - 2**64 if bits >= 2**63 else bits
    return -2 if value == -1 else value


def test_nan_array_is_hashable_and_equal_only_to_itself():
    a = pn.array([1.0, math.nan])
    b = pn.array([1.0, math.nan])
    # The NaN hashes by the address of its element, as CPython hashes a NaN
    # by the address of its float.
    data = np.asarray(a).__array_interface__["data"][0]
    assert hash(a) == hash((1.0, Hashing(pointer_hash(data + 8))))
    assert hash(b) == hash((1.0, Hashing(pointer_hash(np.asarray(b).__array_interface__["data"][0] + 8))))
    assert a == a and not a != a
    assert not a == b and a != b
    assert {a: 1}[a] == 1


# ---------------------------------------------------------------------------
# Comparison

OPS = [operator.lt, operator.le, operator.eq, operator.ne, operator.gt, operator.ge]


@pytest.mark.parametrize("a, other, op, expected", [
    (pn.array([1, 2]), (1, 2), operator.eq, True),
    (pn.array([1, 2]), [1, 2], operator.ne, False),
    (pn.array([1, 2]), pn.array([1.0, 2.0]), operator.eq, True),
    (pn.array([1, 2]), [1 + 0j, 2], operator.eq, True),
    (pn.array([1, 2]), [1 + 1j, 2], operator.ne, True),
    (pn.array([1, 1]), 1, operator.eq, False),
    (pn.array([1, 1]), 1, operator.ne, True),
    (pn.array(5), 5, operator.eq, True),
    (pn.array(5), 5.0, operator.eq, True),
    (pn.array(5), 5.5, operator.lt, True),
    (pn.array([1, 2]), (1, 2, 3), operator.eq, False),
    (pn.array([1, 2]), (1, 2, 3), operator.ne, True),
    (pn.array([1, 2]), (1, 3), operator.lt, True),
    (pn.array([1, 2]), (1, 2), operator.le, True),
    (pn.array([1, 2]), (1, 2), operator.lt, False),
    (pn.array([2, 0]), (1, 9), operator.gt, True),
    (pn.array([2, 0]), (1, 9), operator.ge, True),
    (pn.array([1, 9]), (2, 0), operator.ge, False),
    (pn.array([[1, 2], [3, 4]]), ((1, 2), (3, 5)), operator.lt, True),
    (pn.array([-0.0]), [0.0], operator.eq, True),
    (pn.array([]), [], operator.eq, True),
    (pn.array([]), pn.zeros((0, 3)), operator.eq, False),
    (pn.zeros((0, 3)), pn.zeros((0, 3), int), operator.eq, True),
    (pn.zeros((2, 3)), pn.zeros((3, 2)), operator.ne, True),
    (pn.array([2**53 + 1]), pn.array([2.0**53]), operator.eq, True),
    (pn.array([INT64_MIN, INT64_MAX]), (INT64_MIN, INT64_MAX), operator.eq, True),
    (pn.array([INT64_MAX]), (INT64_MAX - 1,), operator.gt, True),
    (pn.array([97, 98]), b"ab", operator.eq, True),
    (pn.array([1.0, 2.0]), pyarray.array("d", [1.0, 2.0]), operator.eq, True),
    (pn.array([1, 2]), np.array([1, 3]), operator.lt, True),
    (pn.array([[1, 2]]), np.array([[1, 2]], dtype=np.float32), operator.eq, True),
    (pn.array([1 + 2j]), [1 + 2j], operator.eq, True),
])
def test_comparison(a, other, op, expected):
    result = op(a, other)
    assert type(result) is bool
    assert result is expected


@pytest.mark.parametrize("a", [pn.array(2.5), pn.array([1, 2]), pn.array([1.0, math.nan]),
                               pn.array([[1j]]), pn.array([])])
def test_identity_decides_before_the_elements(a):
    assert [op(a, a) for op in OPS] == [False, True, True, False, False, True]


def test_nan_at_first_difference_makes_every_ordering_false():
    a = pn.array([1.0, math.nan])
    assert [op(a, (1.0, 2.0)) for op in OPS] == [False, False, False, True, False, False]


@pytest.mark.parametrize("a, other", [
    (pn.array([1, 2]), (1, 2, 3)),
    (pn.array([1j, 2]), (1, 2)),
    (pn.array([1, 2]), (1j, 2)),
    (pn.array([1j]), [1j]),
    (pn.array([[1, 2]]), (1, 2)),
])
def test_ordering_declines(a, other):
    for name in ("__lt__", "__le__", "__gt__", "__ge__"):
        assert getattr(a, name)(other) is NotImplemented
    with pytest.raises(TypeError, match="not supported between"):
        a < other


def test_equality_never_broadcasts():
    assert (pn.array([[1, 1], [1, 1]]) == [1, 1]) is False
    assert (pn.array([[1, 1]]) == [[1], [1]]) is False


def test_reflected_comparison_with_tuple_on_the_left():
    assert ((1, 2) == pn.array([1, 2])) is True
    assert ((1, 2) < pn.array([1, 3])) is True
    assert ((1, 3) >= pn.array([1, 2])) is True


class BadIndex:
    def __index__(self):
        raise ZeroDivisionError("bad index")


@pytest.mark.parametrize("other, exc, msg", [
    (None, TypeError, "Expecting an arraylike object or a scalar."),
    (object(), TypeError, "Expecting an arraylike object or a scalar."),
    ("ab", TypeError, "Expecting a number."),
    ([[1], 2], ValueError, "Input has irregular nesting depth."),
    ([[1], [2, 3]], ValueError, "Input has irregular shape."),
    ([BadIndex()], ZeroDivisionError, "bad index"),
])
@pytest.mark.parametrize("op", OPS)
def test_unconvertible_operand_raises(other, exc, msg, op):
    with pytest.raises(exc, match=f"^{msg}$"):
        op(pn.array([1, 2]), other)


@settings(max_examples=300, deadline=None)
@given(st.data())
def test_ordering_matches_nested_tuples(data):
    dtype = data.draw(st.sampled_from([int, float]))
    shape = data.draw(shapes)
    size = math.prod(shape)
    small = st.integers(-2, 2) if dtype is int else st.sampled_from([-1.5, -0.0, 0.0, 1.0, math.inf])
    xs = data.draw(st.lists(small, min_size=size, max_size=size))
    ys = data.draw(st.lists(small, min_size=size, max_size=size))
    a, b = make(xs, shape, dtype), make(ys, shape, dtype)
    tx, ty = nest(xs, shape), nest(ys, shape)
    for op in OPS:
        assert op(a, b) == op(tx, ty)
        if 0 not in shape[:-1]:  # otherwise the tuple has fewer levels
            assert op(a, ty) == op(tx, ty)
    if a == b:
        assert hash(a) == hash(b)


@settings(max_examples=200, deadline=None)
@given(st.one_of(arrays(int), arrays(float)))
def test_equal_after_widening(case):
    flat, shape, dtype = case
    a = make(flat, shape, dtype)
    for wider in (float, complex) if dtype is int else (complex,):
        b = pn.array(a, wider)
        assert a == b and b == a
        assert not a != b
    if dtype is float:
        assert hash(a) == hash(pn.array(a, complex))
