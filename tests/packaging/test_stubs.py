"""The type stubs agree with the module and give the result types it returns."""

import importlib.util
import json
import os
import re
import shutil
import subprocess
import sys
import textwrap
from pathlib import Path

import pytest

import pebblenum

# The stubs of the source tree, else those installed beside the module.
INSTALLED_STUBS = Path(pebblenum.__file__).resolve().parent / "pebblenum-stubs" / "__init__.pyi"
STUB_SOURCES = [Path(__file__).resolve().parents[2] / "stubs" / "pebblenum-stubs" / "__init__.pyi", INSTALLED_STUBS]


MYPY_COMMENT = re.compile(r'^(# mypy: disable-error-code=")([^"]*)(")$', re.M)


def known_error_codes():
    """The error codes of the installed mypy, or None without one."""
    try:
        from mypy.errorcodes import error_codes
    except ImportError:
        return None
    return set(error_codes)


def unknown_error_codes(source):
    """The error codes that the stubs name and the installed mypy does not know."""
    known = known_error_codes()
    named = {code.strip() for match in MYPY_COMMENT.finditer(source.read_text()) for code in match[2].split(",")}
    return set() if known is None else named - known


def copy_stubs(source, directory):
    """The stubs beside source (their __init__.pyi) as the package pebblenum
    in directory, leaving out of their mypy comments the error codes that the
    installed mypy does not know yet (it would refuse a comment whole); the
    checks of those codes are not in it either."""
    package = directory / "pebblenum"
    package.mkdir()
    for stub in source.parent.glob("*.pyi"):
        unknown = unknown_error_codes(stub)

        def known_only(match):
            codes = [code.strip() for code in match[2].split(",")]
            return match[1] + ", ".join(code for code in codes if code not in unknown) + match[3]

        (package / stub.name).write_text(MYPY_COMMENT.sub(known_only, stub.read_text()))


@pytest.fixture
def stub_dir(tmp_path):
    """A directory holding the stubs as the package pebblenum, for MYPYPATH."""
    source = next((path for path in STUB_SOURCES if path.is_file()), None)
    if source is None:
        pytest.skip("no pebblenum stubs beside the tests or the module")
    copy_stubs(source, tmp_path)
    (tmp_path / "mypy.ini").write_text("[mypy]\n")
    return tmp_path


def run_module(stub_dir, module, *args):
    """Runs `python -m module args` in stub_dir with the stubs on MYPYPATH."""
    # A checker that is missing fails the test: skipped, the stubs would go unchecked unseen.
    assert importlib.util.find_spec(module.partition(".")[0]) is not None, (
        f"{module} is not installed; the test extra brings it: pip install '.[test]'")
    env = dict(os.environ, MYPYPATH=str(stub_dir))
    # The subprocess must import the very module that this process tests.
    module_dir = str(Path(pebblenum.__file__).resolve().parent)
    env["PYTHONPATH"] = os.pathsep.join(filter(None, [module_dir, os.environ.get("PYTHONPATH")]))
    return subprocess.run(
        [sys.executable, "-m", module, *args],
        cwd=stub_dir, env=env, capture_output=True, text=True, timeout=600,
    )


GENERATOR = Path(__file__).resolve().parents[2] / "tools" / "stubs" / "gen_stubs.py"


def test_stubs_are_the_generators_output():
    # The stubs are generated: an edit to one without the other shows here.
    if not GENERATOR.is_file() or not STUB_SOURCES[0].is_file():
        pytest.skip("no stubs generator and stubs beside the tests")
    result = subprocess.run([sys.executable, str(GENERATOR)], capture_output=True, text=True, timeout=60)
    assert result.returncode == 0, result.stderr
    assert result.stdout == STUB_SOURCES[0].read_text(), (
        f"the stubs differ from the output of {GENERATOR.name}: edit the generator and run "
        f"python tools/stubs/gen_stubs.py -o stubs/pebblenum-stubs/__init__.pyi")


def test_stubtest_finds_no_difference(stub_dir):
    result = run_module(stub_dir, "mypy.stubtest", "pebblenum", "--mypy-config-file", "mypy.ini")
    assert result.returncode == 0, result.stdout + result.stderr


