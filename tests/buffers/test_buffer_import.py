import array as pyarray
import ctypes
import math
import os
import subprocess
import sys
import textwrap

import numpy as np
import pytest

import pebblenum as pn
from tests.support.array_contents import check, shape_of, values
from tests.support.rawview import RawView, doubles

I, F, C = pn.ndarray_int, pn.ndarray_float, pn.ndarray_complex
CLASSES = {int: I, float: F, complex: C}
TOO_LARGE = "Float too large to be represented by long"

INTEGER_TYPES = [np.int8, np.uint8, np.int16, np.uint16, np.int32, np.uint32, np.int64, np.uint64,
                 np.longlong, np.ulonglong, np.bool_]
REAL_TYPES = [np.float32, np.float64, np.longdouble]
COMPLEX_TYPES = [np.complex64, np.complex128, np.clongdouble]
EXTENDED = np.finfo(np.longdouble).nmant == 63
needs_extended = pytest.mark.skipif(not EXTENDED, reason="long double is not x87 extended precision")


def sample(dt):
    """Values that every element type holds exactly."""
    if dt is np.bool_:
        return np.array([False, True, True])
    if np.issubdtype(dt, np.integer):
        info = np.iinfo(dt)
        top = min(int(info.max), 2**63 - 1)
        return np.array(sorted({int(info.min), -1 if info.min else 0, 0, 1, top}), dtype=dt)
    if np.issubdtype(dt, np.complexfloating):
        return np.array([1.5 - 2j, -0.25 + 1e10j, 0j], dtype=dt)
    return np.array([-2.75, -0.0, 0.5, 1e10], dtype=dt)


KIND_TYPE = {"b": int, "i": int, "u": int, "f": float, "c": complex}


class Exporter:
    """Exports src's buffer and reads as the sequence items, counting views."""

    def __init__(self, src, items=(7, 8)):
        self.src, self.items = src, list(items)
        self.flags, self.released = [], 0

    def __buffer__(self, flags):
        self.flags.append(flags)
        return memoryview(self.src)

    def __release_buffer__(self, view):
        self.released += 1

    def __getitem__(self, i):
        return self.items[i]

    def __len__(self):
        return len(self.items)


# ---------------------------------------------------------------------------
# Native formats

def test_numpy_formats_cover_every_accepted_character():
    formats = {memoryview(np.zeros(1, dt)).format for dt in INTEGER_TYPES + REAL_TYPES + COMPLEX_TYPES}
    assert formats >= set("bBhHiIlLqQ?fdg") | {"Zf", "Zd", "Zg"}


@pytest.mark.parametrize("dt", INTEGER_TYPES + REAL_TYPES + COMPLEX_TYPES, ids=lambda t: t.__name__)
@pytest.mark.parametrize("dtype", [..., int, float, complex])
def test_numpy_array_of_each_format(dt, dtype):
    src = sample(dt).reshape(-1, 1)
    natural = KIND_TYPE[np.dtype(dt).kind]
    target = natural if dtype is ... else dtype
    if natural is complex and target is not complex:
        with pytest.raises(TypeError, match=f"^Complex cannot be cast to {target.__name__}.$"):
            pn.array(src, dtype)
        return
    a = pn.array(src) if dtype is ... else pn.array(src, dtype)
    # Python's own conversion of each element is the oracle (int truncates).
    check(a, CLASSES[target], [[target(x)] for x in src[:, 0]], src.shape)


@pytest.mark.parametrize("typecode", "bBhHiIlLqQfd")
def test_array_module_exporter(typecode):
    values_in = [0, 1, 100] if typecode in "BHILQ" else [-5, 0, 100]
    src = pyarray.array(typecode, values_in)
    a = pn.array(src)
    if typecode in "fd":
        check(a, F, [float(x) for x in values_in], (3,))
    else:
        check(a, I, values_in, (3,))


