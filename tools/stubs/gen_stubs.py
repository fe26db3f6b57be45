"""Writes the type stubs of pebblenum.

    python tools/stubs/gen_stubs.py > stubs/pebblenum-stubs/__init__.pyi
    python tools/stubs/gen_stubs.py -o stubs/pebblenum-stubs/__init__.pyi

The overloads are too many and too regular to keep by hand: they are made
here, from tables of element kinds and numbers of dimensions, and spliced into
header.pyi (beside this script) at its "#@@tag" lines; the text that follows a
tag line comes before what the tag makes.  tests/packaging/test_stubs.py
checks that the stubs in the repository are this script's output.
"""
import argparse
import sys
from pathlib import Path

OUT = []
def w(s=""):
    OUT.append(s)

K = {"i": "ndarray_int", "f": "ndarray_float", "c": "ndarray_complex"}
NUM = {"i": "int", "f": "float", "c": "complex"}
ORDER = "ifc"
SC = {"i": "_IntScalar", "f": "SupportsFloat", "c": "SupportsComplex"}
SEQ = {"i": "_IntSeq", "f": "_FloatSeq", "c": "_ComplexSeq"}
# Scalars of a kind or narrower, for the side of an operation whose kind does not decide the result.
SCUP = {"i": "_IntScalar", "f": "_FloatScalar", "c": "_ComplexScalar"}

def up(*ks):
    return max(ks, key=ORDER.index)

def arr(kinds, dims=None):
    if dims is None:
        return " | ".join(K[k] for k in kinds)
    return " | ".join(f"{K[k]}[{dims}]" for k in kinds)

def sc(kinds):
    return " | ".join(SC[k] for k in kinds)

def seq(kinds):
    return " | ".join(SEQ[k] for k in kinds)

def groups(k, op):
    """(other kinds, result kind) in the order the overloads try them."""
    others = "if" if op in ("floordiv", "mod") else "ifc"
    res = {}
    for g in others:
        r = up("f", k, g) if op == "truediv" else up(k, g)
        res.setdefault(r, []).append(g)
    return [("".join(gs), r) for r, gs in res.items()]

def method_ov(name, self_type, params, ret):
    w("    @overload")
    selfp = f"self: {self_type}" if self_type else "self"
    w(f"    def {name}({selfp}{', ' + params + ', /' if params else ''}) -> {ret}: ...")

def binary_method(k, name, op, reflected=False, extra=""):
    X = K[k]
    def ov(name, self_type, params, ret):
        method_ov(name, self_type, params + extra, ret)
    gs = groups(k, op)
    for g, r in gs:
        if reflected:
            # Two arrays meet in the left operand's method; the reflected one
            # sees numbers and sequences only.
            R, n = K[r], NUM[r]
            ov(name, f"{X}[_U]", f"other: {sc(g)} | {seq(g)}", R)
            ov(name, f"{X}[_0]", f"other: {sc(g)}", n)
            ov(name, None, f"other: {sc(g)}", f"{R}[_N]")
            ov(name, None, f"other: {seq(g)}", R)
            continue
        R, n = K[r], NUM[r]
        zero = f"{sc(g)} | {arr(g, '_0')}"
        ov(name, f"{X}[_U]", f"other: {sc(g)} | {arr(g)} | {seq(g)}", R)
        ov(name, None, f"other: {arr(g, '_U')}", R)
        ov(name, f"{X}[_0]", f"other: {zero}", n)
        ov(name, None, f"other: {zero}", f"{R}[_N]")
        ov(name, f"{X}[_0]", f"other: {arr(g, '_M')}", f"{R}[_M]")
        ov(name, f"{X}[_2]", f"other: {arr(g, '_1')}", f"{R}[_2]")
        ov(name, f"{X}[_1]", f"other: {arr(g, '_2')}", f"{R}[_2]")
        ov(name, f"{X}[_M]", f"other: {arr(g, '_M')}", f"{R}[_M]")
        ov(name, None, f"other: {arr(g)} | {seq(g)}", R)
    rs = [r for _, r in gs]
    ov(name, None, "other: SupportsArray", " | ".join([K[r] for r in rs] + [NUM[r] for r in rs]))

def unary_method(k, name, r=None):
    r = r or k
    method_ov(name, f"{K[k]}[_U]", "", K[r])
    method_ov(name, f"{K[k]}[_0]", "", NUM[r])
    method_ov(name, None, "", f"{K[r]}[_N]")

OPS = [("add", "__add__", "__radd__"), ("sub", "__sub__", "__rsub__"), ("mul", "__mul__", "__rmul__"),
       ("truediv", "__truediv__", "__rtruediv__"), ("floordiv", "__floordiv__", "__rfloordiv__"),
       ("mod", "__mod__", "__rmod__")]

