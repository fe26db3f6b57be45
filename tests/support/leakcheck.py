"""Leak detection for the test suite.

    from tests.support.leakcheck import assert_no_leak

    assert_no_leak(lambda: pebblenum.array(data), data)
    assert_no_leak(lambda: pebblenum.zeros(-1), raises=ValueError)

assert_no_leak(fn, *objects, repeat=2000, raises=None, slack=8) calls fn()
a few times to warm caches up, then `repeat` more times, and fails when

- the number of memory blocks held by the interpreter's allocator
  (sys.getallocatedblocks()) grew by more than `slack` blocks in each of
  ROUNDS rounds of `repeat` calls (a leak grows it in every round; the
  interpreter's own caches, which pickling fills over thousands of calls,
  stop growing), or
- the reference count of any of `objects` changed at all.

Pass as `objects` everything fn hands to the code under test whose
references could be leaked: inputs, dtype arguments, elements of lists.
With `raises` (an exception type or a tuple of them), every call must raise
it, and the exception is swallowed; any other exception, or a call that
returns normally, fails at once.  Without `raises`, exceptions propagate.

The blocks that the module keeps for reuse count as allocated; its lists
are bounded, and within the warm-up reach their steady state, in which each
call takes as many blocks from them as it gives back (tests of
memory/test_free_lists.py run the checker with the lists drained and full).

fn's own work must not keep memory between calls (no appending to outer
lists, no caches), or it reads as a leak.  Under PYTHONMALLOC=malloc (as in
sanitizer runs) the interpreter counts no blocks, so only the reference
counts are checked there.

Tests that use it are marked @pytest.mark.leak; the fixture `no_leak` of
conftest.py is this same function.
"""

import gc
import sys

WARMUP = 50
ROUNDS = 5

# False under PYTHONMALLOC=malloc, where sys.getallocatedblocks() stays 0.
COUNTS_BLOCKS = sys.getallocatedblocks() > 0


def _call(fn, raises):
    if raises is None:
        fn()
        return
    try:
        fn()
    except raises:
        return
    raise AssertionError(f"{fn!r} did not raise {raises!r}")


def _state(objects):
    gc.collect()
    return sys.getallocatedblocks(), [sys.getrefcount(o) for o in objects]


def assert_no_leak(fn, *objects, repeat=2000, raises=None, slack=8):
    """Fail if repeating fn() leaks memory blocks or references to objects.

    See the module docstring for the details.
    """
    for _ in range(WARMUP):
        _call(fn, raises)
    for attempt in range(ROUNDS):
        blocks_before, refs_before = _state(objects)
        for _ in range(repeat):
            _call(fn, raises)
        blocks_after, refs_after = _state(objects)

        grown = {
            i: (before, after)
            for i, (before, after) in enumerate(zip(refs_before, refs_after))
            if before != after
        }
        assert not grown, (
            f"reference counts changed over {repeat} calls "
            f"(argument index: (before, after)): {grown}"
        )
        # A leak grows the count in every round; the interpreter's own
        # caches (pickling fills some over thousands of calls) stop growing.
        if blocks_after - blocks_before <= slack:
            return
    raise AssertionError(f"{blocks_after - blocks_before} memory blocks leaked over {repeat} calls, "
                         f"in each of {ROUNDS} rounds")
