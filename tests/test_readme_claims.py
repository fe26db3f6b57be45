"""What the README and the reference pages say of the module, checked against
the module and the scripts CI runs."""

import re
from pathlib import Path

import pytest

import pebblenum as pn

ROOT = Path(__file__).resolve().parent.parent
README = ROOT / "README.md"
DOCS = ROOT / "docs"

if not README.is_file():
    pytest.skip("README.md is not beside the tests", allow_module_level=True)


def reference_text():
    pages = [README] + sorted(DOCS.glob("*.md"))
    return "\n".join(page.read_text() for page in pages)


def public_functions():
    builtin = type(len)
    names = {name for name, value in vars(pn).items() if type(value) is builtin and not name.startswith("_")}
    linalg = getattr(pn, "linalg", None)
    if linalg is not None:
        names |= {f"linalg.{name}" for name, value in vars(linalg).items()
                  if type(value) is builtin and not name.startswith("_")}
    return sorted(names)


def public_methods():
    names = set()
    for cls in (pn.ndarray_int, pn.ndarray_float, pn.ndarray_complex):
        names |= {name for name, value in vars(cls).items()
                  if not name.startswith("_") and callable(value) and not isinstance(value, property)}
    return sorted(names)


@pytest.mark.parametrize("name", public_functions())
def test_every_function_is_in_a_table_of_the_reference(name):
    rows = [line for line in reference_text().splitlines() if line.startswith("|")]
    pattern = re.compile(r"`(pn\.)?" + re.escape(name) + r"[(`]")
    assert any(pattern.search(row.split("|")[1]) for row in rows if row.count("|") > 2), name


@pytest.mark.parametrize("name", public_methods())
def test_every_method_is_in_a_table_of_the_reference(name):
    rows = [line for line in reference_text().splitlines() if line.startswith("|")]
    pattern = re.compile(r"`a\." + re.escape(name) + r"\(")
    assert any(pattern.search(row.split("|")[1]) for row in rows if row.count("|") > 2), name


def test_every_function_the_tables_name_exists():
    section = README.read_text().split("### Functions", 1)[1].split("\n### ", 1)[0]
    named = set()
    for row in section.splitlines():
        if row.startswith("| `"):
            named |= set(re.findall(r"`(?:pn\.)?([a-z_][a-z_0-9.]*)[(`]", row.split("|")[1]))
    assert named
    for name in named:
        owner = pn
        for part in name.split("."):
            owner = getattr(owner, part, None)
        assert callable(owner), name


def logical_lines(path):
    return re.sub(r"\\\n\s*", " ", path.read_text()).splitlines()


BUILD = re.compile(r"meson setup|-m build\b|(pip install|make_venv)\b.*[\"' ](\.|\.\[test\])[\"' ]?")


@pytest.mark.parametrize("script", [".ci/run", ".ci/platforms", "tools/sanitize.sh"])
def test_every_build_ci_makes_fails_on_a_warning(script):
    # The README says so; the README's own commands are the exception, and
    # .ci/run runs them as they stand.
    assert "`-Dwerror=true`, so that a new warning" in README.read_text()
    path = ROOT / script
    builds = [line for line in logical_lines(path)
              if BUILD.search(line) and not line.lstrip().startswith("#")]
    assert builds, script
    for line in builds:
        assert "werror=true" in line or '"${setup[@]}"' in line, line
