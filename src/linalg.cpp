// Linear algebra of small arrays: the 2-norm, determinants, inverses and
// solutions of square systems (2x2 to 4x4 by closed formulas, larger ones
// by LU factorisation with partial pivoting), and the outer product.
#include "linalg.h"

#include "arithmetic.h"
#include "construction.h"
#include "dtype_table.h"
#include "elements.h"
#include "functions.h"
#include "hypot.h"
#include "products.h"
#include "reductions.h"
#include "vector_units.h"

#include <bit>
#include <cfloat>
#include <cstdint>

// Raised for singular matrices and for operands that are not stacks of
// square matrices; made once, at the module's initialisation.
static PyObject *LinAlgError = nullptr;

// ---------------------------------------------------------------------------
// The 2-norm, as CPython's math.hypot computes it (hypot.h).

// Calls f with each real number of n elements stride apart: the parts of
// complex ones, ints as floats.
template <typename T, typename F>
static inline void for_each_part(const T *x, size_t n, size_t stride, F f) {
    for (size_t i = 0; i < n; ++i) {
        const T e = x[i * stride];
        if constexpr (is_complex<T>) {
            f(e.real());
            f(e.imag());
        } else {
            f(double(e));
        }
    }
}

// A nonzero fixed_n is the length known at compile time, for which the loops unroll.
template <typename T, size_t fixed_n = 0, bool fused = false>
[[gnu::always_inline]] static inline double norm_of(const T *x, size_t n, size_t stride) {
    if constexpr (fixed_n != 0) n = fixed_n, stride = 1;
    return hypot_of<fused>(n * (is_complex<T> ? 2 : 1), [&](auto f) INTO_UNIT { for_each_part(x, n, stride, f); });
}

// The fused multiply-add shortens the longest chain of the norm by a third:
// it is used where the processor has one and the wider vector units are not
// turned off.  Made with it or without, the norm is the same number.
#if WIDER_UNITS
static bool fused_products = false;

template <typename T, size_t fixed_n>
__attribute__((target("fma"))) static double fused_norm(const T *x, size_t n, size_t stride) {
    return norm_of<T, fixed_n, true>(x, n, stride);
}
#endif

template <typename T, size_t fixed_n = 0>
static inline double norm_on_unit(const T *x, size_t n, size_t stride) {
#if WIDER_UNITS
    if (fused_products) return fused_norm<T, fixed_n>(x, n, stride);
#endif
    return norm_of<T, fixed_n>(x, n, stride);
}

// The norms along one axis: outer blocks of n lanes of inner elements.
template <typename T>
static void norms_along(double *out, const T *x, size_t outer, size_t n, size_t inner) {
    for (size_t o = 0; o < outer; ++o, x += n * inner)
        for (size_t k = 0; k < inner; ++k) *out++ = norm_on_unit(x + k, n, inner);
}

template <typename T>
static PyObject *norm_of_array(PyObject *a, bool all, long axis) {
    Along_axis r;
    if (!along_axis(a, all, axis, r)) return nullptr;
    const T *x = data_of<T>(a);
    if (r.all) return PyFloat_FromDouble(norm_on_unit(x, r.n, 1));
    size_t size;
    PyObject *result = Array<double>::make(r.ndim, r.shape, &size);
    if (!result || size == 0) return result;
    norms_along(data_of<double>(result), x, r.outer, r.n, r.inner);
    return result;
}

// ---------------------------------------------------------------------------
// Closed formulas of 2x2 to 4x4 matrices, in row-major order

template <typename T>
static inline T quotient_of(T x, T y) {
    if constexpr (is_complex<T>) return complex_quotient(x, y);
    else return x / y;
}

// a * d - b * c
template <typename T>
static inline T minor_of(T a, T b, T c, T d) {
    return difference_of(product_of(a, d), product_of(b, c));
}

// a * x - b * y + c * z
template <typename T>
static inline T alternating(T a, T x, T b, T y, T c, T z) {
    return sum_of(difference_of(product_of(a, x), product_of(b, y)), product_of(c, z));
}

