"""T, tolist, astype, reshape, ravel, flatten, real and imag, against NumPy's."""

import re

import numpy as np
import pytest
from hypothesis import given, settings, strategies as st

import pebblenum as pn
from tests.support.numberlike import IndexOnly, RaisingNumber

ARRAY_TYPES = {int: pn.ndarray_int, float: pn.ndarray_float, complex: pn.ndarray_complex}
NP_TYPES = {int: np.int64, float: np.float64, complex: np.complex128}


def numpy_array(shape, dtype):
    n = np.arange(1, int(np.prod(shape, dtype=np.int64)) + 1).reshape(shape)
    return {int: n, float: n * 0.5 - 1, complex: n * (0.5 - 1j)}[dtype]


def assert_same_array(got, expected, dtype):
    assert type(got) is ARRAY_TYPES[dtype]
    assert tuple(got.shape) == expected.shape
    assert np.asarray(got).dtype == NP_TYPES[dtype]
    assert np.array_equal(np.asarray(got), expected)


@st.composite
def shapes(draw):
    shape, size = [], 1
    for _ in range(draw(st.integers(0, 16))):
        n = draw(st.integers(0, 3 if size <= 27 else 1))
        shape.append(n)
        size *= max(n, 1)
    return tuple(shape)


dtypes = st.sampled_from([int, float, complex])


@settings(max_examples=300, deadline=None)
@given(shape=shapes(), dtype=dtypes)
def test_methods_like_numpy(shape, dtype):
    n = numpy_array(shape, dtype)
    a = pn.array(n)
    assert_same_array(a.T, n.T, dtype)
    assert a.T == a.transpose()
    assert a.tolist() == n.tolist()
    assert_same_array(a.ravel(), n.ravel(), dtype)
    assert_same_array(a.flatten(), n.flatten(), dtype)
    assert_same_array(a.real, n.real, float if dtype is complex else dtype)
    assert_same_array(a.imag, n.imag, float if dtype is complex else dtype)
    for target in [float, complex]:
        if target is complex or dtype is not complex:
            assert_same_array(a.astype(target), n.astype(target), target)


@settings(max_examples=300, deadline=None)
@given(shape=shapes(), dtype=dtypes, data=st.data())
def test_reshape_like_numpy(shape, dtype, data):
    n = numpy_array(shape, dtype)
    a = pn.array(n)
    # A shape of the same size, its extents in a random order, one maybe -1.
    size = n.size
    factors = [size] if size else [0, data.draw(st.integers(0, 3))]
    while len(factors) < 16 and data.draw(st.booleans()):
        factors.append(1 if size else data.draw(st.integers(0, 3)))
    for k in range(len(factors)):
        if factors[k] and factors[k] % 2 == 0 and len(factors) < 16:
            factors[k] //= 2
            factors.append(2)
    new = data.draw(st.permutations(factors))
    if size and data.draw(st.booleans()):
        new[data.draw(st.integers(0, len(new) - 1))] = -1
    assert_same_array(a.reshape(new), n.reshape(new), dtype)
    assert_same_array(a.reshape(*new), n.reshape(*new), dtype) if new else None


@pytest.mark.parametrize("dtype", [int, float, complex])
def test_tolist_gives_python_numbers(dtype):
    got = pn.array([[1, 2], [3, 4]], dtype).tolist()
    assert got == [[1, 2], [3, 4]]
    assert all(type(x) is dtype for row in got for x in row)
    assert type(pn.array(3, dtype).tolist()) is dtype
    assert pn.zeros((2, 0)).tolist() == [[], []]
    assert pn.zeros((0, 3)).tolist() == []


def test_tolist_gives_fresh_lists():
    a = pn.array([[1, 2], [3, 4]])
    first = a.tolist()
    first[0].append(5)
    assert a.tolist() == [[1, 2], [3, 4]]


@pytest.mark.parametrize("a, dtype, expected", [
    (pn.array([1, 2]), float, pn.array([1.0, 2.0])),
    (pn.array([1, 2]), None, pn.array([1.0, 2.0])),
    (pn.array([1.5, -2.5]), int, pn.array([1, -2])),
    (pn.array([[1.5]]), complex, pn.array([[1.5 + 0j]])),
    (pn.array(3), complex, pn.array(3 + 0j)),
])
def test_astype_is_array_of_the_type(a, dtype, expected):
    got = a.astype(dtype)
    assert type(got) is type(expected) and got == expected
    assert got.shape == a.shape


@pytest.mark.parametrize("a", [pn.array([1, 2]), pn.array([[1.5]]), pn.array(1j)])
def test_astype_of_own_type_and_ravel_of_a_vector_give_the_array(a):
    assert a.astype(a.dtype) is a
    if a.ndim == 1:
        assert a.ravel() is a
    assert a.flatten() is not a and a.flatten() == a.ravel()
    assert a.reshape(a.shape) == a and a.reshape(a.shape) is not a


@pytest.mark.parametrize("dtype, exc, msg", [
    (int, None, None), (complex, None, None),
    ("float", TypeError, "Invalid dtype."), (np.float64, TypeError, "Invalid dtype."),
    (bool, TypeError, "Invalid dtype."),
])
def test_astype_takes_what_array_takes(dtype, exc, msg):
    a = pn.array([1.5, 2.5])
    if exc is None:
        assert a.astype(dtype) == pn.array(a, dtype)
        return
    with pytest.raises(exc, match=f"^{re.escape(msg)}$"):
        a.astype(dtype)
    with pytest.raises(exc, match=f"^{re.escape(msg)}$"):
        pn.array(a, dtype)


