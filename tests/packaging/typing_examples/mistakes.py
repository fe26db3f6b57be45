"""Mistakes that a checker must report: each line marked "mistake" draws an error."""

import math

import pebblenum as pn

v = pn.array([1.0, 2.0, 3.0])
w = pn.array([0.0, 1.0, 0.0])
m = pn.identity(3)


def scale(k: float) -> float:
    return 2.0 * k


scale(v)  # mistake: a vector where a number is expected
math.sqrt(v)  # mistake
math.sqrt(v * 2.0)  # mistake
x, y, z = pn.dot(v, w)  # mistake: the dot of two vectors used as an array
pn.dot(v, w).shape  # mistake
pn.dot(pn.dot(v, w), v)  # mistake
floats: pn.ndarray_float = pn.array([1, 2, 3])  # mistake: an int array where a float array is declared
more: pn.ndarray_float = pn.zeros(3, int)  # mistake
vector: pn.ndarray_float = pn.dot(m, v) * 2  # right: a matrix times a vector is a vector
number: float = pn.dot(m, v)  # mistake
row: float = next(iter(m))  # mistake
for element in v:
    element.shape  # mistake: the elements of a vector are numbers


def after_bool() -> None:
    # bool is deprecated as an element type; the call is reported, and so is
    # everything wrong after it.
    flags = pn.array([1, 0], bool)  # mistake
    math.sqrt(flags)  # mistake
    scale(v)  # mistake


def math_mistakes() -> None:
    pn.trunc(pn.array([1j]))  # mistake: not defined for complex numbers
    pn.hypot(v, 2j)  # mistake
    pn.round(pn.array([1j]))  # mistake: complex arrays round only to decimals
    pn.round(v, 1.5)  # mistake: decimals are an integer
    angle: float = pn.sin(v)  # mistake: a vector is not a number


length: pn.ndarray_float = pn.linalg.norm(v)  # mistake: the norm of a vector is a number
pn.linalg.det(m).shape  # mistake: the determinant of a matrix is a number
whole: float = pn.linalg.inv(m)  # mistake: the inverse is a matrix
pn.outer(v, w) + 1.0 > 2  # right: arrays compare elementwise
squares: pn.ndarray_int = pn.outer(v, w)  # mistake: float vectors give a float matrix
