"""Plain references for the wide loops: the product in the plain loop order,
the packing of expected values, and a bytewise comparison that lets NaNs
differ in sign and payload.
"""

import math
import struct

import numpy as np

import pebblenum as pn


WRAP = 2**64


def product(x, y, kind):
    if kind is int:
        return x * y % WRAP
    if kind is complex:
        # The module's own complex product, with its recovery of infinities.
        return pn.multiply(x, y)
    return x * y


def signed(v):
    return v - WRAP if v >= 2**63 else v


def reference(a, b, a_shape, b_shape, kind):
    """The product of flat element lists in the plain loop order."""
    K = a_shape[-1]
    M = math.prod(a_shape[:-1])
    if len(b_shape) == 1:
        N, C = 1, 1
    else:
        N, C = math.prod(b_shape[:-2]), b_shape[-1]
    out = []
    for i in range(M):
        for j in range(N):
            for k in range(C):
                s = product(a[i * K], b[j * K * C + k], kind)
                for l in range(1, K):
                    s = s + product(a[i * K + l], b[(j * K + l) * C + k], kind)
                out.append(signed(s % WRAP) if kind is int else s)
    return out


def packed(values, kind):
    if kind is int:
        return struct.pack(f"{len(values)}q", *values)
    if kind is float:
        return struct.pack(f"{len(values)}d", *values)
    return struct.pack(f"{2 * len(values)}d",
                       *[p for v in values for p in (v.real, v.imag)])


def same_bits(got, expected):
    """Equal bytes, except that a NaN may carry either sign and payload:
    where two NaNs meet, the hardware keeps the one of its first operand,
    and the compiler may order the operands of a sum either way."""
    if got == expected:
        return True
    g = np.frombuffer(got, dtype=np.float64)
    e = np.frombuffer(expected, dtype=np.float64)
    if len(got) != len(expected) or len(got) % 8:
        return False
    nan = np.isnan(e)
    return (np.array_equal(nan, np.isnan(g))
            and g[~nan].tobytes() == e[~nan].tobytes())
