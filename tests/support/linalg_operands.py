"""Random operands of the linear algebra tests, as NumPy arrays and as the
equal pebblenum arrays.

    from tests.support.linalg_operands import random_array, to_pn
"""

import numpy as np

import pebblenum as pn

RNG = np.random.default_rng(28)
KIND_TYPES = {"i": int, "f": float, "c": complex}


def to_pn(a):
    """The pebblenum array equal to the NumPy array a, empty ones included."""
    return pn.array(a.tolist()) if a.size else pn.zeros(a.shape, KIND_TYPES[a.dtype.kind])


def random_array(shape, kind):
    """Small ints ("i"), or normally distributed floats ("f") or complex numbers ("c")."""
    if kind == "i":
        return RNG.integers(-9, 10, size=shape)
    x = RNG.standard_normal(shape)
    return x + 1j * RNG.standard_normal(shape) if kind == "c" else x
