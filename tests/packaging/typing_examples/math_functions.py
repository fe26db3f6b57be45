"""The elementwise mathematical functions, rounding to decimals and format(),
typed as the stubs give them; each exact() also checks the value at run time."""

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
I1 = pn.ndarray_int[Literal[1]]
C1 = pn.ndarray_complex[Literal[1]]

v = pn.array([0.5, 1.0, 2.0])
m = pn.array([[1.0, 2.0], [3.0, 4.0]])
k = pn.array([1, -2, 3])
c = pn.array([1j, 2.0])

exact(pn.sin(v), F1)
exact(pn.cos(m), F2)
exact(pn.exp(k), F1)
exact(pn.log(c), C1)
exact(pn.arctan(0.5), float)
exact(pn.sqrt(2j), complex)
exact(pn.tanh([1.0, 2.0]), pn.ndarray_float)
exact(pn.trunc(k), F1)
exact(pn.degrees(1), float)
exact(pn.sign(k), I1)
exact(pn.sign(-2.5), float)
exact(pn.arctan2(v, 1.0), F1)
exact(pn.hypot(3, 4), float)
exact(pn.hypot(m, pn.array([3.0, 4.0])), F2)

exact(pn.round(v, 2), F1)
exact(pn.round(k, -1), I1)
exact(pn.round(c, 1), C1)
exact(pn.round(2.675, 2), float)
exact(pn.round(v), F1)
exact(round(v, 2), F1)
exact(round(m), F2)
exact(v.round(1), F1)
exact(c.round(1), C1)
exact(pn.array(2.5).round(0), float)

angle: float = pn.arctan2(1.0, 2.0)
text = f"{pn.sum(v):.3f} {pn.array(math.pi):.2f} {v}"
assert text == "3.500 3.14 [0.5 1.0 2.0]"
