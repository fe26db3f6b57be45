"""The vector unit is chosen once at import: the widest this CPU has, or the
one PEBBLENUM_VECTOR_UNIT names, and every unit gives the same results."""

import os
import subprocess
import sys

import pytest

import pebblenum as pn

UNITS = ["baseline", "avx2", "avx512"]
# The units of this CPU: the default is the widest of them.
CPU_UNITS = UNITS[:UNITS.index(pn._vector_unit) + 1]


def run(code, unit):
    env = dict(os.environ)
    env.pop("PEBBLENUM_VECTOR_UNIT", None)
    if unit is not None:
        env["PEBBLENUM_VECTOR_UNIT"] = unit
    return subprocess.run([sys.executable, "-c", code], env=env, capture_output=True, text=True)


def test_the_default_is_the_widest_unit_of_this_cpu():
    assert pn._vector_unit in UNITS
    assert type(pn._vector_unit) is str
    assert run("import pebblenum; print(pebblenum._vector_unit)", None).stdout == pn._vector_unit + "\n"
    assert run("import pebblenum; print(pebblenum._vector_unit)", "").stdout == pn._vector_unit + "\n"


@pytest.mark.parametrize("unit", UNITS)
def test_the_variable_caps_the_unit(unit):
    done = run("import pebblenum; print(pebblenum._vector_unit)", unit)
    if unit in CPU_UNITS:
        assert done.returncode == 0, done.stderr
        assert done.stdout == unit + "\n"
    else:
        assert f'ImportError: PEBBLENUM_VECTOR_UNIT="{unit}" names no vector unit of this CPU, ' \
               f'which has: {", ".join(CPU_UNITS)}.' in done.stderr


@pytest.mark.parametrize("value", ["avx", "AVX2", "avx512f", " baseline", "sse2"])
def test_an_unknown_unit_fails_the_import(value):
    done = run("import pebblenum", value)
    assert done.returncode != 0
    assert done.stderr.strip().splitlines()[-1] == (
        f'ImportError: PEBBLENUM_VECTOR_UNIT="{value}" names no vector unit of this CPU, '
        f'which has: {", ".join(CPU_UNITS)}.')


# Large enough for every wide loop and every tile geometry, with values whose
# sums and products round.
RESULTS = """
import hashlib, pebblenum as pn
h = hashlib.sha256()
def add(x):
    h.update(bytes(x) if isinstance(x, pn.ndarray_int | pn.ndarray_float | pn.ndarray_complex) else repr(x).encode())
for kind, scale in ((int, 7919), (float, 0.1), (complex, 0.3 + 0.7j)):
    a = pn.array([[(i * 37 + j * 11) % 101 * scale - 20 * scale for j in range(53)] for i in range(41)], kind)
    b = pn.array([[(i * 13 + j * 29) % 97 * scale - 30 * scale for j in range(35)] for i in range(53)], kind)
    add(pn.dot(a, b))
    u = pn.array([(i * 31) % 89 * scale - 40 * scale for i in range(200)], kind)
    add(pn.dot(u, u * 3 - 1))
    add(pn.dot(a, pn.array([(i * 7) % 23 * scale for i in range(53)], kind)))
    for x in (a + a, a - 1, a * scale, a / 3, -a, abs(a), pn.conjugate(a)):
        add(x)
    if kind is not complex:
        for x in (a // 3, a % 7, pn.floor(a / 7), pn.ceil(a / 7), pn.round(a / 7)):
            add(x)
print(h.hexdigest())
"""


def test_every_unit_gives_the_same_results():
    digests = {unit: run(RESULTS, unit) for unit in CPU_UNITS}
    for unit, done in digests.items():
        assert done.returncode == 0, (unit, done.stderr)
    assert len({done.stdout for done in digests.values()}) == 1
