"""Code that builds arrays with the constructors and leaves the rest to inference."""

import math
from typing import Literal, assert_type

import pebblenum as pn

a = pn.array([1.0, 2.0, 2.0])
b = pn.array((0.5, -1.0, 4.0))
m = pn.array([[1.0, 0.0, 0.0], [0.0, 2.0, 0.0], [0.0, 0.0, 3.0]])
k = pn.array([[1, 2], [3, 4]])

length = math.sqrt(pn.dot(a, a))
assert length == 3.0
assert_type(pn.dot(a, b), float)
assert_type(pn.dot([1, 2], [3, 4]), int)
assert_type(k[0, 1], int)
assert_type(pn.dot(m, a), pn.ndarray_float[Literal[1]])
assert_type(pn.dot(m, m), pn.ndarray_float[Literal[2]])
assert_type(a * 2.0, pn.ndarray_float[Literal[1]])
assert_type(3 * k, pn.ndarray_int[Literal[2]])
assert_type(k / 2, pn.ndarray_float[Literal[2]])
assert_type(m + a, pn.ndarray_float[Literal[2]])
assert_type(-a, pn.ndarray_float[Literal[1]])
assert_type(abs(pn.array([3 + 4j])), pn.ndarray_float[Literal[1]])
assert_type(pn.array(2.5) * 2.0, float)
assert_type(pn.add(pn.array(1), 2), int)
assert_type(pn.zeros((2, 3), int), pn.ndarray_int[Literal[2]])
assert_type(pn.identity(3).ndim, Literal[2])

x, y, z = a / length
assert_type(x, float)
total = x + y + z
assert abs(total - 5 / 3) < 1e-12

for row in m:
    assert_type(row, pn.ndarray_float[Literal[1]])
    assert pn.dot(row, row) > 0

rows = [pn.dot(row, b) for row in m]
assert rows == [0.5, -2.0, 12.0]
unit = a / math.sqrt(pn.dot(a, a))
seen = {unit: "unit"}
assert seen[pn.array([1 / 3, 2 / 3, 2 / 3])] == "unit"
assert isinstance(unit, pn.ndarray)


def describe(a: pn.ndarray) -> str:
    """Any array of the module, whatever its element type."""
    return f"{a.dtype.__name__} array of shape {tuple(a.shape)}"


def norm_of(x: pn.ndarray_float | float) -> float:
    """A number, or the length of a vector."""
    if isinstance(x, pn.ndarray_float):
        return math.sqrt(pn.dot(x, x))
    return abs(x)


assert describe(m) == "float array of shape (3, 3)"
assert describe(k + 1) == "int array of shape (2, 2)"
assert norm_of(a) == 3.0 and norm_of(-2.0) == 2.0
