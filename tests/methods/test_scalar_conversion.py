"""int(), float() and complex() of arrays.

A 0-d array converts as its element does in Python, so the element itself is
the oracle; any other array is refused, never read as the text of its bytes.
"""

import math

import pytest

import pebblenum as pn

CONVERSIONS = [int, float, complex]

ELEMENTS = [
    0, -5, 3544668469065756977, 2**63 - 1, -(2**63), 0x2E31313131313131,
    2.7, -2.7, -0.0, 1e300, 2.0**63, math.inf, -math.inf, math.nan,
    1 + 2j, -3j, complex(2.5, 0.0), complex(math.inf, 1),
]


def outcome(conversion, x):
    try:
        value = conversion(x)
    except Exception as error:
        return type(error), str(error)
    return type(value), repr(value)


@pytest.mark.parametrize("conversion", CONVERSIONS, ids=lambda c: c.__name__)
@pytest.mark.parametrize("x", ELEMENTS, ids=repr)
def test_zero_dimensional_array_converts_as_its_element(conversion, x):
    assert outcome(conversion, pn.array(x)) == outcome(conversion, x)


@pytest.mark.parametrize("conversion", CONVERSIONS, ids=lambda c: c.__name__)
@pytest.mark.parametrize("make", [
    lambda: pn.zeros(()), lambda: pn.ones((), int), lambda: pn.zeros((), complex),
    lambda: pn._reconstruct((), 2, (7).to_bytes(8, "little")),
])
def test_every_zero_dimensional_array_converts(conversion, make):
    a = make()
    assert outcome(conversion, a) == outcome(conversion, a[()])


@pytest.mark.parametrize("conversion", CONVERSIONS, ids=lambda c: c.__name__)
@pytest.mark.parametrize("make", [
    lambda: pn.array([3544668469065756977]), lambda: pn.array([0x2E31313131313131]),
    lambda: pn.array([[1.5]]), lambda: pn.array([1j, 2]), lambda: pn.zeros(0), lambda: pn.zeros((2, 0)),
    lambda: pn.ones((1,) * 16),
])
def test_other_arrays_are_refused(conversion, make):
    with pytest.raises(TypeError, match=r"^Only 0-d arrays can be converted to Python scalars\.$"):
        conversion(make())


@pytest.mark.parametrize("dtype", [(), (int,), (float,), (complex,)], ids=["infer", "int", "float", "complex"])
@pytest.mark.parametrize("element", [pn.array(5), pn.array(2.5), pn.array(1j), pn.array([5])], ids=repr)
def test_arrays_among_elements_are_refused_like_lists(element, dtype):
    # A list in the same place fails the same way, its type named instead.
    with pytest.raises(TypeError) as as_list:
        pn.array([1, [5]], *dtype)
    with pytest.raises(TypeError) as as_array:
        pn.array([1, element], *dtype)
    name = type(element).__name__
    assert str(as_array.value) == str(as_list.value).replace("list", "pebblenum." + name)
