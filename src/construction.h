// Arrays made from Python values: numbers, nested sequences, arrays of the
// other element types and buffers; and the shape and index sequences.
#pragma once

#include "array.h"
#include "dtype_table.h"

PyObject *array_from_arraylike(PyObject *in, Dtype *dtype, Dtype min_dtype, bool as_matrix);
int coerce_to_arrays(PyObject **a, PyObject **b, Dtype *dtype);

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
