// Reductions of all elements or along one axis: sum, prod, min, max,
// argmin, argmax, mean, any, all; and the array methods that are module
// functions with the array as the first argument.
#pragma once

#include "array.h"
#include "functions.h"

// The axis argument: absent or None for all elements, else an integer read
// as CPython reads a C long.  A bool is refused, as NumPy refuses it.
bool read_axis(PyObject *obj, bool *all, long *axis);

// An axis of ndim dimensions made non-negative (negative ones count from the
// end); false with ValueError set when it is out of range.
inline bool axis_in_range(long *axis, int ndim) {
    if (*axis < -ndim || *axis >= ndim) {
        PyErr_Format(PyExc_ValueError, "Axis %ld is out of bounds for array of dimension %d.", *axis, ndim);
        return false;
    }
    if (*axis < 0) *axis += ndim;
    return true;
}

// A reduction of all elements of an array, or along one axis: the result's
// shape, and the array read as outer blocks of n rows of inner elements.
struct Along_axis {
    bool all;  // one number: no axis, or the axis of a vector
    int ndim;
    size_t shape[max_ndim];
    size_t outer, n, inner;
};

// The reduction of array a: checks the axis (negative ones count from the
// end) unless all; false with ValueError set when it is out of range.  Of
// one number, only all and n are set.
inline bool along_axis(PyObject *a, bool all, long axis, Along_axis &r) {
    size_t *shape;
    const int ndim = ndim_shape(a, &shape);
    if (!all) {
        if (!axis_in_range(&axis, ndim)) return false;
        all = ndim == 1;  // the reduction of a vector is one number
    }
    r.all = all;
    if (all) {
        r.n = calc_size(ndim, shape);
        return true;
    }
    r.n = shape[axis];
    r.ndim = 0;
    r.outer = r.inner = 1;
    for (int d = 0; d < ndim; ++d) {
        if (d == axis) continue;
        r.shape[r.ndim++] = shape[d];
        if (d < axis) r.outer *= shape[d];
        else r.inner *= shape[d];
    }
    return true;
}

// The sum of all elements of a (an array-like), or, unless all, along axis.
PyObject *array_sum(PyObject *a, bool all, long axis);

// prod, argmin, argmax and mean, for the module's table (and __all__).
extern PyMethodDef reduction_functions[];
// min, max, any and all, added beside the table and left out of __all__, so
// that a star import never hides the builtins of these names.
extern PyMethodDef builtin_named_functions[];

enum Reduction { SUM, PROD, MIN, MAX, ARGMIN, ARGMAX, MEAN, ANY, ALL };

// The reductions and clip take keywords (METH_FASTCALL | METH_KEYWORDS), as
// NumPy's functions pass them to the methods of arrays that are not theirs.
template <Reduction r, typename T>
PyObject *reduction_method(PyObject *self, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames);
PyObject *clip_method(PyObject *self, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames);
PyObject *dot_method(PyObject *self, PyObject *other);
template <typename T> PyObject *conj_method(PyObject *self, PyObject *);

extern const char *const reduction_method_docs[ALL + 1];
extern const char dot_method_doc[], clip_method_doc[], conj_doc[];

#define REDUCTION_METHOD(name, r, T) \
    {name, vectorcall(reduction_method<r, T>), METH_FASTCALL | METH_KEYWORDS, reduction_method_docs[r]}

// The entries of an array type's method table.
#define FUNCTION_METHODS(T)                                                                     \
    REDUCTION_METHOD("sum", SUM, T), REDUCTION_METHOD("prod", PROD, T), REDUCTION_METHOD("min", MIN, T),       \
        REDUCTION_METHOD("max", MAX, T), REDUCTION_METHOD("argmin", ARGMIN, T),                                \
        REDUCTION_METHOD("argmax", ARGMAX, T), REDUCTION_METHOD("mean", MEAN, T),                              \
        REDUCTION_METHOD("any", ANY, T), REDUCTION_METHOD("all", ALL, T),                                      \
        {"dot", dot_method, METH_O, dot_method_doc}, {"conj", conj_method<T>, METH_NOARGS, conj_doc},          \
        {"clip", vectorcall(clip_method), METH_FASTCALL | METH_KEYWORDS, clip_method_doc}
