"""arange and linspace give NumPy's element types, lengths and values, bit for bit."""
import math
import random
import numpy as np
import pytest

import pebblenum as pn
from tests.support.array_contents import values
from tests.support.numberlike import Failing, IndexOnly, RaisingNumber
from tests.support.numpy_results import same_as_numpy

NAN, INF = math.nan, math.inf

# The module follows NumPy 2.6; NumPy 2.4 (the newest with wheels for the
# free-threaded CPython 3.13) still gives complex ranges without a step, and
# other infinities and zero signs in linspace.
numpy_2_6 = pytest.mark.skipif(np.lib.NumpyVersion(np.__version__) < "2.6.0",
                               reason=f"the oracle is NumPy 2.6's results; this is NumPy {np.__version__}")


def numpy_outcome(function, *args):
    with np.errstate(all="ignore"):
        try:
            return function(*args)
        except Exception as e:  # noqa: BLE001 - the oracle's exception is the expected one
            return e


def check_against_numpy(name, args, numpy_args=None):
    expected = numpy_outcome(getattr(np, name), *(args if numpy_args is None else numpy_args))
    if isinstance(expected, Exception):
        # NumPy's AxisError and OverflowError are ValueErrors or arithmetic errors
        # here; the type of exception is what the module keeps.
        with pytest.raises((type(expected), ValueError, MemoryError)):
            getattr(pn, name)(*args)
        return
    same_as_numpy(getattr(pn, name)(*args), expected)


def random_arange_args(rng):
    kind = rng.choice(["int", "tenths", "float", "mixed", "negative step", "complex"])
    if kind == "int":
        return (rng.randint(-30, 30), rng.randint(-30, 30), rng.choice([-7, -3, -1, 1, 2, 5]))
    if kind == "tenths":  # steps whose quotient lands a rounding error off an integer
        return (rng.randint(-20, 20) / 10, rng.randint(-20, 40) / 10, rng.randint(1, 7) / 10)
    if kind == "float":
        return (rng.uniform(-10, 10), rng.uniform(-10, 30), rng.uniform(0.01, 3))
    if kind == "mixed":
        return (rng.randint(-5, 5), rng.uniform(-5, 20), rng.choice([1, 0.5, 0.1, 3]))
    if kind == "negative step":
        return (rng.uniform(-5, 20), rng.randint(-10, 5), -rng.uniform(0.05, 2))
    return (complex(rng.randint(-3, 3), rng.randint(-3, 3)), complex(rng.randint(-9, 9), rng.randint(-9, 9)),
            complex(rng.choice([-1, 1, 2]), rng.choice([-1, 0, 1, 2])))


@numpy_2_6
@pytest.mark.parametrize("seed", range(40))
def test_arange_random_arguments(seed):
    rng = random.Random(seed)
    for _ in range(25):
        args = random_arange_args(rng)
        check_against_numpy("arange", args)
        check_against_numpy("arange", args[:2])
        if not any(isinstance(x, complex) for x in args):
            check_against_numpy("arange", args[:1])
        dtype = rng.choice([int, float, complex])
        check_against_numpy("arange", (*args, dtype), (*args, dtype))


@pytest.mark.parametrize("args", [
    (0.1, 0.4, 0.1),             # 3.0000000000000004 steps: four values
    (0, 0.3, 0.1),
    (1, 1.3, 0.1),
    (0.0, 1.0, 0.1),
    (-0.3, 0.0, 0.1),
    (1e16, 1e16 + 10, 1),      # steps below the spacing of the floats
    (0, 1, 1e-17),
    (2**53, 2**53 + 5, 1),       # ints beyond exact floats
    (0, 2**60 + 1, 2**58),       # the length as Python's division rounds it
    (-2**63, 2**63 - 1, 2**62),  # the difference exceeds int64
    (2**63 - 3, 2**63 - 1),
    (5, 5, 0), (2.0, 2, 0.0),    # a zero step is refused even for an empty range
    (3, -3), (3.5,), (0,), (-1,), (True,), (False, True),
    (0, 10, -1), (10, 0, -3), (10.0, 0, -0.7),
    (1j, 5 + 6j, 1 + 1j), (0, 5 + 5j, 1 + 1j), (0, 3j, 1j), (1, 2, 1j),
    (np.int64(3), np.float64(7.5), np.int8(2)),
    (0, 5, 0.5, int), (5.5, None, None, int), (5, None, None, complex), (1, 4, None, float),
    (0, 3, 1, None),
    (-1e-300, 1e-300, 1e-301),
    (0.0, 1.0, INF), (0.0, -1.0, INF), (0, 1e-300, 1e300), (0, -1e-300, 1e300), (-0.0, 1.0, 0.5),
    (0j, 1 + 1j, 1e300 + 1e300j),
])
def test_arange_edges(args):
    numpy_args = args if len(args) < 2 or args[1] is not None else (args[0],) + args[2:]
    if len(args) == 4 and args[1] is None:
        numpy_args = (args[0], None, args[2] if args[2] is not None else 1, args[3])
    check_against_numpy("arange", args, numpy_args)


