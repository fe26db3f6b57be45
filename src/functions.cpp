// The module-level functions and their helpers.
#include "functions.h"

#include "arithmetic.h"
#include "closeness.h"
#include "construction.h"
#include "dtype_table.h"
#include "factories.h"
#include "linalg.h"
#include "math_functions.h"
#include "methods.h"
#include "pickling.h"
#include "products.h"
#include "reductions.h"

// Implements functions that Python calls on the module: they check the call, read the arguments,
// choose an implementation by element type and pass back its result, or null with an exception
// set. Control enters through the functions table at the end, whose rows join a Python name to an
// entry point and a doc string. An entry point tests the argument count and keywords before it
// reads args, then indexes a table by Dtype or hands the operands on to a routine from another
// header. Templates over an operation and a name generate many of the entry points, and
// apply_unary is the path that transpose and the one-operand ufuncs share.
const char pebblenum_doc[] =
    "Arrays of numbers for Python, optimized for small sizes\n\n\n"
    "The pebblenum module provides multi-dimensional arrays of numbers, similar to\n"
    "NumPy, but with the following differences:\n\n"
    "* Optimized for small sizes: Compared to NumPy, common operations on small\n"
    "  arrays (e.g. length 3) are up to 35 times faster, and 3 times less memory is\n"
    "  used to store them.\n\n"
    "* Arrays are immutable and hashable, and can be thus used as dictionary keys.\n\n"
    "* The pebblenum module provides only the functionality that is deemed essential\n"
    "  with small arrays.  For example, there exists a fast pebblenum.dot function,\n"
    "  but there is no fancy indexing.\n\n"
    "The module's interface is a basic subset of that of NumPy and hence should be\n"
    "familiar to many Python programmers.  All functions are simplified versions of\n"
    "their NumPy counterparts.\n\n"
    "For example, arrays can be created with:\n\n"
    "    pebblenum.array(arraylike, [dtype])\n\n"
    "where arraylike can be a number, a sequence (of sequences, ...) of numbers,\n"
    "a NumPy or pebblenum array, or another object supporting the buffer protocol.\n"
    "The dtype parameter is optional and can only take the values int, float, and\n"
    "complex.  Note that dtype is a positional argument and cannot be used as a\n"
    "keyword argument.  Arrays can be also created with the functions identity,\n"
    "zeros, and ones.\n\n"
    "Pebblenums support iteration, indexing and slicing, as well\n"
    "as vectorized elementwise arithmetics.  A small number of operations like dot,\n"
    "floor, and transpose are provided.  Printing works as well as pickling.\n"
    "Whenever an operation is missing from Pebblenum, NumPy can be used directly,\n"
    "e.g.: numpy.linalg.det(my_pebblenum).";

// CPython splits such a text at the "--" line: what stands before it becomes __text_signature__,
// the rest __doc__. This works only if the text starts with the name given in the function table,
// directly followed by the parenthesis. The closing slash marks the parameters as positional only.
static const char zeros_doc[] =
    "zeros($module, shape, dtype=None, /)\n--\n\n"
    "zeros(shape, dtype=float)\n\nReturn an array of given shape and type, filled with zeros.";
static const char ones_doc[] =
    "ones($module, shape, dtype=None, /)\n--\n\n"
    "ones(shape, dtype=float)\n\nReturn an array of given shape and type, filled with ones.";
static const char identity_doc[] =
    "identity($module, n, dtype=None, /)\n--\n\n"
    "identity(n, dtype=float)\n\nReturn an identity matrix of given size and dtype.";
static const char array_doc[] =
    "array($module, object, dtype=None, /)\n--\n\n"
    "array(object, [dtype])\n\n"
    "Create an array from something array-like.\n"
    "Valid inputs are numbers, sequences (of sequences, ...) of numbers, NumPy\n"
    "and pebblenum arrays, and objects supporting the buffer protocol.";
