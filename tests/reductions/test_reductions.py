"""prod, min, max, argmin, argmax, mean, any and all, of all elements and
along each axis, against NumPy (and, for the reductions in index order,
against Python's own arithmetic in that order); their errors, and the array
methods that are module functions."""

import functools
import inspect
import math
import operator
import random

import numpy as np
import pytest

import pebblenum as pn

NAMES = ["sum", "prod", "min", "max", "argmin", "argmax", "mean", "any", "all"]
INF, NAN = math.inf, math.nan
SPECIAL_FLOATS = [NAN, INF, -INF, 0.0, -0.0, 1.5, -2.5, 1e308, -1e-310]
SPECIAL_INTS = [0, 1, -1, 2**63 - 1, -2**63, 2**32 + 7, -3]


def same(x, y):
    """Equal as numbers (zeros of either sign alike), NaN where NaN, and of one type."""
    if isinstance(x, pn.ndarray):
        if isinstance(y, pn.ndarray):
            y = np.asarray(y)
        assert isinstance(y, np.ndarray)
        assert x.shape == y.shape
        assert x.dtype is {"i": int, "f": float, "c": complex, "b": int}[y.dtype.kind]
        return all(same(p, q) for p, q in zip(x.flatten().tolist(), y.ravel().tolist()))
    if isinstance(y, (np.generic,)):
        y = y.item()
    if type(x) is not type(y):
        return False
    if isinstance(x, complex):
        return same(x.real, y.real) and same(x.imag, y.imag)
    if isinstance(x, float) and math.isnan(x):
        return math.isnan(y)
    return x == y


def in_order(function, values, start):
    return functools.reduce(function, values[1:], start(values[0]))


def wrap(n):
    return (n + 2**63) % 2**64 - 2**63


def ordered_oracle(name, a, axis):
    """prod and mean in index order, as Python's arithmetic gives them."""
    if axis is not None and a.ndim > 1:
        moved = np.moveaxis(a, axis, -1)
        outer = moved.shape[:-1]
        rows = [ordered_oracle(name, moved[index], None) for index in np.ndindex(outer)]
        kind = "f" if name == "mean" and a.dtype.kind == "i" else a.dtype.kind
        return np.array(rows, dtype={"i": np.int64, "f": np.float64, "c": np.complex128}[kind]).reshape(outer)
    values = a.ravel().tolist()
    kind = a.dtype.kind
    if name == "prod":
        if not values:
            return {"i": 1, "f": 1.0, "c": 1 + 0j}[kind]
        product = in_order(operator.mul, values, lambda v: v)
        return wrap(product) if kind == "i" else product
    if not values:
        return complex(NAN, NAN) if kind == "c" else NAN
    total = in_order(operator.add, values, complex if kind == "c" else float)
    if kind == "c":
        return complex(total.real / len(values), total.imag / len(values))
    return total / len(values)


def numpy_oracle(name, a, axis):
    with np.errstate(all="ignore"):
        result = getattr(np, name)(a, axis=axis)
    if name in ("any", "all") and isinstance(result, np.ndarray):
        result = result.astype(np.int64)
    return result


def expected(name, a, axis):
    if name in ("prod", "mean"):
        return ordered_oracle(name, a, axis)
    return numpy_oracle(name, a, axis)


def random_array(rng, kind, shape):
    size = math.prod(shape)
    if kind == "i":
        values = [rng.choice(SPECIAL_INTS) if rng.random() < 0.3 else rng.randint(-9, 9) for _ in range(size)]
        return np.array(values, dtype=np.int64).reshape(shape)
    if kind == "f":
        values = [rng.choice(SPECIAL_FLOATS) if rng.random() < 0.1 else rng.randint(-4, 4) / 2 for _ in range(size)]
        return np.array(values, dtype=np.float64).reshape(shape)
    parts = [complex(rng.randint(-3, 3), rng.randint(-3, 3)) for _ in range(size)]
    for i in range(size):
        if rng.random() < 0.05:
            parts[i] = complex(rng.choice([NAN, 1.0]), rng.choice([NAN, -1.0, 0.0]))
    return np.array(parts, dtype=np.complex128).reshape(shape)


def random_shape(rng):
    ndim = rng.choice([0, 1, 1, 2, 2, 3, 4])
    return tuple(rng.choice([0, 1, 2, 3, 5]) if rng.random() < 0.15 else rng.randint(1, 5) for _ in range(ndim))


def outcome(function, *args):
    try:
        return function(*args)
    except ValueError as error:
        return ValueError


