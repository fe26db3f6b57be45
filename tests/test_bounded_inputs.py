"""Interrupts, re-entrant elements, endless sequences and huge empty arrays.

What could run for minutes, or without end, runs in a fresh interpreter
under a time budget that the test enforces itself.
"""

import itertools
import os
import pickle
import subprocess
import sys
import textwrap
from pathlib import Path

import pytest

import pebblenum as pn
from numberlike import Seq

BUDGET = 60  # seconds; the cases take a fraction of one, a sanitizer build a few

PRELUDE = """
import os, resource, sys
# A regression must fail, not fill the machine (a sanitizer needs its room).
if "asan" not in os.environ.get("LD_PRELOAD", ""):
    resource.setrlimit(resource.RLIMIT_AS, (4 << 30, 4 << 30))
import pebblenum as pn

class E:
    def __init__(self):
        self.read = 0

    def __getitem__(self, i):
        self.read = max(self.read, i + 1)
        return 1

class Long(E):
    def __len__(self):
        return 17

def outcome(call):
    try:
        call()
    except BaseException as error:
        return f"{type(error).__name__}: {error}"
    return "returned"
"""


def run_bounded(code):
    """The output of code, run after PRELUDE in a new interpreter that imports
    this very pebblenum; a failure when it outlives the budget."""
    module_dir = str(Path(pn.__file__).resolve().parent)
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(filter(None, [module_dir, os.environ.get("PYTHONPATH")])))
    try:
        done = subprocess.run(
            [sys.executable, "-c", PRELUDE + textwrap.dedent(code)],
            env=env, capture_output=True, text=True, timeout=BUDGET,
        )
    except subprocess.TimeoutExpired:
        pytest.fail(f"still running after {BUDGET} seconds")
    assert done.returncode == 0, done.stderr
    return done.stdout.splitlines()


# ---------------------------------------------------------------------------
# Exceptions that end the element-type retry at once


class Interrupting:
    """__index__ raises; __float__ and __complex__ would succeed."""

    def __init__(self, error):
        self.error = error
        self.calls = []

    def __index__(self):
        self.calls.append("index")
        raise self.error

    def __float__(self):
        self.calls.append("float")
        return 1.0

    def __complex__(self):
        self.calls.append("complex")
        return 1j


FINAL_ERRORS = [KeyboardInterrupt, SystemExit, MemoryError, RecursionError]
PLACES = {
    "scalar": lambda x: x,
    "list": lambda x: [x],
    "after-a-number": lambda x: [1, x],
    "nested": lambda x: [[1, 2], [3, x]],
}


@pytest.mark.parametrize("where", PLACES)
@pytest.mark.parametrize("error", FINAL_ERRORS)
def test_interrupts_and_exhaustion_are_raised_without_retry(error, where):
    element = Interrupting(error)
    with pytest.raises(error):
        pn.array(PLACES[where](element))
    assert element.calls == ["index"]


@pytest.mark.parametrize("error", [ValueError, TypeError, OverflowError, ArithmeticError])
def test_other_exceptions_retry_with_the_next_element_type(error):
    element = Interrupting(error)
    assert repr(pn.array([1, element])) == "array([1.0, 1.0])"
    assert element.calls == ["index", "float"]


class LookupInterrupted:
    """Every attribute lookup but those of the type fails."""

    def __init__(self, error):
        self.error = error

    def __getattr__(self, name):
        raise self.error


@pytest.mark.parametrize("where", ["scalar", "list"])
@pytest.mark.parametrize("error", FINAL_ERRORS)
def test_interrupted_attribute_lookup_is_raised(error, where):
    with pytest.raises(error):
        pn.array(PLACES[where](LookupInterrupted(error)))


class BufferInterrupted:
    """A sequence whose buffer export raises."""

    def __init__(self, error):
        self.error = error

    def __buffer__(self, flags):
        raise self.error

    def __len__(self):
        return 2

    def __getitem__(self, i):
        if i < 2:
            return i
        raise IndexError(i)


