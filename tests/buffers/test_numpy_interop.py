"""Working together with NumPy: each reads the other's arrays."""

import gc
import math
import sys

import numpy as np
import pytest

import pebblenum as pn

I, F, C = pn.ndarray_int, pn.ndarray_float, pn.ndarray_complex


def contents(a):
    """The elements of a pebblenum array as nested lists, read from its repr."""
    return eval(repr(a), {"array": lambda x: x, "nan": math.nan, "inf": math.inf})


def shape_of(a):
    return tuple(contents(a.shape))


def same_numbers(x, y):
    """Equality of nested lists of numbers; floats must also agree in NaN and in the sign of zero."""
    if isinstance(x, list) or isinstance(y, list):
        return isinstance(x, list) and isinstance(y, list) and len(x) == len(y) and all(map(same_numbers, x, y))
    if isinstance(x, float) and isinstance(y, float):
        return repr(x) == repr(y)
    return x == y


def example(dtype):
    """A 2 x 3 NumPy array of dtype holding a few telling values."""
    dtype = np.dtype(dtype)
    if dtype.kind == "b":
        values = [[True, False, True], [False, False, True]]
    elif dtype.kind in "iu":
        info = np.iinfo(dtype)
        values = [[0, 1, int(info.max) if info.max < 2**63 else 2**63 - 1], [int(info.min), 7, 100]]
    elif dtype.kind == "f":
        values = [[0.5, -0.0, math.inf], [-2.75, 1e4, math.nan]]
    elif dtype.kind == "c":
        values = [[1.5 - 2j, -0.0j, complex(math.inf, 1)], [0.25j, 3 + 0j, 1e4 - 1e4j]]
    else:
        values = [[1, 2, 3], [4, 5, 6]]
    return np.array(values, dtype=dtype)


def expected_type(dtype):
    kind = np.dtype(dtype).kind
    return C if kind == "c" else F if kind == "f" else I


def as_python(x):
    """x.tolist() with NumPy's scalars made the Python numbers pebblenum gives."""
    kind = x.dtype.kind
    convert = complex if kind == "c" else float if kind == "f" else int

    def walk(v):
        return [walk(w) for w in v] if isinstance(v, list) else convert(v)

    return walk(x.tolist())


# Every numeric dtype whose buffer NumPy exports in a format pebblenum reads
# directly, then some that it reads element by element as a sequence.
NATIVE = [np.bool_, np.int8, np.uint8, np.int16, np.uint16, np.int32, np.uint32, np.int64, np.uint64,
          np.longlong, np.ulonglong, np.float32, np.float64, np.longdouble, np.complex64, np.complex128,
          np.clongdouble]
THROUGH_SEQUENCES = [np.float16, np.dtype(">i4"), np.dtype(">f8"), np.dtype(">c16"), object]


@pytest.mark.parametrize("dtype", NATIVE + THROUGH_SEQUENCES, ids=lambda d: np.dtype(d).name + np.dtype(d).byteorder)
def test_array_from_numpy_of_each_dtype(dtype):
    x = example(dtype)
    a = pn.array(x)
    assert type(a) is expected_type(dtype)
    assert shape_of(a) == x.shape
    assert same_numbers(contents(a), as_python(x))


def test_formats_read_directly_are_the_native_ones():
    formats = {memoryview(np.zeros(1, dtype)).format for dtype in NATIVE}
    assert formats == set("?bBhHiIlLqQfdg") | {"Zf", "Zd", "Zg"}
    assert {memoryview(np.zeros(1, dtype)).format for dtype in THROUGH_SEQUENCES} == {"e", ">i", ">d", ">Zd", "O"}


LAYOUTS = {
    "rows reversed": lambda x: x[::-1],
    "every second column": lambda x: x[:, ::2],
    "columns reversed": lambda x: x[:, ::-1],
    "transposed": lambda x: x.T,
    "fortran order": np.asfortranarray,
    "3-d, strided": lambda x: np.stack([x, -x, x + 1])[::2, :, 1:],
    "broadcast": lambda x: np.broadcast_to(x[0], (4, 3)),
    "0-d": lambda x: x[1, 2, ...],
    "empty": lambda x: x[:, 3:],
}


@pytest.mark.parametrize("dtype", [np.int8, np.float64, np.clongdouble], ids=lambda d: np.dtype(d).name)
@pytest.mark.parametrize("layout", list(LAYOUTS))
def test_array_from_numpy_view(layout, dtype):
    view = LAYOUTS[layout](np.arange(1, 19, dtype=dtype).reshape(3, 6)[:, ::2])
    a = pn.array(view)
    assert type(a) is expected_type(dtype)
    assert shape_of(a) == view.shape
    assert contents(a) == as_python(view)


def test_array_from_numpy_scalars():
    assert contents(pn.array(np.float32(0.1))) == float(np.float32(0.1))
    assert type(pn.array(np.float64(2.5))) is F
    assert type(pn.array(np.int16(-3))) is I and contents(pn.array(np.int16(-3))) == -3
    assert type(pn.array(np.complex64(1j))) is C
    assert contents(pn.array([np.int8(1), np.uint64(2)])) == [1, 2]


