// clip, cross, sum and the matrix product of stacks.
#include "operations.h"

#include "arithmetic.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <type_traits>

using Complex = std::complex<double>;

template <typename T>
static constexpr bool is_complex = std::is_same_v<T, Complex>;

static constexpr double inf = std::numeric_limits<double>::infinity();

// ---------------------------------------------------------------------------
// Element arithmetic

static inline unsigned long bits(long x) { return static_cast<unsigned long>(x); }

static inline double unit_if_inf(double v) { return std::copysign(std::isinf(v) ? 1.0 : 0.0, v); }

static inline double zero_if_nan(double v) { return std::isnan(v) ? std::copysign(0.0, v) : v; }

static Complex complex_product(Complex x, Complex y) {
    double a = x.real(), b = x.imag(), c = y.real(), d = y.imag();
    double ac = a * c, bd = b * d, ad = a * d, bc = b * c;
    double re = ac - bd, im = ad + bc;
    if (!(std::isnan(re) && std::isnan(im))) return Complex(re, im);
    bool recompute = false;
    if (std::isinf(a) || std::isinf(b)) {
        a = unit_if_inf(a);
        b = unit_if_inf(b);
        c = zero_if_nan(c);
        d = zero_if_nan(d);
        recompute = true;
    }
    if (std::isinf(c) || std::isinf(d)) {
        c = unit_if_inf(c);
        d = unit_if_inf(d);
        a = zero_if_nan(a);
        b = zero_if_nan(b);
        recompute = true;
    }
    if (!recompute && (std::isinf(ac) || std::isinf(bd) || std::isinf(ad) || std::isinf(bc))) {
        a = zero_if_nan(a);
        b = zero_if_nan(b);
        c = zero_if_nan(c);
        d = zero_if_nan(d);
        recompute = true;
    }
    if (!recompute) return Complex(re, im);
    return Complex(inf * (a * c - b * d), inf * (a * d + b * c));
}

template <typename T>
static inline T added(T x, T y) {
    if constexpr (std::is_same_v<T, long>) return long(bits(x) + bits(y));
    else if constexpr (std::is_same_v<T, double>) return x + y;
    else return T(x.real() + y.real(), x.imag() + y.imag());
}

template <typename T>
static inline T subtracted(T x, T y) {
    if constexpr (std::is_same_v<T, long>) return long(bits(x) - bits(y));
    else if constexpr (std::is_same_v<T, double>) return x - y;
    else return T(x.real() - y.real(), x.imag() - y.imag());
}

template <typename T>
static inline T multiplied(T x, T y) {
    if constexpr (std::is_same_v<T, long>) return long(bits(x) * bits(y));
    else if constexpr (std::is_same_v<T, double>) return x * y;
    else return complex_product(x, y);
}

// Where neither is NaN, x >= y ? x : y, so that of equal values (zeros of
// either sign) the first is kept; else the NaN.  Complex numbers are ordered
// by real part, then imaginary part.
template <typename T>
static inline T larger_of(T x, T y) {
    if constexpr (is_complex<T>) {
        const double xr = x.real(), xi = x.imag(), yr = y.real(), yi = y.imag();
        const bool first = std::isnan(xr) || std::isnan(xi) ||
                           (xr > yr && !std::isnan(yi)) || (xr == yr && xi >= yi);
        return first ? x : y;
    } else {
        return x >= y || x != x ? x : y;
    }
}

template <typename T>
static inline T smaller_of(T x, T y) {
    if constexpr (is_complex<T>) {
        const double xr = x.real(), xi = x.imag(), yr = y.real(), yi = y.imag();
        const bool first = std::isnan(xr) || std::isnan(xi) ||
                           (xr < yr && !std::isnan(yi)) || (xr == yr && xi <= yi);
        return first ? x : y;
    } else {
        return x <= y || x != x ? x : y;
    }
}