// The 2x2 minors of a 4x4 matrix: s of its first two rows, c of its last two.
template <typename T>
struct Minors4 {
    T s[6], c[6];
    explicit Minors4(const T *m) {
        s[0] = minor_of(m[0], m[1], m[4], m[5]);
        s[1] = minor_of(m[0], m[2], m[4], m[6]);
        s[2] = minor_of(m[0], m[3], m[4], m[7]);
        s[3] = minor_of(m[1], m[2], m[5], m[6]);
        s[4] = minor_of(m[1], m[3], m[5], m[7]);
        s[5] = minor_of(m[2], m[3], m[6], m[7]);
        c[0] = minor_of(m[8], m[9], m[12], m[13]);
        c[1] = minor_of(m[8], m[10], m[12], m[14]);
        c[2] = minor_of(m[8], m[11], m[12], m[15]);
        c[3] = minor_of(m[9], m[10], m[13], m[14]);
        c[4] = minor_of(m[9], m[11], m[13], m[15]);
        c[5] = minor_of(m[10], m[11], m[14], m[15]);
    }
    T det() const {
        const T first = alternating(s[0], c[5], s[1], c[4], s[2], c[3]);
        return sum_of(first, alternating(s[3], c[2], s[4], c[1], s[5], c[0]));
    }
};

// The determinant of an n x n matrix, n from 2 to 4.
template <typename T>
static inline T small_det(const T *m, size_t n) {
    if (n == 2) return minor_of(m[0], m[1], m[2], m[3]);
    if (n == 3)
        return alternating(m[0], minor_of(m[4], m[5], m[7], m[8]), m[1], minor_of(m[3], m[5], m[6], m[8]), m[2],
                           minor_of(m[3], m[4], m[6], m[7]));
    return Minors4<T>(m).det();
}

// The adjugate into out, and the determinant.
template <typename T>
static inline T adjugate(const T *m, size_t n, T *__restrict out) {
    if (n == 2) {
        out[0] = m[3];
        out[1] = -m[1];
        out[2] = -m[2];
        out[3] = m[0];
        return minor_of(m[0], m[1], m[2], m[3]);
    }
    if (n == 3) {
        out[0] = minor_of(m[4], m[5], m[7], m[8]);
        out[1] = minor_of(m[2], m[1], m[8], m[7]);
        out[2] = minor_of(m[1], m[2], m[4], m[5]);
        out[3] = minor_of(m[5], m[3], m[8], m[6]);
        out[4] = minor_of(m[0], m[2], m[6], m[8]);
        out[5] = minor_of(m[2], m[0], m[5], m[3]);
        out[6] = minor_of(m[3], m[4], m[6], m[7]);
        out[7] = minor_of(m[1], m[0], m[7], m[6]);
        out[8] = minor_of(m[0], m[1], m[3], m[4]);
        return sum_of(sum_of(product_of(m[0], out[0]), product_of(m[1], out[3])), product_of(m[2], out[6]));
    }
    // Row i of the adjugate is column i of the cofactors: entry j takes the
    // three other columns of row 1, 0, 3 or 2 of m, each times the minor of
    // the last two rows (c) or the first two (s) in the two columns left.
    static constexpr int others[4][3] = {{1, 2, 3}, {0, 2, 3}, {0, 1, 3}, {0, 1, 2}};
    static constexpr int minor_of_rest[4][3] = {{5, 4, 3}, {5, 2, 1}, {4, 2, 0}, {3, 1, 0}};
    static constexpr int row_start[4] = {4, 0, 12, 8};
    const Minors4<T> q(m);
    // Unrolled whole, every index a constant: a loop left rolled costs 15 %.
#pragma GCC unroll 4
    for (int i = 0; i < 4; ++i) {
        const int *k = others[i], *r = minor_of_rest[i];
#pragma GCC unroll 4
        for (int j = 0; j < 4; ++j) {
            const T *row = m + row_start[j], *minors = j < 2 ? q.c : q.s;
            const T cofactor =
                alternating(row[k[0]], minors[r[0]], row[k[1]], minors[r[1]], row[k[2]], minors[r[2]]);
            out[4 * i + j] = (i + j) % 2 ? -cofactor : cofactor;
        }
    }
    return q.det();
}

