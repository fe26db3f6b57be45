"""The general path that the shortcuts must agree with: number subclasses,
which the shortcuts do not take, nested lists of every element type and of
several shapes, and the outcome of a computation to compare.
"""

import warnings


class Int(int):
    pass


class Float(float):
    pass


class Complex(complex):
    pass


SUBCLASS = {int: Int, float: Float, complex: Complex}


# Nested lists of every element type and of several shapes, 0-d included.
LISTS = [
    5,
    [7, -3, 0],
    [[7, -3], [0, 2**40]],
    [],
    [[], []],
    2.5,
    [2.5, -0.0, float("inf")],
    [[float("nan"), 1e308], [-7.0, 3.0]],
    [1 + 2j, -0.0j, 3 + 0j],
    [[0j, 1j], [-2.5 + 0j, complex(float("inf"), 1)]],
    -1 - 1j,
]


def outcome(compute):
    """What a computation gives: its value's type, shape and repr, or its
    exception, and the warnings it raised."""
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        try:
            result = compute()
        except Exception as e:
            got = ("raised", type(e), str(e))
        else:
            got = (type(result), repr(getattr(result, "shape", None)), repr(result))
    return got, [(w.category, str(w.message)) for w in caught]
