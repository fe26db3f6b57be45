"""What the README and the reference pages say of the module, checked against
the module and the scripts CI runs."""

import re
from pathlib import Path

import pytest

import pebblenum as pn

ROOT = Path(__file__).resolve().parents[2]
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


def performance_blocks():
    """The Performance section as (kind, text) blocks: tables, fenced output
    and paragraphs, in order; commands and examples are left out."""
    text = README.read_text().split("\n## Performance\n", 1)[1].split("\n## ", 1)[0]
    blocks, lines = [], iter(text.splitlines())
    for line in lines:
        if line.startswith("```"):
            body = []
            for inner in lines:
                if inner.startswith("```"):
                    break
                body.append(inner)
            if line == "```":
                blocks.append(("measured", "\n".join(body)))
        elif line.startswith("|"):
            if blocks and blocks[-1][0] == "table" and blocks[-1][2]:
                blocks[-1] = ("table", blocks[-1][1] + "\n" + line, True)
            else:
                blocks.append(("table", line, True))
        elif line.strip():
            if blocks and blocks[-1][0] == "text" and blocks[-1][2]:
                blocks[-1] = ("text", blocks[-1][1] + " " + line, True)
            else:
                blocks.append(("text", line, True))
        elif blocks:
            blocks[-1] = blocks[-1][:2] + (False,)
    return [b[:2] for b in blocks]


MACHINE_LINE = re.compile(r"[Mm]easured\b.*?(\d{4}-\d\d-\d\d|commit [0-9a-f]{7})")
UNIT = re.compile(r"`(baseline|avx2|avx512)`")


def test_every_measurement_names_its_machine_unit_and_date():
    blocks = performance_blocks()
    measurements = [i for i, (kind, _) in enumerate(blocks) if kind in ("table", "measured")]
    assert len(measurements) >= 8
    for i in measurements:
        # The paragraph before a run of tables and outputs describes them all.
        j = i - 1
        while j >= 0 and blocks[j][0] != "text":
            j -= 1
        paragraph = blocks[j][1]
        assert MACHINE_LINE.search(paragraph) and UNIT.search(paragraph), (blocks[i][1][:80], paragraph)
        assert "built on now" not in paragraph
