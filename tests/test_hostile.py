"""Hostile input: every call must end in a clean exception or a sane result,
never touch freed memory, and leak neither memory nor references.

The same case tables feed a behaviour test and a leak test (marked `leak`).
"""

import ast
import ctypes
import gc
import operator
import sys
import warnings

import numpy as np
import pytest

import pebblenum as pn
from leakcheck import assert_no_leak
from numberlike import IntOnly

leak = pytest.mark.leak


class Boom(Exception):
    pass


def shape_of(a):
    return tuple(ast.literal_eval(repr(a.shape)[len("array("):-1]))


# ---------------------------------------------------------------------------
# Elements whose conversion methods raise or return the wrong type


class IndexRaises:
    def __index__(self):
        raise Boom("__index__")


class IndexReturnsFloat:
    def __index__(self):
        return 1.5


class FloatRaises:
    def __float__(self):
        raise Boom("__float__")


class FloatReturnsStr:
    def __float__(self):
        return "1.0"


class ComplexRaises:
    def __complex__(self):
        raise Boom("__complex__")


class ComplexReturnsInt:
    def __complex__(self):
        return 1


class AttributeLookupRaises:
    """Classification asks for attributes; every lookup fails."""

    def __getattr__(self, name):
        raise Boom(name)


BAD_ELEMENTS = [
    IndexRaises,
    IndexReturnsFloat,
    FloatRaises,
    FloatReturnsStr,
    ComplexRaises,
    ComplexReturnsInt,
    AttributeLookupRaises,
]
DTYPES = [(), (int,), (float,), (complex,)]


def element_inputs(cls):
    return {
        "scalar": lambda: cls(),
        "list": lambda: [cls(), cls()],
        "after a good one": lambda: [1, cls()],
        "nested": lambda: [[1.5, 2], [3, cls()]],
    }


ELEMENT_CASES = [
    pytest.param(cls, where, dtype, id=f"{cls.__name__}-{where}-{dtype[0].__name__ if dtype else 'infer'}")
    for cls in BAD_ELEMENTS
    for where in element_inputs(cls)
    for dtype in DTYPES
]


@pytest.mark.parametrize("cls, where, dtype", ELEMENT_CASES)
def test_bad_element_raises_cleanly(cls, where, dtype):
    build = element_inputs(cls)[where]
    for function in (pn.array, pn.matrix):
        with pytest.raises((Boom, TypeError)):
            function(build(), *dtype)


@leak
@pytest.mark.parametrize("cls, where, dtype", ELEMENT_CASES)
def test_bad_element_leaks_nothing(cls, where, dtype):
    build = element_inputs(cls)[where]
    assert_no_leak(lambda: pn.array(build(), *dtype), cls, *dtype, raises=(Boom, TypeError), repeat=500)


@pytest.mark.parametrize("where", ["scalar", "list", "nested"])
def test_failed_attribute_lookup_counts_as_missing(where, monkeypatch):
    reported = []
    monkeypatch.setattr(sys, "unraisablehook", reported.append)
    with pytest.raises(TypeError):
        pn.array(element_inputs(AttributeLookupRaises)[where]())
    assert reported == []


def test_int_only_element_needs_int_requested():
    with pytest.raises(TypeError):
        pn.array(IntOnly(3))
    with pytest.raises(TypeError):
        pn.array([IntOnly(3), IntOnly(3)])
    assert shape_of(pn.array([IntOnly(3), IntOnly(3)], int)) == (2,)


# ---------------------------------------------------------------------------
# Sequences whose __len__ or __getitem__ raise or lie


class LenRaises:
    def __len__(self):
        raise Boom("__len__")

    def __getitem__(self, i):
        return 1


class LenNegative:
    def __len__(self):
        return -1

    def __getitem__(self, i):
        return 1


class LenHuge:
    def __len__(self):
        return sys.maxsize

    def __getitem__(self, i):
        if i < 3:
            return i
        raise IndexError(i)


class LenTooLong:
    def __len__(self):
        return 5

    def __getitem__(self, i):
        if i < 2:
            return i
        raise IndexError(i)


class GetitemRaises:
    def __len__(self):
        return 3

    def __getitem__(self, i):
        if i == 1:
            raise Boom("__getitem__")
        return i


