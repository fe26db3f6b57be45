"""Subscription with integers, slices, Ellipsis and new axes, against NumPy's
basic indexing."""

import re

import numpy as np
import pytest
from hypothesis import HealthCheck, given, settings, strategies as st

import pebblenum as pn
from tests.support.numberlike import IndexOnly

TYPES = [int, float, complex]
NP_TYPES = {int: np.int64, float: np.float64, complex: np.complex128}


def numpy_array(shape, dtype):
    n = np.arange(1, int(np.prod(shape, dtype=np.int64)) + 1).reshape(shape)
    if dtype is float:
        return n * 0.5
    if dtype is complex:
        return n * (0.5 - 1j)
    return n


def assert_like_numpy(got, expected, dtype):
    """got is what pebblenum gave for NumPy's expected result."""
    expected = np.asarray(expected)
    if expected.ndim == 0:
        assert type(got) is dtype
        assert got == expected[()]
        return
    assert type(got) is type(pn.array([], dtype))
    assert tuple(got.shape) == expected.shape
    n = np.asarray(got)
    assert n.dtype == NP_TYPES[dtype]
    assert np.array_equal(n, expected)


def outcome_of(f):
    try:
        return f(), None
    except (IndexError, ValueError, TypeError) as e:
        return None, type(e)


def check_key(shape, dtype, key):
    n = numpy_array(shape, dtype)
    a = pn.array(n)
    expected, np_error = outcome_of(lambda: n[key])
    got, error = outcome_of(lambda: a[key])
    if np_error is None and np.ndim(expected) > 16:
        assert error is IndexError  # deeper than any array here
    elif np_error is not None:
        assert error is np_error, (shape, key)
    else:
        assert error is None, (shape, key, error)
        assert_like_numpy(got, expected, dtype)


# ---------------------------------------------------------------------------
# Random shapes of up to 16 dimensions and random keys

@st.composite
def shapes(draw):
    ndim = draw(st.integers(0, 16))
    shape = []
    size = 1
    for _ in range(ndim):
        # Keep the size small: long shapes are mostly ones and twos.
        n = draw(st.integers(0, 4 if size <= 16 else 2 if size <= 256 else 1))
        shape.append(n)
        size *= max(n, 1)
    return tuple(shape)


def bounds(length):
    near = st.integers(-length - 3, length + 3)
    far = st.sampled_from([2**62, -(2**62), 2**63 - 1, -(2**63), 2**100, -(2**100)])
    return st.one_of(st.none(), near, far)


@st.composite
def keys(draw, shape):
    ndim = len(shape)
    entries = []
    axis = 0
    ellipsis = False
    for _ in range(draw(st.integers(0, min(ndim + 3, 16)))):
        length = shape[axis] if axis < ndim else 3
        kind = draw(st.sampled_from(["int", "int", "slice", "slice", "none", "ellipsis"]))
        if kind == "int":
            entries.append(draw(st.integers(-length - 1, length)))
            axis += 1
        elif kind == "slice":
            step = draw(st.one_of(st.none(), st.integers(-4, 4).filter(bool),
                                  st.sampled_from([2**63 - 1, -(2**63), 2**70])))
            entries.append(slice(draw(bounds(length)), draw(bounds(length)), step))
            axis += 1
        elif kind == "none":
            entries.append(None)
        elif not ellipsis or draw(st.integers(0, 9)) == 0:
            ellipsis = True
            entries.append(...)
    if len(entries) == 1 and draw(st.booleans()):
        return entries[0]
    return tuple(entries)


@st.composite
def shape_and_key(draw):
    shape = draw(shapes())
    return shape, draw(keys(shape))


@pytest.mark.parametrize("dtype", TYPES)
@settings(max_examples=400, deadline=None, suppress_health_check=[HealthCheck.too_slow])
@given(case=shape_and_key())
def test_random_keys_like_numpy(dtype, case):
    shape, key = case
    check_key(shape, dtype, key)