// The inverse into out; false, with out unspecified, for a singular matrix
// (a determinant of zero).
template <typename T>
static inline bool small_inverse(const T *m, size_t n, T *__restrict out) {
    const T det = adjugate(m, n, out);
    if (det == T(0)) return false;
    // A zero cofactor gets the sign of its zero from the determinant, as 0 / det,
    // not from the order of the products: the inverse of a diagonal matrix of
    // positive elements has no -0.0.
    for (size_t i = 0; i < n * n; ++i) out[i] = quotient_of(sum_of(out[i], T(0)), det);
    return true;
}

// ---------------------------------------------------------------------------
// LU factorisation with partial pivoting, for any size

template <typename T>
static inline double pivot_size(T x) {
    if constexpr (is_complex<T>) return std::fabs(x.real()) + std::fabs(x.imag());
    else return std::fabs(x);
}

// Factors the n x n matrix w in place into L (unit lower, below the
// diagonal) and U, row k swapped with row pivots[k] at step k.  False when a
// pivot is zero (a singular matrix); the factorisation goes on past it.
// Sets *odd to whether the number of swaps is odd.
template <typename T>
static bool lu_factor(T *w, size_t n, size_t *pivots, bool *odd) {
    bool regular = true;
    *odd = false;
    for (size_t k = 0; k < n; ++k) {
        size_t p = k;
        double largest = pivot_size(w[k * n + k]);
        for (size_t i = k + 1; i < n; ++i) {
            const double size = pivot_size(w[i * n + k]);
            if (size > largest) {
                largest = size;
                p = i;
            }
        }
        pivots[k] = p;
        if (p != k) {
            for (size_t j = 0; j < n; ++j) std::swap(w[k * n + j], w[p * n + j]);
            *odd = !*odd;
        }
        const T pivot = w[k * n + k];
        if (pivot == T(0)) {
            regular = false;
            continue;
        }
        const T *row = w + k * n;
        for (size_t i = k + 1; i < n; ++i) {
            T *target = w + i * n;
            const T l = target[k] = quotient_of(target[k], pivot);
            for (size_t j = k + 1; j < n; ++j) target[j] = difference_of(target[j], product_of(l, row[j]));
        }
    }
    return regular;
}

// Solves L U x = P b in place for the columns of x, n rows of k elements
// that hold b on entry.
template <typename T>
static void lu_solve(const T *w, size_t n, const size_t *pivots, T *x, size_t k) {
    for (size_t i = 0; i < n; ++i)
        if (pivots[i] != i)
            for (size_t j = 0; j < k; ++j) std::swap(x[i * k + j], x[pivots[i] * k + j]);
    for (size_t i = 1; i < n; ++i)
        for (size_t l = 0; l < i; ++l)
            for (size_t j = 0; j < k; ++j)
                x[i * k + j] = difference_of(x[i * k + j], product_of(w[i * n + l], x[l * k + j]));
    for (size_t i = n; i-- > 0;) {
        for (size_t l = i + 1; l < n; ++l)
            for (size_t j = 0; j < k; ++j)
                x[i * k + j] = difference_of(x[i * k + j], product_of(w[i * n + l], x[l * k + j]));
        for (size_t j = 0; j < k; ++j) x[i * k + j] = quotient_of(x[i * k + j], w[i * n + i]);
    }
}

// Room for the factorisation of one n x n matrix beyond the closed
// formulas: the factors, then the pivots.
template <typename T>
struct Lu_room {
    T *w = nullptr;
    size_t *pivots = nullptr;
    bool take(size_t n) {
        if (n <= 4) return true;
        void *block = PyMem_Malloc(n * n * sizeof(T) + n * sizeof(size_t));
        if (!block) {
            PyErr_NoMemory();
            return false;
        }
        w = static_cast<T *>(block);
        pivots = reinterpret_cast<size_t *>(w + n * n);
        return true;
    }
    // m's factors into the room; false for a singular m.
    bool factor(const T *m, size_t n, bool *odd) {
        std::memcpy(w, m, n * n * sizeof(T));
        return lu_factor(w, n, pivots, odd);
    }
    ~Lu_room() { PyMem_Free(w); }
};

template <typename T>
static T det_of(const T *m, size_t n, Lu_room<T> &room) {
    if (n == 0) return T(1);
    if (n == 1) return m[0];
    if (n <= 4) return small_det(m, n);
    bool odd;
    if (!room.factor(m, n, &odd)) return T(0);
    T det = room.w[0];
    for (size_t i = 1; i < n; ++i) det = product_of(det, room.w[i * (n + 1)]);
    return odd ? -det : det;
}

