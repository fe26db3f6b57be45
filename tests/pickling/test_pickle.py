"""Pickling, copying, and the refusal of foreign representations."""

import copy
import math
import multiprocessing
import pickle
import re
import struct

import numpy as np
import pytest

import pebblenum as pn

from tests.support.numberlike import IndexOnly

reconstruct = pn._reconstruct


def raises_exactly(exc, msg):
    return pytest.raises(exc, match=f"^{re.escape(msg)}$")


ARRAYS = [
    pn.array(5), pn.array(-2.5), pn.array(1 - 2j),
    pn.array([1, 2, 3]), pn.array([1.5]), pn.array([1j, -1]),
    pn.array([[1, 2], [3, 4]]), pn.array(np.arange(24.0).reshape(2, 3, 4)),
    pn.array(np.arange(8).reshape(2, 1, 2, 2), complex),
    pn.array([]), pn.zeros((0, 5), int), pn.zeros((2, 0), complex), pn.zeros((1,) * 16),
    pn.array([-(2**63), 2**63 - 1]),
]


def same(a, b):
    return type(a) is type(b) and a.shape == b.shape and bytes(a) == bytes(b)


@pytest.mark.parametrize("protocol", range(pickle.HIGHEST_PROTOCOL + 1))
@pytest.mark.parametrize("a", ARRAYS)
def test_round_trip(a, protocol):
    b = pickle.loads(pickle.dumps(a, protocol))
    assert same(a, b) and a == b


@pytest.mark.parametrize("a", ARRAYS)
@pytest.mark.parametrize("how", [copy.copy, copy.deepcopy])
def test_copy(a, how):
    assert same(how(a), a)


def test_pickles_name_the_module_function():
    data = pickle.dumps(pn.array([1]), 2)
    assert b"pebblenum" in data and b"_reconstruct" in data
    assert pickle.loads(data) == (1,)
    assert "_reconstruct" not in pn.__all__


@pytest.mark.parametrize("a, reduction", [
    (pn.array([1, 2]), ((2,), 2, bytes.fromhex("0100000000000000 0200000000000000"))),
    (pn.array(1.0), ((), 4, bytes.fromhex("000000000000f03f"))),
    (pn.array([1 + 2j]), ((1,), 6, bytes.fromhex("000000000000f03f 0000000000000040"))),
    (pn.zeros((0, 3), int), ((0, 3), 2, b"")),
    (pn.array([[1.0], [-0.0]]), ((2, 1), 4, bytes.fromhex("000000000000f03f 0000000000000080"))),
])
def test_reduction_is_byte_exact(a, reduction):
    function, args = a.__reduce__()
    assert function is reconstruct
    assert args == reduction
    assert all(type(n) is int for n in args[0])
    assert type(args[1]) is int and type(args[2]) is bytes


@pytest.mark.parametrize("bits", [0x8000000000000000, 0x7FF8000000000001, 0xFFF4000000000ABC, 0x7FF0000000000000,
                                  0x0000000000000001])
def test_signed_zeros_and_nan_payloads_survive(bits):
    raw, one = struct.pack("<Q", bits), struct.pack("<d", 1.0)
    for a in (reconstruct((2,), 4, raw + one), reconstruct((1,), 6, raw + one), reconstruct((1,), 6, one + raw)):
        b = pickle.loads(pickle.dumps(a))
        assert bytes(b) == bytes(a) and raw in bytes(b)
        assert bytes(copy.deepcopy(a)) == bytes(a)


@pytest.mark.parametrize("args, expected", [
    ((3, 2, bytes(24)), ((3,), int)),
    (((), 4, struct.pack("<d", 2.5)), ((), float)),
    (((0, 5), 4, b""), ((0, 5), float)),
    (([2, 1], 6, bytes(32)), ((2, 1), complex)),
    ((pn.array([2]), 2, bytes(16)), ((2,), int)),
    ((np.array([1, 1]), 2, bytes(8)), ((1, 1), int)),
    (((2,), 2, "abcdefghijklmnop"), ((2,), int)),  # a str gives its UTF-8 bytes
    (((1,), 2, pn.array([7])), ((1,), int)),  # any read-only bytes-like object
])
def test_reconstruct(args, expected):
    a = reconstruct(*args)
    assert (a.shape, a.dtype) == expected
    data = args[2].encode() if isinstance(args[2], str) else bytes(args[2])
    assert bytes(a) == data


