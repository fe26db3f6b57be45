"""maximum, minimum, clip, sqrt, power, matmul, cross and sum: against NumPy
where the two agree, against their definitions element for element where
they do not, with their errors and the element types of their results.
"""

import ctypes
import ctypes.util
import functools
import math
import operator
import random

import numpy as np
import pytest

import pebblenum as pn
from tests.support.arith_util import assert_same
from tests.support.numberlike import Failing, IndexOnly, RaisingNumber
from tests.support.plain_loops import same_bits
from tests.support.random_operands import (COMPLEX_SPECIALS, LENGTHS, NUMPY_TYPE, SPECIALS, as_pn, per_matrix,
                                           random_array, random_values)


INF, NAN = math.inf, math.nan
I64_MIN, I64_MAX = -2**63, 2**63 - 1


libm = ctypes.CDLL(ctypes.util.find_library("m"))
libm.pow.restype = ctypes.c_double
libm.pow.argtypes = [ctypes.c_double, ctypes.c_double]


def c_pow(x, y):
    """C's pow, which float power must give element for element."""
    return libm.pow(float(x), float(y))


def bytes_of(result, kind):
    if isinstance(result, (int, float, complex)):
        return np.array([result], dtype=NUMPY_TYPE[kind]).tobytes()
    return memoryview(result).tobytes()


def same(result, expected):
    """result, a pebblenum result, equals the NumPy array or number expected
    in type, shape and every bit (but NaN payloads)."""
    if isinstance(expected, np.ndarray) and expected.ndim > 0:
        assert not isinstance(result, (int, float, complex)), result
        assert tuple(result.shape) == expected.shape
        kind = {np.dtype(np.int64): int, np.dtype(np.float64): float, np.dtype(np.complex128): complex}[expected.dtype]
        assert result.dtype is kind
        got = memoryview(result).tobytes()
        want = np.ascontiguousarray(expected).tobytes()
    else:
        if isinstance(expected, np.ndarray):
            expected = expected.item()
        elif isinstance(expected, np.generic):
            expected = expected.item()
        assert type(result) is type(expected), (result, expected)
        kind = type(expected)
        got, want = bytes_of(result, kind), bytes_of(expected, kind)
    if kind is int:
        assert got == want, (result, expected)
    else:
        assert same_bits(got, want), (result, expected)


SHAPE_PAIRS = [((), ()), ((3,), ()), ((), (2, 2)), ((3,), (3,)), ((2, 3), (3,)), ((2, 1), (1, 4)),
               ((4, 1, 3), (2, 1)), ((0,), (1,)), ((2, 0), (2, 1)), ((1, 1, 1, 5), (5,))]
KIND_PAIRS = [(int, int), (int, float), (float, int), (float, float), (complex, float), (int, complex),
              (complex, complex)]


def numpy_quietly(fn, *args):
    with np.errstate(all="ignore"):
        return fn(*args)


# ---------------------------------------------------------------------------
# maximum and minimum


def defined_maximum(a, b):
    """where(a >= b, a, b) where neither is NaN, else the NaN: the first operand wins ties."""
    a, b = np.broadcast_arrays(a, b)
    if a.dtype.kind == "c":
        return np.maximum(a, b)  # NumPy's complex order keeps the first on ties too
    return np.where((a >= b) | (a != a), a, b)


def defined_minimum(a, b):
    a, b = np.broadcast_arrays(a, b)
    if a.dtype.kind == "c":
        return np.minimum(a, b)
    return np.where((a <= b) | (a != a), a, b)


def common(a, b):
    t = np.result_type(a, b)
    return np.asarray(a, dtype=t), np.asarray(b, dtype=t)


@pytest.mark.parametrize("function, defined", [(pn.maximum, defined_maximum), (pn.minimum, defined_minimum)],
                         ids=["maximum", "minimum"])
@pytest.mark.parametrize("kinds", KIND_PAIRS, ids=str)
@pytest.mark.parametrize("shapes", SHAPE_PAIRS, ids=str)
def test_maximum_minimum_by_definition(function, defined, kinds, shapes):
    rng = random.Random(str((kinds, shapes)))
    a = random_array(rng, kinds[0], shapes[0], 0.5)
    b = random_array(rng, kinds[1], shapes[1], 0.5)
    expected = defined(*common(a, b))
    same(function(as_pn(a), as_pn(b)), np.array(expected) if expected.ndim else expected[()])