// x = inverse(m) b for b of n rows of k elements; false for a singular m.
template <typename T>
static bool solve_of(const T *m, size_t n, const T *b, size_t k, T *__restrict x, Lu_room<T> &room) {
    if (n == 1) {
        if (m[0] == T(0)) return false;
        for (size_t j = 0; j < k; ++j) x[j] = quotient_of(b[j], m[0]);
        return true;
    }
    if (n <= 4) {
        T inverse[16];
        if (!small_inverse(m, n, inverse)) return false;
        for (size_t i = 0; i < n; ++i)
            for (size_t j = 0; j < k; ++j) {
                T sum = product_of(inverse[i * n], b[j]);
                for (size_t l = 1; l < n; ++l) sum = sum_of(sum, product_of(inverse[i * n + l], b[l * k + j]));
                x[i * k + j] = sum;
            }
        return true;
    }
    bool odd;
    if (!room.factor(m, n, &odd)) return false;
    std::memcpy(x, b, n * k * sizeof(T));
    lu_solve(room.w, n, room.pivots, x, k);
    return true;
}

template <typename T>
static bool inverse_of(const T *m, size_t n, T *__restrict out, Lu_room<T> &room) {
    if (n >= 2 && n <= 4) return small_inverse(m, n, out);
    if (n == 1) {
        if (m[0] == T(0)) return false;
        out[0] = quotient_of(T(1), m[0]);
        return true;
    }
    bool odd;
    if (!room.factor(m, n, &odd)) return false;
    fill_elements(out, n * n, T(0));
    for (size_t i = 0; i < n; ++i) out[i * (n + 1)] = T(1);
    lu_solve(room.w, n, room.pivots, out, n);
    return true;
}

// ---------------------------------------------------------------------------
// Stacks of square matrices

static PyObject *singular() {
    PyErr_SetString(LinAlgError, "Singular matrix");
    return nullptr;
}

// The size n of the n x n matrices that a (ndim dimensions) stacks, or -1
// with LinAlgError set.
static long square_size(int ndim, const size_t *shape) {
    if (ndim < 2) {
        PyErr_Format(LinAlgError, "%d-dimensional array given. Array must be at least two-dimensional", ndim);
        return -1;
    }
    if (shape[ndim - 1] != shape[ndim - 2]) {
        PyErr_SetString(LinAlgError, "Last 2 dimensions of the array must be square");
        return -1;
    }
    return long(shape[ndim - 1]);
}

// The size n of the n x n matrices that a stacks, with room taken for their
// factorisation, or -1 with an exception set.
template <typename T>
static long square_stack(PyObject *a, int *ndim, size_t **shape, Lu_room<T> &room) {
    *ndim = ndim_shape(a, shape);
    const long n = square_size(*ndim, *shape);
    return n < 0 || !room.take(size_t(n)) ? -1 : n;
}

// each(m, n, out, room) for every n x n matrix m of the stack a, in order,
// its results into out: one number, or with kept = 2 a whole matrix.  A
// single matrix's one number is returned as a Python number.  each returns
// false for a singular matrix.
template <typename T, typename Each>
static PyObject *each_square_matrix(PyObject *a, int kept, Each each) {
    int ndim;
    size_t *shape;
    Lu_room<T> room;
    const long n = square_stack(a, &ndim, &shape, room);
    if (n < 0) return nullptr;
    const T *m = data_of<T>(a);
    if (ndim == 2 && kept == 0) {
        T r;
        return each(m, size_t(n), &r, room) ? to_python(r) : singular();
    }
    size_t size;
    PyObject *result = Array<T>::make(ndim - 2 + kept, shape, &size);
    if (!result || size == 0) return result;
    T *out = data_of<T>(result);
    const size_t step = size_t(n * n), out_step = kept ? step : 1;
    for (size_t i = 0; i < size; i += out_step, m += step)
        if (!each(m, size_t(n), out + i, room)) {
            Py_DECREF(result);
            return singular();
        }
    return result;
}

