import math
import sys

import numpy as np
import pytest

import pebblenum as pn
from tests.support.array_contents import check, shape_of
from tests.support.numberlike import (ComplexOnly, Failing, FloatOnly, GrowingIndex, IndexOnly, IntOnly, NotIterable,
                                      RaisingItem, RaisingLen, RaisingNumber, Seq, ShrinkingIndex)

I, F, C = pn.ndarray_int, pn.ndarray_float, pn.ndarray_complex
SEQ_MSG = ("A sequence does not support sequence protocol - "
           "this is probably due to a bug in numpy for 0-d arrays.")


def make(obj, dtype=..., matrix=False):
    factory = pn.matrix if matrix else pn.array
    return factory(obj) if dtype is ... else factory(obj, dtype)


class MyInt(int):
    pass


class MyFloat(float):
    pass


class MyComplex(complex):
    pass


class RaisingGetattr:
    """Attribute lookups fail: classification counts them as missing."""

    def __getattr__(self, name):
        if name in ("__index__", "__complex__", "__float__", "__int__", "__long__"):
            raise RuntimeError(name)
        raise AttributeError(name)


# ---------------------------------------------------------------------------
# Scalars

@pytest.mark.parametrize("obj, dtype, cls, expected", [
    (5, ..., I, 5),
    (-7, ..., I, -7),
    (True, ..., I, 1),
    (False, ..., I, 0),
    (2**63 - 1, ..., I, 2**63 - 1),
    (-2**63, ..., I, -2**63),
    (MyInt(4), ..., I, 4),
    (np.int64(4), ..., I, 4),
    (np.uint8(200), ..., I, 200),
    (IndexOnly(7), ..., I, 7),
    (2.5, ..., F, 2.5),
    (MyFloat(-0.5), ..., F, -0.5),
    (np.float64(0.1), ..., F, 0.1),
    (np.float32(1.5), ..., F, 1.5),
    (FloatOnly(2.25), ..., F, 2.25),
    (1 + 2j, ..., C, 1 + 2j),
    (MyComplex(3j), ..., C, 3j),
    (np.complex128(1 - 1j), ..., C, 1 - 1j),
    (ComplexOnly(2 + 0.5j), ..., C, 2 + 0.5j),
    (2.5, int, I, 2),
    (-2.7, int, I, -2),
    (IntOnly(3), int, I, 3),
    (np.float32(9.75), int, I, 9),
    (5, float, F, 5.0),
    (True, float, F, 1.0),
    (IndexOnly(7), float, F, 7.0),
    (5, complex, C, 5 + 0j),
    (2.5, complex, C, 2.5 + 0j),
    (FloatOnly(1.5), complex, C, 1.5 + 0j),
    (5, None, F, 5.0),
])
def test_scalar(obj, dtype, cls, expected):
    a = make(obj, dtype)
    check(a, cls, expected, ())
    m = make(obj, dtype, matrix=True)
    check(m, cls, [[expected]], (1, 1))


def test_scalar_float_keeps_its_sign_and_specials():
    assert repr(pn.array(-0.0)) == "array(-0.0)"
    assert repr(pn.array(math.inf)) == "array(inf)"
    assert repr(pn.array(math.nan)) == "array(nan)"
    assert repr(pn.array(complex(-0.0, -0.0))) == "array((-0-0j))"


@pytest.mark.parametrize("obj, dtype, exc, match", [
    (None, ..., TypeError, "^Expecting an arraylike object or a scalar.$"),
    (None, int, TypeError, "^Expecting an arraylike object or a scalar.$"),
    (object(), float, TypeError, "^Expecting an arraylike object or a scalar.$"),
    ({1: 2}, ..., TypeError, "^Expecting an arraylike object or a scalar.$"),
    ({1, 2}, ..., TypeError, "^Expecting an arraylike object or a scalar.$"),
    (iter([1, 2]), ..., TypeError, "^Expecting an arraylike object or a scalar.$"),
    (RaisingGetattr(), ..., TypeError, "^Expecting an arraylike object or a scalar.$"),
    # An integer that needs more than 64 bits gets no second attempt.
    (2**70, ..., TypeError, None),
    (2**63, ..., TypeError, None),
    (-2**63 - 1, ..., TypeError, None),
    (2**70, int, OverflowError, None),
    # __int__ alone classifies as int, but only __index__ reads exactly.
    (IntOnly(3), ..., TypeError, None),
    (1j, int, TypeError, None),
    (1j, float, TypeError, None),
    (math.nan, int, ValueError, None),
    (math.inf, int, OverflowError, None),
    (1e300, int, OverflowError, None),
])
def test_scalar_errors(obj, dtype, exc, match):
    with pytest.raises(exc, match=match):
        make(obj, dtype)
    with pytest.raises(exc, match=match):
        make(obj, dtype, matrix=True)


