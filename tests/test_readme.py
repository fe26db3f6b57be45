"""The README's examples print what it shows."""

import doctest
import re
from pathlib import Path

import pytest

README = Path(__file__).resolve().parent.parent / "README.md"


def test_examples_print_what_the_readme_shows():
    if not README.is_file():
        pytest.skip("README.md is not beside the tests")
    text = README.read_text()
    parser = doctest.DocTestParser()
    runner = doctest.DocTestRunner(optionflags=doctest.ELLIPSIS)
    output = []
    globs = {}  # later blocks use the names of earlier ones, as a reader does
    examples = 0
    for block in re.finditer(r"^```python\n(.*?)^```$", text, re.M | re.S):
        line = text.count("\n", 0, block.start(1))
        test = parser.get_doctest(block.group(1), globs, f"README.md line {line + 1}", str(README), line)
        examples += len(test.examples)
        runner.run(test, out=output.append, clear_globs=False)
        globs = test.globs
    assert examples >= 10
    assert runner.failures == 0, "".join(output)