template <typename T>
static PyObject *det_of_array(PyObject *a) {
    return each_square_matrix<T>(a, 0, [](const T *m, size_t n, T *out, Lu_room<T> &room) {
        *out = det_of(m, n, room);
        return true;
    });
}

template <typename T>
static PyObject *inverse_of_array(PyObject *a) {
    return each_square_matrix<T>(a, 2, inverse_of<T>);
}

template <typename T>
struct Solve_step {
    T *out;
    size_t n, k;
    Lu_room<T> &room;
    bool operator()(const T *const *p) {
        if (!solve_of(p[0], n, p[1], k, out, room)) {
            singular();
            return true;
        }
        out += n * k;
        return false;
    }
};

static PyObject *core_mismatch(bool vector, size_t given, size_t n) {
    PyErr_Format(PyExc_ValueError,
                 vector ? "solve1: Input operand 1 has a mismatch in its core dimension 0, with gufunc signature "
                          "(m,m),(m)->(m) (size %zu is different from %zu)"
                        : "solve: Input operand 1 has a mismatch in its core dimension 0, with gufunc signature "
                          "(m,m),(m,n)->(m,n) (size %zu is different from %zu)",
                 given, n);
    return nullptr;
}

// b is a vector when it has one dimension, else a stack of matrices, whose
// leading dimensions broadcast with a's.
template <typename T>
static PyObject *solve_arrays(PyObject *a, PyObject *b) {
    size_t *shape_a, *shape_b;
    const int p = ndim_shape(a, &shape_a), q = ndim_shape(b, &shape_b);
    const long n = square_size(p, shape_a);
    if (n < 0) return nullptr;
    if (q == 0) {
        PyErr_SetString(PyExc_ValueError, "solve: Input operand 1 does not have enough dimensions (has 0, gufunc "
                                          "core with signature (m,m),(m,n)->(m,n) requires 2)");
        return nullptr;
    }
    const bool vector = q == 1;
    const int core = vector ? 1 : 2;
    const size_t rows = shape_b[q - core], k = vector ? 1 : shape_b[q - 1];
    if (rows != size_t(n)) return core_mismatch(vector, rows, size_t(n));
    Stacked s;
    if (!broadcast_stacks(a, b, {2, core}, {size_t(n * n), size_t(n) * k}, {size_t(n), k}, s)) return nullptr;
    Lu_room<T> room;
    if (!room.take(size_t(n))) return nullptr;
    return stacked_result<T>(a, b, s, core, Solve_step<T>{nullptr, size_t(n), k, room});
}

// ---------------------------------------------------------------------------
// Operands: ints become floats, as NumPy's linalg takes them

using Unary = PyObject *(*)(PyObject *);
using Binary = PyObject *(*)(PyObject *, PyObject *);

static const Unary det_dtable[2] = {det_of_array<double>, det_of_array<Complex>};
static const Unary inverse_dtable[2] = {inverse_of_array<double>, inverse_of_array<Complex>};
static const Binary solve_dtable[2] = {solve_arrays<double>, solve_arrays<Complex>};

static PyObject *apply_inexact(const Unary *dtable, PyObject *in) {
    Dtype dtype = NONE;
    PyObject *a = array_from_arraylike(in, &dtype, DOUBLE, false);
    if (!a) return nullptr;
    PyObject *result = dtable[dtype - DOUBLE](a);
    Py_DECREF(a);
    return result;
}

// ---------------------------------------------------------------------------
// The functions

FUNCTION_NAME(norm);
FUNCTION_NAME(det);
FUNCTION_NAME(inv);
FUNCTION_NAME(solve);
FUNCTION_NAME(outer);

static constexpr auto norm_dtable = dtype_table([]<typename T>() { return norm_of_array<T>; });

static PyObject *norm(PyObject *, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    if (!accepted<norm_name, 1, 2>(nargs, kwnames)) return nullptr;
    PyObject *in = args[0];
    const bool all = nargs < 2 || args[1] == Py_None;
    if (all && Array<double>::check_exact(in) && is_vector(in)) [[likely]] {
        const double *x = vector_data<double>(in);
        const size_t n = size_t(shape_code(in));
        if (n == 3) return PyFloat_FromDouble(norm_on_unit<double, 3>(x, 3, 1));
        return PyFloat_FromDouble(norm_on_unit(x, n, 1));
    }
    bool whole;
    long axis = 0;
    if (nargs > 1 && !read_axis(args[1], &whole, &axis)) return nullptr;
    return on_array(in, [&](Dtype dtype, PyObject *a) { return norm_dtable[dtype](a, all, axis); });
}