@pytest.mark.parametrize("fmt, raw, expected", [
    ("c", b"\x01\xff", [1, -1]),
    ("b", b"\x01\xff", [1, -1]),
    ("B", b"\x01\xff", [1, 255]),
    ("?", b"\x00\x01\x02\xff", [0, 1, 1, 1]),
    ("h", (-2).to_bytes(2, "little", signed=True), [-2]),
    ("H", (65535).to_bytes(2, "little"), [65535]),
    ("i", (-2**31).to_bytes(4, "little", signed=True), [-2**31]),
    ("I", (2**32 - 1).to_bytes(4, "little"), [2**32 - 1]),
    ("l", (-2**63).to_bytes(8, "little", signed=True), [-2**63]),
    ("q", (2**63 - 1).to_bytes(8, "little", signed=True), [2**63 - 1]),
    ("n", (-3).to_bytes(8, "little", signed=True), [-3]),
    ("L", (2**63 - 1).to_bytes(8, "little"), [2**63 - 1]),
    ("Q", (2**63 - 1).to_bytes(8, "little"), [2**63 - 1]),
    ("N", (5).to_bytes(8, "little"), [5]),
])
def test_memoryview_cast_integer_formats(fmt, raw, expected):
    view = memoryview(raw).cast(fmt)
    check(pn.array(view), I, expected, (len(expected),))
    check(pn.array(view, float), F, [float(x) for x in expected], (len(expected),))
    check(pn.array(view, complex), C, [complex(x) for x in expected], (len(expected),))


def test_bytes_read_as_unsigned():
    check(pn.array(b"\x01\xff"), I, [1, 255], (2,))


def test_bool_buffer_normalises_bytes():
    raw = np.array([0, 1, 2, 255], dtype=np.uint8).view(np.bool_)
    check(pn.array(raw), I, [0, 1, 1, 1], (4,))
    check(pn.array(raw, float), F, [0.0, 1.0, 1.0, 1.0], (4,))


@pytest.mark.parametrize("fmt", ["Q", "L", "N"])
def test_unsigned_beyond_long(fmt):
    for big in [2**63, 2**64 - 1]:
        view = memoryview(big.to_bytes(8, "little")).cast(fmt)
        with pytest.raises(OverflowError, match="^Integer too large for long$"):
            pn.array(view)
        with pytest.raises(OverflowError, match="^Integer too large for long$"):
            pn.array(view, int)
        check(pn.array(view, float), F, [float(big)], (1,))
        check(pn.array(view, complex), C, [complex(float(big))], (1,))


@pytest.mark.parametrize("dt", REAL_TYPES, ids=lambda t: t.__name__)
@pytest.mark.parametrize("x, expected", [
    (2.7, 2),
    (-2.7, -2),
    (-0.5, 0),
    (-2.0**63, -2**63),
    (2.0**62, 2**62),
])
def test_real_to_int_truncates(dt, x, expected):
    if dt is np.longdouble and not EXTENDED:
        pytest.skip("long double is not x87 extended precision")
    check(pn.array(np.array([x], dtype=dt), int), I, [expected], (1,))


@pytest.mark.parametrize("dt", REAL_TYPES, ids=lambda t: t.__name__)
@pytest.mark.parametrize("x", [2.0**63, 1e19, -1e19, -2.0**64, math.inf, -math.inf])
def test_real_to_int_out_of_range(dt, x):
    src = np.array([1.0, 2.0, x], dtype=dt)
    with pytest.raises(OverflowError, match=f"^{TOO_LARGE}$"):
        pn.array(src, int)


def test_double_just_below_minus_two_to_the_63():
    below = np.nextafter(-2.0**63, -np.inf)
    with pytest.raises(OverflowError, match=f"^{TOO_LARGE}$"):
        pn.array(np.array([below]), int)
    largest = np.nextafter(2.0**63, 0)
    check(pn.array(np.array([largest]), int), I, [int(largest)], (1,))


def test_float32_just_below_two_to_the_63():
    largest = np.nextafter(np.float32(2.0**63), np.float32(0))
    check(pn.array(np.array([largest]), int), I, [int(largest)], (1,))


@needs_extended
def test_extended_precision_range():
    top = np.longdouble(2**63) - 1
    assert int(top) == 2**63 - 1
    check(pn.array(np.array([top, -top - 1]), int), I, [2**63 - 1, -2**63], (2,))
    with pytest.raises(OverflowError, match=f"^{TOO_LARGE}$"):
        pn.array(np.array([top + 1]), int)
    # Rounded to the nearest double when read as float.
    third = np.longdouble(1) / 3
    check(pn.array(np.array([third])), F, [1 / 3], (1,))


@needs_extended
@pytest.mark.parametrize("x", [np.longdouble(2**63) - np.longdouble(0.5), -np.longdouble(2**63) - 1])
def test_extended_precision_just_beyond_the_range_of_long(x):
    # The neighbours of the range: the truncation of the first would fit.
    with pytest.raises(OverflowError, match=f"^{TOO_LARGE}$"):
        pn.array(np.array([x]), int)