class RowsGrow:
    """Each row it hands out is one longer than the one before."""

    def __init__(self):
        self.served = 0

    def __len__(self):
        return 2

    def __getitem__(self, i):
        if i >= 2:
            raise IndexError(i)
        self.served += 1
        return [1] * self.served


LYING_SEQUENCES = [
    pytest.param(lambda: LenRaises(), (Boom,), id="len-raises"),
    pytest.param(lambda: [LenRaises(), LenRaises()], (Boom,), id="nested-len-raises"),
    pytest.param(lambda: LenNegative(), (ValueError,), id="len-negative"),
    pytest.param(lambda: LenHuge(), (MemoryError, OverflowError), id="len-huge"),
    pytest.param(lambda: GetitemRaises(), (Boom,), id="getitem-raises"),
    pytest.param(lambda: [[1, 2, 3], GetitemRaises()], (Boom,), id="nested-getitem-raises"),
    pytest.param(lambda: RowsGrow(), (ValueError,), id="rows-grow"),
]


@pytest.mark.parametrize("build, errors", LYING_SEQUENCES)
def test_lying_sequence_raises_cleanly(build, errors):
    with pytest.raises(errors):
        pn.array(build())


@leak
@pytest.mark.parametrize("build, errors", LYING_SEQUENCES)
def test_lying_sequence_leaks_nothing(build, errors):
    assert_no_leak(lambda: pn.array(build()), raises=errors, repeat=500)


def test_sequence_longer_than_it_claims_is_read_as_iterated():
    assert shape_of(pn.array(LenTooLong())) == (2,)
    assert shape_of(pn.array([LenTooLong(), LenTooLong()])) == (2, 2)


# ---------------------------------------------------------------------------
# Elements that change the lists being read


class Mutator:
    """A number whose every conversion first runs `action`."""

    def __init__(self, action, value=1):
        self.action = action
        self.value = value

    def __index__(self):
        self.action()
        return self.value

    def __float__(self):
        self.action()
        return float(self.value)

    def __complex__(self):
        self.action()
        return complex(self.value)


def clears_its_list():
    row = [None, 2, 3]
    row[0] = Mutator(row.clear)
    return row


def grows_its_list():
    row = [None, 2, 3]
    row[0] = Mutator(lambda: row.append(4))
    return row


def clears_parent():
    rows = [[None, 2], [3, 4]]
    rows[0][0] = Mutator(rows.clear)
    return rows


def clears_grandparent():
    top = [[[None, 2], [3, 4]], [[5, 6], [7, 8]]]
    top[0][0][0] = Mutator(top.clear)
    return top


def shortens_next_row():
    rows = [[None, 2], [3, 4]]

    def action():
        rows[1] = [5]

    rows[0][0] = Mutator(action)
    return rows


def turns_next_row_into_number():
    rows = [[None, 2], [3, 4]]

    def action():
        rows[1] = 7

    rows[0][0] = Mutator(action)
    return rows


def drops_tuple_being_read():
    rows = [None, (3, 4)]

    def action():
        rows[0] = None

    rows[0] = (Mutator(action), 2)
    return rows


class DropsItself:
    """A sequence that, asked for an iterator, drops the list's reference to itself."""

    def __init__(self, rows):
        self.rows = rows

    def __len__(self):
        return 2

    def __getitem__(self, i):
        return [1, 2][i]

    def __iter__(self):
        self.rows.clear()
        return iter([1, 2])


def drops_itself_while_iterated():
    rows = []
    rows.append(DropsItself(rows))
    rows.append([3, 4])
    return rows


def fails_then_clears():
    """The exact integer reading fails on 2.5 after the list was emptied (with a
    type requested nothing fails, and the emptied list is found all the same)."""
    row = [None, 2.5]
    row[0] = Mutator(row.clear)
    return row


def clears_during_classification():
    row = [None, 1.0]

    class Classified:
        def __getattr__(self, name):
            row.clear()
            gc.collect()
            raise AttributeError(name)

    row[0] = Classified()
    return row