def cls_body(k):
    X, n = K[k], NUM[k]
    w("@final")
    w(f"class {X}(Generic[_N]):")
    w("    @property")
    w(f"    def dtype(self) -> type[{n}]: ...")
    w("    @property")
    w("    def ndim(self) -> _N: ...")
    w("    @property")
    w("    def size(self) -> int: ...")
    w("    @property")
    w("    def shape(self) -> ndarray_int[_1]: ...")
    w(f"    def transpose(self) -> {X}[_N]: ...")
    unary_method(k, "conjugate")
    w("    def __sizeof__(self) -> int: ...")
    w("    def __reduce__(self) -> _Reduction: ...")
    w("    def __class_getitem__(cls, item: Any, /) -> GenericAlias: ...")
    if k == "c":
        w("    # Only a 0-d array converts; typed as absent, so that arrays never pass for scalars.")
        w("    __complex__: None")
    w("    def __buffer__(self, flags: int, /) -> memoryview: ...")
    w("    # A numpy.ndarray; Any, since these stubs do not import NumPy, and so that")
    w("    # NumPy's stubs take the array wherever they take an array-like.")
    w("    def __array__(self, dtype: object = None, *, copy: bool | None = None) -> Any: ...")
    w("    def __len__(self) -> int: ...")
    w("    # Iteration goes along the first axis: numbers for a 1-d array, rows of one")
    w("    # dimension less for more; either, when the dimensions are not known.")
    method_ov("__iter__", f"{X}[_U]", "", "Iterator[Any]")
    method_ov("__iter__", f"{X}[_1]", "", f"Iterator[{n}]")
    method_ov("__iter__", f"{X}[_2]", "", f"Iterator[{X}[_1]]")
    method_ov("__iter__", f"{X}[_3]", "", f"Iterator[{X}[_2]]")
    method_ov("__iter__", None, "", "Iterator[Any]")
    w("    def __hash__(self) -> int: ...")
    w("    def __eq__(self, other: object, /) -> bool: ...")
    w("    def __ne__(self, other: object, /) -> bool: ...")
    if k == "c":
        w("    # Complex numbers have no order.")
        for op in ("lt", "le", "gt", "ge"):
            w(f"    def __{op}__(self, other: Never, /) -> bool: ...")
    else:
        for op in ("lt", "le", "gt", "ge"):
            w(f"    def __{op}__(self, other: _RealLike | SupportsArray, /) -> bool: ...")
    unary_method(k, "__neg__")
    unary_method(k, "__pos__")
    if k == "c":
        w("    # The modulus of a complex number is a float.")
    unary_method(k, "__abs__", "f" if k == "c" else k)
    for op, name, rname in OPS:
        if k == "c" and op in ("floordiv", "mod"):
            continue
        if op == "truediv" and k == "i":
            w("    # Integers divide into floats.")
        binary_method(k, name, op)
        binary_method(k, rname, op, True)
    if k == "c":
        w("    # Floor division and remainder are not defined for complex numbers.")
        for name in ("__floordiv__", "__rfloordiv__", "__mod__", "__rmod__"):
            w(f"    def {name}(self, other: Never, /) -> NoReturn: ...")
    methods_and_keys(k)