@pytest.mark.parametrize("args, error, message", [
    ((1, 5, 0), ZeroDivisionError, "division by zero"),
    ((1.0, 5, 0), ZeroDivisionError, "float division by zero"),
    ((1, 5, 0j), ZeroDivisionError, None),
    ((5, 5, 0), ZeroDivisionError, "division by zero"),
    ((1j, 1j, 0), ZeroDivisionError, None),
    ((NAN,), ValueError, "^arange: cannot compute length$"),
    ((0, 1, NAN), ValueError, "^arange: cannot compute length$"),
    ((0, INF, INF), ValueError, "^arange: cannot compute length$"),
    ((INF,), ValueError, "^Array would be too big.$"),
    ((0, 1e300, 1e-300), ValueError, "^Array would be too big.$"),
    ((2**63 - 1,), ValueError, "^Array would be too big.$"),
    ((-2**63, 2**63 - 1), ValueError, "^Array would be too big.$"),
    ((2**62,), MemoryError, None),
    ((2**63,), OverflowError, None),
    ((5j,), ValueError, "^arange: step must be specified when start or stop is complex"),
    ((0, 5j), ValueError, "^arange: step must be specified when start or stop is complex"),
    ((0, 3j, 1j, float), TypeError, r"^Cannot convert complex to float\.$"),
    ((0, 3j, 1j, int), TypeError, r"^Cannot convert complex to int\.$"),
    ((0, 3, 1, "int"), TypeError, r"^Invalid dtype\.$"),
    ((0, 3, 1, bool), TypeError, r"^Invalid dtype\.$"),
    (("3",), TypeError, None),
    (([3],), TypeError, r"^Expecting a number\.$"),
    ((pn.array([1, 2]),), TypeError, r"^Expecting a number\.$"),
    ((None,), TypeError, None),
    ((0, RaisingNumber()), Failing, None),
])
def test_arange_errors(args, error, message):
    with pytest.raises(error, match=message) as info:
        pn.arange(*args)
    assert type(info.value) is error


@pytest.mark.parametrize("argument, expected", [
    (pn.array(4), [0, 1, 2, 3]),
    (pn.array(2.5), [0.0, 1.0, 2.0]),
    (IndexOnly(3), [0, 1, 2]),
    (np.array(2), [0, 1]),
])
def test_arange_reads_zero_dimensional_arrays_and_index_objects(argument, expected):
    a = pn.arange(argument)
    assert values(a) == expected and type(values(a)[0]) is type(expected[0])


def test_arange_of_huge_length_with_a_huge_step_is_short():
    assert values(pn.arange(-2**63, 2**63 - 1, 2**63 - 1)) == [-2**63, -1]
    assert values(pn.arange(0, 10, 2**62)) == [0]


def test_arange_values_come_from_the_first_two():
    # NumPy fills x[i] = x[0] + i * (x[1] - x[0]), not start + i * step.
    a = pn.arange(0.1, 1e3, 0.7)
    x0, x1 = 0.1, 0.1 + 0.7
    assert values(a)[-1] == x0 + (a.size - 1) * (x1 - x0)