@pytest.mark.parametrize("function, numpy_function", [(pn.maximum, np.maximum), (pn.minimum, np.minimum)],
                         ids=["maximum", "minimum"])
@pytest.mark.parametrize("kind", [int, float, complex])
def test_maximum_minimum_like_numpy_on_every_pair_of_specials(function, numpy_function, kind):
    specials = SPECIALS[kind]
    a = np.array([x for x in specials for _ in specials], dtype=NUMPY_TYPE[kind])
    b = np.array([y for _ in specials for y in specials], dtype=NUMPY_TYPE[kind])
    expected = numpy_function(a, b)
    got = function(as_pn(a), as_pn(b))
    if kind is float:
        # NumPy keeps the second of two equal zeros, the definition the first.
        zeros = (a == 0) & (b == 0)
        expected = np.where(zeros, a, expected)
    same(got, expected)


def test_maximum_of_equal_zeros_follows_the_first_operand():
    assert math.copysign(1, pn.maximum(-0.0, 0.0)) == -1
    assert math.copysign(1, pn.maximum(0.0, -0.0)) == 1
    assert math.copysign(1, pn.minimum(0.0, -0.0)) == 1
    assert math.copysign(1, pn.minimum(-0.0, 0.0)) == -1
    assert_same(pn.maximum(pn.array([-0.0, 0.0]), 0.0), pn.array([-0.0, 0.0]))


def test_maximum_gives_the_nan():
    assert math.isnan(pn.maximum(NAN, 1.0)) and math.isnan(pn.maximum(1.0, NAN))
    assert math.isnan(pn.minimum(-INF, NAN))
    # The point of a program that reached for max(a, b), which compares like tuples.
    a, b = pn.array([0.894, 6.6e-05, 0.447]), pn.array([0.1, 1.0, 0.2])
    assert_same(pn.maximum(a, b), pn.array([0.894, 1.0, 0.447]))


@pytest.mark.parametrize("function", [pn.maximum, pn.minimum])
@pytest.mark.parametrize("x, y", [(1, 2), (2.5, 1), (1j, 1), (True, 2)])
def test_maximum_minimum_of_numbers_are_numbers(function, x, y):
    result = function(x, y)
    assert type(result) is type(pn.add(x, y))


# ---------------------------------------------------------------------------
# clip


CLIP_SHAPES = [((), (), ()), ((3,), (), ()), ((3,), (3,), (3,)), ((2, 3), (3,), ()), ((2, 1), (1, 3), (2, 1)),
               ((3,), (), (2, 1)), ((0, 3), (), (3,)), ((), (2,), ())]
CLIP_KINDS = [(int, int, int), (float, float, float), (int, float, int), (float, int, int), (int, int, complex),
              (complex, float, float)]


@pytest.mark.parametrize("kinds", CLIP_KINDS, ids=str)
@pytest.mark.parametrize("shapes", CLIP_SHAPES, ids=str)
def test_clip_is_minimum_of_maximum(kinds, shapes):
    rng = random.Random(str((kinds, shapes)))
    a, lo, hi = (random_array(rng, kind, shape, 0.4) for kind, shape in zip(kinds, shapes))
    expected = pn.minimum(pn.maximum(as_pn(a), as_pn(lo)), as_pn(hi))
    assert_same(pn.clip(as_pn(a), as_pn(lo), as_pn(hi)), expected)
    # and NumPy's clip agrees but on the sign of equal zeros
    with np.errstate(all="ignore"):
        reference = np.clip(*np.broadcast_arrays(*(np.asarray(x, np.result_type(a, lo, hi)) for x in (a, lo, hi))))
    if kinds[0] is not complex and not isinstance(expected, complex):
        np.testing.assert_array_equal(np.asarray(expected), reference)


