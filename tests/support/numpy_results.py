"""Whether a pebblenum array holds exactly what a NumPy array holds.

    from tests.support.numpy_results import same_as_numpy

    same_as_numpy(pn.arange(0.1, 0.4, 0.1), np.arange(0.1, 0.4, 0.1))

The element type (int64, float64 or complex128 to ndarray_int, _float or
_complex), the shape and the bytes of every element must agree: NaN, signed
zeros and the last bit included.
"""

import numpy as np

import pebblenum as pn

CLASSES = {"i": pn.ndarray_int, "f": pn.ndarray_float, "c": pn.ndarray_complex}


def same_as_numpy(a, expected):
    from tests.support.array_contents import values
    assert type(a) is CLASSES[expected.dtype.kind]
    assert tuple(a.shape) == expected.shape
    assert bytes(a) == np.ascontiguousarray(expected).tobytes(), (values(a), expected.tolist())