def methods_and_keys(k):
    """Keys, the everyday methods, @ and **, at the end of each class body."""
    X, n = K[k], NUM[k]
    w("    # Keys: integers, slices, ..., None or tuples of them; fewer indices than")
    w("    # dimensions take whole trailing ones.  Where the dimensions are known the")
    w("    # common keys are typed exactly; otherwise the result is a number or an array.")
    method_ov("__getitem__", None, "key: list[SupportsIndex] | ndarray_int", n)
    method_ov("__getitem__", f"{X}[_U]", "key: _Key", "Any")
    method_ov("__getitem__", f"{X}[_1]", "key: SupportsIndex", n)
    method_ov("__getitem__", f"{X}[_2]", "key: SupportsIndex", f"{X}[_1]")
    method_ov("__getitem__", f"{X}[_3]", "key: SupportsIndex", f"{X}[_2]")
    method_ov("__getitem__", f"{X}[_2]", "key: tuple[SupportsIndex, SupportsIndex]", n)
    method_ov("__getitem__", f"{X}[_3]", "key: tuple[SupportsIndex, SupportsIndex, SupportsIndex]", n)
    method_ov("__getitem__", f"{X}[_2]", "key: tuple[slice, SupportsIndex] | tuple[SupportsIndex, slice] | tuple[EllipsisType, SupportsIndex]", f"{X}[_1]")
    method_ov("__getitem__", f"{X}[_2]", "key: tuple[slice, slice]", f"{X}[_2]")
    method_ov("__getitem__", None, "key: slice", f"{X}[_N]")
    method_ov("__getitem__", None, "key: _Key", "Any")
    w("    @property")
    w(f"    def T(self) -> {X}[_N]: ...")
    method_ov("tolist", f"{X}[_U]", "", "Any")
    method_ov("tolist", f"{X}[_0]", "", n)
    method_ov("tolist", f"{X}[_1]", "", f"list[{n}]")
    method_ov("tolist", f"{X}[_2]", "", f"list[list[{n}]]")
    method_ov("tolist", None, "", "Any")
    w("    @overload")
    w('    @deprecated("bool is not an element type: use int")')
    w("    def astype(self, dtype: type[bool], /) -> ndarray_int[_N]: ...")
    for dt, kk in [("int", "i"), ("float", "f"), ("complex", "c")]:
        method_ov("astype", None, f"dtype: type[{dt}]" + (" | None" if dt == "float" else ""), f"{K[kk]}[_N]")
    for s, d in [("shape: SupportsIndex", "_1"), ("shape: tuple[SupportsIndex]", "_1"),
                 ("shape: tuple[SupportsIndex, SupportsIndex]", "_2"), ("d0: SupportsIndex, d1: SupportsIndex", "_2"),
                 ("shape: tuple[SupportsIndex, SupportsIndex, SupportsIndex]", "_3"),
                 ("d0: SupportsIndex, d1: SupportsIndex, d2: SupportsIndex", "_3"),
                 ("shape: _IndexLike", None)]:
        method_ov("reshape", None, s, f"{X}[{d}]" if d else X)
    w("    @overload")
    w(f"    def reshape(self, *shape: SupportsIndex) -> {X}: ...")
    w(f"    def ravel(self) -> {X}[_1]: ...")
    w(f"    def flatten(self) -> {X}[_1]: ...")
    real = "ndarray_float" if k == "c" else X
    w("    @property")
    w(f"    def real(self) -> {real}[_N]: ...")
    w("    @property")
    w(f"    def imag(self) -> {real}[_N]: ...")
    w("    # Without decimals as the module's round(a); complex arrays need them.")
    for name, param in (("round", "decimals"), ("__round__", "ndigits")):
        if k != "c":
            unary_method(k, name)
        method_ov(name, f"{X}[_U]", f"{param}: SupportsIndex", X)
        method_ov(name, f"{X}[_0]", f"{param}: SupportsIndex", n)
        method_ov(name, None, f"{param}: SupportsIndex", f"{X}[_N]")
    w("    # A 0-d array formats as its element; others take only \"\".")
    w("    def __format__(self, format_spec: str, /) -> str: ...")
    reduction_methods(k)
    w("    # NumPy defers its operators to arrays of this module.")
    w("    __array_priority__: float")
    # Matrix product as dot; power elementwise, as multiplication.
    for name in ("__matmul__",):
        for kk in "ifc":
            r = up(k, kk)
            R = K[r]
            method_ov(name, f"{X}[_U]", f"other: {K[kk]} | {SEQ[kk]}", "Any")
            method_ov(name, None, f"other: {K[kk]}[_U]", "Any")
            method_ov(name, f"{X}[_1]", f"other: {K[kk]}[_1]", NUM[r])
            method_ov(name, f"{X}[_2]", f"other: {K[kk]}[_1]", f"{R}[_1]")
            method_ov(name, f"{X}[_1]", f"other: {K[kk]}[_2]", f"{R}[_1]")
            method_ov(name, f"{X}[_2]", f"other: {K[kk]}[_2]", f"{R}[_2]")
            method_ov(name, None, f"other: {K[kk]} | {SEQ[kk]}", "Any")
    for kk in "ifc":
        method_ov("__rmatmul__", None, f"other: {SEQ[kk]}", "Any")
    binary_method(k, "__pow__", "add", extra=", mod: None = None")
    binary_method(k, "__rpow__", "add", True, extra=", mod: None = None")
    w()

# ---- module functions

def fov(name, params, ret, deprecated=False):
    w("@overload")
    if deprecated:
        w('@deprecated("bool is not an element type: use int")')
    w(f"def {name}({params}, /) -> {ret}: ...")

def pairs(op):
    """(kinds of a, kinds of b, result kind): the side that decides the result names its own kind only."""
    if op == "realfloat":
        return [("if", "if", "f")]
    if op in ("floordiv", "mod"):
        return [("i", "i", "i"), ("f", "if", "f"), ("if", "f", "f")]
    if op == "truediv":
        return [("if", "if", "f"), ("c", "ifc", "c"), ("ifc", "c", "c")]
    return [("i", "i", "i"), ("f", "if", "f"), ("if", "f", "f"), ("c", "ifc", "c"), ("ifc", "c", "c")]

# (kinds of a, kinds of b, result kind) of operations that give the common type.
PAIRS = [("i", "i", "i"), ("f", "if", "f"), ("if", "f", "f"), ("c", "ifc", "c"), ("ifc", "c", "c")]

def scup(kinds):
    return SCUP[kinds[-1]] if len(kinds) > 1 else SC[kinds]

def binary_function(name, op):
    ps = pairs(op)
    if op == "realfloat":  # NumPy's names, which these functions' signatures give
        ps_fov = lambda name, params, ret: fov(name, params.replace("a: ", "x1: ").replace(", b: ", ", x2: "), ret)
        return binary_overloads(name, ps, ps_fov)
    binary_overloads(name, ps, fov)