def test_clip_broadcasts_all_three():
    assert_same(pn.clip([[1], [5]], [0, 2, 4], [[3], [4]]), pn.array([[1, 2, 3], [4, 4, 4]]))
    assert_same(pn.clip(5, 0, [1, 9]), pn.array([1, 5]))
    assert_same(pn.clip(5, 0, 3), 3)
    assert_same(pn.clip(-0.0, 0.0, 1.0), -0.0)
    assert_same(pn.clip([2.0, NAN], 0.0, 1.0), pn.array([1.0, NAN]))
    assert_same(pn.clip([2, -5, 0], 0.5, 1), pn.array([1.0, 0.5, 0.5]))
    # a lower bound above the upper gives the upper, as in NumPy
    assert_same(pn.clip([0, 5, 10], 6, 4), pn.array([4, 4, 4]))


def test_clip_broadcast_error():
    with pytest.raises(ValueError, match=r"^Operands could not be broadcast together"):
        pn.clip([1, 2, 3], [1, 2], 0)
    with pytest.raises(ValueError, match=r"^Operands could not be broadcast together"):
        pn.clip([1, 2, 3], 0, [1, 2])


# ---------------------------------------------------------------------------
# sqrt


@pytest.mark.parametrize("kind", [int, float, complex])
@pytest.mark.parametrize("shape", [(), (3,), (2, 3), (0,), (40,)])
def test_sqrt_like_numpy(kind, shape):
    rng = random.Random(str((kind, shape)))
    a = random_array(rng, kind, shape, 0.5)
    if kind is int:
        expected = numpy_quietly(np.sqrt, a.astype(np.float64))
    else:
        expected = numpy_quietly(np.sqrt, a)
    same(pn.sqrt(as_pn(a)), expected)


def test_sqrt_of_every_complex_special_like_numpy():
    a = np.array(COMPLEX_SPECIALS + [complex(-4, 0), complex(-4, -0.0), complex(-INF, 1), complex(-INF, NAN)])
    same(pn.sqrt(as_pn(a)), numpy_quietly(np.sqrt, a))


def test_sqrt_results():
    assert_same(pn.sqrt(4), 2.0)
    assert_same(pn.sqrt(-0.0), -0.0)
    assert math.isnan(pn.sqrt(-1.0))
    assert math.isnan(pn.sqrt(-4))
    assert_same(pn.sqrt(-4 + 0j), 2j)
    assert_same(pn.sqrt([4, 9]), pn.array([2.0, 3.0]))
    assert_same(pn.sqrt([2**53 + 1]), pn.array([math.sqrt(2.0**53)]))


# ---------------------------------------------------------------------------
# power


POWER_FLOATS = [0.0, -0.0, 1.0, -1.0, 2.0, -2.0, 0.5, -0.5, 3.0, 1e-300, 1e300, INF, -INF, NAN, 2.5, -3.0, 1 / 3]


def test_float_power_is_c_pow_on_every_pair_of_specials():
    xs = [x for x in POWER_FLOATS for _ in POWER_FLOATS]
    ys = [y for _ in POWER_FLOATS for y in POWER_FLOATS]
    got = pn.power(pn.array(xs), pn.array(ys))
    expected = np.array([c_pow(x, y) for x, y in zip(xs, ys)])
    same(got, expected)


@pytest.mark.parametrize("n", LENGTHS)
@pytest.mark.parametrize("kinds", [(float, float), (int, float), (float, int)], ids=str)
def test_float_power_is_c_pow_element_by_element(n, kinds):
    rng = random.Random(n)
    xs = random_values(rng, kinds[0], n)
    ys = [rng.uniform(-4, 4) if kinds[1] is float else rng.randrange(-40, 40) for _ in range(n)]
    if kinds[0] is int:
        xs = [x % 1000 - 500 for x in xs]
    expected = np.array([c_pow(x, y) for x, y in zip(xs, ys)])
    same(pn.power(pn.array(xs), pn.array(ys)), expected)
    same(pn.array(xs) ** pn.array(ys), expected)
    # an exponent or a base that is a number
    same(pn.array(xs) ** 2.0, np.array([c_pow(x, 2.0) for x in xs]))
    same(1.5 ** pn.array(ys), np.array([c_pow(1.5, y) for y in ys]))