@pytest.mark.parametrize("x, dtype, cls, expected", [
    (np.array([1, -2]), float, F, [1.0, -2.0]),
    (np.array([2.7, -2.7]), int, I, [2, -2]),
    (np.array([1, 2], dtype=np.uint8), complex, C, [1 + 0j, 2 + 0j]),
    (np.array([[1, 2]], dtype=np.int32).T, None, F, [[1.0], [2.0]]),
])
def test_array_from_numpy_with_dtype(x, dtype, cls, expected):
    a = pn.array(x, dtype)
    assert type(a) is cls and contents(a) == expected


def test_complex_numpy_array_refused_as_real():
    with pytest.raises(TypeError, match="Complex cannot be cast to float."):
        pn.array(np.array([1j]), float)


def test_matrix_from_numpy():
    assert contents(pn.matrix(np.array([1.5, 2.5]))) == [[1.5, 2.5]]
    assert contents(pn.matrix(np.array(3))) == [[3]]
    with pytest.raises(ValueError, match="Matrix must be 2-dimensional."):
        pn.matrix(np.zeros((1, 1, 1)))


SHAPES = [(), (3,), (2, 3), (2, 2, 2), (0,), (2, 0)]
NUMPY_DTYPES = {I: np.int64, F: np.float64, C: np.complex128}


def pebblenum_example(cls, shape):
    """An array of type cls and the given shape with distinct elements."""
    flat = [k + 1 for k in range(math.prod(shape))]
    if cls is F:
        flat = [k / 4 for k in flat]
    elif cls is C:
        flat = [complex(k, -k / 2) for k in flat]
    nested = np.array(flat, dtype=object).reshape(shape).tolist()
    return pn.array(nested, {I: int, F: float, C: complex}[cls])


@pytest.mark.parametrize("cls", [I, F, C], ids=lambda c: c.__name__)
@pytest.mark.parametrize("shape", SHAPES, ids=str)
def test_asarray_shares_memory_read_only(cls, shape):
    a = pebblenum_example(cls, shape)
    m = np.asarray(a)
    assert m.dtype == NUMPY_DTYPES[cls]
    assert m.shape == shape
    assert m.flags.c_contiguous
    assert same_numbers(m.tolist(), contents(a))
    assert not m.flags.writeable
    with pytest.raises(ValueError):
        m[...] = 0
    with pytest.raises(ValueError):
        m.setflags(write=True)
    if a.size:
        # The elements are the last part of the array object itself.
        itemsize = pn.dtype_size[a.dtype]
        assert m.__array_interface__["data"][0] == id(a) + a.__sizeof__() - a.size * itemsize
        assert np.shares_memory(m, np.asarray(a))
    assert contents(a) == contents(pebblenum_example(cls, shape))


def test_numpy_view_keeps_array_alive():
    a = pn.array([1.5, 2.5, 3.5])
    before = sys.getrefcount(a)
    m = np.asarray(a)
    assert sys.getrefcount(a) > before
    del a
    gc.collect()
    assert m.tolist() == [1.5, 2.5, 3.5]
    del m
    a = pn.array([1.5, 2.5, 3.5])
    before = sys.getrefcount(a)
    np.asarray(a).sum()
    assert sys.getrefcount(a) == before


def test_numpy_copy_is_writable_and_independent():
    a = pn.array([[1, 2], [3, 4]])
    m = np.array(a)
    m[0, 0] = 99
    assert contents(a) == [[1, 2], [3, 4]]


@pytest.mark.parametrize("cls", [I, F, C], ids=lambda c: c.__name__)
@pytest.mark.parametrize("shape", SHAPES, ids=str)
def test_round_trip_through_numpy(cls, shape):
    a = pebblenum_example(cls, shape)
    b = pn.array(np.asarray(a))
    assert type(b) is cls and shape_of(b) == shape and contents(b) == contents(a)


MATRICES = [
    [[4, 3], [6, 3]],
    [[2.0, -1.0, 0.0], [-1.0, 2.0, -1.0], [0.0, -1.0, 2.0]],
    [[1 + 1j, 2], [3j, 4 - 1j]],
]


@pytest.mark.parametrize("values", MATRICES, ids=["int", "float", "complex"])
def test_linalg_on_pebblenum_arrays(values):
    a, x = pn.array(values), np.array(values)
    rhs = [1, 2, 3][: len(values)]
    assert np.linalg.det(a) == np.linalg.det(x)
    assert np.array_equal(np.linalg.inv(a), np.linalg.inv(x))
    assert np.array_equal(np.linalg.solve(a, pn.array(rhs)), np.linalg.solve(x, np.array(rhs)))
    for order in (None, 1, np.inf, "fro"):
        assert np.linalg.norm(a, order) == np.linalg.norm(x, order)
    assert np.linalg.norm(pn.array(values[0])) == np.linalg.norm(np.array(values[0]))
    inverse = pn.array(np.linalg.inv(a))
    assert type(inverse) is (C if type(a) is C else F)
    assert contents(inverse) == np.linalg.inv(x).tolist()


