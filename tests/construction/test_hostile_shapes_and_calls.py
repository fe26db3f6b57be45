"""Hostile shapes and calls: shapes whose element count or byte size does not
fit, and keyword or positional misuse of the constructors.  Every call must
end in a clean exception and leak neither memory nor references.

The same case tables feed a behaviour test and a leak test (marked `leak`).
"""

import numpy as np
import pytest

import pebblenum as pn
from tests.support.crashers import Boom, GetitemRaises, IndexRaises, IndexReturnsFloat, LenRaises
from tests.support.leakcheck import assert_no_leak


leak = pytest.mark.leak


# ---------------------------------------------------------------------------
# Shapes whose element count or byte size does not fit

# A count that passes the size check but whose bytes cannot be counted may be
# refused either way; one that could be counted but not allocated is memory.
UNCOUNTABLE = (MemoryError, ValueError)

TOO_BIG = [
    pytest.param(lambda dt: pn.zeros((2**62,), dt), UNCOUNTABLE, id="zeros-2**62"),
    pytest.param(lambda dt: pn.zeros((2**59,), dt), MemoryError, id="zeros-2**59"),
    pytest.param(lambda dt: pn.zeros((2**45,), dt), MemoryError, id="zeros-2**45"),
    pytest.param(lambda dt: pn.zeros((2**63 - 1,), dt), UNCOUNTABLE, id="zeros-max"),
    pytest.param(lambda dt: pn.ones((2**31, 2**31), dt), UNCOUNTABLE, id="ones-2**31-squared"),
    pytest.param(lambda dt: pn.zeros((2**62, 2), dt), ValueError, id="zeros-2**63"),
    pytest.param(lambda dt: pn.zeros((2**32, 2**32), dt), ValueError, id="zeros-2**64"),
    pytest.param(lambda dt: pn.zeros((0, 2**62, 4), dt), ValueError, id="zeros-empty-but-too-big"),
    pytest.param(lambda dt: pn.zeros((2**63,), dt), OverflowError, id="zeros-beyond-long"),
    pytest.param(lambda dt: pn.identity(2**31, dt), UNCOUNTABLE, id="identity-2**31"),
    pytest.param(lambda dt: pn.identity(3037000499, dt), UNCOUNTABLE, id="identity-largest"),
    pytest.param(lambda dt: pn.identity(3037000500, dt), ValueError, id="identity-too-big"),
    pytest.param(lambda dt: pn.identity(2**63, dt), OverflowError, id="identity-beyond-long"),
]


@pytest.mark.parametrize("dtype", [int, float, complex])
@pytest.mark.parametrize("make, error", TOO_BIG)
def test_oversized_shape_is_refused(make, error, dtype):
    with pytest.raises(error):
        make(dtype)


@leak
@pytest.mark.parametrize("make, error", TOO_BIG)
def test_oversized_shape_leaks_nothing(make, error):
    assert_no_leak(lambda: make(complex), raises=error, repeat=200)


# ---------------------------------------------------------------------------
# Keyword and positional misuse

MISUSE = [
    pytest.param(lambda: pn.zeros(3, dtype=int), TypeError, id="zeros-dtype-keyword"),
    pytest.param(lambda: pn.zeros(shape=3), TypeError, id="zeros-shape-keyword"),
    pytest.param(lambda: pn.array(object=[1]), TypeError, id="array-object-keyword"),
    pytest.param(lambda: pn.matrix([1], dtype=int), TypeError, id="matrix-dtype-keyword"),
    pytest.param(lambda: pn.identity(n=2), TypeError, id="identity-keyword"),
    pytest.param(lambda: pn.zeros(), TypeError, id="zeros-no-arguments"),
    pytest.param(lambda: pn.array(), TypeError, id="array-no-arguments"),
    pytest.param(lambda: pn.ones(1, int, 3), TypeError, id="ones-three-arguments"),
    pytest.param(lambda: pn.matrix(1, int, 3), TypeError, id="matrix-three-arguments"),
    pytest.param(lambda: pn.identity(2.0), TypeError, id="identity-float"),
    pytest.param(lambda: pn.identity(IndexRaises()), Boom, id="identity-index-raises"),
    pytest.param(lambda: pn.identity("2"), TypeError, id="identity-str"),
    pytest.param(lambda: pn.array([1], "int"), TypeError, id="dtype-str"),
    pytest.param(lambda: pn.array([1], bool), TypeError, id="dtype-bool"),
    pytest.param(lambda: pn.array([1], np.float64), TypeError, id="dtype-numpy"),
    pytest.param(lambda: pn.zeros(2.0), TypeError, id="shape-float"),
    pytest.param(lambda: pn.zeros([2, 2.0]), TypeError, id="shape-float-entry"),
    pytest.param(lambda: pn.zeros("ab"), TypeError, id="shape-str"),
    pytest.param(lambda: pn.zeros(None), TypeError, id="shape-none"),
    pytest.param(lambda: pn.zeros([IndexRaises()]), Boom, id="shape-index-raises"),
    pytest.param(lambda: pn.zeros([IndexReturnsFloat()]), TypeError, id="shape-index-float"),
    pytest.param(lambda: pn.zeros([LenRaises()]), TypeError, id="shape-entry-sequence"),
    pytest.param(lambda: pn.zeros(LenRaises()), Boom, id="shape-len-raises"),
    pytest.param(lambda: pn.zeros(GetitemRaises()), Boom, id="shape-getitem-raises"),
    pytest.param(lambda: pn.zeros([1] * 17), ValueError, id="shape-17-entries"),
    pytest.param(lambda: pn.zeros((2, -3)), ValueError, id="shape-negative"),
    pytest.param(lambda: pn.array(None), TypeError, id="array-none"),
    pytest.param(lambda: pn.array(object(), int), TypeError, id="array-object"),
]


@pytest.mark.parametrize("call, error", MISUSE)
def test_misuse_raises(call, error):
    with pytest.raises(error):
        call()


@leak
@pytest.mark.parametrize("call, error", MISUSE)
def test_misuse_leaks_nothing(call, error):
    assert_no_leak(call, raises=error, repeat=500)


@leak
def test_dtype_argument_is_not_leaked():
    data = [1, 2]
    assert_no_leak(lambda: (pn.array(data, complex), pn.zeros(data, int), pn.identity(2, float)), data, int, float,
                   complex)