static const char matrix_doc[] =
    "matrix($module, object, dtype=None, /)\n--\n\n"
    "matrix(object, [dtype])\n\n"
    "Create an 2-d array from something array-like.\n"
    "Valid inputs are the same as for array(), however the input is promoted to 2-d.\n"
    "A ``ValueError`` is raised if the input has more than 2 dimensions.";
static const char transpose_doc[] =
    "transpose($module, a, /)\n--\n\n"
    "transpose(a)\n\nReturn a copy of the given array with reversed order of dimensions.";
static const char dot_doc[] =
    "dot($module, a, b, /)\n--\n\n"
    "dot(a, b)\n\n"
    "Return the dot product of two arrays.\n\n"
    "For 2-d arrays, the dot product is equivalent to matrix multiplication; for 1-d\n"
    "arrays, to a scalar product of vectors.  In the general case, it is equivalent\n"
    "to a sum over the last axis of a and the second-to-last of b, e.g.::\n\n"
    "    dot(a, b)[i,j,k,m] = sum(a[i,j,:] * b[k,:,m])";
static const char matmul_doc[] =
    "matmul($module, a, b, /)\n--\n\n"
    "matmul(a, b)\n\n"
    "Return the matrix product of two arrays.\n\n"
    "1-d and 2-d operands give what dot gives.  Operands of more dimensions are\n"
    "stacks of matrices in the last two, whose leading dimensions broadcast; a 1-d\n"
    "operand is taken as a row on the left or a column on the right, and that\n"
    "dimension is removed from the result.";
static const char clip_doc[] =
    "clip($module, a, lo, hi, /)\n--\n\n"
    "clip(a, lo, hi)\n\n"
    "Return minimum(maximum(a, lo), hi), the three broadcast together.";
static const char cross_doc[] =
    "cross($module, a, b, /)\n--\n\n"
    "cross(a, b)\n\n"
    "Return the cross product of the 3-vectors along the last axis of a and b,\n"
    "whose leading dimensions broadcast.";
// The order is part of the promise because float addition is not associative: 1e16 + 1 - 1e16
// gives 0 from left to right, while 1e16 - 1e16 + 1 gives 1.
static const char sum_doc[] =
    "sum($module, a, axis=None, /)\n--\n\n"
    "sum(a, [axis])\n\n"
    "Return the sum of all elements, or of those along one axis.\n"
    "The elements are added in index order, starting from the first.";
// The ufuncs share their text; each has a signature of its own, which CPython
// takes off __doc__.
#define BINARY_UFUNC_DOC(name) \
    name "($module, x1, x2, /)\n--\n\nOperates elementwise on two arrays, returns an array of the same shape."
// The argument has to be a string literal, not a variable, since the full text comes from the
// joining of adjacent literals by the compiler.
#define UNARY_UFUNC_DOC(name) \
    name "($module, x, /)\n--\n\nOperates elementwise on an array, returns an array of the same shape."

// ---------------------------------------------------------------------------
// Factory functions

// Converter for the optional element-type argument: only the built-in types
// themselves, or None for float.
int dtype_converter(PyObject *obj, void *out) {
    // The void pointer and the result of 1 or 0 follow the converter convention of CPython's "O&"
    // argument format; out must point to a Dtype.
    Dtype *dtype = static_cast<Dtype *>(out);
    // Types are compared by identity, so subclasses are refused, bool among them although it
    // derives from int, and so are names such as "float". None counts as float here; a caller for
    // which None means "not given" has to test for it first, as optional_element_type in
    // factories.cpp does.
    if (obj == Py_None || obj == reinterpret_cast<PyObject *>(&PyFloat_Type)) *dtype = DOUBLE;
    else if (obj == reinterpret_cast<PyObject *>(&PyLong_Type)) *dtype = LONG;
    else if (obj == reinterpret_cast<PyObject *>(&PyComplex_Type)) *dtype = COMPLEX;
    else {
        // On this path *dtype keeps the value it had before the call.
        PyErr_SetString(PyExc_TypeError, "Invalid dtype.");
        return 0;
    }
    // Success is 1 and not 0, so callers can use the result directly as a condition.
    return 1;
}

