"""Reading an array's contents back through its repr().

repr() prints every element with CPython's own repr, which is exact for
floats, so it shows the contents without relying on indexing or export.
"""
import math

_NAMES = {"nan": math.nan, "inf": math.inf, "__builtins__": {}}


def values(a):
    """The elements of a as nested lists, or a single number for 0-d."""
    text = repr(a)
    assert text.startswith("array(") and text.endswith(")"), text
    return eval(text[len("array("):-1], _NAMES)


def shape_of(a):
    return tuple(values(a.shape))


def check(a, cls, expected, shape):
    """a is exactly of type cls, holds expected and has the given shape."""
    assert type(a) is cls
    assert values(a) == expected
    assert shape_of(a) == shape
    assert a.ndim == len(shape)
    assert a.size == math.prod(shape)
