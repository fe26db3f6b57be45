"""pebblenum.linalg as a submodule: its import forms, pickling, the import
system's view of it, and the signatures and call errors of its functions."""

import importlib
import inspect
import pickle
import subprocess
import sys

import pytest

import pebblenum as pn
import pebblenum.linalg
from pebblenum import linalg
from pebblenum.linalg import LinAlgError, det, inv, norm, solve

FUNCTIONS = {"norm": (1, 2), "det": (1, 1), "inv": (1, 1), "solve": (2, 2)}


def test_linalg_is_a_submodule_as_numpys_is():
    assert pebblenum.linalg is linalg is pn.linalg is sys.modules["pebblenum.linalg"]
    assert linalg.__name__ == "pebblenum.linalg"
    assert set(linalg.__all__) == {"norm", "det", "inv", "solve", "LinAlgError"}
    assert all(hasattr(linalg, name) for name in linalg.__all__)
    assert "linalg" not in pn.__all__ and "outer" in pn.__all__
    assert issubclass(LinAlgError, ValueError) and LinAlgError.__module__ == "pebblenum.linalg"
    for name in FUNCTIONS:
        assert getattr(linalg, name).__module__ == "pebblenum.linalg"


@pytest.mark.parametrize("statement", [
    "import pebblenum.linalg; print(pebblenum.linalg.norm([3, 4]))",
    "from pebblenum.linalg import norm; print(norm([3, 4]))",
    "from pebblenum import linalg; print(linalg.norm([3, 4]))",
    "import pebblenum.linalg as la, pickle; print(pickle.loads(pickle.dumps(la.norm))([3, 4]))",
])
def test_every_import_form_works_in_a_fresh_interpreter(statement):
    result = subprocess.run([sys.executable, "-c", statement], capture_output=True, text=True, timeout=60)
    assert result.returncode == 0, result.stderr
    assert result.stdout == "5.0\n"


def test_functions_and_errors_pickle_by_name():
    for f in [norm, det, inv, solve, pn.outer]:
        assert pickle.loads(pickle.dumps(f)) is f
    assert pickle.loads(pickle.dumps(LinAlgError)) is LinAlgError
    error = pickle.loads(pickle.dumps(LinAlgError("Singular matrix")))
    assert type(error) is LinAlgError and str(error) == "Singular matrix"


def test_the_import_system_finds_the_submodule():
    import importlib.util
    spec = importlib.util.find_spec("pebblenum.linalg")
    assert spec.name == "pebblenum.linalg" and spec.parent == "pebblenum" == linalg.__package__
    assert importlib.import_module("pebblenum.linalg") is linalg


def test_reloading_pebblenum_keeps_linalg():
    reloaded = importlib.reload(pn)
    assert reloaded.linalg is linalg is sys.modules["pebblenum.linalg"]
    assert reloaded.linalg.det([[1, 2], [3, 4]]) == -2.0


@pytest.mark.parametrize("function, signature", [
    (norm, "(a, axis=None, /)"), (det, "(a, /)"), (inv, "(a, /)"), (solve, "(a, b, /)"),
    (pn.outer, "(a, b, /)"),
])
def test_text_signatures(function, signature):
    assert str(inspect.signature(function)) == signature


@pytest.mark.parametrize("name", list(FUNCTIONS))
def test_wrong_calls_get_the_module_messages(name):
    function = getattr(linalg, name)
    fewest, most = FUNCTIONS[name]
    with pytest.raises(TypeError, match=rf"^{name}\(\) takes no keyword arguments$"):
        function(*[[1.0]] * fewest, x=1)
    with pytest.raises(TypeError, match=r"^function takes (exactly|at most) \d arguments? \(\d given\)$"):
        function(*[[1.0]] * (most + 1))
    with pytest.raises(TypeError, match=r"^function takes (exactly|at least) \d arguments? \(0 given\)$"):
        function()


