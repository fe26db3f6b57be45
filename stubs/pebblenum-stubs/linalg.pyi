# Type stubs for pebblenum.linalg.
#
# Integer operands are taken as floats: the results are float or complex.
# As in the package's stubs, the number of dimensions is a type parameter,
# and the overloads for arrays of dimensions not known (_U) come first.
# Plain numbers match all of their wider kinds, hence the overlaps that the
# next line accepts.
# mypy: disable-error-code="overload-overlap"

from collections.abc import Sequence
from typing import Any, SupportsIndex, overload

from . import (
    SupportsArray,
    _1,
    _2,
    _3,
    _AnyLike,
    _ComplexLike,
    _ComplexScalar,
    _FloatScalar,
    _M,
    _RealLike,
    _U,
    ndarray_complex,
    ndarray_float,
    ndarray_int,
)

__all__ = ["norm", "det", "inv", "solve", "LinAlgError"]

# Raised for singular matrices and for operands that are not square matrices.
class LinAlgError(ValueError): ...

# The 2-norm of all elements (a vector's, a matrix's Frobenius norm) is a
# float; along an axis, an array of one dimension fewer.
@overload
def norm(a: _AnyLike | SupportsArray, axis: None = None, /) -> float: ...
@overload
def norm(a: ndarray_int[_U] | ndarray_float[_U] | ndarray_complex[_U], axis: SupportsIndex, /) -> Any: ...
@overload
def norm(a: ndarray_int[_1] | ndarray_float[_1] | ndarray_complex[_1] | Sequence[_ComplexScalar], axis: SupportsIndex, /) -> float: ...
@overload
def norm(a: ndarray_int[_2] | ndarray_float[_2] | ndarray_complex[_2], axis: SupportsIndex, /) -> ndarray_float[_1]: ...
@overload
def norm(a: ndarray_int[_3] | ndarray_float[_3] | ndarray_complex[_3], axis: SupportsIndex, /) -> ndarray_float[_2]: ...
@overload
def norm(a: _AnyLike | SupportsArray, axis: SupportsIndex, /) -> Any: ...

# A matrix's determinant is a number; a stack's, an array.
@overload
def det(a: ndarray_int[_U] | ndarray_float[_U] | ndarray_complex[_U], /) -> Any: ...
@overload
def det(a: ndarray_int[_2] | ndarray_float[_2] | Sequence[Sequence[_FloatScalar]], /) -> float: ...
@overload
def det(a: ndarray_complex[_2] | Sequence[Sequence[_ComplexScalar]], /) -> complex: ...
@overload
def det(a: ndarray_int[_3] | ndarray_float[_3], /) -> ndarray_float[_1]: ...
@overload
def det(a: ndarray_complex[_3], /) -> ndarray_complex[_1]: ...
@overload
def det(a: _AnyLike | SupportsArray, /) -> Any: ...

# Inverses keep the dimensions.
@overload
def inv(a: ndarray_int[_M] | ndarray_float[_M], /) -> ndarray_float[_M]: ...
@overload
def inv(a: ndarray_complex[_M], /) -> ndarray_complex[_M]: ...
@overload
def inv(a: _RealLike, /) -> ndarray_float: ...
@overload
def inv(a: _ComplexLike, /) -> ndarray_complex: ...
@overload
def inv(a: SupportsArray, /) -> ndarray_float | ndarray_complex: ...

# With a matrix a, the solution has the dimensions of b.
@overload
def solve(a: ndarray_int[_U] | ndarray_float[_U], b: ndarray_int | ndarray_float | Sequence[Any], /) -> ndarray_float: ...
@overload
def solve(a: ndarray_complex[_U], b: _AnyLike, /) -> ndarray_complex: ...
@overload
def solve(a: ndarray_int[_2] | ndarray_float[_2], b: ndarray_int[_M] | ndarray_float[_M], /) -> ndarray_float[_M]: ...
@overload
def solve(a: ndarray_complex[_2], b: ndarray_int[_M] | ndarray_float[_M] | ndarray_complex[_M], /) -> ndarray_complex[_M]: ...
@overload
def solve(a: ndarray_int[_2] | ndarray_float[_2], b: ndarray_complex[_M], /) -> ndarray_complex[_M]: ...
@overload
def solve(a: _RealLike, b: _RealLike, /) -> ndarray_float: ...
@overload
def solve(a: _ComplexLike, b: _AnyLike, /) -> ndarray_complex: ...
@overload
def solve(a: _AnyLike, b: _ComplexLike, /) -> ndarray_complex: ...
@overload
def solve(a: _AnyLike | SupportsArray, b: _AnyLike | SupportsArray, /) -> ndarray_float | ndarray_complex: ...
