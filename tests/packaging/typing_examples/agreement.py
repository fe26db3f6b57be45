"""The types that the stubs give agree with what the module returns.

Each exact(expression, type) is assert_type to the checkers, and at run time
checks that the value has that type (and that number of dimensions).
"""

from typing import TYPE_CHECKING, Literal

import pebblenum as pn

if TYPE_CHECKING:
    from typing import assert_type as exact
else:
    from _exact import exact

F0 = pn.ndarray_float[Literal[0]]
F1 = pn.ndarray_float[Literal[1]]
F2 = pn.ndarray_float[Literal[2]]
F3 = pn.ndarray_float[Literal[3]]
I1 = pn.ndarray_int[Literal[1]]
I2 = pn.ndarray_int[Literal[2]]
C1 = pn.ndarray_complex[Literal[1]]
C2 = pn.ndarray_complex[Literal[2]]

s = exact(pn.array(2.0), F0)
v = exact(pn.array([1.0, 2.0]), F1)
m = exact(pn.array([[1.0, 2.0], [3.0, 4.0]]), F2)
t = exact(pn.array([[[1.0, 2.0], [3.0, 4.0]], [[5.0, 6.0], [7.0, 8.0]]]), F3)
k = exact(pn.array([1, 2]), I1)
km = exact(pn.array([[1, 2], [3, 4]]), I2)
c = exact(pn.array([1j, 2]), C1)
rows = exact(pn.array([v, v]), F2)
mixed = exact(pn.array([k, v]), F2)
exact(pn.array(v), F1)
exact(pn.array(km, float), F2)
exact(pn.array([1, 2], complex), C1)
exact(pn.matrix(v), F2)
exact(pn.matrix(3), I2)
exact(pn.zeros(3), F1)
exact(pn.ones((2, 2), int), I2)
exact(pn.zeros(()), F0)
exact(pn.identity(2, complex), C2)
exact(pn.transpose(m), F2)
exact(m.transpose(), F2)

# Elementwise operations: the dimensions of the wider operand.
exact(s + 1.0, float)
exact(s * s, float)
exact(-s, float)
exact(abs(pn.array(3 + 4j)), float)
exact(s + v, F1)
exact(v + s, F1)
exact(v * 2.0, F1)
exact(2 * v, F1)
exact(v - k, F1)
exact(k - v, F1)
exact(k * 2, I1)
exact(k / 2, F1)
exact(k // 2, I1)
exact(k % 2.0, F1)
exact(1 / k, F1)
exact(v + c, C1)
exact(c * k, C1)
exact(m + v, F2)
exact(v + m, F2)
exact(m * m, F2)
exact(km + m, F2)
exact(t + t, F3)
exact(-m, F2)
exact(abs(c), F1)
exact(c.conjugate(), C1)
exact(pn.add(1, 2), int)
exact(pn.add(s, 2), float)
exact(pn.multiply(v, 3), F1)
exact(pn.subtract(2.0, m), F2)
exact(pn.divide(k, k), F1)
exact(pn.floor_divide(km, 2), I2)
exact(pn.remainder(m, v), F2)
exact(pn.negative(v), F1)
exact(pn.absolute(c), F1)
exact(pn.conjugate(2j), complex)
exact(pn.round(m), F2)
exact(pn.floor(k), I1)
exact(pn.ceil(2.5), float)

# Products: the dimensions of both, less the two summed over.
exact(pn.dot(v, v), float)
exact(pn.dot(k, k), int)
exact(pn.dot(k, c), complex)
exact(pn.dot([1, 2], [3, 4]), int)
exact(pn.dot(m, v), F1)
exact(pn.dot(v, m), F1)
exact(pn.dot(m, m), F2)
exact(pn.dot(km, k), I1)
exact(pn.dot(t, v), F2)
exact(pn.dot(m, t), F3)

# Elements, iteration, attributes.
exact(v[0], float)
exact(m[1, 0], float)
exact(km[0, 1], int)
x, y = v
exact(x, float)
first, second = m
exact(first, F1)
exact(next(iter(t)), F2)
exact(v.ndim, Literal[1])
exact(m.shape, I1)
exact(m.size, int)


def narrowed(value: object) -> None:
    # isinstance leaves the dimensions Any: results are arrays, not numbers.
    if isinstance(value, pn.ndarray_float):
        exact(value * 2.0, pn.ndarray_float)
        exact(2.0 - value, pn.ndarray_float)
        exact(value + v, pn.ndarray_float)
        exact(-value, pn.ndarray_float)


narrowed(v)
narrowed(m)
