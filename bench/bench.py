"""Speed and memory of pebblenum against its peers on tiny arrays.

Every operation is timed for pebblenum, NumPy, plain tuples, PyGLM (where it
has the operation) and the cheapest comparable CPython operation on a single
complex number (the "floor": one slot call and one allocation, the least that
``a + b`` can cost).  All timers run in one process, interleaved: each round
visits every case of every peer once, in a shuffled order, and the best of
several rounds is kept.  The timeit loop overhead, measured the same way, is
subtracted from every figure.

Cases run on float and int 3-vectors and 2x2 and 3x3 matrices; a lattice
neighbour search stands in for a real workload, and tracemalloc measures the
memory per stored float 3-vector.  Every pebblenum result is checked first,
against plain tuples: a wrong one stops the run.  A peer that is not
installed or lacks an operation is footnoted.

PyGLM's vec3 and mat types hold 32-bit elements, its ivec and imat types
32-bit integers; pebblenum and NumPy hold 64-bit ones.

NumPy is slowed down by OPENBLAS_CORETYPE and OPENBLAS_L2_SIZE, which may be
set on some machines; run with both unset:

    env -u OPENBLAS_CORETYPE -u OPENBLAS_L2_SIZE \\
        PYTHONPATH=<build dir> python bench/bench.py [--quick] [--chart PNG] [--json PATH]

It writes no file unless asked: ``--chart PNG`` draws the speed-ups (the
README names the command that refreshes docs/speedups.png), ``--json PATH``
dumps the raw numbers.  ``--run-one KIND OP PEER`` only loops over one case
(see tools/profile.sh).
``--scaling`` and ``--long`` time longer arrays, ``--construction`` arrays
made from nested sequences and by the range and joining functions (see the
end of this file).
"""

import argparse
import gc
import importlib.util
import json
import math
import operator
import os
import pickle
import platform
import random
import sys
import time
import timeit
import tracemalloc

import pebblenum as pn

try:
    import numpy as np
except ImportError:
    np = None

try:
    import glm
except ImportError:
    glm = None


PEERS = ("pebblenum", "numpy", "tuple", "glm", "dglm", "floor")
OTHERS = PEERS[1:]

# name: (label, dtype, a, b, PyGLM type name)
# (the "dglm" peer takes PyGLM's 64-bit type of the same shape, see DGLM)
KINDS = {
    "f3": ("float vec3", float, (1.5, -2.25, 3.125), (0.5, 4.0, -1.75), "vec3"),
    "i3": ("int vec3", int, (1, -2, 3), (4, 5, -6), "ivec3"),
    "f22": ("float 2x2", float, ((1.5, -2.25), (3.125, 0.5)),
            ((0.5, 4.0), (-1.75, 2.5)), "mat2"),
    "i22": ("int 2x2", int, ((1, -2), (3, 4)), ((5, -6), (7, 8)), "imat2x2"),
    "f33": ("float 3x3", float,
            ((1.5, -2.25, 3.125), (0.5, 4.0, -1.75), (2.5, -0.125, 6.0)),
            ((0.25, 1.0, -3.5), (2.0, -0.75, 1.25), (-4.5, 3.0, 0.375)),
            "mat3"),
    "i33": ("int 3x3", int, ((1, -2, 3), (4, 5, -6), (-7, 8, 9)),
            ((2, 0, -1), (3, -4, 5), (6, 7, -8)), "imat3x3"),
}

# PyGLM's 64-bit types, the like of pebblenum's elements; it has no 64-bit
# integer matrices.
DGLM = {"vec3": "dvec3", "mat2": "dmat2", "mat3": "dmat3", "ivec3": "i64vec3"}

# An entry is a statement for every kind, or a pair (vectors, matrices).
# None: the peer has no such operation.  Statements see the names that
# namespace() makes for their peer.
TUPLE_ADD = ("tuple(map(add, a, b))",
             "tuple(tuple(map(add, r, q)) for r, q in zip(a, b))")
TUPLE_SCALE = ("tuple(x * s for x in a)",
               "tuple(tuple(x * s for x in r) for r in a)")
TUPLE_DOT = ("sum(map(mul, a, b))",
             "tuple(tuple(sum(map(mul, r, c)) for c in zip(*b)) for r in a)")
TUPLE_ABS = ("tuple(map(abs, a))", "tuple(tuple(map(abs, r)) for r in a)")
TUPLE_NEG = ("tuple(-x for x in a)", "tuple(tuple(-x for x in r) for r in a)")

TUPLE_MAX = ("tuple(map(max, a, b))", "tuple(tuple(map(max, r, q)) for r, q in zip(a, b))")
TUPLE_MIN = ("tuple(map(min, a, b))", "tuple(tuple(map(min, r, q)) for r, q in zip(a, b))")
TUPLE_CLIP = ("tuple(min(max(x, lo), hi) for x in a)",
              "tuple(tuple(min(max(x, lo), hi) for x in r) for r in a)")
TUPLE_SQRT = ("tuple(map(sqrt, p))", "tuple(tuple(map(sqrt, r)) for r in p)")
TUPLE_POW = ("tuple(x ** s for x in a)", "tuple(tuple(x ** s for x in r) for r in a)")
TUPLE_CROSS = "(a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])"
TUPLE_NORM = ("hypot(*a)", "hypot(*(x for r in a for x in r))")


def tuple_det(m):
    """The determinant of a matrix of nested tuples, by its first row's cofactors."""
    if len(m) == 1:
        return m[0][0]
    return sum((-1) ** j * m[0][j] * tuple_det(tuple(r[:j] + r[j + 1:] for r in m[1:]))
               for j in range(len(m)))


def tuple_inv(m):
    """The inverse of a matrix of nested tuples, its adjugate over its determinant."""
    n, d = len(m), tuple_det(m)
    def minor(i, j):
        return tuple(r[:j] + r[j + 1:] for k, r in enumerate(m) if k != i)
    return tuple(tuple((-1) ** (i + j) * tuple_det(minor(j, i)) / d for j in range(n))
                 for i in range(n))