// Makes an array with every element equal to value. The value comes as an int, whatever T is,
// because the functions in one Dtype table must share a signature; the 0 and 1 that fill passes
// convert exactly to each element type.
template <typename T>
static PyObject *filled(int ndim, const size_t *shape, int value) {
    // Written by make, and read only once the null check below has passed.
    size_t size;
    PyObject *result = Array<T>::make(ndim, shape, &size);
    if (!result) return nullptr;
    fill_elements(data_of<T>(result), size, T(value));
    return result;
}

// Builds the n by n identity matrix in two passes over one block of elements: zeros everywhere,
// then ones on the diagonal. The passes cannot change places, as the fill would wipe out the ones.
template <typename T>
static PyObject *identity(size_t n) {
    const size_t shape[2] = {n, n};
    size_t size;
    PyObject *result = Array<T>::make(2, shape, &size);
    if (!result) return nullptr;
    T *x = data_of<T>(result);
    fill_elements(x, size, T(0));
    // Rows lie one after another, n elements each, so the diagonal element of row i is at i * n +
    // i = i * (n + 1). For n = 3 these are the offsets 0, 4 and 8; for n = 0 the loop does
    // nothing.
    for (size_t i = 0; i < n; ++i) x[i * (n + 1)] = T(1);
    return result;
}

// One instantiation per element type, looked up by Dtype. The index must be a real element type:
// NONE has to be replaced before a lookup.
static constexpr auto filled_dtable = dtype_table([]<typename T>() { return filled<T>; });
static constexpr auto identity_dtable = dtype_table([]<typename T>() { return identity<T>; });

// ---------------------------------------------------------------------------
// Calls: positional arguments only.  The functions take the vectorcall
// convention, which passes the arguments without a tuple, and refuse
// keywords and wrong counts themselves, with the messages of CPython's
// argument parser and of its call of functions without keywords.

bool keywords_refused(const char *name) {
    // The precision in %.200s caps the part of the name that is printed. The result is false so
    // that a check can set the exception and report the refusal in one expression.
    PyErr_Format(PyExc_TypeError, "%.200s() takes no keyword arguments", name);
    return false;
}

// Sets the error for a count already found to be outside fewest to most; it does not test this
// itself, and a count inside the range would be reported as too many.
bool count_refused(Py_ssize_t nargs, Py_ssize_t fewest, Py_ssize_t most) {
    // The limit that was broken, which the message quotes. With limits 1 and 4, no arguments give
    // "at least 1 argument (0 given)" and five give "at most 4 arguments (5 given)"; with both
    // limits 2, one argument gives "exactly 2 arguments (1 given)".
    const Py_ssize_t n = nargs < fewest ? fewest : most;
    PyErr_Format(PyExc_TypeError, "function takes %s %zd argument%s (%zd given)",
                 fewest == most ? "exactly" : nargs < fewest ? "at least" : "at most", n, n == 1 ? "" : "s",
                 nargs);
    return false;
}

// These names serve as template arguments below, as in fill<zeros_name, 0>. C++ does not allow a
// string literal there, only the address of an object with static storage, so each function that
// checks its call by name needs a named array. Those for arange, linspace, full, concatenate and
// stack are in factories.cpp.
FUNCTION_NAME(zeros);
FUNCTION_NAME(ones);
FUNCTION_NAME(identity);
FUNCTION_NAME(array);
FUNCTION_NAME(matrix);
FUNCTION_NAME(transpose);
FUNCTION_NAME(dot);
FUNCTION_NAME(add);
FUNCTION_NAME(subtract);
FUNCTION_NAME(multiply);
FUNCTION_NAME(divide);
FUNCTION_NAME(remainder);
FUNCTION_NAME(floor_divide);
FUNCTION_NAME(negative);
// abs and absolute run the same operation, Absolute; separate names let each report errors under
// the name it was called by.
FUNCTION_NAME(abs);
FUNCTION_NAME(absolute);
FUNCTION_NAME(conjugate);
FUNCTION_NAME(round);
FUNCTION_NAME(floor);
FUNCTION_NAME(ceil);
FUNCTION_NAME(matmul);
FUNCTION_NAME(power);
FUNCTION_NAME(maximum);
FUNCTION_NAME(minimum);
FUNCTION_NAME(clip);
FUNCTION_NAME(sqrt);
FUNCTION_NAME(cross);
FUNCTION_NAME(sum);
FUNCTION_NAME(sin);
FUNCTION_NAME(cos);
FUNCTION_NAME(tan);
FUNCTION_NAME(arcsin);
FUNCTION_NAME(arccos);
FUNCTION_NAME(arctan);
FUNCTION_NAME(arctan2);
FUNCTION_NAME(sinh);
FUNCTION_NAME(cosh);
FUNCTION_NAME(tanh);
FUNCTION_NAME(exp);
FUNCTION_NAME(expm1);
FUNCTION_NAME(log);
FUNCTION_NAME(log1p);
FUNCTION_NAME(log2);
FUNCTION_NAME(log10);
FUNCTION_NAME(hypot);
FUNCTION_NAME(sign);
FUNCTION_NAME(trunc);
FUNCTION_NAME(degrees);
FUNCTION_NAME(radians);

