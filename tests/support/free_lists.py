"""The module's free lists of released arrays, put in a known state.

    from tests.support.free_lists import drain, fill

drain() returns every kept block to the allocator (so that every allocation
an operation makes is a real one, and can be made to fail); fill() releases
more float vectors of every small size than a list keeps, so that the
arrays of an operation come from the lists and go back to full ones.
"""

import pebblenum as pn

# Float vectors of these lengths take every block size the lists keep, and
# a few more.
FILL_LENGTHS = range(32)
FILL_COUNT = 300


def drain():
    return pn._clear_free_lists()


def fill():
    arrays = [pn.zeros(n) for n in FILL_LENGTHS for _ in range(FILL_COUNT)]
    del arrays


def set_state(state):
    """state is "drained" or "full"."""
    drain() if state == "drained" else fill()