@pytest.mark.parametrize("dt", REAL_TYPES, ids=lambda t: t.__name__)
def test_nan_is_refused_as_int(dt):
    with pytest.raises(ValueError):
        pn.array(np.array([math.nan], dtype=dt), int)


@pytest.mark.parametrize("dt", REAL_TYPES, ids=lambda t: t.__name__)
def test_specials_read_as_float_and_complex(dt):
    src = np.array([math.nan, math.inf, -math.inf, -0.0], dtype=dt)
    assert repr(pn.array(src)) == "array([nan, inf, -inf, -0.0])"
    assert repr(pn.array(src, complex)) == "array([(nan+0j), (inf+0j), (-inf+0j), (-0+0j)])"


def test_float32_widens_exactly():
    x = np.float32(0.1)
    check(pn.array(np.array([x])), F, [float(x)], (1,))
    check(pn.array(np.array([x], dtype=np.complex64)), C, [complex(float(x), 0)], (1,))


def test_int64_to_float_rounds_to_nearest():
    src = np.array([2**53 + 1, 2**53 + 3, -(2**63)], dtype=np.int64)
    check(pn.array(src, float), F, [2.0**53, 2.0**53 + 4, -2.0**63], (3,))


@pytest.mark.parametrize("dt", COMPLEX_TYPES, ids=lambda t: t.__name__)
@pytest.mark.parametrize("dtype, name", [(int, "int"), (float, "float")])
def test_complex_buffer_refused_unless_empty(dt, dtype, name):
    for shape in [(2,), (), (1, 1)]:
        with pytest.raises(TypeError, match=f"^Complex cannot be cast to {name}.$"):
            pn.array(np.ones(shape, dtype=dt), dtype)
    for shape in [(0,), (3, 0)]:
        check(pn.array(np.ones(shape, dtype=dt), dtype), CLASSES[dtype], np.ones(shape).tolist(), shape)


# ---------------------------------------------------------------------------
# Layouts

BASE = np.arange(24, dtype=np.int64).reshape(2, 3, 4)


@pytest.mark.parametrize("view", [
    BASE[:, :, ::2],
    BASE[:, :, ::-1],
    BASE[::-1, ::-2, ::3],
    BASE.transpose(),
    BASE.transpose(1, 0, 2),
    BASE[1],
    BASE[:, 1, :],
    BASE[..., 2],
    np.asfortranarray(BASE),
    np.broadcast_to(np.arange(3), (4, 3)),
    np.broadcast_to(np.int64(9), (2, 2)),
    np.lib.stride_tricks.sliding_window_view(np.arange(6), 3),
    np.arange(10)[::-1],
    np.arange(10)[1::3],
    np.arange(10)[::-4],
    np.arange(12.5, dtype=np.float32)[::-2],
    np.arange(8).astype(np.int16)[::2],
    (np.arange(6) * 1j)[::-1],
    np.arange(30, dtype=np.uint8).reshape(5, 6)[::2, 1::2],
], ids=lambda v: f"{v.dtype}{v.shape}{v.strides}")
@pytest.mark.parametrize("dtype", [..., complex])
def test_strided_numpy_views_read_in_logical_order(view, dtype):
    a = pn.array(view) if dtype is ... else pn.array(view, dtype)
    expected = view.tolist() if dtype is ... else view.astype(complex).tolist()
    assert values(a) == expected
    assert shape_of(a) == view.shape


@pytest.mark.parametrize("view, expected", [
    (memoryview(b"abcdef")[::2], [97, 99, 101]),
    (memoryview(b"abcdef")[::-1], [102, 101, 100, 99, 98, 97]),
    (memoryview(b"abcdef")[4:0:-3], [101, 98]),
    (memoryview(pyarray.array("d", [1.5, 2.5, 3.5]))[::-2], [3.5, 1.5]),
    (memoryview(pyarray.array("q", range(8))).cast("B").cast("q")[1::3], [1, 4, 7]),
    (memoryview(bytes(range(6))).cast("B", (2, 3)), [[0, 1, 2], [3, 4, 5]]),
    (memoryview(bytes(range(8))).cast("h", (2, 2)), [[256, 770], [1284, 1798]]),
])
def test_memoryview_layouts(view, expected):
    assert values(pn.array(view)) == expected


