// Elementwise drivers, kernels and element operations, and the dot product.
#include "arithmetic.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <type_traits>

using Complex = std::complex<double>;

static constexpr double inf = std::numeric_limits<double>::infinity();

template <typename T>
static constexpr bool is_complex = std::is_same_v<T, Complex>;

// ---------------------------------------------------------------------------
// Element arithmetic shared by the elementwise operations and dot

// Integers are computed unsigned, where wrapping modulo 2**64 is defined.
static inline unsigned long bits(long x) { return static_cast<unsigned long>(x); }

// Where an infinity points (+-1) and where a finite value lies (+-0).
static inline double unit_if_inf(double v) { return std::copysign(std::isinf(v) ? 1.0 : 0.0, v); }

static inline double zero_if_nan(double v) { return std::isnan(v) ? std::copysign(0.0, v) : v; }

// The textbook product, recomputed where it gives NaN in both parts although
// an operand is infinite, so that infinities survive.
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

// The divisor is scaled by a power of two first, so that its squared
// magnitude neither overflows nor underflows needlessly.
static Complex complex_quotient(Complex x, Complex y) {
    double a = x.real(), b = x.imag(), c = y.real(), d = y.imag();
    double w = std::logb(std::fmax(std::fabs(c), std::fabs(d)));
    int scale = 0;
    if (std::isfinite(w)) {
        scale = int(w);
        c = std::scalbn(c, -scale);
        d = std::scalbn(d, -scale);
    }
    double denom = c * c + d * d;
    double re = std::scalbn((a * c + b * d) / denom, -scale);
    double im = std::scalbn((b * c - a * d) / denom, -scale);
    if (!(std::isnan(re) && std::isnan(im))) return Complex(re, im);
    if (denom == 0.0 && (!std::isnan(a) || !std::isnan(b))) {
        double s = std::copysign(inf, c);
        return Complex(s * a, s * b);
    }
    if ((std::isinf(a) || std::isinf(b)) && std::isfinite(c) && std::isfinite(d)) {
        a = unit_if_inf(a);
        b = unit_if_inf(b);
        return Complex(inf * (a * c + b * d), inf * (b * c - a * d));
    }
    if (w == inf && std::isfinite(a) && std::isfinite(b)) {
        c = unit_if_inf(c);
        d = unit_if_inf(d);
        return Complex(0.0 * (a * c + b * d), 0.0 * (b * c - a * d));
    }
    return Complex(re, im);
}

template <typename T>
static inline T sum_of(T x, T y) {
    if constexpr (std::is_same_v<T, long>) return long(bits(x) + bits(y));
    else if constexpr (std::is_same_v<T, double>) return x + y;
    else return T(x.real() + y.real(), x.imag() + y.imag());
}

template <typename T>
static inline T difference_of(T x, T y) {
    if constexpr (std::is_same_v<T, long>) return long(bits(x) - bits(y));
    else if constexpr (std::is_same_v<T, double>) return x - y;
    else return T(x.real() - y.real(), x.imag() - y.imag());
}

template <typename T>
static inline T product_of(T x, T y) {
    if constexpr (std::is_same_v<T, long>) return long(bits(x) * bits(y));
    else if constexpr (std::is_same_v<T, double>) return x * y;
    else return complex_product(x, y);
}

// Rounding modes of the rounding operations and of floor division.
struct Nearest {};
struct Floor {};
struct Ceil {};

// Rounding with neither a library call nor a rounding instruction, so that
// the loops vectorise on every unit and a NaN, signalling ones included,
// passes as it is.  Below 2**52, adding and taking away 2**52 with x's sign
// rounds to the nearest integer, ties to the even one (never adding 0.5,
// which would round 0.49999999999999994 up); from 2**52 on every double is
// an integer, an infinity or a NaN, its own result.  The result takes x's
// sign, which gives -0.0 where a negative value rounds to zero.
template <typename Mode>
static inline double rounded(double x) {
    constexpr double two_52 = 0x1p52;
    const double shift = std::copysign(two_52, x);
    const double n = (x + shift) - shift;
    double r = n;
    if constexpr (std::is_same_v<Mode, Floor>) r = n > x ? n - 1.0 : n;
    else if constexpr (std::is_same_v<Mode, Ceil>) r = n < x ? n + 1.0 : n;
    return std::fabs(x) < two_52 ? std::copysign(r, x) : x;
}

// ---------------------------------------------------------------------------
// Binary element operations: each writes r from x and y and returns true only
// when it failed with a Python exception set.

template <typename T>
struct Add {
    bool operator()(T &r, T x, T y) const {
        r = sum_of(x, y);
        return false;
    }
};

template <typename T>
struct Subtract {
    bool operator()(T &r, T x, T y) const {
        r = difference_of(x, y);
        return false;
    }
};

template <typename T>
struct Multiply {
    bool operator()(T &r, T x, T y) const {
        r = product_of(x, y);
        return false;
    }
};

// The element is 0 after the warning; a filter may have made it an error.
static bool warn_zero(long &r, const char *message) {
    r = 0;
    return PyErr_WarnEx(PyExc_RuntimeWarning, message, 1) < 0;
}

static constexpr long long_min = std::numeric_limits<long>::min();

template <typename T>
struct Floor_divide {
    static_assert(!is_complex<T>, "complex floor division is refused by its kernel");
    bool operator()(T &r, T x, T y) const {
        if constexpr (std::is_same_v<T, long>) {
            if (y == 0) return warn_zero(r, "Integer division by zero.");
            if (y == -1 && x == long_min) return warn_zero(r, "Integer division overflow.");
            long q = x / y;
            r = x % y != 0 && (x < 0) != (y < 0) ? q - 1 : q;
        } else {
            r = rounded<Floor>(x / y);
        }
        return false;
    }
};

template <typename T>
struct Remainder {
    static_assert(!is_complex<T>, "complex remainder is refused by its kernel");
    bool operator()(T &r, T x, T y) const {
        if constexpr (std::is_same_v<T, long>) {
            if (y == 0) return warn_zero(r, "Integer modulo by zero.");
            if (y == -1 && x == long_min) return warn_zero(r, "Integer modulo overflow.");
            long m = x % y;
            r = m != 0 && (m < 0) != (y < 0) ? m + y : m;
        } else {
            r = x - rounded<Floor>(x / y) * y;
        }
        return false;
    }
};

