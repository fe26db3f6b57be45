"""The exact errors of every module function for wrong calls: keyword
arguments, argument counts and the conversions of the arguments.

The messages are CPython's own (those of its argument parser and of its
integer conversion) and the module's "Invalid dtype."; callers may match on
them, so they must not drift with the way the functions are called."""

import pytest

import pebblenum as pn

from tests.support.numberlike import IndexOnly, IntOnly, RaisingNumber, Failing

# name: (fewest, most) positional arguments
ARITY = {
    "_reconstruct": (3, 3),
    "zeros": (1, 2), "ones": (1, 2), "identity": (1, 2),
    "array": (1, 2), "matrix": (1, 2),
    "transpose": (1, 1), "dot": (2, 2),
    "add": (2, 2), "subtract": (2, 2), "multiply": (2, 2), "divide": (2, 2),
    "remainder": (2, 2), "floor_divide": (2, 2),
    "negative": (1, 1), "abs": (1, 1), "absolute": (1, 1), "conjugate": (1, 1),
    "round": (1, 1), "floor": (1, 1), "ceil": (1, 1),
    "matmul": (2, 2), "power": (2, 2), "maximum": (2, 2), "minimum": (2, 2), "clip": (3, 3),
    "sqrt": (1, 1), "cross": (2, 2), "sum": (1, 2), "outer": (2, 2),
    "arange": (1, 4), "linspace": (2, 6), "full": (2, 3), "concatenate": (1, 2), "stack": (1, 2),
    "allclose": (2, 5), "array_equal": (2, 3),
    "sin": (1, 1), "cos": (1, 1), "tan": (1, 1), "arcsin": (1, 1), "arccos": (1, 1), "arctan": (1, 1),
    "sinh": (1, 1), "cosh": (1, 1), "tanh": (1, 1), "exp": (1, 1), "expm1": (1, 1), "log": (1, 1),
    "log1p": (1, 1), "log2": (1, 1), "log10": (1, 1), "sign": (1, 1), "trunc": (1, 1),
    "degrees": (1, 1), "radians": (1, 1), "arctan2": (2, 2), "hypot": (2, 2),
    "prod": (1, 2), "min": (1, 2), "max": (1, 2), "argmin": (1, 2), "argmax": (1, 2), "mean": (1, 2),
    "any": (1, 2), "all": (1, 2),
}
# Public functions named as Python's builtins, which __all__ leaves out.
BUILTIN_NAMED = {"min", "max", "any", "all"}

# round(a, decimals) is accepted beside round(a), whose messages for the
# other counts are those of a one-argument function.
ACCEPTED_BEYOND = {("round", 2)}


def test_every_function_is_listed():
    assert set(ARITY) == set(pn.__all__) | {"_reconstruct"} | BUILTIN_NAMED


def count_message(fewest, most, given):
    if fewest == most:
        how, n = "exactly", fewest
    elif given < fewest:
        how, n = "at least", fewest
    else:
        how, n = "at most", most
    return f"function takes {how} {n} argument{'' if n == 1 else 's'} ({given} given)"


def wrong_counts():
    for name, (fewest, most) in ARITY.items():
        for given in sorted({0, fewest - 1, most + 1, most + 2} - {-1}):
            if not fewest <= given <= most and (name, given) not in ACCEPTED_BEYOND:
                yield name, given, count_message(fewest, most, given)


@pytest.mark.parametrize("name, given, message", list(wrong_counts()))
def test_wrong_argument_count(name, given, message):
    with pytest.raises(TypeError) as info:
        getattr(pn, name)(*[1] * given)
    assert str(info.value) == message
    assert type(info.value) is TypeError


def test_a_few_count_messages_literally():
    # The table above computes its messages; these pin the formula itself.
    cases = [
        (pn.dot, (1,), "function takes exactly 2 arguments (1 given)"),
        (pn.zeros, (), "function takes at least 1 argument (0 given)"),
        (pn.array, (1, 2, 3), "function takes at most 2 arguments (3 given)"),
        (pn.negative, (), "function takes exactly 1 argument (0 given)"),
        (pn._reconstruct, (1, 2), "function takes exactly 3 arguments (2 given)"),
    ]
    for function, args, message in cases:
        with pytest.raises(TypeError) as info:
            function(*args)
        assert str(info.value) == message


KEYWORD_CALLS = [
    lambda f, n: f(x=1),
    lambda f, n: f(*[1] * n, dtype=int),
    lambda f, n: f(*[1] * (n + 3), x=1),  # the keyword is refused before the count
    lambda f, n: f(**{"a": 1, "b": 2}),
]


@pytest.mark.parametrize("call", range(len(KEYWORD_CALLS)))
@pytest.mark.parametrize("name", list(ARITY))
def test_keywords_are_refused(name, call):
    with pytest.raises(TypeError) as info:
        KEYWORD_CALLS[call](getattr(pn, name), ARITY[name][0])
    assert str(info.value) == f"{name}() takes no keyword arguments"


@pytest.mark.parametrize("name", list(ARITY))
def test_an_empty_keyword_dict_is_no_keyword(name):
    given = max(ARITY[name][0] + 3, ARITY[name][1] + 1)
    with pytest.raises(TypeError) as info:
        getattr(pn, name)(*[1] * given, **{})
    assert str(info.value) == count_message(*ARITY[name], given)