# Run in a child whose address space is bounded: an allocator may hand out
# 8 TiB of address space (mimalloc, in the free-threaded build, does), and
# reading the elements into it would then fill the machine's memory.
# AddressSanitizer reserves terabytes of shadow memory, so under it the child
# is left unbounded and the sanitizer's own max_allocation_size_mb refuses.
BOUNDED_CHILD = textwrap.dedent("""
    import os, resource
    import numpy as np
    import pebblenum as pn
    if "libasan" not in os.environ.get("LD_PRELOAD", ""):
        with open("/proc/self/status") as status:
            used = next(int(line.split()[1]) * 1024 for line in status if line.startswith("VmSize:"))
        hard = resource.getrlimit(resource.RLIMIT_AS)[1]
        bound = used + 2**32 if hard == resource.RLIM_INFINITY else min(used + 2**32, hard)
        resource.setrlimit(resource.RLIMIT_AS, (bound, hard))
    huge = np.lib.stride_tricks.as_strided(np.zeros(1), shape=(2**40,), strides=(0,))
    try:
        pn.array(huge)
    except MemoryError:
        print("MemoryError")
""")


@pytest.mark.skipif(not os.path.exists("/proc/self/status"), reason="needs Linux's /proc to bound the child")
def test_stride_zero_exporter_too_big_to_allocate():
    result = subprocess.run([sys.executable, "-c", BOUNDED_CHILD], capture_output=True, text=True, timeout=120)
    assert (result.returncode, result.stdout) == (0, "MemoryError\n"), result.stderr


# ---------------------------------------------------------------------------
# Dimensions and matrix mode

@pytest.mark.parametrize("src, dtype, cls, expected", [
    (np.array(5), ..., I, 5),
    (np.array(2.5), ..., F, 2.5),
    (np.array(1 - 1j), ..., C, 1 - 1j),
    (np.array(True), ..., I, 1),
    (np.array(200, dtype=np.uint8), ..., I, 200),
    (np.array(5.9), int, I, 5),
    (np.array(5, dtype=np.int8), complex, C, 5 + 0j),
    (memoryview(b"\x07").cast("B", ()), ..., I, 7),
])
def test_zero_dimensional_buffer(src, dtype, cls, expected):
    a = pn.array(src) if dtype is ... else pn.array(src, dtype)
    check(a, cls, expected, ())
    m = pn.matrix(src) if dtype is ... else pn.matrix(src, dtype)
    check(m, cls, [[expected]], (1, 1))


@pytest.mark.parametrize("src, cls, expected, shape", [
    (np.arange(3), I, [[0, 1, 2]], (1, 3)),
    (np.arange(6.0).reshape(2, 3), F, [[0.0, 1.0, 2.0], [3.0, 4.0, 5.0]], (2, 3)),
    (np.arange(6.0).reshape(3, 2).T, F, [[0.0, 2.0, 4.0], [1.0, 3.0, 5.0]], (2, 3)),
    (np.zeros(0), F, [[]], (1, 0)),
    (np.zeros((0, 4)), F, [], (0, 4)),
    (b"xy", I, [[120, 121]], (1, 2)),
    (np.arange(5)[::-2], I, [[4, 2, 0]], (1, 3)),
])
def test_matrix_from_buffer(src, cls, expected, shape):
    check(pn.matrix(src), cls, expected, shape)


@pytest.mark.parametrize("shape, error", [
    ((1,) * 16, None),
    ((1,) * 17, "Too many dimensions."),
    ((1,) * 32, "Too many dimensions."),
    ((2,) + (1,) * 16, "Too many dimensions."),
])
@pytest.mark.parametrize("make", [
    lambda shape: np.zeros(shape),
    lambda shape: memoryview(bytes(math.prod(shape))).cast("B", shape),
], ids=["numpy", "memoryview"])
def test_buffer_dimension_limit(shape, error, make):
    src = make(shape)
    if error is None:
        assert shape_of(pn.array(src)) == shape
        return
    for call in [lambda: pn.array(src), lambda: pn.array(src, complex), lambda: pn.matrix(src)]:
        with pytest.raises(ValueError, match=f"^{error}$"):
            call()


@pytest.mark.parametrize("shape, dtype", [((1, 1, 1), ...), ((2, 0, 3), int), ((1, 2, 1, 2), complex)])
def test_matrix_refuses_buffers_of_three_or_more_dimensions(shape, dtype):
    src = np.zeros(shape)
    with pytest.raises(ValueError, match="^Matrix must be 2-dimensional.$"):
        pn.matrix(src) if dtype is ... else pn.matrix(src, dtype)


def test_empty_buffer_with_too_many_dimensions():
    with pytest.raises(ValueError, match="^Too many dimensions.$"):
        pn.array(np.zeros((0,) + (1,) * 16))


