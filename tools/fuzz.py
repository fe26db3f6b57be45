"""Fuzz pebblenum with arbitrary nested values and byte strings.

    python tools/fuzz.py [--seconds N] [--engine auto|atheris|random] [--seed S]
    python tools/fuzz.py --replay FILE...

Every input (a byte string from the engine) is decoded into one operation of
the module (array, matrix, zeros, ones, identity, _reconstruct, subscription,
the binary and unary operations, dot, transpose, comparison, hashing,
iteration, buffer export, pickling: whichever exist) applied to values built
from the bytes: numbers at the edges of their ranges, nested lists and tuples
(regular, ragged and too deep), strings, bytes, memoryviews, array.array and
NumPy arrays of many formats and layouts, arrays of the module, and hostile
objects whose conversion methods raise, lie, or change the lists being read.

An ordinary exception is a correct outcome.  These are failures: a crash or
a sanitizer report; a SystemError (an error return without an exception, or
the reverse); Python code of the input called by the module while an
exception is pending; a returned array that breaks an invariant or disagrees
with an oracle (its hash and equality against the nested tuple of its
elements, pickling, buffer export, NumPy's broadcast shapes and integer dot
products, the element a subscription names).  The failing input is written to
a file (crash-* in the current directory) that --replay runs again.  With the
random engine the input being run is also kept in a file named at the start,
so that a hard crash leaves it behind.

Without a sanitizer the address space is capped (--memory-limit-gb), so that
a runaway allocation fails with MemoryError instead of exhausting the machine.

Engines: atheris (coverage-guided on this harness; pip install atheris) or a
built-in random generator.  "auto" takes atheris unless a GCC sanitizer
runtime is preloaded, which takes over atheris's coverage hooks.
The number of executions is printed at the end.
"""

import argparse
import array as stdarray
import cmath
import ctypes
import functools
import gc
import hashlib
import math
import operator
import os
import pickle
import random
import struct
import sys
import tempfile
import time
import types
import warnings

try:
    import numpy as np
except ImportError:  # the harness runs without NumPy, on fewer inputs
    np = None

import pebblenum as pn

# Elements allowed in an array the harness asks for.  Shapes whose element
# count lies between this and CANNOT_ALLOCATE are shrunk, so that no input can
# make the machine fill gigabytes; counts beyond CANNOT_ALLOCATE exercise the
# size checks, as no allocator can supply 8 * 2**45 bytes.
MAX_ELEMENTS = 4096
CANNOT_ALLOCATE = 2**45


class Failure(Exception):
    """A broken invariant: always a bug in the module."""


# ---------------------------------------------------------------------------
# Reading the engine's bytes


class Source:
    """Draws decisions from a byte string; zeros once it is used up."""

    def __init__(self, data):
        self.data = data
        self.pos = 0

    def byte(self):
        if self.pos >= len(self.data):
            return 0
        self.pos += 1
        return self.data[self.pos - 1]

    def below(self, n):
        if n <= 256:
            return self.byte() % n
        return int.from_bytes(self.take(8), "little") % n

    def flag(self):
        return self.byte() & 1 == 1

    def take(self, n):
        chunk = self.data[self.pos:self.pos + n]
        self.pos += len(chunk)
        return chunk + bytes(n - len(chunk))

    def pick(self, options):
        return options[self.below(len(options))]


EDGE_INTS = [0, 1, -1, 2, 3, 7, -7, 2**31, 2**53 + 1, 2**61 - 1, 2**62, 2**63 - 1, 2**63, -(2**63), -(2**63) - 1,
             2**64, 2**70, -(2**70), 3037000499, 3037000500]
EDGE_FLOATS = [0.0, -0.0, 0.5, -2.5, 2.7, 1e19, -1e19, 9.223372036854775808e18, -9.223372036854775808e18, 1e308,
               5e-324, math.inf, -math.inf, math.nan]


def draw_int(src):
    kind = src.below(4)
    if kind == 0:
        return src.below(9) - 4
    if kind == 1:
        return src.pick(EDGE_INTS)
    if kind == 2:
        return int.from_bytes(src.take(8), "little", signed=True)
    return int.from_bytes(src.take(src.below(12)), "little", signed=True)


def draw_float(src):
    if src.flag():
        return src.pick(EDGE_FLOATS)
    return struct.unpack("<d", src.take(8))[0]


def draw_number(src):
    kind = src.below(5)
    if kind == 0:
        return draw_int(src)
    if kind == 1:
        return draw_float(src)
    if kind == 2:
        return complex(draw_float(src), draw_float(src))
    if kind == 3:
        return src.flag()
    return src.below(5) - 2


