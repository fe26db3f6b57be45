"""An interrupt raised while a subscription key is read is raised, never
turned into an invalid index.
"""

import pytest

import pebblenum as pn
from tests.support.bounded import FINAL_ERRORS, Interrupting


@pytest.mark.parametrize("error", FINAL_ERRORS)
def test_interrupted_subscription_key_is_raised(error):
    a = pn.array([[1, 2], [3, 4]])
    with pytest.raises(error):
        a[Interrupting(error), 0]
    with pytest.raises(IndexError, match="Invalid index."):
        a[Interrupting(ValueError), 0]