@pytest.mark.parametrize("obj", [RaisingGetattr(), [RaisingGetattr()]])
def test_failing_attribute_lookups_are_silent(obj, monkeypatch):
    unraisable = []
    monkeypatch.setattr(sys, "unraisablehook", unraisable.append)
    with pytest.raises(TypeError):
        pn.array(obj)
    assert unraisable == []


@pytest.mark.parametrize("dtype, call", [(..., "index"), (float, "float"), (complex, "complex")])
def test_scalar_conversion_errors_propagate(dtype, call):
    obj = RaisingNumber()
    with pytest.raises(Failing, match=call):
        make(obj, dtype)
    assert obj.calls == [call]


# ---------------------------------------------------------------------------
# Nested sequences and element-type inference

@pytest.mark.parametrize("obj, cls, expected, shape", [
    ([1, 2, 3], I, [1, 2, 3], (3,)),
    ((1, 2, 3), I, [1, 2, 3], (3,)),
    ([7], I, [7], (1,)),
    ([True, 2], I, [1, 2], (2,)),
    ([1, True], I, [1, 1], (2,)),
    ([[1, 2], [3, 4]], I, [[1, 2], [3, 4]], (2, 2)),
    ([(1, 2), [3, 4]], I, [[1, 2], [3, 4]], (2, 2)),
    (((1,), (2,), (3,)), I, [[1], [2], [3]], (3, 1)),
    ([[[1, 2]], [[3, 4]], [[5, 6]]], I, [[[1, 2]], [[3, 4]], [[5, 6]]], (3, 1, 2)),
    (range(3), I, [0, 1, 2], (3,)),
    (Seq(Seq(1, 2), (3, 4)), I, [[1, 2], [3, 4]], (2, 2)),
    ([IndexOnly(5), np.int16(-3)], I, [5, -3], (2,)),
    ([2**63 - 1, -2**63], I, [2**63 - 1, -2**63], (2,)),
    # The exact integer reading refuses a float: the next type is tried.
    ([1, 2.5], F, [1.0, 2.5], (2,)),
    ([2.5, 1], F, [2.5, 1.0], (2,)),
    ([[1, 2], [3, 4.5]], F, [[1.0, 2.0], [3.0, 4.5]], (2, 2)),
    ([1, FloatOnly(0.25)], F, [1.0, 0.25], (2,)),
    ([2**70], F, [1.1805916207174113e+21], (1,)),
    ([1, 2**64], F, [1.0, 1.8446744073709552e+19], (2,)),
    ([1, 2j], C, [1 + 0j, 2j], (2,)),
    ([1, 2.5, 3j], C, [1 + 0j, 2.5 + 0j, 3j], (3,)),
    ([1, ComplexOnly(1j)], C, [1 + 0j, 1j], (2,)),
    ([FloatOnly(1.5), 2j], C, [1.5 + 0j, 2j], (2,)),
    ([np.int64(1), np.float64(2.5)], F, [1.0, 2.5], (2,)),
    ([np.array([1, 2]), np.array([3.5, 4])], F, [[1.0, 2.0], [3.5, 4.0]], (2, 2)),
    ([[1, 2], np.array([3, 4])], I, [[1, 2], [3, 4]], (2, 2)),
    # An empty chain has no first element: float.
    ([], F, [], (0,)),
    ((), F, [], (0,)),
    ([[], []], F, [[], []], (2, 0)),
    ([[[]]], F, [[[]]], (1, 1, 0)),
    ([[], ()], F, [[], []], (2, 0)),
])
def test_nested_sequences(obj, cls, expected, shape):
    check(pn.array(obj), cls, expected, shape)


