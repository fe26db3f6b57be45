"""linalg.det, inv and solve against NumPy: random, ill-conditioned,
singular and empty matrices, stacks, special values and refusals."""

import math
import warnings

import numpy as np
import pytest

import pebblenum as pn
from pebblenum.linalg import LinAlgError, det, inv, solve
from tests.support.linalg_operands import random_array, to_pn


def assert_close(got, expected, scale=1.0):
    got = np.asarray(got)
    assert got.shape == np.shape(expected)
    np.testing.assert_allclose(got, expected, rtol=1e-9 * scale, atol=1e-12 * scale)


@pytest.mark.parametrize("kind", ["i", "f", "c"])
@pytest.mark.parametrize("n", range(0, 9))
def test_det_inv_solve_agree_with_numpy(n, kind):
    a = random_array((n, n), kind) + (4 * np.eye(n) if kind != "i" else 0)
    while kind == "i" and n and round(np.linalg.det(a)) == 0:
        a = random_array((n, n), kind)
    p = to_pn(a)
    expected_type = complex if kind == "c" else float
    d = det(p)
    assert type(d) is expected_type
    assert d == pytest.approx(np.linalg.det(a), rel=1e-11, abs=1e-11)
    x = inv(p)
    assert type(x) is (pn.ndarray_complex if kind == "c" else pn.ndarray_float)
    assert_close(x, np.linalg.inv(a), np.linalg.cond(a) if n else 1)
    for b_shape in [(n,), (n, 2), (n, 1), (3, n, 2)]:
        b = random_array(b_shape, "f")
        got = solve(p, to_pn(b))
        assert_close(got, np.linalg.solve(a, b), np.linalg.cond(a) if n else 1)


def test_the_empty_matrix():
    assert det(pn.zeros((0, 0))) == 1.0 and type(det(pn.zeros((0, 0), int))) is float
    assert inv(pn.zeros((0, 0), int)) == pn.zeros((0, 0)) and inv(pn.zeros((0, 0), int)).dtype is float
    assert solve(pn.zeros((0, 0)), pn.zeros(0)).shape == (0,)
    assert solve(pn.zeros((0, 0)), pn.zeros((0, 3))).shape == (0, 3)
    assert det(pn.zeros((2, 0, 0))) == (1.0, 1.0)


@pytest.mark.parametrize("kind", ["f", "c"])
@pytest.mark.parametrize("n", [1, 2, 3, 4, 5, 7])
@pytest.mark.parametrize("stack", [(3,), (2, 2), (0,)])
def test_stacks_of_matrices(stack, n, kind):
    a = random_array(stack + (n, n), kind) + 3 * np.eye(n)
    p = to_pn(a)
    assert_close(det(p), np.linalg.det(a))
    assert_close(inv(p), np.linalg.inv(a), 10)
    b = random_array((n,), kind)
    assert_close(solve(p, to_pn(b)), np.linalg.solve(a, b), 10)


@pytest.mark.parametrize("a_shape, b_shape", [
    ((2, 3, 3), (3,)), ((2, 3, 3), (2, 3, 1)), ((1, 3, 3), (4, 3, 2)), ((4, 1, 2, 2), (3, 2, 2)),
    ((5, 5), (2, 5, 3)), ((3, 6, 6), (6, 2)),
])
def test_solve_broadcasts_stacks_as_numpy_2(a_shape, b_shape):
    a = random_array(a_shape, "f") + 3 * np.eye(a_shape[-1])
    b = random_array(b_shape, "f")
    got = solve(to_pn(a), to_pn(b))
    assert_close(got, np.linalg.solve(a, b), 10)


@pytest.mark.parametrize("n", [2, 3, 4, 5, 6, 8])
def test_ill_conditioned_matrices(n):
    hilbert = 1.0 / (np.arange(n)[:, None] + np.arange(n) + 1)
    p = to_pn(hilbert)
    condition = np.linalg.cond(hilbert)
    assert det(p) == pytest.approx(np.linalg.det(hilbert), rel=1e-16 * condition * 10)
    np.testing.assert_allclose(np.asarray(inv(p)) @ hilbert, np.eye(n), atol=1e-16 * condition * 10)
    b = np.arange(n, dtype=float)
    np.testing.assert_allclose(hilbert @ np.asarray(solve(p, to_pn(b))), b, atol=1e-15 * condition * 10)


SINGULAR = [
    [[0.0]],
    [[1, 2], [2, 4]],
    [[1, 2, 3], [4, 5, 6], [1, 2, 3]],
    [[1, 2, 3], [0, 0, 0], [7, 8, 9]],
    [[1j, 2], [1j, 2]],
    [[1, 2, 3, 4], [2, 4, 6, 8], [0, 1, 0, 1], [5, 6, 7, 8]],
    [[0] * 5] + [list(range(i, i + 5)) for i in range(4)],
    [[1, 2, 3, 4, 5, 6]] * 2 + [[i == j for j in range(6)] for i in range(4)],
    np.zeros((7, 7)).tolist(),
]


