// Whether two arrays are close or equal as a whole.
#pragma once

#include "array.h"

PyObject *allclose(PyObject *, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames);
PyObject *array_equal(PyObject *, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames);

extern const char allclose_doc[], array_equal_doc[];
