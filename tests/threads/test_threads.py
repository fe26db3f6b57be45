"""Threads that share arrays and the lists they are made from.

The stress program runs in a child of its own, so that a crash fails the
test instead of ending the run; in the free-threaded build it runs with the
GIL off, where the threads really run at once."""

import os
import subprocess
import sys
import sysconfig
from pathlib import Path

import pytest

STRESS = Path(__file__).resolve().parents[2] / "tools" / "threads_stress.py"
FREE_THREADED = bool(sysconfig.get_config_var("Py_GIL_DISABLED"))


def run_child(args, **env):
    environment = dict(os.environ, **env)
    return subprocess.run([sys.executable, *args], capture_output=True, text=True, timeout=300, env=environment)


@pytest.mark.skipif(not STRESS.is_file(), reason="no tools/threads_stress.py beside the tests")
def test_threads_sharing_arrays_and_changing_lists_get_right_results():
    env = {"PYTHON_GIL": "0"} if FREE_THREADED else {}
    result = run_child([str(STRESS), "--seconds", "2"], **env)
    assert result.returncode == 0, result.stdout + result.stderr
    assert ("GIL off" in result.stdout) == FREE_THREADED, result.stdout


@pytest.mark.skipif(not FREE_THREADED, reason="only the free-threaded build can run without the GIL")
def test_importing_leaves_the_gil_off():
    # Unless told otherwise, the interpreter turns the GIL on (with a
    # RuntimeWarning) for a module that does not declare it safe without.
    env = {key: value for key, value in os.environ.items() if key != "PYTHON_GIL"}
    result = subprocess.run(
        [sys.executable, "-W", "error::RuntimeWarning", "-c", "import pebblenum, sys; print(sys._is_gil_enabled())"],
        capture_output=True, text=True, timeout=60, env=env)
    assert (result.returncode, result.stdout, result.stderr) == (0, "False\n", "")