def binary_overloads(name, ps, fov):
    for a, b, r in ps:
        fov(name, f"a: {arr(a, '_U')}, b: {like(b)}", K[r])
        fov(name, f"a: {like(a)}, b: {arr(b, '_U')}", K[r])
    # Two numbers (or 0-d arrays) give a number.
    for a, b, r in ps:
        fov(name, f"a: {scup(a)} | {arr(a, '_0')}, b: {scup(b)} | {arr(b, '_0')}", NUM[r])
    for a, b, r in ps:
        R = K[r]
        za, zb = f"{scup(a)} | {arr(a, '_0')}", f"{scup(b)} | {arr(b, '_0')}"
        fov(name, f"a: {arr(a, '_M')}, b: {zb}", f"{R}[_M]")
        fov(name, f"a: {za}, b: {arr(b, '_M')}", f"{R}[_M]")
        fov(name, f"a: {arr(a, '_2')}, b: {arr(b, '_1')}", f"{R}[_2]")
        fov(name, f"a: {arr(a, '_1')}, b: {arr(b, '_2')}", f"{R}[_2]")
        fov(name, f"a: {arr(a, '_M')}, b: {arr(b, '_M')}", f"{R}[_M]")
    for a, b, r in ps:
        fov(name, f"a: {like(a)}, b: {like(b)}", K[r])
    rs = sorted({r for _, _, r in ps}, key=ORDER.index)
    anyret = " | ".join([K[r] for r in rs] + [NUM[r] for r in rs])
    alls = "".join(sorted({c for a, b, _ in ps for c in a + b}, key=ORDER.index))
    fov(name, f"a: SupportsArray, b: {like(alls)} | SupportsArray", anyret)
    fov(name, f"a: {like(alls)}, b: SupportsArray", anyret)

LIKE = {"i": "_IntLike", "f": "_FloatLike", "c": "_ComplexLike", "if": "_RealLike", "ifc": "_AnyLike"}
def like(kinds):
    return LIKE[kinds]

def unary_function(name, kinds, result=lambda k: k):
    for k in kinds:
        fov(name, f"x: {K[k]}[_U]", K[result(k)])
    for k in kinds:
        fov(name, f"x: {SCUP[k]} | {K[k]}[_0]", NUM[result(k)])
    for k in kinds:
        fov(name, f"x: {K[k]}[_M]", f"{K[result(k)]}[_M]")
    for k in kinds:
        fov(name, f"x: {SEQ[k]}", K[result(k)])
    rs = sorted({result(k) for k in kinds}, key=ORDER.index)
    fov(name, "x: SupportsArray", " | ".join([K[r] for r in rs] + [NUM[r] for r in rs]))

def dot(name="dot"):
    # Result dimensions: those of a and b together, less the two summed over.
    cases = [("_1", "_1", None), ("_2", "_1", "_1"), ("_1", "_2", "_1"), ("_2", "_2", "_2"),
             ("_3", "_1", "_2"), ("_1", "_3", "_2"), ("_3", "_2", "_3"), ("_2", "_3", "_3")]
    ps = PAIRS
    DSEQ = {"_1": "Sequence[{s}]", "_2": "Sequence[Sequence[{s}] | {a1}]"}
    def operand(kinds, d):
        a = arr(kinds, d)
        if d in DSEQ:
            a += " | " + DSEQ[d].format(s=scup(kinds), a1=arr(kinds, "_1"))
        return a
    for a, b, r in ps:
        fov(name, f"a: {arr(a, '_U')}, b: {tensor(b)}", "Any")
        fov(name, f"a: {tensor(a)}, b: {arr(b, '_U')}", "Any")
    for da, db, dr in cases:
        for a, b, r in ps:
            fov(name, f"a: {operand(a, da)}, b: {operand(b, db)}", NUM[r] if dr is None else f"{K[r]}[{dr}]")
    w("# With two or more dimensions on one side the result is an array.")
    for a, b, r in ps:
        fov(name, f"a: {arr(a, '_2')} | {arr(a, '_3')} | Sequence[Sequence[{scup(a)}]], b: {tensor(b)}", K[r])
        fov(name, f"a: {tensor(a)}, b: {arr(b, '_2')} | {arr(b, '_3')} | Sequence[Sequence[{scup(b)}]]", K[r])
    w("# Otherwise it is a number or an array, which only the run time tells apart.")
    for a, b, r in ps:
        fov(name, f"a: {tensor(a)}, b: {tensor(b)}", "Any")
    fov(name, "a: SupportsArray, b: _AnyTensor | SupportsArray", "Any")
    fov(name, "a: _AnyTensor, b: SupportsArray", "Any")

TENSOR = {"i": "_IntTensor", "f": "_FloatTensor", "c": "_ComplexTensor", "if": "_RealTensor", "ifc": "_AnyTensor"}
def tensor(kinds):
    return TENSOR[kinds]

