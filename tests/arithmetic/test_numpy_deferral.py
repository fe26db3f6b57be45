"""A NumPy scalar or array on the left of an operator gives what a Python
number or a list there gives: NumPy defers to the arrays' reflected
operators.  NumPy's own functions still take the arrays and give NumPy
arrays."""

import operator

import numpy as np
import pytest

import pebblenum as pn
from tests.support.arith_util import assert_same

OPERATORS = [operator.add, operator.sub, operator.mul, operator.truediv, operator.floordiv, operator.mod,
             operator.pow]

A = pn.array([1.5, -2.0, 4.0])
AI = pn.array([3, -2, 5])
M = pn.array([[1.0, 2.0, 0.5], [0.0, -1.0, 3.0], [2.0, 2.0, 2.0]])

# A NumPy operand and the Python object it stands for.
LEFT = [
    (np.float64(2.5), 2.5),
    (np.int64(3), 3),
    (np.complex128(1 + 2j), 1 + 2j),
    (np.array([0.5, 2.0, -1.0]), [0.5, 2.0, -1.0]),
    (np.array([2, 3, 1]), [2, 3, 1]),
    (np.array(2.0), 2.0),
    (np.array([[1.0], [2.0]]), [[1.0], [2.0]]),
    (np.linalg.norm(np.array([3.0, 4.0])), 5.0),
]


def outcome(op, x, y):
    try:
        return op(x, y)
    except Exception as error:
        return error


@pytest.mark.parametrize("op", OPERATORS, ids=lambda op: op.__name__)
@pytest.mark.parametrize("numpy_operand, python_operand", LEFT, ids=repr)
@pytest.mark.parametrize("array", [A, AI], ids=["float", "int"])
def test_numpy_on_the_left_gives_what_python_gives(op, numpy_operand, python_operand, array):
    got = outcome(op, numpy_operand, array)
    expected = outcome(op, python_operand, array)
    if isinstance(expected, Exception):
        assert type(got) is type(expected) and str(got) == str(expected)
    else:
        assert_same(got, expected)
        if not isinstance(expected, (int, float, complex)):
            assert type(got) in (pn.ndarray_int, pn.ndarray_float, pn.ndarray_complex)


@pytest.mark.parametrize("numpy_operand", [np.eye(3), np.arange(3.0), np.arange(9).reshape(3, 3),
                                           np.ones((2, 3, 3))], ids=lambda a: str(a.shape))
def test_numpy_arrays_on_the_left_of_matmul(numpy_operand):
    got = numpy_operand @ M
    assert type(got) is pn.ndarray_float
    assert_same(got, numpy_operand.tolist() @ M)
    assert_same(M @ numpy_operand, pn.matmul(M, numpy_operand.tolist()))


@pytest.mark.parametrize("scalar", [np.float64(2.0), np.int64(2)], ids=repr)
def test_numpy_scalar_on_the_left_of_matmul_is_a_number(scalar):
    with pytest.raises(ValueError, match="^matmul: Input operand 0 does not have enough dimensions.$"):
        scalar @ M


def test_numpy_on_the_right_was_and_stays_converted():
    assert_same(A + np.float64(2.5), A + 2.5)
    assert_same(A * np.array([1.0, 2.0, 3.0]), A * [1.0, 2.0, 3.0])
    assert_same(M @ np.ones(3), M @ [1.0, 1.0, 1.0])
    assert_same(A ** np.int64(2), A ** 2)


def test_a_normalised_vector_stays_a_pebblenum_array():
    v = pn.array([3.0, 4.0, 12.0])
    norm = np.linalg.norm(v)
    assert type(norm * v) is pn.ndarray_float
    assert_same(norm * v, v * float(norm))
    assert_same(v / norm, v / float(norm))
    assert hash(v / norm) == hash(tuple(v / norm))


@pytest.mark.parametrize("function", [np.sqrt, np.negative, np.exp, np.cross, np.add, np.maximum, np.matmul,
                                      np.linalg.norm],
                         ids=lambda f: f.__name__)
def test_numpy_functions_still_take_arrays_and_give_numpy_arrays(function):
    args = {np.cross: (A, A), np.add: (A, AI), np.maximum: (A, AI), np.matmul: (M, A)}.get(function, (A,))
    with np.errstate(invalid="ignore"):  # the square root of -2.0
        expected = function(*[np.asarray(x) for x in args])
        got = function(*args)
    assert type(got) is type(expected)
    np.testing.assert_array_equal(got, expected)


@pytest.mark.parametrize("function", [np.sum, np.prod, np.min, np.max, np.argmin, np.argmax, np.mean, np.any,
                                      np.all], ids=lambda f: f.__name__)
def test_numpy_reductions_call_the_arrays_methods(function):
    # NumPy's reductions hand an array that is not theirs to its method of
    # the same name: the results are this module's, equal to NumPy's own.
    name = function.__name__
    expected = function(np.asarray(M), axis=0)
    got = function(M, axis=0)
    assert type(got) is type(getattr(pn, name)(M, 0))
    assert np.asarray(got).tolist() == np.asarray(expected).tolist()
    assert type(function(A)) is type(getattr(pn, name)(A))
    assert function(A) == function(np.asarray(A))


def test_the_priority_is_above_numpys_own_array_types():
    assert A.__array_priority__ > np.ma.masked_array([1.0]).__array_priority__
    assert AI.__array_priority__ == A.__array_priority__ == pn.array([1j]).__array_priority__
    assert type(A.__array_priority__) is float


def test_numpy_in_place_operators_defer_too():
    # NumPy defers its in-place operators as well: x += a rebinds x to a new
    # pebblenum array, as x = x + a would, and leaves the NumPy array alone.
    x = np.array([1.0, 2.0, 3.0])
    y = x
    y += A
    assert_same(y, pn.array([2.5, 0.0, 7.0]))
    np.testing.assert_array_equal(x, [1.0, 2.0, 3.0])
