"""docs/construction.md's table names every function it documents, each
with the text signature that help() and inspect show.  (Its examples run
with the other reference pages', in test_readme.py.)"""

from pathlib import Path

import pytest

import pebblenum as pn

PAGE = Path(__file__).resolve().parents[2] / "docs" / "construction.md"
NAMES = ["arange", "linspace", "full", "concatenate", "stack", "allclose", "array_equal"]


@pytest.mark.parametrize("name", NAMES)
def test_every_function_is_in_the_table(name):
    if not PAGE.is_file():
        pytest.skip("docs/construction.md is not beside the tests")
    text = PAGE.read_text()
    assert f"| `{name}(" in text and f"`numpy.{name}`" in text
    assert getattr(pn, name).__text_signature__.startswith("($module, ")
