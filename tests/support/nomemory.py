"""Failing one allocation at a time, with no cache to soften the failure.

    from tests.support.nomemory import CAN_FAIL_ALLOCATIONS, call_failing

    try:
        result = call_failing(n, pebblenum.dot, a, b)
    except MemoryError:
        ...

call_failing(n, function, *args, keep_free_arrays=False) calls
function(*args) with allocation n (counted from 0) failing and the others
succeeding, and returns what it returned; exceptions propagate.  A result returned with an exception set
surfaces as SystemError, from one more call into C made before the
allocations are let through again.

The interpreter keeps freed tuples of up to 20 items in free lists and
hands them out again without asking the allocator, so an allocation of a
small tuple could not fail.  For the duration of the call those free lists
are emptied: the tuples they held are taken out and held here.  Any other
cache that hands out memory without allocating belongs in
hold_free_objects(), the one place that prepares for failing allocations:
it also returns the blocks that pebblenum keeps of released arrays to the
allocator, unless keep_free_arrays=True asks for them to stay (to fail
allocations while arrays come from those lists).
(The free lists of floats, lists and dicts stay: emptied, they make
CPython's pickler report a failed allocation as PicklingError.)  The cyclic
garbage collector is off during the call: a collection would fail
allocations of its own.
"""

import gc
import sys
import sysconfig

import pebblenum

try:
    import _testcapi
except ImportError:
    _testcapi = None

# The free-threaded CPython 3.13's own hook corrupts its allocator's heap
# (mimalloc's): the process dies in the interpreter's own allocations later.
HOOK_CRASHES = bool(sysconfig.get_config_var("Py_GIL_DISABLED")) and sys.version_info < (3, 14)
CAN_FAIL_ALLOCATIONS = hasattr(_testcapi, "set_nomemory") and not HOOK_CRASHES
CANNOT_FAIL_ALLOCATIONS = ("the free-threaded CPython 3.13's _testcapi.set_nomemory crashes the interpreter"
                           if HOOK_CRASHES else "needs _testcapi.set_nomemory")

# More than a free list keeps: CPython 3.12 and 3.13 keep up to 2000 tuples
# of each length from 1 to 20.
TUPLES_HELD = 2000
_TUPLE_ITEMS = [list(range(length)) for length in range(1, 21)]


def hold_free_objects(keep_free_arrays=False):
    """Empties the interpreter's free lists of tuples, and pebblenum's of
    arrays unless asked to keep them; returns what they held, to keep alive."""
    held = [tuple(items) for items in _TUPLE_ITEMS for _ in range(TUPLES_HELD)]
    if not keep_free_arrays:
        pebblenum._clear_free_lists()
    return held


def call_failing(n, function, *args, keep_free_arrays=False):
    """function(*args) with allocation n failing; see the module docstring."""
    enabled = gc.isenabled()
    gc.disable()
    # Passed as a ready tuple: a tuple made for the call would be freed into
    # a free list after it, for the function to take.
    limits = (n, n + 1)
    held = hold_free_objects(keep_free_arrays)
    try:
        _testcapi.set_nomemory(*limits)
        try:
            result = function(*args)
            len(())
        finally:
            _testcapi.remove_mem_hooks()
    finally:
        del held
        if enabled:
            gc.enable()
    return result


def fail_each_allocation(function, *args):
    """Calls function(*args) with allocation 0, 1, 2, ... failing in turn,
    while that raises MemoryError; the number of calls that did, and the
    result of the first call that returned."""
    n = 0
    while True:
        try:
            return n, call_failing(n, function, *args)
        except MemoryError:
            n += 1
