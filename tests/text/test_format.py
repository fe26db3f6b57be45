"""format() of arrays: a zero-dimensional array formats as its element;
any other takes only the empty format, as NumPy's arrays do."""

import numpy as np
import pytest

import pebblenum as pn
from tests.support.leakcheck import assert_no_leak
from tests.support.nomemory import CAN_FAIL_ALLOCATIONS, fail_each_allocation


@pytest.mark.parametrize("value", [3.14159, -0.0, float("nan"), float("inf"), 12345, -7, 1.5 - 2.25j, 2**62])
@pytest.mark.parametrize("spec", ["", ".3f", ">12", "+.2e", "_", "x", ".1%", "^9.2g", "010.4f"])
def test_zero_dimensional_formats_as_its_element(value, spec):
    a = pn.array(value)
    try:
        expected = format(value, spec)
    except ValueError as error:
        with pytest.raises(ValueError, match=str(error).replace("(", r"\(").replace(")", r"\)")):
            format(a, spec)
        return
    assert format(a, spec) == expected
    assert f"{a:{spec}}" == expected


def test_results_of_reductions_and_indexing():
    v = pn.array([0.5, 0.25])
    assert f"{pn.sum(v):.3f}" == "0.750"
    assert f"{pn.array([[1.0, 2.0]])[0, 1]:.1f}" == "2.0"


@pytest.mark.parametrize("a", [pn.array([1.5, 2.0]), pn.array([[1, 2], [3, 4]]), pn.array([1j]), pn.zeros((2, 0))])
def test_other_arrays_take_only_the_empty_format(a):
    assert format(a, "") == str(a) and f"{a}" == str(a)
    with pytest.raises(TypeError) as info:
        format(a, ".3f")
    assert str(info.value) == f"unsupported format string passed to {type(a).__module__}.{type(a).__name__}.__format__"


def test_the_message_is_numpys_with_the_type_name():
    with pytest.raises(TypeError) as info:
        format(np.array([1.5, 2.0]), ".3f")
    assert str(info.value) == "unsupported format string passed to numpy.ndarray.__format__"


@pytest.mark.parametrize("a", [pn.array(1.5), pn.array([1.5])])
def test_the_format_must_be_a_string(a):
    with pytest.raises(TypeError, match="^__format__\\(\\) argument must be str, not int$"):
        a.__format__(3)


def test_text_signature():
    import inspect
    assert str(inspect.signature(pn.array(1.0).__format__)) == "(format_spec, /)"


@pytest.mark.leak
@pytest.mark.parametrize("a, spec", [(pn.array(1.5), ".2f"), (pn.array([1.5]), ""), (pn.array(2j), ">10")])
def test_no_leaks(a, spec):
    assert_no_leak(lambda: format(a, spec), a, spec)


@pytest.mark.leak
def test_no_leaks_when_refused():
    a = pn.array([1.5])
    assert_no_leak(lambda: format(a, "x"), a, raises=TypeError)


@pytest.mark.skipif(not CAN_FAIL_ALLOCATIONS, reason="needs _testcapi.set_nomemory")
@pytest.mark.parametrize("a, spec", [(pn.array(1.5), ".2f"), (pn.array(3 + 4j), ""), (pn.array([1.5, 2.5]), "")])
def test_failed_allocations_give_memory_error(a, spec):
    failed, got = fail_each_allocation(format, a, spec)
    assert got == format(a, spec)
    assert failed >= 1