# ---------------------------------------------------------------------------
# Chosen cases

MATRIX = (3, 4)
CUBE = (2, 3, 4)


@pytest.mark.parametrize("shape, key", [
    (MATRIX, 0), (MATRIX, -1), (MATRIX, (1,)), (CUBE, 1), (CUBE, (1, 2)), (CUBE, (-1, 0)),
    (MATRIX, (slice(None), 0)), (MATRIX, (..., 0)), (CUBE, (..., 1, 2)), (CUBE, (0, ..., 3)),
    (CUBE, (0, ...)), (CUBE, ...), (CUBE, ()), ((), ...), ((), None), ((), (None, None)),
    ((3,), slice(1, None)), ((3,), slice(None, None, -1)), ((3,), slice(-2, None, -1)),
    ((3,), slice(10, -10, -1)), ((3,), slice(-10, 10)), ((3,), slice(2, 1)), ((3,), slice(None, None, 5)),
    (CUBE, slice(None, None, -1)), (CUBE, slice(1, None)), (CUBE, slice(5, None)),
    (CUBE, (slice(None), slice(None, None, -2), slice(1, 3))), (CUBE, (None, 0, None, slice(None), None)),
    (MATRIX, (None,)), (MATRIX, (slice(None), None)), (MATRIX, (..., None)),
    ((0, 3), 0), ((0, 3), slice(None)), ((0, 3), (slice(None), 1)), ((2, 0), 1), ((2, 0), (slice(None), slice(1))),
    ((3,), slice(2**63 - 1, -(2**63), -(2**63))), ((3,), slice(-(2**100), 2**100, 2**100)),
    # Steps that reach one element only, beyond any stride.
    (CUBE, slice(None, None, 2**63 - 1)), (CUBE, slice(None, None, -(2**63))),
    (CUBE, (slice(-1, None, -(2**63)), 0)), (CUBE, (..., slice(1, None, 2**62))),
    ((1,) * 16, (0,) * 16), ((1,) * 16, (None,) * 0 + (slice(None),) * 16), ((2,) * 16, (1, ...)),
    ((), (None,) * 16), ((2,), (None,) * 15), ((1,) * 16, (0, None)),
    # Out of range, too many indices, two Ellipses, a zero step.
    (MATRIX, 3), (MATRIX, (0, 4)), (MATRIX, (..., -5)), ((), 0), ((), slice(None)), (MATRIX, (0, 0, 0)),
    (MATRIX, (slice(None), slice(None), 0)), (MATRIX, (..., ...)), (MATRIX, slice(None, None, 0)),
    (MATRIX, (0, slice(None, None, 0))),
])
@pytest.mark.parametrize("dtype", TYPES)
def test_chosen_keys_like_numpy(shape, key, dtype):
    check_key(shape, dtype, key)


def test_results_are_arrays_of_the_element_type_or_numbers():
    m = pn.array([[1.5, 2.5], [3.5, 4.5]])
    assert m[0] == (1.5, 2.5) and type(m[0]) is pn.ndarray_float
    assert m[:, 1] == (2.5, 4.5)
    assert m[1, 1] == 4.5 and type(m[1, 1]) is float
    assert type(pn.array([1j, 2j])[1:]) is pn.ndarray_complex
    assert type(pn.array([[1, 2]])[0]) is pn.ndarray_int
    # A zero-dimensional result is a number, also where NumPy gives an array.
    assert pn.array(5)[...] == 5 and type(pn.array(5)[...]) is int
    assert type(m[1, ..., 0]) is float


def test_shape_slices_equal_tuple_slices():
    a = pn.zeros((2, 3, 4))
    assert a.shape[1:] == (3, 4) and type(a.shape[1:]) is pn.ndarray_int
    assert a.shape[::-1] == (4, 3, 2)
    assert a.shape[5:] == ()
    assert hash(a.shape[1:]) == hash((3, 4))


@pytest.mark.parametrize("key", [slice(1, None), slice(None, None, -1), slice(-2, 5), slice(None, None, 2),
                                 slice(5, 0, -2), slice(2, 1)])
