// Subscription and iteration: len(), a[key] for keys of integers, slices,
// Ellipsis and new axes, and the iterator along the first axis.
#pragma once

#include "array.h"

Py_ssize_t len(PyObject *self);
// IndexError for a full index of another number of integers than ndim; false.
bool wrong_index_count();
// a[i] through the sequence protocol, i made non-negative by the caller.
template <typename T> PyObject *seq_getitem(PyObject *self, Py_ssize_t i);
template <typename T> PyObject *getitem(PyObject *self, PyObject *key);
// iter(a): an iterator over the items along the first axis.
template <typename T> PyObject *iterate(PyObject *array);

// Readies the iterator types; false with an exception set.
bool ready_iterator_types();
