// Equality of an array with a nested tuple of numbers, read in place: a
// tuple probe into a dict keyed by arrays, the commonest comparison with
// anything but an array, then costs no conversion.  The answer is the one the
// conversion to an array of the common element type would give; wherever the
// tuple holds anything that conversion might judge otherwise (a list, a
// subclass, an object with methods of its own, a ragged level) the caller
// takes that conversion instead.  Only exact types are read, so no Python
// code runs and nothing can change under the walk.
#include "tuple_compare.h"

#include <type_traits>


// The lowest element type that the conversion reads x as, trying int, float
// and complex in turn: an int of 64 bits reads as int (its value then in
// *value), a longer one as float when a float can hold it, a float as float,
// a complex as complex.  NONE for anything else, and for an int too large
// for a float, where every attempt of the conversion fails and only it can
// raise its error.
[[gnu::noinline]] static Dtype kind_of_other(PyObject *x, long *value) {
    PyTypeObject *type = Py_TYPE(x);
    if (type == &PyLong_Type) {
        int overflow;
        *value = PyLong_AsLongAndOverflow(x, &overflow);
        if (!overflow) return LONG;
        if (PyLong_AsDouble(x) == -1.0 && PyErr_Occurred()) {
            PyErr_Clear();
            return NONE;
        }
        return DOUBLE;
    }
    if (type == &PyFloat_Type) return DOUBLE;
    if (type == &PyComplex_Type) return COMPLEX;
    return NONE;
}

static inline Dtype kind_of(PyObject *x, long *value) {
    if (read_small_int(x, value)) return LONG;
    // Only this value leaves registers: the loops keep theirs there.
    long other;
    const Dtype kind = kind_of_other(x, &other);
    *value = other;
    return kind;
}

// x, whose kind is C's element type or lower, as the conversion reads it
// (C is double or complex: ints are read by kind_of).
template <typename C>
static C read_item(PyObject *x) {
    if constexpr (std::is_same_v<C, double>) {
        if (PyFloat_CheckExact(x)) return PyFloat_AS_DOUBLE(x);
        long small;
        if (read_small_int(x, &small)) return double(small);
        return PyLong_AsDouble(x);
    } else {
        if (PyComplex_CheckExact(x)) {
            const Py_complex c = PyComplex_AsCComplex(x);
            return C(c.real, c.imag);
        }
        return C(read_item<double>(x), 0.0);
    }
}

// An element of the array lifted to the common type, as the conversion of
// the whole array would lift it.
template <typename C, typename T>
static C lift(T x) {
    if constexpr (std::is_same_v<C, T>) return x;
    else if constexpr (std::is_same_v<C, double>) return double(x);
    else return C(double(x), 0.0);
}

// Calls run(items, length) on each innermost tuple of t in row-major order;
// t nests ndim levels of exact tuples with the lengths in shape, whose
// levels above the innermost are never empty.  False as soon as a level is
// something else or run gives false.
template <typename Run>
[[gnu::always_inline]] static inline bool walk_runs(PyObject *t, int ndim, const size_t *shape, Run run) {
    if (ndim == 1) return run(&PyTuple_GET_ITEM(t, 0), shape[0]);
    PyObject *level[max_ndim];
    size_t next[max_ndim];
    const int innermost = ndim - 1;
    level[0] = t;
    next[0] = 0;
    int d = 0;
    for (;;) {
        if (d == innermost) {
            if (!run(&PyTuple_GET_ITEM(level[d], 0), shape[d])) return false;
            do {
                if (d == 0) return true;
                --d;
            } while (next[d] == shape[d]);
        }
        PyObject *child = PyTuple_GET_ITEM(level[d], Py_ssize_t(next[d]++));
        if (!PyTuple_CheckExact(child) || size_t(PyTuple_GET_SIZE(child)) != shape[d + 1]) return false;
        level[++d] = child;
        next[d] = 0;
    }
}