MUTATIONS = [
    pytest.param(clears_its_list, "Input has irregular shape.", id="clears-its-list"),
    pytest.param(grows_its_list, "Input has irregular shape.", id="grows-its-list"),
    pytest.param(clears_parent, "Input has irregular shape.", id="clears-parent"),
    pytest.param(clears_grandparent, "Input has irregular shape.", id="clears-grandparent"),
    pytest.param(shortens_next_row, "Input has irregular shape.", id="shortens-next-row"),
    pytest.param(turns_next_row_into_number, "Input has irregular nesting depth.", id="next-row-number"),
    pytest.param(fails_then_clears, "Input has irregular shape.", id="fails-then-clears"),
    pytest.param(drops_itself_while_iterated, "Input has irregular shape.", id="drops-itself-while-iterated"),
]


@pytest.mark.parametrize("dtype", DTYPES, ids=["infer", "int", "float", "complex"])
@pytest.mark.parametrize("build, message", MUTATIONS)
def test_mutated_list_gives_clean_error(build, message, dtype):
    with pytest.raises(ValueError, match=message):
        pn.array(build(), *dtype)


@leak
@pytest.mark.parametrize("build, message", MUTATIONS)
def test_mutated_list_leaks_nothing(build, message):
    assert_no_leak(lambda: pn.array(build()), Mutator, raises=ValueError, repeat=500)


def test_values_read_before_a_change_stand():
    # The last element empties its list once every element has been read.
    row = [1, 2, None]
    row[2] = Mutator(row.clear, 3)
    assert shape_of(pn.array(row)) == (3,)
    assert repr(pn.array([[1, 2], [3, Mutator(lambda: None, 4)]])) == "array([[1, 2],\n       [3, 4]])"


def test_tuple_dropped_while_read_is_kept_alive():
    result = pn.array(drops_tuple_being_read())
    assert repr(result) == "array([[1, 2],\n       [3, 4]])"


def test_list_emptied_during_classification():
    with pytest.raises(TypeError, match="Expecting a number."):
        pn.array(clears_during_classification())


class ShapeEntry:
    def __init__(self, action, value):
        self.action = action
        self.value = value

    def __index__(self):
        self.action()
        return self.value


def test_shape_list_changed_while_read():
    shape = [None, 3]
    shape[0] = ShapeEntry(shape.clear, 2)
    assert shape_of(pn.zeros(shape)) == (2,)
    shape = [None, 3]
    shape[0] = ShapeEntry(lambda: shape.extend([1] * 20), 2)
    with pytest.raises(ValueError, match="Sequence too long. Maximum length is 16."):
        pn.zeros(shape)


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


# ---------------------------------------------------------------------------
# Subscription keys


class KeyMutator:
    def __init__(self, key, value):
        self.key = key
        self.value = value

    def __index__(self):
        self.key.clear()
        gc.collect()
        return self.value


def key_cleared_while_read():
    key = [None, 0]
    key[0] = KeyMutator(key, 1)
    return key


BAD_KEYS = [
    pytest.param(lambda: IndexRaises(), IndexError, id="index-raises"),
    pytest.param(lambda: (0, IndexRaises()), IndexError, id="entry-index-raises"),
    pytest.param(lambda: (0, IndexReturnsFloat()), IndexError, id="entry-index-float"),
    pytest.param(lambda: LenRaises(), IndexError, id="len-raises"),
    pytest.param(lambda: GetitemRaises(), IndexError, id="getitem-raises"),
    pytest.param(lambda: (0,) * 17, IndexError, id="17-entries"),
    pytest.param(lambda: (2**63, 0), IndexError, id="beyond-long"),
    pytest.param(lambda: (1.0, 0), IndexError, id="float"),
    pytest.param(lambda: "ab", IndexError, id="str"),
    pytest.param(lambda: (..., ...), IndexError, id="two-ellipses"),
    pytest.param(lambda: (None,) * 15, IndexError, id="too-many-new-axes"),
    pytest.param(lambda: (slice(None), 0, 0), IndexError, id="slice-and-too-many"),
    pytest.param(lambda: (slice(IndexRaises()), 0), IndexError, id="slice-bound-raises"),
    pytest.param(lambda: slice(0, 2, IndexRaises()), IndexError, id="slice-step-raises"),
    pytest.param(lambda: slice(1.0), IndexError, id="slice-float-bound"),
    pytest.param(lambda: slice(None, None, 0), ValueError, id="zero-step"),
    pytest.param(lambda: (0, [0]), IndexError, id="list-in-tuple"),
    pytest.param(lambda: [slice(None), 0], IndexError, id="slice-in-list"),
    pytest.param(lambda: [0], IndexError, id="list-too-few"),
    pytest.param(lambda: (True,), IndexError, id="bool-too-few"),
    pytest.param(lambda: (0, IndexRaises(), slice(None)), IndexError, id="index-raises-before-slice"),
    pytest.param(lambda: (0, 0, 0), IndexError, id="too-many"),
    pytest.param(lambda: (-(2**63), 0), IndexError, id="most-negative"),
    pytest.param(lambda: (2**63 - 1, 0), IndexError, id="most-positive"),
    pytest.param(lambda: (0, -4), IndexError, id="below-range"),
    pytest.param(key_cleared_while_read, IndexError, id="cleared-while-read"),
]


