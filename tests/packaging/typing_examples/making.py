"""Ranges, fill values, joined arrays and closeness, typed as the stubs give them.

Each exact(expression, type) is assert_type to the checkers, and at run time
checks that the value has that type (and that number of dimensions).
"""

from typing import TYPE_CHECKING, Literal

import pebblenum as pn

if TYPE_CHECKING:
    from typing import assert_type as exact
else:
    from _exact import exact

F1 = pn.ndarray_float[Literal[1]]
F2 = pn.ndarray_float[Literal[2]]
F3 = pn.ndarray_float[Literal[3]]
I1 = pn.ndarray_int[Literal[1]]
I2 = pn.ndarray_int[Literal[2]]
C1 = pn.ndarray_complex[Literal[1]]
C2 = pn.ndarray_complex[Literal[2]]

exact(pn.arange(5), I1)
exact(pn.arange(1, 10, 3), I1)
exact(pn.arange(0.5, 3), F1)
exact(pn.arange(0, 1, 0.25), F1)
exact(pn.arange(1j, 5 + 5j, 1 + 1j), C1)
exact(pn.arange(0, 5, 1, float), F1)
exact(pn.arange(0, 2.5, 0.5, int), I1)

exact(pn.linspace(0, 1), F1)
exact(pn.linspace(0.0, 1.0, 5, False), F1)
values, step = pn.linspace(0, 1, 5, True, True)
exact(values, F1)
exact(step, float)
exact(pn.linspace(0, 1j, 3), C1)
exact(pn.linspace(0, 10, 4, True, False, int), I1)

exact(pn.full((2, 3), 7), I2)
exact(pn.full(3, 2.5), F1)
exact(pn.full((2, 2), 1j), C2)
exact(pn.full((2, 2), 1, float), pn.ndarray_float[Literal[2]])

v = pn.array([1.0, 2.0])
w = pn.array([3.0, 4.0])
k = pn.array([1, 2])
exact(pn.concatenate([v, w]), F1)
exact(pn.concatenate([k, k]), I1)
exact(pn.concatenate([pn.array([[1.0, 2.0]]), pn.array([[3.0, 4.0]])], 1), F2)
exact(pn.concatenate([v, w], None), F1)
exact(pn.stack([v, w]), F2)
exact(pn.stack([pn.array([[1.0]]), pn.array([[2.0]])], -1), F3)
exact(pn.stack([k, k], 1), I2)

close: bool = pn.allclose(v, [1.0, 2.0 + 1e-9])
same: bool = pn.array_equal(k, [1, 2])
assert close and same
exact(pn.allclose(v, w, 1e-3, 0.0), bool)
exact(pn.array_equal(v, w, True), bool)
