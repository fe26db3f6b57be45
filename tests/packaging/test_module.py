import struct

import pytest

import pebblenum as pn

ARRAY_TYPES = [pn.ndarray_int, pn.ndarray_float, pn.ndarray_complex]


def test_version():
    assert pn.__version__ == "1.2.5"


def test_all_lists_the_public_functions_in_order():
    names = pn.__all__
    assert type(names) is list
    assert names[:5] == ["zeros", "ones", "identity", "array", "matrix"]
    assert len(set(names)) == len(names)
    for name in names:
        assert not name.startswith("_")
        function = getattr(pn, name)
        assert callable(function)
        assert function.__name__ == name
    for name in ["ndarray", "ndarray_int", "ndarray_float", "ndarray_complex", "dtype_size", "__version__"]:
        assert name not in names


def test_all_holds_every_public_builtin_function():
    builtin = type(len)
    public = {name for name, value in vars(pn).items()
              if type(value) is builtin and not name.startswith("_")}
    # Those named as Python's builtins stay out, so that a star import keeps the builtins.
    assert public - set(pn.__all__) == {"min", "max", "any", "all"}
    assert set(pn.__all__) < public


@pytest.mark.parametrize("cls, name", list(zip(ARRAY_TYPES, ["ndarray_int", "ndarray_float", "ndarray_complex"])))
def test_array_types_are_published(cls, name):
    assert cls.__name__ == name
    assert cls.__module__ == "pebblenum"
    assert cls.__qualname__ == name


@pytest.mark.parametrize("value, expected", [
    (pn.array(5), True),
    (pn.array([1.5]), True),
    (pn.zeros((2, 0), complex), True),
    (5, False),
    ([1.0], False),
    (pn.ndarray_int, False),
])
def test_ndarray_names_any_array(value, expected):
    assert isinstance(value, pn.ndarray) is expected


def test_ndarray_is_the_union_of_the_array_types_and_leaves_their_bases():
    assert pn.ndarray == pn.ndarray_int | pn.ndarray_float | pn.ndarray_complex
    for cls in ARRAY_TYPES:
        assert issubclass(cls, pn.ndarray)
        assert cls.__bases__ == (object,)
        assert cls.__mro__ == (cls, object)
    assert not issubclass(int, pn.ndarray)


@pytest.mark.parametrize("cls", ARRAY_TYPES)
def test_array_types_are_subscriptable_for_annotations(cls):
    import types
    from typing import Literal, get_args, get_origin
    alias = cls[Literal[1]]
    assert type(alias) is types.GenericAlias
    assert get_origin(alias) is cls and get_args(alias) == (Literal[1],)
    assert cls[int] == cls[int] and cls[int] != cls[Literal[1]]
    # As for list[int], a subscripted type is no class to test against.
    with pytest.raises(TypeError):
        isinstance(pn.zeros(1), cls[Literal[1]])

    def f(a: cls[Literal[2]]) -> pn.ndarray: return a
    assert f.__annotations__["a"] == alias.__origin__[Literal[2]]


def test_dtype_size():
    assert pn.dtype_size == {int: 8, float: 8, complex: 16}
    assert all(type(k) is type for k in pn.dtype_size)
    with pytest.raises(KeyError):
        pn.dtype_size["int"]


@pytest.mark.parametrize("cls", ARRAY_TYPES)
@pytest.mark.parametrize("args", [(), ([1, 2],)])
def test_types_cannot_be_instantiated(cls, args):
    with pytest.raises(TypeError, match="cannot create"):
        cls(*args)


@pytest.mark.parametrize("cls", ARRAY_TYPES)
def test_types_cannot_be_subclassed(cls):
    with pytest.raises(TypeError, match="not an acceptable base type"):
        type("Sub", (cls,), {})


@pytest.mark.parametrize("name, args, kwargs", [
    ("zeros", (3,), {"dtype": int}),
    ("ones", (3,), {"dtype": int}),
    ("identity", (3,), {"dtype": int}),
    ("array", ([1],), {"dtype": int}),
    ("matrix", ([1],), {"dtype": int}),
    ("zeros", (), {"shape": 3}),
    ("array", (), {"object": [1]}),
])
def test_functions_refuse_keyword_arguments(name, args, kwargs):
    with pytest.raises(TypeError, match="keyword"):
        getattr(pn, name)(*args, **kwargs)


def test_every_public_function_refuses_keyword_arguments():
    for name in pn.__all__:
        with pytest.raises(TypeError, match="keyword"):
            getattr(pn, name)(1, x=1)


