# Type stubs for pebblenum.
#
# Each array type takes its number of dimensions as a type parameter:
# ndarray_float[Literal[1]] is a 1-d float array, and the bare name,
# ndarray_float, means any number of dimensions (the parameter defaults to
# int).  Constructors give the dimensions of their argument's nesting, and
# operations work them out from their operands', so that a result known to
# have zero dimensions is typed as the Python number it is (the dot of two
# 1-d arrays is a float).  Where the dimensions are not known, elementwise
# results are typed as arrays, as NumPy types them (an operand with zero
# dimensions would give a number); dot and iteration, whose results differ in
# kind between the cases that matter (vectors and matrices), give Any.
#
# Where the result has the common element type of the operands, the
# overloads go from int to float to complex, and each names only the array
# type that leads to its result, so that mypy works out unions of array types
# member by member.  Plain numbers match all of their wider kinds (an int is
# also SupportsFloat), hence the overlaps that the next line accepts; dot has
# too many overloads for mypy to compare every pair.
# mypy: disable-error-code="overload-overlap, performance-limit"

from collections.abc import Buffer, Callable, Iterable, Iterator, Sequence
from types import EllipsisType, GenericAlias
from typing import Any, Generic, Literal, Never, NoReturn, Protocol, SupportsComplex, SupportsFloat, SupportsIndex, TypeAlias, final, overload, type_check_only

from typing_extensions import TypeVar, deprecated

from . import linalg as linalg

__version__: str
__all__ = [
    "zeros",
    "ones",
    "identity",
    "array",
    "matrix",
    "arange",
    "linspace",
    "full",
    "concatenate",
    "stack",
    "allclose",
    "array_equal",
    "transpose",
    "dot",
    "add",
    "subtract",
    "multiply",
    "divide",
    "remainder",
    "floor_divide",
    "negative",
    "abs",
    "absolute",
    "conjugate",
    "round",
    "floor",
    "ceil",
    "matmul",
    "power",
    "maximum",
    "minimum",
    "clip",
    "sqrt",
    "cross",
    "sum",
    "sin",
    "cos",
    "tan",
    "arcsin",
    "arccos",
    "arctan",
    "arctan2",
    "sinh",
    "cosh",
    "tanh",
    "exp",
    "expm1",
    "log",
    "log1p",
    "log2",
    "log10",
    "hypot",
    "sign",
    "trunc",
    "degrees",
    "radians",
    "outer",
    "prod",
    "argmin",
    "argmax",
    "mean",
]

# Item sizes in bytes, keyed by the Python types int, float and complex.
dtype_size: dict[type, int]

# The vector unit the wide loops run on, chosen at import.
_vector_unit: Literal["baseline", "avx2", "avx512"]

# The number of dimensions of an array; int when it is not known.  Arrays
# never change, so one known to be 1-d is also an array of any dimensions.
_N = TypeVar("_N", bound=int, default=int, covariant=True)
_M = TypeVar("_M", bound=int)
_0: TypeAlias = Literal[0]
_1: TypeAlias = Literal[1]
_2: TypeAlias = Literal[2]
_3: TypeAlias = Literal[3]
# Arrays whose dimensions are Any, as isinstance narrowing gives them, would
# match the first of the overloads below, those for 0-d arrays.  Only they
# match _U (Never), since Any matches everything: the overloads for _U come
# first and give what unknown dimensions give.
_U: TypeAlias = Never

# Any array of this module, of any dimensions: for annotations and isinstance.
ndarray: TypeAlias = ndarray_int | ndarray_float | ndarray_complex

_Array: TypeAlias = ndarray_int | ndarray_float | ndarray_complex
_AnyArray: TypeAlias = ndarray_int[_M] | ndarray_float[_M] | ndarray_complex[_M]
_RealArray: TypeAlias = ndarray_int | ndarray_float
_Number: TypeAlias = int | float | complex
_RealNumber: TypeAlias = int | float

