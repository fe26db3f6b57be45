// The operations of vector programs beyond elementwise arithmetic: clip,
// cross, sum and the matrix product of stacks.
#pragma once

#include "array.h"

// minimum(maximum(a, lo), hi), the three broadcast together.
PyObject *clip_between(PyObject *a, PyObject *lo, PyObject *hi);

// The cross product of 3-vectors along the last axis of a and b.
PyObject *cross_product(PyObject *a, PyObject *b);

// The sum of all elements of a (an array-like), or, unless all, along axis.
PyObject *array_sum(PyObject *a, bool all, long axis);

// The matrix product of a and b, stacks of matrices broadcasting.
PyObject *matrix_multiply(PyObject *a, PyObject *b);

// Elementwise maximum, minimum, power and square root.
PyObject *maximum_of(PyObject *a, PyObject *b);
PyObject *minimum_of(PyObject *a, PyObject *b);
PyObject *power_of(PyObject *a, PyObject *b);
PyObject *sqrt_of(PyObject *a);
