// Comparison of arrays: one bool for the whole array, lexicographic like
// tuples, between arrays of any element types and with anything that
// converts to an array.
//
// Equality with a nested tuple of numbers is read in place: a
// tuple probe into a dict keyed by arrays, the commonest comparison with
// anything but an array, then costs no conversion.  The answer is the one the
// conversion to an array of the common element type would give; wherever the
// tuple holds anything that conversion might judge otherwise (a list, a
// subclass, an object with methods of its own, a ragged level) the caller
// takes that conversion instead.  Only exact types are read, so no Python
// code runs and nothing can change under the walk.
#include "comparison.h"

#include <type_traits>

#include "construction.h"
#include "dtype_table.h"
#include "numbers.h"
#include "walk.h"

// ---------------------------------------------------------------------------
// Equality with a nested tuple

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
    level[0] = t;
    return walk_nested(
        ndim, shape,
        [&](int d, size_t i) {
            PyObject *child = PyTuple_GET_ITEM(level[d - 1], Py_ssize_t(i));
            if (!PyTuple_CheckExact(child) || size_t(PyTuple_GET_SIZE(child)) != shape[d]) return false;
            level[d] = child;
            return true;
        },
        [&] { return run(&PyTuple_GET_ITEM(level[ndim - 1], 0), shape[ndim - 1]); },
        [](int, bool) { return true; });
}

template <typename C, typename T>
static bool equal_items(PyObject *t, int ndim, const size_t *shape, const T *x) {
    return walk_runs(t, ndim, shape, [&x](PyObject *const *items, size_t n) {
        for (size_t i = 0; i < n; ++i)
            if (!(lift<C>(x[i]) == exact_number_as<C>(items[i]))) return false;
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
            const Dtype kind = exact_number_kind(items[i], &value);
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

// a is an array of T and t an exact tuple; op is Py_EQ or Py_NE.  The answer
// (Py_True or Py_False, immortal, no new reference) that converting t to an
// array would give, or null with no exception set where only that conversion
// can tell: t holds anything but exact tuples, ints, floats and complex
// numbers, is ragged, or holds an int that no float can hold.
template <typename T>
[[gnu::noinline]] static PyObject *compare_with_tuple(PyObject *a, PyObject *t, int op) {
    const size_t n = size_t(PyTuple_GET_SIZE(t));
    // Small ints against an int vector of their length, the probe of a dict
    // keyed by lattice sites, in one tight pass.
    if constexpr (std::is_same_v<T, long>) {
        if (shape_code(a) == Py_ssize_t(n)) {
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

// ---------------------------------------------------------------------------
// Rich comparison: one bool for the whole array, lexicographic like tuples.

static bool answer_when_equal(int op) { return op == Py_LE || op == Py_EQ || op == Py_GE; }

template <typename T>
static bool compare_data(int op, PyObject *a, PyObject *b, size_t n) {
    const T *x = data_of<T>(a), *y = data_of<T>(b);
    size_t i = 0;
    while (i < n && x[i] == y[i]) ++i;
    if (i == n) return answer_when_equal(op);
    if constexpr (std::is_same_v<T, Complex>) {
        return op == Py_NE;
    } else {
        switch (op) {
        case Py_LT: return x[i] < y[i];
        case Py_LE: return x[i] <= y[i];
        case Py_EQ: return x[i] == y[i];
        case Py_NE: return x[i] != y[i];
        case Py_GT: return x[i] > y[i];
        case Py_GE: return x[i] >= y[i];
        default: return false;
        }
    }
}

// The answer, borrowed, for two arrays of element type T.
template <typename T>
static PyObject *compare_arrays(PyObject *a, PyObject *b, int op) {
    if (op != Py_EQ && op != Py_NE && std::is_same_v<T, Complex>) return Py_NotImplemented;
    if (!same_shape(a, b)) return op == Py_EQ ? Py_False : op == Py_NE ? Py_True : Py_NotImplemented;
    size_t *shape;
    int ndim = ndim_shape(a, &shape);
    return compare_data<T>(op, a, b, calc_size(ndim, shape)) ? Py_True : Py_False;
}

static constexpr auto compare_arrays_dtable = dtype_table([]<typename T>() { return compare_arrays<T>; });

// Kept out of richcompare, so that comparing two arrays of one type needs no
// room for the coerced operands.
[[gnu::noinline]] static PyObject *compare_coerced(PyObject *a, PyObject *b, int op) {
    Dtype dtype;
    if (coerce_to_arrays(&a, &b, &dtype) < 0) return nullptr;
    PyObject *answer = compare_arrays_dtable[dtype](a, b, op);
    Py_DECREF(a);
    Py_DECREF(b);
    return Py_NewRef(answer);
}

// Kept out of richcompare with the other rare cases, so that equality needs
// no room for what they need.
template <typename T>
[[gnu::noinline]] static PyObject *compare_other(PyObject *a, PyObject *b, int op) {
    // A tuple probe into a dict keyed by arrays, first.
    if (PyTuple_CheckExact(b) && (op == Py_EQ || op == Py_NE)) {
        PyObject *answer = compare_with_tuple<T>(a, b, op);
        if (answer) return answer;
    } else {
        if (a == b) return PyBool_FromLong(answer_when_equal(op));
        if (Array<T>::check_exact(b)) return Py_NewRef(compare_arrays<T>(a, b, op));
    }
    return compare_coerced(a, b, op);
}

// a is an array of T; equality with another of its element type, the
// commonest comparison, is settled by the first unequal pair, as in
// compare_data, and vectors of one length need no more.  True and False are
// immortal, returned without a new reference.
template <typename T>
PyObject *richcompare(PyObject *a, PyObject *b, int op) {
    if (a == b || !Array<T>::check_exact(b) || (op != Py_EQ && op != Py_NE)) return compare_other<T>(a, b, op);
    const T *x, *y;
    size_t n;
    const Py_ssize_t code = shape_code(a);
    if (code >= 0 && shape_code(b) == code) {
        x = vector_data<T>(a);
        y = vector_data<T>(b);
        n = size_t(code);
    } else if (code == matrix_code && is_matrix(b)) {
        const size_t *rows_a = matrix_shape(a), *rows_b = matrix_shape(b);
        if (rows_a[0] != rows_b[0] || rows_a[1] != rows_b[1]) {
            if (op == Py_NE) Py_RETURN_TRUE;
            Py_RETURN_FALSE;
        }
        x = matrix_data<T>(a);
        y = matrix_data<T>(b);
        n = rows_a[0] * rows_a[1];
    } else if (same_shape(a, b)) {
        size_t *shape;
        const int ndim = ndim_shape(a, &shape);
        n = calc_size(ndim, shape);
        x = data_of<T>(a);
        y = data_of<T>(b);
    } else {
        if (op == Py_NE) Py_RETURN_TRUE;
        Py_RETURN_FALSE;
    }
    size_t i = 0;
    while (i < n && x[i] == y[i]) ++i;
    if ((i == n) == (op == Py_EQ)) Py_RETURN_TRUE;
    Py_RETURN_FALSE;
}

#define COMPARISON_OF(T) INSTANTIATE(richcompare<T>)
FOR_EACH_ELEMENT_TYPE(COMPARISON_OF)
#undef COMPARISON_OF