def constructors():
    # Depth of nesting gives the dimensions.
    def depth_forms(kinds, s):
        # (argument type, dims)
        a = lambda d: arr(kinds, d)
        return [
            (s, "_0"),
            (f"Sequence[{s}]", "_1"),
            (f"Sequence[Sequence[{s}] | {a('_1')}]", "_2"),
            (f"Sequence[Sequence[Sequence[{s}] | {a('_1')}] | {a('_2')}]", "_3"),
        ]
    # A value that is one of several depths (float | Sequence[float]) gives
    # the union of their results, not the catch-all's unknown dimensions.
    def depth_unions(forms, result):
        # Narrowest first, so that every one can be matched.
        for length in range(2, len(forms) + 1):
            for first in range(len(forms) - length + 1):
                span = forms[first:first + length]
                yield " | ".join(t for t, _ in span), " | ".join(result(d) for _, d in span)
    cumul = {"i": "i", "f": "if", "c": "ifc"}
    for name in ("array",):
        w("# Elements of unknown type (an unpacked array's, say): only the run time")
        w("# knows the element type, which no overload below may guess.")
        fov(name, "object: Sequence[Never]", "Any")
        fov(name, "object: Sequence[Sequence[Never]]", "Any")
        fov(name, "object: Sequence[Sequence[Sequence[Never]]]", "Any")
        for k in "ifc":
            fov(name, f"object: {K[k]}[_M]", f"{K[k]}[_M]")
        for k in "ifc":
            forms = depth_forms(cumul[k], SCUP[k] if k != "c" else "_ComplexScalar")
            forms[0] = (SC[k] if k != "i" else "_IntScalar", "_0")
            for t, d in forms:
                fov(name, f"object: {t}", f"{K[k]}[{d}]")
        for k in "ifc":
            forms = depth_forms(cumul[k], SCUP[k] if k != "c" else "_ComplexScalar")
            forms[0] = (SC[k] if k != "i" else "_IntScalar", "_0")
            for t, r in depth_unions(forms, lambda d: f"{K[k]}[{d}]"):
                fov(name, f"object: {t}", r)
        for k in "ifc":
            fov(name, f"object: {LIKE[k]}", K[k])
        fov(name, "object: SupportsArray", "_Array")
        # With an element type.
        dts = [("bool", "i", True), ("int", "i", False), ("float", "f", False), ("complex", "c", False)]
        for dt, k, dep in dts:
            dtype = f"type[{dt}] | None" if dt == "float" else f"type[{dt}]"
            fov(name, f"object: _AnyArray[_M], dtype: {dtype}", f"{K[k]}[_M]", dep)
            for t, d in depth_forms("ifc", "_ComplexScalar"):
                fov(name, f"object: {t}, dtype: {dtype}", f"{K[k]}[{d}]", dep)
            for t, r in depth_unions(depth_forms("ifc", "_ComplexScalar"), lambda d: f"{K[k]}[{d}]"):
                fov(name, f"object: {t}, dtype: {dtype}", r, dep)
            fov(name, f"object: _AnyLike | SupportsArray, dtype: {dtype}", K[k], dep)
    w()
    w("# matrix() makes the result 2-d.")
    for k in "ifc":
        fov("matrix", f"object: {LIKE[k]}", f"{K[k]}[_2]")
    fov("matrix", "object: SupportsArray", "ndarray_int[_2] | ndarray_float[_2] | ndarray_complex[_2]")
    for dt, k, dep in [("bool", "i", True), ("int", "i", False), ("float", "f", False), ("complex", "c", False)]:
        dtype = f"type[{dt}] | None" if dt == "float" else f"type[{dt}]"
        fov("matrix", f"object: _AnyLike | SupportsArray, dtype: {dtype}", f"{K[k]}[_2]", dep)

def factories():
    shapes = [("SupportsIndex", "_1"), ("tuple[()]", "_0"), ("tuple[SupportsIndex]", "_1"),
              ("tuple[SupportsIndex, SupportsIndex]", "_2"), ("tuple[SupportsIndex, SupportsIndex, SupportsIndex]", "_3"),
              ("_IndexLike", "int")]
    dts = [(None, "f", False), ("bool", "i", True), ("int", "i", False), ("float", "f", False), ("complex", "c", False)]
    for name in ("zeros", "ones"):
        for dt, k, dep in dts:
            for s, d in shapes:
                ret = f"{K[k]}[{d}]" if d != "int" else K[k]
                if dt is None:
                    fov(name, f"shape: {s}", ret, dep)
                else:
                    dtype = f"type[{dt}] | None" if dt == "float" else f"type[{dt}]"
                    fov(name, f"shape: {s}, dtype: {dtype}", ret, dep)
    for dt, k, dep in dts:
        if dt is None:
            fov("identity", "n: SupportsIndex", f"{K[k]}[_2]", dep)
        else:
            dtype = f"type[{dt}] | None" if dt == "float" else f"type[{dt}]"
            fov("identity", f"n: SupportsIndex, dtype: {dtype}", f"{K[k]}[_2]", dep)