// The optional second argument, the element type.
static bool optional_dtype(PyObject *const *args, Py_ssize_t nargs, Dtype *dtype) {
    // With one argument *dtype is left as the caller set it, so the caller's initial value is the
    // default: DOUBLE in fill and identity, NONE in from_arraylike.
    return nargs < 2 || dtype_converter(args[1], dtype);
}

// Entry point for zeros and ones, which differ only in the two template arguments. Being
// compile-time constants, they give each function an address of its own for the table.
template <const char *name, int value>
static PyObject *fill(PyObject *, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    Dtype dtype = DOUBLE;
    // The order matters: the count is checked first, and the short circuit keeps args from being
    // read when it is wrong.
    if (!accepted<name, 1, 2>(nargs, kwnames) || !optional_dtype(args, nargs, &dtype)) return nullptr;
    size_t shape[max_ndim];
    // The lengths go into the fixed buffer above, whose capacity is passed along, and the result
    // is the number of dimensions. A negative result means that an exception is already set.
    int ndim = load_index_seq_as_ulong(args[0], shape, max_ndim, "Negative dimensions are not allowed.");
    if (ndim < 0) return nullptr;
    return filled_dtable[dtype](ndim, shape, value);
}

// Shares its name with the template above. identity<T> in identity_dtable means the template,
// while the plain name in the function table means this function, the only one with the
// entry-point signature.
static PyObject *identity(PyObject *, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    if (!accepted<identity_name, 1, 2>(nargs, kwnames)) return nullptr;
    // CPython's conversion to a C long, with its messages.
    const long n = PyLong_AsLong(args[0]);
    // -1 is both the error mark and a possible argument, so only a pending exception tells them
    // apart. A genuine -1 goes on to the test for negative sizes below.
    if (n == -1 && PyErr_Occurred()) return nullptr;
    Dtype dtype = DOUBLE;
    // Read before the sign of n is tested, so a call with both a bad dtype and a negative size
    // reports the dtype.
    if (!optional_dtype(args, nargs, &dtype)) return nullptr;
    if (n < 0) {
        PyErr_SetString(PyExc_ValueError, "Negative dimensions are not allowed.");
        return nullptr;
    }
    // The cast relies on the test above: a negative long would turn into a huge size_t.
    return identity_dtable[dtype](size_t(n));
}

// Entry point for array and matrix; as_matrix, passed on unchanged, is the only thing besides the
// name that separates them.
template <const char *name, bool as_matrix>
static PyObject *from_arraylike(PyObject *, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    // NONE asks for the element type to be found from the input, and it stays only when the second
    // argument is left out. An explicit None goes through dtype_converter and requests float.
    Dtype dtype = NONE;
    if (!accepted<name, 1, 2>(nargs, kwnames) || !optional_dtype(args, nargs, &dtype)) return nullptr;
    return array_from_arraylike(args[0], &dtype, LONG, as_matrix);
}

