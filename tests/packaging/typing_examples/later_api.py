"""Rows, slices, methods and the vector operations, typed as the stubs give them.

Checked only once the module has them (they come with other work): see
tests/test_typing.py.  Each exact(expression, type) is assert_type to the
checkers and a check of the value at run time.
"""

import math
from typing import TYPE_CHECKING, Literal

import pebblenum as pn

if TYPE_CHECKING:
    from typing import assert_type as exact
else:
    from _exact import exact

F0 = pn.ndarray_float[Literal[0]]
F1 = pn.ndarray_float[Literal[1]]
F2 = pn.ndarray_float[Literal[2]]
I0 = pn.ndarray_int[Literal[0]]
I1 = pn.ndarray_int[Literal[1]]
I3 = pn.ndarray_int[Literal[3]]
C1 = pn.ndarray_complex[Literal[1]]
C2 = pn.ndarray_complex[Literal[2]]
Vec = pn.ndarray_float

v = pn.array([3.0, 4.0, 0.0])
w = pn.array([0.0, 0.0, 1.0])
m = pn.array([[0.0, -1.0, 0.0], [1.0, 0.0, 0.0], [0.0, 0.0, 1.0]])
c = pn.array([1 + 2j, 3j])

# Keys.
exact(m[0], F1)
exact(m[0, 1], float)
exact(m[:, 0], F1)
exact(m[1:], F2)
exact(v[1:], F1)
exact(v[0], float)
exact(m.shape[1:], I1)

# Methods and attributes.
exact(m.T, F2)
exact(v.tolist(), list[float])
exact(m.tolist(), list[list[float]])
exact(v.astype(int), I1)
exact(m.reshape(9), F1)
exact(v.reshape(3, 1), F2)
exact(m.ravel(), F1)
exact(m.flatten(), F1)
exact(c.real, F1)
exact(c.imag, F1)
exact(v.real, F1)
# A 0-d array's parts are 0-d arrays, as NumPy's, not numbers.
exact(pn.array(1 + 2j).real, F0)
exact(pn.array(1 + 2j).imag, F0)
exact(pn.array(7).imag, I0)
exact(pn.array(2.5).tolist(), float)
exact(pn.array(2.5).T, F0)
exact(v.astype(None), F1)
exact(m.astype(complex), C2)
exact(m.reshape((9,)), F1)
exact(m.reshape((1, 9)), F2)
exact(pn.array([1, 2, 3, 4, 5, 6, 7, 8]).reshape(2, 2, 2), I3)

# Operations.
exact(m @ v, F1)
exact(v @ v, float)
exact(m @ m, F2)
exact(pn.matmul(m, v), F1)
exact(v ** 2, F1)
exact(2.0 ** v, F1)
exact(pn.power(v, 2), F1)
exact(pn.maximum(v, w), F1)
exact(pn.minimum(v, 1.0), F1)
exact(pn.clip(v, 0.0, 1.0), F1)
exact(pn.sqrt(v), F1)
exact(pn.sqrt(pn.array([1, 4])), F1)
exact(pn.sqrt(4), float)
exact(pn.cross(v, w), F1)
exact(pn.sum(v), float)
exact(pn.sum(m, 0), F1)
exact(pn.sum([1, 2, 3]), int)
exact(pn.sum(m), float)
exact(pn.sum(c), complex)
exact(pn.sum(pn.array([[1, 2], [3, 4]]), 1), I1)
exact(pn.matmul([1, 2], [3, 4]), int)
exact(pn.cross([1, 0, 0], [0, 1, 0]), I1)
exact(pn.cross(pn.array([1j, 0, 0]), v), C1)
exact(pn.clip(3, 1, 2), int)
exact(pn.clip(pn.array([1, 5]), 1.5, 2), F1)
exact(pn.maximum(1, 2.5), float)


def magnitude(a: Vec) -> float:
    return math.sqrt(pn.sum(a * a))


def unit_normal(a: Vec, b: Vec) -> Vec:
    n = pn.cross(a, b)
    return n * (1.0 / magnitude(n))


assert magnitude(v) == 5.0
assert unit_normal(v, w) == pn.array([4.0, -3.0, 0.0]) * (1.0 / 5.0)
assert pn.clip(m @ v, -1.0, 1.0) == pn.array([-1.0, 1.0, 0.0])