def clip():
    for a, b, r in PAIRS:
        fov("clip", f"a: {arr(a, '_U')}, lo: {LIKE[b]}, hi: {LIKE[b]}", K[r])
    for a, b, r in PAIRS:
        za, zb = f"{scup(a)} | {arr(a, '_0')}", f"{scup(b)} | {arr(b, '_0')}"
        fov("clip", f"a: {za}, lo: {zb}, hi: {zb}", NUM[r])
    for a, b, r in PAIRS:
        zb = f"{scup(b)} | {arr(b, '_0')}"
        fov("clip", f"a: {arr(a, '_M')}, lo: {zb}, hi: {zb}", f"{K[r]}[_M]")
    for a, b, r in PAIRS:
        fov("clip", f"a: {LIKE[a]}, lo: {LIKE[b]}, hi: {LIKE[b]}", K[r])
    fov("clip", "a: _AnyLike | SupportsArray, lo: _AnyLike | SupportsArray, hi: _AnyLike | SupportsArray", "_Array | _Number")

def cross():
    for a, b, r in PAIRS:
        fov("cross", f"a: {arr(a, '_U')}, b: {tensor(b)}", K[r])
        fov("cross", f"a: {tensor(a)}, b: {arr(b, '_U')}", K[r])
    for a, b, r in PAIRS:
        fov("cross", f"a: {arr(a, '_1')} | Sequence[{scup(a)}], b: {arr(b, '_1')} | Sequence[{scup(b)}]", f"{K[r]}[_1]")
    for a, b, r in PAIRS:
        fov("cross", f"a: {arr(a, '_M')}, b: {arr(b, '_M')}", f"{K[r]}[_M]")
    for a, b, r in PAIRS:
        fov("cross", f"a: {tensor(a)}, b: {tensor(b)}", K[r])
    fov("cross", "a: _AnyTensor | SupportsArray, b: _AnyTensor | SupportsArray", "_Array")

# The reductions: the element kind of their results along an axis, by the
# operand's kind, and the Python type of a result of all elements.
REDUCED = {"sum": "ifc", "prod": "ifc", "min": "ifc", "max": "ifc", "argmin": "iii", "argmax": "iii",
           "mean": "ffc", "any": "iii", "all": "iii"}
REDUCTIONS = list(REDUCED)

def reduced(name, k):
    r = REDUCED[name]["ifc".index(k)]
    return r, "bool" if name in ("any", "all") else NUM[r]

def reduction(name):
    for k in "ifc":
        fov(name, f"a: {LIKE[k]}, axis: None = None", reduced(name, k)[1])
    for k in "ifc":
        fov(name, f"a: {K[k]}[_U], axis: SupportsIndex", "Any")
    for k in "ifc":
        r, n = reduced(name, k)
        fov(name, f"a: {K[k]}[_1], axis: SupportsIndex", n)
        fov(name, f"a: {K[k]}[_2], axis: SupportsIndex", f"{K[r]}[_1]")
        fov(name, f"a: {K[k]}[_3], axis: SupportsIndex", f"{K[r]}[_2]")
    for k in "ifc":
        fov(name, f"a: {LIKE[k]}, axis: SupportsIndex", "Any")
    results = sorted({reduced(name, k)[1] for k in "ifc"}, key=["bool", "int", "float", "complex"].index)
    fov(name, "a: SupportsArray, axis: None = None", "_Number" if len(results) == 3 else " | ".join(results))
    fov(name, "a: SupportsArray, axis: SupportsIndex", "Any")

def sum_():
    reduction("sum")

def reduction_methods(k):
    """The reductions, dot, conj, copy, item and clip as methods."""
    X = K[k]
    # axis by position or keyword; dtype and out (None only) as NumPy's functions pass them.
    for name in REDUCTIONS:
        r, n = reduced(name, k)
        rest = ("dtype: None = None, " if name in ("sum", "prod", "mean") else "") + "out: None = None"
        def ov(self_type, axis, ret):
            w("    @overload")
            w(f"    def {name}(self{': ' + self_type if self_type else ''}, {axis}, {rest}) -> {ret}: ...")
        ov(None, "axis: None = None", n)
        ov(f"{X}[_U]", "axis: SupportsIndex", "Any")
        ov(f"{X}[_1]", "axis: SupportsIndex", n)
        ov(f"{X}[_2]", "axis: SupportsIndex", f"{K[r]}[_1]")
        ov(f"{X}[_3]", "axis: SupportsIndex", f"{K[r]}[_2]")
        ov(None, "axis: SupportsIndex", "Any")
    w(f"    def dot(self, b: _AnyTensor | SupportsArray, /) -> Any: ...")
    method_ov("conj", f"{X}[_U]", "", X)
    method_ov("conj", f"{X}[_0]", "", NUM[k])
    method_ov("conj", None, "", f"{X}[_N]")
    w(f"    def copy(self: {X}[_M]) -> {X}[_M]: ...")
    method_ov("item", None, "index: tuple[SupportsIndex, ...]", NUM[k])
    w("    @overload")
    w(f"    def item(self, *index: SupportsIndex) -> {NUM[k]}: ...")
    # The bounds of the array's own kind or narrower, then those that widen it.
    for a, b, r in PAIRS:
        if a == k or (k in a and r != k):
            zb = f"{scup(b)} | {arr(b, '_0')}"
            def ov(self_type, bound, ret):
                w("    @overload")
                w(f"    def clip(self{': ' + self_type if self_type else ''}, lo: {bound}, hi: {bound}, /, "
                  f"out: None = None) -> {ret}: ...")
            ov(f"{X}[_U]", LIKE[b], K[r])
            ov(f"{X}[_0]", zb, NUM[r])
            ov(None, zb, f"{K[r]}[_N]")
            ov(None, LIKE[b], K[r])

