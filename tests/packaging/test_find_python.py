"""tools/python finds a CPython 3.12 or newer wherever it is, passing over names that fail."""

import os
import subprocess
import sys
from pathlib import Path

import pytest

SCRIPT = Path(__file__).resolve().parents[2] / "tools" / "python"
# The interpreter running the tests, outside any virtual environment.
REAL = os.path.realpath(sys.executable)

pytestmark = pytest.mark.skipif(
    not SCRIPT.is_file() or os.name != "posix", reason="tools/python is not beside the tests"
)


@pytest.fixture
def bin_dir(tmp_path):
    """A PATH entry holding a python3 that fails as an unselected pyenv shim does."""
    bin_dir = tmp_path / "bin"
    bin_dir.mkdir()
    shim = bin_dir / "python3"
    shim.write_text("#!/bin/sh\necho \"pyenv: python3: command not found\" >&2\nexit 127\n")
    shim.chmod(0o755)
    return bin_dir


def run(bin_dir, *args, **env):
    # No pyenv, no chosen interpreter: only bin_dir and the system's locations.
    environ = {"PATH": f"{bin_dir}:/usr/bin:/bin", "HOME": str(bin_dir.parent), **env}
    return subprocess.run(["sh", str(SCRIPT), *args], env=environ, capture_output=True, text=True, timeout=60)


def test_a_failing_name_is_passed_over(bin_dir):
    (bin_dir / "python3.12").symlink_to(REAL)
    result = run(bin_dir, "-c", "import os, sys; print(os.path.realpath(sys.executable), sys.argv[1:])", "a", "b c")
    assert result.returncode == 0, result.stderr
    assert result.stdout == f"{REAL} ['a', 'b c']\n"


def test_list_names_each_interpreter_once_the_chosen_first(bin_dir):
    (bin_dir / "python3.12").symlink_to(REAL)
    (bin_dir / "python3.13").symlink_to(REAL)
    result = run(bin_dir, "--list")
    assert result.returncode == 0, result.stderr
    found = result.stdout.splitlines()
    assert found[0] == REAL
    assert found.count(REAL) == 1


def test_the_chosen_interpreter_wins(bin_dir):
    (bin_dir / "python3.12").symlink_to("/nonexistent")
    result = run(bin_dir, "-c", "import os, sys; print(os.path.realpath(sys.executable))", PEBBLENUM_PYTHON=REAL)
    assert (result.returncode, result.stdout) == (0, f"{REAL}\n"), result.stderr
    assert run(bin_dir, "--list", PEBBLENUM_PYTHON=REAL).stdout == f"{REAL}\n"


def test_a_chosen_interpreter_that_fails_is_an_error(bin_dir):
    result = run(bin_dir, "-V", PEBBLENUM_PYTHON=str(bin_dir / "python3"))
    assert result.returncode == 2
    assert result.stdout == ""
    assert "PEBBLENUM_PYTHON" in result.stderr