template <typename T>
struct True_divide {
    static_assert(!std::is_same_v<T, long>, "integers are divided as doubles");
    bool operator()(T &r, T x, T y) const {
        if constexpr (std::is_same_v<T, double>) r = x / y;
        else r = complex_quotient(x, y);
        return false;
    }
};

// Integer true division reads its operands as doubles.
struct Long_true_divide {
    bool operator()(double &r, long x, long y) const { return True_divide<double>()(r, double(x), double(y)); }
};

// ---------------------------------------------------------------------------
// Wider vector units
//
// The hot loops below are also compiled for AVX2 and AVX-512 and chosen at
// run time.  Neither target contracts a multiply and an add (the build passes
// -ffp-contract=off), and vector lanes round like the scalar operations, so
// every unit gives the same results.  (Where two NaNs meet, the hardware
// keeps the first operand's, and which that is has always been the
// compiler's choice.)

enum Vector_unit { BASELINE, AVX2, AVX512 };

// A build may set WIDER_UNITS to 0 to run the baseline loops on any machine.
#ifndef WIDER_UNITS
#if defined(__x86_64__) && defined(__GNUC__)
#define WIDER_UNITS 1
#else
#define WIDER_UNITS 0
#endif
#endif

#if WIDER_UNITS
#define ON_UNIT(name) __attribute__((target(name)))
// What a unit's entry calls must be compiled into it, for that unit.
#define INTO_UNIT __attribute__((always_inline))
static Vector_unit vector_unit() {
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq")) return AVX512;
    if (__builtin_cpu_supports("avx2")) return AVX2;
    return BASELINE;
}
#else
#define INTO_UNIT
#endif
// Long loops are called out of line, so that their callers, which also run
// the tiny arrays, stay small.
#define OUT_OF_LINE __attribute__((noinline))

// Tiny arrays stay inline: a call to another unit costs more than it gains.
static constexpr size_t wider_from = 32;

// Lanes of integers are unsigned, where wrapping is defined.
template <typename T>
using Lane = std::conditional_t<std::is_same_v<T, long>, unsigned long, T>;

template <typename T, size_t bytes>
struct Lanes {
    typedef Lane<T> type __attribute__((vector_size(bytes)));
    // The same at any element's address (vector types may alias their lanes).
    typedef Lane<T> at_element __attribute__((vector_size(bytes), aligned(sizeof(T))));
};

template <typename T, size_t bytes>
static inline void load_lanes(typename Lanes<T, bytes>::type &v, const T *p) {
    v = *reinterpret_cast<const typename Lanes<T, bytes>::at_element *>(p);
}

template <typename T, size_t bytes>
static inline void store_lanes(T *p, const typename Lanes<T, bytes>::type &v) {
    *reinterpret_cast<typename Lanes<T, bytes>::at_element *>(p) = v;
}

// ---------------------------------------------------------------------------
// Binary kernels and the driver

// Walks a and b together by their hops, writing R elements in storage order.
// A pointer runs at most one hop past its operand's last element, and is
// never read there.
template <typename R, typename T, typename Op>
static PyObject *binary_walk(int ndim, const size_t *shape, PyObject *a, const long *hops_a, PyObject *b,
                             const long *hops_b) {
    const T *pa = data_of<T>(a), *pb = data_of<T>(b);
    Op op;
    if (ndim == 0) {
        R value;
        if (op(value, *pa, *pb)) return nullptr;
        return to_python(value);
    }
    size_t size;
    PyObject *result = Array<R>::make(ndim, shape, &size);
    // An empty result may still have huge outer extents: do not walk them.
    if (!result || size == 0) return result;
    R *out = data_of<R>(result);
    size_t remaining[max_ndim];
    const int innermost = ndim - 1;
    int d = 0;
    remaining[0] = shape[0];
    for (;;) {
        if (remaining[d] > 0) {
            --remaining[d];
            if (d < innermost) {
                ++d;
                remaining[d] = shape[d];
            } else {
                if (op(*out, *pa, *pb)) {
                    Py_DECREF(result);
                    return nullptr;
                }
                ++out;
                pa += hops_a[d];
                pb += hops_b[d];
            }
        } else {
            if (d == 0) break;
            --d;
            pa += hops_a[d];
            pb += hops_b[d];
        }
    }
    return result;
}

// What an element operation computes with T: its results' type and the
// functor, or the reason it is refused.
template <template <typename> class Op, typename T>
struct Element_op {
    using Result = T;
    using Apply = Op<T>;
};

template <>
struct Element_op<True_divide, long> {
    using Result = double;
    using Apply = Long_true_divide;
};

template <template <typename> class Op, typename T>
constexpr const char *refusal = nullptr;
template <>
constexpr const char *refusal<Remainder, Complex> = "Modulo is not defined for complex numbers.";
template <>
constexpr const char *refusal<Floor_divide, Complex> = "Floor divide is not defined for complex numbers.";

template <template <typename> class Op, typename T>
static PyObject *refuse() {
    PyErr_SetString(PyExc_TypeError, refusal<Op, T>);
    return nullptr;
}

template <template <typename> class Op>
template <typename T>
PyObject *Binary_op<Op>::ufunc(int ndim, const size_t *shape, PyObject *a, const long *hops_a, PyObject *b,
                               const long *hops_b) {
    if constexpr (refusal<Op, T> != nullptr) {
        return refuse<Op, T>();
    } else {
        using E = Element_op<Op, T>;
        return binary_walk<typename E::Result, T, typename E::Apply>(ndim, shape, a, hops_a, b, hops_b);
    }
}

template <template <typename> class Op>
const Binary_kernel Binary_op<Op>::dtable[3] = {ufunc<long>, ufunc<double>, ufunc<Complex>};

// ---------------------------------------------------------------------------
// Fast paths: two arrays of one shape, or an array and a plain Python number,
// need neither coercion nor broadcasting, and the number no array of its own.

// An element of a lower type read as T, as the conversion of arrays does.
template <typename T, typename U>
static inline T lifted(U x) {
    if constexpr (std::is_same_v<T, U>) return x;
    else if constexpr (is_complex<T>) return T(double(x), 0.0);
    else return T(x);
}

