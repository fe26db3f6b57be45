"""The module's one-operand functions on arrays, reached by their short way:
each must give exactly what it gives on the same values as nested lists,
and fail the same way.
"""

import pytest

import pebblenum as pn

from tests.support.general_path import LISTS, outcome
from tests.support.numberlike import Failing, RaisingNumber


UNARY = [pn.negative, pn.abs, pn.absolute, pn.conjugate, pn.round, pn.floor, pn.ceil, pn.transpose]


@pytest.mark.parametrize("function", UNARY, ids=lambda f: f.__name__)
def test_module_functions_on_arrays_like_on_lists(function):
    for x in LISTS + [[[[1, 2]], [[3, 4]]]]:
        a = pn.array(x)
        assert outcome(lambda: function(a)) == outcome(lambda: function(x)), x


@pytest.mark.parametrize("function", UNARY, ids=lambda f: f.__name__)
def test_module_functions_pass_conversion_errors_on(function):
    with pytest.raises(Failing):
        function([RaisingNumber()])
    with pytest.raises(ValueError):
        function([[1, 2], [3]])
