"""At run time, the check that the checkers make of exact(): the value has the stated type."""

from typing import Any, Literal, get_args, get_origin


def exact(value: Any, expected: Any) -> Any:
    origin = get_origin(expected)
    if origin is Literal:
        assert value in get_args(expected) and type(value) is int, (value, expected)
    elif origin is None:
        assert type(value) is expected, (value, expected)
    else:
        (dims,) = get_args(expected)
        assert type(value) is origin, (value, expected)
        if get_origin(dims) is Literal:
            assert value.ndim == get_args(dims)[0], (value, expected)
    return value
