"""repr() and str() of arrays of every element type and number of dimensions.
"""

import math

import numpy as np
import pytest

import pebblenum as pn


# ---------------------------------------------------------------------------
# Text representation

@pytest.mark.parametrize("a, r, s", [
    (pn.array(5), "array(5)", "5"),
    (pn.array(-5), "array(-5)", "-5"),
    (pn.array(2.5), "array(2.5)", "2.5"),
    (pn.array(1 + 2j), "array((1+2j))", "(1+2j)"),
    (pn.array([1, 2, 3]), "array([1, 2, 3])", "[1 2 3]"),
    (pn.array([7]), "array([7])", "[7]"),
    (pn.array([]), "array([])", "[]"),
    (pn.zeros((0, 3)), "array([])", "[]"),
    (pn.zeros((0, 2, 2), complex), "array([])", "[]"),
    (pn.array([[1, 2], [3, 4]]), "array([[1, 2],\n       [3, 4]])", "[[1 2]\n [3 4]]"),
    (pn.array([[[1, 2], [3, 4]], [[5, 6], [7, 8]]]),
     "array([[[1, 2],\n        [3, 4]],\n       [[5, 6],\n        [7, 8]]])",
     "[[[1 2]\n  [3 4]]\n [[5 6]\n  [7 8]]]"),
    (pn.zeros((2, 0)), "array([[],\n       []])", "[[]\n []]"),
    (pn.zeros((1, 0)), "array([[]])", "[[]]"),
    (pn.zeros((2, 1, 0)), "array([[[]],\n       [[]]])", "[[[]]\n [[]]]"),
    (pn.array([1.0, 2.5]), "array([1.0, 2.5])", "[1.0 2.5]"),
    (pn.array([1 + 2j, 3j]), "array([(1+2j), 3j])", "[(1+2j) 3j]"),
    (pn.array([math.nan, math.inf, -math.inf]), "array([nan, inf, -inf])", "[nan inf -inf]"),
    (pn.array([-0.0, 1e300, 5e-324, 0.1]), "array([-0.0, 1e+300, 5e-324, 0.1])", "[-0.0 1e+300 5e-324 0.1]"),
    (pn.array([-2**63, 2**63 - 1]), "array([-9223372036854775808, 9223372036854775807])",
     "[-9223372036854775808 9223372036854775807]"),
    (pn.array([complex(math.nan, -0.0)]), "array([(nan-0j)])", "[(nan-0j)]"),
    (pn.matrix(3), "array([[3]])", "[[3]]"),
    (pn.array([[1], [2], [3]]), "array([[1],\n       [2],\n       [3]])", "[[1]\n [2]\n [3]]"),
])
def test_texts(a, r, s):
    assert repr(a) == r
    assert str(a) == s


def nested_text(x, depth, element_to_text, separator, indent):
    """An independent, recursive formatter for nested lists."""
    if not isinstance(x, list):
        return element_to_text(x)
    parts = [nested_text(y, depth + 1, element_to_text, separator, indent) for y in x]
    if x and isinstance(x[0], list):
        joint = separator + "\n " + indent + " " * depth
    else:
        joint = separator + " "
    return "[" + joint.join(parts) + "]"


def expected_texts(src):
    nested = src.tolist()
    r = "array(" + nested_text(nested, 0, repr, ",", "      ") + ")"
    s = nested_text(nested, 0, str, "", "")
    return r, s


SHAPES = [(), (1,), (4,), (0,), (2, 3), (3, 1), (1, 3), (0, 4), (4, 0), (2, 3, 4), (3, 0, 2), (2, 2, 0),
          (1, 2, 1, 2), (2, 1, 2, 1, 2), (1,) * 16, (2,) + (1,) * 15, (1,) * 15 + (3,), (1,) * 7 + (2,) + (1,) * 8,
          (2, 2, 2, 2, 2), (1, 0, 3)]


@pytest.mark.parametrize("shape", SHAPES, ids=str)
@pytest.mark.parametrize("kind", ["int", "float", "complex"])
def test_texts_match_a_recursive_formatter(shape, kind):
    n = math.prod(shape)
    base = np.arange(n, dtype=np.int64) * 37 - 50
    src = {"int": base, "float": base / 8, "complex": base / 4 + 1j * base[::-1]}[kind].reshape(shape)
    a = pn.array(src)
    r, s = expected_texts(src)
    assert repr(a) == r
    assert str(a) == s


def test_text_of_every_dimension_count():
    for ndim in range(17):
        a = pn.zeros((1,) * ndim, int)
        assert repr(a) == "array(" + "[" * ndim + "0" + "]" * ndim + ")"
        assert str(a) == "[" * ndim + "0" + "]" * ndim


def test_text_of_long_arrays_grows_its_buffer():
    n = 5000
    a = pn.array([0.1] * n)
    assert repr(a) == "array([" + ", ".join(["0.1"] * n) + "])"
    assert str(pn.zeros((n, 1), int)) == "[" + "\n ".join(["[0]"] * n) + "]"