@pytest.mark.parametrize("shape", [(0,), (0, 3), (3, 0), (2, 0, 5), (0,) * 16])
@pytest.mark.parametrize("dt", [np.int8, np.float64, np.complex128, np.longdouble])
def test_empty_buffers(shape, dt):
    a = pn.array(np.zeros(shape, dtype=dt))
    assert shape_of(a) == shape and a.size == 0
    kind = np.dtype(dt).kind
    assert type(a) is {"i": I, "f": F, "c": C}[kind]


# ---------------------------------------------------------------------------
# Which objects take the buffer path

@pytest.mark.parametrize("src, items, expected", [
    (np.array([1, -2, 70000], dtype=">i4"), [1, -2, 70000], [1, -2, 70000]),
    (np.array([1.5], dtype=">f8"), [1.5], [1.5]),
    (np.array([1j], dtype=">c16"), [1j], [1j]),
    (np.array([0.5, 1.5], dtype=np.float16), [0.5, 1.5], [0.5, 1.5]),
    (np.array([3, 4], dtype=object), [3, 4], [3, 4]),
    ((ctypes.c_double * 2)(1.5, 2.5), [1.5, 2.5], [1.5, 2.5]),
    (memoryview(bytes(4)).cast("e"), [0.0, 0.0], [0.0, 0.0]),
])
def test_refused_formats_fall_back_to_the_sequence(src, items, expected):
    exporter = Exporter(src, items)
    assert values(pn.array(exporter)) == expected
    assert exporter.released == len(exporter.flags) >= 1
    assert values(pn.array(src)) == expected


def test_buffer_wins_over_the_sequence():
    exporter = Exporter(np.array([1.5, 2.5]), [7, 8])
    check(pn.array(exporter), F, [1.5, 2.5], (2,))
    assert exporter.released == len(exporter.flags) == 1


def test_buffer_exporter_that_is_no_sequence_is_a_scalar():
    class Opaque:
        def __buffer__(self, flags):
            return memoryview(b"ab")
    with pytest.raises(TypeError, match="^Expecting an arraylike object or a scalar.$"):
        pn.array(Opaque())


class Picky(Exporter):
    """Refuses buffer requests without the given flag bits."""

    def __init__(self, src, needed, items=(7, 8)):
        super().__init__(src, items)
        self.needed = needed

    def __buffer__(self, flags):
        if flags & self.needed != self.needed:
            self.flags.append(flags)
            raise BufferError("not with these flags")
        return super().__buffer__(flags)


STRIDES_BIT, INDIRECT_BIT = 0x10, 0x100


@pytest.mark.parametrize("needed, requests", [(STRIDES_BIT, 2), (INDIRECT_BIT, 3)])
def test_refused_requests_are_retried_with_wider_ones(needed, requests):
    exporter = Picky(np.array([1.5, 2.5]), needed)
    check(pn.array(exporter), F, [1.5, 2.5], (2,))
    assert len(exporter.flags) == requests
    assert exporter.released == 1


def test_exporter_refusing_every_request_is_read_as_a_sequence():
    exporter = Picky(np.array([1.5, 2.5]), 1 << 30, items=[4, 5])
    check(pn.array(exporter), I, [4, 5], (2,))
    assert len(exporter.flags) == 3


@pytest.mark.parametrize("call, exc", [
    (lambda e: pn.matrix(e), ValueError),
    (lambda e: pn.array(e, int), OverflowError),
    (lambda e: pn.array(e), None),
    (lambda e: pn.matrix(e, complex), ValueError),
])
def test_views_are_released_on_every_path(call, exc):
    exporter = Exporter(np.array([[[1e19]]]))
    if exc is None:
        call(exporter)
    else:
        with pytest.raises(exc):
            call(exporter)
    assert exporter.released == len(exporter.flags) == 1


def test_views_are_released_after_a_complex_refusal():
    exporter = Exporter(np.array([1j]))
    with pytest.raises(TypeError, match="^Complex cannot be cast to float.$"):
        pn.array(exporter, float)
    assert exporter.released == len(exporter.flags) == 1


def test_views_are_released_when_there_are_too_many_dimensions():
    exporter = Exporter(np.zeros((1,) * 17))
    with pytest.raises(ValueError, match="^Too many dimensions.$"):
        pn.array(exporter)
    assert exporter.released == len(exporter.flags) == 1


# ---------------------------------------------------------------------------
# Hand-made buffer views: exporters that contradict themselves, and the
# indirect layout, which no exporter at hand offers.