def test_float_power_is_python_power_where_that_is_a_float():
    rng = random.Random(5)
    for _ in range(2000):
        x, y = rng.uniform(0, 10), rng.uniform(-30, 30)
        assert_same(pn.power(x, y), x ** y)
        assert_same(pn.array([x]) ** y, pn.array([x ** y]))
    x = pn.array([rng.uniform(-3, 3) for _ in range(1000)])
    assert_same(x ** 2, pn.array([v ** 2 for v in x]))
    assert_same(x ** 2.0, pn.array([v ** 2.0 for v in x]))


def test_float_power_special_results():
    assert math.isnan(pn.power(-8.0, 1 / 3))
    assert pn.power(0.0, -1.0) == INF
    assert_same(pn.power(-0.0, -1.0), -INF)
    assert pn.power(10.0, 400) == INF
    assert pn.power(NAN, 0.0) == 1.0
    assert pn.power(1.0, NAN) == 1.0


@pytest.mark.parametrize("shapes", SHAPE_PAIRS, ids=str)
def test_int_power_wraps_like_numpy(shapes):
    rng = random.Random(str(shapes))
    a = random_array(rng, int, shapes[0], 0.5)
    b = np.array([rng.choice((0, 1, 2, 3, 63, 64, 65, 2**62, I64_MAX, rng.randrange(0, 200)))
                  for _ in range(math.prod(shapes[1]))], dtype=np.int64).reshape(shapes[1])
    same(pn.power(as_pn(a), as_pn(b)), np.power(a, b))


def test_int_power_results():
    assert_same(pn.power(2, 10), 1024)
    assert_same(pn.power(2, 63), I64_MIN)
    assert_same(pn.power(2, 64), 0)
    assert_same(pn.power(3, 0), 1)
    assert_same(pn.power(0, 0), 1)
    assert_same(pn.power(-1, I64_MAX), -1)
    assert_same(pn.array([2, 3]) ** 2, pn.array([4, 9]))
    assert_same(2 ** pn.array([0, 1, 62]), pn.array([1, 2, 2**62]))
    assert_same(pn.array([4]) ** 0.5, pn.array([2.0]))


@pytest.mark.parametrize("a, b", [
    (2, -1), (1, -1), (0, -1), ([1, 2, 3], [1, 2, -3]), (pn.array([2] * 100), [-1] * 100),
    (pn.array(list(range(50))), -2), (pn.array([[1, 2], [3, 4]]), [[0, 1], [-1, 1]])],
    ids=repr)
def test_integers_to_negative_integer_powers_are_refused(a, b):
    with pytest.raises(ValueError) as info:
        pn.power(a, b)
    assert str(info.value) == "Integers to negative integer powers are not allowed."
    with pytest.raises(ValueError, match="^Integers to negative integer powers are not allowed.$"):
        pn.array(a) ** b


def test_negative_integer_exponent_of_no_elements_is_no_error():
    assert_same(pn.power(pn.zeros(0, int), -1), pn.zeros(0, int))
    # a float base or exponent is no integer power
    assert_same(pn.power(2.0, -1), 0.5)
    assert_same(pn.power(2, -1.0), 0.5)


@pytest.mark.parametrize("shapes", SHAPE_PAIRS[:6], ids=str)
@pytest.mark.parametrize("kinds", [(complex, complex), (complex, float), (float, complex), (complex, int)],
                         ids=str)
def test_complex_power_like_numpy(shapes, kinds):
    rng = random.Random(str((shapes, kinds)))
    a = random_array(rng, kinds[0], shapes[0], 0.3)
    if kinds[1] is int:
        b = np.array([rng.randrange(-120, 120) for _ in range(math.prod(shapes[1]))],
                     dtype=np.int64).reshape(shapes[1])
    else:
        b = random_array(rng, kinds[1], shapes[1], 0.3)
    x, y = common(a, b)
    expected = numpy_quietly(np.power, x, y)
    same(pn.power(as_pn(a), as_pn(b)), expected)


def test_complex_power_of_every_pair_of_specials_like_numpy():
    values = COMPLEX_SPECIALS + [2 + 0j, -1 + 0j, 0.5j, 3 + 0j, -2 + 0j, 100 + 0j, 1.5 + 0j, -99 + 0j]
    a = np.array([x for x in values for _ in values])
    b = np.array([y for _ in values for y in values])
    same(pn.power(as_pn(a), as_pn(b)), numpy_quietly(np.power, a, b))