@pytest.mark.parametrize("obj, dtype, cls, expected", [
    ([1.5, -2.5], int, I, [1, -2]),
    ([[1.9], [-0.1]], int, I, [[1], [0]]),
    ([IntOnly(3), np.float32(4.5), True], int, I, [3, 4, 1]),
    ([1, 2], float, F, [1.0, 2.0]),
    ([2**70], float, F, [1.1805916207174113e+21]),
    ([1, 2], complex, C, [1 + 0j, 2 + 0j]),
    ([1.5], complex, C, [1.5 + 0j]),
    ([1, 2], None, F, [1.0, 2.0]),
    ([], int, I, []),
    ([], complex, C, []),
])
def test_nested_sequences_with_requested_dtype(obj, dtype, cls, expected):
    check(pn.array(obj, dtype), cls, expected, np.shape(expected))


def test_requested_dtype_skips_classification():
    # A first element that is no number is only refused by its conversion.
    with pytest.raises(TypeError, match="^Expecting a number.$"):
        pn.array([None])
    with pytest.raises(TypeError) as info:
        pn.array([None], int)
    assert "Expecting" not in str(info.value)


def test_sixteen_levels_of_nesting():
    obj = 5
    for _ in range(16):
        obj = [obj]
    check(pn.array(obj), I, obj, (1,) * 16)
    with pytest.raises(ValueError, match="^Too many dimensions.$"):
        pn.array([obj])
    with pytest.raises(ValueError, match="^Too many dimensions.$"):
        pn.array([obj], float)


def test_sixteen_levels_ending_empty():
    obj = []
    for _ in range(15):
        obj = [obj]
    check(pn.array(obj), F, obj, (1,) * 15 + (0,))
    with pytest.raises(ValueError, match="^Too many dimensions.$"):
        pn.array([obj])


@pytest.mark.parametrize("obj, cls, expected, shape", [
    ("", F, [], (0,)),
    (b"abc", I, [97, 98, 99], (3,)),
    (b"", I, [], (0,)),
    (bytearray(b"\x01\xff"), I, [1, 255], (2,)),
    ([b"ab"], I, [[97, 98]], (1, 2)),
    ((b"ab", b"cd"), I, [[97, 98], [99, 100]], (2, 2)),
    ([b""], F, [[]], (1, 0)),
])
def test_strings_and_bytes(obj, cls, expected, shape):
    check(pn.array(obj), cls, expected, shape)


@pytest.mark.parametrize("obj", ["abc", "a", ["abc"], ("a", "b"), [["x"]]])
@pytest.mark.parametrize("dtype", [..., int, complex])
def test_strings_are_never_arrays_of_characters(obj, dtype):
    with pytest.raises(TypeError, match="^Expecting a number.$"):
        make(obj, dtype)


def test_string_beside_bytes_is_irregular():
    with pytest.raises(ValueError, match="^Input has irregular nesting depth.$"):
        pn.array([b"ab", "cd"])


# ---------------------------------------------------------------------------
# Irregular input and element errors

@pytest.mark.parametrize("obj, exc, message", [
    ([[1, 2], [3]], ValueError, "Input has irregular shape."),
    ([[1], [2, 3]], ValueError, "Input has irregular shape."),
    ([[[1, 2], [3, 4]], [[5, 6], [7]]], ValueError, "Input has irregular shape."),
    ([[[1, 2], [3, 4]], [[5, 6]]], ValueError, "Input has irregular shape."),
    ([[], [1]], ValueError, "Input has irregular shape."),
    ([[1, 2], 3], ValueError, "Input has irregular nesting depth."),
    ([[[1, 2], [3, 4]], [5, 6]], ValueError, "Input has irregular nesting depth."),
    ([[[], [], []], [1, 2, 3]], ValueError, "Input has irregular nesting depth."),
    ([[1], [[2]]], ValueError, "Input has irregular nesting depth."),
    ([[1, 2], "ab"], ValueError, "Input has irregular nesting depth."),
    ([[1], [2], 3], ValueError, "Input has irregular nesting depth."),
    ([None, 1], TypeError, "Expecting a number."),
    ([RaisingGetattr()], TypeError, "Expecting a number."),
    ([[object()]], TypeError, "Expecting a number."),
    ([np.array(1)], TypeError, SEQ_MSG),
    ([[1, 2], NotIterable()], TypeError, SEQ_MSG),
    ([NotIterable()], TypeError, SEQ_MSG),
])
@pytest.mark.parametrize("dtype", [..., float])
def test_irregular_input(obj, exc, message, dtype):
    if dtype is not ... and message == "Expecting a number.":
        exc, message = TypeError, None  # the conversion itself refuses
    with pytest.raises(exc) as info:
        make(obj, dtype)
    if message is not None:
        assert str(info.value) == message


