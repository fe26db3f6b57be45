"""Random operands of every element type, with special values mixed in, for
the operations and their wide loops; and the matrix product of stacks, taken
matrix by matrix with dot.
"""

import math

import numpy as np

import pebblenum as pn


INF, NAN = math.inf, math.nan
I64_MIN, I64_MAX = -2**63, 2**63 - 1

FLOAT_SPECIALS = [0.0, -0.0, 1.0, -1.0, 0.5, -2.5, 3.0, INF, -INF, NAN, 1e308, -5e-324, 2.0**-1074]
INT_SPECIALS = [0, 1, -1, 2, -3, 7, I64_MIN, I64_MAX, 2**32, -2**31]
COMPLEX_SPECIALS = [complex(x, y) for x in (0.0, -0.0, 1.5, -2.0, INF, -INF, NAN)
                    for y in (0.0, -0.0, 1.0, -0.5, INF, NAN)]
SPECIALS = {int: INT_SPECIALS, float: FLOAT_SPECIALS, complex: COMPLEX_SPECIALS}
NUMPY_TYPE = {int: np.int64, float: np.float64, complex: np.complex128}

# Around the length from which elementwise loops leave the inline path.
LENGTHS = (1, 3, 31, 32, 33, 100, 1001)


def random_values(rng, kind, n, specials=0.2):
    special = SPECIALS[kind]
    out = []
    for _ in range(n):
        if rng.random() < specials:
            out.append(rng.choice(special))
        elif kind is int:
            out.append(rng.choice((rng.randrange(-2**63, 2**63), rng.randrange(-9, 10))))
        elif kind is float:
            out.append(rng.uniform(-9, 9))
        else:
            out.append(complex(rng.uniform(-9, 9), rng.uniform(-9, 9)))
    return out


def random_array(rng, kind, shape, specials=0.2):
    n = math.prod(shape)
    return np.array(random_values(rng, kind, n, specials), dtype=NUMPY_TYPE[kind]).reshape(shape)


def as_pn(x):
    return pn.array(np.array(x, order="C")) if isinstance(x, np.ndarray) else x


def per_matrix(a, b):
    """The product of each pair of matrices of the broadcast stacks, by dot."""
    a_vec, b_vec = a.ndim == 1, b.ndim == 1
    if a.ndim <= 2 and b.ndim <= 2:
        return pn.dot(as_pn(a), as_pn(b))
    a2 = a[np.newaxis, :] if a_vec else a
    b2 = b[:, np.newaxis] if b_vec else b
    lead = np.broadcast_shapes(a2.shape[:-2], b2.shape[:-2])
    a2 = np.broadcast_to(a2, lead + a2.shape[-2:])
    b2 = np.broadcast_to(b2, lead + b2.shape[-2:])
    out = np.zeros(lead + (a2.shape[-2], b2.shape[-1]), np.result_type(a, b))
    for index in np.ndindex(*lead):
        out[index] = np.asarray(pn.dot(as_pn(a2[index]), as_pn(b2[index])))
    if a_vec:
        out = out[..., 0, :]
    if b_vec:
        out = out[..., 0]
    return pn.array(out) if out.ndim else out[()]
