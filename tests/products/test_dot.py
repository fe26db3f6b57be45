"""dot and the matrix multiplication operator: the sums of products in index
order, against NumPy's and against the plain loop.
"""

import numpy as np
import pytest
from hypothesis import given, settings, strategies as st
from hypothesis.extra import numpy as hnp

import pebblenum
from tests.support.arith_util import assert_array, assert_like_numpy, assert_same, values


inf = float("inf")
nan = float("nan")

# Dot product


def numpy_dot(a, b):
    """NumPy's generalised dot, without its deprecated form."""
    return np.tensordot(a, b, axes=([a.ndim - 1], [max(b.ndim - 2, 0)]))


@pytest.mark.parametrize(
    "a, b, expected",
    [
        ([1, 2, 3], [4, 5, 6], 32),
        ([1.0, 2, 3], [4, 5, 6], 32.0),
        ([1, 2], [0.5, 0.25], 1.0),
        ([1, 1j], [1j, 1], 2j),
        (pebblenum.zeros(0, int), pebblenum.zeros(0, int), 0),
        ([], [], 0.0),
        (pebblenum.zeros(0, complex), [], 0j),
        ([-0.0], [1.0], -0.0),
        ([-0.0, -0.0], [1.0, 1.0], -0.0),
        # Summed one product after the other, from the first.
        ([1e16, 1.0, 1.0, -1e16], [1, 1, 1, 1], 0.0),
        ([2**62, 2**62], [2, 2], 0),
        ([-2**63, 3], [-1, 2**62], 2**62),
        # Each product follows the complex recovery rule.
        ([complex(inf, inf)], [1 + 0j], complex(inf, inf)),
        ([complex(inf, 0)], [1 + 0j], complex(inf, nan)),
        ([complex(inf, 0)], [complex(nan, 1)], complex(nan, inf)),
        ([complex(inf, inf), 1j], [1 + 0j, 0j], complex(inf, inf)),
    ],
)
def test_scalar_product(a, b, expected):
    assert_same(pebblenum.dot(a, b), expected)


@pytest.mark.parametrize(
    "a, b, expected, dtype",
    [
        ([[1, 2], [3, 4]], [[5, 6], [7, 8]], [[19, 22], [43, 50]], int),
        ([[1, 2, 3], [4, 5, 6]], [1, 0, -1], [-2, -2], int),
        ([1, 0, -1], [[1, 2], [3, 4], [5, 6]], [-4, -4], int),
        ([1, 2, 3], [[1], [2], [3]], [14], int),
        ([[1, 2]], [1.5, 1], [3.5], float),
        ([[1, 2]], [[1j], [1]], [[2 + 1j]], complex),
        ([[complex(inf, inf)]], [1 + 0j], [complex(inf, inf)], complex),
        ([[-0.0]], [[1.0, -1.0]], [[-0.0, 0.0]], float),
        (pebblenum.zeros((2, 0), int), pebblenum.zeros((0, 3), int), [[0, 0, 0], [0, 0, 0]], int),
        (pebblenum.zeros((2, 0)), pebblenum.zeros((0, 3), int), [[0.0, 0.0, 0.0], [0.0, 0.0, 0.0]], float),
        (pebblenum.zeros((1, 0), complex), pebblenum.zeros(0), [0j], complex),
        (pebblenum.zeros((0, 3)), pebblenum.zeros((3, 2)), pebblenum.zeros((0, 2)), float),
    ],
)
def test_matrix_product(a, b, expected, dtype):
    assert_array(pebblenum.dot(a, b), expected, dtype)


def test_generalised_product_sums_over_last_and_second_to_last_axes():
    a = np.arange(2 * 3 * 4, dtype=np.int64).reshape(2, 3, 4) - 7
    b = np.arange(5 * 4 * 2, dtype=np.int64).reshape(5, 4, 2) * 3
    result = pebblenum.dot(pebblenum.array(a), pebblenum.array(b))
    assert_like_numpy(result, numpy_dot(a, b))
    assert repr(result.shape) == repr(pebblenum.array([2, 3, 5, 2]))


def test_sixteen_dimensional_result():
    a = pebblenum.ones((1, 2, 1, 1, 1, 1, 1, 3))
    b = pebblenum.ones((1, 1, 1, 1, 2, 1, 1, 1, 3, 2))
    result = pebblenum.dot(a, b)
    assert repr(result.shape) == repr(pebblenum.array([1, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 1, 1, 1, 2]))
    assert_like_numpy(result, np.full((1, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 1, 1, 1, 2), 3.0))


def test_empty_product_with_huge_extents_returns_at_once():
    result = pebblenum.dot(pebblenum.zeros((2**20, 1)), pebblenum.zeros((2**40, 1, 0)))
    assert repr(result.shape) == repr(pebblenum.array([2**20, 2**40, 0]))