def test_keywords_refused_through_partial_and_call():
    import functools
    with pytest.raises(TypeError, match=r"^dot\(\) takes no keyword arguments$"):
        functools.partial(pn.dot, b=1)(1)
    with pytest.raises(TypeError, match=r"^add\(\) takes no keyword arguments$"):
        type(pn.add).__call__(pn.add, 1, b=2)


BAD_DTYPES = ["float", 1, bool, object, pn.ndarray_float, float(1)]


@pytest.mark.parametrize("dtype", BAD_DTYPES, ids=repr)
@pytest.mark.parametrize("name", ["zeros", "ones", "identity", "array", "matrix"])
def test_invalid_dtype(name, dtype):
    with pytest.raises(TypeError) as info:
        getattr(pn, name)(2, dtype)
    assert str(info.value) == "Invalid dtype."


@pytest.mark.parametrize("name", ["zeros", "ones", "array", "matrix"])
def test_dtype_is_checked_before_the_first_argument_is_read(name):
    with pytest.raises(TypeError, match=r"^Invalid dtype\.$"):
        getattr(pn, name)(RaisingNumber(), "float")


@pytest.mark.parametrize("dtype, result_type", [
    (None, pn.ndarray_float), (float, pn.ndarray_float), (int, pn.ndarray_int),
    (complex, pn.ndarray_complex)])
@pytest.mark.parametrize("name", ["zeros", "ones", "identity", "array", "matrix"])
def test_valid_dtypes(name, dtype, result_type):
    assert type(getattr(pn, name)(2, dtype)) is result_type


# identity's n: CPython's conversion to a C long, then the module's own check.
IDENTITY_N = [
    (1.5, TypeError, "'float' object cannot be interpreted as an integer"),
    ("3", TypeError, "'str' object cannot be interpreted as an integer"),
    (None, TypeError, "'NoneType' object cannot be interpreted as an integer"),
    (IntOnly(2), TypeError, "'IntOnly' object cannot be interpreted as an integer"),
    (IndexOnly(1.5), TypeError, "__index__ returned non-int (type float)"),
    (2**63, OverflowError, "Python int too large to convert to C long"),
    (-2**63 - 1, OverflowError, "Python int too large to convert to C long"),
    (IndexOnly(2**70), OverflowError, "Python int too large to convert to C long"),
    (-1, ValueError, "Negative dimensions are not allowed."),
    (-2**63, ValueError, "Negative dimensions are not allowed."),
]


@pytest.mark.parametrize("n, error, message", IDENTITY_N, ids=repr)
@pytest.mark.parametrize("dtype", [(), (int,)])
def test_identity_refuses_n(n, error, message, dtype):
    with pytest.raises(error) as info:
        pn.identity(n, *dtype)
    assert type(info.value) is error
    assert str(info.value) == message


def test_identity_reads_n_before_the_dtype():
    with pytest.raises(TypeError, match="cannot be interpreted as an integer"):
        pn.identity(1.5, "float")
    with pytest.raises(Failing):
        pn.identity(RaisingNumber(), "float")
    # A valid n still meets the dtype check before the sign check.
    with pytest.raises(TypeError, match=r"^Invalid dtype\.$"):
        pn.identity(-1, "float")


@pytest.mark.parametrize("n, size", [(True, 1), (False, 0), (IndexOnly(2), 2), (0, 0)], ids=repr)
def test_identity_accepts_index_objects(n, size):
    assert pn.identity(n).shape == (size, size)


RECONSTRUCT_ARGS = [
    (((3,), 1.5, b""), TypeError, "'float' object cannot be interpreted as an integer"),
    (((3,), 2**40, b""), OverflowError, "signed integer is greater than maximum"),
    (((3,), -2**40, b""), OverflowError, "signed integer is less than minimum"),
    (((3,), 4, 3), TypeError, "a bytes-like object is required, not 'int'"),
    (((3,), 4, None), TypeError, "a bytes-like object is required, not 'NoneType'"),
]


@pytest.mark.parametrize("args, error, message", RECONSTRUCT_ARGS, ids=repr)
def test_reconstruct_argument_conversions(args, error, message):
    with pytest.raises(error) as info:
        pn._reconstruct(*args)
    assert str(info.value) == message


@pytest.mark.leak
def test_refused_calls_leak_nothing(no_leak):
    a = pn.array([1.0, 2.0])
    no_leak(lambda: pn.dot(a), a, raises=TypeError)
    no_leak(lambda: pn.dot(a, a, a), a, raises=TypeError)
    no_leak(lambda: pn.add(a, b=a), a, raises=TypeError)
    no_leak(lambda: pn.negative(a, a), a, raises=TypeError)
    no_leak(lambda: pn.array(a, "float"), a, raises=TypeError)
    no_leak(lambda: pn.zeros(a, float, 1), a, raises=TypeError)
    n = 2**70
    no_leak(lambda: pn.identity(n), n, raises=OverflowError)
    no_leak(lambda: pn.identity(-1), raises=ValueError)
    no_leak(lambda: pn.identity(2, int), int)