OPS = {
    "create": {
        "label": "array(list)",
        "pebblenum": "array(lst)", "numpy": "array(lst)",
        "tuple": ("tuple(lst)", "tuple(map(tuple, lst))"),
        "glm": "array(lst)", "floor": None,
    },
    "add": {
        "label": "a + b",
        "pebblenum": "a + b", "numpy": "a + b", "tuple": TUPLE_ADD,
        "glm": "a + b", "floor": "c1 + c2",
    },
    "scale": {
        "label": "a * s",
        "pebblenum": "a * s", "numpy": "a * s", "tuple": TUPLE_SCALE,
        "glm": "a * s", "floor": "c1 * s",
    },
    "dot": {
        "label": "dot(a, b)",
        "pebblenum": "dot(a, b)", "numpy": "dot(a, b)", "tuple": TUPLE_DOT,
        "glm": ("dot(a, b)", "a * b"), "floor": None,
    },
    "hash": {
        "label": "hash(a)",
        "pebblenum": "hash(a)", "numpy": "hash(a)", "tuple": "hash(a)",
        "glm": "hash(a)", "floor": "hash(c1)",
    },
    "eq": {
        "label": "a == a2",
        "pebblenum": "a == a2", "numpy": "(a == a2).all()",
        "tuple": "a == a2", "glm": "a == a2", "floor": "c1 == c1b",
    },
    "neg": {
        "label": "-a",
        "pebblenum": "-a", "numpy": "-a", "tuple": TUPLE_NEG,
        "glm": "-a", "floor": "-c1",
    },
    "fneg": {
        "same_as": "neg",
        "label": "negative(a)",
        "pebblenum": "negative(a)", "numpy": "negative(a)", "tuple": None,
        "glm": None, "floor": None,
    },
    "fadd": {
        "same_as": "add",
        "label": "add(a, b)",
        "pebblenum": "add(a, b)", "numpy": "add(a, b)", "tuple": None,
        "glm": None, "floor": None,
    },
    "index": {
        "label": "a[1]",
        "pebblenum": ("a[1]", "a[1, 1]"), "numpy": ("a[1]", "a[1, 1]"),
        "tuple": ("a[1]", "a[1][1]"), "glm": ("a[1]", "a[1, 1]"),
        "floor": None,
    },
    "row": {
        "label": "a[0]", "matrices_only": True,
        "pebblenum": "a[0]", "numpy": "a[0]", "tuple": "a[0]", "glm": "a[0]",
        "floor": None,
    },
    "slice": {
        "label": "a[1:]",
        "pebblenum": "a[1:]", "numpy": "a[1:]", "tuple": "a[1:]", "glm": None,
        "floor": None,
    },
    "tolist": {
        "label": "a.tolist()",
        "pebblenum": "a.tolist()", "numpy": "a.tolist()",
        "tuple": ("list(a)", "list(map(list, a))"), "glm": "a.to_list()",
        "floor": None,
    },
    "T": {
        "label": "a.T", "matrices_only": True,
        "pebblenum": "a.T", "numpy": "a.T", "tuple": "tuple(zip(*a))",
        "glm": "transpose(a)", "floor": None,
    },
    "abs": {
        "label": "abs(a)",
        "pebblenum": "abs(a)", "numpy": "abs(a)", "tuple": TUPLE_ABS,
        "glm": "gabs(a)", "floor": "abs(c1)",
    },
    "transpose": {
        "label": "a.transpose()", "matrices_only": True,
        "pebblenum": "a.transpose()", "numpy": "a.transpose()",
        "tuple": "tuple(zip(*a))", "glm": "transpose(a)", "floor": None,
    },
    "ftranspose": {
        "same_as": "transpose",
        "label": "transpose(a)", "matrices_only": True,
        "pebblenum": "transpose(a)", "numpy": "transpose(a)",
        "tuple": None, "glm": None, "floor": None,
    },
    "iterate": {
        "label": "for x in a", "check": "[x for x in a]",
        "pebblenum": "for x in a: pass", "numpy": "for x in a: pass",
        "tuple": "for x in a: pass", "glm": "for x in a: pass",
        "floor": None,
    },
    "maximum": {
        "label": "maximum(a, b)",
        "pebblenum": "maximum(a, b)", "numpy": "maximum(a, b)", "tuple": TUPLE_MAX,
        "glm": "maximum(a, b)", "floor": None,
    },
    "minimum": {
        "label": "minimum(a, b)",
        "pebblenum": "minimum(a, b)", "numpy": "minimum(a, b)", "tuple": TUPLE_MIN,
        "glm": "minimum(a, b)", "floor": None,
    },
    "clip": {
        "label": "clip(a, lo, hi)",
        "pebblenum": "clip(a, lo, hi)", "numpy": "clip(a, lo, hi)", "tuple": TUPLE_CLIP,
        "glm": "clip(a, lo, hi)", "floor": None,
    },
    "sqrt": {
        "label": "sqrt(a)",
        "pebblenum": "sqrt(p)", "numpy": "sqrt(p)", "tuple": TUPLE_SQRT,
        "glm": "sqrt(p)", "floor": None,
    },
    "sin": {
        "label": "sin(a)",
        "pebblenum": "sin(a)", "numpy": "sin(a)", "tuple": ("tuple(map(msin, a))", "tuple(tuple(map(msin, r)) for r in a)"),
        "glm": "sin(a)", "floor": None,
    },
    "exp": {
        "label": "exp(a)",
        "pebblenum": "exp(a)", "numpy": "exp(a)", "tuple": ("tuple(map(mexp, a))", "tuple(tuple(map(mexp, r)) for r in a)"),
        "glm": "exp(a)", "floor": None,
    },
    "arctan2": {
        "label": "arctan2(a, b)",
        "pebblenum": "arctan2(a, b)", "numpy": "arctan2(a, b)", "tuple": ("tuple(map(atan2, a, b))", "tuple(tuple(map(atan2, r, q)) for r, q in zip(a, b))"),
        "glm": "arctan2(a, b)", "floor": None,
    },
    "round": {
        "label": "round(a)",
        "pebblenum": "around(a)", "numpy": "around(a)",
        "tuple": ("tuple(float(round(x)) for x in a)", "tuple(tuple(float(round(x)) for x in r) for r in a)"),
        "glm": "around(a)", "floor": None,
    },
    "round2": {
        "label": "round(a, 2)",
        "pebblenum": "around(a, 2)", "numpy": "around(a, 2)",
        "tuple": ("tuple(round(x, 2) for x in a)", "tuple(tuple(round(x, 2) for x in r) for r in a)"),
        "glm": None, "floor": None,
    },
    "mround": {
        "same_as": "round",
        "label": "a.round()",
        "pebblenum": "a.round()", "numpy": "a.round()", "tuple": None, "glm": None, "floor": None,
    },
    "power": {
        "label": "a ** s",
        "pebblenum": "a ** s", "numpy": "a ** s", "tuple": TUPLE_POW,
        "glm": "a ** s", "floor": "c1 ** s",
    },
    "fpower": {
        "same_as": "power",
        "label": "power(a, s)",
        "pebblenum": "power(a, s)", "numpy": "power(a, s)", "tuple": None,
        "glm": None, "floor": None,
    },
    "cross": {
        "label": "cross(a, b)", "vectors_only": True,
        "pebblenum": "cross(a, b)", "numpy": "cross(a, b)", "tuple": TUPLE_CROSS,
        "glm": "cross(a, b)", "floor": None,
    },
    "norm": {
        "label": "linalg.norm(a)",
        "pebblenum": "norm(a)", "numpy": "norm(a)", "tuple": TUPLE_NORM,
        "glm": ("length(a)", None), "floor": "abs(c1)",
    },
    "normalize": {
        "label": "a / linalg.norm(a)", "vectors_only": True,
        "pebblenum": "a / norm(a)", "numpy": "a / norm(a)", "tuple": "tuple(x / hypot(*a) for x in a)",
        "glm": "normalize(a)", "floor": None,
    },
    "det": {
        "label": "linalg.det(a)", "matrices_only": True,
        "pebblenum": "det(a)", "numpy": "det(a)", "tuple": "tuple_det(a)",
        "glm": "determinant(a)", "floor": None,
    },
    "inv": {
        "label": "linalg.inv(a)", "matrices_only": True,
        "pebblenum": "inv(a)", "numpy": "inv(a)", "tuple": "tuple_inv(a)",
        "glm": "inverse(a)", "floor": None,
    },
    "outer": {
        "label": "outer(a, b)", "vectors_only": True,
        "pebblenum": "outer(a, b)", "numpy": "outer(a, b)", "tuple": "tuple(tuple(x * y for y in b) for x in a)",
        "glm": "outer(a, b)", "floor": None,
    },
    "sum": {
        "label": "sum(a)",
        "pebblenum": "total(a)", "numpy": "total(a)", "tuple": ("sum(a)", "sum(map(sum, a))"),
        "glm": None, "floor": None,
    },
    "vmin": {
        "label": "min(a)", "vectors_only": True,
        "pebblenum": "least(a)", "numpy": "least(a)", "tuple": "min(a)", "glm": "least(a)", "floor": None,
    },
    "vmax": {
        "label": "max(a)", "vectors_only": True,
        "pebblenum": "most(a)", "numpy": "most(a)", "tuple": "max(a)", "glm": "most(a)", "floor": None,
    },
    "argmax": {
        "label": "argmax(a)", "vectors_only": True,
        "pebblenum": "argmax(a)", "numpy": "argmax(a)", "tuple": "max(range(len(a)), key=a.__getitem__)",
        "glm": None, "floor": None,
    },
    "prod": {
        "label": "prod(a)", "vectors_only": True,
        "pebblenum": "prod(a)", "numpy": "prod(a)", "tuple": "prod(a)", "glm": None, "floor": None,
    },
    "mean": {
        "label": "mean(a)", "vectors_only": True,
        "pebblenum": "mean(a)", "numpy": "mean(a)", "tuple": "sum(a) / len(a)", "glm": None, "floor": None,
    },
    "any": {
        "label": "any(a)", "vectors_only": True,
        "pebblenum": "some(a)", "numpy": "some(a)", "tuple": "any(a)", "glm": None, "floor": None,
    },
    # The methods, against the module functions.
    "msum": {
        "same_as": "sum", "label": "a.sum()",
        "pebblenum": "a.sum()", "numpy": "a.sum()", "tuple": None, "glm": None, "floor": None,
    },
    "mmin": {
        "same_as": "vmin", "label": "a.min()", "vectors_only": True,
        "pebblenum": "a.min()", "numpy": "a.min()", "tuple": None, "glm": None, "floor": None,
    },
    "margmax": {
        "same_as": "argmax", "label": "a.argmax()", "vectors_only": True,
        "pebblenum": "a.argmax()", "numpy": "a.argmax()", "tuple": None, "glm": None, "floor": None,
    },
    "many": {
        "same_as": "any", "label": "a.any()", "vectors_only": True,
        "pebblenum": "a.any()", "numpy": "a.any()", "tuple": None, "glm": None, "floor": None,
    },
    "mdot": {
        "same_as": "dot", "label": "a.dot(b)",
        "pebblenum": "a.dot(b)", "numpy": "a.dot(b)", "tuple": None, "glm": None, "floor": None,
    },
    "mclip": {
        "same_as": "clip", "label": "a.clip(lo, hi)",
        "pebblenum": "a.clip(lo, hi)", "numpy": "a.clip(lo, hi)", "tuple": None, "glm": None, "floor": None,
    },
    "mitem": {
        "label": "a.item(1)", "vectors_only": True,
        "pebblenum": "a.item(1)", "numpy": "a.item(1)", "tuple": "a[1]", "glm": None, "floor": None,
    },
    "mcopy": {
        "label": "a.copy()",
        "pebblenum": "a.copy()", "numpy": "a.copy()", "tuple": "a", "glm": None, "floor": None,
    },
    "matvec": {
        "label": "R @ v", "matrices_only": True,
        "pebblenum": "a @ v", "numpy": "a @ v", "tuple": "tuple(sum(map(mul, r, v)) for r in a)",
        "glm": "a * v", "floor": None,
    },
    "matmat": {
        "label": "R @ S", "matrices_only": True,
        "pebblenum": "a @ b", "numpy": "a @ b", "tuple": TUPLE_DOT[1],
        "glm": "a * b", "floor": None,
    },
    "fmatmat": {
        "same_as": "matmat",
        "label": "matmul(R, S)", "matrices_only": True,
        "pebblenum": "matmul(a, b)", "numpy": "matmul(a, b)", "tuple": None,
        "glm": None, "floor": None,
    },
    "pickle": {
        "label": "pickle round trip",
        "pebblenum": "loads(dumps(a))", "numpy": "loads(dumps(a))",
        "tuple": "loads(dumps(a))", "glm": "loads(dumps(a))",
        "floor": "loads(dumps(c1))",
    },
    "pickle1000": {
        "label": "pickle of 1000 arrays", "check": "loads(dumps(many))[0]",
        "pebblenum": "loads(dumps(many))", "numpy": "loads(dumps(many))",
        "tuple": "loads(dumps(many))", "glm": "loads(dumps(many))",
        "floor": "loads(dumps(many))",
    },
}


def is_matrix(kind):
    return isinstance(KINDS[kind][2][0], tuple)


def op_label(op, kind):
    label = OPS[op]["label"]
    if op == "scale":
        return "a * 2.0" if KINDS[kind][1] is float else "a * 2"
    if op == "index" and is_matrix(kind):
        return "a[1, 1]"
    if op == "pickle1000":
        return "pickle [1000 x a]"
    if op in ("power", "fpower"):
        return label.replace("s", "2.0" if KINDS[kind][1] is float else "2")
    return label


def statement(op, kind, peer):
    entry = OPS[op].get("glm" if peer == "dglm" else peer)
    if isinstance(entry, tuple):
        entry = entry[is_matrix(kind)]
    return entry


def as_lists(x):
    return [as_lists(e) for e in x] if isinstance(x, tuple) else x


def fresh_copy(x):
    """Equal nested tuples that share no float object with x, so that ==
    on them cannot take the identity shortcut."""
    if isinstance(x, tuple):
        return tuple(map(fresh_copy, x))
    return type(x)(repr(x))


def absolute(x):
    return tuple(map(absolute, x)) if isinstance(x, tuple) else abs(x)


# PyGLM's vector types of each matrix type's columns.
GLM_VECTORS = {"mat2": "vec2", "mat3": "vec3", "imat2x2": "ivec2", "imat3x3": "ivec3",
               "dmat2": "dvec2", "dmat3": "dvec3"}