# ---------------------------------------------------------------------------
# Hostile objects
#
# Python code must never be entered with an exception pending (a C-API rule
# that release builds of CPython do not check).  Every method the module may
# call notes such a call; PyErr_Occurred through ctypes.pythonapi sees the
# pending exception (and ctypes then raises it).

_pending_exception = ctypes.pythonapi.PyErr_Occurred
_pending_exception.argtypes = []
_pending_exception.restype = ctypes.c_void_p
CALLED_WITH_EXCEPTION = []


def called_by_module(method):
    @functools.wraps(method)
    def checked(*args, **kwargs):
        try:
            pending = _pending_exception()
        except BaseException as error:
            pending = error
        if pending:
            CALLED_WITH_EXCEPTION.append(f"{method.__qualname__} ({pending!r})")
        return method(*args, **kwargs)

    return checked



class Boom(Exception):
    pass


class Convertible:
    """A number whose conversion methods misbehave as the input says."""

    def __init__(self, src, value, containers):
        self.value = value
        self.mode = src.below(8)
        self.method = src.below(4)  # which method misbehaves
        self.containers = containers
        self.victim = src.below(len(containers)) if containers else None
        self.action = src.below(6)
        self.extra = draw_number(src) if src.flag() else 0

    def misbehave(self, method):
        if method != self.method and self.method != 3:
            return None
        if self.mode == 0:
            raise Boom(method)
        if self.mode == 1:
            return "wrong type"
        if self.mode == 2 and self.victim is not None:
            container = self.containers[self.victim]
            if isinstance(container, list):
                if self.action == 0:
                    container.clear()
                elif self.action == 1:
                    container.append(self.extra)
                elif self.action == 2 and container:
                    container.pop()
                elif self.action == 3 and container:
                    container[0] = self.extra
                elif self.action == 4 and container:
                    container[-1] = [self.extra]
                else:
                    container[:] = [None] * len(container)
                    gc.collect()
        return None

    @called_by_module
    def __index__(self):
        wrong = self.misbehave(0)
        if wrong is not None:
            return wrong
        return self.value if isinstance(self.value, int) else 0

    @called_by_module
    def __float__(self):
        wrong = self.misbehave(1)
        if wrong is not None:
            return wrong
        return float(self.value.real) if isinstance(self.value, complex) else float(self.value)

    @called_by_module
    def __complex__(self):
        wrong = self.misbehave(2)
        if wrong is not None:
            return wrong
        return complex(self.value)


class OnlyInt:
    def __init__(self, value):
        self.value = value

    @called_by_module
    def __int__(self):
        return self.value


class LyingSequence:
    """A sequence whose __len__ and __getitem__ disagree or raise."""

    def __init__(self, src, items):
        self.items = items
        self.mode = src.below(5)
        self.claim = src.below(2 * len(items) + 2) if self.mode != 4 else sys.maxsize

    @called_by_module
    def __len__(self):
        if self.mode == 0:
            raise Boom("__len__")
        if self.mode == 1:
            return -1
        return self.claim

    @called_by_module
    def __getitem__(self, i):
        if self.mode == 2 and i == len(self.items) // 2:
            raise Boom("__getitem__")
        return self.items[i]


class Exporter:
    """A sequence that exports through __buffer__ a view of other data, or fails to."""

    def __init__(self, src, items, view):
        self.items = items
        self.view = view
        self.mode = src.below(4)

    @called_by_module
    def __buffer__(self, flags):
        if self.mode == 0:
            raise Boom("__buffer__")
        if self.mode == 1:
            self.items.clear()
        if self.mode == 2:
            return b"not a memoryview"
        return memoryview(self.view)

    def __release_buffer__(self, view):
        pass

    @called_by_module
    def __len__(self):
        return len(self.items)

    @called_by_module
    def __getitem__(self, i):
        return self.items[i]


class ListSubclass(list):
    @called_by_module
    def __len__(self):
        raise Boom("never asked: the list itself is read")


# ---------------------------------------------------------------------------
# Values


def regular_shape(src, max_ndim=17):
    ndim = src.below(max_ndim + 1)
    shape, count = [], 1
    for _ in range(ndim):
        n = src.below(5) if count <= 64 else src.below(2)
        shape.append(n)
        count *= max(n, 1)
    return shape


def nested(shape, leaf):
    if not shape:
        return leaf()
    return [nested(shape[1:], leaf) for _ in range(shape[0])]


