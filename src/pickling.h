// Pickling: __reduce__ of the arrays and the module's _reconstruct.
#pragma once

#include "array.h"

template <typename T> PyObject *reduce(PyObject *self, PyObject *);

// _reconstruct(shape, format, data), the reader of every pickle.
PyObject *reconstruct(PyObject *, PyObject *args);

// Reads the format codes of this machine and finds the module's
// _reconstruct, which every pickle names; false with an exception set.
bool init_pickling(PyObject *module);
