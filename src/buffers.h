// The buffer protocol both ways: arrays read from other objects' buffers,
// and the read-only view every array gives of its own elements.
#pragma once

#include "array.h"

// An array read from the buffer of in, or null without an exception set
// when that buffer cannot be used, so that in is read as a sequence instead.
PyObject *array_from_buffer(PyObject *in, Dtype *dtype, Dtype min_dtype, bool as_matrix);

template <typename T> int getbuffer(PyObject *self, Py_buffer *view, int flags);