def numeric_leaf(src, kind):
    if kind == 0:
        return lambda: src.below(9) - 4
    if kind == 1:
        return lambda: draw_float(src)
    if kind == 2:
        return lambda: complex(draw_float(src), draw_float(src))
    return lambda: draw_number(src)


NUMPY_TYPES = ["i1", "u1", "i2", "u2", "i4", "u4", "i8", "u8", "f4", "f8", "f16", "c8", "c16", "c32", "?", ">f8",
               "<i4", "O", "M8[D]", "U2", "V8"]
MEMORYVIEW_FORMATS = "bBhHiIlLqQnNfd?c"


def numpy_value(src):
    shape = regular_shape(src, 5 if src.below(8) else 17)
    dtype = np.dtype(src.pick(NUMPY_TYPES))
    count = math.prod(shape)
    raw = src.take(count * dtype.itemsize)
    if dtype.kind in "OMUV":
        x = np.zeros(shape, dtype)
    else:
        x = np.frombuffer(raw, dtype).reshape(shape).copy()
    layout = src.below(6)
    if layout == 1 and x.ndim:
        x = x[::-1]
    elif layout == 2 and x.ndim:
        x = x[..., ::2]
    elif layout == 3:
        x = x.T
    elif layout == 4 and x.ndim:
        x = np.broadcast_to(x, (src.below(3),) + x.shape)
    elif layout == 5 and dtype.kind not in "OMUV" and x.size:
        # An unaligned copy of the same elements.
        raw = np.zeros(x.nbytes + 1, np.uint8)
        raw[1:] = np.frombuffer(np.ascontiguousarray(x).tobytes(), np.uint8)
        x = raw[1:].view(dtype).reshape(x.shape)
    return x


def memoryview_value(src):
    fmt = src.pick(MEMORYVIEW_FORMATS)
    itemsize = struct.calcsize(fmt)
    shape = [max(n, 1) for n in regular_shape(src, 4)]  # cast() refuses zero lengths
    count = math.prod(shape)
    view = memoryview(src.take(count * itemsize))
    if fmt == "?":
        view = memoryview(bytes(b & 1 for b in view))
    return view.cast(fmt, shape)


def value(src, depth=0, containers=()):
    """Any Python value the module may be handed."""
    kind = src.below(24 if depth < 6 else 8)
    if kind <= 2:
        return draw_number(src)
    if kind == 3:
        return Convertible(src, draw_number(src), containers)
    if kind == 4:
        return src.pick([None, "", "abc", b"", b"\x01\xff", bytearray(b"\x02"), object(), OnlyInt(src.below(9)),
                         math.nan, ..., slice(1, 2), {1: 2}, {3}, ListSubclass([1, 2])])
    if kind == 5:
        # Deep nesting of one element, around the dimension limit.
        element = draw_number(src)
        for _ in range(14 + src.below(5)):
            element = [element] if src.flag() else (element,)
        return element
    if kind == 6:
        text = src.take(src.below(6))
        return text if src.flag() else text.decode("latin-1")
    if kind == 7:
        return existing_array(src)
    if kind in (8, 9, 10, 11):
        shape = regular_shape(src, 4 if kind < 11 else 17)
        data = nested(shape, numeric_leaf(src, src.below(4)))
        return perturb(src, data, depth, containers)
    if kind in (12, 13):
        items = []
        container = items if kind == 12 else None
        inner = containers + ((container,) if container is not None else ())
        for _ in range(src.below(5)):
            items.append(value(src, depth + 1, inner))
        return items if kind == 12 else tuple(items)
    if kind in (14, 15) and np is not None:
        return numpy_value(src)
    if kind == 16:
        return memoryview_value(src)
    if kind == 17:
        code = src.pick("bBhHiIlLqQfd")
        count = src.below(6)
        return stdarray.array(code, src.take(count * struct.calcsize(code)))
    if kind == 18:
        return LyingSequence(src, [value(src, depth + 1, containers) for _ in range(src.below(4))])
    if kind == 19 and np is not None:
        return np.dtype(src.pick(["i8", "f8", "c16", "u8", "f4"])).type(draw_int(src) % 1000)
    if kind == 20:
        view = numpy_value(src) if np is not None and src.flag() else memoryview_value(src)
        return Exporter(src, [value(src, depth + 1, containers) for _ in range(src.below(4))], view)
    return draw_number(src)


