"""Code that could run for minutes, or without end, run in a fresh interpreter
under a time budget; and elements whose conversion or attribute lookup
raises an interrupt.
"""

import os
import subprocess
import sys
import textwrap
from pathlib import Path

import pytest

import pebblenum as pn


BUDGET = 60  # seconds; the cases take a fraction of one, a sanitizer build a few

PRELUDE = """
import os, resource, sys
# A regression must fail, not fill the machine (a sanitizer needs its room).
if "asan" not in os.environ.get("LD_PRELOAD", ""):
    resource.setrlimit(resource.RLIMIT_AS, (4 << 30, 4 << 30))
import pebblenum as pn

class E:
    def __init__(self):
        self.read = 0

    def __getitem__(self, i):
        self.read = max(self.read, i + 1)
        return 1

class Long(E):
    def __len__(self):
        return 17

def outcome(call):
    try:
        call()
    except BaseException as error:
        return f"{type(error).__name__}: {error}"
    return "returned"
"""


def run_bounded(code):
    """The output of code, run after PRELUDE in a new interpreter that imports
    this very pebblenum; a failure when it outlives the budget."""
    module_dir = str(Path(pn.__file__).resolve().parent)
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(filter(None, [module_dir, os.environ.get("PYTHONPATH")])))
    try:
        done = subprocess.run(
            [sys.executable, "-c", PRELUDE + textwrap.dedent(code)],
            env=env, capture_output=True, text=True, timeout=BUDGET,
        )
    except subprocess.TimeoutExpired:
        pytest.fail(f"still running after {BUDGET} seconds")
    assert done.returncode == 0, done.stderr
    return done.stdout.splitlines()


# ---------------------------------------------------------------------------
# Exceptions that end the element-type retry at once


class Interrupting:
    """__index__ raises; __float__ and __complex__ would succeed."""

    def __init__(self, error):
        self.error = error
        self.calls = []

    def __index__(self):
        self.calls.append("index")
        raise self.error

    def __float__(self):
        self.calls.append("float")
        return 1.0

    def __complex__(self):
        self.calls.append("complex")
        return 1j


FINAL_ERRORS = [KeyboardInterrupt, SystemExit, MemoryError, RecursionError]
PLACES = {
    "scalar": lambda x: x,
    "list": lambda x: [x],
    "after-a-number": lambda x: [1, x],
    "nested": lambda x: [[1, 2], [3, x]],
}


class LookupInterrupted:
    """Every attribute lookup but those of the type fails."""

    def __init__(self, error):
        self.error = error

    def __getattr__(self, name):
        raise self.error
