"""The paths of interrupts, endless sequences, refused conversions and huge
empty arrays release what they take.
"""

import pytest

import pebblenum as pn
from tests.support.bounded import Interrupting, LookupInterrupted
from tests.support.numberlike import Seq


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