template <typename T>
static inline T clamped(T x, T lo, T hi) { return smaller_of(larger_of(x, lo), hi); }

template <typename T, typename U>
static inline T lifted(U x) {
    if constexpr (std::is_same_v<T, U>) return x;
    else if constexpr (is_complex<T>) return T(double(x), 0.0);
    else return T(x);
}

static inline unsigned long wrapping_power(unsigned long base, unsigned long exponent) {
    unsigned long r = 1;
    for (; exponent; exponent >>= 1) {
        if (exponent & 1) r *= base;
        base *= base;
    }
    return r;
}

// NumPy's complex power takes the plain product and Smith's quotient: the
// recovery of infinities in complex_product would change its results.
static inline Complex plain_product(Complex x, Complex y) {
    return Complex(x.real() * y.real() - x.imag() * y.imag(), x.real() * y.imag() + x.imag() * y.real());
}

// 1 / y, with the zeros of the dividend's imaginary part kept in the
// formula: they turn infinities into NaNs.
static Complex reciprocal(Complex y) {
    const double br = y.real(), bi = y.imag(), abs_br = std::fabs(br), abs_bi = std::fabs(bi);
    if (abs_br >= abs_bi) {
        if (abs_br == 0.0 && abs_bi == 0.0) return Complex(1.0 / abs_br, 0.0 / abs_bi);
        const double rat = bi / br, scl = 1.0 / (br + bi * rat);
        return Complex((1.0 + 0.0 * rat) * scl, (0.0 - 1.0 * rat) * scl);
    }
    const double rat = br / bi, scl = 1.0 / (bi + br * rat);
    return Complex((1.0 * rat + 0.0) * scl, (0.0 * rat - 1.0) * scl);
}

// As NumPy: a zero exponent gives 1 and a zero base 0 or NaN; an integral
// exponent below 100 in magnitude is taken by repeated squaring; any other
// by C's cpow.
static Complex complex_power(Complex a, Complex b) {
    const double br = b.real(), bi = b.imag();
    if (br == 0.0 && bi == 0.0) return Complex(1.0, 0.0);
    if (a.real() == 0.0 && a.imag() == 0.0) {
        if (br > 0.0) return Complex(0.0, 0.0);
        const double nan = std::numeric_limits<double>::quiet_NaN();
        return Complex(nan, nan);
    }
    const long n = truncate_to_long(br);
    if (bi == 0.0 && double(n) == br && n > -100 && n < 100) {
        if (n == 1) return a;
        if (n == 2) return plain_product(a, a);
        if (n == 3) return plain_product(a, plain_product(a, a));
        const unsigned long m = n < 0 ? bits(-n) : bits(n);
        Complex r(1.0, 0.0), p = a;
        for (unsigned long mask = 1;; mask <<= 1) {
            if (m & mask) r = plain_product(r, p);
            if (m < mask << 1) break;
            p = plain_product(p, p);
        }
        return n < 0 ? reciprocal(r) : r;
    }
    return std::pow(a, b);
}

// ---------------------------------------------------------------------------
// Element operations, each in the form of the others: r from x and y, true
// only when it failed with a Python exception set.

template <typename T>
struct Maximum {
    bool operator()(T &r, T x, T y) const {
        r = larger_of(x, y);
        return false;
    }
};

template <typename T>
struct Minimum {
    bool operator()(T &r, T x, T y) const {
        r = smaller_of(x, y);
        return false;
    }
};

// Floats by C's pow, whose results Python's float ** float gives too.
template <typename T>
struct Power {
    bool operator()(T &r, T x, T y) const {
        if constexpr (std::is_same_v<T, long>) {
            if (y < 0) {
                PyErr_SetString(PyExc_ValueError, "Integers to negative integer powers are not allowed.");
                return true;
            }
            r = long(wrapping_power(bits(x), bits(y)));
        } else if constexpr (std::is_same_v<T, double>) {
            r = std::pow(x, y);
        } else {
            r = complex_power(x, y);
        }
        return false;
    }
};