@pytest.mark.parametrize("fmt, itemsize, shape, nbytes", [
    ("d", 8, [4], 16),     # shorter than its shape
    ("d", 8, [2], 32),     # longer than its shape
    ("d", 4, [2], 8),      # item size of another format
    ("l", 16, [1], 16),
    ("Zd", 8, [2], 16),
    ("d", 8, [], 16),      # 0-d, but two items long
    ("d", 8, [3], 0),      # claims to be empty
    ("d", 8, [2, 2], 24),
])
@pytest.mark.parametrize("dtype", [..., int, complex])
def test_inconsistent_exporter_is_refused(fmt, itemsize, shape, nbytes, dtype):
    raw = RawView(doubles(1, 2, 3, 4), fmt, itemsize, shape, nbytes)
    if fmt == "Zd" and dtype is int:
        expected = TypeError
    else:
        expected = BufferError
    with pytest.raises(expected):
        pn.array(raw.view) if dtype is ... else pn.array(raw.view, dtype)


def test_negative_length_from_exporter_is_refused():
    raw = RawView(doubles(1, 2), "d", 8, [-1], 16)
    with pytest.raises((ValueError, BufferError)):
        pn.array(raw.view)


@pytest.mark.parametrize("fmt", ["Z", "2d", "<d", "", "dd", "@", "Zx", "T{d}", "O"])
def test_unknown_formats_are_never_read_as_buffers(fmt):
    raw = RawView(doubles(1, 2), fmt, 8, [2], 16)
    exporter = Exporter(raw.view, [7, 8])
    check(pn.array(exporter), I, [7, 8], (2,))
    assert exporter.released == len(exporter.flags)


@pytest.mark.parametrize("fmt, itemsize", [("@d", 8), ("@Zf", 8)])
def test_native_prefix_is_accepted(fmt, itemsize):
    raw = RawView(doubles(1.5, 2.5), fmt, itemsize, [2 * 8 // itemsize], 16)
    expected = [1.5, 2.5] if fmt == "@d" else np.frombuffer(bytes(raw.memory), np.complex64).tolist()
    assert values(pn.array(raw.view)) == expected


def rows_of_pointers(rows, ctype=ctypes.c_long):
    """A PIL-style 2-d layout: an array of pointers to separate rows."""
    blocks = [(ctype * len(r))(*r) for r in rows]
    pointers = (ctypes.c_void_p * len(rows))(*[ctypes.addressof(b) for b in blocks])
    return blocks, pointers


@pytest.mark.parametrize("dtype", [..., float, complex])
def test_indirect_layout(dtype):
    blocks, pointers = rows_of_pointers([[1, 2, 3, 4], [5, 6, 7, 8], [9, 10, 11, 12]])
    raw = RawView(pointers, "l", 8, [3, 4], 96, strides=[8, 8], suboffsets=[0, -1])
    raw.blocks = blocks
    a = pn.array(raw.view) if dtype is ... else pn.array(raw.view, dtype)
    expected = [[1, 2, 3, 4], [5, 6, 7, 8], [9, 10, 11, 12]]
    assert values(a) == expected
    assert type(a) is (I if dtype is ... else CLASSES[dtype])


def test_indirect_layout_with_offsets_and_reversed_rows():
    blocks, pointers = rows_of_pointers([[0, 1, 2, 3], [4, 5, 6, 7]])
    # Rows from the last pointer backwards, each from its second element on,
    # every other element.
    raw = RawView(pointers, "l", 8, [2, 2], 32, strides=[-8, 16], suboffsets=[8, -1], start=8)
    raw.blocks = blocks
    assert values(pn.array(raw.view)) == [[5, 7], [1, 3]]


def test_indirect_layout_one_dimensional():
    cells = [(ctypes.c_double * 1)(x) for x in (1.5, 2.5, 3.5)]
    pointers = (ctypes.c_void_p * 3)(*[ctypes.addressof(c) for c in reversed(cells)])
    raw = RawView(pointers, "d", 8, [3], 24, strides=[8], suboffsets=[0])
    raw.cells = cells
    check(pn.array(raw.view), F, [3.5, 2.5, 1.5], (3,))
    check(pn.matrix(raw.view, int), I, [[3, 2, 1]], (1, 3))


def test_indirect_layout_with_an_empty_dimension():
    blocks, pointers = rows_of_pointers([[1]])
    raw = RawView(pointers, "l", 8, [0, 1], 0, strides=[8, 8], suboffsets=[0, -1])
    raw.blocks = blocks
    check(pn.array(raw.view), I, [], (0, 1))