// ---------------------------------------------------------------------------
// Arithmetic and linear algebra

// The single argument as an array of the element type found in it.
static PyObject *single_arraylike(PyObject *in, Dtype *dtype) {
    *dtype = NONE;
    // dtype works in both directions: NONE goes in, and the type found comes out, ready to index a
    // Dtype table. The caller owns the array returned.
    return array_from_arraylike(in, dtype, LONG, false);
}

using Unary = PyObject *(*)(PyObject *);

// An array is its own array-like: it goes to the operation of its element
// type directly; anything else is converted first.
static inline PyObject *apply_unary(const Dtype_table<Unary> &operation_dtable, PyObject *in) {
    // NONE here means that the object is not one of this module's arrays, not that an array lacks
    // a type.
    const Dtype own = dtype_of_array(in);
    // The caller's reference keeps the operand alive during the call, so nothing is counted or
    // released on this path.
    if (own != NONE) return operation_dtable[own](in);
    Dtype dtype;
    // A temporary that this function owns. It is released below whether the operation succeeded or
    // not, and a null result is passed on with its exception.
    PyObject *a = single_arraylike(in, &dtype);
    if (!a) return nullptr;
    PyObject *result = operation_dtable[dtype](a);
    Py_DECREF(a);
    return result;
}

// Adapts an entry of transpose_dtable, which takes a second argument, to the one-argument form
// that apply_unary calls; null fills the extra place.
template <typename T>
static PyObject *transpose_of(PyObject *a) { return transpose_dtable[Dtype_of<T>::value](a, nullptr); }

static PyObject *transpose(PyObject *, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    // The table is a compile-time constant, so a call pays for one indexed load and no set-up.
    static constexpr auto operation_dtable = dtype_table([]<typename T>() { return transpose_of<T>; });
    if (!accepted<transpose_name, 1>(nargs, kwnames)) return nullptr;
    return apply_unary(operation_dtable, args[0]);
}

// Like matmul, cross and clip below, it only checks the call and passes the operands on as they
// came. Conversion, the choice of element type and the checks on shape are left to the routine
// called, so a plain list reaches it unconverted.
static PyObject *dot(PyObject *, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    if (!accepted<dot_name, 2>(nargs, kwnames)) return nullptr;
    return dot_product(args[0], args[1]);
}

static PyObject *matmul(PyObject *, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    if (!accepted<matmul_name, 2>(nargs, kwnames)) return nullptr;
    return matrix_multiply(args[0], args[1]);
}

static PyObject *cross(PyObject *, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    if (!accepted<cross_name, 2>(nargs, kwnames)) return nullptr;
    return cross_product(args[0], args[1]);
}

// The order of the three operands carries their meaning, and nothing here compares lo with hi.
static PyObject *clip(PyObject *, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    if (!accepted<clip_name, 3>(nargs, kwnames)) return nullptr;
    return clip_between(args[0], args[1], args[2]);
}

// The axis, if given and not None, is read as CPython reads a C long.
static PyObject *sum(PyObject *, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    if (!accepted<sum_name, 1, 2>(nargs, kwnames)) return nullptr;
    // Passed to array_sum along with all, which says whether the whole array is summed. The axis
    // cannot be checked against the number of dimensions here, because args[0] has not been
    // converted yet; negative or too large values go through as they are.
    long axis = 0;
    bool all;
    // args[1] exists only if two arguments were given; null stands for a missing axis, so that one
    // call handles missing, None and a number.
    if (!read_axis(nargs > 1 ? args[1] : nullptr, &all, &axis)) return nullptr;
    return array_sum(args[0], all, axis);
}

// Entry point for the elementwise functions of two operands. Unlike the unary path it neither
// converts nor looks up a type here: the operands may differ in type, so both go to Binary_op as
// they are.
template <template <typename> class Op, const char *name>
static PyObject *binary_ufunc(PyObject *, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    if (!accepted<name, 2>(nargs, kwnames)) return nullptr;
    return Binary_op<Op>::apply(args[0], args[1]);
}