def perturb(src, data, depth, containers):
    """Puts a hostile element or a ragged row into a regular nested list."""
    choice = src.below(6)
    if choice >= 3 or not isinstance(data, list) or not data:
        return data
    path = [data]
    while isinstance(path[-1], list) and path[-1] and isinstance(path[-1][0], list) and src.flag():
        path.append(path[-1][src.below(len(path[-1]))])
    target = path[-1]
    if not target:
        return data
    i = src.below(len(target))
    if choice == 0:
        target[i] = Convertible(src, draw_number(src), containers + tuple(path))
    elif choice == 1:
        target[i] = value(src, depth + 1, containers + tuple(path))
    else:
        target.append(target[0] if src.flag() else draw_number(src))
    return data


def existing_array(src):
    """An array of the module, from a regular nested list."""
    return array_of_shape(src, regular_shape(src, 4 if src.below(4) else 16))[0]


def array_of_shape(src, shape, leaf_kind=None):
    """An array of the given shape and the nested list it was read from (None for zeros)."""
    data = nested(shape, numeric_leaf(src, src.below(3) if leaf_kind is None else leaf_kind))
    dtype = draw_dtype(src)
    try:
        if 0 in shape[:-1]:  # nested lists lose the lengths after a zero
            return pn.zeros(tuple(shape), *dtype), data, dtype
        return pn.array(data, *dtype), data, dtype
    except (TypeError, ValueError, OverflowError):
        return pn.zeros(tuple(shape)), None, ()


def draw_dtype(src):
    choice = src.below(16)
    if choice < 8:
        return ()
    return [(int,), (float,), (complex,), (int,), (float,), (complex,), (None,), src.pick([(bool,), ("int",)])][choice - 8]


class ShapeEntry:
    def __init__(self, value, shape, src):
        self.value = value
        self.shape = shape
        self.mode = src.below(4)

    @called_by_module
    def __index__(self):
        if self.mode == 0:
            raise Boom("__index__")
        if self.mode == 1:
            self.shape.clear()
        elif self.mode == 2:
            self.shape.extend([1] * 3)
        return self.value


def odd_shape(src):
    """A shape argument of the wrong kind, or of an unusual right one."""
    options = [None, "ab", b"\x02\x03", 2.0, [2.0], {2}, object(), [[1, 2]], (2, None), -1,
               Convertible(src, src.below(4), ()), LyingSequence(src, [1, 2]), pn.array([2, 3]), pn.array(2)]
    if np is not None:
        options += [np.array([2, 3]), np.array(2), np.int64(3), np.float64(2)]
    return src.pick(options)


def safe_lengths(entries):
    """The lengths, shrunk when they ask for a huge array that could be made.

    That includes empty arrays with huge leading lengths, which are cheap to
    make but print, hash and iterate through every empty row.
    """
    if any(n < 0 for n in entries):
        return entries
    nonzero = math.prod(n for n in entries if n)
    leading = math.prod(entries[:entries.index(0)]) if 0 in entries else nonzero
    if nonzero < 2**63 and (MAX_ELEMENTS < leading < CANNOT_ALLOCATE or (0 in entries and leading > MAX_ELEMENTS)):
        entries = [min(n, 3) for n in entries][:7]
    return entries


def shape_value(src):
    """A shape or index argument, never one that asks for a huge but possible array."""
    kind = src.below(8)
    if kind == 0:
        return odd_shape(src)
    if kind == 1:
        return safe_lengths([draw_int(src)])[0]
    entries = safe_lengths([draw_int(src) if src.below(4) == 0 else src.below(6) for _ in range(src.below(18))])
    if kind == 2 and entries:
        # Hostile entries change the list while it is read; their values are
        # kept tiny, as any prefix of the list may end up being the shape.
        shape = []
        for n in entries:
            shape.append(ShapeEntry(min(abs(n), 2), shape, src) if src.flag() else min(abs(n), 2))
        return shape
    if kind == 3:
        return tuple(np.int64(n) if np is not None and -(2**63) <= n < 2**63 else n for n in entries)
    return tuple(entries) if src.flag() else list(entries)


# ---------------------------------------------------------------------------
# Checks on results

ITEMSIZE = {pn.ndarray_int: 8, pn.ndarray_float: 8, pn.ndarray_complex: 16}
ARRAYS = tuple(ITEMSIZE)


def exports_buffer():
    try:
        memoryview(pn.zeros(1))
    except TypeError:
        return False
    return True