// Integers are read as floats; complex numbers by C's csqrt.
template <typename T>
struct Sqrt {
    using Arg = T;
    using Result = std::conditional_t<is_complex<T>, T, double>;
    static Result apply(T x) {
        if constexpr (is_complex<T>) return std::sqrt(x);
        else return std::sqrt(double(x));
    }
};

using Binary = PyObject *(*)(PyObject *, PyObject *);

// ---------------------------------------------------------------------------
// Broadcasting over leading dimensions

// The broadcast shape of up to three operands and, for each, the hop of its
// pointer (in elements) after a step along each dimension, once the
// dimensions inside have run through.
struct Stacked {
    int ndim;
    size_t shape[max_ndim];
    long hops[3][max_ndim];
};

// Operand i has ndims[i] leading extents at shapes[i], and units[i]
// elements to each position of them.  False when the extents do not
// broadcast.
static bool broadcast_leading(int count, const int *ndims, size_t *const *shapes, const size_t *units, Stacked &s) {
    int ndim = 0;
    for (int i = 0; i < count; ++i)
        if (ndims[i] > ndim) ndim = ndims[i];
    s.ndim = ndim;
    size_t run[3];
    for (int i = 0; i < count; ++i) run[i] = units[i];
    for (int d = ndim - 1; d >= 0; --d) {
        size_t extent[3], n = 1;
        for (int i = 0; i < count; ++i) {
            const int di = d - (ndim - ndims[i]);
            extent[i] = di >= 0 ? shapes[i][di] : 1;
            if (extent[i] != 1) {
                if (n != 1 && n != extent[i]) return false;
                n = extent[i];
            }
        }
        s.shape[d] = n;
        for (int i = 0; i < count; ++i) {
            if (extent[i] == n) {
                s.hops[i][d] = long(run[i]);
                run[i] *= n;
            } else {
                s.hops[i][d] = 0;
            }
        }
    }
    // Ascending, so that the stride of the level below is still unchanged.
    for (int d = 0; d < ndim - 1; ++d)
        for (int i = 0; i < count; ++i)
            s.hops[i][d] = long(bits(s.hops[i][d]) - s.shape[d + 1] * bits(s.hops[i][d + 1]));
    return true;
}

// Calls step(p) at every position of the broadcast shape in row-major order,
// p[i] pointing at operand i's unit there, until a step fails (returns
// true); false then.  The shape has no zero extent.
template <int count, typename T, typename Step>
static inline bool walk_stacked(const Stacked &s, const T *const *start, Step &step) {
    const T *p[count];
    for (int i = 0; i < count; ++i) p[i] = start[i];
    if (s.ndim == 0) return !step(p);
    size_t remaining[max_ndim];
    const int innermost = s.ndim - 1;
    int d = 0;
    remaining[0] = s.shape[0];
    for (;;) {
        if (remaining[d] > 0) {
            --remaining[d];
            if (d < innermost) {
                ++d;
                remaining[d] = s.shape[d];
            } else {
                if (step(p)) return false;
                for (int i = 0; i < count; ++i) p[i] += s.hops[i][d];
            }
        } else {
            if (d == 0) return true;
            --d;
            for (int i = 0; i < count; ++i) p[i] += s.hops[i][d];
        }
    }
}

// Room for 16 extents of up to 20 digits, each after a separator.
using Extents_text = char[max_ndim * 22 + 1];

static void format_extents(Extents_text &out, PyObject *array) {
    size_t *shape;
    int ndim = ndim_shape(array, &shape);
    size_t len = 0;
    out[0] = 0;
    for (int d = 0; d < ndim && len < sizeof out; ++d)
        len += size_t(std::snprintf(out + len, sizeof out - len, d ? ", %zu" : "%zu", shape[d]));
}