DTYPE = {"i": "type[int]", "f": "type[float]", "c": "type[complex]"}
SHAPES = [("SupportsIndex", "_1"), ("tuple[()]", "_0"), ("tuple[SupportsIndex]", "_1"),
          ("tuple[SupportsIndex, SupportsIndex]", "_2"),
          ("tuple[SupportsIndex, SupportsIndex, SupportsIndex]", "_3"), ("_IndexLike", "int")]

def arange():
    fov("arange", "start: SupportsIndex", "ndarray_int[_1]")
    fov("arange", "start: SupportsIndex, stop: SupportsIndex | None, step: SupportsIndex | None = None",
        "ndarray_int[_1]")
    fov("arange", "start: _FloatScalar, stop: _FloatScalar | None = None, step: _FloatScalar | None = None",
        "ndarray_float[_1]")
    fov("arange", "start: _ComplexScalar, stop: _ComplexScalar | None, step: _ComplexScalar", "ndarray_complex[_1]")
    for k in "ifc":
        number = "_ComplexScalar" if k == "c" else "_FloatScalar"
        fov("arange", f"start: {number}, stop: {number} | None, step: {number} | None, dtype: {DTYPE[k]}",
            f"{K[k]}[_1]")
    fov("arange", "start: _ComplexScalar, stop: _ComplexScalar | None = None, step: _ComplexScalar | None = None, "
        "dtype: type[int] | type[float] | type[complex] | None = None", "_AnyArray[_1]")

def linspace():
    for k in "fc":
        ends = f"start: {SCUP[k]}, stop: {SCUP[k]}"
        fov("linspace", f"{ends}, num: SupportsIndex = 50, endpoint: object = True, retstep: Literal[False] = False",
            f"{K[k]}[_1]")
        given = f"{ends}, num: SupportsIndex, endpoint: object"
        fov("linspace", f"{given}, retstep: Literal[True], dtype: None = None", f"tuple[{K[k]}[_1], {NUM[k]}]")
        fov("linspace", f"{given}, retstep: Literal[False], dtype: None", f"{K[k]}[_1]")
    ends = "start: _ComplexScalar, stop: _ComplexScalar, num: SupportsIndex, endpoint: object"
    for k in "ifc":
        fov("linspace", f"start: {SCUP[k] if k != 'i' else '_FloatScalar'}, stop: "
            f"{SCUP[k] if k != 'i' else '_FloatScalar'}, num: SupportsIndex, endpoint: object, "
            f"retstep: Literal[False], dtype: {DTYPE[k]}", f"{K[k]}[_1]")
    fov("linspace", f"{ends}, retstep: object, dtype: type[int] | type[float] | type[complex] | None = None",
        "_AnyArray[_1] | tuple[_AnyArray[_1], _Number]")

def full():
    for k in "ifc":
        for sh, d in SHAPES:
            ret = f"{K[k]}[{d}]" if d != "int" else K[k]
            fov("full", f"shape: {sh}, fill_value: {SC[k]} | {K[k]}[_0]", ret)
    for k in "ifc":
        for sh, d in SHAPES:
            ret = f"{K[k]}[{d}]" if d != "int" else K[k]
            fov("full", f"shape: {sh}, fill_value: _ComplexScalar | _AnyArray[_0], dtype: {DTYPE[k]}", ret)
    fov("full", "shape: _IndexLike, fill_value: _ComplexScalar | _AnyArray[_0], dtype: None", "_Array")