# What the module offers so far; the checks use only that.
HAS_ITER = hasattr(pn.ndarray_int, "__iter__") and hasattr(pn.ndarray_int, "__getitem__")
HAS_HASH = pn.ndarray_int.__hash__ not in (None, object.__hash__)
HAS_EQ = pn.ndarray_int.__eq__ is not object.__eq__
HAS_PICKLE = "__reduce__" in vars(pn.ndarray_int) and hasattr(pn, "_reconstruct")
HAS_BUFFER = exports_buffer()


def shape_tuple(a):
    return tuple(int(n) for n in nested_elements(a.shape)) if HAS_ITER else None


def nested_elements(a):
    if a.ndim == 0:
        return a[()]
    return tuple(nested_elements(row) if isinstance(row, ARRAYS) else row for row in a)


def has_nan(x):
    if isinstance(x, tuple):
        return any(has_nan(item) for item in x)
    return cmath.isnan(x)


def check_array(a):
    """Invariants every array must keep, checked through what exists."""
    if type(a) not in ITEMSIZE:
        if isinstance(a, (int, float, complex)):
            return
        raise Failure(f"result of type {type(a).__name__}")
    ndim, size = a.ndim, a.size
    if not 0 <= ndim <= 16:
        raise Failure(f"ndim {ndim}")
    itemsize = ITEMSIZE[type(a)]
    slots = 0 if ndim < 2 else (8 * ndim + itemsize - 1) // itemsize
    if a.__sizeof__() != 24 + itemsize * (size + slots):
        raise Failure(f"__sizeof__ {a.__sizeof__()} for size {size} and ndim {ndim}")
    text = repr(a)
    if not text.startswith("array("):
        raise Failure(f"repr {text[:40]!r}")
    str(a)
    if HAS_ITER:
        shape = shape_tuple(a)
        if len(shape) != ndim or math.prod(shape) != size:
            raise Failure(f"shape {shape} for ndim {ndim}, size {size}")
        elements = nested_elements(a)
        if not has_nan(elements):
            if HAS_HASH and hash(a) != hash(elements):
                raise Failure(f"hash differs from that of {elements!r}")
            # A zero length hides the lengths after it from the nested tuples.
            if HAS_EQ and 0 not in shape[:-1] and not a == elements:
                raise Failure(f"array differs from {elements!r}")
    if HAS_PICKLE:
        copy = pickle.loads(pickle.dumps(a))
        if type(copy) is not type(a) or repr(copy) != text:
            raise Failure(f"pickling gives {repr(copy)[:60]}")
    if HAS_BUFFER:
        view = memoryview(a)
        if view.nbytes != size * itemsize or view.ndim != ndim or view.readonly is not True:
            raise Failure(f"buffer of {view.nbytes} bytes, ndim {view.ndim}")
        if np is not None and np.asarray(a).shape != view.shape:
            raise Failure("NumPy reads another shape")


def known_shape(x):
    if isinstance(x, ARRAYS):
        return shape_tuple(x)
    if type(x) in (int, float, complex, bool):
        return ()
    return None


def broadcast_shape(a, b):
    """NumPy's broadcast of two operands whose shapes are known without running their code."""
    shape_a, shape_b = known_shape(a), known_shape(b)
    if np is None or shape_a is None or shape_b is None:
        return None
    try:
        return np.broadcast_shapes(shape_a, shape_b)
    except ValueError:
        return "incompatible"


# ---------------------------------------------------------------------------
# Operations

BINARY = [(name, getattr(pn, name)) for name in ("add", "subtract", "multiply", "divide", "remainder",
                                                   "floor_divide") if hasattr(pn, name)]
BINARY_OPERATORS = [operator.add, operator.sub, operator.mul, operator.truediv, operator.mod, operator.floordiv]
UNARY = [getattr(pn, name) for name in ("negative", "abs", "absolute", "conjugate", "round", "floor", "ceil",
                                        "transpose") if hasattr(pn, name)]
COMPARISONS = [operator.lt, operator.le, operator.eq, operator.ne, operator.gt, operator.ge]
# The later elementwise operations; one without an operator stands for its own.
for name, operator_function in (("maximum", None), ("minimum", None), ("power", operator.pow)):
    if hasattr(pn, name) and len(BINARY) == len(BINARY_OPERATORS):
        BINARY.append((name, getattr(pn, name)))
        BINARY_OPERATORS.append(operator_function or getattr(pn, name))
if hasattr(pn, "sqrt"):
    UNARY.append(pn.sqrt)


def op_construct(src):
    function = pn.matrix if src.below(4) == 0 else pn.array
    check_array(function(value(src), *draw_dtype(src)))


