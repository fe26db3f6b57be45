"""pebblenum.linalg (norm, det, inv, solve, LinAlgError) and outer, against
math.hypot bit for bit and NumPy."""

import importlib
import inspect
import math
import pickle
import subprocess
import sys
import warnings

import numpy as np
import pytest
from hypothesis import given, settings, strategies as st

import pebblenum as pn
import pebblenum.linalg
from pebblenum import linalg
from pebblenum.linalg import LinAlgError, det, inv, norm, solve

RNG = np.random.default_rng(28)
FUNCTIONS = {"norm": (1, 2), "det": (1, 1), "inv": (1, 1), "solve": (2, 2)}


def to_pn(a):
    return pn.array(a.tolist()) if a.size else pn.zeros(a.shape, {"i": int, "f": float, "c": complex}[a.dtype.kind])


def random_array(shape, kind):
    if kind == "i":
        return RNG.integers(-9, 10, size=shape)
    x = RNG.standard_normal(shape)
    return x + 1j * RNG.standard_normal(shape) if kind == "c" else x


def parts(values):
    for z in values:
        if isinstance(z, complex):
            yield z.real
            yield z.imag
        else:
            yield float(z)


# ---------------------------------------------------------------------------
# The submodule


def test_linalg_is_a_submodule_as_numpys_is():
    assert pebblenum.linalg is linalg is pn.linalg is sys.modules["pebblenum.linalg"]
    assert linalg.__name__ == "pebblenum.linalg"
    assert set(linalg.__all__) == {"norm", "det", "inv", "solve", "LinAlgError"}
    assert all(hasattr(linalg, name) for name in linalg.__all__)
    assert "linalg" not in pn.__all__ and "outer" in pn.__all__
    assert issubclass(LinAlgError, ValueError) and LinAlgError.__module__ == "pebblenum.linalg"
    for name in FUNCTIONS:
        assert getattr(linalg, name).__module__ == "pebblenum.linalg"


@pytest.mark.parametrize("statement", [
    "import pebblenum.linalg; print(pebblenum.linalg.norm([3, 4]))",
    "from pebblenum.linalg import norm; print(norm([3, 4]))",
    "from pebblenum import linalg; print(linalg.norm([3, 4]))",
    "import pebblenum.linalg as la, pickle; print(pickle.loads(pickle.dumps(la.norm))([3, 4]))",
])
def test_every_import_form_works_in_a_fresh_interpreter(statement):
    result = subprocess.run([sys.executable, "-c", statement], capture_output=True, text=True, timeout=60)
    assert result.returncode == 0, result.stderr
    assert result.stdout == "5.0\n"


def test_functions_and_errors_pickle_by_name():
    for f in [norm, det, inv, solve, pn.outer]:
        assert pickle.loads(pickle.dumps(f)) is f
    assert pickle.loads(pickle.dumps(LinAlgError)) is LinAlgError
    error = pickle.loads(pickle.dumps(LinAlgError("Singular matrix")))
    assert type(error) is LinAlgError and str(error) == "Singular matrix"


def test_the_import_system_finds_the_submodule():
    import importlib.util
    spec = importlib.util.find_spec("pebblenum.linalg")
    assert spec.name == "pebblenum.linalg" and spec.parent == "pebblenum" == linalg.__package__
    assert importlib.import_module("pebblenum.linalg") is linalg


def test_reloading_pebblenum_keeps_linalg():
    reloaded = importlib.reload(pn)
    assert reloaded.linalg is linalg is sys.modules["pebblenum.linalg"]
    assert reloaded.linalg.det([[1, 2], [3, 4]]) == -2.0


@pytest.mark.parametrize("function, signature", [
    (norm, "(a, axis=None, /)"), (det, "(a, /)"), (inv, "(a, /)"), (solve, "(a, b, /)"),
    (pn.outer, "(a, b, /)"),
])
def test_text_signatures(function, signature):
    assert str(inspect.signature(function)) == signature