NEW_OPERATIONS = ("maximum", "minimum", "clip", "sqrt", "power", "cross", "matmul", "sin", "exp", "arctan2")
REDUCTIONS = ("prod", "argmin", "argmax", "mean")
LINALG_OPERATIONS = ("norm", "det", "inv")


def namespace(kind, peer):
    """The names a statement of this kind and peer may use."""
    _, dtype, a, b, glm_name = KINDS[kind]
    ns = {"lst": as_lists(a), "s": dtype(2), "add": operator.add,
          "mul": operator.mul, "loads": pickle.loads, "dumps": pickle.dumps,
          "lo": dtype(-1), "hi": dtype(2), "sqrt": math.sqrt,
          "msin": math.sin, "mexp": math.exp, "atan2": math.atan2, "prod": math.prod, "hypot": math.hypot,
          "tuple_det": tuple_det, "tuple_inv": tuple_inv}
    vector = b[0] if is_matrix(kind) else b
    if peer == "pebblenum":
        make = pn.array
        ns.update(array=pn.array, dot=pn.dot)
    elif peer == "numpy":
        if np is None:
            raise ImportError("NumPy is not installed")
        make = np.array
        ns.update(array=np.array, dot=np.dot)
    elif peer == "tuple":
        make = fresh_copy
    elif peer in ("glm", "dglm"):
        if glm is None:
            raise ImportError("PyGLM is not installed")
        if peer == "dglm" and glm_name not in DGLM:
            raise ImportError(f"PyGLM has no 64-bit {glm_name}")
        make = getattr(glm, DGLM[glm_name] if peer == "dglm" else glm_name)
        ns.update(array=make, dot=glm.dot, transpose=glm.transpose,
                  gabs=glm.abs, maximum=glm.max, minimum=glm.min,
                  clip=glm.clamp, cross=glm.cross, sqrt=glm.sqrt,
                  sin=glm.sin, exp=glm.exp, arctan2=glm.atan, around=glm.round, least=glm.min, most=glm.max,
                  length=glm.length, normalize=glm.normalize, determinant=glm.determinant, inverse=glm.inverse,
                  outer=glm.outerProduct)
        glm_type = DGLM[glm_name] if peer == "dglm" else glm_name
        vector_type = getattr(glm, GLM_VECTORS.get(glm_type, glm_type))
        ns.update(v=vector_type(vector))
    else:
        ns.update(c1=complex(1.5, -2.25), c2=complex(0.5, 4.0),
                  c1b=complex(1.5, -2.25),
                  many=[complex(i, -2.25) for i in range(1000)])
        return ns
    if peer == "pebblenum":
        ns.update(negative=pn.negative, add=pn.add, transpose=pn.transpose, total=pn.sum, around=pn.round,
                  least=pn.min, most=pn.max, some=pn.any,
                  **{name: getattr(pn, name) for name in NEW_OPERATIONS + REDUCTIONS},
                  **{name: getattr(pn.linalg, name) for name in LINALG_OPERATIONS}, outer=pn.outer)
        ns.update(v=make(vector))
    elif peer == "numpy":
        ns.update(negative=np.negative, add=np.add, transpose=np.transpose, total=np.sum, around=np.round,
                  least=np.min, most=np.max, some=np.any,
                  **{name: getattr(np, name) for name in NEW_OPERATIONS + REDUCTIONS},
                  **{name: getattr(np.linalg, name) for name in LINALG_OPERATIONS}, outer=np.outer)
        ns.update(v=make(vector))
    elif peer == "tuple":
        ns.update(v=make(vector))
    ns.update(p=make(absolute(a)))
    # Distinct objects, which pickle cannot share through its memo.
    ns.update(a=make(a), a2=make(a), b=make(b),
              many=[make(a) for _ in range(1000)])
    return ns


def make_timer(stmt, ns):
    """A timer whose statement reads every name of ns as a local variable."""
    names = {"_ns_" + k: v for k, v in ns.items()}
    setup = "\n".join(f"{k} = _ns_{k}" for k in ns) or "pass"
    return timeit.Timer(stmt, setup=setup, globals=names)


# Result checks (pebblenum only; the tuple peer is the reference)

def nested(x):
    if isinstance(x, (int, float, complex)):
        return x
    if hasattr(x, "tolist"):
        return x.tolist()
    try:
        return [nested(e) for e in x]
    except TypeError:
        return memoryview(x).tolist()


def same(x, y):
    if isinstance(x, (list, tuple)) or isinstance(y, (list, tuple)):
        return (isinstance(x, (list, tuple)) and isinstance(y, (list, tuple))
                and len(x) == len(y) and all(map(same, x, y)))
    if isinstance(x, bool) or isinstance(y, bool):
        return x is y
    return x == y or (isinstance(x, float) and isinstance(y, (int, float))
                      and math.isclose(x, y, rel_tol=1e-12))


def evaluate(expr, ns):
    code = compile(expr, "<case>", "eval")
    return eval(code, dict(ns))


def check(op, kind, peer, ns):
    """None if the case can be timed, else why not; may raise."""
    stmt = statement(op, kind, peer)
    expr = OPS[op].get("check", stmt)
    if peer != "pebblenum":
        exec(compile(expr, "<case>", "exec"), dict(ns))
        return None
    value = evaluate(expr, ns)
    tuple_ns = namespace(kind, "tuple")
    ref_op = OPS[op].get("same_as", op)
    ref = evaluate(OPS[ref_op].get("check", statement(ref_op, kind, "tuple")),
                   tuple_ns)
    if op in ("pickle", "pickle1000"):
        ref = tuple_ns["a"]
    if op == "hash":
        return None if value == ref else "hash differs from the tuple's"
    if op == "eq":
        return None if value is True else f"a == a2 gave {value!r}"
    got = nested(value)
    return None if same(got, nested(ref)) else f"wrong result {got!r}"


# Lattice workload: sites of an n x n square lattice kept in a set, each
# looked up with its four neighbours.

HOPS = ((1, 0), (-1, 0), (0, 1), (0, -1))


def lattice_tuple(sites):
    n = 0
    for x, y in sites:
        for dx, dy in HOPS:
            if (x + dx, y + dy) in sites:
                n += 1
    return n


def lattice_arrays(sites, hops):
    n = 0
    for a in sites:
        for h in hops:
            if a + h in sites:
                n += 1
    return n


def lattice_numpy(arrays, hops, keys):
    n = 0
    for a in arrays:
        for h in hops:
            if tuple(a + h) in keys:
                n += 1
    return n


def lattice_timer(peer, size):
    keys = {(x, y) for x in range(size) for y in range(size)}
    if peer == "tuple":
        return lambda: lattice_tuple(keys)
    if peer == "numpy":
        if np is None:
            raise ImportError("NumPy is not installed")
        arrays = [np.array(k) for k in keys]
        hops = [np.array(h) for h in HOPS]
        return lambda: lattice_numpy(arrays, hops, keys)
    make = pn.array if peer == "pebblenum" else getattr(glm, "ivec2", None)
    if make is None:
        raise ImportError("PyGLM is not installed")
    sites = {make(k) for k in keys}
    hops = [make(h) for h in HOPS]
    return lambda: lattice_arrays(sites, hops)


# Dict probes: a dict of 10**5 int 3-vector keys looked up with tuples equal
# to its keys (fresh objects, not the keys themselves) or with arrays; the
# tuple peer is the same lookup into a dict keyed by tuples.

PROBE_KEYS = 10**5
PROBES = 1000


def probe_all(d, probes):
    for p in probes:
        d[p]


def probe_timer(peer, by):
    side = math.ceil(PROBE_KEYS ** (1 / 3))
    keys = [(x, y, z) for x in range(side) for y in range(side)
            for z in range(side)][:PROBE_KEYS]
    random.Random(17).shuffle(keys)
    probes = [tuple(list(k)) for k in keys[:PROBES]]
    if peer == "tuple":
        d = {k: i for i, k in enumerate(keys)}
    elif peer == "pebblenum":
        d = {pn.array(k): i for i, k in enumerate(keys)}
        if by == "array":
            probes = [pn.array(p) for p in probes]
    else:
        raise ImportError(f"no {peer} peer for dict probes")
    return lambda: probe_all(d, probes)


# Memory per stored float 3-vector

def memory_makers():
    makers = {"pebblenum": lambda x: pn.array((x, x + 0.5, x + 0.25)),
              "tuple": lambda x: (x, x + 0.5, x + 0.25)}
    if np is not None:
        makers["numpy"] = lambda x: np.array((x, x + 0.5, x + 0.25))
    if glm is not None:
        makers["glm"] = lambda x: glm.vec3(x, x + 0.5, x + 0.25)
        makers["glm dvec3"] = lambda x: glm.dvec3(x, x + 0.5, x + 0.25)
    return makers


def bytes_per_vector(make, count):
    store = [None] * count
    gc.collect()
    tracemalloc.start()
    try:
        start = tracemalloc.get_traced_memory()[0]
        for i in range(count):
            store[i] = make(float(i))
        used = tracemalloc.get_traced_memory()[0] - start
    finally:
        tracemalloc.stop()
    return used / count


# Measuring