static PyObject *broadcast_error(int count, PyObject *const *operands) {
    Extents_text text[3];
    for (int i = 0; i < count; ++i) format_extents(text[i], operands[i]);
    if (count == 2)
        PyErr_Format(PyExc_ValueError, "Operands could not be broadcast together with shapes (%s) and (%s).",
                     text[0], text[1]);
    else
        PyErr_Format(PyExc_ValueError,
                     "Operands could not be broadcast together with shapes (%s), (%s) and (%s).", text[0], text[1],
                     text[2]);
    return nullptr;
}

// ---------------------------------------------------------------------------
// Elementwise operations

template <template <typename> class Op, typename T>
struct Elementwise_step {
    T *out;
    bool operator()(const T *const *p) { return Op<T>()(*out++, *p[0], *p[1]); }
};

// a and b are arrays of T.
template <template <typename> class Op, typename T>
static PyObject *elementwise_arrays(PyObject *a, PyObject *b) {
    PyObject *const operands[2] = {a, b};
    const T *data[2];
    int ndims[2];
    size_t *shapes[2];
    for (int i = 0; i < 2; ++i) {
        ndims[i] = ndim_shape(operands[i], &shapes[i]);
        data[i] = data_of<T>(operands[i]);
    }
    const size_t units[2] = {1, 1};
    Stacked s;
    if (!broadcast_leading(2, ndims, shapes, units, s)) return broadcast_error(2, operands);
    if (s.ndim == 0) {
        T r;
        if (Op<T>()(r, *data[0], *data[1])) return nullptr;
        return to_python(r);
    }
    size_t size;
    PyObject *result = Array<T>::make(s.ndim, s.shape, &size);
    if (!result || size == 0) return result;
    Elementwise_step<Op, T> step{data_of<T>(result)};
    if (!walk_stacked<2>(s, data, step)) Py_CLEAR(result);
    return result;
}

template <template <typename> class Op>
static PyObject *elementwise(PyObject *a, PyObject *b) {
    static const Binary dtable[3] = {elementwise_arrays<Op, long>, elementwise_arrays<Op, double>,
                                     elementwise_arrays<Op, Complex>};
    Dtype dtype;
    if (coerce_to_arrays(&a, &b, &dtype) < 0) return nullptr;
    PyObject *result = dtable[dtype](a, b);
    Py_DECREF(a);
    Py_DECREF(b);
    return result;
}

PyObject *maximum_of(PyObject *a, PyObject *b) { return elementwise<Maximum>(a, b); }
PyObject *minimum_of(PyObject *a, PyObject *b) { return elementwise<Minimum>(a, b); }
PyObject *power_of(PyObject *a, PyObject *b) { return elementwise<Power>(a, b); }

template <typename T>
static PyObject *sqrt_array(PyObject *a) {
    using R = typename Sqrt<T>::Result;
    const T *x = data_of<T>(a);
    if (Py_SIZE(a) == -1) return to_python(Sqrt<T>::apply(*x));
    size_t size;
    PyObject *result = Array<R>::make_like(a, &size);
    if (!result) return nullptr;
    R *out = data_of<R>(result);
    for (size_t i = 0; i < size; ++i) out[i] = Sqrt<T>::apply(x[i]);
    return result;
}

PyObject *sqrt_of(PyObject *in) {
    static PyObject *(*const dtable[3])(PyObject *) = {sqrt_array<long>, sqrt_array<double>, sqrt_array<Complex>};
    const Dtype own = dtype_of_array(in);
    if (own != NONE) return dtable[own](in);
    Dtype dtype = NONE;
    PyObject *a = array_from_arraylike(in, &dtype, LONG, false);
    if (!a) return nullptr;
    PyObject *result = dtable[dtype](a);
    Py_DECREF(a);
    return result;
}

// ---------------------------------------------------------------------------
// clip

