"""The README's examples print what it shows."""

import doctest
import re
from pathlib import Path

import pytest

README = Path(__file__).resolve().parents[2] / "README.md"


DOCS = README.parent / "docs"


def run_examples(path):
    """Runs the ```python blocks of one page, later blocks seeing the names of
    earlier ones, as a reader does; the number of examples and the report."""
    text = path.read_text()
    parser = doctest.DocTestParser()
    runner = doctest.DocTestRunner(optionflags=doctest.ELLIPSIS)
    output = []
    globs = {}
    examples = 0
    for block in re.finditer(r"^```python\n(.*?)^```$", text, re.M | re.S):
        line = text.count("\n", 0, block.start(1))
        test = parser.get_doctest(block.group(1), globs, f"{path.name} line {line + 1}", str(path), line)
        examples += len(test.examples)
        runner.run(test, out=output.append, clear_globs=False)
        globs = test.globs
    return examples, runner.failures, "".join(output)


def test_examples_print_what_the_readme_shows():
    if not README.is_file():
        pytest.skip("README.md is not beside the tests")
    examples, failures, report = run_examples(README)
    assert examples >= 10
    assert failures == 0, report


@pytest.mark.parametrize("page", sorted(p.name for p in DOCS.glob("*.md")) if DOCS.is_dir() else [])
def test_examples_print_what_the_reference_pages_show(page):
    examples, failures, report = run_examples(DOCS / page)
    assert failures == 0, report