def joining():
    members = {"i": "ndarray_int[_M]", "f": "ndarray_int[_M] | ndarray_float[_M]", "c": "_AnyArray[_M]"}
    for k in "ifc":
        fov("concatenate", f"arrays: Sequence[{members[k]}], axis: SupportsIndex = 0", f"{K[k]}[_M]")
        fov("concatenate", f"arrays: Sequence[{members[k].replace('_M', 'int')}], axis: None", f"{K[k]}[_1]")
    for k in "ifc":
        fov("concatenate", f"arrays: Iterable[{LIKE[k]}], axis: SupportsIndex | None = 0", K[k])
    fov("concatenate", "arrays: Iterable[_AnyLike | SupportsArray], axis: SupportsIndex | None = 0", "_Array")
    for k in "ifc":
        for d, up_ in (("_0", "_1"), ("_1", "_2"), ("_2", "_3")):
            fov("stack", f"arrays: Sequence[{members[k].replace('_M', d)}], axis: SupportsIndex = 0", f"{K[k]}[{up_}]")
    for k in "ifc":
        fov("stack", f"arrays: Iterable[{LIKE[k]}], axis: SupportsIndex = 0", K[k])
    fov("stack", "arrays: Iterable[_AnyLike | SupportsArray], axis: SupportsIndex = 0", "_Array")

def closeness():
    w("def allclose(a: _AnyLike | SupportsArray, b: _AnyLike | SupportsArray, rtol: SupportsFloat = 1e-05, "
      "atol: SupportsFloat = 1e-08, equal_nan: object = False, /) -> bool: ...")
    w("def array_equal(a1: _AnyLike | SupportsArray, a2: _AnyLike | SupportsArray, equal_nan: object = False, "
      "/) -> bool: ...")
def round_():
    # Without decimals as floor and ceil; with them every kind, each its own.
    for k in "if":
        fov("round", f"x: {K[k]}[_U]", K[k])
    for k in "if":
        fov("round", f"x: {SCUP[k]} | {K[k]}[_0]", NUM[k])
    for k in "if":
        fov("round", f"x: {K[k]}[_M]", f"{K[k]}[_M]")
    for k in "if":
        fov("round", f"x: {SEQ[k]}", K[k])
    fov("round", "x: SupportsArray", "ndarray_int | ndarray_float | int | float")
    for k in "ifc":
        fov("round", f"x: {K[k]}[_U], decimals: SupportsIndex", K[k])
    for k in "ifc":
        fov("round", f"x: {SCUP[k]} | {K[k]}[_0], decimals: SupportsIndex", NUM[k])
    for k in "ifc":
        fov("round", f"x: {K[k]}[_M], decimals: SupportsIndex", f"{K[k]}[_M]")
    for k in "ifc":
        fov("round", f"x: {SEQ[k]}, decimals: SupportsIndex", K[k])
    fov("round", "x: SupportsArray, decimals: SupportsIndex", "_Array | _Number")

def outer():
    for a, b, r in PAIRS:
        fov("outer", f"a: {like(a)}, b: {like(b)}", f"{K[r]}[_2]")
    fov("outer", "a: _AnyLike | SupportsArray, b: _AnyLike | SupportsArray", "_AnyArray[_2]")

def main():
    parser = argparse.ArgumentParser(description="Writes the type stubs of pebblenum.")
    parser.add_argument("-o", "--output", type=Path, help="the file to write (standard output if not given)")
    args = parser.parse_args()
    head = (Path(__file__).resolve().parent / "header.pyi").read_text()
    parts = head.split("#@@")
    w(parts[0].rstrip("\n")); w()
    for k in "ifc":
        cls_body(k)
    for part in parts[1:]:
        tag, _, text = part.partition("\n")
        if text.strip():
            w(text.rstrip("\n"))
        if tag == "factories": factories()
        elif tag == "constructors": constructors()
        elif tag == "transpose":
            for k in "ifc":
                fov("transpose", f"a: {K[k]}[_M]", f"{K[k]}[_M]")
            for k in "ifc":
                fov("transpose", f"a: {LIKE[k]}", K[k])
            fov("transpose", "a: SupportsArray", "_Array")
        elif tag == "dot": dot()
        elif tag == "matmul": dot("matmul")
        elif tag == "clip": clip()
        elif tag == "cross": cross()
        elif tag == "sum": sum_()
        elif tag == "arange": arange()
        elif tag == "linspace": linspace()
        elif tag == "full": full()
        elif tag == "joining": joining()
        elif tag == "closeness": closeness()
        elif tag == "round": round_()
        elif tag.startswith("reduction "): reduction(tag.split()[1])
        elif tag == "outer": outer()
        elif tag.startswith("binary "):
            _, name, op = tag.split()
            binary_function(name, op)
        elif tag.startswith("unary "):
            _, name, which = tag.split()
            if which == "all":
                unary_function(name, "ifc")
            elif which == "abs":
                unary_function(name, "ifc", lambda k: "f" if k == "c" else k)
            elif which == "real":
                unary_function(name, "if")
            elif which == "sqrt":
                unary_function(name, "ifc", lambda k: "c" if k == "c" else "f")
            elif which == "float":
                unary_function(name, "if", lambda k: "f")
        w()
    text = "\n".join(OUT).rstrip("\n") + "\n"
    if args.output is None:
        sys.stdout.write(text)
    else:
        args.output.write_text(text)

if __name__ == "__main__":
    main()
