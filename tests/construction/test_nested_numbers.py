"""Nested tuples and lists of plain numbers, which take a path of their own,
give what the general path gives for the same data in sequences of another
type (and what NumPy gives), errors included."""
import random
import re

import numpy as np
import pytest

import pebblenum as pn
from tests.support.array_contents import values
from tests.support.numpy_results import same_as_numpy


class Seq(tuple):
    """A tuple, but not exactly one: it takes the general path."""


def general(x):
    """x with every tuple and list a Seq, for the general path."""
    return Seq(general(item) for item in x) if isinstance(x, (tuple, list)) else x


def outcome(function, *args):
    try:
        a = function(*args)
    except Exception as e:  # noqa: BLE001 - the general path's exception is the expected one
        return type(e), re.sub(r"\b(Seq|tuple|list)\b", "sequence", str(e))
    return type(a), a.shape, bytes(a)


def nested(rng, shape, leaf, container):
    if not shape:
        return leaf(rng)
    return container(nested(rng, shape[1:], leaf, container) for _ in range(shape[0]))


LEAVES = {
    "float": lambda rng: rng.choice([0.5, -1.25, -0.0, float("inf"), float("nan"), rng.uniform(-9, 9)]),
    "int": lambda rng: rng.randint(-2**30, 2**30),
    "mixed": lambda rng: rng.choice([rng.randint(-5, 5), rng.uniform(-5, 5)]),
    "complex": lambda rng: rng.choice([rng.randint(-5, 5), rng.uniform(-5, 5), complex(rng.randint(-3, 3), 1.5)]),
}


@pytest.mark.parametrize("seed", range(60))
def test_nested_numbers_as_the_general_path_and_numpy(seed):
    rng = random.Random(seed)
    shape = tuple(rng.randint(1, 4) for _ in range(rng.randint(2, 4)))
    kind = rng.choice(list(LEAVES))
    x = nested(rng, shape, LEAVES[kind], rng.choice([tuple, list]))
    assert outcome(pn.array, x) == outcome(pn.array, general(x))
    same_as_numpy(pn.array(x), np.array(x))
    for dtype in (int, float, complex):
        assert outcome(pn.array, x, dtype) == outcome(pn.array, general(x), dtype)
    if len(shape) == 2:
        assert outcome(pn.matrix, x) == outcome(pn.matrix, general(x))


@pytest.mark.parametrize("x", [
    ((1.5, 2.0), (3.0, 4.0)),
    [[1, 2], [3, 4]],
    ((1, 2), (3, 4.5)),                  # a float after the ints
    ((1, 2.5), [3, 4]),                  # tuples and lists mixed
    (((1.0,),),),
    ((1.0, 2.0),) * 5,                   # one row shared
    ((1, 2), (3, 2**62)),                # an int beyond the compact ones
    ((1, 2), (3, True)),
    ((1.0, 2.0), (3.0, 1j)),
    ((1j, 2.0), (3, 4)),                 # complex first
    ((1, 2), (3.5, 4j)),                 # int, then float, then complex
    ((1.0, 2.0), (3.0, np.float64(4.0))),
    ((1.0, 2.0), (3.0, None)),
    ((1.0, 2.0), (3.0,)),                # irregular
    ((1.0, 2.0), (3.0, 4.0, 5.0)),
    ((1.0, 2.0), 3.0),
    ((1.0, 2.0), ((3.0, 4.0),)),
    ((1.0, (2.0,)), (3.0, 4.0)),
    (((1.0, 2.0),), ((3.0, 4.0), (5.0, 6.0))),
    ((), ()),
    (((),), ((),)),
    ((1.0, 2.0), ()),
    ((1.0, 2.0), "ab"),
    ((1.0, 2.0), pn.array([3.0, 4.0])),
    ((pn.array(1.0), 2.0), (3.0, 4.0)),
    ((1.0,),) * 3 + ([[2.0]],),
    ((((((((((((((((1.0,),),),),),),),),),),),),),),),),
    (((((((((((((((((1.0,),),),),),),),),),),),),),),),),),  # too many dimensions
])
@pytest.mark.parametrize("dtype", [None, int, float, complex])
def test_nested_edges_as_the_general_path(x, dtype):
    args = () if dtype is None else (dtype,)
    assert outcome(pn.array, x, *args) == outcome(pn.array, general(x), *args)
    assert outcome(pn.matrix, x, *args) == outcome(pn.matrix, general(x), *args)


def test_element_type_follows_the_data():
    assert type(pn.array(((1, 2), (3, 4)))) is pn.ndarray_int
    assert type(pn.array(((1, 2), (3, 4.0)))) is pn.ndarray_float
    assert type(pn.array(((1.0, 2), (3, 4)))) is pn.ndarray_float
    assert values(pn.array(((1, -2), (2**40, 4.5)))) == [[1.0, -2.0], [2.0**40, 4.5]]


def test_operands_are_coerced_through_the_nested_path():
    assert values(pn.array([[1.5, 2.0]]) + ((1, 2), (3, 4))) == [[2.5, 4.0], [4.5, 6.0]]
    assert values(((1, 2), (3, 4)) - pn.array([1j, 0])) == [[1 - 1j, 2], [3 - 1j, 4]]
    assert pn.array(((1.0, 2.0), (3.0, 4.0))) == ((1.0, 2.0), (3.0, 4.0))


def test_too_big_a_shape_of_shared_rows_is_refused():
    # 2**64 elements in four tuples of 2**16 items each, the rows shared.
    row = (1.0,) * 2**16
    matrix = (row,) * 2**16
    with pytest.raises(ValueError, match=r"^Array would be too big\.$"):
        pn.array(((matrix,) * 2**16,) * 2**16)
    with pytest.raises(MemoryError):
        pn.array((matrix,) * 2**16)