// Bools, subclasses and ints beyond the compact range take the general path.
static inline Dtype dtype_of_plain_number(PyObject *o) {
    PyTypeObject *type = Py_TYPE(o);
    if (type == &PyFloat_Type) return DOUBLE;
    if (type == &PyLong_Type)
        return PyUnstable_Long_IsCompact(reinterpret_cast<PyLongObject *>(o)) ? LONG : NONE;
    if (type == &PyComplex_Type) return COMPLEX;
    return NONE;
}

// A plain number (see above) read as T, which is at least its own type.
template <typename T>
static inline T plain_value(PyObject *o) {
    if (PyFloat_CheckExact(o)) {
        if constexpr (std::is_same_v<T, long>) return 0;  // never: T is at least float
        else return lifted<T>(PyFloat_AS_DOUBLE(o));
    }
    if (PyLong_CheckExact(o))
        return lifted<T>(long(PyUnstable_Long_CompactValue(reinterpret_cast<PyLongObject *>(o))));
    if constexpr (is_complex<T>) {
        const Py_complex c = reinterpret_cast<PyComplexObject *>(o)->cval;
        return T(c.real, c.imag);
    }
    return T();
}

template <typename T, typename U>
static void clip_loop(T *__restrict out, const U *__restrict x, T lo, T hi, size_t size) {
    for (size_t i = 0; i < size; ++i) out[i] = clamped(lifted<T>(x[i]), lo, hi);
}

// a is an array of U, lo and hi plain numbers whose largest type is T.
template <typename U, typename T>
static PyObject *clip_by_numbers(PyObject *a, PyObject *lo, PyObject *hi) {
    const T l = plain_value<T>(lo), h = plain_value<T>(hi);
    const U *x = data_of<U>(a);
    if (Py_SIZE(a) == -1) return to_python(clamped(lifted<T>(*x), l, h));
    size_t size;
    PyObject *result = Array<T>::make_like(a, &size);
    if (!result) return nullptr;
    clip_loop(data_of<T>(result), x, l, h, size);
    return result;
}

template <typename T>
static void clip_arrays_loop(T *__restrict out, const T *__restrict x, const T *__restrict lo,
                             const T *__restrict hi, size_t size) {
    for (size_t i = 0; i < size; ++i) out[i] = clamped(x[i], lo[i], hi[i]);
}

template <typename T>
struct Clip_step {
    T *out;
    bool operator()(const T *const *p) {
        *out++ = clamped(*p[0], *p[1], *p[2]);
        return false;
    }
};

// a, lo and hi are arrays of T.
template <typename T>
static PyObject *clip_arrays(PyObject *a, PyObject *lo, PyObject *hi) {
    PyObject *const operands[3] = {a, lo, hi};
    const T *data[3];
    int ndims[3];
    size_t *shapes[3];
    for (int i = 0; i < 3; ++i) {
        ndims[i] = ndim_shape(operands[i], &shapes[i]);
        data[i] = data_of<T>(operands[i]);
    }
    const size_t units[3] = {1, 1, 1};
    Stacked s;
    if (!broadcast_leading(3, ndims, shapes, units, s)) return broadcast_error(3, operands);
    if (s.ndim == 0) return to_python(clamped(*data[0], *data[1], *data[2]));
    size_t size;
    PyObject *result = Array<T>::make(s.ndim, s.shape, &size);
    if (!result || size == 0) return result;
    T *out = data_of<T>(result);
    if (same_shape(a, lo) && same_shape(a, hi)) {
        clip_arrays_loop(out, data[0], data[1], data[2], size);
    } else {
        Clip_step<T> step{out};
        walk_stacked<3>(s, data, step);
    }
    return result;
}

using Ternary = PyObject *(*)(PyObject *, PyObject *, PyObject *);

static const Ternary clip_by_numbers_dtable[3][3] = {
    {clip_by_numbers<long, long>, clip_by_numbers<long, double>, clip_by_numbers<long, Complex>},
    {nullptr, clip_by_numbers<double, double>, clip_by_numbers<double, Complex>},
    {nullptr, nullptr, clip_by_numbers<Complex, Complex>},
};

