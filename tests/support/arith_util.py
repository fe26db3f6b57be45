"""Exact comparison of results through their text, type and shape."""
import ast

import numpy as np

import pebblenum


def assert_same(result, expected):
    """Same type, same shape and the same repr, which shows every bit of a
    finite float and the sign of zeros."""
    assert type(result) is type(expected), (type(result), type(expected))
    if not isinstance(expected, (int, float, complex)):
        assert repr(result.shape) == repr(expected.shape)
    assert repr(result) == repr(expected)


def assert_array(result, nested, dtype):
    assert_same(result, pebblenum.array(nested, dtype))


def assert_like_numpy(result, expected):
    """result matches the NumPy array expected bit for bit (NaN payloads aside)."""
    if expected.ndim == 0:
        assert_same(result, expected.item())
    else:
        assert_same(result, pebblenum.array(np.ascontiguousarray(expected)))


def values(a):
    """The elements of an array holding finite numbers, as a NumPy array."""
    if isinstance(a, (int, float, complex)):
        return np.array(a)
    text = repr(a)
    assert text.startswith("array(") and text.endswith(")")
    return np.array(ast.literal_eval(text[len("array("):-1]), dtype=a.dtype).reshape(
        ast.literal_eval(repr(a.shape)[len("array("):-1]))


# The module functions behind the six binary operators.
FUNCTIONS = {
    "+": pebblenum.add,
    "-": pebblenum.subtract,
    "*": pebblenum.multiply,
    "/": pebblenum.divide,
    "%": pebblenum.remainder,
    "//": pebblenum.floor_divide,
}
