// Elementwise arithmetic: the binary and unary operations of arrays.
#pragma once

#include "array.h"
#include "dtype_table.h"
#include "elements.h"
#include "walk.h"

#include <initializer_list>

// A binary kernel walks both operands by their hops (signed, in elements) and
// writes the ndim-dimensional result of the given shape in row-major order.
using Binary_kernel = PyObject *(*)(int ndim, const size_t *shape, PyObject *a, const long *hops_a, PyObject *b,
                                    const long *hops_b);

// Binary_op<Op> and apply_unary_ufunc<Op<T>> take the element operations
// of elements.h (Add, Subtract, ..., Negative, Round, Sqrt).
template <template <typename> class Op>
struct Binary_op {
    static PyObject *apply(PyObject *a, PyObject *b);
    static const Dtype_table<Binary_kernel> dtable;
    template <typename T>
    static PyObject *ufunc(int ndim, const size_t *shape, PyObject *a, const long *hops_a, PyObject *b,
                           const long *hops_b);
};

// Brings a and b (any two objects) to a common element type, broadcasts them
// and runs the kernel of that type.
PyObject *apply_binary_ufunc(const Dtype_table<Binary_kernel> &dtable, PyObject *a, PyObject *b);

// a must be an array of the operation's element type.
template <typename Op> PyObject *apply_unary_ufunc(PyObject *a);

// minimum(maximum(a, lo), hi) of any three objects, broadcast together.
PyObject *clip_between(PyObject *a, PyObject *lo, PyObject *hi);

// ---------------------------------------------------------------------------
// Broadcasting of up to three operands over their leading dimensions, for
// the operations whose elements are vectors or matrices as well.

// The broadcast shape and, for each operand, the hop of its pointer (in
// elements) after a step along each dimension, once the dimensions inside
// have run through.
struct Stacked {
    int ndim;
    size_t shape[max_ndim];
    long hops[3][max_ndim];
};

// Sets the ValueError of operands (two or three arrays) that do not broadcast.
PyObject *broadcast_error(int count, PyObject *const *operands);

// The stacks of arrays a and b broadcast: the last cores[i] dimensions of
// operand i make one unit of units[i] elements, and the dimensions before
// them broadcast into s, whose shape goes on with tail, the extents of a
// unit of the result.  False with the ValueError set when they do not
// broadcast.
bool broadcast_stacks(PyObject *a, PyObject *b, const int (&cores)[2], const size_t (&units)[2],
                      std::initializer_list<size_t> tail, Stacked &s);

// Calls step(p) at every position of the broadcast shape in row-major order,
// p[i] pointing at operand i's unit there, until a step fails (returns true);
// false then.  The shape has no zero extent.
template <int count, typename T, typename Step>
inline bool walk_stacked(const Stacked &s, const T *const *start, Step &step) {
    const T *p[count];
    for (int i = 0; i < count; ++i) p[i] = start[i];
    if (s.ndim == 0) return !step(p);
    const long *hops[count];
    for (int i = 0; i < count; ++i) hops[i] = s.hops[i];
    return walk_hops<count>(s.ndim, s.shape, p, hops, [&] { return !step(p); });
}

// The array of T of the broadcast stacks s of a and b, core dimensions after
// those of s, written a unit at a time by step(p) at step.out, which it
// moves on; nullptr where a step fails (and sets the exception).
template <typename T, typename Step>
inline PyObject *stacked_result(PyObject *a, PyObject *b, const Stacked &s, int core, Step step) {
    size_t size;
    PyObject *result = Array<T>::make(s.ndim + core, s.shape, &size);
    // An empty result may still have huge outer extents: do not walk them.
    if (!result || size == 0) return result;
    const T *data[2] = {data_of<T>(a), data_of<T>(b)};
    step.out = data_of<T>(result);
    if (walk_stacked<2>(s, data, step)) return result;
    Py_DECREF(result);
    return nullptr;
}