def test_power_operators():
    a = pn.array([1.5, 2.0])
    assert_same(a ** 2, pn.power(a, 2))
    assert_same(2 ** a, pn.power(2, a))
    assert_same([1, 2] ** pn.array([2, 3]), pn.array([1, 8]))
    assert_same(pow(a, 2), pn.power(a, 2))
    assert_same(pn.array(3) ** 2, 9)
    x = a
    x **= 2
    assert_same(x, pn.array([2.25, 4.0]))
    assert_same(a, pn.array([1.5, 2.0]))


@pytest.mark.parametrize("args", [(pn.array([2]), 3, 5), (pn.array([2]), pn.array([3]), 5),
                                  (2, pn.array([3]), 5), (2, 3, pn.array([5]))], ids=repr)
def test_power_with_a_modulus_is_refused(args):
    with pytest.raises(TypeError, match=r"unsupported operand type\(s\) for \*\* or pow\(\)"):
        pow(*args)


# ---------------------------------------------------------------------------
# matmul


MATMUL_SHAPES = [
    ((3,), (3,)), ((2, 3), (3,)), ((3,), (3, 4)), ((2, 3), (3, 4)), ((3, 3), (3, 3)), ((4, 4), (4,)),
    ((5, 2, 3), (3, 4)), ((2, 3), (5, 3, 4)), ((5, 1, 2, 3), (4, 3, 2)), ((3,), (5, 3, 4)), ((5, 2, 3), (3,)),
    ((0, 2, 3), (3, 4)), ((2, 0), (0, 3)), ((2, 3, 0), (2, 0, 4)), ((1, 2, 3), (7, 3, 1)), ((0,), (0,)),
    ((3, 1, 1), (1, 1, 4)), ((2, 40), (40, 9)), ((6, 50, 3), (3, 50)), ((2, 2, 40, 40), (40, 40)),
    ((3, 33), (33,)), ((1,) * 14 + (2, 3), (3, 2)), ((1,) * 14 + (2, 3), (1,) * 13 + (2, 3, 2)),
]


@pytest.mark.parametrize("kinds", [(int, int), (float, float), (int, float), (complex, float)], ids=str)
@pytest.mark.parametrize("shapes", MATMUL_SHAPES, ids=str)
def test_matmul_is_dot_matrix_by_matrix(shapes, kinds):
    rng = random.Random(str((shapes, kinds)))
    a = random_array(rng, kinds[0], shapes[0], 0.05)
    b = random_array(rng, kinds[1], shapes[1], 0.05)
    got = pn.matmul(as_pn(a), as_pn(b))
    expected = per_matrix(*common(a, b))
    assert_same(got, expected)
    assert_same(as_pn(a) @ as_pn(b), expected)
    x, y = common(a, b)
    reference = numpy_quietly(np.matmul, x, y)
    assert np.asarray(got).shape == reference.shape
    if kinds == (int, int):
        same(got, reference)  # integer products wrap alike in any order
    else:
        with np.errstate(all="ignore"):
            ok = np.isclose(np.asarray(got), reference, equal_nan=True) | ~np.isfinite(reference)
        assert ok.all()


def test_matmul_of_matrices_and_vectors_is_dot_bit_for_bit():
    rng = random.Random(1)
    for shapes in [((7, 50), (50, 9)), ((50,), (50,)), ((3, 3), (3,)), ((9, 70), (70,)), ((2,), (2, 5)),
                   ((64, 64), (64, 64)), ((5, 100), (100, 33))]:
        a, b = (random_array(rng, float, s, 0.01) for s in shapes)
        assert_same(as_pn(a) @ as_pn(b), pn.dot(as_pn(a), as_pn(b)))


def test_matmul_stacks_of_3x3():
    rng = random.Random(2)
    r = random_array(rng, float, (500, 3, 3), 0)
    v = random_array(rng, float, (500, 3), 0)
    got = as_pn(r) @ as_pn(v[..., np.newaxis])
    for i in range(0, 500, 37):
        assert_same(pn.array(np.asarray(got)[i]), pn.dot(as_pn(r[i]), as_pn(v[i][:, np.newaxis])))


