// The dot product and the products it builds on, the matrix product of
// stacks, the cross product; and the sum in index order that every sum of
// products and of elements takes.
#pragma once

#include "array.h"
#include "elements.h"
#include "vector_units.h"

// Every sum of products or of elements adds its terms one after the other
// in index order, starting from the first: whatever the algorithm, the
// results are the same bits, and a lone -0.0 term stays -0.0 (0 + -0.0
// would be +0.0).  term(from) + ... + term(n - 1) is added to sum; from the
// first term, n >= 1.
template <typename T, typename Term>
INTO_UNIT static inline T sum_in_index_order(T sum, size_t from, size_t n, Term term) {
    for (size_t i = from; i < n; ++i) sum = sum_of(sum, term(i));
    return sum;
}

template <typename Term>
INTO_UNIT static inline auto sum_in_index_order(size_t n, Term term) {
    return sum_in_index_order(term(0), 1, n, term);
}

PyObject *dot_product(PyObject *a, PyObject *b);

// The matrix product of a and b, stacks of matrices broadcasting.
PyObject *matrix_multiply(PyObject *a, PyObject *b);

// The cross product of the 3-vectors along the last axis of a and b.
PyObject *cross_product(PyObject *a, PyObject *b);
