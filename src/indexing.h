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

// Whether a key selects by slices, new axes, Ellipsis or fewer integers than
// ndim.  Lists and other sequences are full indices of integers, and so is
// every key that holds a bool: NumPy's boolean indexing is not there.
// A tuple's entries from the first one that may not be an integer.
inline bool tuple_selects(PyObject *key, int ndim, Py_ssize_t first) {
    const Py_ssize_t n = PyTuple_GET_SIZE(key);
    bool found = n < ndim;
    for (Py_ssize_t k = first; k < n; ++k) {
        PyObject *e = PyTuple_GET_ITEM(key, k);
        if (PyLong_CheckExact(e)) continue;
        if (PyBool_Check(e)) return false;
        if (PySlice_Check(e) || e == Py_None || e == Py_Ellipsis) found = true;
    }
    return found;
}

inline bool selects(PyObject *key, int ndim) {
    if (PySlice_Check(key) || key == Py_None || key == Py_Ellipsis) return true;
    if (!PyTuple_Check(key)) return ndim > 1 && !PyBool_Check(key) && !PySequence_Check(key);
    return tuple_selects(key, ndim, 0);
}

// self[key] for a key that selects: a Python number when nothing of the
// result's dimensions is left, else a new array of the same element type.
template <typename T> PyObject *subscript(PyObject *self, PyObject *key);
