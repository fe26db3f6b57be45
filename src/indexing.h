// Subscription: integers, slices, Ellipsis and new axes.
#pragma once

#include "array.h"

// The position that idx names along axis d of the given length, or -1.
inline long position_along_axis(long idx, size_t length, int d) {
    long j = idx < 0 ? idx + long(length) : idx;
    if (j < 0 || j >= long(length)) [[unlikely]] {
        PyErr_Format(PyExc_IndexError, "Index %ld out of range (-%lu <= index < %lu) in dimension %d.", idx, length,
                     length, d);
        return -1;
    }
    return j;
}

// The row-major position of the element at these indices, one per
// dimension, or -1.
inline long flat_position(int ndim, const size_t *shape, const long *indices) {
    long flat = 0;
    for (int d = 0; d < ndim; ++d) {
        long j = position_along_axis(indices[d], shape[d], d);
        if (j < 0) return -1;
        flat = flat * long(shape[d]) + j;
    }
    return flat;
}

// self[key] for the keys that the subscript slot does not answer in place:
// a Python number, or a new array of the same element type.
template <typename T> PyObject *subscript(PyObject *self, PyObject *key);
