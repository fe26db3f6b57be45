// Comparison of arrays with arrays, tuples and anything array-like.
#pragma once

#include "array.h"

// a is an array of T; b anything.
template <typename T> PyObject *richcompare(PyObject *a, PyObject *b, int op);