def test_vector_slices_like_tuple_slices(key):
    t = (1.5, 2.5, 3.5, 4.5)
    assert tuple(pn.array(t)[key]) == t[key]


@pytest.mark.parametrize("key", [
    slice(IndexOnly(1), IndexOnly(3)), slice(np.int64(1), None, np.int32(-1)), (IndexOnly(0), slice(None)),
    (np.int64(-1), ...), IndexOnly(1), np.int64(1),
])
def test_index_objects_in_keys(key):
    def plain(k):
        if isinstance(k, tuple):
            return tuple(map(plain, k))
        if isinstance(k, slice):
            return slice(*(None if x is None else int(x) for x in (k.start, k.stop, k.step)))
        return k if k is ... else int(k)
    n = numpy_array(MATRIX, float)
    assert_like_numpy(pn.array(n)[key], n[plain(key)], float)


def test_results_are_copies_that_leave_the_array_as_it_was():
    n = numpy_array(CUBE, int)
    a = pn.array(n)
    before = a.tolist() if hasattr(a, "tolist") else None
    rows = [a[0], a[:, 1], a[..., ::-1], a[None], a[...]]
    assert all(r is not a for r in rows)
    assert a == pn.array(n)
    if before is not None:
        assert a.tolist() == before


class Counted:
    """An index that counts how often it is read."""
    def __init__(self, value):
        self.value = value
        self.reads = 0

    def __index__(self):
        self.reads += 1
        return self.value


@pytest.mark.parametrize("make_key, plain", [
    (lambda c: c(1), 1),
    (lambda c: (c(1), slice(c(0), c(3), c(2))), (1, slice(0, 3, 2))),
    (lambda c: slice(c(-1), None, c(-1)), slice(-1, None, -1)),
    (lambda c: (..., c(0)), (..., 0)),
    (lambda c: (None, c(2), None), (None, 2, None)),
])
def test_every_entry_is_read_once(make_key, plain):
    made = []

    def c(value):
        made.append(Counted(value))
        return made[-1]
    n = numpy_array(MATRIX, int)
    assert_like_numpy(pn.array(n)[make_key(c)], n[plain], int)
    assert [x.reads for x in made] == [1] * len(made)


@pytest.mark.parametrize("key, message", [
    ((0, 0, 0), "Number of indices must be equal to number of dimensions."),
    ((slice(None),) * 3, "Number of indices must be equal to number of dimensions."),
    ((..., ...), "Invalid index."),
    ((None,) * 15, "Invalid index."),
    ((0,) * 17, "Invalid index."),
    ((slice(1.5),), "Invalid index."),
    ((0, "x"), "Invalid index."),
    ((0, [1]), "Invalid index."),
    ([0], "Number of indices must be equal to number of dimensions."),
    ((5, slice("x")), "Invalid index."),
    ((slice(None), 4), "Index 4 out of range (-4 <= index < 4) in dimension 1."),
    ((None, ..., -5), "Index -5 out of range (-4 <= index < 4) in dimension 1."),
])
def test_refused_keys_keep_their_messages(key, message):
    with pytest.raises(IndexError, match=f"^{re.escape(message)}$"):
        pn.zeros(MATRIX)[key]


def test_zero_step_is_a_value_error():
    for key in [slice(None, None, 0), (0, slice(1, 2, 0)), (slice(None, None, IndexOnly(0)), 0)]:
        with pytest.raises(ValueError, match="^slice step cannot be zero$"):
            pn.zeros(MATRIX)[key]


def test_exceptions_that_are_not_index_errors_pass_through():
    class Interrupting:
        def __index__(self):
            raise KeyboardInterrupt

    for key in [Interrupting(), (0, Interrupting()), slice(Interrupting()), (slice(None, Interrupting()), 0)]:
        with pytest.raises(KeyboardInterrupt):
            pn.zeros(MATRIX)[key]