def test_installed_stubs_are_found_by_mypy(tmp_path):
    if not INSTALLED_STUBS.is_file():
        pytest.skip("pebblenum is not installed with its stubs")
    (tmp_path / "mypy.ini").write_text("[mypy]\n")
    (tmp_path / "use.py").write_text("import pebblenum\nreveal_type(pebblenum.zeros(3))\n")
    env = {k: v for k, v in os.environ.items() if k != "MYPYPATH"}
    result = subprocess.run(
        [sys.executable, "-m", "mypy", "--config-file", "mypy.ini", "use.py"],
        cwd=tmp_path, env=env, capture_output=True, text=True, timeout=600,
    )
    assert 'Revealed type is "pebblenum.ndarray_float[Literal[1]]"' in result.stdout, result.stdout + result.stderr


ACCEPTED = """
    from typing import Any, Literal, assert_type
    import pebblenum as pn
    from pebblenum import ndarray_int, ndarray_float, ndarray_complex

    def check(i: ndarray_int, f: ndarray_float, c: ndarray_complex,
              r: ndarray_int | ndarray_float, u: ndarray_int | ndarray_float | ndarray_complex,
              buf: bytes, numbers: list[int]) -> None:
        assert_type(pn.array([1, 2]), ndarray_int[Literal[1]])
        assert_type(pn.array([[1, 2.5], [3, 4]]), ndarray_float[Literal[2]])
        assert_type(pn.array([[[1, 2j]]]), ndarray_complex[Literal[3]])
        assert_type(pn.array([i, i]), ndarray_int)
        assert_type(pn.array([i, f]), ndarray_float)
        assert_type(pn.array(buf), ndarray_int[Literal[1]])
        assert_type(pn.array(2.5), ndarray_float[Literal[0]])
        assert_type(pn.array(u), ndarray_int | ndarray_float | ndarray_complex)
        assert_type(pn.array([1.5], int), ndarray_int[Literal[1]])
        assert_type(pn.array([1], None), ndarray_float[Literal[1]])
        assert_type(pn.matrix([1j], complex), ndarray_complex[Literal[2]])
        assert_type(pn.zeros(3), ndarray_float[Literal[1]])
        assert_type(pn.zeros((2, 3), int), ndarray_int[Literal[2]])
        assert_type(pn.ones(i.shape, complex), ndarray_complex)
        assert_type(pn.identity(3, None), ndarray_float[Literal[2]])

        assert_type(i + 1, ndarray_int)
        assert_type(1 + i, ndarray_int)
        assert_type(i * 2.5, ndarray_float)
        assert_type(2.5 - i, ndarray_float)
        assert_type(i + f, ndarray_float)
        assert_type(f + c, ndarray_complex)
        assert_type(i + [1j], ndarray_complex)
        assert_type(i / i, ndarray_float)
        assert_type(i // 2, ndarray_int)
        assert_type(f % 2, ndarray_float)
        assert_type(r + r, ndarray_int | ndarray_float)
        assert_type(-i, ndarray_int)
        assert_type(abs(c), ndarray_float)
        assert_type(i < f, bool)
        assert_type(c == 1j, bool)

        assert_type(pn.add(1, 2), int)
        assert_type(pn.add(1, 2.5), float)
        assert_type(pn.divide(1, 2), float)
        assert_type(pn.multiply(i, 2), ndarray_int)
        assert_type(pn.subtract(r, i), ndarray_int | ndarray_float)
        assert_type(pn.floor_divide(f, i), ndarray_float)
        assert_type(pn.remainder(7, 2), int)
        assert_type(pn.negative(-3), int)
        assert_type(pn.abs(3 + 4j), float)
        assert_type(pn.absolute(c), ndarray_float)
        assert_type(pn.conjugate(c), ndarray_complex)
        assert_type(pn.round(f), ndarray_float)
        assert_type(pn.floor(2.5), float)
        assert_type(pn.ceil(i), ndarray_int)

        assert_type(pn.dot([1, 2], [3, 4]), int)
        assert_type(pn.dot(numbers, [0.5]), float)
        assert_type(pn.dot([[1.0, 0.0]], i), ndarray_float)
        assert_type(pn.dot(c, i), Any)
        assert_type(pn.transpose([[1, 2]]), ndarray_int)
        assert_type(f.transpose(), ndarray_float)
        assert_type(i.conjugate(), ndarray_int)

        assert_type(i[0], Any)
        assert_type(f[1, 2], Any)
        assert_type(c[()], Any)
        assert_type(f[1:], ndarray_float)
        assert_type(c[..., None, ::-1], Any)
        assert_type(i.T, ndarray_int)
        assert_type(c.real, ndarray_float)
        assert_type(i.imag, ndarray_int)
        assert_type(i.astype(float), ndarray_float)
        assert_type(f.reshape(2, -1), ndarray_float[Literal[2]])
        assert_type(c.reshape((2, 1)), ndarray_complex[Literal[2]])
        assert_type(i.ravel(), ndarray_int[Literal[1]])
        assert_type(list(f), list[Any])
        assert_type(len(i), int)
        assert_type(hash(c), int)
        assert_type(f.dtype, type[float])
        assert_type(i.shape, ndarray_int[Literal[1]])
        assert_type(c.ndim + c.size, int)
        assert_type(memoryview(f), memoryview)
        assert_type(pn.dtype_size[int], int)
        assert_type(pn.__version__, str)
        keys = {i: 1}
        assert_type(keys[pn.array((1, 2))], int)
"""

