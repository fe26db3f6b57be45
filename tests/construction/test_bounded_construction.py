"""Interrupts, re-entrant elements and endless or huge shape sequences met
while arrays are made.

What could run for minutes, or without end, runs in a fresh interpreter
under a time budget that the test enforces itself.
"""

import pytest

import pebblenum as pn
from tests.support.bounded import FINAL_ERRORS, Interrupting, LookupInterrupted, PLACES, run_bounded
from tests.support.numberlike import Seq


# ---------------------------------------------------------------------------
# Exceptions that end the element-type retry at once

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


@pytest.mark.parametrize("where", ["scalar", "list"])
@pytest.mark.parametrize("error", FINAL_ERRORS)
def test_interrupted_attribute_lookup_is_raised(error, where):
    with pytest.raises(error):
        pn.array(PLACES[where](LookupInterrupted(error)))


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