template <typename X, typename Y>
using Larger = std::conditional_t<(Dtype_of<X>::value > Dtype_of<Y>::value), X, Y>;

// x and y advance by their steps: 1 along an array, 0 at a number.  Steps
// known at compile time and a result that overlaps nothing let the loop run
// in vector lanes.  True when an element failed.
template <typename R, typename T, typename Apply, size_t step_x, size_t step_y, typename X, typename Y>
INTO_UNIT static inline bool flat_loop(R *__restrict out, const X *__restrict x, const Y *__restrict y,
                                       size_t size) {
    Apply op;
    // A number is read once: then no store to out can change it.
    const T number = step_x == 0 ? lifted<T>(*x) : step_y == 0 ? lifted<T>(*y) : T();
    for (size_t i = 0; i < size; ++i)
        if (op(out[i], step_x == 0 ? number : lifted<T>(x[i]), step_y == 0 ? number : lifted<T>(y[i]))) return true;
    return false;
}

// Integer and float operations that cannot fail, which the wider units may
// run in their lanes (integer division warns, element by element).
template <typename T>
constexpr bool lanes_of = std::is_same_v<T, long> || std::is_same_v<T, double>;
template <typename Apply>
constexpr bool can_fail = false;
template <>
constexpr bool can_fail<Floor_divide<long>> = true;
template <>
constexpr bool can_fail<Remainder<long>> = true;
template <typename Apply, typename X, typename Y>
constexpr bool on_wider_units = lanes_of<X> && lanes_of<Y> && !can_fail<Apply>;

#if WIDER_UNITS
template <typename R, typename T, typename Apply, size_t step_x, size_t step_y, typename X, typename Y>
ON_UNIT("avx2") static bool flat_loop_avx2(R *out, const X *x, const Y *y, size_t size) {
    return flat_loop<R, T, Apply, step_x, step_y>(out, x, y, size);
}
template <typename R, typename T, typename Apply, size_t step_x, size_t step_y, typename X, typename Y>
ON_UNIT("avx512f,avx512dq") static bool flat_loop_avx512(R *out, const X *x, const Y *y, size_t size) {
    return flat_loop<R, T, Apply, step_x, step_y>(out, x, y, size);
}

template <typename R, typename T, typename Apply, size_t step_x, size_t step_y, typename X, typename Y>
OUT_OF_LINE static bool flat_loop_wide(R *out, const X *x, const Y *y, size_t size) {
    switch (vector_unit()) {
    case AVX512: return flat_loop_avx512<R, T, Apply, step_x, step_y>(out, x, y, size);
    case AVX2: return flat_loop_avx2<R, T, Apply, step_x, step_y>(out, x, y, size);
    case BASELINE: break;
    }
    return flat_loop<R, T, Apply, step_x, step_y>(out, x, y, size);
}
#endif

template <typename R, typename T, typename Apply, size_t step_x, size_t step_y, typename X, typename Y>
static inline bool flat_loop_on_unit(R *out, const X *x, const Y *y, size_t size) {
#if WIDER_UNITS
    if constexpr (on_wider_units<Apply, X, Y>)
        if (size >= wider_from) return flat_loop_wide<R, T, Apply, step_x, step_y>(out, x, y, size);
#endif
    return flat_loop<R, T, Apply, step_x, step_y>(out, x, y, size);
}

// Walks the elements of like in storage order.  Inlined into its few
// callers: on tiny arrays the call would cost more than the loop.
template <typename R, typename T, typename Apply, size_t step_x, size_t step_y, typename X, typename Y>
__attribute__((always_inline)) static inline PyObject *flat_walk(PyObject *like, const X *x, const Y *y) {
    Apply op;
    size_t *shape;
    const int ndim = ndim_shape(like, &shape);
    if (ndim == 0) {
        R value;
        if (op(value, lifted<T>(*x), lifted<T>(*y))) return nullptr;
        return to_python(value);
    }
    // The shape of an existing array has passed the size check already.
    const size_t size = calc_size(ndim, shape);
    PyObject *result = Array<R>::make(ndim, size);
    if (!result) return nullptr;
    R *out;
    if (ndim == 1) {  // the allocator has set the length; the elements follow the header
        out = reinterpret_cast<R *>(reinterpret_cast<Array_base *>(result) + 1);
    } else {
        size_t *result_shape;
        ndim_shape(result, &result_shape);
        for (int d = 0; d < ndim; ++d) result_shape[d] = shape[d];
        out = data_of<R>(result);
    }
    if (flat_loop_on_unit<R, T, Apply, step_x, step_y>(out, x, y, size)) {
        Py_DECREF(result);
        return nullptr;
    }
    return result;
}

// a and b are arrays of the same shape.
template <template <typename> class Op, typename X, typename Y>
static PyObject *array_pair(PyObject *a, PyObject *b) {
    using T = Larger<X, Y>;
    using E = Element_op<Op, T>;
    if constexpr (refusal<Op, T> != nullptr) return refuse<Op, T>();
    else return flat_walk<typename E::Result, T, typename E::Apply, 1, 1>(a, data_of<X>(a), data_of<Y>(b));
}

// The value of an exact float, complex or compact int, read as T.
template <typename T, typename S>
static inline T number_value(PyObject *o) {
    if constexpr (std::is_same_v<S, long>)
        return lifted<T>(long(PyUnstable_Long_CompactValue(reinterpret_cast<PyLongObject *>(o))));
    else if constexpr (std::is_same_v<S, double>) return lifted<T>(PyFloat_AS_DOUBLE(o));
    else return T(reinterpret_cast<PyComplexObject *>(o)->cval.real,
                  reinterpret_cast<PyComplexObject *>(o)->cval.imag);
}

// The operands in their order: the number first or second.
template <template <typename> class Op, typename U, typename S, bool number_first>
static PyObject *with_number(PyObject *array, PyObject *number) {
    using T = Larger<U, S>;
    using E = Element_op<Op, T>;
    if constexpr (refusal<Op, T> != nullptr) {
        return refuse<Op, T>();
    } else {
        const T value = number_value<T, S>(number);
        const U *x = data_of<U>(array);
        if constexpr (number_first)
            return flat_walk<typename E::Result, T, typename E::Apply, 0, 1>(array, &value, x);
        else
            return flat_walk<typename E::Result, T, typename E::Apply, 1, 0>(array, x, &value);
    }
}