// The size n of a float n x n matrix of n from 2 to 4, the common operand of
// det and inv, read in place; 0 for any other operand.
static inline size_t small_float_matrix(PyObject *a) {
    if (!Array<double>::check_exact(a) || !is_matrix(a)) return 0;
    const size_t *shape = matrix_shape(a);
    const size_t n = shape[0];
    return n == shape[1] && n - 2 <= 2 ? n : 0;
}

static PyObject *det(PyObject *, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    if (!accepted<det_name, 1>(nargs, kwnames)) return nullptr;
    // Each size with its formula inlined.
    switch (small_float_matrix(args[0])) {
    case 2: return PyFloat_FromDouble(small_det(matrix_data<double>(args[0]), 2));
    case 3: return PyFloat_FromDouble(small_det(matrix_data<double>(args[0]), 3));
    case 4: return PyFloat_FromDouble(small_det(matrix_data<double>(args[0]), 4));
    }
    return apply_inexact(det_dtable, args[0]);
}

template <size_t n>
static inline PyObject *small_float_inverse(PyObject *a) {
    const size_t shape[2] = {n, n};
    PyObject *result = make_of_shape<double>(2, shape, n * n);
    if (!result) return nullptr;
    if (small_inverse(matrix_data<double>(a), n, matrix_data<double>(result))) return result;
    Py_DECREF(result);
    return singular();
}

static PyObject *inv(PyObject *, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    if (!accepted<inv_name, 1>(nargs, kwnames)) return nullptr;
    switch (small_float_matrix(args[0])) {
    case 2: return small_float_inverse<2>(args[0]);
    case 3: return small_float_inverse<3>(args[0]);
    case 4: return small_float_inverse<4>(args[0]);
    }
    return apply_inexact(inverse_dtable, args[0]);
}

static PyObject *solve(PyObject *, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    if (!accepted<solve_name, 2>(nargs, kwnames)) return nullptr;
    PyObject *a = args[0], *b = args[1];
    Dtype dtype;
    if (coerce_to_arrays(&a, &b, &dtype) < 0) return nullptr;
    Ref ra(a), rb(b);
    if (dtype == LONG) {
        ra.reset(convert_array_dtable[DOUBLE][LONG](a, -1, nullptr));
        rb.reset(ra ? convert_array_dtable[DOUBLE][LONG](b, -1, nullptr) : nullptr);
        if (!rb) return nullptr;
        dtype = DOUBLE;
    }
    return solve_dtable[dtype - DOUBLE](ra.get(), rb.get());
}

// ---------------------------------------------------------------------------
// The outer product: both operands flattened

template <typename T>
static PyObject *outer_of(PyObject *a, PyObject *b) {
    size_t *shape_a, *shape_b;
    const int ndim_a = ndim_shape(a, &shape_a), ndim_b = ndim_shape(b, &shape_b);
    const size_t m = calc_size(ndim_a, shape_a), n = calc_size(ndim_b, shape_b);
    const size_t result_shape[2] = {m, n};
    size_t size;
    PyObject *result = Array<T>::make(2, result_shape, &size);
    if (!result || size == 0) return result;
    const T *x = data_of<T>(a), *y = data_of<T>(b);
    T *out = data_of<T>(result);
    for (size_t i = 0; i < m; ++i)
        for (size_t j = 0; j < n; ++j) *out++ = product_of(x[i], y[j]);
    return result;
}

static constexpr auto outer_dtable = dtype_table([]<typename T>() { return outer_of<T>; });

PyObject *outer(PyObject *, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    if (!accepted<outer_name, 2>(nargs, kwnames)) return nullptr;
    PyObject *a = args[0], *b = args[1];
    const Dtype da = dtype_of_array(a);
    if (da != NONE && dtype_of_array(b) == da) [[likely]]
        return outer_dtable[da](a, b);
    Dtype dtype;
    if (coerce_to_arrays(&a, &b, &dtype) < 0) return nullptr;
    PyObject *result = outer_dtable[dtype](a, b);
    Py_DECREF(a);
    Py_DECREF(b);
    return result;
}