@pytest.mark.parametrize("name", NAMES)
@pytest.mark.parametrize("kind", ["i", "f", "c"])
def test_reductions_agree_with_numpy_on_random_arrays(name, kind):
    rng = random.Random(f"{name}{kind}")
    for _ in range(150):
        a = random_array(rng, kind, random_shape(rng))
        for axis in [None, *range(-a.ndim, a.ndim)]:
            got = outcome(getattr(pn, name), pn.array(a), axis)
            if name in ("sum", "prod", "mean", "any", "all"):
                want = expected(name, a, axis)
                if name == "sum" and kind == "f":
                    assert got is ValueError or type(got) in (float, pn.ndarray_float)
                    continue  # NumPy sums pairwise
            else:
                want = outcome(numpy_oracle, name, a, axis)
            if want is ValueError or got is ValueError:
                assert got is want, (a, axis)
            else:
                assert same(got, want), (name, a.tolist(), axis, got, want)


@pytest.mark.parametrize("values", [
    [1 + 2j, 1 + 1j, 1 + 3j, 0 + 9j, 0 + 9j, 2 - 5j],
    [complex(1, NAN), 5, complex(NAN, 0)],
    [3, complex(NAN, 1), 7j],
    [1j, -1j, 0j, -0.0 + 1j],
])
def test_complex_order_is_lexicographic_with_nan_first(values):
    a = np.array(values)
    for name in ["min", "max", "argmin", "argmax"]:
        assert same(getattr(pn, name)(pn.array(values)), getattr(np, name)(a)), name


def test_complex_prod_is_in_index_order():
    values = [1 + 2j, -3 + 0.5j, 2j, 0.25 - 1j]
    assert pn.prod(values) == functools.reduce(operator.mul, values)
    assert pn.prod(pn.array([values, values]), 0).tolist() == [v * v for v in values]


@pytest.mark.parametrize("name, values, result", [
    ("prod", [2**62, 4], 0),
    ("prod", [-2**63, -1], -2**63),
    ("prod", [3.0, 1e308, 10.0], INF),
    ("mean", [2**63 - 1, 2**63 - 1], float(2**63 - 1)),
    ("mean", [0.1, 0.2, 0.3], (0.1 + 0.2 + 0.3) / 3),
    ("mean", [], NAN),
    ("mean", pn.zeros(0, complex), complex(NAN, NAN)),
    ("prod", [], 1.0),
    ("prod", pn.zeros(0, int), 1),
    ("prod", pn.zeros((0, 2)), 1.0),
    ("any", [], False),
    ("all", [], True),
    ("any", [0.0, -0.0], False),
    ("any", [0.0, NAN], True),
    ("all", [1j, 0], False),
    ("all", [NAN, -1, INF], True),
    ("min", [0, 1], 0),
    ("max", [1.0, NAN, INF], NAN),
    ("min", [-INF, NAN], NAN),
    ("min", 5.5, 5.5),
    ("argmax", [[1, 9], [9, 2]], 1),
    ("argmin", [NAN, NAN, -INF], 0),
    ("argmin", [1.0, -INF, NAN, NAN], 2),
    ("argmax", 3, 0),
    ("mean", 3, 3.0),
])
def test_reduction_cases(name, values, result):
    got = getattr(pn, name)(values)
    assert same(got, result), got


@pytest.mark.parametrize("name", ["min", "max", "argmin", "argmax"])
def test_empty_operands_are_refused_where_numpy_refuses_them(name):
    words = {"min": "reduction operation minimum", "max": "reduction operation maximum",
             "argmin": "get argmin", "argmax": "get argmax"}[name]
    function = getattr(pn, name)
    for a, axis in [([], None), (pn.zeros((0, 3)), None), (pn.zeros((0, 3)), 0), (pn.zeros((2, 0), complex), -1), (pn.zeros((0, 0)), 1)]:
        with pytest.raises(ValueError, match=words):
            function(a, axis)
        with pytest.raises(ValueError):
            getattr(np, name)(np.asarray(a), axis=axis)
    # Rows of something make no results of none: NumPy's as well.
    assert function(pn.zeros((0, 3)), 1).shape == (0,)
    assert function(pn.zeros((0, 3)), 1).dtype is (int if name.startswith("arg") else float)
    assert np.asarray(getattr(np, name)(np.zeros((0, 3)), axis=1)).shape == (0,)
    with pytest.raises(ValueError):
        function(pn.zeros((0, 3)), 0)