def op_factory(src):
    which = src.below(3)
    if which == 2:
        n = draw_int(src) if src.below(4) == 0 else src.below(8)
        if n > 0 and safe_lengths([n, n]) != [n, n]:
            n = 3
        check_array(pn.identity(n, *draw_dtype(src)))
    else:
        check_array((pn.zeros, pn.ones)[which](shape_value(src), *draw_dtype(src)))


def op_reconstruct(src):
    if not hasattr(pn, "_reconstruct"):
        return op_construct(src)
    if src.below(3):
        # Arguments such as pickling writes, the data drawn from the input.
        shape = [max(n, 1) if src.below(4) else n for n in regular_shape(src, 5)]
        code = src.pick([2, 4, 6])
        data = src.take(math.prod(shape) * (16 if code == 6 else 8))
        result = pn._reconstruct(tuple(shape) if src.flag() else shape, code, data)
        check_array(result)
        if HAS_BUFFER and bytes(result) != data:
            raise Failure("unpickled elements differ from the data")
        return
    shape = shape_value(src)
    code = src.pick([2, 4, 6, 2, 4, 6, 0, 1, 3, 5, 7, 8, 9, -1, 2**31, 2.0, None])
    entries = shape if isinstance(shape, (list, tuple)) else [shape]
    count = math.prod(entries) if all(type(n) is int for n in entries) else 0
    width = {2: 8, 4: 8, 6: 16}.get(code, 8)
    length = count * width if src.below(3) and 0 <= count <= MAX_ELEMENTS else src.below(40)
    data = src.take(length)
    data = src.pick([data, data, data, data, memoryview(data), bytearray(data), data.decode("latin-1"), None])
    check_array(pn._reconstruct(shape, code, data))


def op_subscript(src):
    shape = regular_shape(src, 4 if src.below(4) else 16)
    a, data, dtype = array_of_shape(src, shape)
    if not hasattr(type(a), "__getitem__"):
        return op_construct(src)
    kind = src.below(10)
    if kind == 0:
        key = value(src)
    elif kind == 1:
        key = draw_int(src)
    elif kind == 9:
        key = [src.below(9) - 4 for _ in range(len(shape) + src.below(3) - 1)]
        key.insert(src.below(len(key) + 1), Convertible(src, src.below(3), (key,)))
    else:
        # One index per dimension, mostly in range.
        key = []
        for n in shape:
            if src.below(8) == 0:
                key.append(src.pick([n, -n - 1, 2**63 - 1, -(2**63), draw_int(src)]))
            else:
                key.append(src.below(n) - (n if src.flag() else 0) if n else 0)
        key = tuple(key) if len(key) != 1 or src.flag() else key[0]
    result = a[key]
    if not isinstance(result, (int, float, complex)):
        # Fewer integers than dimensions, slices, Ellipsis and new axes select
        # an array; one integer per dimension names an element.
        if 2 <= kind <= 8:
            raise Failure(f"a[{key!r}] gave {type(result).__name__}, not an element")
        check_array(result)
        return
    if data is not None and 2 <= kind <= 8:
        element = data
        for i in key if isinstance(key, tuple) else (key,):
            element = element[i]
        expected = pn.array(element, *dtype)[()]
        if result != expected and not (cmath.isnan(result) and cmath.isnan(expected)):
            raise Failure(f"a[{key}] is {result!r}, the data hold {expected!r}")


def op_binary(src):
    if not BINARY:
        return op_construct(src)
    i = src.below(len(BINARY))
    a, b = value(src), value(src)
    expected = broadcast_shape(a, b)
    mode = src.below(4)
    with warnings.catch_warnings():
        if mode == 0:
            warnings.simplefilter("error")
        elif mode == 1:
            warnings.simplefilter("ignore")
        else:
            warnings.simplefilter("always")
            warnings.showwarning = raising_display if mode == 2 else collecting_display
        try:
            if src.flag() and isinstance(a, ARRAYS):
                result = BINARY_OPERATORS[i](a, b)
            else:
                result = BINARY[i][1](a, b)
        except ValueError as error:
            if expected not in (None, "incompatible") and "broadcast" in str(error):
                raise Failure(f"{BINARY[i][0]} refuses shapes NumPy broadcasts to {expected}") from error
            raise
    check_array(result)
    if expected == "incompatible":
        raise Failure(f"{BINARY[i][0]} broadcast shapes NumPy refuses")
    if expected is not None and isinstance(result, ARRAYS) and shape_tuple(result) not in (None, expected):
        raise Failure(f"{BINARY[i][0]} gave shape {shape_tuple(result)}, NumPy {expected}")