def random_linspace_args(rng):
    kind = rng.choice(["float", "int", "complex", "tiny", "special"])
    if kind == "float":
        start, stop = rng.uniform(-100, 100), rng.uniform(-100, 100)
    elif kind == "int":
        start, stop = rng.randint(-50, 50), rng.randint(-50, 50)
    elif kind == "complex":
        start = complex(rng.uniform(-5, 5), rng.uniform(-5, 5))
        stop = rng.choice([complex(rng.uniform(-5, 5), rng.uniform(-5, 5)), rng.uniform(-5, 5)])
    elif kind == "tiny":  # steps that underflow to zero
        start, stop = 0.0, rng.choice([5e-324, 1e-322, -2e-323])
    else:
        start, stop = rng.choice([0.0, -0.0, 1.5, INF, -INF, NAN]), rng.choice([0.0, -0.0, 2.0, INF, -INF, NAN])
    return start, stop, rng.choice([0, 1, 2, 3, 5, 7, 10, 50]), rng.choice([True, False])


@numpy_2_6
@pytest.mark.parametrize("seed", range(40))
def test_linspace_random_arguments(seed):
    rng = random.Random(seed)
    for _ in range(25):
        start, stop, num, endpoint = random_linspace_args(rng)
        check_against_numpy("linspace", (start, stop, num, endpoint))
        dtype = rng.choice([None, int, float, complex])
        if dtype is int and not all(math.isfinite(abs(x)) for x in (start, stop)):
            continue  # NumPy's cast of NaN and infinities to int is its platform's
        expected = numpy_outcome(np.linspace, start, stop, num, endpoint, True, dtype)
        if dtype in (int, float) and complex in (type(start), type(stop)):
            expected = TypeError()  # NumPy drops the imaginary parts with a warning
            with pytest.raises(TypeError):
                pn.linspace(start, stop, num, endpoint, True, dtype)
            continue
        a, step = pn.linspace(start, stop, num, endpoint, True, dtype)
        same_as_numpy(a, expected[0])
        assert repr(step) == repr(expected[1].item() if hasattr(expected[1], "item") else expected[1])


@pytest.mark.parametrize("args", [
    (0, 1), (0, 1, 5), (0, 1, 0), (0, 1, 1), (2, 3, 1, False), (0, 10, 4, True, False, int),
    (-1, 1, 4, True, False, int), (1, 0, 7, False), (0.1, 0.7, 13), (1j, 2, 4), (5, 5, 3),
])
def test_linspace_edges(args):
    check_against_numpy("linspace", args)


@pytest.mark.parametrize("args, error, message", [
    ((0, 1, -1), ValueError, r"^Number of samples, -1, must be non-negative\.$"),
    ((0, 1, 2.5), TypeError, "cannot be interpreted as an integer"),
    ((0, 1, 2**63), OverflowError, None),
    ((0, 1, 2**62), MemoryError, None),
    ((0, 1j, 3, True, False, float), TypeError, r"^Cannot convert complex to float\.$"),
    ((0, 1, 3, True, False, "float"), TypeError, r"^Invalid dtype\.$"),
    ((0, [1, 2]), TypeError, r"^Expecting a number\.$"),
    ((RaisingNumber(), 1), Failing, None),
])
def test_linspace_errors(args, error, message):
    with pytest.raises(error, match=message) as info:
        pn.linspace(*args)
    assert type(info.value) is error


def test_linspace_endpoint_and_retstep_take_any_truth():
    a, step = pn.linspace(0, 1, 4, [], [0])
    assert values(a) == [0.0, 0.25, 0.5, 0.75] and step == 0.25
    assert type(pn.linspace(0, 1, 0, True, True)[1]) is float and math.isnan(pn.linspace(0, 1, 1, True, True)[1])


@pytest.mark.parametrize("name", ["arange", "linspace"])
def test_text_signature(name):
    import inspect
    assert str(inspect.signature(getattr(pn, name))) == {
        "arange": "(start, stop=None, step=None, dtype=None, /)",
        "linspace": "(start, stop, num=50, endpoint=True, retstep=False, dtype=None, /)",
    }[name]


def test_arange_is_the_length_of_range():
    for start, stop, step in [(0, 100, 7), (-5, 17, 3), (50, -50, -9), (0, 2**40, 2**37 + 1)]:
        assert values(pn.arange(start, stop, step)) == list(range(start, stop, step))
