"""An interrupt raised by a buffer request is raised; other errors fall back to
reading the object as a sequence.
"""

import sys

import pytest

import pebblenum as pn
from tests.support.bounded import FINAL_ERRORS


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