// Bools, subclasses and ints beyond the compact range take the general path.
static inline Dtype dtype_of_plain_number(PyObject *o) {
    PyTypeObject *type = Py_TYPE(o);
    if (type == &PyFloat_Type) return DOUBLE;
    if (type == &PyLong_Type)
        return PyUnstable_Long_IsCompact(reinterpret_cast<PyLongObject *>(o)) ? LONG : NONE;
    if (type == &PyComplex_Type) return COMPLEX;
    return NONE;
}

using Binary_fast = PyObject *(*)(PyObject *, PyObject *);

template <template <typename> class Op>
PyObject *Binary_op<Op>::apply(PyObject *a, PyObject *b) {
    static const Binary_fast pairs[3][3] = {
        {array_pair<Op, long, long>, array_pair<Op, long, double>, array_pair<Op, long, Complex>},
        {array_pair<Op, double, long>, array_pair<Op, double, double>, array_pair<Op, double, Complex>},
        {array_pair<Op, Complex, long>, array_pair<Op, Complex, double>, array_pair<Op, Complex, Complex>},
    };
    static const Binary_fast number_second[3][3] = {
        {with_number<Op, long, long, false>, with_number<Op, long, double, false>,
         with_number<Op, long, Complex, false>},
        {with_number<Op, double, long, false>, with_number<Op, double, double, false>,
         with_number<Op, double, Complex, false>},
        {with_number<Op, Complex, long, false>, with_number<Op, Complex, double, false>,
         with_number<Op, Complex, Complex, false>},
    };
    static const Binary_fast number_first[3][3] = {
        {with_number<Op, long, long, true>, with_number<Op, long, double, true>,
         with_number<Op, long, Complex, true>},
        {with_number<Op, double, long, true>, with_number<Op, double, double, true>,
         with_number<Op, double, Complex, true>},
        {with_number<Op, Complex, long, true>, with_number<Op, Complex, double, true>,
         with_number<Op, Complex, Complex, true>},
    };
    const Dtype da = dtype_of_array(a), db = dtype_of_array(b);
    if (da != NONE) {
        if (db != NONE) {
            if (same_shape(a, b)) return pairs[da][db](a, b);
        } else {
            const Dtype number = dtype_of_plain_number(b);
            if (number != NONE) return number_second[da][number](a, b);
        }
    } else if (db != NONE) {
        const Dtype number = dtype_of_plain_number(a);
        if (number != NONE) return number_first[db][number](b, a);
    }
    return apply_binary_ufunc(dtable, a, b);
}

template struct Binary_op<Add>;
template struct Binary_op<Subtract>;
template struct Binary_op<Multiply>;
template struct Binary_op<Remainder>;
template struct Binary_op<Floor_divide>;
template struct Binary_op<True_divide>;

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

static void broadcast_error(PyObject *a, PyObject *b) {
    Extents_text text_a, text_b;
    format_extents(text_a, a);
    format_extents(text_b, b);
    PyErr_Format(PyExc_ValueError, "Operands could not be broadcast together with shapes (%s) and (%s).", text_a,
                 text_b);
}

PyObject *apply_binary_ufunc(const Binary_kernel *dtable, PyObject *a, PyObject *b) {
    Dtype dtype;
    if (coerce_to_arrays(&a, &b, &dtype) < 0) return nullptr;
    size_t *shape_a, *shape_b;
    const int ndim_a = ndim_shape(a, &shape_a), ndim_b = ndim_shape(b, &shape_b);
    const int ndim = ndim_a > ndim_b ? ndim_a : ndim_b;
    size_t shape[max_ndim];
    long hops_a[max_ndim], hops_b[max_ndim];  // strides first, turned into hops below
    size_t run_a = 1, run_b = 1;
    for (int d = ndim - 1; d >= 0; --d) {
        const int da = d - (ndim - ndim_a), db = d - (ndim - ndim_b);
        const size_t ea = da >= 0 ? shape_a[da] : 1, eb = db >= 0 ? shape_b[db] : 1;
        if (ea == eb) {
            shape[d] = ea;
            hops_a[d] = long(run_a);
            hops_b[d] = long(run_b);
            run_a *= ea;
            run_b *= eb;
        } else if (ea == 1) {
            shape[d] = eb;
            hops_a[d] = 0;
            hops_b[d] = long(run_b);
            run_b *= eb;
        } else if (eb == 1) {
            shape[d] = ea;
            hops_a[d] = long(run_a);
            hops_b[d] = 0;
            run_a *= ea;
        } else {
            broadcast_error(a, b);
            Py_DECREF(a);
            Py_DECREF(b);
            return nullptr;
        }
    }
    // Ascending, so that the stride of the level below is still unchanged.
    for (int d = 0; d < ndim - 1; ++d) {
        hops_a[d] = long(bits(hops_a[d]) - shape[d + 1] * bits(hops_a[d + 1]));
        hops_b[d] = long(bits(hops_b[d]) - shape[d + 1] * bits(hops_b[d + 1]));
    }
    PyObject *result = dtable[dtype](ndim, shape, a, hops_a, b, hops_b);
    Py_DECREF(a);
    Py_DECREF(b);
    return result;
}

// ---------------------------------------------------------------------------
// Unary element operations

template <typename T>
struct Negative {
    using Arg = T;
    using Result = T;
    static constexpr const char *error = nullptr;
    static constexpr bool identity = false;
    static Result apply(T x) {
        if constexpr (std::is_same_v<T, long>) return long(0UL - bits(x));
        else if constexpr (std::is_same_v<T, double>) return -x;
        else return T(-x.real(), -x.imag());
    }
};

template <typename T>
struct Positive {
    using Arg = T;
    using Result = T;
    static constexpr const char *error = nullptr;
    static constexpr bool identity = true;
    static Result apply(T x) { return x; }
};

template <typename T>
struct Absolute {
    using Arg = T;
    using Result = std::conditional_t<is_complex<T>, double, T>;
    static constexpr const char *error = nullptr;
    static constexpr bool identity = false;
    static Result apply(T x) {
        if constexpr (std::is_same_v<T, long>) return x >= 0 ? x : long(0UL - bits(x));
        else if constexpr (std::is_same_v<T, double>) return std::fabs(x);
        else return std::hypot(x.real(), x.imag());
    }
};