static const Ternary clip_arrays_dtable[3] = {clip_arrays<long>, clip_arrays<double>, clip_arrays<Complex>};

static inline Dtype larger_dtype(Dtype x, Dtype y) { return x > y ? x : y; }

// Lifts *a, a new reference to an array of from, to an array of to.
static bool lift_to(PyObject **a, Dtype from, Dtype to) {
    if (from == to) return true;
    PyObject *lifted = convert_array_dtable[to][from](*a, -1, nullptr);
    Py_SETREF(*a, lifted);
    return lifted != nullptr;
}

PyObject *clip_between(PyObject *a, PyObject *lo, PyObject *hi) {
    const Dtype da = dtype_of_array(a);
    if (da != NONE) {
        const Dtype dl = dtype_of_plain_number(lo), dh = dtype_of_plain_number(hi);
        if (dl != NONE && dh != NONE) return clip_by_numbers_dtable[da][larger_dtype(da, larger_dtype(dl, dh))](a, lo, hi);
        if (dtype_of_array(lo) == da && dtype_of_array(hi) == da) return clip_arrays_dtable[da](a, lo, hi);
    }
    // Each operand is read starting from the type of those before it, as
    // the two of the other operations are.
    Dtype ta = NONE, tl = NONE, th = NONE;
    PyObject *A = array_from_arraylike(a, &ta, LONG, false);
    if (!A) return nullptr;
    PyObject *L = array_from_arraylike(lo, &tl, ta, false);
    if (!L) {
        Py_DECREF(A);
        return nullptr;
    }
    PyObject *H = array_from_arraylike(hi, &th, tl, false);
    PyObject *result = nullptr;
    if (H && lift_to(&A, ta, th) && lift_to(&L, tl, th)) result = clip_arrays_dtable[th](A, L, H);
    Py_XDECREF(A);
    Py_XDECREF(L);
    Py_XDECREF(H);
    return result;
}

// ---------------------------------------------------------------------------
// cross

template <typename T>
static inline void cross_of(T *out, const T *x, const T *y) {
    out[0] = subtracted(multiplied(x[1], y[2]), multiplied(x[2], y[1]));
    out[1] = subtracted(multiplied(x[2], y[0]), multiplied(x[0], y[2]));
    out[2] = subtracted(multiplied(x[0], y[1]), multiplied(x[1], y[0]));
}

template <typename T>
struct Cross_step {
    T *out;
    bool operator()(const T *const *p) {
        cross_of(out, p[0], p[1]);
        out += 3;
        return false;
    }
};

static PyObject *cross_refused() {
    PyErr_SetString(PyExc_ValueError, "Incompatible dimensions for cross product (dimension must be 3).");
    return nullptr;
}

// a and b are arrays of T.
template <typename T>
static PyObject *cross_arrays(PyObject *a, PyObject *b) {
    if (Py_SIZE(a) == 3 && Py_SIZE(b) == 3) {  // two 3-vectors, the common case
        PyObject *result = Array<T>::make(1, 3);
        if (result) cross_of(vector_data<T>(result), vector_data<T>(a), vector_data<T>(b));
        return result;
    }
    PyObject *const operands[2] = {a, b};
    int ndims[2];
    size_t *shapes[2];
    for (int i = 0; i < 2; ++i) {
        ndims[i] = ndim_shape(operands[i], &shapes[i]);
        if (ndims[i] == 0 || shapes[i][ndims[i] - 1] != 3) return cross_refused();
        --ndims[i];
    }
    const size_t units[2] = {3, 3};
    Stacked s;
    if (!broadcast_leading(2, ndims, shapes, units, s)) return broadcast_error(2, operands);
    s.shape[s.ndim] = 3;
    size_t size;
    PyObject *result = Array<T>::make(s.ndim + 1, s.shape, &size);
    if (!result || size == 0) return result;
    const T *data[2] = {data_of<T>(a), data_of<T>(b)};
    Cross_step<T> step{data_of<T>(result)};
    walk_stacked<2>(s, data, step);
    return result;
}

