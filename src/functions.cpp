// The module-level functions and their helpers.
#include "functions.h"

#include "arithmetic.h"

using Complex = std::complex<double>;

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
    "  but there is no fancy indexing or slicing.\n\n"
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
    "Pebblenums support iteration and indexing (currently without slicing), as well\n"
    "as vectorized elementwise arithmetics.  A small number of operations like dot,\n"
    "floor, and transpose are provided.  Printing works as well as pickling.\n"
    "Whenever an operation is missing from Pebblenum, NumPy can be used directly,\n"
    "e.g.: numpy.linalg.det(my_pebblenum).";

static const char zeros_doc[] =
    "zeros(shape, dtype=float)\n\nReturn an array of given shape and type, filled with zeros.";
static const char ones_doc[] =
    "ones(shape, dtype=float)\n\nReturn an array of given shape and type, filled with ones.";
static const char identity_doc[] =
    "identity(n, dtype=float)\n\nReturn an identity matrix of given size and dtype.";
static const char array_doc[] =
    "array(object, [dtype])\n\n"
    "Create an array from something array-like.\n"
    "Valid inputs are numbers, sequences (of sequences, ...) of numbers, NumPy\n"
    "and pebblenum arrays, and objects supporting the buffer protocol.";
static const char matrix_doc[] =
    "matrix(object, [dtype])\n\n"
    "Create an 2-d array from something array-like.\n"
    "Valid inputs are the same as for array(), however the input is promoted to 2-d.\n"
    "A ``ValueError`` is raised if the input has more than 2 dimensions.";
static const char transpose_doc[] =
    "transpose(a)\n\nReturn a copy of the given array with reversed order of dimensions.";
static const char dot_doc[] =
    "dot(a, b)\n\n"
    "Return the dot product of two arrays.\n\n"
    "For 2-d arrays, the dot product is equivalent to matrix multiplication; for 1-d\n"
    "arrays, to a scalar product of vectors.  In the general case, it is equivalent\n"
    "to a sum over the last axis of a and the second-to-last of b, e.g.::\n\n"
    "    dot(a, b)[i,j,k,m] = sum(a[i,j,:] * b[k,:,m])";
static const char binary_ufunc_doc[] =
    "Operates elementwise on two arrays, returns an array of the same shape.";
static const char unary_ufunc_doc[] =
    "Operates elementwise on an array, returns an array of the same shape.";

// ---------------------------------------------------------------------------
// Factory functions

// Converter for the optional element-type argument: only the built-in types
// themselves, or None for float.
static int dtype_converter(PyObject *obj, void *out) {
    Dtype *dtype = static_cast<Dtype *>(out);
    if (obj == Py_None || obj == reinterpret_cast<PyObject *>(&PyFloat_Type)) *dtype = DOUBLE;
    else if (obj == reinterpret_cast<PyObject *>(&PyLong_Type)) *dtype = LONG;
    else if (obj == reinterpret_cast<PyObject *>(&PyComplex_Type)) *dtype = COMPLEX;
    else {
        PyErr_SetString(PyExc_TypeError, "Invalid dtype.");
        return 0;
    }
    return 1;
}

template <typename T>
static PyObject *filled(int ndim, const size_t *shape, int value) {
    size_t size;
    PyObject *result = Array<T>::make(ndim, shape, &size);
    if (!result) return nullptr;
    T *x = data_of<T>(result);
    for (size_t i = 0; i < size; ++i) x[i] = T(value);
    return result;
}

template <typename T>
static PyObject *identity(size_t n) {
    const size_t shape[2] = {n, n};
    size_t size;
    PyObject *result = Array<T>::make(2, shape, &size);
    if (!result) return nullptr;
    T *x = data_of<T>(result);
    for (size_t i = 0; i < size; ++i) x[i] = T(0);
    for (size_t i = 0; i < n; ++i) x[i * (n + 1)] = T(1);
    return result;
}