template <typename T>
struct Conjugate {
    using Arg = T;
    using Result = T;
    static constexpr const char *error = nullptr;
    static constexpr bool identity = !is_complex<T>;
    static Result apply(T x) {
        if constexpr (is_complex<T>) return T(x.real(), -x.imag());
        else return x;
    }
};

template <typename Mode, typename T>
struct Round {
    using Arg = T;
    using Result = T;
    static constexpr const char *error = is_complex<T> ? "Rounding is not defined for complex numbers." : nullptr;
    static constexpr bool identity = std::is_same_v<T, long>;
    static Result apply(T x) {
        if constexpr (!std::is_same_v<T, double>) return x;
        else return rounded<Mode>(x);
    }
};

static constexpr bool refused(const char *error) { return error != nullptr; }

template <typename Op>
INTO_UNIT static inline void unary_loop(typename Op::Result *__restrict out, const typename Op::Arg *__restrict x,
                                        size_t size) {
    for (size_t i = 0; i < size; ++i) out[i] = Op::apply(x[i]);
}

#if WIDER_UNITS
template <typename Op>
ON_UNIT("avx2") static void unary_loop_avx2(typename Op::Result *out, const typename Op::Arg *x, size_t size) {
    unary_loop<Op>(out, x, size);
}
template <typename Op>
ON_UNIT("avx512f,avx512dq") static void unary_loop_avx512(typename Op::Result *out, const typename Op::Arg *x,
                                                          size_t size) {
    unary_loop<Op>(out, x, size);
}

template <typename Op>
OUT_OF_LINE static void unary_loop_wide(typename Op::Result *out, const typename Op::Arg *x, size_t size) {
    switch (vector_unit()) {
    case AVX512: return unary_loop_avx512<Op>(out, x, size);
    case AVX2: return unary_loop_avx2<Op>(out, x, size);
    case BASELINE: break;
    }
    unary_loop<Op>(out, x, size);
}
#endif

template <typename Op>
static inline void unary_loop_on_unit(typename Op::Result *out, const typename Op::Arg *x, size_t size) {
#if WIDER_UNITS
    if constexpr (lanes_of<typename Op::Arg>)
        if (size >= wider_from) return unary_loop_wide<Op>(out, x, size);
#endif
    unary_loop<Op>(out, x, size);
}

template <typename Op>
PyObject *apply_unary_ufunc(PyObject *a) {
    if constexpr (refused(Op::error)) {
        PyErr_SetString(PyExc_TypeError, Op::error);
        return nullptr;
    } else {
        using T = typename Op::Arg;
        using R = typename Op::Result;
        const T *x = data_of<T>(a);
        if (Py_SIZE(a) == -1) return to_python(Op::apply(*x));  // zero-dimensional
        if constexpr (Op::identity) {
            return Py_NewRef(a);
        } else {
            size_t size;
            PyObject *result = Array<R>::make_like(a, &size);
            if (!result) return nullptr;
            // A new array overlaps no operand.
            R *out = Py_SIZE(a) >= 0 ? vector_data<R>(result) : data_of<R>(result);
            unary_loop_on_unit<Op>(out, x, size);
            return result;
        }
    }
}

template <typename T>
PyObject *conjugate(PyObject *self, PyObject *) {
    return apply_unary_ufunc<Conjugate<T>>(self);
}

template PyObject *conjugate<long>(PyObject *, PyObject *);
template PyObject *conjugate<double>(PyObject *, PyObject *);
template PyObject *conjugate<Complex>(PyObject *, PyObject *);

// The module functions reach these through their own tables.
template PyObject *apply_unary_ufunc<Negative<long>>(PyObject *);
template PyObject *apply_unary_ufunc<Negative<double>>(PyObject *);
template PyObject *apply_unary_ufunc<Negative<Complex>>(PyObject *);
template PyObject *apply_unary_ufunc<Absolute<long>>(PyObject *);
template PyObject *apply_unary_ufunc<Absolute<double>>(PyObject *);
template PyObject *apply_unary_ufunc<Absolute<Complex>>(PyObject *);
template PyObject *apply_unary_ufunc<Conjugate<long>>(PyObject *);
template PyObject *apply_unary_ufunc<Conjugate<double>>(PyObject *);
template PyObject *apply_unary_ufunc<Conjugate<Complex>>(PyObject *);
template PyObject *apply_unary_ufunc<Round<Nearest, long>>(PyObject *);
template PyObject *apply_unary_ufunc<Round<Nearest, double>>(PyObject *);
template PyObject *apply_unary_ufunc<Round<Nearest, Complex>>(PyObject *);
template PyObject *apply_unary_ufunc<Round<Floor, long>>(PyObject *);
template PyObject *apply_unary_ufunc<Round<Floor, double>>(PyObject *);
template PyObject *apply_unary_ufunc<Round<Floor, Complex>>(PyObject *);
template PyObject *apply_unary_ufunc<Round<Ceil, long>>(PyObject *);
template PyObject *apply_unary_ufunc<Round<Ceil, double>>(PyObject *);
template PyObject *apply_unary_ufunc<Round<Ceil, Complex>>(PyObject *);

// ---------------------------------------------------------------------------
// Dot product

template <typename T>
INTO_UNIT static inline T scalar_product_loop(const T *x, const T *y, size_t n) {
    // Starting from the first product keeps a lone -0.0 product.
    T sum = product_of(x[0], y[0]);
    for (size_t i = 1; i < n; ++i) sum = sum_of(sum, product_of(x[i], y[i]));
    return sum;
}

// Integer sums wrap modulo 2**64, where any order gives the same sum: the
// compiler may split this one over lanes.
INTO_UNIT static inline long wrapping_scalar_product(const long *x, const long *y, size_t n) {
    unsigned long sum = 0;
    for (size_t i = 0; i < n; ++i) sum += bits(x[i]) * bits(y[i]);
    return long(sum);
}

#if WIDER_UNITS
ON_UNIT("avx2") static long wrapping_scalar_product_avx2(const long *x, const long *y, size_t n) {
    return wrapping_scalar_product(x, y, n);
}
ON_UNIT("avx512f,avx512dq") static long wrapping_scalar_product_avx512(const long *x, const long *y, size_t n) {
    return wrapping_scalar_product(x, y, n);
}
#endif