def test_matmul_operands_are_coerced_like_other_operators():
    m = pn.array([[1, 2], [3, 4]])
    assert_same(m @ [1, 1], pn.array([3, 7]))
    assert_same([1, 1] @ m, pn.array([4, 6]))
    assert_same(m @ [1.5, 0], pn.array([1.5, 4.5]))
    assert_same([[1, 0], [0, 1j]] @ m, pn.array([[1, 2], [3j, 4j]]))
    assert_same(pn.matmul([1, 2], [3, 4]), 11)
    assert_same(pn.matmul([2**62, 2**62], [2, 2]), 0)
    assert_same(pn.matmul([-0.0], [1.0]), -0.0)
    assert_same(pn.matmul(pn.zeros(0, complex), []), 0j)


@pytest.mark.parametrize("a, b, message", [
    (2, [1, 2], "matmul: Input operand 0 does not have enough dimensions."),
    ([1, 2], 2.5, "matmul: Input operand 1 does not have enough dimensions."),
    (pn.array(3), pn.array(4), "matmul: Input operand 0 does not have enough dimensions."),
    ([1, 2], [1, 2, 3], "Both arguments must have same length."),
    ([[1, 2, 3]], [[1, 2, 3]], "Matrices are not aligned."),
    (pn.zeros((2, 2, 3)), pn.zeros((2, 2, 3)), "Matrices are not aligned."),
    (pn.zeros((2, 2, 3)), [1, 2], "Matrices are not aligned."),
    ([1, 2], pn.zeros((4, 3, 2)), "Matrices are not aligned."),
    (pn.zeros((2, 3, 3)), pn.zeros((4, 3, 3)),
     "Operands could not be broadcast together with shapes (2, 3, 3) and (4, 3, 3)."),
])
def test_matmul_errors(a, b, message):
    with pytest.raises(ValueError) as info:
        pn.matmul(a, b)
    assert str(info.value) == message
    if not isinstance(a, (int, float, list)) or not isinstance(b, (int, float, list)):
        with pytest.raises(ValueError) as info:
            pn.array(a) @ b
        assert str(info.value) == message


def test_matmul_refuses_what_cannot_be_converted():
    with pytest.raises(TypeError):
        pn.array([1.0]) @ None
    with pytest.raises(TypeError):
        None @ pn.array([1.0])
    with pytest.raises(TypeError):
        pn.matmul(pn.array([1.0]), "ab")


def test_in_place_matmul_makes_a_new_array():
    m = pn.identity(2)
    x = m
    x @= [[1.0, 2.0], [3.0, 4.0]]
    assert_same(x, pn.array([[1.0, 2.0], [3.0, 4.0]]))
    assert_same(m, pn.identity(2))


# ---------------------------------------------------------------------------
# cross


CROSS_SHAPES = [((3,), (3,)), ((2, 3), (3,)), ((3,), (4, 3)), ((2, 1, 3), (5, 3)), ((0, 3), (3,)),
                ((40, 3), (40, 3)), ((1, 3), (1, 3))]


@pytest.mark.parametrize("kinds", [(int, int), (float, float), (int, float), (complex, float)], ids=str)
@pytest.mark.parametrize("shapes", CROSS_SHAPES, ids=str)
def test_cross_like_numpy(shapes, kinds):
    rng = random.Random(str((shapes, kinds)))
    specials = 0.0 if complex in kinds else 0.3
    a = random_array(rng, kinds[0], shapes[0], specials)
    b = random_array(rng, kinds[1], shapes[1], specials)
    expected = numpy_quietly(np.cross, *common(a, b))
    same(pn.cross(as_pn(a), as_pn(b)), expected)


def test_cross_components_in_order_without_fused_multiply_add():
    rng = random.Random(3)
    for _ in range(500):
        a = [rng.uniform(-1, 1) for _ in range(3)]
        b = [rng.uniform(-1, 1) for _ in range(3)]
        expected = [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]
        assert_same(pn.cross(pn.array(a), pn.array(b)), pn.array(expected))
    # wrapping: 2**62 * 4 is 0 modulo 2**64
    assert_same(pn.cross([2**62, 0, 0], [0, 0, 4]), pn.array([0, 0, 0]))
    assert_same(pn.cross([1, 0, 0], [0, 1, 0]), pn.array([0, 0, 1]))