# Each line marked "# refused" must draw an error: it always fails at run time.
REFUSED = """
    import pebblenum as pn
    i = pn.array([1, 2])
    c = pn.array([1j])

    pn.zeros(3, dtype=int)  # refused
    pn.array([1], "int")  # refused
    i[1.5]  # refused
    i[0, [1]]  # refused
    c < c  # refused
    c >= i  # refused
    i < c  # refused
    c // 2  # refused
    3 % c  # refused
    i % 1j  # refused
    i // c  # refused
    pn.round(1j)  # refused
    pn.round(c)  # refused
    pn.floor([1j])  # refused
    pn.floor_divide(c, 1)  # refused
    pn.dot(3, [1, 2])  # refused
    pn.add(1)  # refused
    pn.sum(i, axis=0)  # refused
    pn.clip(i, lo=0, hi=1)  # refused
    i.astype(dtype=float)  # refused
    i.reshape(shape=2)  # refused
    i.__array__(None, True)  # refused
    i.size = 3  # refused

    # bool is an int to a checker; its overloads are marked deprecated.
    def bool_array() -> None:
        pn.array([1], bool)  # refused
    def bool_zeros() -> None:
        pn.zeros(3, bool)  # refused
    def bool_astype() -> None:
        i.astype(bool)  # refused
"""


def write_checked_files(stub_dir):
    """accepted.py and refused.py in stub_dir; returns the numbers of the lines marked refused."""
    (stub_dir / "accepted.py").write_text(textwrap.dedent(ACCEPTED))
    refused = textwrap.dedent(REFUSED)
    (stub_dir / "refused.py").write_text(refused)
    return {n for n, line in enumerate(refused.splitlines(), 1) if line.endswith("# refused")}


def assert_errors_where_expected(errors, expected, output):
    """errors: (file stem, line, message) for each error the checker reported."""
    accepted_errors = [f"line {line}: {message}" for file, line, message in errors if file == "accepted"]
    assert accepted_errors == [], output
    refused_lines = {line for file, line, _ in errors if file == "refused"}
    assert sorted(expected - refused_lines) == [], output
    assert sorted(refused_lines - expected) == [], output


def test_stubs_type_results_and_refuse_what_always_fails(stub_dir):
    expected = write_checked_files(stub_dir)
    result = run_module(
        stub_dir, "mypy", "--config-file", "mypy.ini", "--strict", "--enable-error-code", "deprecated",
        "accepted.py", "refused.py",
    )
    errors = [
        (file, int(line), message)
        for file, line, message in re.findall(r"^(\w+)\.py:(\d+): error: (.*)$", result.stdout, re.M)
    ]
    assert_errors_where_expected(errors, expected, result.stdout)


def test_pyright_agrees(stub_dir):
    # pyright's PyPI package brings its own JavaScript and runs it with the
    # node on PATH; with none it would download one, which needs the internet.
    assert shutil.which("node") is not None, "pyright needs node, which is not on PATH (Debian: apt-get install nodejs)"
    expected = write_checked_files(stub_dir)
    # Strict, but a bare expression is not an error in itself: the refused lines are bare expressions.
    config = {"typeCheckingMode": "strict", "reportMissingModuleSource": False, "reportUnusedExpression": False}
    (stub_dir / "pyrightconfig.json").write_text(json.dumps(config))
    result = run_module(stub_dir, "pyright", "--outputjson", "--pythonpath", sys.executable, "accepted.py", "refused.py")
    report = json.loads(result.stdout)
    errors = {
        (Path(d["file"]).stem, d["range"]["start"]["line"] + 1, d["message"])
        for d in report["generalDiagnostics"]
        if d["severity"] == "error"
    }
    assert_errors_where_expected(errors, expected, result.stdout)
