// The dot product and the products it builds on, the matrix product of
// stacks, the cross product, and sums.
#pragma once

#include "array.h"

PyObject *dot_product(PyObject *a, PyObject *b);

// The matrix product of a and b, stacks of matrices broadcasting.
PyObject *matrix_multiply(PyObject *a, PyObject *b);

// The cross product of the 3-vectors along the last axis of a and b.
PyObject *cross_product(PyObject *a, PyObject *b);

// The sum of all elements of a (an array-like), or, unless all, along axis.
PyObject *array_sum(PyObject *a, bool all, long axis);
