"""linalg.norm: math.hypot bit for bit, NumPy's norms along axes."""

import math

import numpy as np
import pytest
from hypothesis import given, settings, strategies as st

import pebblenum as pn
from pebblenum.linalg import norm
from tests.support.linalg_operands import random_array, to_pn


def parts(values):
    for z in values:
        if isinstance(z, complex):
            yield z.real
            yield z.imag
        else:
            yield float(z)

FLOATS = st.floats(allow_nan=True, allow_infinity=True) | st.sampled_from(
    [0.0, -0.0, 5e-324, -2.5e-320, 2.2250738585072014e-308, 1.7976931348623157e308, 1e-200, 1e200])


@settings(max_examples=3000, deadline=None)
@given(st.lists(FLOATS, max_size=12))
def test_norm_of_a_float_vector_is_math_hypot_bit_for_bit(xs):
    got = norm(pn.array(xs) if xs else pn.zeros(0))
    expected = math.hypot(*xs)
    assert type(got) is float
    assert got == expected or (math.isnan(got) and math.isnan(expected))


@settings(max_examples=500, deadline=None)
@given(st.lists(st.floats(-1e300, 1e300) | st.sampled_from([0.0, 5e-324, 1e-310]), min_size=1, max_size=40),
       st.integers(0, 2))
def test_norm_of_matrices_and_along_axes_is_math_hypot_of_each_lane(xs, cut):
    n = len(xs)
    rows = [d for d in range(1, n + 1) if n % d == 0][cut % len([d for d in range(1, n + 1) if n % d == 0])]
    a = np.array(xs).reshape(rows, n // rows)
    p = pn.array(a.tolist())
    assert norm(p) == math.hypot(*xs)
    assert norm(p, 0) == tuple(math.hypot(*column) for column in a.T)
    assert norm(p, -1) == tuple(math.hypot(*row) for row in a)


@settings(max_examples=500, deadline=None)
@given(st.lists(st.complex_numbers(allow_nan=False, max_magnitude=1e300), min_size=1, max_size=8))
def test_norm_of_complex_elements_counts_their_absolute_values(zs):
    # Their parts together: the absolute values squared, without the rounding of each.
    assert norm(pn.array(zs)) == math.hypot(*parts(zs))


@pytest.mark.parametrize("values, expected", [
    ([3, 4], 5.0),
    ([2**62, 2**62], math.hypot(2.0**62, 2.0**62)),
    ([1e308, 1e308], math.hypot(1e308, 1e308)),  # no overflow
    ([1e-320, 1e-320], math.hypot(1e-320, 1e-320)),  # no underflow
    ([math.nan, math.inf], math.inf),
    ([complex(math.nan, 1), 1], math.nan),
    ([], 0.0),
    (7, 7.0),
    ([[-2]], 2.0),
])
def test_norm_special_cases(values, expected):
    got = norm(values)
    assert type(got) is float
    assert got == expected or (math.isnan(got) and math.isnan(expected))


@pytest.mark.parametrize("kind", ["i", "f", "c"])
@pytest.mark.parametrize("shape", [(0,), (5,), (3, 4), (2, 0), (2, 3, 4), (1, 1, 1, 6)])
def test_norm_agrees_with_numpy(shape, kind):
    a = random_array(shape, kind)
    p = to_pn(a)
    assert norm(p) == pytest.approx(np.linalg.norm(a), rel=1e-14)
    for axis in range(-len(shape), len(shape)):
        expected = np.linalg.norm(a, axis=axis)
        got = norm(p, axis)
        if expected.ndim == 0:
            assert type(got) is float and got == pytest.approx(float(expected), rel=1e-14)
        else:
            assert type(got) is pn.ndarray_float and got.shape == expected.shape
            np.testing.assert_allclose(np.asarray(got), expected, rtol=1e-14)


@pytest.mark.parametrize("a, axis, error, message", [
    ([1.0, 2.0], 1, ValueError, "Axis 1 is out of bounds for array of dimension 1."),
    ([[1.0]], -3, ValueError, "Axis -3 is out of bounds for array of dimension 2."),
    (5.0, 0, ValueError, "Axis 0 is out of bounds for array of dimension 0."),
    ([1.0], 1.5, TypeError, "'float' object cannot be interpreted as an integer"),
    ([1.0], 2**64, OverflowError, "Python int too large to convert to C long"),
    ([[1.0, 2.0]], True, TypeError, "An axis must be an integer, not a bool."),
    ([[1.0, 2.0]], False, TypeError, "An axis must be an integer, not a bool."),
    ([[1], [2, 3]], None, ValueError, None),
    ("ab", None, TypeError, None),
])
def test_norm_refuses(a, axis, error, message):
    with pytest.raises(error) as info:
        norm(a, axis)
    if message:
        assert str(info.value) == message