def test_reconstruct_reads_unaligned_data():
    raw = memoryview(b"x" + struct.pack("=3q", 1, -2, 3))[1:]
    assert reconstruct((3,), 2, raw.tobytes()) == (1, -2, 3)
    big = b"\x00" + struct.pack("=2d", 1.5, -0.5)
    assert reconstruct(2, 4, big[1:]) == (1.5, -0.5)


@pytest.mark.parametrize("code, name", [
    (0, "int32 little endian"), (1, "int32 big endian"), (3, "int64 big endian"),
    (5, "float64 big endian"), (7, "complex128 big endian"),
    (8, "unknown"), (9, "unknown"), (-1, "unknown"), (2**31 - 1, "unknown"), (-(2**31), "unknown"),
])
def test_foreign_format_codes_are_refused_by_name(code, name):
    with raises_exactly(TypeError, f"Cannot unpickle {name}."):
        reconstruct((2,), code, bytes(16))


@pytest.mark.parametrize("args, exc, msg", [
    (((2,), 2, bytes(15)), ValueError, "Data length mismatch during pebblenum unpickling."),
    (((2,), 6, bytes(16)), ValueError, "Data length mismatch during pebblenum unpickling."),
    (((), 2, b""), ValueError, "Data length mismatch during pebblenum unpickling."),
    (((0,), 2, bytes(8)), ValueError, "Data length mismatch during pebblenum unpickling."),
    (((-1,), 2, b""), ValueError, "Negative dimensions are not allowed."),
    (((2, -1), 4, b""), ValueError, "Negative dimensions are not allowed."),
    (((-1,), 99, b""), TypeError, "Cannot unpickle unknown."),
    (((1,) * 17, 2, bytes(8)), ValueError, "Sequence too long. Maximum length is 16."),
    (((2**62, 4), 2, b""), ValueError, "Array would be too big."),
    (((0, 2**63 - 1, 2), 2, b""), ValueError, "Array would be too big."),
    # A forged huge shape with little data is refused without allocating.
    (((2**62,), 2, bytes(8)), ValueError, "Data length mismatch during pebblenum unpickling."),
    (((2**60,), 6, b""), ValueError, "Data length mismatch during pebblenum unpickling."),
    (((2**31, 2**31), 4, bytes(16)), ValueError, "Data length mismatch during pebblenum unpickling."),
])
def test_reconstruct_errors(args, exc, msg):
    with raises_exactly(exc, msg):
        reconstruct(*args)


class BadIndex:
    def __index__(self):
        raise ZeroDivisionError("bad")


@pytest.mark.parametrize("args, exc", [
    ((), TypeError),
    (((2,), 2), TypeError),
    (((2,), 2, bytes(16), 0), TypeError),
    (((2,), 2.0, bytes(16)), TypeError),
    (((2,), 2**31, bytes(16)), OverflowError),
    (((2,), 2, bytearray(16)), TypeError),
    (((2,), 2, None), TypeError),
    (((2.0,), 2, bytes(16)), TypeError),
    (((BadIndex(),), 2, bytes(16)), ZeroDivisionError),
    ((None, 2, bytes(16)), TypeError),
    (((2**63,), 2, bytes(16)), OverflowError),
])
def test_reconstruct_argument_errors(args, exc):
    with pytest.raises(exc):
        reconstruct(*args)


def test_reconstruct_refuses_keywords():
    with pytest.raises(TypeError):
        reconstruct(shape=(1,), format=2, data=bytes(8))


