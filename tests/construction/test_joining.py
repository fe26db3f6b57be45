"""full, concatenate and stack against NumPy: shapes, element types, values, errors."""
import random

import numpy as np
import pytest

import pebblenum as pn
from tests.support.array_contents import values
from tests.support.numberlike import Failing, IndexOnly, RaisingNumber, ShrinkingIndex
from tests.support.numpy_results import same_as_numpy

I, F, C = pn.ndarray_int, pn.ndarray_float, pn.ndarray_complex


@pytest.mark.parametrize("shape, value, dtype", [
    ((2, 3), 7, None), (3, 2.5, None), ((), 1j, None), ((2, 0), 1.0, None), (0, 3, None),
    (4, 2.5, int), (4, -2.5, int), ((2, 2), 3, float), ((1, 2), 2.5, complex), (2, True, None),
    ((IndexOnly(2), 1), np.float64(0.5), None), (3, np.int16(-4), None), (2, 2**62, None),
    ((1,) * 16, -0.0, None), (2, float("nan"), None), (2, float("inf"), complex),
])
def test_full_against_numpy(shape, value, dtype):
    expected = np.full(shape, value, dtype)
    if expected.dtype.kind in "bi":  # there is one integer element type
        expected = expected.astype(np.int64)
    same_as_numpy(pn.full(shape, value, dtype), expected)


@pytest.mark.parametrize("value, expected", [(pn.array(3), 3), (pn.array(2.5), 2.5), (np.array(1j), 1j)])
def test_full_of_a_zero_dimensional_array_takes_its_element(value, expected):
    a = pn.full(2, value)
    assert values(a) == [expected, expected] and type(values(a)[0]) is type(expected)


@pytest.mark.parametrize("args, error, message", [
    ((-1, 0), ValueError, r"^Negative dimensions are not allowed\.$"),
    (((2**62, 4), 0), ValueError, r"^Array would be too big\.$"),
    ((2**62, 0), MemoryError, None),
    (([1] * 17, 0), ValueError, "^Sequence too long"),
    ((2, [1, 2]), TypeError, r"^Expecting a number\.$"),
    ((2, "a"), TypeError, None),
    ((2, None), TypeError, None),
    ((2, 1j, float), TypeError, r"^Cannot convert complex to float\.$"),
    ((2, 1, "int"), TypeError, r"^Invalid dtype\.$"),
    ((2, RaisingNumber()), Failing, None),
    ((RaisingNumber(), 1), Failing, None),
    ((2.0, 1), TypeError, None),
])
def test_full_errors(args, error, message):
    with pytest.raises(error, match=message) as info:
        pn.full(*args)
    assert type(info.value) is error


def random_operand(rng, shape):
    kind = rng.choice("iifc")
    n = int(np.prod(shape))
    if kind == "i":
        data = [rng.randint(-9, 9) for _ in range(n)]
    elif kind == "f":
        data = [rng.choice([0.5, -1.25, 3.0, -0.0, float("inf")]) for _ in range(n)]
    else:
        data = [complex(rng.randint(-3, 3), rng.randint(-3, 3)) for _ in range(n)]
    expected = np.array(data, dtype={"i": np.int64, "f": np.float64, "c": np.complex128}[kind]).reshape(shape)
    form = rng.choice(["pebblenum", "list", "numpy"])
    given = pn.array(expected.tolist()) if form == "pebblenum" else expected.tolist() if form == "list" else expected
    if form == "pebblenum" and kind == "c" and n == 0:
        given = pn.zeros(shape, complex)
    elif form == "pebblenum" and n == 0:
        given = pn.zeros(shape, {"i": int, "f": float}[kind])
    elif form == "list" and n == 0:
        given = expected  # an empty list loses the shape and the element type
    return given, expected


@pytest.mark.parametrize("seed", range(60))
def test_concatenate_against_numpy(seed):
    rng = random.Random(seed)
    ndim = rng.randint(1, 4)
    base = [rng.randint(0, 3) for _ in range(ndim)]
    axis = rng.randint(-ndim, ndim - 1)
    given, expected = [], []
    for _ in range(rng.randint(1, 4)):
        shape = list(base)
        shape[axis] = rng.randint(0, 3)
        g, e = random_operand(rng, tuple(shape))
        given.append(g)
        expected.append(e)
    same_as_numpy(pn.concatenate(given, axis), np.concatenate(expected, axis))
    same_as_numpy(pn.concatenate(tuple(given), None), np.concatenate(expected, None))
    if axis == 0:
        same_as_numpy(pn.concatenate(given), np.concatenate(expected))


@pytest.mark.parametrize("seed", range(60))
def test_stack_against_numpy(seed):
    rng = random.Random(seed)
    shape = tuple(rng.randint(0, 3) for _ in range(rng.randint(0, 3)))
    axis = rng.randint(-len(shape) - 1, len(shape))
    operands = [random_operand(rng, shape) for _ in range(rng.randint(1, 4))]
    given, expected = [g for g, _ in operands], [e for _, e in operands]
    same_as_numpy(pn.stack(given, axis), np.stack(expected, axis))
    if axis == 0:
        same_as_numpy(pn.stack(given), np.stack(expected))