@pytest.mark.skipif(sys.version_info < (3, 12), reason="__buffer__ needs 3.12")
def test_interrupted_buffer_request_is_raised_and_others_fall_back():
    for error in FINAL_ERRORS:
        with pytest.raises(error):
            pn.array(BufferInterrupted(error))
    assert repr(pn.array(BufferInterrupted(ValueError))) == "array([0, 1])"


@pytest.mark.parametrize("error", FINAL_ERRORS)
def test_interrupted_subscription_key_is_raised(error):
    a = pn.array([[1, 2], [3, 4]])
    with pytest.raises(error):
        a[Interrupting(error), 0]
    with pytest.raises(IndexError, match="Invalid index."):
        a[Interrupting(ValueError), 0]


def test_reentrant_element_ends_at_the_recursion_limit():
    # Each level would retry int, float and complex: 3**depth calls.
    lines = run_bounded("""
        class Reentrant:
            def __index__(self):
                return len(pn.array([Reentrant(), 1]))

        print(outcome(lambda: pn.array([Reentrant()])).split(":")[0])
    """)
    assert lines == ["RecursionError"]


# ---------------------------------------------------------------------------
# Shape and index sequences that never end, or are far too long

TOO_LONG = "ValueError: Sequence too long. Maximum length is 16."


@pytest.mark.parametrize("call, expected", [
    ("pn.zeros(s)", TOO_LONG),
    ("pn.ones(s, int)", TOO_LONG),
    ("pn._reconstruct(s, 2, b'')", TOO_LONG),
    ("pn.array([[1, 2], [3, 4]])[s]", "IndexError: Invalid index."),
])
def test_endless_sequence_is_refused_at_its_17th_entry(call, expected):
    lines = run_bounded(f"""
        s = E()
        print(outcome(lambda: {call}))
        print(s.read)
        s = Long()
        print(outcome(lambda: {call}))
        print(s.read)
    """)
    assert lines == [expected, "17", expected, "0"]


@pytest.mark.parametrize("call", ["pn.zeros(range(10**9))", "pn.ones(range(2**62), int)",
                                  "pn._reconstruct(range(2**62), 2, b'')"])
def test_huge_shape_sequences_are_refused_at_once(call):
    assert run_bounded(f"print(outcome(lambda: {call}))") == [TOO_LONG]


@pytest.mark.parametrize("entries", [Seq(*[1] * 16), Seq(2, 3), range(1, 4), Seq()])
def test_other_shape_sequences_up_to_16_entries_are_read(entries):
    assert pn.zeros(entries).shape == pn.array(list(entries), int)


@pytest.mark.parametrize("entries", [Seq(*[1] * 17), range(17)])
def test_other_shape_sequences_of_17_entries_are_refused(entries):
    with pytest.raises(ValueError, match="Sequence too long. Maximum length is 16."):
        pn.zeros(entries)


# ---------------------------------------------------------------------------
# Empty arrays with huge extents


def nested_tuple(shape):
    if not shape:
        return 0.0
    return (nested_tuple(shape[1:]),) * shape[0]


EMPTY_SHAPES = [s for n in range(1, 5) for s in itertools.product(range(4), repeat=n) if 0 in s]


@pytest.mark.parametrize("shape", EMPTY_SHAPES + [(2**24, 0), (3, 2**24, 0), (2**24, 1, 0, 7), (1,) * 15 + (0,)])
def test_empty_array_hashes_like_its_nested_tuple(shape):
    assert hash(pn.zeros(shape)) == hash(nested_tuple(shape))