def test_through_a_process_pool():
    arrays = ARRAYS
    with multiprocessing.get_context("spawn").Pool(2) as pool:
        back = pool.map(copy.copy, arrays)
        hashes = pool.map(hash, arrays)
    assert all(same(a, b) for a, b in zip(arrays, back))
    assert hashes == [hash(a) for a in arrays]


# Pickles written by earlier versions, byte for byte: new ones must be the
# same (older versions read them), and these must load.
STORED_PICKLES = [
    ('pn.array([1.5, -2.25, 3.125])', 2,
     b'\x80\x02cpebblenum\n_reconstruct\nq\x00K\x03\x85q\x01K\x04c_codecs\nencode\nq\x02X\x1a\x00\x00\x00\x00\x00\x00\x00\x00\x00\xc3\xb8?\x00\x00\x00\x00\x00\x00\x02\xc3\x80\x00\x00\x00\x00\x00\x00\t@q\x03X\x06\x00\x00\x00latin1q\x04\x86q\x05Rq\x06\x87q\x07Rq\x08.'),
    ('pn.array([1.5, -2.25, 3.125])', 4,
     b'\x80\x04\x95C\x00\x00\x00\x00\x00\x00\x00\x8c\tpebblenum\x94\x8c\x0c_reconstruct\x94\x93\x94K\x03\x85\x94K\x04C\x18\x00\x00\x00\x00\x00\x00\xf8?\x00\x00\x00\x00\x00\x00\x02\xc0\x00\x00\x00\x00\x00\x00\t@\x94\x87\x94R\x94.'),
    ('pn.array([1.5, -2.25, 3.125])', 0,
     b'cpebblenum\n_reconstruct\np0\n((I3\ntp1\nI4\nc_codecs\nencode\np2\n(V\\u0000\\u0000\\u0000\\u0000\\u0000\\u0000\xf8?\\u0000\\u0000\\u0000\\u0000\\u0000\\u0000\x02\xc0\\u0000\\u0000\\u0000\\u0000\\u0000\\u0000\t@\np3\nVlatin1\np4\ntp5\nRp6\ntp7\nRp8\n.'),
    ('pn.array([[1, -2], [3, 4]])', 5,
     b'\x80\x05\x95M\x00\x00\x00\x00\x00\x00\x00\x8c\tpebblenum\x94\x8c\x0c_reconstruct\x94\x93\x94K\x02K\x02\x86\x94K\x02C \x01\x00\x00\x00\x00\x00\x00\x00\xfe\xff\xff\xff\xff\xff\xff\xff\x03\x00\x00\x00\x00\x00\x00\x00\x04\x00\x00\x00\x00\x00\x00\x00\x94\x87\x94R\x94.'),
    ('pn.array(1j)', 3,
     b'\x80\x03cpebblenum\n_reconstruct\nq\x00)K\x06C\x10\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\xf0?q\x01\x87q\x02Rq\x03.'),
    ('pn.zeros((2, 0, 3))', 4,
     b'\x80\x04\x95/\x00\x00\x00\x00\x00\x00\x00\x8c\tpebblenum\x94\x8c\x0c_reconstruct\x94\x93\x94K\x02K\x00K\x03\x87\x94K\x04C\x00\x94\x87\x94R\x94.'),
    ('pn.array([])', 4,
     b'\x80\x04\x95+\x00\x00\x00\x00\x00\x00\x00\x8c\tpebblenum\x94\x8c\x0c_reconstruct\x94\x93\x94K\x00\x85\x94K\x04C\x00\x94\x87\x94R\x94.'),
    ('pn.array(7)', 1,
     b'cpebblenum\n_reconstruct\nq\x00()K\x02c_codecs\nencode\nq\x01(X\x08\x00\x00\x00\x07\x00\x00\x00\x00\x00\x00\x00q\x02X\x06\x00\x00\x00latin1q\x03tq\x04Rq\x05tq\x06Rq\x07.'),
    ('[pn.array([0.5, 1.0]), pn.array([0.5, 1.0])]', 4,
     b'\x80\x04\x95^\x00\x00\x00\x00\x00\x00\x00]\x94(\x8c\tpebblenum\x94\x8c\x0c_reconstruct\x94\x93\x94K\x02\x85\x94K\x04C\x10\x00\x00\x00\x00\x00\x00\xe0?\x00\x00\x00\x00\x00\x00\xf0?\x94\x87\x94R\x94h\x03K\x02\x85\x94K\x04C\x10\x00\x00\x00\x00\x00\x00\xe0?\x00\x00\x00\x00\x00\x00\xf0?\x94\x87\x94R\x94e.'),
    ('pn.array([[[1 + 2j]]])', 4,
     b'\x80\x04\x95?\x00\x00\x00\x00\x00\x00\x00\x8c\tpebblenum\x94\x8c\x0c_reconstruct\x94\x93\x94K\x01K\x01K\x01\x87\x94K\x06C\x10\x00\x00\x00\x00\x00\x00\xf0?\x00\x00\x00\x00\x00\x00\x00@\x94\x87\x94R\x94.'),
]


