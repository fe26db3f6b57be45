"""Code annotated as users annotate it: bare array names, unpacked elements,
values that are a number or a sequence."""

from collections.abc import Sequence
from typing import Literal, assert_type

import pebblenum as pn


def rebuilt(v: pn.ndarray_float) -> pn.ndarray_float:
    # The elements of an array of unknown dimensions are of unknown type, and
    # so is the array made of them: pyright took the int overload of array()
    # here ('Type "ndarray_int[_1]" is not assignable to declared type
    # "ndarray_float[int]"').  A return statement would draw mypy's
    # warn_return_any, as any value of unknown type does.
    x, y, z = v
    w: pn.ndarray_float = pn.array((x, y, z))
    return w


def as_vector(c: float | Sequence[float]) -> pn.ndarray_float[Literal[1]]:
    # A number or a sequence gives the union of the two results: both
    # checkers took the catch-all overload (dimensions unknown), so that the
    # return statement failed ('Incompatible return value type (got
    # "ndarray_float[int]", expected "ndarray_float[Literal[1]]")').
    a = pn.array(c, float)
    assert_type(a, pn.ndarray_float[Literal[0]] | pn.ndarray_float[Literal[1]])
    assert_type(pn.array(c), pn.ndarray_float[Literal[0]] | pn.ndarray_float[Literal[1]])
    if a.ndim == 0:
        return pn.array([float(a)])
    return a


def rows(m: Sequence[float] | Sequence[Sequence[float]]) -> int:
    a = pn.array(m, complex)
    assert_type(a, pn.ndarray_complex[Literal[1]] | pn.ndarray_complex[Literal[2]])
    return a.ndim


assert rebuilt(pn.array([1.0, 2.0, 3.0])) == (1.0, 2.0, 3.0)
assert as_vector(2.5) == (2.5,)
assert as_vector([1.0, 2.0]) == (1.0, 2.0)
assert rows([[1.0, 2.0]]) == 2
