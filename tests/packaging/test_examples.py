"""The example programs run as written and print what they should."""

import os
import re
import subprocess
import sys
from pathlib import Path

import pebblenum

EXAMPLES = Path(__file__).resolve().parents[2] / "examples"

# The free-threaded interpreter's warning that another module (NumPy, say)
# turned the GIL back on is the interpreter's; one about pebblenum is not.
OTHERS_GIL_WARNING = re.compile(
    r"^.*RuntimeWarning: The global interpreter lock \(GIL\) has been enabled to load module '(?!pebblenum\b)[^']*'.*\n",
    re.M)


def run_example(name, tmp_path):
    module_dir = str(Path(pebblenum.__file__).resolve().parent)
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(filter(None, [module_dir, os.environ.get("PYTHONPATH")])))
    result = subprocess.run(
        [sys.executable, str(EXAMPLES / name)], cwd=tmp_path, env=env, capture_output=True, text=True, timeout=120
    )
    assert result.returncode == 0, result.stderr
    assert OTHERS_GIL_WARNING.sub("", result.stderr) == ""
    return result.stdout


def test_lattice(tmp_path):
    # The same counts come from the same program written with plain tuples.
    assert run_example("lattice.py", tmp_path) == (
        "lattice 64 x 64, occupation 0.6: 2462 occupied sites\n"
        "occupied neighbours per site: 0: 83, 1: 368, 2: 855, 3: 852, 4: 304\n"
        "135 clusters, the largest has 1820 sites (74% of all)\n"
        "cluster 5 spans the lattice from left to right: 1820 sites\n"
    )


def test_rotate(tmp_path):
    lines = run_example("rotate.py", tmp_path).splitlines()
    assert lines[0] == "rotation by 40 degrees about (1, 2, 2)"
    assert lines[1].startswith("[[0.79204 ")
    assert lines[4].startswith("1000 points turned")
    assert lines[-1] == "a quarter turn about z takes x to y and y to -x"


def test_tour(tmp_path):
    assert "array([[1, 2],\n       [3, 4]])" in run_example("tour.py", tmp_path)