@pytest.mark.parametrize("name, start", [
    ("zeros", "zeros(shape, dtype=float)\n\nReturn an array of given shape and type, filled with zeros."),
    ("ones", "ones(shape, dtype=float)\n\nReturn an array of given shape and type, filled with ones."),
    ("identity", "identity(n, dtype=float)\n\nReturn an identity matrix of given size and dtype."),
    ("array", "array(object, [dtype])\n\nCreate an array from something array-like.\n"),
    ("matrix", "matrix(object, [dtype])\n\nCreate an 2-d array from something array-like.\n"),
])
def test_docstrings(name, start):
    doc = getattr(pn, name).__doc__
    assert doc.startswith(start)


ORDERED = ("A NaN is the result wherever one is met.  Complex numbers are ordered by\n"
           "their real parts, then by their imaginary parts.")


@pytest.mark.parametrize("name, doc", [
    ("min", "min(a, [axis])\n\nReturn the smallest element, or the smallest along one axis.\n" + ORDERED),
    ("max", "max(a, [axis])\n\nReturn the largest element, or the largest along one axis.\n" + ORDERED),
    ("argmin", "argmin(a, [axis])\n\nReturn the index of the first smallest element of the flattened array,\n"
               "or the indices of the first smallest along one axis (the first NaN, if any)."),
    ("argmax", "argmax(a, [axis])\n\nReturn the index of the first largest element of the flattened array,\n"
               "or the indices of the first largest along one axis (the first NaN, if any)."),
])
def test_the_extremes_docstrings_whole(name, doc):
    assert getattr(pn, name).__doc__ == doc


def test_module_docstring():
    assert pn.__doc__.startswith("Arrays of numbers for Python, optimized for small sizes\n\n\n")
    assert pn.__doc__.endswith("e.g.: numpy.linalg.det(my_pebblenum).")
    # Slicing exists; fancy indexing does not.
    assert "but there is no fancy indexing.\n" in pn.__doc__
    assert "Pebblenums support iteration, indexing and slicing, as well\n" in pn.__doc__
    assert "without slicing" not in pn.__doc__


def public_functions():
    builtin = type(len)
    return sorted(name for name, value in vars(pn).items() if type(value) is builtin and not name.startswith("_"))


@pytest.mark.parametrize("name", public_functions())
def test_every_public_function_has_a_signature_of_positional_parameters(name):
    import inspect
    function = getattr(pn, name)
    parameters = inspect.signature(function).parameters.values()
    assert parameters, name
    assert {p.kind for p in parameters} == {inspect.Parameter.POSITIONAL_ONLY}
    # CPython takes the signature off the docstring.
    assert "--\n" not in (function.__doc__ or "")


@pytest.mark.parametrize("name, expected", [
    ("zeros", "(shape, dtype=None, /)"),
    ("array", "(object, dtype=None, /)"),
    ("add", "(x1, x2, /)"),
    ("sqrt", "(x, /)"),
    ("clip", "(a, lo, hi, /)"),
    ("sum", "(a, axis=None, /)"),
])
def test_signatures_name_the_parameters(name, expected):
    import inspect
    assert str(inspect.signature(getattr(pn, name))) == expected


@pytest.mark.parametrize("name", ["add", "sqrt"])
def test_ufunc_docstrings_are_the_shared_text(name):
    kind = "two arrays" if name == "add" else "an array"
    assert getattr(pn, name).__doc__ == f"Operates elementwise on {kind}, returns an array of the same shape."


@pytest.mark.parametrize("cls, itemsize", list(zip(ARRAY_TYPES, [8, 8, 16])))
def test_type_sizes(cls, itemsize):
    assert cls.__basicsize__ == object.__basicsize__ + struct.calcsize("n")  # a size word after the header
    assert cls.__itemsize__ == itemsize


@pytest.mark.parametrize("cls", ARRAY_TYPES)
def test_every_method_has_a_signature(cls):
    import inspect
    for name, method in vars(cls).items():
        if callable(method) and not isinstance(method, property) and name != "__new__":
            inspect.signature(getattr(cls, name))  # raises ValueError without one
            assert "--\n" not in (method.__doc__ or ""), name


@pytest.mark.parametrize("name, expected", [
    ("transpose", "()"), ("astype", "(dtype, /)"), ("reshape", "(*shape)"), ("tolist", "()"),
])
def test_method_signatures_name_the_parameters(name, expected):
    import inspect
    assert str(inspect.signature(getattr(pn.array([1.0]), name))) == expected
