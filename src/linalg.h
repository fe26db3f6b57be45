// Linear algebra: the submodule pebblenum.linalg (norm, det, inv, solve and
// LinAlgError) and the outer product.
#pragma once

#include "array.h"

// Makes pebblenum.linalg, registers it in sys.modules and sets it as the
// attribute linalg of parent; -1 with an exception set on failure.
int add_linalg_module(PyObject *parent);

// outer(a, b), the products of every element of a by every element of b.
PyObject *outer(PyObject *, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames);
extern const char outer_doc[];