@pytest.mark.parametrize("obj", [NotIterable(), np.array(1.5)])
def test_unsized_top_level(obj):
    with pytest.raises(TypeError) as info:
        pn.array([obj, obj])
    assert str(info.value) == SEQ_MSG


@pytest.mark.parametrize("obj", [[1, [2]], [1, 2, [3, 4]], [[1, 2], [3, [4]]]])
def test_sequence_where_a_number_is_due_fails_every_attempt(obj):
    with pytest.raises(TypeError):
        pn.array(obj)
    with pytest.raises(TypeError):
        pn.array(obj, int)


def test_failed_inference_reports_the_complex_attempt():
    bad = RaisingNumber()
    with pytest.raises(Failing, match="^complex$"):
        pn.array([1, bad])
    assert bad.calls == ["index", "float", "complex"]


def test_int_only_element_fails_every_attempt_unless_int_is_requested():
    with pytest.raises(TypeError):
        pn.array([IntOnly(3)])
    check(pn.array([IntOnly(3)], int), I, [3], (1,))


@pytest.mark.parametrize("obj, dtype, exc", [
    ([2**70], int, OverflowError),
    ([1e300], int, OverflowError),
    ([math.nan], int, ValueError),
    ([1j], int, TypeError),
    ([1j], float, TypeError),
    ([1, "2"], float, TypeError),
])
def test_element_conversion_errors(obj, dtype, exc):
    with pytest.raises(exc):
        pn.array(obj, dtype)


@pytest.mark.parametrize("obj, exc", [
    (RaisingItem(), Failing),
    ([RaisingItem()], Failing),
    (RaisingLen(), Failing),
    ([[1, 2], RaisingLen()], Failing),
])
def test_sequence_protocol_errors_propagate(obj, exc):
    with pytest.raises(exc):
        pn.array(obj)


def test_list_emptied_during_reading():
    row = [1, 2, 3]
    row[0] = ShrinkingIndex(row)
    with pytest.raises(ValueError, match="^Input has irregular shape.$"):
        pn.array(row)


def test_outer_list_emptied_during_reading():
    outer = [[1, 2], [3, 4], [5, 6]]
    outer[0][1] = ShrinkingIndex(outer)
    with pytest.raises(ValueError, match="^Input has irregular shape.$"):
        pn.array(outer)


@pytest.mark.parametrize("dtype", [..., int])
def test_list_grown_during_reading(dtype):
    row = [1, 2, 3]
    row[1] = GrowingIndex(row)
    with pytest.raises(ValueError, match="^Input has irregular shape.$"):
        make(row, dtype)


# ---------------------------------------------------------------------------
# Arrays of this module

ARRAYS = {
    "int": pn.array([[1, -2], [3, 4]]),
    "float": pn.array([2.9, -2.9, 0.5]),
    "complex": pn.array([1 + 2j, -3j]),
    "int0d": pn.array(7),
    "float_empty": pn.zeros((2, 0)),
}


@pytest.mark.parametrize("name", ARRAYS)
def test_array_is_returned_as_itself(name):
    a = ARRAYS[name]
    assert pn.array(a) is a
    assert pn.array(a, a.dtype) is a


@pytest.mark.parametrize("source, dtype, cls, expected, shape", [
    (pn.array([[1, -2], [3, 4]]), float, F, [[1.0, -2.0], [3.0, 4.0]], (2, 2)),
    (pn.array([[1, -2], [3, 4]]), None, F, [[1.0, -2.0], [3.0, 4.0]], (2, 2)),
    (pn.array([[1, -2], [3, 4]]), complex, C, [[1 + 0j, -2 + 0j], [3 + 0j, 4 + 0j]], (2, 2)),
    (pn.array([2**53 + 1, -(2**53 + 1)]), float, F, [2.0**53, -2.0**53], (2,)),
    (pn.array([2.9, -2.9, 0.5]), int, I, [2, -2, 0], (3,)),
    (pn.array([1e18, -1e18]), int, I, [10**18, -10**18], (2,)),
    (pn.array([2.5, -0.0]), complex, C, [2.5 + 0j, complex(-0.0, 0)], (2,)),
    (pn.array(7), float, F, 7.0, ()),
    (pn.zeros((2, 0)), int, I, [[], []], (2, 0)),
    (pn.zeros((0, 3)), complex, C, [], (0, 3)),
    (pn.zeros((2, 1, 2), int), float, F, [[[0.0, 0.0]], [[0.0, 0.0]]], (2, 1, 2)),
])
def test_array_conversion(source, dtype, cls, expected, shape):
    a = pn.array(source, dtype)
    assert a is not source
    check(a, cls, expected, shape)