@pytest.mark.parametrize("expr, protocol, data", STORED_PICKLES)
def test_pickle_bytes_are_stable(expr, protocol, data):
    value = eval(expr)
    assert pickle.dumps(value, protocol) == data
    loaded = pickle.loads(data)
    assert type(loaded) is type(value)
    items = zip(loaded, value) if type(value) is list else [(loaded, value)]
    for x, y in items:
        assert type(x) is type(y) and x.shape == y.shape and bytes(memoryview(x)) == bytes(memoryview(y))


def test_many_arrays_share_only_the_function_in_the_memo():
    arrays = [pn.array([float(i), 0.5]) for i in range(50)]
    data = pickle.dumps(arrays, 4)
    # Each array writes its own shape, format and bytes; the function is memoized.
    assert data.count(b"_reconstruct") == 1
    assert data.count(b"K\x02\x85") == 50
    assert pickle.loads(data) == arrays



class Bytes(bytes):
    pass


class Code(int):
    pass


# Pickles hold an int and bytes; other integers and bytes-like objects must
# give the same array or the same refusal.
@pytest.mark.parametrize("code", [4, Code(4), IndexOnly(4), 2**29 + 4 - 2**29])
@pytest.mark.parametrize("data", [struct.pack("=2d", 1.5, -0.0), Bytes(struct.pack("=2d", 1.5, -0.0)),
                                  pn.array([1.5, -0.0])], ids=["bytes", "subclass", "array"])
def test_reconstruct_takes_any_integer_code_and_readonly_data(code, data):
    a = reconstruct((2,), code, data)
    assert type(a) is pn.ndarray_float
    assert bytes(a) == bytes(data)


@pytest.mark.parametrize("code, name", [(True, "int32 big endian"), (Code(9), "unknown"),
                                        (2**30 - 1, "unknown"), (-(2**30) + 1, "unknown")])
def test_reconstruct_refuses_other_codes_alike(code, name):
    with raises_exactly(TypeError, f"Cannot unpickle {name}."):
        reconstruct((2,), code, bytes(16))


# Shapes as pickles hold them, tuples of small ints, and the same shapes in
# other forms must give the same array or the same refusal.
@pytest.mark.parametrize("shape", [(), (3,), (1, 3), (3, 1, 1), (True, 3), (0, 2**40), (2**31, 0), (-1,), (3, -3),
                                   (1,) * 16, (1,) * 17, (IndexOnly(3),), (2**63,)], ids=repr)
def test_reconstruct_reads_tuple_shapes_like_lists(shape):
    data = bytes(24)  # right for three elements, wrong for any other size

    def attempt(s):
        try:
            a = reconstruct(s, 2, data)
        except Exception as e:
            return type(e), str(e)
        return a.shape, bytes(a)
    assert attempt(shape) == attempt(list(shape))