using Filled = PyObject *(*)(int, const size_t *, int);
static const Filled filled_dtable[3] = {filled<long>, filled<double>, filled<Complex>};

using Identity = PyObject *(*)(size_t);
static const Identity identity_dtable[3] = {identity<long>, identity<double>, identity<Complex>};

static PyObject *fill(PyObject *args, int value) {
    PyObject *shape_obj;
    Dtype dtype = DOUBLE;
    if (!PyArg_ParseTuple(args, "O|O&", &shape_obj, dtype_converter, &dtype)) return nullptr;
    size_t shape[max_ndim];
    int ndim = load_index_seq_as_ulong(shape_obj, shape, max_ndim, "Negative dimensions are not allowed.");
    if (ndim < 0) return nullptr;
    return filled_dtable[dtype](ndim, shape, value);
}

static PyObject *zeros(PyObject *, PyObject *args) { return fill(args, 0); }

static PyObject *ones(PyObject *, PyObject *args) { return fill(args, 1); }

static PyObject *identity(PyObject *, PyObject *args) {
    long n;
    Dtype dtype = DOUBLE;
    if (!PyArg_ParseTuple(args, "l|O&", &n, dtype_converter, &dtype)) return nullptr;
    if (n < 0) {
        PyErr_SetString(PyExc_ValueError, "Negative dimensions are not allowed.");
        return nullptr;
    }
    return identity_dtable[dtype](size_t(n));
}

static PyObject *from_arraylike(PyObject *args, bool as_matrix) {
    PyObject *in;
    Dtype dtype = NONE;
    // One argument is by far the most common call; parsing it costs more than the rest.
    if (PyTuple_GET_SIZE(args) == 1) in = PyTuple_GET_ITEM(args, 0);
    else if (!PyArg_ParseTuple(args, "O|O&", &in, dtype_converter, &dtype)) return nullptr;
    return array_from_arraylike(in, &dtype, LONG, as_matrix);
}

static PyObject *array(PyObject *, PyObject *args) { return from_arraylike(args, false); }

static PyObject *matrix(PyObject *, PyObject *args) { return from_arraylike(args, true); }

// ---------------------------------------------------------------------------
// Unpickling

// _reconstruct(shape, format, data): accepts only the format code of one of
// this machine's element types, and refuses any other by its name.
static PyObject *reconstruct(PyObject *, PyObject *args) {
    PyObject *shape_obj;
    int format;
    const char *data;
    Py_ssize_t nbytes;
    if (!PyArg_ParseTuple(args, "Ois#", &shape_obj, &format, &data, &nbytes)) return nullptr;
    int dtype = LONG;
    while (dtype < NONE && format_by_dtype[dtype] != format) ++dtype;
    if (dtype == NONE) {
        unsigned code = unsigned(format);
        PyErr_Format(PyExc_TypeError, "Cannot unpickle %s.", format_names[code < 8 ? code : 8]);
        return nullptr;
    }
    size_t shape[max_ndim];
    int ndim = load_index_seq_as_ulong(shape_obj, shape, max_ndim, "Negative dimensions are not allowed.");
    if (ndim < 0) return nullptr;
    return reconstruct_dtable[dtype](ndim, shape, data, nbytes);
}

// ---------------------------------------------------------------------------
// Arithmetic and linear algebra

// The single argument as an array of the element type found in it.
static PyObject *single_arraylike(PyObject *args, Dtype *dtype) {
    PyObject *in;
    if (!PyArg_ParseTuple(args, "O", &in)) return nullptr;
    *dtype = NONE;
    return array_from_arraylike(in, dtype, LONG, false);
}

static PyObject *transpose(PyObject *, PyObject *args) {
    Dtype dtype;
    PyObject *a = single_arraylike(args, &dtype);
    if (!a) return nullptr;
    PyObject *result = transpose_dtable[dtype](a, nullptr);
    Py_DECREF(a);
    return result;
}