class Case:
    def __init__(self, key, timer, per_call=1):
        self.key = key
        self.timer = timer
        self.number = 1
        self.per_call = per_call
        self.samples = []

    def calibrate(self, target):
        self.number = 1
        while (t := self.timer.timeit(self.number)) < target:
            grow = min(10.0, max(2.0, 1.2 * target / max(t, 1e-9)))
            self.number = int(self.number * grow)

    def run(self):
        self.samples.append(self.timer.timeit(self.number) / self.number)

    @property
    def best(self):
        return min(self.samples)

    @property
    def median(self):
        s = sorted(self.samples)
        return s[len(s) // 2]


class WrongResult(Exception):
    """A pebblenum case gave a wrong result or raised: nothing is timed."""


def build_cases(args):
    """The cases to time, and why the others are not (peers only: a
    pebblenum case that fails its check raises WrongResult)."""
    cases, skips = [], {}
    kinds = [k for k in KINDS if not args.only or args.only in k]
    for kind in kinds:
        for peer in PEERS:
            try:
                ns = namespace(kind, peer)
            except Exception as e:
                for op in OPS:
                    skips[(kind, op, peer)] = f"{type(e).__name__}: {e}"
                continue
            for op, spec in OPS.items():
                if spec.get("matrices_only") and not is_matrix(kind):
                    continue
                if spec.get("vectors_only") and is_matrix(kind):
                    continue
                stmt = statement(op, kind, peer)
                if stmt is None:
                    continue
                key = (kind, op, peer)
                try:
                    why = check(op, kind, peer, ns)
                except Exception as e:
                    why = f"{type(e).__name__}: {e}"
                if why is None:
                    cases.append(Case(key, make_timer(stmt, ns)))
                elif peer == "pebblenum":
                    raise WrongResult(f"{kind} {op}: {why}")
                else:
                    skips[key] = why
    size = args.lattice
    for peer in ("pebblenum", "numpy", "tuple", "glm"):
        key = ("lattice", "lattice", peer)
        try:
            timer = lattice_timer(peer, size)
            found = timer()
            expected = 4 * size * size - 4 * size
            why = None if found == expected else f"found {found} neighbours, not {expected}"
        except Exception as e:
            why = f"{type(e).__name__}: {e}"
        if why is not None:
            if peer == "pebblenum":
                raise WrongResult(f"lattice: {why}")
            skips[key] = why
            continue
        cases.append(Case(key, timeit.Timer(timer), per_call=4 * size * size))
    for by in ("tuple", "array"):
        for peer in ("pebblenum", "tuple"):
            timer = probe_timer(peer, by)
            timer()
            cases.append(Case(("probe", by, peer), timeit.Timer(timer),
                              per_call=PROBES))
    return cases, skips


def measure(cases, args):
    overhead = Case(("", "", "overhead"), timeit.Timer("pass"))
    everything = cases + [overhead]
    for c in everything:
        c.calibrate(args.target)
    order = list(everything)
    rng = random.Random(5)
    for _ in range(args.repeat):
        rng.shuffle(order)
        for c in order:
            c.run()
    return overhead.best


# Reporting

TARGETS = [
    ("a + b, float vec3, vs NumPy", ("f3", "add", "numpy"), 1 / 8),
    ("a + b, float vec3, vs complex + complex", ("f3", "add", "floor"), 1.6),
    ("a + b, float vec3, vs PyGLM vec3 + vec3", ("f3", "add", "glm"), 1.3),
    ("a * 2.0, float vec3, vs NumPy", ("f3", "scale", "numpy"), 1 / 10),
    ("dot, float vec3, vs NumPy", ("f3", "dot", "numpy"), 1 / 12),
    ("dot, float 3x3, vs NumPy", ("f33", "dot", "numpy"), 1 / 8),
    ("array(list), float vec3, vs NumPy", ("f3", "create", "numpy"), 1 / 4),
    ("hash, float vec3, vs the tuple", ("f3", "hash", "tuple"), 0.8),
    ("==, float vec3, vs NumPy (a == b).all()", ("f3", "eq", "numpy"), 1 / 30),
    ("a[1], float vec3, vs NumPy", ("f3", "index", "numpy"), 0.8),
    ("dot, float vec3, vs NumPy (tight)", ("f3", "dot", "numpy"), 1 / 20),
    ("dot, float vec3, vs PyGLM dvec3", ("f3", "dot", "dglm"), 0.5),
    ("dot, float 3x3, vs NumPy (tight)", ("f33", "dot", "numpy"), 1 / 10),
    ("dot, float 3x3, vs PyGLM dmat3 * dmat3", ("f33", "dot", "dglm"), 1.0),
    ("array(list), float vec3, vs NumPy (tight)", ("f3", "create", "numpy"), 1 / 6),
    ("array(list), float vec3, vs glm.dvec3(list)", ("f3", "create", "dglm"), 0.35),
    ("negative(a), float vec3, vs -a", ("f3", "fneg", ("f3", "neg", "pebblenum")), 2.0),
    ("add(a, b), float vec3, vs a + b", ("f3", "fadd", ("f3", "add", "pebblenum")), 2.0),
    ("a[0], float 3x3, vs PyGLM dmat3[0]", ("f33", "row", "dglm"), 1.0),
    ("a[1:], float vec3, vs the tuple's t[1:]", ("f3", "slice", "tuple"), 1.0),
    ("a.tolist(), float vec3, vs list(tuple)", ("f3", "tolist", "tuple"), 1.0),
    ("a.T, float 3x3, vs a.transpose()", ("f33", "T", ("f33", "transpose", "pebblenum")), 1.0),
    ("transpose(a), float 3x3, vs a.transpose()",
     ("f33", "ftranspose", ("f33", "transpose", "pebblenum")), 2.0),
    ("-a, float vec3, vs PyGLM -dvec3", ("f3", "neg", "dglm"), 1.0),
    ("==, float vec3, vs PyGLM dvec3 ==", ("f3", "eq", "dglm"), 1.0),
    ("hash, float vec3, vs the tuple (tight)", ("f3", "hash", "tuple"), 0.7),
    ("pickle round trip, float vec3, vs complex", ("f3", "pickle", "floor"), 1.1),
    ("pickle of 1000 float vec3, vs 1000 complex", ("f3", "pickle1000", "floor"), 1.5),
    ("lattice search vs tuples", ("lattice", "lattice", "tuple"), 0.8),
    ("lattice search vs NumPy", ("lattice", "lattice", "numpy"), 0.1),
    ("tuple probe, 10**5 array keys, vs tuple keys",
     ("probe", "tuple", "tuple"), 1.0),
    ("array probe, 10**5 array keys, vs tuple keys",
     ("probe", "array", ("probe", "tuple", "tuple")), 1.0),
    ("memory per float vec3 vs NumPy", ("memory", "memory", "numpy"), 0.5),
    ("maximum, float vec3, vs glm.max(dvec3, dvec3)", ("f3", "maximum", "dglm"), 1.0),
    ("minimum, float vec3, vs glm.min(dvec3, dvec3)", ("f3", "minimum", "dglm"), 1.0),
    ("clip, float vec3, vs glm.clamp(dvec3, lo, hi)", ("f3", "clip", "dglm"), 1.0),
    ("cross, float vec3, vs glm.cross(dvec3, dvec3)", ("f3", "cross", "dglm"), 1.0),
    ("sqrt, float vec3, vs glm.sqrt(dvec3)", ("f3", "sqrt", "dglm"), 1.0),
    ("a ** 2.0, float vec3, vs dvec3 ** 2.0", ("f3", "power", "dglm"), 1.0),
    ("sin, float vec3, vs glm.sin(dvec3)", ("f3", "sin", "dglm"), 1.0),
    ("round, float vec3, vs glm.round(dvec3)", ("f3", "round", "dglm"), 1.0),
    ("R @ v, float 3x3, vs dmat3 * dvec3", ("f33", "matvec", "dglm"), 1.0),
    ("R @ S, float 3x3, vs dmat3 * dmat3", ("f33", "matmat", "dglm"), 1.0),
    ("sum, float vec3, vs sum() of a 3-tuple", ("f3", "sum", "tuple"), 0.5),
    ("min(a), float vec3, vs glm.min(dvec3)", ("f3", "vmin", "dglm"), 1.0),
    ("max(a), float vec3, vs glm.max(dvec3)", ("f3", "vmax", "dglm"), 1.0),
    ("a.sum(), float vec3, vs sum(a)", ("f3", "msum", ("f3", "sum", "pebblenum")), 1.1),
    ("a.sum(), float 3x3, vs sum(a)", ("f33", "msum", ("f33", "sum", "pebblenum")), 1.1),
    ("a.min(), float vec3, vs min(a)", ("f3", "mmin", ("f3", "vmin", "pebblenum")), 1.1),
    ("a.argmax(), float vec3, vs argmax(a)", ("f3", "margmax", ("f3", "argmax", "pebblenum")), 1.1),
    ("a.any(), float vec3, vs any(a)", ("f3", "many", ("f3", "any", "pebblenum")), 1.1),
    ("a.dot(b), float vec3, vs dot(a, b)", ("f3", "mdot", ("f3", "dot", "pebblenum")), 1.1),
    ("a.dot(b), float 3x3, vs dot(a, b)", ("f33", "mdot", ("f33", "dot", "pebblenum")), 1.1),
    ("a.clip(lo, hi), float vec3, vs clip(a, lo, hi)", ("f3", "mclip", ("f3", "clip", "pebblenum")), 1.1),
    ("linalg.norm, float vec3, vs glm.length(dvec3)", ("f3", "norm", "dglm"), 1.0),
    ("a / linalg.norm(a), float vec3, vs glm.normalize(dvec3)", ("f3", "normalize", "dglm"), 1.0),
    ("linalg.det, float 3x3, vs glm.determinant(dmat3)", ("f33", "det", "dglm"), 1.0),
    ("linalg.inv, float 3x3, vs glm.inverse(dmat3)", ("f33", "inv", "dglm"), 1.0),
    ("power(a, 2.0), float vec3, vs a ** 2.0",
     ("f3", "fpower", ("f3", "power", "pebblenum")), 2.0),
    ("matmul(R, S), float 3x3, vs R @ S",
     ("f33", "fmatmat", ("f33", "matmat", "pebblenum")), 2.0),
]


def cpu_model():
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or platform.machine()


def environment():
    return {
        "cpu": cpu_model(),
        "cores": os.cpu_count(),
        "python": sys.version.split()[0],
        "numpy": np.__version__ if np else None,
        "pyglm": getattr(glm, "__version__", None) if glm else None,
        "pebblenum": pn.__version__,
        "pebblenum_file": pn.__file__,
        "openblas_env": {k: os.environ[k] for k in
                         ("OPENBLAS_CORETYPE", "OPENBLAS_L2_SIZE")
                         if k in os.environ},
    }


def print_header(env):
    print(f"Machine: {env['cpu']}, {env['cores']} cores")
    print(f"Python {env['python']}, NumPy {env['numpy']}, PyGLM {env['pyglm']}, "
          f"pebblenum {env['pebblenum']} ({env['pebblenum_file']})")
    if env["openblas_env"]:
        names = " ".join(f"{k}={v}" for k, v in env["openblas_env"].items())
        print(f"WARNING: {names} is set and may slow NumPy down; run with "
              "env -u OPENBLAS_CORETYPE -u OPENBLAS_L2_SIZE")
    print()


class Notes:
    def __init__(self):
        self.texts = []

    def mark(self, text):
        if text not in self.texts:
            self.texts.append(text)
        return f"skip[{self.texts.index(text) + 1}]"


def ratio(times, key, peer):
    """pebblenum's time over the peer's; a peer may be the full key of
    another case, for a module function against its operator."""
    other_key = peer if isinstance(peer, tuple) else key + (peer,)
    mine, other = times.get(key + ("pebblenum",)), times.get(other_key)
    return None if mine is None or not other else mine / other


def print_table(times, skips, rows):
    notes = Notes()
    head = (f"{'case':<30}" + "".join(f"{p:>10}" for p in PEERS)
            + "   " + "".join(f"{'/' + p:>9}" for p in OTHERS))
    print("Time per operation in ns (best of all rounds), and pebblenum / peer")
    print(head)
    print("-" * len(head))
    for kind, op, label in rows:
        cells = []
        for peer in PEERS:
            key = (kind, op, peer)
            if key in times:
                cells.append(f"{times[key] * 1e9:10.1f}")
            elif key in skips:
                cells.append(f"{notes.mark(f'{peer}: {skips[key]}'):>10}")
            else:
                cells.append(f"{'-':>10}")
        ratios = []
        for peer in OTHERS:
            r = ratio(times, (kind, op), peer)
            ratios.append(f"{r:9.3f}" if r is not None else f"{'':>9}")
        print(f"{label:<30}" + "".join(cells) + "   " + "".join(ratios))
    for i, text in enumerate(notes.texts, 1):
        print(f"  [{i}] {text}")
    print()


def print_memory(memory, count):
    print(f"Memory per stored float vec3 (tracemalloc over {count} vectors; "
          "glm is vec3, 32-bit floats), and pebblenum / peer")
    mine = memory.get("pebblenum")
    for name, size in memory.items():
        shown = f"{mine / size:9.3f}" if mine and name != "pebblenum" else ""
        print(f"  {name:<12}{size:8.1f} bytes{shown}")
    print()


def print_targets(times):
    print("Targets (pebblenum / peer, same run)")
    results = []
    for text, key, limit in TARGETS:
        r = ratio(times, key[:2], key[2])
        verdict = "SKIP" if r is None else "PASS" if r <= limit else "MISS"
        shown = "-" if r is None else f"{r:.3f}"
        print(f"  {text:<44} <= {limit:<7.4g} {shown:>8}  {verdict}")
        results.append({"target": text, "limit": limit, "ratio": r,
                        "verdict": verdict})
    print()
    return results


def pyplot():
    """matplotlib's pyplot drawing to files (parse_args has checked that it is installed)."""
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    return plt


def add_output_options(p):
    """--chart and --json, which alone make a run write files."""
    p.add_argument("--chart", metavar="PNG",
                   help="draw the chart to this file (needs matplotlib); "
                        "without it no chart is drawn")
    p.add_argument("--json", metavar="PATH", help="dump the raw numbers")


def check_output_options(p, args):
    if args.chart and importlib.util.find_spec("matplotlib") is None:
        p.error("--chart needs matplotlib")


def plot(times, rows, path):
    plt = pyplot()
    peers = [p for p in OTHERS if p != "floor"]
    shown = [(kind, op, label) for kind, op, label in rows
             if any(ratio(times, (kind, op), p) is not None for p in peers)]
    fig, ax = plt.subplots(figsize=(9, 1.5 + 0.32 * max(len(shown), 1)))
    height = 0.8 / len(peers)
    for i, peer in enumerate(peers):
        ys, xs = [], []
        for row, (kind, op, _) in enumerate(shown):
            r = ratio(times, (kind, op), peer)
            if r is not None:
                ys.append(row + (i - (len(peers) - 1) / 2) * height)
                xs.append(1 / max(r, 1e-3))
        # Bars grow from 1: to the right for speed-ups, left for slow-downs.
        ax.barh(ys, [x - 1 for x in xs], left=1, height=height,
                label=f"vs {peer}")
    ax.set_yticks(range(len(shown)),
                  [" ".join(label.split()) for _, _, label in shown])
    ax.set_ylim(len(shown) - 0.5, -0.5)
    ax.set_xscale("log")
    ax.axvline(1, color="black", linewidth=0.8)
    ax.set_xlabel("speed-up of pebblenum (peer time / pebblenum time)")
    ax.set_title("pebblenum " + pn.__version__
                 + ("" if shown else ": no case ran"))
    ax.legend(loc="upper left", bbox_to_anchor=(1.01, 1))
    fig.tight_layout()
    fig.savefig(path, dpi=110)
    plt.close(fig)
    print(f"Chart written to {path}")


def table_rows():
    rows = []
    for kind in KINDS:
        for op, spec in OPS.items():
            if spec.get("matrices_only") and not is_matrix(kind):
                continue
            if spec.get("vectors_only") and is_matrix(kind):
                continue
            rows.append((kind, op, f"{KINDS[kind][0]:<11}{op_label(op, kind)}"))
    rows.append(("lattice", "lattice", "lattice neighbour (per lookup)"))
    rows.append(("probe", "tuple", "dict[tuple], 10**5 keys"))
    rows.append(("probe", "array", "dict[array], 10**5 keys"))
    return rows


def run_one(kind, op, peer, number):
    """Loop over one case only, for profilers."""
    timer = make_timer(statement(op, kind, peer), namespace(kind, peer))
    t = timer.timeit(number)
    print(f"{kind} {op} {peer}: {t / number * 1e9:.1f} ns per loop "
          f"(loop overhead included)")


def parse_args(argv):
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--quick", action="store_true",
                   help="short smoke run with few rounds")
    add_output_options(p)
    p.add_argument("--repeat", type=int, help="rounds over all cases")
    p.add_argument("--only", metavar="KIND",
                   help="only kinds whose name contains this, e.g. f3")
    p.add_argument("--run-one", nargs=3, metavar=("KIND", "OP", "PEER"),
                   help="loop over one case, for profiling")
    p.add_argument("-n", "--number", type=int, default=200000,
                   help="loops for --run-one (default: %(default)s)")
    args = p.parse_args(argv)
    check_output_options(p, args)
    if args.run_one:
        kind, op, peer = args.run_one
        if kind not in KINDS or op not in OPS or peer not in PEERS:
            p.error(f"--run-one takes a kind of {', '.join(KINDS)}, an "
                    f"operation of {', '.join(OPS)} and a peer of "
                    f"{', '.join(PEERS)}")
        if statement(op, kind, peer) is None:
            p.error(f"{peer} has no {op} case")
    args.target = 0.002 if args.quick else 0.02
    args.repeat = args.repeat or (3 if args.quick else 7)
    args.lattice = 10 if args.quick else 40
    args.memory_count = 10000 if args.quick else 100000
    return args


