// Arrays made from Python values: numbers, nested sequences, arrays of the
// other element types and buffers; and the shape and index sequences.
#pragma once

#include "array.h"
#include "dtype_table.h"

PyObject *array_from_arraylike(PyObject *in, Dtype *dtype, Dtype min_dtype, bool as_matrix);
int coerce_to_arrays(PyObject **a, PyObject **b, Dtype *dtype);

// call(dtype, a) with in as an array of its element type: an array as it
// is, anything else converted first (to ints at the least).
template <typename Call>
inline PyObject *on_array(PyObject *in, Call call) {
    const Dtype own = dtype_of_array(in);
    if (own != NONE) return call(own, in);
    Dtype dtype = NONE;
    PyObject *a = array_from_arraylike(in, &dtype, LONG, false);
    if (!a) return nullptr;
    PyObject *result = call(dtype, a);
    Py_DECREF(a);
    return result;
}

// call(dtype, a, b) with a and b as arrays of their common element type: two
// arrays of one type go straight to call, other operands are lifted first.
template <typename Call>
inline PyObject *on_common_type(PyObject *a, PyObject *b, Call call) {
    const Dtype own = dtype_of_array(a);
    if (own != NONE && dtype_of_array(b) == own) [[likely]]
        return call(own, a, b);
    Dtype dtype;
    if (coerce_to_arrays(&a, &b, &dtype) < 0) return nullptr;
    PyObject *result = call(dtype, a, b);
    Py_DECREF(a);
    Py_DECREF(b);
    return result;
}

using Convert_array = PyObject *(*)(PyObject *in, int ndim, size_t *shape);
extern const Dtype_table<Dtype_table<Convert_array>> convert_array_dtable;

// The element type of the result: the one asked for, else the higher of the
// one found and min_dtype.
Dtype choose_dtype(Dtype requested, Dtype found, Dtype min_dtype);
PyObject *matrix_not_2d();

int load_index_seq_as_long(PyObject *obj, long *out, int maxlen);
// One entry of a shape or index sequence, through __index__; false on failure.
bool read_index(PyObject *item, long *out);
int load_index_seq_as_ulong(PyObject *obj, size_t *out, int maxlen, const char *errmsg);

// Whether the pending exception must reach the caller as raised (no memory or
// stack, or no Exception at all) rather than be replaced by a conversion's own.
bool must_propagate();
