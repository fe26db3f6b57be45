"""Handing arrays to NumPy: its stubs take them wherever NumPy takes them at
run time, through the buffer (ArrayLike) or through __array__ (the rest)."""

import numpy as np
import numpy.typing as npt

import pebblenum as pn

m = pn.array([[2.0, 1.0], [1.0, 3.0]])
v = pn.array([1.0, 2.0])
u = pn.array([1, 0, 0])
w = pn.array([0, 1, 0])


def as_numpy(a: pn.ndarray) -> npt.NDArray[np.float64]:
    return np.asarray(a, dtype=np.float64)


def determinant(a: pn.ndarray_float) -> float:
    return float(np.linalg.det(a))


like: npt.ArrayLike = m
assert abs(float(np.linalg.det(np.asarray(m))) - 5.0) < 1e-12
assert abs(float(np.linalg.det(m)) - 5.0) < 1e-12
assert abs(determinant(m) - 5.0) < 1e-12
assert np.allclose(np.linalg.inv(m) @ np.asarray(m), np.eye(2))
assert np.cross(u, w).tolist() == [0, 0, 1]
assert float(np.mean(m)) == 1.75
assert float(np.sum(v)) == 3.0
assert int(np.sum(u)) == 1
assert as_numpy(v).tolist() == [1.0, 2.0]
assert np.array(v).shape == (2,)
assert bytes(memoryview(v)) == np.asarray(v).tobytes()
assert v.__array__().base is not None