def main(argv=None):
    args = parse_args(argv)
    if args.run_one:
        run_one(*args.run_one, args.number)
        return
    env = environment()
    print_header(env)
    started = time.perf_counter()
    try:
        cases, skips = build_cases(args)
    except WrongResult as e:
        sys.exit(f"error: pebblenum, {e}")
    overhead = measure(cases, args)
    times = {c.key: max(c.best - overhead, 0.0) / c.per_call for c in cases}
    rows = [r for r in table_rows() if r[0] in ("lattice", "probe")
            or not args.only or args.only in r[0]]
    print(f"{len(cases)} timers, {args.repeat} rounds, loop overhead "
          f"{overhead * 1e9:.1f} ns subtracted, "
          f"{time.perf_counter() - started:.1f} s\n")
    print_table(times, skips, rows)

    memory = {}
    for name, make in memory_makers().items():
        try:
            memory[name] = bytes_per_vector(make, args.memory_count)
        except Exception as e:
            print(f"memory, {name}: {type(e).__name__}: {e}")
    print_memory(memory, args.memory_count)
    measured = dict(times)
    for name, size in memory.items():
        measured[("memory", "memory", name)] = size

    targets = print_targets(measured)
    if args.chart:
        plot(times, rows, args.chart)
    if args.json:
        raw = {
            "environment": env,
            "settings": {"repeat": args.repeat, "target_seconds": args.target,
                         "lattice_size": args.lattice,
                         "memory_count": args.memory_count},
            "loop_overhead_seconds": overhead,
            "cases": [{"kind": c.key[0], "op": c.key[1], "peer": c.key[2],
                       "number": c.number, "per_call": c.per_call,
                       "samples_seconds": c.samples, "best_seconds": c.best,
                       "median_seconds": c.median,
                       "net_seconds": times[c.key]} for c in cases],
            "skipped": [{"kind": k[0], "op": k[1], "peer": k[2], "why": why}
                        for k, why in skips.items()],
            "memory_bytes_per_vector": memory,
            "targets": targets,
        }
        with open(args.json, "w") as f:
            json.dump(raw, f, indent=1)
        print(f"Raw numbers written to {args.json}")


# Scaling: how the ratio to NumPy moves as the arrays grow.  Run with
#
#     python bench/bench.py --scaling [--quick] [--chart PNG] [--json PATH]
#
# NumPy is timed twice, with its BLAS held to one thread (through
# threadpoolctl, inside the same interleaved rounds) and with its default
# threads.  Only the products use BLAS; elementwise operations run on one
# thread in both columns.

SCALING_MATRIX_SIZES = (2, 3, 4, 6, 8, 12, 16, 24, 32, 48, 64, 96, 128)
SCALING_VECTOR_SIZES = (1, 3, 10, 30, 100, 300, 1000, 3000, 10**4, 3 * 10**4,
                        10**5, 3 * 10**5, 10**6)
SCALING_PEERS = ("pebblenum", "numpy-1", "numpy")


