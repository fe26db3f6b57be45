"""Handing arrays to NumPy: its stubs take anything with a buffer as array-like."""

import numpy as np
import numpy.typing as npt

import pebblenum as pn

m = pn.array([[2.0, 1.0], [1.0, 3.0]])
v = pn.array([1.0, 2.0])


def as_numpy(a: pn.ndarray) -> npt.NDArray[np.float64]:
    return np.asarray(a, dtype=np.float64)


like: npt.ArrayLike = m
determinant = float(np.linalg.det(np.asarray(m)))
assert abs(determinant - 5.0) < 1e-12
assert as_numpy(v).tolist() == [1.0, 2.0]
assert np.array(v).shape == (2,)
assert bytes(memoryview(v)) == np.asarray(v).tobytes()