# Python numbers, and anything else that converts like one.
_IntScalar: TypeAlias = SupportsIndex
_FloatScalar: TypeAlias = SupportsFloat | SupportsIndex
_ComplexScalar: TypeAlias = SupportsComplex | SupportsFloat | SupportsIndex

# Nested sequences of numbers of one kind at most, at any depth; arrays of
# one or more dimensions can stand for a level.  A str matches these too, but
# is refused at run time unless it is empty.
_IntSeq: TypeAlias = Sequence[_IntScalar | ndarray_int | _IntSeq]
_FloatSeq: TypeAlias = Sequence[_FloatScalar | _RealArray | _FloatSeq]
_ComplexSeq: TypeAlias = Sequence[_ComplexScalar | _Array | _ComplexSeq]

# Array-likes by the element type they bring: int, float, complex.
_IntLike: TypeAlias = _IntScalar | ndarray_int | _IntSeq
_FloatLike: TypeAlias = SupportsFloat | ndarray_float | _FloatSeq
_ComplexLike: TypeAlias = SupportsComplex | ndarray_complex | _ComplexSeq
_RealLike: TypeAlias = _IntLike | _FloatLike
_AnyLike: TypeAlias = _RealLike | _ComplexLike

# The same without plain numbers, for dot, which refuses zero dimensions.
_IntTensor: TypeAlias = ndarray_int | _IntSeq
_FloatTensor: TypeAlias = ndarray_float | _FloatSeq
_ComplexTensor: TypeAlias = ndarray_complex | _ComplexSeq
_RealTensor: TypeAlias = _IntTensor | _FloatTensor
_AnyTensor: TypeAlias = _RealTensor | _ComplexTensor

# NumPy arrays and their scalars: read through the buffer protocol, with an
# element type known only at run time.  The arrays of this module have
# __array__ too, but no __array_interface__, so that they never match here.
# The name exists for type checkers only (it is what their messages show);
# the module has no such attribute.
@type_check_only
class SupportsArray(Protocol):
    def __array__(self) -> Any: ...
    @property
    def __array_interface__(self) -> dict[str, Any]: ...

# Shapes and subscripts: one integer, or a sequence of at most 16 of them.
_IndexLike: TypeAlias = SupportsIndex | Sequence[SupportsIndex] | ndarray_int

# Basic indexing keys: one index, or a tuple of them.
_Index: TypeAlias = SupportsIndex | slice | EllipsisType | None
_Key: TypeAlias = _Index | tuple[_Index, ...] | list[SupportsIndex] | ndarray_int

_Reduction: TypeAlias = tuple[Callable[[_IndexLike, int, Buffer | str], _Array], tuple[tuple[int, ...], int, bytes]]

# In each class below, the overloads of an operator go by the dimensions of
# the operands: two with none give a number; one with none broadcasts to the
# other's; a 2-d and a 1-d give 2-d; equal dimensions stay; anything else
# (sequences among them) gives an array of dimensions not known.  NumPy arrays
# come last, with an element type known only at run time.