// Parsing two arguments costs more than most operations on them; the
// parser only reports a wrong count.
static bool two_arguments(PyObject *args, PyObject **a, PyObject **b) {
    if (PyTuple_GET_SIZE(args) == 2) {
        *a = PyTuple_GET_ITEM(args, 0);
        *b = PyTuple_GET_ITEM(args, 1);
        return true;
    }
    return PyArg_ParseTuple(args, "OO", a, b);
}

static PyObject *dot(PyObject *, PyObject *args) {
    PyObject *a, *b;
    if (!two_arguments(args, &a, &b)) return nullptr;
    return dot_product(a, b);
}

template <template <typename> class Op>
static PyObject *binary_ufunc(PyObject *, PyObject *args) {
    PyObject *a, *b;
    if (!two_arguments(args, &a, &b)) return nullptr;
    return Binary_op<Op>::apply(a, b);
}

using Unary_ufunc = PyObject *(*)(PyObject *);

static PyObject *apply_unary(const Unary_ufunc *operation_dtable, PyObject *args) {
    Dtype dtype;
    PyObject *a = single_arraylike(args, &dtype);
    if (!a) return nullptr;
    PyObject *result = operation_dtable[dtype](a);
    Py_DECREF(a);
    return result;
}

template <template <typename> class Op>
static PyObject *unary_ufunc(PyObject *, PyObject *args) {
    static const Unary_ufunc operation_dtable[3] = {
        apply_unary_ufunc<Op<long>>, apply_unary_ufunc<Op<double>>, apply_unary_ufunc<Op<Complex>>};
    return apply_unary(operation_dtable, args);
}

template <typename Mode>
static PyObject *unary_ufunc_round(PyObject *, PyObject *args) {
    static const Unary_ufunc operation_dtable[3] = {apply_unary_ufunc<Round<Mode, long>>,
                                                    apply_unary_ufunc<Round<Mode, double>>,
                                                    apply_unary_ufunc<Round<Mode, Complex>>};
    return apply_unary(operation_dtable, args);
}

// ---------------------------------------------------------------------------
// The module function table

PyMethodDef functions[] = {
    {"_reconstruct", reconstruct, METH_VARARGS, nullptr},
    {"zeros", zeros, METH_VARARGS, zeros_doc},
    {"ones", ones, METH_VARARGS, ones_doc},
    {"identity", identity, METH_VARARGS, identity_doc},
    {"array", array, METH_VARARGS, array_doc},
    {"matrix", matrix, METH_VARARGS, matrix_doc},
    {"transpose", transpose, METH_VARARGS, transpose_doc},
    {"dot", dot, METH_VARARGS, dot_doc},
    {"add", binary_ufunc<Add>, METH_VARARGS, binary_ufunc_doc},
    {"subtract", binary_ufunc<Subtract>, METH_VARARGS, binary_ufunc_doc},
    {"multiply", binary_ufunc<Multiply>, METH_VARARGS, binary_ufunc_doc},
    {"divide", binary_ufunc<True_divide>, METH_VARARGS, binary_ufunc_doc},
    {"remainder", binary_ufunc<Remainder>, METH_VARARGS, binary_ufunc_doc},
    {"floor_divide", binary_ufunc<Floor_divide>, METH_VARARGS, binary_ufunc_doc},
    {"negative", unary_ufunc<Negative>, METH_VARARGS, unary_ufunc_doc},
    {"abs", unary_ufunc<Absolute>, METH_VARARGS, unary_ufunc_doc},
    {"absolute", unary_ufunc<Absolute>, METH_VARARGS, unary_ufunc_doc},
    {"conjugate", unary_ufunc<Conjugate>, METH_VARARGS, unary_ufunc_doc},
    {"round", unary_ufunc_round<Nearest>, METH_VARARGS, unary_ufunc_doc},
    {"floor", unary_ufunc_round<Floor>, METH_VARARGS, unary_ufunc_doc},
    {"ceil", unary_ufunc_round<Ceil>, METH_VARARGS, unary_ufunc_doc},
    {nullptr, nullptr, 0, nullptr},
};