@called_by_module
def raising_display(*args, **kwargs):
    raise Boom("warning display")


@called_by_module
def collecting_display(*args, **kwargs):
    gc.collect()


def op_unary(src):
    x = value(src)
    if src.flag() and isinstance(x, ARRAYS):
        check_array(src.pick([operator.neg, operator.pos, abs, lambda a: a.conjugate(),
                              lambda a: a.transpose()])(x))
    elif UNARY:
        check_array(src.pick(UNARY)(x))


def op_dot(src):
    if not hasattr(pn, "dot"):
        return op_construct(src)
    if src.below(8) == 0:
        check_array(pn.dot(value(src), value(src)))
        return
    # Operands whose shapes mostly line up; small integers make NumPy an exact oracle.
    k = src.below(4)
    shape_a = [src.below(4) for _ in range(src.below(4))] + [k]
    shape_b = [src.below(4) for _ in range(src.below(4))]
    shape_b = shape_b[:-1] + [k] + shape_b[-1:] if shape_b else [k]
    if src.below(8) == 0:
        shape_b[max(len(shape_b) - 2, 0)] += 1
    a, data_a, dtype_a = array_of_shape(src, shape_a, 0)
    b, data_b, dtype_b = array_of_shape(src, shape_b, 0)
    result = pn.dot(a, b)
    check_array(result)
    if np is None or not HAS_BUFFER or data_a is None or data_b is None:
        return
    if complex in dtype_a + dtype_b or float in dtype_a + dtype_b or None in dtype_a + dtype_b:
        return
    expected = np.dot(np.array(data_a, np.int64).reshape(shape_a), np.array(data_b, np.int64).reshape(shape_b))
    got = np.asarray(result) if isinstance(result, ARRAYS) else np.array(result)
    if got.shape != expected.shape or not np.array_equal(got, expected):
        raise Failure(f"dot of shapes {shape_a} and {shape_b} gives {got.shape} {got.tolist()}, "
                      f"NumPy {expected.shape} {expected.tolist()}")


def op_vector(src):
    """clip, cross, sum and matmul of any values."""
    if not hasattr(pn, "matmul"):
        return op_construct(src)
    which = src.below(5)
    if which == 0:
        check_array(pn.clip(value(src), value(src), value(src)))
    elif which == 1:
        check_array(pn.cross(value(src), value(src)))
    elif which == 2:
        check_array(pn.sum(value(src), *([draw_int(src) if src.flag() else src.below(4) - 2] if src.flag() else [])))
    elif which == 3:
        check_array(pn.matmul(value(src), value(src)))
    else:
        a = value(src)
        check_array(a @ value(src) if isinstance(a, ARRAYS) else value(src) @ existing_array(src))


def op_protocols(src):
    a = existing_array(src) if src.below(3) else pn.array(value(src))
    other = value(src)
    for compare in COMPARISONS:
        try:
            result = compare(a, other)
        except (TypeError, ValueError, OverflowError, Boom):
            continue
        foreign = np is not None and isinstance(other, (np.ndarray, np.generic))  # NumPy answers for itself
        if isinstance(result, ARRAYS) or not (isinstance(result, bool) or foreign):
            raise Failure(f"comparison gave {type(result).__name__}")
    if src.flag():
        try:
            hash(a)
        except TypeError:
            pass
    if src.flag() and hasattr(type(a), "__iter__"):
        try:
            for row in a:
                check_array(row)
        except TypeError:
            pass
    if src.flag() and HAS_BUFFER:
        try:
            bytes(a)
            memoryview(a).tolist()
        except (NotImplementedError, TypeError):
            pass
    check_array(a)


OPERATIONS = [op_construct, op_construct, op_construct, op_factory, op_reconstruct, op_subscript, op_binary,
              op_binary, op_unary, op_dot, op_protocols, op_vector]


def run_one(data):
    src = Source(data)
    operation = OPERATIONS[src.below(len(OPERATIONS))]
    try:
        operation(src)
    except (Failure, SystemError):
        raise
    except Exception:
        pass
    finally:
        calls = CALLED_WITH_EXCEPTION[:]
        CALLED_WITH_EXCEPTION.clear()
    if calls:
        raise Failure("Python code called with an exception pending: " + "; ".join(calls))


# ---------------------------------------------------------------------------
# Engines


def save_crash(data, directory="."):
    path = os.path.join(directory, "crash-" + hashlib.sha1(data).hexdigest()[:16] + ".bin")
    with open(path, "wb") as f:
        f.write(data)
    return path