#@@factories
# Factory functions.  The element type is given positionally: int, float,
# complex, or None for float.  Nothing else is accepted at run time, but no
# annotation can exclude the subclasses of these types: type[int] admits bool,
# type[float] numpy.float64 and type[complex] numpy.complex128, which all
# raise TypeError "Invalid dtype.".  bool has overloads of its own, marked
# deprecated so that checkers that report deprecated calls flag it (pyright in
# strict mode, mypy with --enable-error-code deprecated, editors with a
# strike-through); they return the int array that was probably meant, so that
# checkers go on checking the code after them.  The others cannot be told
# apart from the types they extend.  A shape of one integer or a tuple of up to
# three gives the dimensions.
#@@constructors
# Without an element type the data decide it: a list of ints gives an
# ndarray_int, unless one of them needs more than 64 bits or the list is
# empty (then it is an ndarray_float).  A number gives a 0-d array, a sequence
# of numbers a 1-d one, and so on; arrays stand for the levels they fill.  A
# number with both __float__ and __complex__ (Fraction, Decimal) gives an
# ndarray_complex at run time but matches the float overloads here: an
# annotation cannot ask for a method to be missing.
#@@transpose
# Linear algebra.
#@@dot
# Two 1-d arrays (or flat sequences) give their scalar product, a number.
#@@binary add add
# Elementwise arithmetic with broadcasting; two numbers give a number.
#@@binary subtract sub
#@@binary multiply mul
#@@binary divide truediv
# Integers divide into floats.
#@@binary remainder mod
# Not defined for complex numbers.
#@@binary floor_divide floordiv
#@@unary negative all
# Unary elementwise operations; a number gives a number.
#@@unary conjugate all
#@@unary abs abs
# The modulus of a complex number is a float.
#@@unary absolute abs
#@@round
# Rounding keeps the element type; without decimals it is not defined for
# complex numbers, with them complex numbers round part by part.
#@@unary floor real
#@@unary ceil real
#@@matmul
# The matrix product.  A 3-d operand is a stack of matrices; with a 1-d or 2-d
# other the result has the dimensions that dot's has, and these overloads are
# dot's.
#@@binary power add
# Elementwise powers with broadcasting; two numbers give a number.
#@@binary maximum add
# Where neither is NaN, the larger (smaller) of the two; complex by real part,
# then imaginary.
#@@binary minimum add
#@@clip
# clip(a, lo, hi) is minimum(maximum(a, lo), hi), broadcasting all three.
#@@unary sqrt sqrt
# Integers give floats; a negative float gives NaN.
#@@cross
# Vectors of 3 along the last axis; leading dimensions broadcast.
#@@sum
# All elements as one number, or along one axis as an array.
#@@arange
# Ranges: ints give ints, any float a float array, complex numbers (with a
# step) a complex one; or the element type given.
#@@linspace
# Evenly spaced floats (complex if an end is); retstep gives (values, step).
#@@full
# The fill value's type is the element type unless one is given.
#@@joining
# Arrays joined along an existing axis (concatenate) or a new one (stack).
#@@closeness
# Whether two arrays are close, or equal, as a whole.
#@@unary sin sqrt
# Elementwise mathematical functions: integers give floats, complex numbers
# complex ones; a number gives a number.
#@@unary cos sqrt
#@@unary tan sqrt
#@@unary arcsin sqrt
#@@unary arccos sqrt
#@@unary arctan sqrt
#@@unary sinh sqrt
#@@unary cosh sqrt
#@@unary tanh sqrt
#@@unary exp sqrt
#@@unary expm1 sqrt
#@@unary log sqrt
#@@unary log1p sqrt
#@@unary log2 sqrt
#@@unary log10 sqrt
#@@unary trunc float
# Real elements only; integers give floats.
#@@unary degrees float
#@@unary radians float
#@@unary sign all
# The sign keeps the element type.
#@@binary arctan2 realfloat
# Real elements only, broadcast; integers give floats.
#@@binary hypot realfloat
#@@reduction prod
# The product in index order, as sum adds.
#@@reduction min
# The smallest element (NaN if any); not in __all__, beside the builtin min.
#@@reduction max
# The largest element (NaN if any); not in __all__, beside the builtin max.
#@@reduction argmin
# The flat index of the first smallest element, or the indices along an axis.
#@@reduction argmax
#@@reduction mean
# Integers give floats.
#@@reduction any
# A bool, or along an axis an int array of 0 and 1; not in __all__.
#@@reduction all
#@@outer
# Both operands flattened: a matrix of every product.
#@@end
# The unpickler that __reduce__ refers to: shape, format code, element bytes.
def _reconstruct(shape: _IndexLike, format: int, data: Buffer | str, /) -> _Array: ...

# Returns the blocks of released arrays kept for reuse to the allocator; how many.
def _clear_free_lists() -> int: ...