const char outer_doc[] =
    "outer($module, a, b, /)\n--\n\n"
    "Return the outer product of a and b, both flattened: result[i, j] is\n"
    "a.flat[i] * b.flat[j].";

// ---------------------------------------------------------------------------
// The submodule

static const char norm_doc[] =
    "norm($module, a, axis=None, /)\n--\n\n"
    "Return the 2-norm of a vector, the Frobenius norm of a matrix (that of all\n"
    "elements of a), or the 2-norms along an axis.\n\n"
    "The norm is a float, computed as math.hypot computes it: correctly rounded in\n"
    "all but rare cases, without overflow or underflow on the way.  Complex\n"
    "elements count by their absolute values.";
static const char det_doc[] =
    "det($module, a, /)\n--\n\n"
    "Return the determinant of a square matrix, or the determinants of a stack of\n"
    "them (..., M, M).  Integer elements are taken as floats.";
static const char inv_doc[] =
    "inv($module, a, /)\n--\n\n"
    "Return the inverse of a square matrix, or the inverses of a stack of them.\n"
    "A singular matrix raises LinAlgError.";
static const char solve_doc[] =
    "solve($module, a, b, /)\n--\n\n"
    "Return x such that a @ x == b, for a square matrix a (or a stack of them).\n"
    "b is a vector if it has one dimension, else a matrix (or a stack of them,\n"
    "broadcast with a's).  A singular matrix raises LinAlgError.";
static const char linalg_doc[] =
    "Linear algebra of small arrays: norms, determinants, inverses and solutions\n"
    "of linear systems.";
static const char linalg_error_doc[] =
    "Raised by the functions of pebblenum.linalg for singular matrices and for\n"
    "operands that are not square matrices; a ValueError.";

static PyMethodDef linalg_functions[] = {
    {"norm", vectorcall(norm), positional, norm_doc},
    {"det", vectorcall(det), positional, det_doc},
    {"inv", vectorcall(inv), positional, inv_doc},
    {"solve", vectorcall(solve), positional, solve_doc},
    {nullptr, nullptr, 0, nullptr},
};

static PyModuleDef linalg_def = {
    .m_base = PyModuleDef_HEAD_INIT,
    .m_name = "pebblenum.linalg",
    .m_doc = linalg_doc,
    .m_size = -1,
    .m_methods = linalg_functions,
};

static PyObject *linalg_names() {
    return Py_BuildValue("[sssss]", "norm", "det", "inv", "solve", "LinAlgError");
}

int add_linalg_module(PyObject *parent) {
#if WIDER_UNITS
    fused_products = unit_in_use != BASELINE && __builtin_cpu_supports("fma");
#endif
    if (!LinAlgError) {
        LinAlgError = PyErr_NewExceptionWithDoc("pebblenum.linalg.LinAlgError", linalg_error_doc, PyExc_ValueError,
                                                nullptr);
        if (!LinAlgError) return -1;
    }
    Ref module(PyModule_Create(&linalg_def));
    if (!module || PyModule_AddObjectRef(module.get(), "LinAlgError", LinAlgError) < 0) return -1;
    Ref names(linalg_names());
    if (!names || PyModule_AddObjectRef(module.get(), "__all__", names.get()) < 0) return -1;
    // A spec of its own, which importlib.util.find_spec returns (a module of
    // none raises there), and its parent as its package.
    Ref machinery(PyImport_ImportModule("importlib.machinery"));
    Ref spec(machinery ? PyObject_CallMethod(machinery.get(), "ModuleSpec", "sO", "pebblenum.linalg", Py_None)
                       : nullptr);
    if (!spec || PyModule_AddObjectRef(module.get(), "__spec__", spec.get()) < 0 ||
        PyModule_AddStringConstant(module.get(), "__package__", "pebblenum") < 0)
        return -1;
    // As the import system would have it for a submodule: found in
    // sys.modules by import statements and by pickle, an attribute of its parent.
    if (PyDict_SetItemString(PyImport_GetModuleDict(), "pebblenum.linalg", module.get()) < 0) return -1;
    return PyModule_AddObjectRef(parent, "linalg", module.get());
}
