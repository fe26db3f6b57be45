// Elementwise arithmetic: the binary and unary operations of arrays.
#pragma once

#include "array.h"

// A binary kernel walks both operands by their hops (signed, in elements) and
// writes the ndim-dimensional result of the given shape in row-major order.
using Binary_kernel = PyObject *(*)(int ndim, const size_t *shape, PyObject *a, const long *hops_a, PyObject *b,
                                    const long *hops_b);

// Binary element operations, over the element type (elements.h).
template <typename T> struct Add;
template <typename T> struct Subtract;
template <typename T> struct Multiply;
template <typename T> struct Remainder;
template <typename T> struct Floor_divide;
template <typename T> struct True_divide;

template <template <typename> class Op>
struct Binary_op {
    static PyObject *apply(PyObject *a, PyObject *b);
    static const Binary_kernel dtable[3];
    template <typename T>
    static PyObject *ufunc(int ndim, const size_t *shape, PyObject *a, const long *hops_a, PyObject *b,
                           const long *hops_b);
};

// Brings a and b (any two objects) to a common element type, broadcasts them
// and runs the kernel of that type.
PyObject *apply_binary_ufunc(const Binary_kernel *dtable, PyObject *a, PyObject *b);

// Unary element operations, and the rounding modes of Round.
struct Nearest;
struct Floor;
struct Ceil;
template <typename T> struct Negative;
template <typename T> struct Positive;
template <typename T> struct Absolute;
template <typename T> struct Conjugate;
template <typename Mode, typename T> struct Round;

// a must be an array of the operation's element type.
template <typename Op> PyObject *apply_unary_ufunc(PyObject *a);

template <typename T> PyObject *conjugate(PyObject *self, PyObject *);