def finish(executions, started):
    print(f"fuzz.py: {executions} executions in {time.monotonic() - started:.1f} s, no failure", flush=True)


def random_engine(seconds, seed, max_len):
    rng = random.Random(seed)
    fd, last_path = tempfile.mkstemp(prefix="pebblenum-fuzz-input-", suffix=".bin")
    print(f"fuzz.py: random engine, seed {seed}; input being run kept in {last_path}", flush=True)
    started = time.monotonic()
    deadline = started + seconds
    executions = 0
    while True:
        if time.monotonic() >= deadline:
            break
        data = rng.randbytes(rng.choice((8, 32, 128, max_len)) if rng.random() < 0.9 else rng.randrange(max_len))
        os.ftruncate(fd, 0)
        os.pwrite(fd, data, 0)
        try:
            run_one(data)
        except (Failure, SystemError):
            print(f"fuzz.py: failure; input saved as {save_crash(data)}", flush=True)
            raise
        executions += 1
    os.close(fd)
    os.unlink(last_path)
    finish(executions, started)


def atheris_engine(seconds, seed, max_len):
    import atheris

    started = time.monotonic()
    deadline = started + seconds
    count = [0]

    def test_one_input(data):
        if time.monotonic() >= deadline:
            finish(count[0], started)
            os._exit(0)
        count[0] += 1
        run_one(data)

    # Coverage of this harness's own decisions guides the search; GCC-built
    # native code gives none.
    for item in list(globals().values()):
        for function in [item, *vars(item).values()] if isinstance(item, type) else [item]:
            if isinstance(function, types.FunctionType) and function.__module__ == __name__:
                atheris.instrument_func(function)
    arguments = [sys.argv[0], f"-seed={seed}", f"-max_len={max_len}", "-rss_limit_mb=4096", "-timeout=30",
                 f"-max_total_time={seconds + 60}"]
    atheris.Setup(arguments, test_one_input)
    atheris.Fuzz()


def replay(paths):
    for path in paths:
        with open(path, "rb") as f:
            data = f.read()
        print(f"fuzz.py: replaying {path} ({len(data)} bytes)", flush=True)
        src = Source(data)
        operation = OPERATIONS[src.below(len(OPERATIONS))]
        print(f"fuzz.py: operation {operation.__name__}", flush=True)
        try:
            operation(src)
        except (Failure, SystemError):
            raise
        except Exception as error:
            print(f"fuzz.py: ended in {type(error).__name__}: {error}")
        else:
            print("fuzz.py: completed")
        if CALLED_WITH_EXCEPTION:
            raise Failure("Python code called with an exception pending: " + "; ".join(CALLED_WITH_EXCEPTION))


def limit_memory(gigabytes):
    """Turns a runaway allocation into MemoryError rather than exhausting the machine."""
    if gcc_sanitizer_preloaded():
        return  # the sanitizer reserves terabytes of address space; it caps allocations itself
    import resource

    limit = int(gigabytes * 2**30)
    resource.setrlimit(resource.RLIMIT_AS, (limit, limit))


def gcc_sanitizer_preloaded():
    return any(name in os.environ.get("LD_PRELOAD", "") for name in ("libasan", "libubsan"))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--seconds", type=float, default=60.0, help="time budget (default 60)")
    parser.add_argument("--engine", choices=("auto", "atheris", "random"), default="auto")
    parser.add_argument("--seed", type=int, default=None, help="seed (default: from the clock)")
    parser.add_argument("--max-len", type=int, default=1024, help="longest input in bytes (default 1024)")
    parser.add_argument("--replay", nargs="+", metavar="FILE", help="run saved inputs and stop")
    parser.add_argument("--memory-limit-gb", type=float, default=8.0,
                        help="address space limit without a sanitizer (default 8)")
    options = parser.parse_args()
    limit_memory(options.memory_limit_gb)
    warnings.simplefilter("ignore")  # conversions warn a lot; the binary operations set their own filters
    if options.replay:
        replay(options.replay)
        return
    seed = options.seed if options.seed is not None else int(time.time() * 1000) % 2**32
    engine = options.engine
    if engine == "auto":
        try:
            import atheris  # noqa: F401

            engine = "random" if gcc_sanitizer_preloaded() else "atheris"
        except ImportError:
            engine = "random"
    if engine == "atheris":
        atheris_engine(options.seconds, seed, options.max_len)
    else:
        random_engine(options.seconds, seed, options.max_len)


if __name__ == "__main__":
    main()
