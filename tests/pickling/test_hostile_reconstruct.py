"""Unpickling from arbitrary arguments: every call must end in a clean exception
or a sane result, and leak neither memory nor references.
"""

import numpy as np
import pytest

import pebblenum as pn
from tests.support.array_contents import shape_of
from tests.support.crashers import Boom, IndexRaises, LenRaises, ShapeEntry
from tests.support.leakcheck import assert_no_leak


leak = pytest.mark.leak


# ---------------------------------------------------------------------------
# Unpickling from arbitrary arguments

RECONSTRUCT_ERRORS = [
    pytest.param(((2,), 2, b"\0" * 15), ValueError, id="data-too-short"),
    pytest.param(((2,), 6, b"\0" * 16), ValueError, id="data-too-short-complex"),
    pytest.param(((2,), 3, b"\0" * 16), TypeError, id="foreign-byte-order"),
    pytest.param(((2,), -1, b""), TypeError, id="negative-code"),
    pytest.param(((2,), 2**31, b""), OverflowError, id="code-beyond-int"),
    pytest.param(((2,), 2.0, b""), TypeError, id="code-float"),
    pytest.param(((2,), 2, bytearray(16)), TypeError, id="writable-data"),
    pytest.param(((2,), 2, None), TypeError, id="data-none"),
    pytest.param(((2,), 2, memoryview(b"\0" * 16)), TypeError, id="data-memoryview"),
    pytest.param(((2,), 2, np.zeros(4)[::2]), (TypeError, ValueError), id="data-not-contiguous"),
    pytest.param(((-1,), 2, b""), ValueError, id="negative-length"),
    pytest.param(([1] * 17, 2, b""), ValueError, id="17-dimensions"),
    pytest.param(((IndexRaises(),), 2, b""), Boom, id="length-index-raises"),
    pytest.param((LenRaises(), 2, b""), Boom, id="shape-len-raises"),
    pytest.param(((2.0,), 2, b"\0" * 16), TypeError, id="length-float"),
    pytest.param(((2**62, 2), 2, b""), ValueError, id="too-big"),
    pytest.param(((2**45,), 2, b""), (ValueError, MemoryError), id="too-big-for-memory"),
    pytest.param(((2**63,), 2, b""), OverflowError, id="length-beyond-long"),
    pytest.param(((2,), 2), TypeError, id="two-arguments"),
    pytest.param(((2,), 2, b"\0" * 16, 0), TypeError, id="four-arguments"),
]


@pytest.mark.parametrize("args, error", RECONSTRUCT_ERRORS)
def test_reconstruct_refuses_bad_arguments(args, error):
    with pytest.raises(error):
        pn._reconstruct(*args)


@leak
@pytest.mark.parametrize("args, error", RECONSTRUCT_ERRORS)
def test_reconstruct_failure_leaks_nothing(args, error):
    assert_no_leak(lambda: pn._reconstruct(*args), *args, raises=error, repeat=500)


def test_reconstruct_shape_changed_while_read():
    shape = [None, 2]
    shape[0] = ShapeEntry(shape.clear, 3)
    assert shape_of(pn._reconstruct(shape, 2, b"\0" * 24)) == (3,)