@pytest.mark.parametrize("function, args", [
    (pn.concatenate, ([[1, 2], [3.5]],)),
    (pn.concatenate, ([[1, 2]], None)),
    (pn.concatenate, ([pn.array(1), [2, 3]], None)),
    (pn.concatenate, (pn.array([[1, 2], [3, 4]]),)),   # an array is a sequence of its rows
    (pn.concatenate, ([[[1]], [[2]]], np.int64(-1))),
    (pn.stack, ([1, 2.5, 3j],)),
    (pn.stack, ([pn.array([[1, 2]])] * 3, -1)),
    (pn.stack, (((1, 2), (3, 4)), IndexOnly(1))),
])
def test_joining_odd_operands_as_numpy(function, args):
    numpy_args = [np.array(a) if isinstance(a, pn.ndarray) else a for a in args]
    if function is pn.concatenate and len(args) == 1 and isinstance(args[0], pn.ndarray):
        numpy_args = [np.array(args[0])]
    same_as_numpy(function(*args), getattr(np, function.__name__)(*numpy_args))


M = pn.array([[1, 2], [3, 4]])


@pytest.mark.parametrize("function, args, error, message", [
    (pn.concatenate, ([],), ValueError, "^need at least one array to concatenate$"),
    (pn.stack, ((),), ValueError, "^need at least one array to stack$"),
    (pn.concatenate, ([1, 2],), ValueError, "^zero-dimensional arrays cannot be concatenated$"),
    (pn.concatenate, ([pn.array(1.5)],), ValueError, "^zero-dimensional arrays cannot be concatenated$"),
    (pn.concatenate, ([M, [1, 2]],), ValueError,
     r"^all the input arrays must have same number of dimensions, but the array at index 0 has 2 "
     r"dimension\(s\) and the array at index 1 has 1 dimension\(s\)$"),
    (pn.concatenate, ([M, M, [[1, 2, 3]]],), ValueError,
     r"^all the input array dimensions except for the concatenation axis must match exactly, but along "
     r"dimension 1, the array at index 0 has size 2 and the array at index 2 has size 3$"),
    (pn.concatenate, ([M, M], 2), ValueError, r"^Axis 2 is out of bounds for array of dimension 2\.$"),
    (pn.concatenate, ([M, M], -3), ValueError, r"^Axis -3 is out of bounds for array of dimension 2\.$"),
    (pn.concatenate, ([M], 1.0), TypeError, None),
    (pn.concatenate, (5,), TypeError, None),
    (pn.concatenate, ([[1], [None]],), TypeError, None),
    (pn.concatenate, ([[1], [RaisingNumber()]],), Failing, None),
    (pn.stack, ([[1, 2], [1, 2, 3]],), ValueError, "^all input arrays must have the same shape$"),
    (pn.stack, ([M, M], 3), ValueError, r"^Axis 3 is out of bounds for array of dimension 3\.$"),
    (pn.stack, ([M, M], -4), ValueError, r"^Axis -4 is out of bounds for array of dimension 3\.$"),
    (pn.stack, ([pn.zeros((1,) * 16)] * 2,), ValueError, r"^Too many dimensions\.$"),
    (pn.stack, ([M], None), TypeError, None),
    (pn.stack, ([[1], [RaisingNumber()]],), Failing, None),
    # The axis is read before the operands.
    (pn.stack, ((), None), TypeError, "^'NoneType' object cannot be interpreted as an integer$"),
    (pn.stack, ([], True), TypeError, r"^An axis must be an integer, not a bool\.$"),
    (pn.concatenate, ([], 1.0), TypeError, "^'float' object cannot be interpreted as an integer$"),
    (pn.concatenate, ([[1], [None]], "x"), TypeError, "^'str' object cannot be interpreted as an integer$"),
    (pn.concatenate, ((), None), ValueError, "^need at least one array to concatenate$"),
])
def test_joining_errors(function, args, error, message):
    with pytest.raises(error, match=message) as info:
        function(*args)
    assert type(info.value) is error


def test_joined_lengths_beyond_the_limit_are_refused():
    with pytest.raises(ValueError, match=r"^Array would be too big\.$"):
        pn.concatenate([pn.zeros((0, 2**62))] * 3, 1)
    with pytest.raises(ValueError, match=r"^Array would be too big\.$"):
        pn.concatenate([pn.zeros((2**62, 0))] * 2)
    assert tuple(pn.concatenate([pn.zeros((2**61, 0))] * 3).shape) == (3 * 2**61, 0)


@pytest.mark.parametrize("axis", [0, 1, -1, 2, None])
def test_joining_arrays_only_as_numpy(axis):
    # Operands that are all arrays already are used as they are.
    m, f = pn.array([[1, 2], [3, 4]]), pn.array([[0.5, -1.0]])
    nm, nf = np.array([[1, 2], [3, 4]]), np.array([[0.5, -1.0]])
    if axis in (0, None):
        same_as_numpy(pn.concatenate((m, f, m), axis), np.concatenate((nm, nf, nm), axis))
    if axis is not None:
        same_as_numpy(pn.stack((m, m * 0.5), axis), np.stack((nm, nm * 0.5), axis))


def test_joining_takes_any_iterable():
    same_as_numpy(pn.concatenate(x for x in [[1], [2j]]), np.concatenate([[1], [2j]]))
    same_as_numpy(pn.stack(iter([[1, 2], [3, 4]]), 1), np.stack([[1, 2], [3, 4]], 1))


def test_concatenate_reads_a_list_once():
    # The items are taken before any is converted: a conversion that empties
    # the list changes nothing.
    operands = [[1, 2], [3]]
    operands[1] = [ShrinkingIndex(operands)]
    assert values(pn.concatenate(operands)) == [1, 2, 1]