@pytest.mark.parametrize("m", SINGULAR)
def test_singular_matrices(m):
    a = np.array(m, dtype=complex if any(isinstance(x, complex) for r in m for x in r) else float)
    # NumPy agrees where its LAPACK meets an exact zero pivot; ARM64's rounds
    # the 4x4 one to 1.4e-15 instead, and its verdict is no part of ours.
    if np.linalg.det(a) == 0.0:
        with pytest.raises(np.linalg.LinAlgError, match="^Singular matrix$"):
            np.linalg.inv(a)
    assert det(m) == 0.0
    with pytest.raises(LinAlgError, match="^Singular matrix$"):
        inv(m)
    with pytest.raises(LinAlgError, match="^Singular matrix$"):
        solve(m, [1] * len(m))
    with pytest.raises(LinAlgError, match="^Singular matrix$"):
        inv([m, np.eye(len(m)).tolist()])


def test_a_singular_matrix_in_a_stack_fails_the_whole_solve():
    with pytest.raises(LinAlgError):
        solve([[[1, 0], [0, 1]], [[1, 1], [1, 1]]], [1, 2])


@pytest.mark.parametrize("value", [math.nan, math.inf, -math.inf, 1e308, 5e-324])
@pytest.mark.parametrize("n", [2, 3, 4, 6])
def test_special_values_raise_no_warning(n, value):
    m = np.eye(n) + 0.5
    m[0, n - 1] = value
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        d = det(m.tolist())
        try:
            inv(m.tolist())
            solve(m.tolist(), [1.0] * n)
        except LinAlgError:
            pass
    if math.isnan(value):
        assert math.isnan(d)


@pytest.mark.parametrize("a", [[1.0, 2.0], 3.0])
def test_too_few_dimensions(a):
    ndim = np.ndim(a)
    for function in [det, inv]:
        with pytest.raises(LinAlgError) as info:
            function(a)
        assert str(info.value) == f"{ndim}-dimensional array given. Array must be at least two-dimensional"
    with pytest.raises(LinAlgError):
        solve(a, [1.0])


@pytest.mark.parametrize("function, args", [
    (det, ([[1, 2, 3], [4, 5, 6]],)), (inv, ([[1, 2, 3], [4, 5, 6]],)), (inv, (pn.zeros((2, 0, 1)),)),
    (solve, ([[1, 2, 3], [4, 5, 6]], [1, 2])),
    (solve, (np.eye(2), np.ones(3))), (solve, (np.eye(2), np.ones((3, 2)))), (solve, (np.eye(2), 3.0)),
    (solve, (np.eye(3), np.ones((2, 3, 4, 2)))),
])
def test_refusals_match_numpys(function, args):
    with pytest.raises(ValueError) as expected:
        getattr(np.linalg, function.__name__)(*args)
    with pytest.raises(ValueError) as got:
        function(*(to_pn(np.asarray(x)) for x in args))
    assert isinstance(got.value, LinAlgError) == isinstance(expected.value, np.linalg.LinAlgError)
    assert str(got.value) == str(expected.value)


def test_stacks_that_do_not_broadcast():
    with pytest.raises(ValueError, match="^Operands could not be broadcast together"):
        solve(pn.zeros((3, 2, 2)), pn.zeros((2, 2, 2)))


@pytest.mark.parametrize("n", [1, 2, 3, 4, 5, 6])
def test_the_inverse_of_a_positive_diagonal_has_no_negative_zero(n):
    d = pn.identity(n) * pn.array(range(1, n + 1))
    expected = np.linalg.inv(np.asarray(d))
    assert [math.copysign(1, x) for x in np.asarray(inv(d)).ravel()] == [math.copysign(1, x) for x in expected.ravel()]
    assert inv(d) == expected.tolist()


def test_operands_coerce_as_the_operators_do():
    assert solve([[2, 0], [0, 4]], [1, 1]) == (0.5, 0.25)
    assert solve([[2, 0], [0, 4]], [1j, 1]).dtype is complex
    assert solve(pn.identity(2, complex), [1, 2]).dtype is complex
    assert inv(((2, 0), (0, 4))) == ((0.5, 0.0), (0.0, 0.25))
    assert det(np.array([[1, 2], [3, 4]])) == -2.0
    assert det([[1j, 0], [0, 1j]]) == -1 + 0j
    with pytest.raises(TypeError):
        det("ab")