template <typename C, typename T>
static bool equal_items(PyObject *t, int ndim, const size_t *shape, const T *x) {
    return walk_runs(t, ndim, shape, [&x](PyObject *const *items, size_t n) {
        for (size_t i = 0; i < n; ++i)
            if (!(lift<C>(x[i]) == read_item<C>(items[i]))) return false;
        x += n;
        return true;
    });
}

// The answer for a tuple t of ndim levels with the lengths in shape, which
// the chain of its first items gave.
template <typename T>
[[gnu::always_inline]] static inline PyObject *compare_shaped(PyObject *a, PyObject *t, int ndim, const size_t *shape,
                                                              int op) {
    size_t *own_shape;
    bool same_shape = ndim_shape(a, &own_shape) == ndim;
    for (int d = 0; same_shape && d < ndim; ++d) same_shape = own_shape[d] == shape[d];
    // Every item is read before any answer: an item the conversion refuses
    // makes the comparison raise, whatever the shapes.  Ints are compared
    // with the elements of an int array on the way, which settles the
    // commonest case in one pass.
    const T *x = data_of<T>(a);
    size_t k = 0;
    bool equal_ints = same_shape;
    Dtype common = Dtype_of<T>::value;
    const bool readable = walk_runs(t, ndim, shape, [&](PyObject *const *items, size_t n) {
        for (size_t i = 0; i < n; ++i, ++k) {
            long value;
            const Dtype kind = kind_of(items[i], &value);
            if (kind == NONE) return false;
            if (kind > common) common = kind;
            if constexpr (std::is_same_v<T, long>) equal_ints = equal_ints && (kind != LONG || value == x[k]);
        }
        return true;
    });
    if (!readable) return nullptr;
    bool equal = same_shape;
    if (equal) {
        if constexpr (std::is_same_v<T, long>)
            if (common == LONG) equal = equal_ints;
        if constexpr (!std::is_same_v<T, Complex>)
            if (common == DOUBLE) equal = equal_items<double>(t, ndim, shape, x);
        if (common == COMPLEX) equal = equal_items<Complex>(t, ndim, shape, x);
    }
    return equal == (op == Py_EQ) ? Py_True : Py_False;
}

template <typename T>
[[gnu::noinline]] static PyObject *compare_nested(PyObject *a, PyObject *t, int op) {
    // The shape, from the chain of first items, as the conversion finds it.
    size_t shape[max_ndim];
    int ndim = 0;
    for (PyObject *level = t;;) {
        const size_t n = size_t(PyTuple_GET_SIZE(level));
        shape[ndim++] = n;
        if (n == 0) break;
        PyObject *first = PyTuple_GET_ITEM(level, 0);
        if (!PyTuple_CheckExact(first)) break;
        if (ndim == max_ndim) return nullptr;
        level = first;
    }
    return compare_shaped<T>(a, t, ndim, shape, op);
}

template <typename T>
PyObject *compare_with_tuple(PyObject *a, PyObject *t, int op) {
    const size_t n = size_t(PyTuple_GET_SIZE(t));
    // Small ints against an int vector of their length, the probe of a dict
    // keyed by lattice sites, in one tight pass.
    if constexpr (std::is_same_v<T, long>) {
        if (Py_SIZE(a) == Py_ssize_t(n)) {
            const long *x = vector_data<long>(a);
            bool equal = true;
            size_t i = 0;
            for (long value; i < n && read_small_int(PyTuple_GET_ITEM(t, Py_ssize_t(i)), &value); ++i)
                equal &= value == x[i];
            if (i == n) return equal == (op == Py_EQ) ? Py_True : Py_False;
        }
    }
    // A flat tuple, the commonest probe, needs none of the walk's stacks.
    if (n == 0 || !PyTuple_CheckExact(PyTuple_GET_ITEM(t, 0))) return compare_shaped<T>(a, t, 1, &n, op);
    return compare_nested<T>(a, t, op);
}

template PyObject *compare_with_tuple<long>(PyObject *, PyObject *, int);
template PyObject *compare_with_tuple<double>(PyObject *, PyObject *, int);
template PyObject *compare_with_tuple<Complex>(PyObject *, PyObject *, int);