template <typename T>
static T scalar_product(const T *x, const T *y, size_t n) {
    if constexpr (std::is_same_v<T, long>) {
        if (n >= wider_from) {
#if WIDER_UNITS
            switch (vector_unit()) {
            case AVX512: return wrapping_scalar_product_avx512(x, y, n);
            case AVX2: return wrapping_scalar_product_avx2(x, y, n);
            case BASELINE: break;
            }
#endif
            return wrapping_scalar_product(x, y, n);
        }
    }
    return scalar_product_loop(x, y, n);
}

template <typename T>
static PyObject *array_scalar_product(PyObject *a, PyObject *b) {
    size_t *shape_a, *shape_b;
    ndim_shape(a, &shape_a);
    ndim_shape(b, &shape_b);
    const size_t n = shape_a[0];
    if (shape_b[0] != n) {
        PyErr_SetString(PyExc_ValueError, "Both arguments must have same length.");
        return nullptr;
    }
    if (n == 0) return to_python(T(0));
    return to_python(scalar_product(data_of<T>(a), data_of<T>(b), n));
}

// A is read as M rows of K elements, B as N blocks of K rows of C elements.
// A nonzero fixed_K or fixed_C is known at compile time, for which the loops
// unroll.  out, a new array, overlaps neither operand: saying so spares the
// tiny loops the compiler's run-time overlap checks.
template <typename T, size_t fixed_K, size_t fixed_C = 0>
static void matrix_product_loops(const T *x, const T *y, T *__restrict out, size_t M, size_t N, size_t C,
                                 size_t K) {
    if constexpr (fixed_K != 0) K = fixed_K;
    if constexpr (fixed_C != 0) C = fixed_C;
    for (size_t i = 0; i < M; ++i) {
        const T *row = x + i * K;
        for (size_t j = 0; j < N; ++j) {
            const T *block = y + j * K * C;
            for (size_t k = 0; k < C; ++k) {
                const T *column = block + k;
                T sum = product_of(row[0], column[0]);
                for (size_t l = 1; l < K; ++l) sum = sum_of(sum, product_of(row[l], column[l * C]));
                *out++ = sum;
            }
        }
    }
}

// The longer products below change only which sums are worked on at once:
// every element still starts from its first product and adds the others in
// increasing l, and a sum parked in the result between two passes over l is
// stored exactly.

// Row i of block j of the result, out + (i * N + j) * C, gathers row l of
// block j of B scaled by A(i, l), for one l after the other: the loop over a
// row vectorises.
template <typename T>
static void row_product(const T *x, const T *y, T *__restrict out, size_t M, size_t N, size_t C, size_t K) {
    for (size_t i = 0; i < M; ++i) {
        const T *row = x + i * K;
        for (size_t j = 0; j < N; ++j, out += C) {
            const T *block = y + j * K * C;
            for (size_t k = 0; k < C; ++k) out[k] = product_of(row[0], block[k]);
            for (size_t l = 1; l < K; ++l) {
                const T a = row[l], *b = block + l * C;
                for (size_t k = 0; k < C; ++k) out[k] = sum_of(out[k], product_of(a, b[k]));
            }
        }
    }
}

// With C = 1 every element is one long chain of additions; the chains of
// several rows run side by side.
template <typename T, size_t rows>
static inline void column_rows(const T *a, const T *b, T *out, size_t N, size_t K) {
    T sum[rows];
    for (size_t r = 0; r < rows; ++r) sum[r] = product_of(a[r * K], b[0]);
    for (size_t l = 1; l < K; ++l)
        for (size_t r = 0; r < rows; ++r) sum[r] = sum_of(sum[r], product_of(a[r * K + l], b[l]));
    for (size_t r = 0; r < rows; ++r) out[r * N] = sum[r];
}

template <typename T>
static void column_product(const T *x, const T *y, T *__restrict out, size_t M, size_t N, size_t K) {
    for (size_t j = 0; j < N; ++j) {
        const T *b = y + j * K;
        size_t i = 0;
        for (; i + 8 <= M; i += 8) column_rows<T, 8>(x + i * K, b, out + i * N + j, N, K);
        for (; i + 4 <= M; i += 4) column_rows<T, 4>(x + i * K, b, out + i * N + j, N, K);
        for (; i < M; ++i) out[i * N + j] = scalar_product_loop(x + i * K, b, K);
    }
}

// A tile of MR rows by NV vectors of the result, from L rows of a packed
// panel of B (each row NV vectors, zero-padded past the valid columns) and
// the matching L elements of MR rows of A, lda apart.  The sums start from
// the first product when first is set, else they go on from those in out.
template <typename T, size_t bytes, size_t MR, size_t NV>
INTO_UNIT static inline void tile_product(const T *x, size_t lda, const T *panel, size_t L, T *out, size_t ldo,
                                          size_t cols, bool first) {
    using V = typename Lanes<T, bytes>::type;
    using E = Lane<T>;
    constexpr size_t W = bytes / sizeof(T);
    // Partial rows go through a buffer, so that acc has no varying access
    // and stays in registers.
    T edge[NV * W] = {};
    V acc[MR][NV], b[NV];
    size_t l = 0;
    if (first) {
        for (size_t v = 0; v < NV; ++v) load_lanes<T, bytes>(b[v], panel + v * W);
        for (size_t r = 0; r < MR; ++r)
            for (size_t v = 0; v < NV; ++v) acc[r][v] = E(x[r * lda]) * b[v];
        l = 1;
    } else {
        for (size_t r = 0; r < MR; ++r) {
            const T *from = out + r * ldo;
            if (cols < NV * W) {
                std::memcpy(edge, from, cols * sizeof(T));
                from = edge;
            }
            for (size_t v = 0; v < NV; ++v) load_lanes<T, bytes>(acc[r][v], from + v * W);
        }
    }
    for (; l < L; ++l) {
        for (size_t v = 0; v < NV; ++v) load_lanes<T, bytes>(b[v], panel + (l * NV + v) * W);
        for (size_t r = 0; r < MR; ++r) {
            const E a = E(x[r * lda + l]);
            for (size_t v = 0; v < NV; ++v) acc[r][v] = acc[r][v] + a * b[v];
        }
    }
    for (size_t r = 0; r < MR; ++r) {
        T *to = cols < NV * W ? edge : out + r * ldo;
        for (size_t v = 0; v < NV; ++v) store_lanes<T, bytes>(to + v * W, acc[r][v]);
        if (to == edge) std::memcpy(out + r * ldo, edge, cols * sizeof(T));
    }
}

