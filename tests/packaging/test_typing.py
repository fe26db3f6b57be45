"""Typed programs written as users write them check clean under mypy --strict
and pyright strict, and planted mistakes are reported by both."""

import json
import re
import runpy
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

import pebblenum as pn
from tests.packaging.test_stubs import STUB_SOURCES, copy_stubs, run_module, unknown_error_codes

EXAMPLES = Path(__file__).resolve().parent / "typing_examples"
# agreement.py also checks at run time that each value has the type the stubs give it.
CLEAN = ["raytracer.py", "raytracer_dims.py", "inferred.py", "lattice.py", "numpy_interop.py", "agreement.py",
         "annotated.py", "making.py", "math_functions.py",
         "reductions.py", "linalg_usage.py"]
MISTAKES = "mistakes.py"


@pytest.fixture(scope="module")
def checked_dir(tmp_path_factory):
    """The examples beside the stubs, as the package pebblenum, in a directory of their own."""
    pytest.importorskip("mypy")
    source = next((path for path in STUB_SOURCES if path.is_file()), None)
    if source is None:
        pytest.skip("no pebblenum stubs beside the tests or the module")
    directory = tmp_path_factory.mktemp("typing")
    copy_stubs(source, directory)
    for name in CLEAN + [MISTAKES]:
        shutil.copy(EXAMPLES / name, directory / name)
    (directory / "mypy.ini").write_text("[mypy]\n")
    return directory


def marked_lines(name):
    lines = (EXAMPLES / name).read_text().splitlines()
    return {n for n, line in enumerate(lines, 1) if "# mistake" in line}


def mypy_errors(directory):
    result = run_module(
        directory, "mypy", "--config-file", "mypy.ini", "--strict", "--enable-error-code", "deprecated",
        *CLEAN, MISTAKES,
    )
    found = re.findall(r"^(\w+\.py):(\d+): error: (.*)$", result.stdout, re.M)
    return {(file, int(line)) for file, line, _ in found}, result.stdout


def pyright_errors(directory):
    if shutil.which("node") is None:
        pytest.skip("node is not installed")
    pytest.importorskip("pyright")
    config = {"typeCheckingMode": "strict", "reportMissingModuleSource": False, "reportUnusedExpression": False}
    (directory / "pyrightconfig.json").write_text(json.dumps(config))
    result = run_module(directory, "pyright", "--outputjson", "--pythonpath", sys.executable, *CLEAN, MISTAKES)
    report = json.loads(result.stdout)
    found = {
        (Path(d["file"]).name, d["range"]["start"]["line"] + 1)
        for d in report["generalDiagnostics"]
        if d["severity"] == "error"
    }
    return found, result.stdout


@pytest.mark.parametrize("checker", [mypy_errors, pyright_errors], ids=["mypy", "pyright"])
def test_examples_check_clean_and_every_mistake_is_reported(checked_dir, checker):
    source = next(path for path in STUB_SOURCES if path.is_file())
    if checker is mypy_errors and unknown_error_codes(source):
        # mypy 1.18 (the newest that the free-threaded CPython 3.13 installs)
        # resolves dot() of two ndarray_float[int] to Any.
        pytest.skip(f"this mypy predates the stubs (it lacks {', '.join(sorted(unknown_error_codes(source)))})")
    errors, output = checker(checked_dir)
    assert sorted(e for e in errors if e[0] != MISTAKES) == [], output
    reported = {line for file, line in errors if file == MISTAKES}
    expected = marked_lines(MISTAKES)
    assert sorted(expected - reported) == [], output
    assert sorted(reported - expected) == [], output


@pytest.mark.parametrize("name", CLEAN)
def test_examples_run(name, monkeypatch):
    # The annotations are evaluated at run time, subscripted types among them.
    if name == "numpy_interop.py":
        pytest.importorskip("numpy")
    monkeypatch.syspath_prepend(str(EXAMPLES))
    runpy.run_path(str(EXAMPLES / name), run_name="__main__")


LATER = "later_api.py"


def later_api_present():
    """Rows, slices and the vector operations, in the module and in its stubs."""
    source = next((path for path in STUB_SOURCES if path.is_file()), None)
    in_stubs = source is not None and "def matmul(" in source.read_text() and "def tolist(" in source.read_text()
    return in_stubs and hasattr(pn, "matmul") and hasattr(pn, "cross") and hasattr(pn.ndarray_float, "tolist")


@pytest.mark.skipif(not later_api_present(), reason="the module and its stubs have no slicing, tolist, matmul, ... yet")
@pytest.mark.parametrize("checker", [mypy_errors, pyright_errors], ids=["mypy", "pyright"])
def test_later_api_is_typed_exactly(checked_dir, checker, monkeypatch):
    shutil.copy(EXAMPLES / LATER, checked_dir / LATER)
    monkeypatch.setattr(sys.modules[__name__], "CLEAN", CLEAN + [LATER])
    errors, output = checker(checked_dir)
    assert sorted(e for e in errors if e[0] == LATER) == [], output
    monkeypatch.syspath_prepend(str(EXAMPLES))
    runpy.run_path(str(EXAMPLES / LATER), run_name="__main__")
