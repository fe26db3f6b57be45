"""The reductions and the methods that call module functions leak nothing on
their success and error paths, and a failed allocation gives MemoryError or
the ordinary outcome."""

import pytest

import pebblenum as pn
from tests.support.leakcheck import assert_no_leak
from tests.support.nomemory import CAN_FAIL_ALLOCATIONS, call_failing

vi, vf, vc = pn.array([1, 2, 3]), pn.array([1.5, -2.5, 3.0]), pn.array([1j, 2, 3 - 1j])
mi, mf = pn.array([[1, 2], [3, 4]]), pn.array([[0.5, 1.0], [2.0, 4.0]])
large = pn.array([float(i % 97) for i in range(3000)])
empty = pn.zeros((2, 0))
nested = [[1, 2], [3, 4.5]]


class Crasher:
    def __index__(self):
        raise ZeroDivisionError("index")

    def __float__(self):
        raise ZeroDivisionError("float")


crasher = Crasher()

# name, function, arguments, the exception every call raises (or None)
CASES = [
    ("prod", pn.prod, [mi], None),
    ("prod-axis", pn.prod, [mf, 0], None),
    ("prod-list", pn.prod, [nested, -1], None),
    ("prod-complex", pn.prod, [vc], None),
    ("min", pn.min, [vf], None),
    ("min-axis", pn.min, [mi, 1], None),
    ("min-large", pn.min, [large], None),
    ("max-complex-axis", pn.max, [pn.array([vc, vc]), 0], None),
    ("argmin-axis", pn.argmin, [mf, 1], None),
    ("argmax", pn.argmax, [large], None),
    ("argmax-empty", pn.argmax, [empty, 1], ValueError),
    ("min-empty", pn.min, [[]], ValueError),
    ("mean", pn.mean, [mi], None),
    ("mean-axis", pn.mean, [mi, 0], None),
    ("mean-empty-axis", pn.mean, [empty, 1], None),
    ("any", pn.any, [vf], None),
    ("all-axis", pn.all, [mi, 0], None),
    ("any-list", pn.any, [nested, 1], None),
    ("all-empty", pn.all, [empty, 0], None),
    ("axis-bool", pn.max, [mi, False], TypeError),
    ("axis-out-of-bounds", pn.argmin, [mi, 2], ValueError),
    ("axis-unconvertible", pn.prod, [mi, crasher], ZeroDivisionError),
    ("operand-unconvertible", pn.mean, [[1.0, crasher]], ZeroDivisionError),
    ("method-sum", pn.ndarray_int.sum, [mi, 0], None),
    ("method-mean", pn.ndarray_float.mean, [mf], None),
    ("method-argmax-axis", pn.ndarray_complex.argmax, [pn.array([vc, vc]), 1], None),
    ("method-any-bool", pn.ndarray_int.any, [mi, True], TypeError),
    ("method-dot", pn.ndarray_float.dot, [mf, vf[:2]], None),
    ("method-dot-mismatch", pn.ndarray_float.dot, [mf, vf], ValueError),
    ("method-conj", pn.ndarray_complex.conj, [vc], None),
    ("method-copy", pn.ndarray_int.copy, [mi], None),
    ("method-item", pn.ndarray_int.item, [mi, 1, 0], None),
    ("method-item-flat", pn.ndarray_complex.item, [vc, -1], None),
    ("method-item-tuple", pn.ndarray_int.item, [mi, (1, 1)], None),
    ("method-item-crasher", pn.ndarray_int.item, [mi, (1, crasher)], ZeroDivisionError),
    ("method-item-out-of-range", pn.ndarray_int.item, [mi, 9], IndexError),
    ("method-item-not-one", pn.ndarray_int.item, [mi], ValueError),
    ("method-clip", pn.ndarray_int.clip, [vi, 0, 2.5], None),
    ("method-clip-broadcast-error", pn.ndarray_int.clip, [vi, [1, 2], 3], ValueError),
]
IDS = [case[0] for case in CASES]
# A Python function that raises, with an allocation failing, may leave no
# exception set (CPython's SystemError, operator.index's too): those cases
# are for the leak checks only.
ALLOCATING = [case for case in CASES if case[3] is not ZeroDivisionError]


@pytest.mark.leak
@pytest.mark.parametrize("name, function, args, raises", CASES, ids=IDS)
def test_no_leak(name, function, args, raises):
    assert_no_leak(lambda: function(*args), *args, repeat=1000, raises=raises)


def outcome(function, args):
    try:
        result = function(*args)
    except Exception as error:
        return ("raised", type(error), str(error))
    return ("returned", type(result), repr(result))


@pytest.mark.skipif(not CAN_FAIL_ALLOCATIONS, reason="needs _testcapi.set_nomemory")
@pytest.mark.parametrize("name, function, args, raises", ALLOCATING, ids=[case[0] for case in ALLOCATING])
def test_failed_allocation_gives_memory_error_or_the_ordinary_outcome(name, function, args, raises):
    expected = outcome(function, args)
    quiet = n = 0
    while quiet < 8:
        assert n < 3000
        try:
            got = outcome(lambda *a: call_failing(n, function, *a), args)
        except MemoryError:
            got = ("raised", MemoryError, "")
        if got[1] is MemoryError and expected[1] is not MemoryError:
            quiet = 0
        else:
            assert got == expected, f"with allocation {n} failing"
            quiet += 1
        n += 1