// Depth of a pass over l: a panel of B stays in the first-level cache.
static constexpr size_t panel_bytes = 16384;

// Runs over B's blocks, then passes over l, then panels of NV vectors of
// columns, each packed once and used for every row of A.  False when the
// panel cannot be allocated, with MemoryError set.
template <typename T, size_t bytes, size_t MR, size_t NV>
INTO_UNIT static inline bool packed_product(const T *x, const T *y, T *out, size_t M, size_t N, size_t C, size_t K) {
    constexpr size_t NR = NV * bytes / sizeof(T);
    constexpr size_t depth = panel_bytes / (NR * sizeof(T));
    const size_t D = K < depth ? K : depth;
    T *panel = static_cast<T *>(PyMem_Malloc(D * NR * sizeof(T)));
    if (!panel) {
        PyErr_NoMemory();
        return false;
    }
    const size_t ldo = N * C;
    for (size_t j = 0; j < N; ++j) {
        const T *block = y + j * K * C;
        for (size_t l0 = 0; l0 < K; l0 += D) {
            const size_t L = K - l0 < D ? K - l0 : D;
            for (size_t k0 = 0; k0 < C; k0 += NR) {
                const size_t cols = C - k0 < NR ? C - k0 : NR;
                for (size_t l = 0; l < L; ++l) {
                    const T *b = block + (l0 + l) * C + k0;
                    for (size_t c = 0; c < NR; ++c) panel[l * NR + c] = c < cols ? b[c] : T(0);
                }
                T *o = out + j * C + k0;
                const T *a = x + l0;
                size_t i = 0;
                for (; i + MR <= M; i += MR)
                    tile_product<T, bytes, MR, NV>(a + i * K, K, panel, L, o + i * ldo, ldo, cols, l0 == 0);
                if constexpr (MR > 4)
                    for (; i + 4 <= M; i += 4)
                        tile_product<T, bytes, 4, NV>(a + i * K, K, panel, L, o + i * ldo, ldo, cols, l0 == 0);
                for (; i < M; ++i)
                    tile_product<T, bytes, 1, NV>(a + i * K, K, panel, L, o + i * ldo, ldo, cols, l0 == 0);
            }
        }
    }
    PyMem_Free(panel);
    return true;
}

// The tiles of each unit.  The geometry is apart from the instructions, so
// that a build without the wider units can run the tiles of any of them
// (-DTILES_OF_UNIT=1 for AVX2's, 2 for AVX-512's), to test them on a
// machine that lacks the unit.
template <Vector_unit unit, typename T>
INTO_UNIT static inline bool unit_product(const T *x, const T *y, T *out, size_t M, size_t N, size_t C, size_t K) {
    if constexpr (unit == AVX512) {
        // Narrow products would leave half of each wide panel empty.
        if (C < 16) return packed_product<T, 64, 8, 1>(x, y, out, M, N, C, K);
        return packed_product<T, 64, 8, 2>(x, y, out, M, N, C, K);
    } else if constexpr (unit == AVX2) {
        return packed_product<T, 32, 4, 2>(x, y, out, M, N, C, K);
    } else {
        return packed_product<T, 16, 4, 2>(x, y, out, M, N, C, K);
    }
}

#ifndef TILES_OF_UNIT
#define TILES_OF_UNIT 0
#endif
static_assert(TILES_OF_UNIT >= BASELINE && TILES_OF_UNIT <= AVX512, "TILES_OF_UNIT names a vector unit");

#if WIDER_UNITS
template <typename T>
ON_UNIT("avx2") static bool packed_product_avx2(const T *x, const T *y, T *out, size_t M, size_t N, size_t C,
                                                size_t K) {
    return unit_product<AVX2>(x, y, out, M, N, C, K);
}
template <typename T>
ON_UNIT("avx512f,avx512dq") static bool packed_product_avx512(const T *x, const T *y, T *out, size_t M,
                                                              size_t N, size_t C, size_t K) {
    return unit_product<AVX512>(x, y, out, M, N, C, K);
}
#endif

// The general product: false with an exception set when it failed.
template <typename T>
OUT_OF_LINE static bool long_product(const T *x, const T *y, T *out, size_t M, size_t N, size_t C, size_t K) {
    if (C == 1) {
        column_product(x, y, out, M, N, K);
        return true;
    }
    if constexpr (!is_complex<T>) {
        // Packing pays from a few rows on, and a panel needs some width to fill.
        if (M >= 4 && C >= 8) {
#if WIDER_UNITS
            switch (vector_unit()) {
            case AVX512: return packed_product_avx512(x, y, out, M, N, C, K);
            case AVX2: return packed_product_avx2(x, y, out, M, N, C, K);
            case BASELINE: break;
            }
#endif
            return unit_product<Vector_unit(TILES_OF_UNIT)>(x, y, out, M, N, C, K);
        }
    }
    row_product(x, y, out, M, N, C, K);
    return true;
}

template <typename T>
static PyObject *array_matrix_product(PyObject *a, PyObject *b) {
    size_t *shape_a, *shape_b;
    const int p = ndim_shape(a, &shape_a), q = ndim_shape(b, &shape_b);
    const int ndim = p + q - 2;
    if (ndim > max_ndim) {
        PyErr_SetString(PyExc_ValueError, "Result would have too many dimensions.");
        return nullptr;
    }
    size_t shape[max_ndim];
    int n = 0;
    size_t M = 1, N = 1, C = 1;
    for (int i = 0; i < p - 1; ++i) M *= shape[n++] = shape_a[i];
    for (int i = 0; i < q - 2; ++i) N *= shape[n++] = shape_b[i];
    if (q >= 2) C = shape[n++] = shape_b[q - 1];
    const size_t K = shape_a[p - 1];
    if ((q >= 2 ? shape_b[q - 2] : shape_b[0]) != K) {
        PyErr_SetString(PyExc_ValueError, "Matrices are not aligned.");
        return nullptr;
    }
    size_t size;
    PyObject *result = Array<T>::make(ndim, shape, &size);
    if (!result) return nullptr;
    T *out = data_of<T>(result);
    if (K == 0) {
        for (size_t i = 0; i < size; ++i) out[i] = T(0);
        return result;
    }
    if (size == 0) return result;
    const T *x = data_of<T>(a), *y = data_of<T>(b);
    // Square matrices of the common small sizes, then any row length.
    switch (K == C ? K : 0) {
    case 2: matrix_product_loops<T, 2, 2>(x, y, out, M, N, C, K); return result;
    case 3: matrix_product_loops<T, 3, 3>(x, y, out, M, N, C, K); return result;
    case 4: matrix_product_loops<T, 4, 4>(x, y, out, M, N, C, K); return result;
    }
    switch (K) {
    case 2: matrix_product_loops<T, 2>(x, y, out, M, N, C, K); break;
    case 3: matrix_product_loops<T, 3>(x, y, out, M, N, C, K); break;
    case 4: matrix_product_loops<T, 4>(x, y, out, M, N, C, K); break;
    default:
        if (!long_product(x, y, out, M, N, C, K)) {
            Py_DECREF(result);
            return nullptr;
        }
        break;
    }
    return result;
}

