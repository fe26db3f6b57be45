// allclose and array_equal: one bool for two whole arrays.
#include "closeness.h"

#include <cmath>

#include "arithmetic.h"
#include "construction.h"
#include "dtype_table.h"
#include "functions.h"

// Both entry points parse their positional arguments, bring the two inputs to one element type
// through on_common_type, and use that type to index a table of template instances that do the
// work. all_close accepts shapes that broadcast together and tests pairs against a Tolerance,
// while all_equal demands identical shapes and compares the data in storage order. Both rest on
// equal, which settles exact matches and, on request, pairs of NaNs.
const char allclose_doc[] =
    "allclose($module, a, b, rtol=1e-05, atol=1e-08, equal_nan=False, /)\n--\n\n"
    "Return whether |a - b| <= atol + rtol * |b| for every pair of elements of\n"
    "a and b broadcast together, as NumPy's allclose.  NaN is close to nothing\n"
    "(to NaN if equal_nan is true); an infinity only to itself.";
const char array_equal_doc[] =
    "array_equal($module, a1, a2, equal_nan=False, /)\n--\n\n"
    "Return whether a1 and a2 have the same shape and equal elements; with\n"
    "equal_nan, NaN equals NaN.";

FUNCTION_NAME(allclose);
FUNCTION_NAME(array_equal);

// The type in which elements of T compare: ints as NumPy compares them
// with floats, as floats.
template <typename T>
using Inexact = std::conditional_t<std::is_same_v<T, long>, double, T>;

static inline bool is_nan(double x) { return std::isnan(x); }
// One NaN part is enough, so under equal_nan two complex NaNs match even if their other parts
// differ.
static inline bool is_nan(Complex x) { return std::isnan(x.real()) || std::isnan(x.imag()); }
static inline bool is_finite(double x) { return std::isfinite(x); }
static inline bool is_finite(Complex x) { return std::isfinite(x.real()) && std::isfinite(x.imag()); }
static inline double magnitude(double x) { return std::fabs(x); }
static inline double magnitude(Complex x) { return std::hypot(x.real(), x.imag()); }

template <typename T>
static inline bool equal(T x, T y, bool equal_nan) {
    // A long has no NaN, so equal_nan plays no part here.
    if constexpr (std::is_same_v<T, long>) return x == y;
    else return x == y || (equal_nan && is_nan(x) && is_nan(y));
}

struct Tolerance {
    double rtol, atol;
    bool equal_nan;
};

template <typename T>
static inline bool close(T a, T b, const Tolerance &tol) {
    // Longs become doubles before the subtraction, which therefore cannot overflow; beyond 2**53
    // neighbouring ints may round to the same double and count as close.
    const Inexact<T> x = cast_element<Inexact<T>>(a), y = cast_element<Inexact<T>>(b);
    // Equal infinities must pass here, since their difference below would be NaN.
    if (equal(x, y, tol.equal_nan)) return true;
    // The tolerance scales with b alone, so swapping the arguments can change the answer. With the
    // defaults, 1000.005 against 1000 gives about 0.005 <= 0.01000001, which is close. Without the
    // finiteness test an infinite y would make the bound infinite and let a finite x pass.
    return is_finite(y) && magnitude(x - y) <= tol.atol + tol.rtol * magnitude(y);
}

// a and b are arrays of T.
template <typename T>
static PyObject *all_close(PyObject *a, PyObject *b, const Tolerance &tol) {
    Stacked s;
    if (!broadcast_stacks(a, b, {0, 0}, {1, 1}, {}, s)) return nullptr;
    // With no pairs to test, the answer is true.
    if (calc_size(s.ndim, s.shape) == 0) Py_RETURN_TRUE;
    const T *const start[2] = {data_of<T>(a), data_of<T>(b)};
    auto far = [&tol](const T *const *p) { return !close(*p[0], *p[1], tol); };
    return PyBool_FromLong(walk_stacked<2>(s, start, far));
}

template <typename T>
static PyObject *all_equal(PyObject *a, PyObject *b, bool equal_nan) {
    // Differing shapes answer False rather than raise, even with equal sizes such as (2, 3) and
    // (3, 2); past this point one size serves both arrays.
    if (!same_shape(a, b)) Py_RETURN_FALSE;
    size_t *shape;
    const int ndim = ndim_shape(a, &shape);
    const size_t size = calc_size(ndim, shape);
    const T *x = data_of<T>(a), *y = data_of<T>(b);
    for (size_t i = 0; i < size; ++i)
        if (!equal(x[i], y[i], equal_nan)) Py_RETURN_FALSE;
    Py_RETURN_TRUE;
}

static constexpr auto all_close_dtable = dtype_table([]<typename T>() { return all_close<T>; });
static constexpr auto all_equal_dtable = dtype_table([]<typename T>() { return all_equal<T>; });

static bool read_tolerance(PyObject *o, double *out) {
    *out = PyFloat_AsDouble(o);
    // -1.0 is also a legitimate value, so only a pending exception marks failure.
    return !(*out == -1.0 && PyErr_Occurred());
}

PyObject *allclose(PyObject *, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    if (!accepted<allclose_name, 2, 5>(nargs, kwnames)) return nullptr;
    // Trailing arguments that are left out keep these defaults.
    Tolerance tol = {1e-05, 1e-08, false};
    if (nargs > 2 && !read_tolerance(args[2], &tol.rtol)) return nullptr;
    if (nargs > 3 && !read_tolerance(args[3], &tol.atol)) return nullptr;
    if (nargs > 4) {
        const int truth = PyObject_IsTrue(args[4]);
        if (truth < 0) return nullptr;
        tol.equal_nan = truth;
    }
    return on_common_type(args[0], args[1], [&tol](Dtype dtype, PyObject *a, PyObject *b) {
        return all_close_dtable[dtype](a, b, tol);
    });
}

PyObject *array_equal(PyObject *, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    if (!accepted<array_equal_name, 2, 3>(nargs, kwnames)) return nullptr;
    const int equal_nan = nargs > 2 ? PyObject_IsTrue(args[2]) : 0;
    // A negative truth value means that the object's own truth test raised.
    if (equal_nan < 0) return nullptr;
    return on_common_type(args[0], args[1], [equal_nan](Dtype dtype, PyObject *a, PyObject *b) {
        return all_equal_dtable[dtype](a, b, equal_nan);
    });
}