@pytest.mark.parametrize("name", ["any", "all"])
def test_any_and_all_give_bools_and_along_an_axis_ints(name):
    function = getattr(pn, name)
    assert function([[0, 2], [0, 0]]) is (name == "any")
    assert function(pn.array([0j, 1j])) is (name == "any")
    along = function(pn.array([[0.0, 2], [NAN, 1]]), 1)
    assert type(along) is pn.ndarray_int
    assert along.tolist() == ([1, 1] if name == "any" else [0, 1])
    assert along == tuple(np.asarray(getattr(np, name)(np.array([[0.0, 2], [NAN, 1]]), axis=1)).tolist())


@pytest.mark.parametrize("name", NAMES)
def test_arguments_and_their_errors(name):
    function = getattr(pn, name)
    m = pn.array([[1, 2], [3, 4]])
    for axis in [True, False]:
        with pytest.raises(TypeError, match="not a bool"):
            function(m, axis)
        with pytest.raises(TypeError, match="not a bool"):
            getattr(m, name)(axis)
    with pytest.raises(TypeError):
        getattr(np, name)(np.asarray(m), True)
    for axis in [2, -3, 2**70]:
        with pytest.raises((ValueError, OverflowError)):
            function(m, axis)
    with pytest.raises(ValueError, match="Axis 0 is out of bounds for array of dimension 0"):
        function(5, 0)
    with pytest.raises(TypeError, match="takes no keyword arguments"):
        function(m, axis=0)
    with pytest.raises(TypeError, match=r"function takes at most 2 arguments \(3 given\)"):
        function(m, 0, 0)
    with pytest.raises(TypeError, match=r"function takes at least 1 argument \(0 given\)"):
        function()
    with pytest.raises(TypeError, match=r"function takes at most 1 argument \(2 given\)"):
        getattr(m, name)(0, 0)
    with pytest.raises(TypeError):
        function(m, 1.0)
    with pytest.raises(TypeError):
        function(m, "0")

    class Crasher:
        def __index__(self):
            raise ZeroDivisionError

    with pytest.raises(ZeroDivisionError):
        function(m, Crasher())
    with pytest.raises(TypeError):
        function([1, None])
    # An object with __index__ is an axis, as an int is.

    class Axis:
        def __index__(self):
            return 1

    assert function(m, Axis()) == function(m, 1)
    assert function(m, np.int64(-1)) == function(m, 1)


@pytest.mark.parametrize("name", NAMES)
def test_methods_are_the_module_functions(name):
    function = getattr(pn, name)
    rng = random.Random(name)
    for kind in "ifc":
        for _ in range(20):
            a = pn.array(random_array(rng, kind, random_shape(rng)))
            for axis in [None, *range(-a.ndim, a.ndim)]:
                method = getattr(a, name)
                want = outcome(function, a, axis)
                got = outcome(method, axis) if axis is not None else outcome(method)
                assert same(got, want) if not isinstance(got, type) else got is want


@pytest.mark.parametrize("name", NAMES + ["dot", "conj", "copy", "item", "clip"])
def test_methods_have_signatures(name):
    for cls in [pn.ndarray_int, pn.ndarray_float, pn.ndarray_complex]:
        signature = inspect.signature(getattr(cls, name))
        assert list(signature.parameters)[0] == "self"
    if hasattr(pn, name):
        assert list(inspect.signature(getattr(pn, name)).parameters)[0] in ("a", "x")


def test_builtin_names_stay_out_of_all():
    for name in ["min", "max", "any", "all"]:
        assert name not in pn.__all__
        assert callable(getattr(pn, name))
        assert getattr(pn, name).__name__ == name
    for name in ["prod", "argmin", "argmax", "mean"]:
        assert name in pn.__all__
    space = {}
    exec("from pebblenum import *", space)
    assert "min" not in space and "prod" in space


def test_python_min_of_a_matrix_is_no_longer_the_only_way():
    m = pn.array([[3, 1], [0, 9]])
    assert min(m) == pn.array([0, 9])  # the builtin compares rows
    assert pn.min(m) == 0 and m.min() == 0


# ---------------------------------------------------------------------------
# The other methods

def test_dot_conj_copy_clip_methods():
    a, b = pn.array([[1, 2], [3, 4]]), pn.array([1.5, -1])
    assert a.dot(b) == pn.dot(a, b)
    assert a.dot([1, 1]) == (3, 7)
    c = pn.array([1 + 2j, -3j])
    assert c.conj() == (1 - 2j, 3j) and a.conj() == a
    for x in [a, c, pn.array(2.5), pn.zeros((0, 2))]:
        assert x.copy() is x
    assert a.clip(2, 3.5) == pn.clip(a, 2, 3.5)
    assert type(a.clip(2, 3.5)) is pn.ndarray_float
    with pytest.raises(TypeError):
        a.clip(1)
    with pytest.raises(TypeError):
        a.copy(1)
    with pytest.raises(ValueError):
        a.dot([1, 2, 3])