static const Binary cross_dtable[3] = {cross_arrays<long>, cross_arrays<double>, cross_arrays<Complex>};

PyObject *cross_product(PyObject *a, PyObject *b) {
    const Dtype da = dtype_of_array(a);
    if (da != NONE && dtype_of_array(b) == da) [[likely]]
        return cross_dtable[da](a, b);
    Dtype dtype;
    if (coerce_to_arrays(&a, &b, &dtype) < 0) return nullptr;
    PyObject *result = cross_dtable[dtype](a, b);
    Py_DECREF(a);
    Py_DECREF(b);
    return result;
}

// ---------------------------------------------------------------------------
// sum

// Added in index order from the first element, as dot adds its products.
template <typename T>
static T sum_in_order(const T *x, size_t n) {
    if constexpr (std::is_same_v<T, long>) {
        // Wrapping sums are the same in any order: the loop may use lanes.
        unsigned long s = 0;
        for (size_t i = 0; i < n; ++i) s += bits(x[i]);
        return long(s);
    } else {
        T s = x[0];
        for (size_t i = 1; i < n; ++i) s = added(s, x[i]);
        return s;
    }
}

// outer blocks of n rows of inner elements, each block summed over its rows
// into inner elements of out: every element from its first row on.
template <typename T>
static void sum_rows(T *__restrict out, const T *__restrict x, size_t outer, size_t n, size_t inner) {
    for (size_t o = 0; o < outer; ++o, out += inner, x += n * inner) {
        if (inner == 1) {
            *out = sum_in_order(x, n);
            continue;
        }
        for (size_t k = 0; k < inner; ++k) out[k] = x[k];
        for (size_t l = 1; l < n; ++l) {
            const T *row = x + l * inner;
            for (size_t k = 0; k < inner; ++k) out[k] = added(out[k], row[k]);
        }
    }
}

template <typename T>
static PyObject *sum_array(PyObject *a, bool all, long axis) {
    size_t *shape;
    const int ndim = ndim_shape(a, &shape);
    const T *x = data_of<T>(a);
    if (!all) {
        if (axis < -ndim || axis >= ndim) {
            PyErr_Format(PyExc_ValueError, "Axis %ld is out of bounds for array of dimension %d.", axis, ndim);
            return nullptr;
        }
        if (axis < 0) axis += ndim;
        all = ndim == 1;
    }
    if (all) {
        const size_t size = calc_size(ndim, shape);
        return to_python(size == 0 ? T(0) : sum_in_order(x, size));
    }
    size_t result_shape[max_ndim], outer = 1, inner = 1;
    int r = 0;
    for (int d = 0; d < ndim; ++d) {
        if (d == axis) continue;
        result_shape[r++] = shape[d];
        if (d < axis) outer *= shape[d];
        else inner *= shape[d];
    }
    size_t size;
    PyObject *result = Array<T>::make(r, result_shape, &size);
    if (!result || size == 0) return result;
    T *out = data_of<T>(result);
    const size_t n = shape[axis];
    if (n == 0) {
        for (size_t i = 0; i < size; ++i) out[i] = T(0);
        return result;
    }
    sum_rows(out, x, outer, n, inner);
    return result;
}

using Sum = PyObject *(*)(PyObject *, bool, long);
static const Sum sum_dtable[3] = {sum_array<long>, sum_array<double>, sum_array<Complex>};

PyObject *array_sum(PyObject *in, bool all, long axis) {
    const Dtype own = dtype_of_array(in);
    if (own != NONE) return sum_dtable[own](in, all, axis);
    Dtype dtype = NONE;
    PyObject *a = array_from_arraylike(in, &dtype, LONG, false);
    if (!a) return nullptr;
    PyObject *result = sum_dtable[dtype](a, all, axis);
    Py_DECREF(a);
    return result;
}

