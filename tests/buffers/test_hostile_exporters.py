"""Buffer exporters that contradict themselves, hand-made views and exporters
written in Python: every read must end in a clean exception or a sane result,
never touch freed memory, and leak neither memory nor references.

The same case tables feed a behaviour test and a leak test (marked `leak`).
"""

import ctypes
import sys

import numpy as np
import pytest

import pebblenum as pn
from tests.support.array_contents import shape_of
from tests.support.crashers import Boom
from tests.support.leakcheck import assert_no_leak


leak = pytest.mark.leak


DTYPES = [(), (int,), (float,), (complex,)]


# ---------------------------------------------------------------------------
# Buffer exporters that contradict themselves
#
# PyMemoryView_FromBuffer wraps a Py_buffer filled in by hand, and the
# memoryview passes len and itemsize on as given.  Strides that point outside
# the exporter's memory cannot be told apart from valid ones and are not tried.


class Py_buffer(ctypes.Structure):
    _fields_ = [
        ("buf", ctypes.c_void_p),
        ("obj", ctypes.c_void_p),
        ("len", ctypes.c_ssize_t),
        ("itemsize", ctypes.c_ssize_t),
        ("readonly", ctypes.c_int),
        ("ndim", ctypes.c_int),
        ("format", ctypes.c_char_p),
        ("shape", ctypes.POINTER(ctypes.c_ssize_t)),
        ("strides", ctypes.POINTER(ctypes.c_ssize_t)),
        ("suboffsets", ctypes.POINTER(ctypes.c_ssize_t)),
        ("internal", ctypes.c_void_p),
    ]


# A private prototype, so that no other module's argtypes apply.
_memoryview_from_buffer = ctypes.PYFUNCTYPE(ctypes.py_object, ctypes.POINTER(Py_buffer))(
    ("PyMemoryView_FromBuffer", ctypes.pythonapi))


class HandMadeView:
    """A memoryview over `memory` with the layout given, kept alive with it."""

    def __init__(self, memory, format, itemsize, shape, length, strides=None, suboffsets=None):
        def entries(values):
            return None if values is None else (ctypes.c_ssize_t * max(len(values), 1))(*values)

        self.keep = (memory, format, entries(shape), entries(strides), entries(suboffsets))
        view = Py_buffer()
        view.buf = ctypes.addressof(memory)
        view.len = length
        view.itemsize = itemsize
        view.readonly = 1
        view.ndim = len(shape)
        view.format = format
        view.shape = self.keep[2]
        if strides is not None:
            view.strides = self.keep[3]
        if suboffsets is not None:
            view.suboffsets = self.keep[4]
        self.view = _memoryview_from_buffer(ctypes.byref(view))


def doubles(*values):
    return (ctypes.c_double * len(values))(*values)


EIGHT = doubles(0, 1, 2, 3, 4, 5, 6, 7)

INCONSISTENT_VIEWS = [
    pytest.param(dict(format=b"d", itemsize=8, shape=[4], length=64), BufferError, id="len-too-large"),
    pytest.param(dict(format=b"d", itemsize=8, shape=[4], length=16), BufferError, id="len-too-small"),
    pytest.param(dict(format=b"d", itemsize=4, shape=[4], length=16), BufferError, id="itemsize-below-format"),
    pytest.param(dict(format=b"b", itemsize=8, shape=[4], length=32), BufferError, id="itemsize-above-format"),
    pytest.param(dict(format=b"d", itemsize=0, shape=[4], length=0), BufferError, id="itemsize-zero"),
    pytest.param(dict(format=b"d", itemsize=8, shape=[], length=0), BufferError, id="0d-without-element"),
    pytest.param(dict(format=b"d", itemsize=8, shape=[-1], length=8), (ValueError, BufferError), id="negative-length"),
    pytest.param(dict(format=b"d", itemsize=8, shape=[2, -3], length=48), (ValueError, BufferError), id="negative-inner"),
    pytest.param(dict(format=b"d", itemsize=8, shape=[1] * 17, length=8), ValueError, id="17-dimensions"),
]


@pytest.mark.parametrize("layout, error", INCONSISTENT_VIEWS)
def test_inconsistent_buffer_is_refused(layout, error):
    view = HandMadeView(EIGHT, **layout).view
    for dtype in DTYPES:
        with pytest.raises(error):
            pn.array(view, *dtype)
        with pytest.raises(error):
            pn.matrix(view, *dtype)


@leak
@pytest.mark.parametrize("layout, error", INCONSISTENT_VIEWS)
def test_inconsistent_buffer_leaks_nothing(layout, error):
    view = HandMadeView(EIGHT, **layout).view
    assert_no_leak(lambda: pn.array(view), view, raises=error, repeat=500)


def test_hand_made_views_that_agree_are_read():
    assert repr(pn.array(HandMadeView(EIGHT, b"d", 8, [4], 32).view)) == "array([0.0, 1.0, 2.0, 3.0])"
    assert repr(pn.array(HandMadeView(EIGHT, b"d", 8, [4], 32, strides=[16]).view)) == "array([0.0, 2.0, 4.0, 6.0])"
    # A view that claims no elements is not read at all.
    assert shape_of(pn.array(HandMadeView(EIGHT, b"d", 8, [0, 5], 64).view)) == (0, 5)


def test_indirect_buffer_is_followed():
    rows = [doubles(1, 2, 3), doubles(4, 5, 6)]
    pointers = (ctypes.c_void_p * 2)(*[ctypes.addressof(row) for row in rows])
    made = HandMadeView(pointers, b"d", 8, [2, 3], 48, strides=[8, 8], suboffsets=[0, -1])
    made.rows = rows
    assert repr(pn.array(made.view, int)) == "array([[1, 2, 3],\n       [4, 5, 6]])"
    assert shape_of(pn.matrix(made.view)) == (2, 3)