def test_empty_arrays_with_huge_extents_hash_at_once():
    lines = run_bounded("""
        import pickle
        shapes = [(2**62, 0), (2**31, 2**31, 0), (2**24, 2**24, 2**12, 0, 5), (7,) * 15 + (0,)]
        keys = {pickle.loads(pickle.dumps(pn.zeros(s))): i for i, s in enumerate(shapes)}
        print(len(keys), keys[pn.zeros((2**62, 0), int)])
        print(hash(pn.zeros((2**62, 0))) == hash(pn.zeros((2**62, 0), complex)))
        print(hash(pn.zeros((2**62, 0))) != hash(pn.zeros((2**62 - 1, 0))))
    """)
    assert lines == ["4 0", "True", "True"]


def text_of_empty(shape, indent, separator, level=0):
    """The nested brackets of an empty array, written recursively."""
    if shape[0] == 0:
        return "[]"
    inner = text_of_empty(shape[1:], indent, separator, level + 1)
    return "[" + (separator + "\n " + indent + " " * level).join([inner] * shape[0]) + "]"


@pytest.mark.parametrize("shape", EMPTY_SHAPES)
def test_text_of_empty_arrays(shape):
    a = pn.zeros(shape, complex)
    assert repr(a) == "array(" + text_of_empty(shape, " " * 6, ",") + ")"
    assert str(a) == text_of_empty(shape, "", "")


def test_text_of_empty_arrays_with_huge_extents_fails_at_once():
    lines = run_bounded("""
        for shape in [(2**62, 0), (2**50, 0), (2**31, 2**31, 0), (3, 2**60, 0)]:
            a = pn.zeros(shape)
            print(outcome(lambda: repr(a)), outcome(lambda: str(a)))
    """)
    assert lines == ["MemoryError:  MemoryError: "] * 4


def test_text_of_long_empty_arrays_is_written():
    a = pn.zeros((10**5, 0))
    assert repr(a) == "array([" + ",\n       ".join(["[]"] * 10**5) + "])"
    assert str(a) == "[" + "\n ".join(["[]"] * 10**5) + "]"


# ---------------------------------------------------------------------------
# The new paths release what they take


class Endless:
    def __getitem__(self, i):
        return 1


LEAK_CASES = [
    pytest.param(lambda: pn.zeros(Endless()), ValueError, id="endless-shape"),
    pytest.param(lambda: pn.zeros(Seq(*[1] * 17)), ValueError, id="17-entries"),
    pytest.param(lambda: pn.zeros(range(10**9)), ValueError, id="long-range"),
    pytest.param(lambda: pn.zeros(Seq(2, IndexRaisesValue())), ValueError, id="entry-raises"),
    pytest.param(lambda: pn.array([[1, 2], [3, 4]])[Endless()], IndexError, id="endless-key"),
    pytest.param(lambda: pn.array([1, Interrupting(KeyboardInterrupt)]), KeyboardInterrupt, id="interrupt"),
    pytest.param(lambda: pn.array([[LookupInterrupted(MemoryError)], [1]]), MemoryError, id="lookup-fails"),
    pytest.param(lambda: pn.array([1, Interrupting(ValueError)]), None, id="retry"),
    pytest.param(lambda: pn.array([1, pn.array(5)], float), TypeError, id="array-element"),
    pytest.param(lambda: int(pn.array([1])), TypeError, id="int-of-vector"),
    pytest.param(lambda: complex(pn.array(1j)) + float(pn.array(2)) + int(pn.array(2.5)), None, id="conversions"),
    pytest.param(lambda: repr(pn.zeros((3, 2, 0))) + str(pn.zeros((2, 0))), None, id="empty-text"),
    pytest.param(lambda: str(pn.zeros((2**62, 0))), MemoryError, id="huge-empty-text"),
]


class IndexRaisesValue:
    def __index__(self):
        raise ValueError("no index")


@pytest.mark.leak
@pytest.mark.parametrize("call, raises", LEAK_CASES)
def test_new_paths_leak_nothing(call, raises, no_leak):
    no_leak(call, raises=raises, repeat=500)
