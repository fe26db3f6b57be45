// Arrays made from ranges, fill values and other arrays.
#pragma once

#include "array.h"

// Entry points that functions.cpp lists in the module's function table; each takes its arguments
// in the vectorcall convention and returns null when a call fails.
PyObject *arange(PyObject *, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames);
PyObject *linspace(PyObject *, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames);
PyObject *full(PyObject *, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames);
PyObject *concatenate(PyObject *, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames);
PyObject *stack(PyObject *, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames);

// Without extern these const arrays would be local to each source file, and functions.cpp could
// not name them in its table.
extern const char arange_doc[], linspace_doc[], full_doc[], concatenate_doc[], stack_doc[];