def test_astype_refuses_complex_to_real_as_array_does():
    for dtype in [int, float]:
        with pytest.raises(TypeError, match=f"^Cannot convert complex to {dtype.__name__}.$"):
            pn.array([1j]).astype(dtype)
    with pytest.raises(TypeError):
        pn.array([1]).astype()


@pytest.mark.parametrize("args, shape", [
    (((3, 2),), (3, 2)), ((3, 2), (3, 2)), (([6],), (6,)), ((6,), (6,)), (((-1,),), (6,)), ((-1, 3), (2, 3)),
    ((pn.array([2, 3]),), (2, 3)), (((IndexOnly(3), np.int64(2)),), (3, 2)), ((IndexOnly(6),), (6,)),
    (((1, 1, 6, 1),), (1, 1, 6, 1)), ((1, -1, 1), (1, 6, 1)),
])
def test_reshape_takes_a_shape_or_extents(args, shape):
    n = np.arange(6.0)
    assert_same_array(pn.array(n).reshape(*args), n.reshape(shape), float)


def test_reshape_to_and_from_zero_dimensions():
    assert_same_array(pn.array([7]).reshape(()), np.array(7), int)
    assert_same_array(pn.array(7.5).reshape(1, 1), np.array([[7.5]]), float)
    assert_same_array(pn.array(7j).reshape(-1), np.array([7j]), complex)


@pytest.mark.parametrize("shape, args, exc, msg", [
    ((2, 3), (4,), ValueError, "Cannot reshape array of size 6 into shape (4,)."),
    ((2, 3), (4, -1), ValueError, "Cannot reshape array of size 6 into shape (4, -1)."),
    ((2, 3), ((),), ValueError, "Cannot reshape array of size 6 into shape ()."),
    ((0,), (-1, 0), ValueError, "Cannot reshape array of size 0 into shape (-1, 0)."),
    ((2, 3), (-1, -1), ValueError, "Can only specify one unknown dimension."),
    ((2, 3), (2, -3), ValueError, "Negative dimensions are not allowed."),
    ((0,), (2**62, 2**62, 0), ValueError, "Array would be too big."),
    ((2, 3), ([1] * 17,), ValueError, "Sequence too long. Maximum length is 16."),
    ((2, 3), (1,) * 17, ValueError, "Sequence too long. Maximum length is 16."),
    ((2, 3), (), TypeError, "reshape() takes exactly 1 argument (0 given)"),
    ((2, 3), (2.0, 3), TypeError, None),
    ((2, 3), ((2.0, 3),), TypeError, None),
    ((2, 3), (RaisingNumber(),), None, None),
])
def test_reshape_errors(shape, args, exc, msg):
    a = pn.zeros(shape)
    n = np.zeros(shape)
    if exc is None:  # whatever the object raises
        with pytest.raises(Exception) as info:
            a.reshape(*args)
        with pytest.raises(type(info.value)):
            n.reshape(*args)
        return
    with pytest.raises(exc, match=None if msg is None else f"^{re.escape(msg)}$"):
        a.reshape(*args)
    if msg is None or "Sequence" not in msg and "big" not in msg and "Negative" not in msg:
        with pytest.raises(exc):
            n.reshape(*args)


def test_reshape_of_empty_arrays():
    a = pn.zeros((0, 3))
    assert a.reshape(3, 0, 5).shape == (3, 0, 5)
    assert a.reshape(-1).shape == (0,)
    assert a.reshape(-1, 3).shape == (0, 3)


@pytest.mark.parametrize("dtype", [int, float])
def test_real_and_imag_of_real_arrays(dtype):
    a = pn.array([[1, -2]], dtype)
    assert a.real is a
    assert type(a.imag) is ARRAY_TYPES[dtype] and a.imag == ((0, 0),)


def test_real_and_imag_of_complex_arrays():
    c = pn.array([[1 + 2j, complex(-3.5, -0.0)], [complex(float("inf"), float("nan")), complex(-0.0, 1)]])
    n = np.asarray(c)
    assert np.array_equal(np.asarray(c.real), n.real, equal_nan=True)
    assert np.array_equal(np.asarray(c.imag), n.imag, equal_nan=True)
    assert np.signbit(np.asarray(c.real)[1, 1]) and np.signbit(np.asarray(c.imag)[0, 1])
    assert type(pn.array(2 + 3j).imag) is pn.ndarray_float and pn.array(2 + 3j).imag.ndim == 0


def test_attributes_are_read_only():
    a = pn.array([1, 2])
    for name in ["T", "real", "imag"]:
        with pytest.raises(AttributeError):
            setattr(a, name, a)


@pytest.mark.parametrize("make, expected", [
    (lambda: pn.array(1 + 2j).real, (float, 1.0)),
    (lambda: pn.array(1 + 2j).imag, (float, 2.0)),
    (lambda: pn.array(5).imag, (int, 0)),
    (lambda: pn.array([5]).reshape(()), (int, 5)),
    (lambda: pn.array(5).astype(float), (float, 5.0)),
    (lambda: pn.array(5).transpose(), (int, 5)),
    (lambda: pn.array(5).T, (int, 5)),
    (lambda: pn.transpose(pn.array(5)), (int, 5)),
])
def test_what_only_makes_or_reshapes_keeps_a_zero_dimensional_array(make, expected):
    result = make()
    assert type(result).__name__.startswith("ndarray_")
    assert result.shape == () and (result.dtype, result.tolist()) == expected


@pytest.mark.parametrize("compute, expected", [
    (lambda z: z + 1, 6), (lambda z: -z, -5), (lambda z: pn.negative(z), -5),
    (lambda z: z.conjugate(), 5), (lambda z: z[...], 5), (lambda z: pn.sum(z), 5),
])
def test_operations_with_zero_dimensional_results_give_numbers(compute, expected):
    result = compute(pn.array(5))
    assert type(result) is int and result == expected