# __array__, for code that asks for the method by name (NumPy itself reads the buffer).

@pytest.mark.parametrize("cls", [I, F, C], ids=lambda c: c.__name__)
@pytest.mark.parametrize("shape", SHAPES, ids=str)
@pytest.mark.parametrize("options", [{}, {"dtype": None}, {"copy": False}, {"copy": None}], ids=str)
def test_array_method_shares_memory_read_only(cls, shape, options):
    a = pebblenum_example(cls, shape)
    m = a.__array__(**options)
    assert type(m) is np.ndarray
    assert m.dtype == NUMPY_DTYPES[cls] and m.shape == shape
    assert same_numbers(m.tolist(), contents(a))
    assert not m.flags.writeable
    assert m.base.obj is a
    if a.size:
        assert np.shares_memory(m, np.asarray(a))


@pytest.mark.parametrize("cls, dtype", [
    (I, np.float32), (I, "f8"), (I, complex), (F, np.int32), (F, np.complex64), (C, np.complex64), (I, np.int8),
])
def test_array_method_converts_to_a_dtype(cls, dtype):
    a = pebblenum_example(cls, (2, 3))
    with np.errstate(all="ignore"):
        expected = np.asarray(np.asarray(a), dtype=dtype)
    m = a.__array__(dtype)
    assert m.dtype == expected.dtype and np.array_equal(m, expected)
    assert not np.shares_memory(m, np.asarray(a))
    assert np.array_equal(a.__array__(dtype=dtype), expected)
    with pytest.raises(ValueError, match="Unable to avoid copy"):
        a.__array__(dtype, copy=False)


@pytest.mark.parametrize("cls", [I, F, C], ids=lambda c: c.__name__)
def test_array_method_own_dtype_needs_no_copy(cls):
    a = pebblenum_example(cls, (3,))
    m = a.__array__(NUMPY_DTYPES[cls], copy=False)
    assert m.base.obj is a and not m.flags.writeable


@pytest.mark.parametrize("dtype", [None, np.float32])
def test_array_method_copies_on_request(dtype):
    a = pn.array([[1.5, 2.5], [3.5, 4.5]])
    m = a.__array__(dtype, copy=True)
    assert m.flags.writeable and m.flags.owndata
    assert not np.shares_memory(m, np.asarray(a))
    m[0, 0] = 99
    assert contents(a) == [[1.5, 2.5], [3.5, 4.5]]


@pytest.mark.parametrize("call, error, message", [
    (lambda a: a.__array__(None, None), TypeError, "at most 1 positional argument"),
    # CPython's own message, which 3.13 reworded
    (lambda a: a.__array__(order="C"), TypeError,
     "'order' is an invalid keyword argument for __array__|__array__.. got an unexpected keyword argument 'order'"),
    (lambda a: a.__array__("no such type"), TypeError, "data type 'no such type' not understood"),
    (lambda a: a.__array__(copy="yes"), ValueError, "not allowed for .copy. keyword"),
])
def test_array_method_errors(call, error, message):
    a = pn.array([1.0, 2.0])
    with pytest.raises(error, match=message):
        call(a)


def test_array_method_without_numpy_raises_import_error(monkeypatch):
    monkeypatch.setitem(sys.modules, "numpy", None)
    with pytest.raises(ImportError):
        pn.array([1]).__array__()


@pytest.fixture
def array_method_calls(monkeypatch):
    """The calls that __array__ makes: it takes numpy.asarray from the module."""
    calls = []
    asarray = np.asarray

    def recording(*args, **kwargs):
        calls.append(args)
        return asarray(*args, **kwargs)

    monkeypatch.setattr(np, "asarray", recording)
    return calls


@pytest.mark.filterwarnings("error")
def test_numpy_reads_the_buffer_not_the_array_method(array_method_calls):
    a, v = pn.array([[2.0, 1.0], [1.0, 3.0]]), pn.array([1, 2, 3])
    m = np.array(a, copy=False)
    assert m.base.obj is a and not m.flags.writeable
    assert np.array(a, dtype=np.float32).dtype == np.float32
    assert np.asanyarray(v).base.obj is v
    assert np.add(v, 1).tolist() == [2, 3, 4]
    assert np.linalg.det(a) == pytest.approx(5.0)
    assert np.cross(v, v).tolist() == [0, 0, 0]
    assert np.mean(a) == 1.75 and np.sum(v) == 6
    assert np.array([v, v]).shape == (2, 3)
    assert array_method_calls == []
    # The probe sees the method's own calls.
    a.__array__()
    assert len(array_method_calls) == 1 and type(array_method_calls[0][0]) is memoryview