// Entry point for the elementwise functions of one operand. Op is a template over the element
// type, which lets the table below instantiate it once per type; name serves only the check of the
// call.
template <template <typename> class Op, const char *name>
static PyObject *unary_ufunc(PyObject *, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    static constexpr auto operation_dtable = dtype_table([]<typename T>() { return apply_unary_ufunc<Op<T>>; });
    if (!accepted<name, 1>(nargs, kwnames)) return nullptr;
    return apply_unary(operation_dtable, args[0]);
}

// The counterpart of unary_ufunc for floor, ceil and round with one argument. It is separate
// because Round takes a mode as well as an element type and so does not fit the one-parameter Op.
template <typename Mode, const char *name>
static PyObject *unary_ufunc_round(PyObject *, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    static constexpr auto operation_dtable =
        dtype_table([]<typename T>() { return apply_unary_ufunc<Round<Mode, T>>; });
    // Must come before args[0] is read, since a call without arguments also arrives here.
    if (!accepted<name, 1>(nargs, kwnames)) return nullptr;
    return apply_unary(operation_dtable, args[0]);
}

// round(a) as floor and ceil; round(a, decimals) to that many decimals.
static PyObject *round(PyObject *module, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    // This branch bypasses the usual check, so it tests the keywords itself; kwnames may be null
    // or an empty tuple when there are none. Keyword arguments are not counted in nargs: round(a,
    // decimals=1) arrives with nargs 1 and goes on to the line below, where the keyword is
    // refused.
    if (nargs == 2 && !(kwnames && PyTuple_GET_SIZE(kwnames))) return round_to_decimals(args[0], args[1]);
    // Takes the one-argument form and also every call that is to be refused, so the error messages
    // come from the same check as those of floor and ceil.
    return unary_ufunc_round<Nearest, round_name>(module, args, nargs, kwnames);
}

// ---------------------------------------------------------------------------
// The module function table