// A matrix times a matrix or a vector, of a row length K of 2 to 4: the most
// common products of tiny arrays, whose set-up would cost more than the
// arithmetic.  The shapes are read directly and the unrolled loops of the
// general product reached at once, in its order; any other K takes the
// general product.  q is 1 or 2.
template <typename T>
static PyObject *small_matrix_product(PyObject *a, PyObject *b, int q) {
    size_t *shape_a, *shape_b;
    ndim_shape(a, &shape_a);
    ndim_shape(b, &shape_b);
    const size_t M = shape_a[0], K = shape_a[1];
    if (K < 2 || K > 4 || shape_b[0] != K) return array_matrix_product<T>(a, b);
    const size_t C = q == 2 ? shape_b[1] : 1;
    const size_t shape[2] = {M, C};
    size_t size;
    if (!checked_size(q, shape, &size)) return nullptr;
    PyObject *result = Array<T>::make(q, size);
    if (!result) return nullptr;
    T *out = vector_data<T>(result);
    if (q == 2) {  // the vector's length is set by the allocator
        size_t *result_shape;
        ndim_shape(result, &result_shape);
        result_shape[0] = M;
        result_shape[1] = C;
        out = data_of<T>(result);
    }
    if (size == 0) return result;
    const T *x = data_of<T>(a), *y = data_of<T>(b);
    // Square matrices unroll completely.
    if (M == K && K == C) {
        switch (K) {
        case 2: matrix_product_loops<T, 2, 2>(x, y, out, 2, 1, 2, 2); return result;
        case 3: matrix_product_loops<T, 3, 3>(x, y, out, 3, 1, 3, 3); return result;
        case 4: matrix_product_loops<T, 4, 4>(x, y, out, 4, 1, 4, 4); return result;
        }
    }
    switch (K == C ? K : 0) {
    case 2: matrix_product_loops<T, 2, 2>(x, y, out, M, 1, C, K); return result;
    case 3: matrix_product_loops<T, 3, 3>(x, y, out, M, 1, C, K); return result;
    case 4: matrix_product_loops<T, 4, 4>(x, y, out, M, 1, C, K); return result;
    }
    switch (K) {
    case 2: matrix_product_loops<T, 2>(x, y, out, M, 1, C, K); break;
    case 3: matrix_product_loops<T, 3>(x, y, out, M, 1, C, K); break;
    default: matrix_product_loops<T, 4>(x, y, out, M, 1, C, K); break;
    }
    return result;
}

using Product = PyObject *(*)(PyObject *, PyObject *);
static const Product array_scalar_product_dtable[3] = {
    array_scalar_product<long>, array_scalar_product<double>, array_scalar_product<Complex>};
static const Product array_matrix_product_dtable[3] = {
    array_matrix_product<long>, array_matrix_product<double>, array_matrix_product<Complex>};
using Small_product = PyObject *(*)(PyObject *, PyObject *, int);
static const Small_product small_matrix_product_dtable[3] = {
    small_matrix_product<long>, small_matrix_product<double>, small_matrix_product<Complex>};

// a and b are arrays of the given element type.
static inline PyObject *array_product(Dtype dtype, PyObject *a, PyObject *b) {
    const int p = reinterpret_cast<Array_base *>(a)->ndim(), q = reinterpret_cast<Array_base *>(b)->ndim();
    if (p == 0 || q == 0) {
        PyErr_SetString(PyExc_ValueError, "dot does not support zero-dimensional arrays yet.");
        return nullptr;
    }
    if (p == 1 && q == 1) return array_scalar_product_dtable[dtype](a, b);
    if (p == 2 && q <= 2) return small_matrix_product_dtable[dtype](a, b, q);
    return array_matrix_product_dtable[dtype](a, b);
}

PyObject *dot_product(PyObject *a, PyObject *b) {
    // Two arrays of one element type need no coercion.
    const Dtype da = dtype_of_array(a);
    if (da != NONE && dtype_of_array(b) == da) [[likely]]
        return array_product(da, a, b);
    Dtype dtype;
    if (coerce_to_arrays(&a, &b, &dtype) < 0) return nullptr;
    PyObject *result = array_product(dtype, a, b);
    Py_DECREF(a);
    Py_DECREF(b);
    return result;
}

// ---------------------------------------------------------------------------
// Number protocol

template <typename T>
PyNumberMethods Array<T>::as_number = {
    .nb_add = Binary_op<Add>::apply,
    .nb_subtract = Binary_op<Subtract>::apply,
    .nb_multiply = Binary_op<Multiply>::apply,
    .nb_remainder = Binary_op<Remainder>::apply,
    .nb_negative = apply_unary_ufunc<Negative<T>>,
    .nb_positive = apply_unary_ufunc<Positive<T>>,
    .nb_absolute = apply_unary_ufunc<Absolute<T>>,
    .nb_int = to_int<T>,
    .nb_float = to_float<T>,
    .nb_floor_divide = Binary_op<Floor_divide>::apply,
    .nb_true_divide = Binary_op<True_divide>::apply,
};

template PyNumberMethods Array<long>::as_number;
template PyNumberMethods Array<double>::as_number;
template PyNumberMethods Array<Complex>::as_number;