def test_clip_of_ints_by_numbers_takes_the_wider_type_of_either_bound():
    result = pn.clip(pn.array([1, 2, 3]), 0, 2.5)
    assert type(result) is pn.ndarray_float
    assert result.tolist() == [1.0, 2.0, 2.5]
    assert pn.clip(pn.array([1, 2, 3]), 1.5, 2).tolist() == [1.5, 2.0, 2.0]
    assert pn.clip(pn.array([1, 2, 3]), 0, 2j).tolist() == np.clip(np.array([1, 2, 3]), 0, 2j).tolist()
    assert pn.array([1, 2, 3]).clip(0, 2.5) == result


@pytest.mark.parametrize("a", [
    np.array(7), np.array([1.5, -2]), np.arange(12).reshape(3, 4), np.array([[[1j, 2], [3, 4]]]),
])
def test_item_as_numpy(a):
    p = pn.array(a)
    for i in range(-a.size, a.size):
        assert same(p.item(i), a.item(i))
    for index in np.ndindex(a.shape):
        assert same(p.item(*index) if index else p.item(), a.item(*index))
        assert same(p.item(index), a.item(index))
    if a.size == 1:
        assert same(p.item(), a.item())
    else:
        with pytest.raises(ValueError, match="size 1"):
            p.item()
    with pytest.raises(IndexError):
        p.item(a.size)
    with pytest.raises(IndexError):
        p.item(-a.size - 1)


def test_item_errors():
    m = pn.array([[1, 2], [3, 4]])
    assert m.item(np.int64(3)) == 4
    with pytest.raises(IndexError):
        m.item(0, 2)
    with pytest.raises(IndexError):
        m.item(0, 0, 0)
    with pytest.raises(IndexError):
        m.item((1,))
    with pytest.raises(IndexError):
        m.item(*([0] * 20))
    with pytest.raises(TypeError):
        m.item(1.0)

    class Crasher:
        def __index__(self):
            raise ZeroDivisionError

    with pytest.raises(ZeroDivisionError):
        m.item(Crasher())
    with pytest.raises(ZeroDivisionError):
        m.item(0, Crasher())
    with pytest.raises(ZeroDivisionError):
        m.item((Crasher(), 0))


@pytest.mark.parametrize("name", NAMES + ["clip"])
def test_numpy_functions_reach_the_methods_with_their_keywords(name):
    # NumPy's functions call the method of an array that is not theirs with
    # axis=, out=None and (sum, prod, mean) dtype=None.
    m = pn.array([[1.5, -2.0], [3.0, 0.0]])
    args = (0, 2) if name == "clip" else ()
    want = getattr(np, name)(np.asarray(m), *args)
    got = getattr(np, name)(m, *args)
    assert np.asarray(got).tolist() == np.asarray(want).tolist()
    if name != "clip":
        assert np.asarray(getattr(np, name)(m, axis=1)).tolist() == np.asarray(
            getattr(np, name)(np.asarray(m), axis=1)).tolist()
        assert same(getattr(m, name)(axis=-1), getattr(m, name)(-1))
        with pytest.raises(TypeError, match="axis"):
            getattr(m, name)(0, axis=0)
        with pytest.raises(TypeError, match="keepdims"):
            getattr(m, name)(keepdims=True)
    with pytest.raises(TypeError, match="only None"):
        getattr(m, name)(*args, out=np.zeros(2))
    if name in ("sum", "prod", "mean"):
        assert same(getattr(m, name)(dtype=None), getattr(m, name)())
        with pytest.raises(TypeError, match="only None"):
            getattr(m, name)(dtype=float)
    elif name != "clip":
        with pytest.raises(TypeError, match="dtype"):
            getattr(m, name)(dtype=None)


@pytest.mark.parametrize("function", [pn.concatenate, pn.stack])
def test_the_joining_functions_refuse_a_bool_axis_too(function):
    m = pn.array([[1, 2], [3, 4]])
    for axis in [True, False]:
        with pytest.raises(TypeError, match="not a bool"):
            function([m, m], axis)
    # NumPy's concatenate refuses it; its stack takes it as an int, which here is refused alike.
    with pytest.raises(TypeError):
        np.concatenate([np.asarray(m)] * 2, True)
    assert function([m, m], 1) == getattr(np, function.__name__)([np.asarray(m)] * 2, 1).tolist()
    assert function([m, m]) == function([m, m], 0)
