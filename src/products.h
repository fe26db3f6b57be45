// The dot product and the products it builds on, the matrix product of
// stacks, the cross product, and sums.
#pragma once

#include "array.h"

PyObject *dot_product(PyObject *a, PyObject *b);

// The matrix product of a and b, stacks of matrices broadcasting.
PyObject *matrix_multiply(PyObject *a, PyObject *b);

// The cross product of the 3-vectors along the last axis of a and b.
PyObject *cross_product(PyObject *a, PyObject *b);

// A reduction of all elements of an array, or along one axis: the result's
// shape, and the array read as outer blocks of n rows of inner elements.
struct Along_axis {
    bool all;  // one number: no axis, or the axis of a vector
    int ndim;
    size_t shape[max_ndim];
    size_t outer, n, inner;
};

// Checks the axis (negative ones count from the end) unless all; false with
// ValueError set when it is out of range.
bool along_axis(int ndim, const size_t *shape, bool all, long axis, Along_axis &r);

// The sum of all elements of a (an array-like), or, unless all, along axis.
PyObject *array_sum(PyObject *a, bool all, long axis);
