"""The reductions and the methods that call module functions: the types the
stubs give agree with what the module returns (assert_type to the checkers,
a check of type and dimensions at run time)."""

from typing import TYPE_CHECKING, Literal

import pebblenum as pn

if TYPE_CHECKING:
    from typing import assert_type as exact
else:
    from _exact import exact

F1 = pn.ndarray_float[Literal[1]]
F2 = pn.ndarray_float[Literal[2]]
I1 = pn.ndarray_int[Literal[1]]
C1 = pn.ndarray_complex[Literal[1]]

v = exact(pn.array([1.0, -2.0, 3.0]), F1)
m = exact(pn.array([[1.0, 2.0], [3.0, 4.0]]), F2)
k = exact(pn.array([[1, 0], [3, 4]]), pn.ndarray_int[Literal[2]])
t = exact(pn.ones((2, 3, 4)), pn.ndarray_float[Literal[3]])
c = exact(pn.array([1j, 2]), C1)

exact(pn.prod(v), float)
exact(pn.prod(k, 0), I1)
exact(pn.min(m), float)
exact(pn.max(m, 1), F1)
exact(pn.min([1, 2]), int)
exact(pn.argmin(m), int)
exact(pn.argmax(c), int)
exact(pn.argmax(m, 0), I1)
exact(pn.mean(k), float)
exact(pn.mean(k, 1), F1)
exact(pn.mean(c), complex)
exact(pn.any(v), bool)
exact(pn.all(k, 0), I1)
exact(pn.sum(t, 2), F2)

exact(v.sum(), float)
exact(m.prod(0), F1)
exact(v.min(), float)
exact(m.max(-1), F1)
exact(k.argmin(), int)
exact(k.argmax(1), I1)
exact(k.mean(), float)
exact(c.mean(0), complex)
exact(m.any(), bool)
exact(m.all(0), I1)
exact(t.min(0), F2)
exact(c.conj(), C1)
exact(m.copy(), F2)
exact(m.item(1, 0), float)
exact(m.item((0, 1)), float)
exact(c.item(0), complex)
exact(k.clip(0, 2.5), F2)
exact(v.clip(0, 1), F1)
exact(pn.array(2).clip(0, 1), int)
x: float = m.dot(m[0])[0]
exact(pn.array(2).clip(0, 1.5), float)
largest: float = max(pn.max(v), 0.0)  # the builtin beside the module's