@pytest.fixture(params=[int, float, complex])
def matrix_2x3(request):
    return pn.array([[1, 2, 3], [4, 5, 6]], request.param)


@pytest.mark.parametrize("key, error", BAD_KEYS)
def test_bad_subscription_key_raises(matrix_2x3, key, error):
    with pytest.raises(error):
        matrix_2x3[key()]


@leak
@pytest.mark.parametrize("key, error", BAD_KEYS)
def test_bad_subscription_key_leaks_nothing(key, error):
    a = pn.array([[1, 2, 3], [4, 5, 6]])
    assert_no_leak(lambda: a[key()], a, raises=error, repeat=500)


def test_extreme_index_is_reported_unchanged():
    a = pn.array([10, 20, 30])
    with pytest.raises(IndexError, match=r"^Index -9223372036854775808 out of range \(-3 <= index < 3\) in dimension 0\.$"):
        a[-(2**63)]
    with pytest.raises(IndexError, match=r"^Index 9223372036854775807 out of range"):
        a[2**63 - 1]


def test_index_objects_are_accepted():
    assert pn.array([[1, 2, 3], [4, 5, 6]])[np.int64(1), True] == 5


@leak
def test_index_objects_are_not_leaked():
    a = pn.array([[1, 2, 3], [4, 5, 6]])
    key = (np.int64(1), True)
    assert_no_leak(lambda: a[key], a, *key, key, repeat=500)


# ---------------------------------------------------------------------------
# Binary operations on hostile operands

BINARY_NAMES = ["add", "subtract", "multiply", "divide", "remainder", "floor_divide"]
OPERATORS = {
    "add": operator.add,
    "subtract": operator.sub,
    "multiply": operator.mul,
    "divide": operator.truediv,
    "remainder": operator.mod,
    "floor_divide": operator.floordiv,
}

BAD_OPERANDS = [
    pytest.param(lambda: [FloatRaises(), 1.0], Boom, id="element-raises"),
    pytest.param(lambda: [[1, 2], [3]], ValueError, id="irregular"),
    pytest.param(lambda: clears_its_list(), ValueError, id="clears-its-list"),
    pytest.param(lambda: LenRaises(), Boom, id="len-raises"),
    pytest.param(lambda: object(), TypeError, id="not-a-number"),
    pytest.param(lambda: [1, 2, 3, 4], ValueError, id="not-broadcastable"),
    pytest.param(lambda: np.zeros((1,) * 17), ValueError, id="17-dimensions"),
]


@pytest.mark.parametrize("name", BINARY_NAMES)
@pytest.mark.parametrize("operand, error", BAD_OPERANDS)
def test_binary_operation_with_bad_operand_raises(name, operand, error):
    a = pn.array([1, 2, 3])
    calls = [(getattr(pn, name), False), (getattr(pn, name), True), (OPERATORS[name], False)]
    if not isinstance(operand(), np.ndarray):  # NumPy's own operator would answer first
        calls.append((OPERATORS[name], True))
    for call, reflected in calls:
        with pytest.raises(error):
            call(operand(), a) if reflected else call(a, operand())


@leak
@pytest.mark.parametrize("operand, error", BAD_OPERANDS)
def test_binary_operation_with_bad_operand_leaks_nothing(operand, error):
    a = pn.array([1.0, 2.0, 3.0])
    assert_no_leak(lambda: pn.add(a, operand()), a, raises=error, repeat=300)
    assert_no_leak(lambda: a * operand(), a, raises=error, repeat=300)