@pytest.mark.parametrize("a, b", [([1, 2], [3, 4]), ([1, 2, 3, 4], [1, 2, 3, 4]), (1, [1, 2, 3]), ([1, 2, 3], 2.0),
                                  (pn.zeros((3, 2)), pn.zeros((3, 2))), ([1, 2, 3], [1, 2])])
def test_cross_refuses_other_lengths(a, b):
    with pytest.raises(ValueError) as info:
        pn.cross(a, b)
    assert str(info.value) == "Incompatible dimensions for cross product (dimension must be 3)."


def test_cross_broadcast_error():
    with pytest.raises(ValueError, match=r"^Operands could not be broadcast together"):
        pn.cross(pn.zeros((2, 3)), pn.zeros((4, 3)))


# ---------------------------------------------------------------------------
# sum


def in_order(values):
    total = functools.reduce(operator.add, values)
    return (total + 2**63) % 2**64 - 2**63 if type(total) is int else total


def sum_along(a, axis):
    """Elements added along axis in index order, starting from the first."""
    a = np.moveaxis(a, axis, 0)
    if a.shape[0] == 0:
        return np.zeros(a.shape[1:], a.dtype)
    acc = a[0].copy()
    for k in range(1, a.shape[0]):
        acc = acc + a[k]
    return acc


@pytest.mark.parametrize("kind", [int, float, complex])
@pytest.mark.parametrize("shape", [(), (3,), (2, 3), (4, 1, 5), (0,), (2, 0), (1000,), (3, 40), (40, 3)])
def test_sum_in_index_order(kind, shape):
    rng = random.Random(str((kind, shape)))
    a = random_array(rng, kind, shape, 0.1)
    got = pn.sum(as_pn(a))
    flat = list(a.reshape(-1).tolist())
    same(got, in_order(flat) if flat else kind(0))
    for axis in range(-len(shape), len(shape)):
        expected = numpy_quietly(sum_along, a, axis)
        same(pn.sum(as_pn(a), axis), expected if expected.ndim else expected[()])


def test_sum_values():
    assert_same(pn.sum([1, 2, 3]), 6)
    assert_same(pn.sum([[1, 2], [3, 4]], 0), pn.array([4, 6]))
    assert_same(pn.sum([[1, 2], [3, 4]], -1), pn.array([3, 7]))
    assert_same(pn.sum([1.5, 2.5], 0), 4.0)
    assert_same(pn.sum(7), 7)
    assert_same(pn.sum([]), 0.0)
    assert_same(pn.sum(pn.zeros(0, int)), 0)
    assert_same(pn.sum(pn.zeros((2, 0), complex), 1), pn.array([0j, 0j]))
    assert_same(pn.sum(pn.zeros((0, 3), int), 0), pn.array([0, 0, 0]))
    assert_same(pn.sum([-0.0]), -0.0)
    assert_same(pn.sum([-0.0, -0.0]), -0.0)
    assert_same(pn.sum([I64_MAX, 1]), I64_MIN)
    assert_same(pn.sum([1e16, 1.0, -1e16]), 0.0)  # index order, no compensation
    assert_same(pn.sum([[1, 2]], None), 3)


def test_sum_of_many_floats_is_the_running_sum():
    rng = random.Random(4)
    xs = [rng.uniform(0, 1) for _ in range(100000)]
    s = xs[0]
    for x in xs[1:]:
        s += x
    assert_same(pn.sum(pn.array(xs)), s)