# Broadcasts with n elements in the result: the two operands' shapes.
def rows_plus_row(m):
    return lambda n: ((max(n // m, 1), m), (m,))


def column_times_row(m):
    return lambda n: ((max(n // m, 1), 1), (1, m))


def row_times_matrix(m):
    return lambda n: ((1, m), (max(n // m, 1), m))


# name: (label, statement, element type, layout, sizes); the layout is
# "vector" (two vectors of n), "square" (two n x n matrices) or a function
# of n giving the shapes of the two operands of a broadcast.
SCALING_OPS = {
    "matmul": ("dot(A, B), float n x n", "dot(a, b)", float, "square",
               SCALING_MATRIX_SIZES),
    "imatmul": ("dot(A, B), int n x n", "dot(a, b)", int, "square",
                SCALING_MATRIX_SIZES),
    "cmatmul": ("dot(A, B), complex n x n", "dot(a, b)", complex, "square",
                SCALING_MATRIX_SIZES + (192, 256)),
    "add": ("a + b, float vectors", "a + b", float, "vector",
            SCALING_VECTOR_SIZES),
    "scale": ("a * 2.0, float vectors", "a * 2.0", float, "vector",
              SCALING_VECTOR_SIZES),
    "neg": ("-a, float vectors", "-a", float, "vector", SCALING_VECTOR_SIZES),
    "dot": ("dot(a, b), float vectors", "dot(a, b)", float, "vector",
            SCALING_VECTOR_SIZES),
    "idot": ("dot(a, b), int vectors", "dot(a, b)", int, "vector",
             SCALING_VECTOR_SIZES),
    "cadd": ("a + b, complex vectors", "a + b", complex, "vector",
             SCALING_VECTOR_SIZES),
    "cmul": ("a * b, complex vectors", "a * b", complex, "vector",
             SCALING_VECTOR_SIZES),
    "cscale": ("a * 2.0, complex vectors", "a * 2.0", complex, "vector",
               SCALING_VECTOR_SIZES),
    "cdot": ("dot(a, b), complex vectors", "dot(a, b)", complex, "vector",
             SCALING_VECTOR_SIZES),
    "rows3": ("(n/3, 3) + (3,), float", "a + b", float, rows_plus_row(3),
              SCALING_VECTOR_SIZES[1:]),
    "irows3": ("(n/3, 3) + (3,), int", "a + b", int, rows_plus_row(3),
               SCALING_VECTOR_SIZES[1:]),
    "rows100": ("(n/100, 100) + (100,), float", "a + b", float,
                rows_plus_row(100), SCALING_VECTOR_SIZES[4:]),
    "irows100": ("(n/100, 100) + (100,), int", "a + b", int,
                 rows_plus_row(100), SCALING_VECTOR_SIZES[4:]),
    "outer": ("(n/100, 1) * (1, 100), float", "a * b", float,
              column_times_row(100), SCALING_VECTOR_SIZES[4:]),
    "iouter": ("(n/100, 1) * (1, 100), int", "a * b", int,
               column_times_row(100), SCALING_VECTOR_SIZES[4:]),
    "rowmat": ("(1, 100) * (n/100, 100), float", "a * b", float,
               row_times_matrix(100), SCALING_VECTOR_SIZES[4:]),
    "irowmat": ("(1, 100) * (n/100, 100), int", "a * b", int,
                row_times_matrix(100), SCALING_VECTOR_SIZES[4:]),
}

# (operation, smallest n, largest n, the largest ratio to NumPy on one
# BLAS thread allowed anywhere in between)
SCALING_TARGETS = [
    ("cmatmul", 2, 16, 1.0), ("cmatmul", 32, 256, 1.5),
    ("cmul", 10**4, 10**6, 1.1), ("cadd", 10**4, 10**6, 1.1),
    ("cscale", 10**4, 10**6, 1.1), ("cdot", 10**4, 10**6, 2.0),
] + [(op, 10**4, 10**6, 1.2) for op in ("rows3", "irows3", "rows100",
                                        "irows100", "outer", "iouter",
                                        "rowmat", "irowmat")]


def scaling_shapes(op, n):
    layout = SCALING_OPS[op][3]
    if layout == "vector":
        return (n,), (n,)
    if layout == "square":
        return (n, n), (n, n)
    return layout(n)


def scaling_operands(op, n):
    dtype = SCALING_OPS[op][2]
    rng = random.Random(n)
    shapes = scaling_shapes(op, n)
    out = []
    for shape in shapes:
        size = math.prod(shape)
        if dtype is int:
            out.append([rng.randrange(-1000, 1000) for _ in range(size)])
        else:
            xs = [rng.uniform(-1, 1) for _ in range(size)]
            if dtype is complex:
                xs = [complex(x, rng.uniform(-1, 1)) for x in xs]
            out.append(xs)
    return out[0], out[1], shapes


class One_thread_timer:
    """A timer whose calls run with NumPy's BLAS held to one thread."""

    def __init__(self, timer, limits):
        self.timer = timer
        self.limits = limits

    def timeit(self, number):
        with self.limits(limits=1, user_api="blas"):
            return self.timer.timeit(number)


def scaling_cases(ops, quick):
    try:
        from threadpoolctl import threadpool_limits
    except ImportError:
        threadpool_limits = None
        print("threadpoolctl is not installed: no one-thread NumPy column "
              "(pip install threadpoolctl)\n")
    cases = []
    for op in ops:
        _, stmt, dtype, _, sizes = SCALING_OPS[op]
        if quick:
            sizes = sizes[::3]
        for n in sizes:
            a, b, (shape_a, shape_b) = scaling_operands(op, n)
            na = np.array(a, dtype=dtype).reshape(shape_a)
            nb = np.array(b, dtype=dtype).reshape(shape_b)
            pa, pb = pn.array(na), pn.array(nb)
            mine = evaluate(stmt, {"a": pa, "b": pb, "dot": pn.dot})
            theirs = evaluate(stmt, {"a": na, "b": nb, "dot": np.dot})
            scale = max(shape_a[-1], 1)
            if not np.allclose(np.array(nested(mine)), theirs, rtol=1e-9,
                               atol=1e-9 * scale):
                print(f"{op} n={n}: pebblenum and NumPy disagree beyond "
                      "rounding")
            peers = {"pebblenum": {"a": pa, "b": pb, "dot": pn.dot},
                     "numpy": {"a": na, "b": nb, "dot": np.dot}}
            for peer, ns in peers.items():
                cases.append(Case((op, n, peer), make_timer(stmt, ns)))
            if threadpool_limits is not None:
                timer = One_thread_timer(make_timer(stmt, peers["numpy"]),
                                         threadpool_limits)
                cases.append(Case((op, n, "numpy-1"), timer))
    return cases


def crossovers(ratios):
    """The sizes n where pebblenum / NumPy crosses 1, interpolated on the
    logarithms of n and of the ratio between the two sizes around it."""
    found = []
    for (n0, r0), (n1, r1) in zip(ratios, ratios[1:]):
        if (r0 - 1) * (r1 - 1) < 0:
            f = math.log(r0) / (math.log(r0) - math.log(r1))
            found.append(math.exp(math.log(n0)
                                  + f * (math.log(n1) - math.log(n0))))
    return found


def scaling_ratios(times, op, peer):
    sizes = sorted({n for (o, n, _) in times if o == op})
    out = []
    for n in sizes:
        mine, other = times.get((op, n, "pebblenum")), times.get((op, n, peer))
        if mine and other:
            out.append((n, mine / other))
    return out


def print_scaling(times, ops):
    for op in ops:
        label = SCALING_OPS[op][0]
        print(f"{label}: time per call in us, and pebblenum / NumPy")
        print(f"{'n':>9}" + "".join(f"{p:>12}" for p in SCALING_PEERS)
              + f"{'/numpy-1':>11}{'/numpy':>9}")
        sizes = sorted({n for (o, n, _) in times if o == op})
        for n in sizes:
            cells = "".join(
                f"{times[(op, n, p)] * 1e6:12.3f}" if (op, n, p) in times
                else f"{'-':>12}" for p in SCALING_PEERS)
            rs = []
            for p in ("numpy-1", "numpy"):
                r = ratio(times, (op, n), p)
                rs.append(f"{r:9.3f}" if r is not None else f"{'':>9}")
            print(f"{n:>9}{cells}  {rs[0]}{rs[1]}")
        for peer in ("numpy-1", "numpy"):
            found = crossovers(scaling_ratios(times, op, peer))
            if found:
                shown = ", ".join(f"{x:.3g}" for x in found)
                print(f"  crosses 1 against {peer} at n = {shown}")
        print()


def print_scaling_targets(times, medians, ops):
    """Each target against the worst ratio in its range of sizes, of the
    best and of the median times of the interleaved rounds."""
    peer = "numpy-1" if any(k[2] == "numpy-1" for k in times) else "numpy"
    print(f"Targets (pebblenum / {peer}, the worst n in the range; best and "
          "median of the rounds)")
    results = []
    for op, lo, hi, limit in SCALING_TARGETS:
        if op not in ops:
            continue
        worst = []
        for t in (times, medians):
            rs = [(r, n) for n, r in scaling_ratios(t, op, peer) if lo <= n <= hi]
            worst.append(max(rs) if rs else None)
        label = f"{SCALING_OPS[op][0]}, n = {lo:g} to {hi:g}"
        if worst[0] is None:
            print(f"  {label:<52} <= {limit:<5g} {'-':>16}  SKIP")
            continue
        (best, at), (median, _) = worst
        verdict = "PASS" if best <= limit else "MISS"
        print(f"  {label:<52} <= {limit:<5g} {best:7.3f} {median:7.3f}"
              f" (n = {at:g})  {verdict}")
        results.append({"op": op, "from": lo, "to": hi, "limit": limit,
                        "ratio": best, "median_ratio": median, "at": at,
                        "verdict": verdict})
    print()
    return results


def plot_scaling(times, ops, path):
    plt = pyplot()
    panels = [[op for op in ops if SCALING_OPS[op][3] == "square"],
              [op for op in ops if SCALING_OPS[op][3] == "vector"],
              [op for op in ops if callable(SCALING_OPS[op][3])]]
    panels = [p for p in panels if p]
    fig, axes = plt.subplots(1, len(panels), figsize=(6 * len(panels), 4.5),
                             squeeze=False)
    for ax, panel in zip(axes[0], panels):
        for op in panel:
            peer = "numpy-1" if any(k[2] == "numpy-1" for k in times) \
                else "numpy"
            pts = scaling_ratios(times, op, peer)
            if not pts:
                continue
            line, = ax.plot([n for n, _ in pts], [r for _, r in pts],
                            marker="o", markersize=3,
                            label=SCALING_OPS[op][0])
            for x in crossovers(pts):
                ax.plot([x], [1], marker="x", markersize=8,
                        color=line.get_color())
            # Each target as a dashed level over its range of sizes.
            for target_op, lo, hi, limit in SCALING_TARGETS:
                if target_op == op:
                    ax.plot([lo, hi], [limit, limit], linestyle="--",
                            linewidth=1, color=line.get_color())
        ax.set_xscale("log")
        ax.set_yscale("log")
        ax.axhline(1, color="black", linewidth=0.8)
        layout = SCALING_OPS[panel[0]][3]
        ax.set_xlabel("matrix size n (n x n)" if layout == "square"
                      else "vector length n" if layout == "vector"
                      else "broadcast result size n")
        ax.set_ylabel("pebblenum time / NumPy time (one BLAS thread)")
        ax.grid(True, which="both", linewidth=0.3)
        ax.legend(fontsize=8)
    fig.suptitle(f"pebblenum {pn.__version__} against NumPy {np.__version__}:"
                 " below 1 pebblenum is faster, x marks a crossover")
    fig.tight_layout()
    fig.savefig(path, dpi=110)
    plt.close(fig)
    print(f"Chart written to {path}")


def scaling_main(argv):
    p = argparse.ArgumentParser(
        prog="bench.py --scaling",
        description="pebblenum against NumPy from tiny to large arrays")
    p.add_argument("--quick", action="store_true",
                   help="every third size, few rounds")
    p.add_argument("--only", nargs="+", choices=list(SCALING_OPS),
                   help="only these operations")
    p.add_argument("--repeat", type=int, help="rounds over all cases")
    add_output_options(p)
    args = p.parse_args(argv)
    check_output_options(p, args)
    if np is None:
        p.error("the scaling benchmark needs NumPy")
    args.target = 0.002 if args.quick else 0.02
    args.repeat = args.repeat or (3 if args.quick else 7)
    ops = args.only or list(SCALING_OPS)
    env = environment()
    print_header(env)
    started = time.perf_counter()
    cases = scaling_cases(ops, args.quick)
    overhead = measure(cases, args)
    times = {c.key: max(c.best - overhead, 0.0) for c in cases}
    medians = {c.key: max(c.median - overhead, 0.0) for c in cases}
    print(f"{len(cases)} timers, {args.repeat} rounds, "
          f"{time.perf_counter() - started:.1f} s\n")
    print_scaling(times, ops)
    targets = print_scaling_targets(times, medians, ops)
    if args.chart:
        plot_scaling(times, ops, args.chart)
    if args.json:
        raw = {"environment": env,
               "cases": [{"op": c.key[0], "n": c.key[1], "peer": c.key[2],
                          "number": c.number, "samples_seconds": c.samples,
                          "net_seconds": times[c.key]} for c in cases],
               "targets": targets}
        with open(args.json, "w") as f:
            json.dump(raw, f, indent=1)
        print(f"Raw numbers written to {args.json}")


# The operations of vector programs on long arrays.  Run with
#
#     python bench/bench.py --long [--quick]
#
# NumPy's elementwise loops run on one thread.  Float power is C's pow called
# element by element, which no NumPy loop gives (its vectorised pow differs
# in the last bit for a few per cent of elements), so it is shown per
# element; a stack of matrices times one matrix is timed against dot of the
# same operands, which computes the same products.

LONG_SIZES = (10**4, 10**5, 10**6)

# name: (label, pebblenum statement, {peer: statement})
LONG_OPS = {
    "maximum": ("maximum(a, b), float", "maximum(a, b)", {"numpy": "maximum(a, b)"}),
    "minimum": ("minimum(a, b), float", "minimum(a, b)", {"numpy": "minimum(a, b)"}),
    "clip": ("clip(a, -1.0, 1.0), float", "clip(a, -1.0, 1.0)", {"numpy": "clip(a, -1.0, 1.0)"}),
    "sqrt": ("sqrt(a), float", "sqrt(p)", {"numpy": "sqrt(p)"}),
    "power": ("power(a, b), float", "power(p, b)", {"numpy": "power(p, b)"}),
    "sum": ("sum(a), float", "total(a)", {"numpy": "total(a)"}),
    "min": ("min(a), float", "least(a)", {"numpy": "least(a)"}),
    "max": ("max(a), float", "most(a)", {"numpy": "most(a)"}),
    "argmin": ("argmin(a), float", "argmin(a)", {"numpy": "argmin(a)"}),
    "argmax": ("argmax(a), float", "argmax(a)", {"numpy": "argmax(a)"}),
    "imin": ("min(a), int", "least(k)", {"numpy": "least(k)"}),
    "iargmax": ("argmax(a), int", "argmax(k)", {"numpy": "argmax(k)"}),
    "any": ("any(a) of zeros, float", "some(z)", {"numpy": "some(z)"}),
    "all": ("all(a) of ones, float", "every(o)", {"numpy": "every(o)"}),
    "iany": ("any(a) of zeros, int", "some(zk)", {"numpy": "some(zk)"}),
    "prod": ("prod(a), float", "prod(p)", {"sum": "total(p)", "numpy": "prod(p)"}),
    "mean": ("mean(a), float", "mean(a)", {"sum": "total(a)", "numpy": "mean(a)"}),
    "stack": ("(n/9, 3, 3) @ (3, 3), float", "matmul(s, m)",
              {"dot": "pdot(s, m)", "numpy": "matmul(s, m)"}),
    "stacks": ("(n/9, 3, 3) @ (n/9, 3, 3), float", "matmul(s, t)", {"numpy": "matmul(s, t)"}),
}

# The mathematical functions, each against the same C function called in a
# loop over the elements (compiled here with the system's C compiler) and
# against NumPy, whose vectorised versions (on AVX-512 machines) differ from
# C's in the last bit for some elements.  Each operand lies in the domain.
LIBM_UNARY = {"sin": "a", "cos": "a", "tan": "a", "arcsin": "q", "arccos": "q", "arctan": "a",
              "sinh": "a", "cosh": "a", "tanh": "a", "exp": "a", "expm1": "a", "log": "p",
              "log1p": "p", "log2": "p", "log10": "p"}
LIBM_NAMES = {"arcsin": "asin", "arccos": "acos", "arctan": "atan", "arctan2": "atan2"}
LONG_OPS.update({f"{name}": (f"{name}(a), float", f"{name}({x})",
                             {"libm": f"c_{name}({x})", "numpy": f"{name}({x})"})
                 for name, x in LIBM_UNARY.items()})
LONG_OPS.update({name: (f"{name}(a, b), float", f"{name}(a, b)",
                        {"libm": f"c_{name}(a, b)", "numpy": f"{name}(a, b)"})
                 for name in ("arctan2", "hypot")})


def libm_loops():
    """name: a function calling C's function of that name in a loop over
    NumPy arrays, or {} where no C compiler is found."""
    import ctypes
    import shutil
    import subprocess
    import tempfile
    cc = shutil.which("cc") or shutil.which("gcc")
    if cc is None:
        return {}
    names = list(LIBM_UNARY) + ["arctan2", "hypot"]
    source = ["#include <math.h>"]
    for name in names:
        c = LIBM_NAMES.get(name, name)
        if name in ("arctan2", "hypot"):
            source.append(f"void loop_{name}(const double *x, const double *y, double *out, long n)"
                          f" {{ for (long i = 0; i < n; ++i) out[i] = {c}(x[i], y[i]); }}")
        else:
            source.append(f"void loop_{name}(const double *x, double *out, long n)"
                          f" {{ for (long i = 0; i < n; ++i) out[i] = {c}(x[i]); }}")
    directory = tempfile.mkdtemp()
    c_path, so_path = os.path.join(directory, "loops.c"), os.path.join(directory, "loops.so")
    with open(c_path, "w") as f:
        f.write("\n".join(source) + "\n")
    subprocess.run([cc, "-O2", "-fPIC", "-shared", "-o", so_path, c_path, "-lm"], check=True)
    lib = ctypes.CDLL(so_path)
    loops = {}
    for name in names:
        f = getattr(lib, f"loop_{name}")
        def call(*arrays, f=f):
            out = np.empty_like(arrays[0])
            f(*[a.ctypes.data_as(ctypes.c_void_p) for a in arrays + (out,)], ctypes.c_long(len(out)))
            return out
        loops[f"c_{name}"] = call
    return loops


# (text, op, peer, limit): at every size
LONG_TARGETS = [
    ("maximum vs NumPy", "maximum", "numpy", 1.1),
    ("minimum vs NumPy", "minimum", "numpy", 1.1),
    ("clip vs NumPy", "clip", "numpy", 1.1),
    ("sqrt vs NumPy", "sqrt", "numpy", 1.1),
    ("matmul of a stack vs dot of the same", "stack", "dot", 1.1),
    ("min, float, vs NumPy", "min", "numpy", 1.1),
    ("max, float, vs NumPy", "max", "numpy", 1.1),
    ("argmin, float, vs NumPy", "argmin", "numpy", 1.1),
    ("argmax, float, vs NumPy", "argmax", "numpy", 1.1),
    ("min, int, vs NumPy", "imin", "numpy", 1.1),
    ("argmax, int, vs NumPy", "iargmax", "numpy", 1.1),
    ("any of zeros, float, vs NumPy", "any", "numpy", 1.1),
    ("all of ones, float, vs NumPy", "all", "numpy", 1.1),
    ("any of zeros, int, vs NumPy", "iany", "numpy", 1.1),
    ("prod vs sum of the same", "prod", "sum", 1.1),
    ("mean vs sum of the same", "mean", "sum", 1.1),
] + [(f"{name} vs C's {LIBM_NAMES.get(name, name)} in a loop", name, "libm", 1.1) for name in LIBM_UNARY]


LIBM_LOOPS = {}


def long_namespaces(n):
    rng = random.Random(n)
    a = [rng.uniform(-2, 2) for _ in range(n)]
    b = [rng.uniform(-3, 3) for _ in range(n)]
    p = [abs(x) + 0.5 for x in a]
    s = [rng.uniform(-1, 1) for _ in range(n // 9 * 9)]
    t = [rng.uniform(-1, 1) for _ in range(n // 9 * 9)]
    m = [rng.uniform(-1, 1) for _ in range(9)]
    q = [x / 2 for x in a]
    spaces = {}
    for peer, module, make in (("pebblenum", pn, pn.array), ("numpy", np, np.array)):
        ns = {name: getattr(module, name) for name in NEW_OPERATIONS + REDUCTIONS + tuple(LONG_OPS) if hasattr(module, name)}
        ns.update(least=module.min, most=module.max, some=module.any, every=module.all,
                  k=make([int(x * 1000) for x in a]), z=make([0.0] * n), o=make([1.0] * n), zk=make([0] * n))
        ns.update(total=module.sum, pdot=pn.dot, a=make(a), b=make(b), p=make(p), q=make(q),
                  s=make(np.array(s).reshape(-1, 3, 3)), t=make(np.array(t).reshape(-1, 3, 3)),
                  m=make(np.array(m).reshape(3, 3)))
        spaces[peer] = ns
    spaces["dot"] = spaces["sum"] = spaces["pebblenum"]
    spaces["libm"] = dict(spaces["numpy"], **LIBM_LOOPS)
    return spaces


def long_main(argv):
    p = argparse.ArgumentParser(prog="bench.py --long",
                                description="the operations of vector programs on long arrays")
    p.add_argument("--quick", action="store_true", help="few rounds")
    args = p.parse_args(argv)
    if np is None:
        p.error("the long benchmark needs NumPy")
    args.target = 0.002 if args.quick else 0.02
    args.repeat = 3 if args.quick else 7
    print_header(environment())
    LIBM_LOOPS.update(libm_loops())
    if not LIBM_LOOPS:
        print("No C compiler: the math functions are timed against NumPy only\n")
        for _, _, peers in LONG_OPS.values():
            peers.pop("libm", None)
    cases = []
    for n in LONG_SIZES:
        spaces = long_namespaces(n)
        for op, (_, mine, peers) in LONG_OPS.items():
            cases.append(Case((op, n, "pebblenum"), make_timer(mine, spaces["pebblenum"])))
            for peer, stmt in peers.items():
                cases.append(Case((op, n, peer), make_timer(stmt, spaces[peer])))
    overhead = measure(cases, args)
    times = {c.key: max(c.best - overhead, 0.0) for c in cases}
    for op, (label, _, peers) in LONG_OPS.items():
        print(f"{label}: ns per element, and pebblenum / peer")
        print(f"{'n':>9}{'pebblenum':>12}" + "".join(f"{peer:>12}" for peer in peers)
              + "".join(f"{'/' + peer:>10}" for peer in peers))
        for n in LONG_SIZES:
            mine = times[(op, n, "pebblenum")]
            cells = "".join(f"{times[(op, n, peer)] / n * 1e9:12.3f}" for peer in peers)
            ratios = "".join(f"{mine / times[(op, n, peer)]:10.3f}" if times[(op, n, peer)] else f"{'':>10}"
                             for peer in peers)
            print(f"{n:>9}{mine / n * 1e9:12.3f}{cells}{ratios}")
        print()
    print("Targets (pebblenum / peer, same run, at every size)")
    for text, op, peer, limit in LONG_TARGETS:
        if (op, LONG_SIZES[0], peer) not in times:
            continue
        worst = max(times[(op, n, "pebblenum")] / times[(op, n, peer)] for n in LONG_SIZES)
        print(f"  {text:<44} <= {limit:<7.4g} {worst:8.3f}  {'PASS' if worst <= limit else 'MISS'}")


# ---------------------------------------------------------------------------
# Construction: arrays from nested tuples and lists against the flat read of
# the same elements, PyGLM's dmat2 and dmat3, and NumPy; the range, fill and
# joining functions and the closeness tests against NumPy's.
#
#     PYTHONPATH=<build dir> python bench/bench.py --construction [--quick]

C, S = math.cos(0.5), math.sin(0.5)
ROTATION = ((C, -S), (S, C))
MATRIX3 = ((1.5, -2.25, 3.125), (0.5, 4.0, -1.75), (2.5, -0.125, 6.0))

# op: (label, pebblenum statement, {peer: statement}); the statements see
# construction_namespace()'s names.
CONSTRUCTION_OPS = {
    "flat4": ("array(4 floats, flat tuple)", "array(flat2)", {"numpy": "np_array(flat2)"}),
    "nested22": ("array(2x2 nested tuple)", "array(rot)",
                 {"flat": "array(flat2)", "dmat2": "dmat2(rot)", "dmat2 of 4": "dmat2(c, ms, s, c)",
                  "numpy": "np_array(rot)"}),
    "built22": ("array(((c, -s), (s, c))) built in the loop", "array(((c, -s), (s, c)))",
                {"flat": "array((c, -s, s, c))", "dmat2": "dmat2(((c, -s), (s, c)))",
                 "dmat2 of 4": "dmat2(c, -s, s, c)", "numpy": "np_array(((c, -s), (s, c)))"}),
    "list22": ("array(2x2 nested list)", "array(rot_list)",
               {"flat": "array(flat2_list)", "dmat2": "dmat2(rot_list)", "numpy": "np_array(rot_list)"}),
    "nested33": ("array(3x3 nested tuple)", "array(m3)",
                 {"flat": "array(flat3)", "dmat3": "dmat3(m3)", "numpy": "np_array(m3)"}),
    "nested_int22": ("array(2x2 nested tuple of ints)", "array(int22)",
                     {"flat": "array(int4)", "numpy": "np_array(int22)"}),
    "arange": ("arange(10)", "arange(10)", {"numpy": "np.arange(10)"}),
    "arange_float": ("arange(0.0, 1.0, 0.1)", "arange(0.0, 1.0, 0.1)", {"numpy": "np.arange(0.0, 1.0, 0.1)"}),
    "linspace": ("linspace(0.0, 1.0, 5)", "linspace(0.0, 1.0, 5)", {"numpy": "np.linspace(0.0, 1.0, 5)"}),
    "full": ("full((3, 3), 0.5)", "full((3, 3), 0.5)", {"numpy": "np.full((3, 3), 0.5)"}),
    "concatenate": ("concatenate((v, w))", "concatenate((v, w))", {"numpy": "np.concatenate((nv, nw))"}),
    "stack": ("stack((v, w, v))", "stack((v, w, v))", {"numpy": "np.stack((nv, nw, nv))"}),
    "allclose": ("allclose(v, w)", "allclose(v, v2)", {"numpy": "np.allclose(nv, nv2)"}),
    "array_equal": ("array_equal(v, v2)", "array_equal(v, v2)", {"numpy": "np.array_equal(nv, nv2)"}),
}

# (text, op, peer, limit)
CONSTRUCTION_TARGETS = [
    ("2x2 nested tuple vs the flat read", "nested22", "flat", 1.3),
    ("2x2 nested list vs the flat read", "list22", "flat", 1.3),
    ("3x3 nested tuple vs the flat read", "nested33", "flat", 1.3),
    ("2x2 nested tuple vs glm.dmat2(tuple)", "nested22", "dmat2", 1.0),
    ("((c, -s), (s, c)) vs glm.dmat2(((c, -s), (s, c)))", "built22", "dmat2", 1.0),
]


def construction_namespace():
    flat2 = tuple(x for row in ROTATION for x in row)
    v, w = (1.5, -2.25, 3.125), (0.5, 4.0, -1.75)
    ns = {name: getattr(pn, name) for name in
          ("array", "arange", "linspace", "full", "concatenate", "stack", "allclose", "array_equal")}
    ns.update(rot=ROTATION, flat2=flat2, rot_list=[list(r) for r in ROTATION], flat2_list=list(flat2),
              m3=MATRIX3, flat3=tuple(x for row in MATRIX3 for x in row), int22=((1, -2), (3, 4)),
              int4=(1, -2, 3, 4), c=C, s=S, ms=-S, v=pn.array(v), w=pn.array(w), v2=pn.array(v))
    if np is not None:
        ns.update(np=np, np_array=np.array, nv=np.array(v), nw=np.array(w), nv2=np.array(v))
    if glm is not None:
        ns.update(dmat2=glm.dmat2, dmat3=glm.dmat3)
    return ns


def construction_main(argv):
    p = argparse.ArgumentParser(prog="bench.py --construction",
                                description="arrays made from nested sequences, ranges and joins")
    p.add_argument("--quick", action="store_true", help="few rounds")
    args = p.parse_args(argv)
    args.target = 0.002 if args.quick else 0.02
    args.repeat = 3 if args.quick else 9
    print_header(environment())
    ns = construction_namespace()
    cases, missing = [], []
    for op, (_, mine, peers) in CONSTRUCTION_OPS.items():
        cases.append(Case((op, "pebblenum"), make_timer(mine, ns)))
        for peer, stmt in peers.items():
            try:
                eval(stmt, dict(ns))
            except (NameError, AttributeError, TypeError) as e:
                missing.append(f"{op}, {peer}: {type(e).__name__}: {e}")
                continue
            cases.append(Case((op, peer), make_timer(stmt, ns)))
    overhead = measure(cases, args)
    times = {c.key: max(c.best - overhead, 0.0) for c in cases}
    print(f"loop overhead {overhead * 1e9:.1f} ns subtracted; ns per call, and pebblenum / peer\n")
    for op, (label, _, peers) in CONSTRUCTION_OPS.items():
        mine = times[(op, "pebblenum")]
        cells = [f"{peer} {times[(op, peer)] * 1e9:.1f} ({mine / times[(op, peer)]:.2f}x)"
                 for peer in peers if (op, peer) in times and times[(op, peer)]]
        print(f"  {label:<46} {mine * 1e9:7.1f}   " + ", ".join(cells))
    for line in missing:
        print(f"  (not timed: {line})")
    print("\nTargets (pebblenum / peer, same run)")
    for text, op, peer, limit in CONSTRUCTION_TARGETS:
        if (op, peer) not in times:
            print(f"  {text:<52} <= {limit:<5.3g} {'':>8}  (peer missing)")
            continue
        ratio = times[(op, "pebblenum")] / times[(op, peer)]
        print(f"  {text:<52} <= {limit:<5.3g} {ratio:8.3f}  {'PASS' if ratio <= limit else 'MISS'}")


if __name__ == "__main__":
    if sys.argv[1:2] == ["--scaling"]:
        scaling_main(sys.argv[2:])
    elif sys.argv[1:2] == ["--long"]:
        long_main(sys.argv[2:])
    elif sys.argv[1:2] == ["--construction"]:
        construction_main(sys.argv[2:])
    else:
        main()