// ---------------------------------------------------------------------------
// Matrix product

// A rows x K matrix times a K x cols one, each element from its first
// product on in increasing l, as dot gives it.
template <typename T>
static void product_into(T *__restrict out, const T *x, const T *y, size_t rows, size_t cols, size_t K) {
    for (size_t i = 0; i < rows; ++i) {
        const T *row = x + i * K;
        for (size_t k = 0; k < cols; ++k) {
            T sum = multiplied(row[0], y[k]);
            for (size_t l = 1; l < K; ++l) sum = added(sum, multiplied(row[l], y[l * cols + k]));
            *out++ = sum;
        }
    }
}

template <typename T>
struct Stack_step {
    T *out;
    size_t rows, cols, K;
    bool operator()(const T *const *p) {
        product_into(out, p[0], p[1], rows, cols, K);
        out += rows * cols;
        return false;
    }
};

static PyObject *not_aligned() {
    PyErr_SetString(PyExc_ValueError, "Matrices are not aligned.");
    return nullptr;
}

// a has two or more dimensions, b three or more: stacks of matrices whose
// leading dimensions broadcast.
template <typename T>
static PyObject *stack_product(PyObject *a, PyObject *b) {
    PyObject *const operands[2] = {a, b};
    int ndims[2];
    size_t *shapes[2];
    ndims[0] = ndim_shape(a, &shapes[0]) - 2;
    ndims[1] = ndim_shape(b, &shapes[1]) - 2;
    const size_t rows = shapes[0][ndims[0]], K = shapes[0][ndims[0] + 1];
    const size_t cols = shapes[1][ndims[1] + 1];
    if (shapes[1][ndims[1]] != K) return not_aligned();
    const size_t units[2] = {rows * K, K * cols};
    Stacked s;
    if (!broadcast_leading(2, ndims, shapes, units, s)) return broadcast_error(2, operands);
    s.shape[s.ndim] = rows;
    s.shape[s.ndim + 1] = cols;
    size_t size;
    PyObject *result = Array<T>::make(s.ndim + 2, s.shape, &size);
    if (!result || size == 0) return result;
    T *out = data_of<T>(result);
    if (K == 0) {
        for (size_t i = 0; i < size; ++i) out[i] = T(0);
        return result;
    }
    const T *data[2] = {data_of<T>(a), data_of<T>(b)};
    Stack_step<T> step{out, rows, cols, K};
    walk_stacked<2>(s, data, step);
    return result;
}

static const Binary stack_product_dtable[3] = {stack_product<long>, stack_product<double>, stack_product<Complex>};

static PyObject *too_few_dimensions(int operand) {
    PyErr_Format(PyExc_ValueError, "matmul: Input operand %d does not have enough dimensions.", operand);
    return nullptr;
}

// a and b are arrays of the given type.  Where a is a vector or b a matrix
// or a vector, dot gives the same shape, and its products.
static PyObject *matrix_product_of_arrays(Dtype dtype, PyObject *a, PyObject *b) {
    const int p = reinterpret_cast<Array_base *>(a)->ndim(), q = reinterpret_cast<Array_base *>(b)->ndim();
    if (p == 0) return too_few_dimensions(0);
    if (q == 0) return too_few_dimensions(1);
    if (p == 1 || q <= 2) return dot_product(a, b);
    return stack_product_dtable[dtype](a, b);
}

PyObject *matrix_multiply(PyObject *a, PyObject *b) {
    const Dtype da = dtype_of_array(a);
    if (da != NONE && dtype_of_array(b) == da) [[likely]]
        return matrix_product_of_arrays(da, a, b);
    Dtype dtype;
    if (coerce_to_arrays(&a, &b, &dtype) < 0) return nullptr;
    PyObject *result = matrix_product_of_arrays(dtype, a, b);
    Py_DECREF(a);
    Py_DECREF(b);
    return result;
}