PyMethodDef functions[] = {
    {"_reconstruct", reconstruct, METH_VARARGS, nullptr},
    {"_clear_free_lists", clear_free_lists_py, METH_NOARGS, nullptr},
    {"zeros", vectorcall(fill<zeros_name, 0>), positional, zeros_doc},
    {"ones", vectorcall(fill<ones_name, 1>), positional, ones_doc},
    {"identity", vectorcall(identity), positional, identity_doc},
    {"array", vectorcall(from_arraylike<array_name, false>), positional, array_doc},
    {"matrix", vectorcall(from_arraylike<matrix_name, true>), positional, matrix_doc},
    {"arange", vectorcall(arange), positional, arange_doc},
    {"linspace", vectorcall(linspace), positional, linspace_doc},
    {"full", vectorcall(full), positional, full_doc},
    {"concatenate", vectorcall(concatenate), positional, concatenate_doc},
    {"stack", vectorcall(stack), positional, stack_doc},
    {"allclose", vectorcall(allclose), positional, allclose_doc},
    {"array_equal", vectorcall(array_equal), positional, array_equal_doc},
    {"transpose", vectorcall(transpose), positional, transpose_doc},
    {"dot", vectorcall(dot), positional, dot_doc},
    {"add", vectorcall(binary_ufunc<Add, add_name>), positional, BINARY_UFUNC_DOC("add")},
    {"subtract", vectorcall(binary_ufunc<Subtract, subtract_name>), positional, BINARY_UFUNC_DOC("subtract")},
    {"multiply", vectorcall(binary_ufunc<Multiply, multiply_name>), positional, BINARY_UFUNC_DOC("multiply")},
    {"divide", vectorcall(binary_ufunc<True_divide, divide_name>), positional, BINARY_UFUNC_DOC("divide")},
    {"remainder", vectorcall(binary_ufunc<Remainder, remainder_name>), positional, BINARY_UFUNC_DOC("remainder")},
    {"floor_divide", vectorcall(binary_ufunc<Floor_divide, floor_divide_name>), positional, BINARY_UFUNC_DOC("floor_divide")},
    {"negative", vectorcall(unary_ufunc<Negative, negative_name>), positional, UNARY_UFUNC_DOC("negative")},
    {"abs", vectorcall(unary_ufunc<Absolute, abs_name>), positional, UNARY_UFUNC_DOC("abs")},
    {"absolute", vectorcall(unary_ufunc<Absolute, absolute_name>), positional, UNARY_UFUNC_DOC("absolute")},
    {"conjugate", vectorcall(unary_ufunc<Conjugate, conjugate_name>), positional, UNARY_UFUNC_DOC("conjugate")},
    {"round", vectorcall(round), positional, round_doc},
    {"floor", vectorcall(unary_ufunc_round<Floor, floor_name>), positional, UNARY_UFUNC_DOC("floor")},
    {"ceil", vectorcall(unary_ufunc_round<Ceil, ceil_name>), positional, UNARY_UFUNC_DOC("ceil")},
    {"matmul", vectorcall(matmul), positional, matmul_doc},
    {"power", vectorcall(binary_ufunc<Power, power_name>), positional, BINARY_UFUNC_DOC("power")},
    {"maximum", vectorcall(binary_ufunc<Maximum, maximum_name>), positional, BINARY_UFUNC_DOC("maximum")},
    {"minimum", vectorcall(binary_ufunc<Minimum, minimum_name>), positional, BINARY_UFUNC_DOC("minimum")},
    {"clip", vectorcall(clip), positional, clip_doc},
    {"sqrt", vectorcall(unary_ufunc<Sqrt, sqrt_name>), positional, UNARY_UFUNC_DOC("sqrt")},
    {"cross", vectorcall(cross), positional, cross_doc},
    {"sum", vectorcall(sum), positional, sum_doc},
    {"sin", vectorcall(unary_ufunc<Sin, sin_name>), positional, sin_doc},
    {"cos", vectorcall(unary_ufunc<Cos, cos_name>), positional, cos_doc},
    {"tan", vectorcall(unary_ufunc<Tan, tan_name>), positional, tan_doc},
    {"arcsin", vectorcall(unary_ufunc<Arcsin, arcsin_name>), positional, arcsin_doc},
    {"arccos", vectorcall(unary_ufunc<Arccos, arccos_name>), positional, arccos_doc},
    {"arctan", vectorcall(unary_ufunc<Arctan, arctan_name>), positional, arctan_doc},
    {"arctan2", vectorcall(binary_ufunc<Arctan2, arctan2_name>), positional, arctan2_doc},
    {"sinh", vectorcall(unary_ufunc<Sinh, sinh_name>), positional, sinh_doc},
    {"cosh", vectorcall(unary_ufunc<Cosh, cosh_name>), positional, cosh_doc},
    {"tanh", vectorcall(unary_ufunc<Tanh, tanh_name>), positional, tanh_doc},
    {"exp", vectorcall(unary_ufunc<Exp, exp_name>), positional, exp_doc},
    {"expm1", vectorcall(unary_ufunc<Expm1, expm1_name>), positional, expm1_doc},
    {"log", vectorcall(unary_ufunc<Log, log_name>), positional, log_doc},
    {"log1p", vectorcall(unary_ufunc<Log1p, log1p_name>), positional, log1p_doc},
    {"log2", vectorcall(unary_ufunc<Log2, log2_name>), positional, log2_doc},
    {"log10", vectorcall(unary_ufunc<Log10, log10_name>), positional, log10_doc},
    {"hypot", vectorcall(binary_ufunc<Hypot, hypot_name>), positional, hypot_doc},
    {"sign", vectorcall(unary_ufunc<Sign, sign_name>), positional, sign_doc},
    {"trunc", vectorcall(unary_ufunc<Trunc, trunc_name>), positional, trunc_doc},
    {"degrees", vectorcall(unary_ufunc<Degrees, degrees_name>), positional, degrees_doc},
    {"radians", vectorcall(unary_ufunc<Radians, radians_name>), positional, radians_doc},
    {"outer", vectorcall(outer), positional, outer_doc},
    {nullptr, nullptr, 0, nullptr},
};