class PythonExporter:
    """A sequence of 7 and 8 that exports through __buffer__ whatever make_view gives."""

    def __init__(self, make_view, release=None):
        self.make_view = make_view
        self.release = release
        self.items = [7, 8]

    def __buffer__(self, flags):
        return self.make_view(self)

    def __release_buffer__(self, view):
        if self.release:
            self.release()

    def __len__(self):
        return len(self.items)

    def __getitem__(self, i):
        return self.items[i]


def raise_boom(*args):
    raise Boom("exporter")


def empties_items(exporter):
    exporter.items.clear()
    return memoryview(np.array([1.0, 2.0]))


def refuses_first_request(exporter):
    """Refuses the first (contiguous) request and serves the next one."""
    exporter.requests = getattr(exporter, "requests", 0) + 1
    if exporter.requests == 1:
        raise BufferError("contiguous views only on the second try")
    return memoryview(np.array([1.5, 2.5]))


PYTHON_EXPORTERS = [
    pytest.param(lambda: PythonExporter(refuses_first_request), "array([1.5, 2.5])", id="refuses-first-request"),
    pytest.param(lambda: PythonExporter(raise_boom), "array([7, 8])", id="raises"),
    pytest.param(lambda: PythonExporter(lambda e: b"\x01"), "array([7, 8])", id="not-a-memoryview"),
    pytest.param(lambda: PythonExporter(lambda e: memoryview(np.array([1.5], ">f8"))), "array([7, 8])",
                 id="foreign-format"),
    pytest.param(lambda: PythonExporter(lambda e: memoryview(np.array([1.5, 2.5]))), "array([1.5, 2.5])",
                 id="native"),
    pytest.param(lambda: PythonExporter(empties_items), "array([1.0, 2.0])", id="empties-its-items"),
    pytest.param(lambda: PythonExporter(lambda e: HandMadeView(EIGHT, b"d", 8, [4], 64).view), BufferError,
                 id="inconsistent"),
]


@pytest.mark.parametrize("exporter, expected", PYTHON_EXPORTERS)
def test_python_level_exporter(exporter, expected):
    if isinstance(expected, str):
        assert repr(pn.array(exporter())) == expected
    else:
        with pytest.raises(expected):
            pn.array(exporter())


@leak
@pytest.mark.parametrize("exporter, expected", PYTHON_EXPORTERS)
def test_python_level_exporter_leaks_nothing(exporter, expected):
    raises = None if isinstance(expected, str) else expected
    assert_no_leak(lambda: pn.array(exporter()), PythonExporter, raises=raises, repeat=500)


def test_exporter_failing_to_release_is_reported_as_unraisable(monkeypatch):
    reported = []
    monkeypatch.setattr(sys, "unraisablehook", reported.append)
    exporter = PythonExporter(lambda e: memoryview(np.array([1.5, 2.5])), release=raise_boom)
    assert repr(pn.array(exporter)) == "array([1.5, 2.5])"
    assert [type(r.exc_value) for r in reported] == [Boom]


def unaligned_doubles(values):
    raw = np.zeros(8 * len(values) + 1, np.uint8)
    raw[1:] = np.frombuffer(np.array(values, np.float64).tobytes(), np.uint8)
    return raw[1:].view(np.float64)


@pytest.mark.parametrize(
    "exporter, expected",
    [
        pytest.param(lambda: np.broadcast_to(np.arange(3.0), (2, 3)), [[0, 1, 2]] * 2, id="zero-stride"),
        pytest.param(lambda: np.arange(6.0)[::-2], [5, 3, 1], id="negative-stride"),
        pytest.param(lambda: np.arange(12.0).reshape(3, 4)[:, ::3].T, [[0, 4, 8], [3, 7, 11]], id="transposed"),
        pytest.param(lambda: unaligned_doubles([1.5, -2.5, 3.0]), [1.5, -2.5, 3.0], id="unaligned"),
        pytest.param(
            lambda: np.lib.stride_tricks.as_strided(np.arange(8, dtype=np.uint8), shape=(3, 2), strides=(1, 1)),
            [[0, 1], [1, 2], [2, 3]],
            id="overlapping-rows",
        ),
    ],
)
def test_strided_exporters_are_read_in_logical_order(exporter, expected):
    assert shape_of(pn.array(exporter())) == np.shape(expected)
    got = pn.array(exporter(), float)
    assert repr(got) == repr(pn.array(np.array(expected, np.float64)))


@pytest.mark.parametrize(
    "exporter, error",
    [
        pytest.param(lambda: np.zeros((1,) * 17), ValueError, id="17-dimensions"),
        pytest.param(lambda: np.zeros(2, np.clongdouble), TypeError, id="complex-into-int"),
        pytest.param(lambda: np.array([np.nan]), (ValueError, OverflowError), id="nan-into-int"),
        pytest.param(lambda: np.array([np.inf], np.float32), OverflowError, id="inf-into-int"),
        pytest.param(lambda: np.array([1e300], np.longdouble), OverflowError, id="huge-long-double-into-int"),
        pytest.param(lambda: np.array([2**63], np.uint64), OverflowError, id="uint64-into-int"),
    ],
)
def test_buffer_elements_out_of_range_raise(exporter, error):
    with pytest.raises(error):
        pn.array(exporter(), int)


def test_refused_formats_fall_back_to_the_sequence():
    assert repr(pn.array(np.array([1.5, 2.0], ">f8"))) == "array([1.5, 2.0])"
    assert repr(pn.array((ctypes.c_double * 2)(1, 2))) == "array([1.0, 2.0])"
    with pytest.raises(TypeError):
        pn.array(np.array(["2020-01-01"], "M8[D]"))