@pytest.mark.parametrize("name", list(FUNCTIONS))
def test_wrong_calls_get_the_module_messages(name):
    function = getattr(linalg, name)
    fewest, most = FUNCTIONS[name]
    with pytest.raises(TypeError, match=rf"^{name}\(\) takes no keyword arguments$"):
        function(*[[1.0]] * fewest, x=1)
    with pytest.raises(TypeError, match=r"^function takes (exactly|at most) \d arguments? \(\d given\)$"):
        function(*[[1.0]] * (most + 1))
    with pytest.raises(TypeError, match=r"^function takes (exactly|at least) \d arguments? \(0 given\)$"):
        function()


# ---------------------------------------------------------------------------
# norm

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
    ([[1], [2, 3]], None, ValueError, None),
    ("ab", None, TypeError, None),
])
def test_norm_refuses(a, axis, error, message):
    with pytest.raises(error) as info:
        norm(a, axis)
    if message:
        assert str(info.value) == message


# ---------------------------------------------------------------------------
# det, inv, solve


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
    assert np.linalg.det(a) == 0.0
    assert det(m) == 0.0
    with pytest.raises(np.linalg.LinAlgError, match="^Singular matrix$"):
        np.linalg.inv(a)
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


# ---------------------------------------------------------------------------
# outer


@pytest.mark.parametrize("kinds", ["ii", "if", "fc", "ci", "ff"])
@pytest.mark.parametrize("shapes", [((3,), (4,)), ((2, 2), (3,)), ((), (2,)), ((0,), (3,)), ((2, 3), (1, 2, 2))])
def test_outer_agrees_with_numpy(shapes, kinds):
    a, b = random_array(shapes[0], kinds[0]), random_array(shapes[1], kinds[1])
    got = pn.outer(to_pn(a) if a.ndim else a.item(), to_pn(b))
    expected = np.outer(a, b)
    assert got.shape == expected.shape and got.dtype is {"i": int, "f": float, "c": complex}[expected.dtype.kind]
    assert got.tolist() == expected.tolist()


def test_outer_wraps_ints_and_keeps_special_values():
    assert pn.outer([2**62], [4, -1]) == ((0, -2**62),)
    assert np.isnan(np.asarray(pn.outer([math.inf], [0.0]))).all()
    assert pn.outer([1, 2], [[1], [2]]) == ((1, 2), (2, 4))


# ---------------------------------------------------------------------------
# References


M3 = pn.array([[2.0, 1.0, 0.0], [1.0, 3.0, 1.0], [0.0, 1.0, 4.0]])
M6 = pn.array((np.eye(6) * 3 + 1).tolist())
C2 = pn.array([[1j, 2], [3, 4]])

LEAK_CASES = [
    ("norm", lambda: norm(M3), None),
    ("norm-axis", lambda: norm(M3, 1), None),
    ("norm-list", lambda: norm([1, 2j]), None),
    ("norm-axis-out", lambda: norm(M3, 2), ValueError),
    ("det", lambda: det(M6), None),
    ("det-stack", lambda: det([M3, M3]), None),
    ("inv", lambda: inv(M3), None),
    ("inv-large", lambda: inv(M6), None),
    ("inv-singular", lambda: inv([[1, 1], [1, 1]]), LinAlgError),
    ("inv-singular-large", lambda: inv(pn.zeros((6, 6))), LinAlgError),
    ("solve", lambda: solve(C2, [1, 2]), None),
    ("solve-ints", lambda: solve([[1, 0], [0, 1]], [1, 2]), None),
    ("solve-large", lambda: solve(M6, pn.ones((2, 6, 3))), None),
    ("solve-mismatch", lambda: solve(M3, [1, 2]), ValueError),
    ("outer", lambda: pn.outer(M3, [1, 2]), None),
]


@pytest.mark.leak
@pytest.mark.parametrize("name, fn, raises", LEAK_CASES, ids=[c[0] for c in LEAK_CASES])
def test_no_leak(name, fn, raises, no_leak):
    no_leak(fn, M3, M6, C2, repeat=500, raises=raises)