@pytest.mark.parametrize("dtype, name", [(int, "int"), (float, "float"), (None, "float")])
@pytest.mark.parametrize("matrix", [False, True])
def test_complex_array_is_not_narrowed(dtype, name, matrix):
    with pytest.raises(TypeError, match=f"^Cannot convert complex to {name}.$"):
        make(pn.array([1 + 2j]), dtype, matrix)


def test_float_array_with_specials_to_int_keeps_its_shape():
    a = pn.array(pn.array([[math.nan, math.inf], [-math.inf, 1e300]]), int)
    assert type(a) is I and shape_of(a) == (2, 2)


# ---------------------------------------------------------------------------
# Matrix mode

@pytest.mark.parametrize("obj, dtype, cls, expected", [
    ([1, 2, 3], ..., I, [[1, 2, 3]]),
    ((1.5,), ..., F, [[1.5]]),
    ([1, 2.5], ..., F, [[1.0, 2.5]]),
    ([1, 2j], ..., C, [[1 + 0j, 2j]]),
    ([[1, 2]], ..., I, [[1, 2]]),
    ([[1], [2]], ..., I, [[1], [2]]),
    ([], ..., F, [[]]),
    ([[], []], ..., F, [[], []]),
    ([1.7, 2], int, I, [[1, 2]]),
    ([1, 2], complex, C, [[1 + 0j, 2 + 0j]]),
    (b"ab", ..., I, [[97, 98]]),
    (np.arange(3), ..., I, [[0, 1, 2]]),
    (np.array(5.5), ..., F, [[5.5]]),
    (np.array([[1, 2], [3, 4]]), float, F, [[1.0, 2.0], [3.0, 4.0]]),
    (pn.array([1, 2]), ..., I, [[1, 2]]),
    (pn.array([1, 2]), float, F, [[1.0, 2.0]]),
    (pn.array(3.5), ..., F, [[3.5]]),
    (pn.array(3.5), complex, C, [[3.5 + 0j]]),
    (pn.zeros(0, int), ..., I, [[]]),
])
def test_matrix(obj, dtype, cls, expected):
    check(make(obj, dtype, matrix=True), cls, expected, np.shape(expected))


def test_matrix_of_a_matrix_is_itself():
    m = pn.array([[1.0, 2.0]])
    assert pn.matrix(m) is m
    assert pn.matrix(m, float) is m
    converted = pn.matrix(m, int)
    check(converted, I, [[1, 2]], (1, 2))


def test_matrix_of_a_vector_is_a_new_array():
    v = pn.array([1, 2])
    assert pn.matrix(v) is not v
    assert shape_of(v) == (2,)


@pytest.mark.parametrize("obj", [
    [[[1]]],
    [[[]]],
    [[[1, 2], [3, 4]]],
    pn.zeros((1, 1, 1)),
    pn.zeros((2, 0, 2), complex),
    np.zeros((1, 1, 1)),
    np.zeros((0, 2, 2)),
])
@pytest.mark.parametrize("dtype", [..., int])
def test_matrix_refuses_more_than_two_dimensions(obj, dtype):
    with pytest.raises(ValueError, match="^Matrix must be 2-dimensional.$"):
        make(obj, dtype, matrix=True)


def test_list_containing_itself():
    loop = [1]
    loop[0] = loop
    with pytest.raises(ValueError, match="^Too many dimensions.$"):
        pn.array(loop)
    pair = [None, None]
    pair[0] = pair[1] = pair
    with pytest.raises(ValueError, match="^Too many dimensions.$"):
        pn.matrix(pair, int)