class Reflecting:
    def __radd__(self, other):
        return "reflected"

    __add__ = __radd__


def test_reflected_operation_is_not_consulted():
    with pytest.raises(TypeError):
        pn.array([1, 2]) + Reflecting()


def test_broadcast_of_empty_operands_too_big_is_refused():
    a = pn.zeros((2**40, 1, 0))
    b = pn.zeros((1, 2**40, 0))
    with pytest.raises(ValueError, match="Array would be too big."):
        pn.add(a, b)


def test_sixteen_dimensions_broadcast_against_number():
    assert shape_of(pn.zeros((1,) * 16, int) + 1) == (1,) * 16


@leak
def test_broadcast_extremes_leak_nothing():
    empty_a, empty_b = pn.zeros((2**40, 1, 0)), pn.zeros((1, 2**40, 0))
    assert_no_leak(lambda: empty_a + empty_b, empty_a, empty_b, raises=ValueError, repeat=300)
    deep = pn.zeros((1,) * 16, int)
    assert_no_leak(lambda: deep + 1, deep, repeat=300)


# ---------------------------------------------------------------------------
# Warnings that become exceptions in the middle of a kernel

INTEGER_DIVISIONS = [
    pytest.param("floor_divide", "Integer division by zero.", id="floor_divide"),
    pytest.param("remainder", "Integer modulo by zero.", id="remainder"),
]


def divisors_with_zero_at(position, shape=(2, 3)):
    divisors = np.ones(shape, np.int64)
    divisors.flat[position] = 0
    return pn.array(divisors)


@pytest.mark.parametrize("position", [0, 4, 5])
@pytest.mark.parametrize("name, message", INTEGER_DIVISIONS)
def test_warning_turned_error_mid_kernel(name, message, position):
    dividends = pn.array([[7, 8, 9], [10, 11, 12]])
    divisors = divisors_with_zero_at(position)
    with warnings.catch_warnings():
        warnings.simplefilter("error", RuntimeWarning)
        with pytest.raises(RuntimeWarning, match=message):
            getattr(pn, name)(dividends, divisors)
        with pytest.raises(RuntimeWarning, match=message):
            OPERATORS[name](dividends, divisors)
        with pytest.raises(RuntimeWarning, match=message):
            getattr(pn, name)(1, 0)


def display_that_raises(*args, **kwargs):
    gc.collect()
    raise Boom("display")


@pytest.mark.parametrize("name, message", INTEGER_DIVISIONS)
def test_warning_display_that_raises_propagates(name, message, monkeypatch):
    with warnings.catch_warnings():
        warnings.simplefilter("always", RuntimeWarning)
        monkeypatch.setattr(warnings, "showwarning", display_that_raises)
        with pytest.raises(Boom):
            getattr(pn, name)(pn.array([1, 2, 3]), pn.array([1, 0, 1]))


@leak
@pytest.mark.parametrize("name, message", INTEGER_DIVISIONS)
def test_warning_failures_mid_kernel_leak_nothing(name, message, monkeypatch):
    function = getattr(pn, name)
    dividends = pn.array([[7, 8, 9], [10, 11, 12]])
    divisors = divisors_with_zero_at(4)
    with warnings.catch_warnings():
        warnings.simplefilter("error", RuntimeWarning)
        assert_no_leak(lambda: function(dividends, divisors), dividends, divisors, raises=RuntimeWarning, repeat=300)
        assert_no_leak(lambda: function(1, 0), raises=RuntimeWarning, repeat=300)
    with warnings.catch_warnings():
        warnings.simplefilter("always", RuntimeWarning)
        monkeypatch.setattr(warnings, "showwarning", display_that_raises)
        assert_no_leak(lambda: function(dividends, divisors), dividends, divisors, raises=Boom, repeat=300)


@pytest.mark.parametrize("name", ["floor_divide", "remainder"])
def test_warnings_that_stay_warnings_give_zeros(name):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always", RuntimeWarning)
        result = getattr(pn, name)([1, 2, 3], 0)
    assert repr(result) == "array([0, 0, 0])"
    assert len(caught) == 3