@pytest.mark.parametrize("a, axis, error, message", [
    ([1, 2], 1, ValueError, "Axis 1 is out of bounds for array of dimension 1."),
    ([1, 2], -2, ValueError, "Axis -2 is out of bounds for array of dimension 1."),
    (5, 0, ValueError, "Axis 0 is out of bounds for array of dimension 0."),
    ([1, 2], 2**70, OverflowError, "Python int too large to convert to C long"),
    ([1, 2], 1.0, TypeError, "'float' object cannot be interpreted as an integer"),
    ([1, 2], "0", TypeError, "'str' object cannot be interpreted as an integer"),
    ([1, 2], (0,), TypeError, "'tuple' object cannot be interpreted as an integer"),
])
def test_sum_axis_errors(a, axis, error, message):
    with pytest.raises(error) as info:
        pn.sum(a, axis)
    assert type(info.value) is error
    assert str(info.value) == message


# ---------------------------------------------------------------------------
# The operations together


@pytest.mark.parametrize("function, args", [
    (pn.maximum, (1, 2.0)), (pn.minimum, (1j, 2)), (pn.power, (2, 0.5)), (pn.sqrt, (4,)),
    (pn.clip, (5, 1, 3.0)), (pn.sum, ([1, 2.5],)), (pn.sum, ([1j], 0)),
])
def test_results_of_zero_dimensions_are_python_numbers(function, args):
    result = function(*args)
    assert type(result) in (int, float, complex)


def test_common_element_type():
    assert pn.maximum([1], [2.0]).dtype is float
    assert pn.minimum([1], [2j]).dtype is complex
    assert pn.power([1], [2]).dtype is int
    assert pn.power([1], [2.0]).dtype is float
    assert pn.sqrt([1]).dtype is float
    assert pn.sqrt([1j]).dtype is complex
    assert pn.clip([1], 0, 1.0).dtype is float
    assert pn.cross([1, 2, 3], [1.0, 2, 3]).dtype is float
    assert pn.sum([[1, 2]], 0).dtype is int
    assert pn.matmul([[1]], [[1.5]]).dtype is float


@pytest.mark.parametrize("function, args", [
    (pn.maximum, ([1, 2], None)), (pn.minimum, ("ab", [1])), (pn.power, ([1], object())),
    (pn.sqrt, (None,)), (pn.clip, ([1], 0, None)), (pn.clip, (None, 0, 1)), (pn.cross, ([1, 2, 3], None)),
    (pn.sum, (None,)), (pn.matmul, ([[1]], None)),
])
def test_refused_operands(function, args):
    with pytest.raises(TypeError):
        function(*args)


CRASHER = RaisingNumber()


@pytest.mark.parametrize("function, args", [
    (pn.maximum, ([1.5, CRASHER], 1)), (pn.minimum, (2, [CRASHER])), (pn.power, (pn.array([2]), [CRASHER])),
    (pn.sqrt, ([CRASHER],)), (pn.clip, ([1, 2], [CRASHER], 3)), (pn.clip, ([1, 2], 0, [[CRASHER]])),
    (pn.cross, ([1, 2, 3], [1, CRASHER, 3])), (pn.matmul, ([[CRASHER]], [[1]])), (pn.sum, ([CRASHER],)),
    (pn.sum, ([1, 2], CRASHER)), (operator.pow, (pn.array([2.0]), [CRASHER])),
    (operator.matmul, ([[1, CRASHER]], pn.array([[1]]))),
], ids=lambda x: getattr(x, "__name__", ""))
def test_failing_conversions_pass_their_error_on(function, args):
    with pytest.raises(Failing):
        function(*args)


def test_an_index_object_is_an_axis():
    assert_same(pn.sum([[1, 2], [3, 4]], IndexOnly(1)), pn.array([3, 7]))


@pytest.mark.leak
def test_failing_conversions_leak_nothing(no_leak):
    a = pn.array([1.0, 2.0, 3.0])
    bad = [1.0, CRASHER, 3.0]
    for function, args in [(pn.clip, (a, bad, 2.0)), (pn.cross, (a, bad)), (pn.matmul, (a, bad)),
                           (pn.power, (bad, a)), (pn.sum, (bad,)), (pn.sum, (a, CRASHER))]:
        no_leak(lambda: function(*args), a, bad, CRASHER, raises=Failing, repeat=500)


def test_the_operations_are_listed():
    for name in ["matmul", "power", "maximum", "minimum", "clip", "sqrt", "cross", "sum"]:
        assert name in pn.__all__
        assert getattr(pn, name).__name__ == name
