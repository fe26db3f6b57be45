"""Small linear algebra as users write it: the types the stubs give agree
with what pebblenum.linalg and outer return."""

from typing import TYPE_CHECKING, Literal

import pebblenum as pn
import pebblenum.linalg
from pebblenum import linalg
from pebblenum.linalg import LinAlgError, det, inv, norm, solve

if TYPE_CHECKING:
    from typing import assert_type as exact
else:
    from _exact import exact

F1 = pn.ndarray_float[Literal[1]]
F2 = pn.ndarray_float[Literal[2]]
F3 = pn.ndarray_float[Literal[3]]
I2 = pn.ndarray_int[Literal[2]]
C1 = pn.ndarray_complex[Literal[1]]
C2 = pn.ndarray_complex[Literal[2]]


def normalized(v: F1) -> F1:
    return v / norm(v)


v = exact(pn.array([3.0, 4.0, 12.0]), F1)
m = exact(pn.array([[2.0, 1.0], [1.0, 3.0]]), F2)
k = exact(pn.array([[2, 1], [1, 3]]), I2)
c = exact(pn.array([[1j, 2], [3, 4]]), C2)
stack = exact(pn.array([[[2.0, 0.0], [0.0, 2.0]], [[1.0, 0.0], [0.0, 4.0]]]), F3)

exact(norm(v), float)
exact(norm([3, 4]), float)
exact(norm(m), float)
exact(norm(m, 0), F1)
exact(norm(c, 1), F1)
exact(norm(v, 0), float)
exact(normalized(v), F1)
exact(pebblenum.linalg.norm(v), float)
exact(linalg.norm(v), float)
exact(pn.linalg.norm(v), float)

exact(det(m), float)
exact(det(k), float)
exact(det([[1, 2], [3, 4]]), float)
exact(det(c), complex)
exact(det(stack), F1)

exact(inv(m), F2)
exact(inv(k), F2)
exact(inv(c), C2)
exact(inv(stack), F3)

exact(solve(m, v[:2]), F1)
exact(solve(k, m), F2)
exact(solve(c, v[:2]), C1)
exact(solve(m, pn.array([1j, 2])), C1)

exact(pn.outer(v, v), F2)
exact(pn.outer([1, 2], [3, 4]), I2)
exact(pn.outer(v, [1j]), C2)

try:
    inv([[1.0, 2.0], [2.0, 4.0]])
except LinAlgError as error:
    message: str = str(error)
    assert isinstance(error, ValueError) and message == "Singular matrix"