@pytest.mark.parametrize(
    "a, b, exception, message",
    [
        (None, [1], TypeError, "Expecting an arraylike object or a scalar."),
        ([1], None, TypeError, "Expecting an arraylike object or a scalar."),
        (3, [1, 2], ValueError, "dot does not support zero-dimensional arrays yet."),
        ([1, 2], 3, ValueError, "dot does not support zero-dimensional arrays yet."),
        (3, 4, ValueError, "dot does not support zero-dimensional arrays yet."),
        (pebblenum.array(2.0), pebblenum.zeros((2, 3)), ValueError, "dot does not support zero-dimensional arrays yet."),
        ([1, 2], [1, 2, 3], ValueError, "Both arguments must have same length."),
        ([], [1j], ValueError, "Both arguments must have same length."),
        (pebblenum.zeros((2, 3)), pebblenum.zeros((4, 5)), ValueError, "Matrices are not aligned."),
        (pebblenum.zeros((2, 3)), pebblenum.zeros(2), ValueError, "Matrices are not aligned."),
        (pebblenum.zeros(3), pebblenum.zeros((2, 3)), ValueError, "Matrices are not aligned."),
        (pebblenum.zeros((2, 3)), pebblenum.zeros((5, 2, 3)), ValueError, "Matrices are not aligned."),
        (pebblenum.zeros((2,) * 9), pebblenum.zeros((3,) * 10), ValueError, "Result would have too many dimensions."),
        (pebblenum.zeros((1,) * 16), pebblenum.zeros((1,) * 3), ValueError, "Result would have too many dimensions."),
        (pebblenum.zeros((2**40, 1, 0)), pebblenum.zeros((0, 2**40)), ValueError, "Array would be too big."),
    ],
)
def test_errors(a, b, exception, message):
    with pytest.raises(exception) as info:
        pebblenum.dot(a, b)
    assert str(info.value) == message


def test_dot_takes_exactly_two_positional_arguments():
    for args in [(), ([1],), ([1], [1], [1])]:
        with pytest.raises(TypeError):
            pebblenum.dot(*args)
    with pytest.raises(TypeError):
        pebblenum.dot([1], b=[1])


def test_matrix_multiplication_operator_of_vectors_and_matrices_is_dot():
    a, m = pebblenum.array([1, 2]), pebblenum.array([[1.5, 2.0], [3.0, -4.0]])
    assert pebblenum.array([1, 2]) @ pebblenum.array([1, 2]) == 5
    assert repr(a @ m) == repr(pebblenum.dot(a, m))
    assert repr(m @ m) == repr(pebblenum.dot(m, m))


@st.composite
def dot_operands(draw, dtype, elements):
    p = draw(st.integers(1, 4))
    q = draw(st.integers(1, 4))
    side = st.integers(0, 3)
    k = draw(side)
    shape_a = tuple(draw(st.lists(side, min_size=p - 1, max_size=p - 1))) + (k,)
    if q == 1:
        shape_b = (k,)
    else:
        shape_b = tuple(draw(st.lists(side, min_size=q - 2, max_size=q - 2))) + (k, draw(side))
    a = draw(hnp.arrays(dtype, shape_a, elements=elements))
    b = draw(hnp.arrays(dtype, shape_b, elements=elements))
    return a, b


def assert_same_values(result, expected):
    """Like NumPy's result in type, shape and value; zeros may differ in sign."""
    if expected.ndim == 0:
        assert type(result) is type(expected.item())
    else:
        assert type(result) is type(pebblenum.array(expected))
    got = values(result)
    assert got.shape == expected.shape
    assert np.array_equal(got, expected)


@settings(deadline=None)
@given(operands=dot_operands(np.int64, st.integers(-2**63, 2**63 - 1)))
def test_int_dot_like_numpy(operands):
    a, b = operands
    assert_like_numpy(pebblenum.dot(pebblenum.array(a), pebblenum.array(b)), numpy_dot(a, b))


# Integral values keep every product and sum exact, whatever order NumPy sums in.
integral = st.integers(-2**20, 2**20).map(float)


@settings(deadline=None)
@given(operands=dot_operands(np.float64, integral))
def test_float_dot_like_numpy(operands):
    a, b = operands
    assert_same_values(pebblenum.dot(a, b), numpy_dot(a, b))


@settings(deadline=None)
@given(operands=dot_operands(np.complex128, st.builds(complex, integral, integral)))
def test_complex_dot_like_numpy(operands):
    a, b = operands
    assert_same_values(pebblenum.dot(pebblenum.array(a), b), numpy_dot(a, b))


@settings(deadline=None)
@given(
    a=hnp.arrays(np.float64, st.tuples(st.integers(1, 3), st.integers(1, 4)), elements=st.floats(-1e6, 1e6)),
    data=st.data(),
)
def test_float_sums_are_rounded_one_product_at_a_time(a, data):
    b = data.draw(hnp.arrays(np.float64, (a.shape[1], 2), elements=st.floats(-1e6, 1e6)))
    expected = np.empty((a.shape[0], 2))
    for i in range(a.shape[0]):
        for k in range(2):
            s = float(a[i, 0]) * float(b[0, k])
            for l in range(1, a.shape[1]):
                s += float(a[i, l]) * float(b[l, k])
            expected[i, k] = s
    assert_like_numpy(pebblenum.dot(a, b), expected)
