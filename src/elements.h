// Element arithmetic: what every operation computes on one element, and the
// traits of each operation, shared by the elementwise loops and the products.
#pragma once

#include "array.h"

#include <cmath>
#include <limits>
#include <type_traits>

static constexpr double inf = std::numeric_limits<double>::infinity();

// Integers are computed unsigned, where wrapping modulo 2**64 is defined.
static inline unsigned long as_unsigned(long x) { return static_cast<unsigned long>(x); }

// Where an infinity points (+-1) and where a finite value lies (+-0).
static inline double unit_if_inf(double v) { return std::copysign(std::isinf(v) ? 1.0 : 0.0, v); }

static inline double zero_if_nan(double v) { return std::isnan(v) ? std::copysign(0.0, v) : v; }

// The textbook product, recomputed where it gives NaN in both parts although
// an operand is infinite, so that infinities survive.
[[maybe_unused]] static Complex complex_product(Complex x, Complex y) {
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
[[maybe_unused]] static Complex complex_quotient(Complex x, Complex y) {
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
    if constexpr (std::is_same_v<T, long>) return long(as_unsigned(x) + as_unsigned(y));
    else if constexpr (std::is_same_v<T, double>) return x + y;
    else return T(x.real() + y.real(), x.imag() + y.imag());
}

template <typename T>
static inline T difference_of(T x, T y) {
    if constexpr (std::is_same_v<T, long>) return long(as_unsigned(x) - as_unsigned(y));
    else if constexpr (std::is_same_v<T, double>) return x - y;
    else return T(x.real() - y.real(), x.imag() - y.imag());
}

template <typename T>
static inline T product_of(T x, T y) {
    if constexpr (std::is_same_v<T, long>) return long(as_unsigned(x) * as_unsigned(y));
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
// Operations.  Each, over the element type T of its operands, names
//   Arg     the type its operands are read as,
//   Result  the type of its results,
//   error   the TypeError message that refuses it for T, or nullptr,
// and apply, its element function.  A binary apply writes r from x and y and
// returns true only when it failed with a Python exception set, which only
// an operation with can_fail does; a unary one returns its result, and
// identity says that it returns every x as it is.

template <typename Op>
constexpr bool refused = Op::error != nullptr;

template <typename T>
struct Add {
    using Arg = T;
    using Result = T;
    static constexpr const char *error = nullptr;
    static constexpr bool can_fail = false;
    static bool apply(Result &r, T x, T y) {
        r = sum_of(x, y);
        return false;
    }
};

template <typename T>
struct Subtract {
    using Arg = T;
    using Result = T;
    static constexpr const char *error = nullptr;
    static constexpr bool can_fail = false;
    static bool apply(Result &r, T x, T y) {
        r = difference_of(x, y);
        return false;
    }
};

template <typename T>
struct Multiply {
    using Arg = T;
    using Result = T;
    static constexpr const char *error = nullptr;
    static constexpr bool can_fail = false;
    static bool apply(Result &r, T x, T y) {
        r = product_of(x, y);
        return false;
    }
};

// The element is 0 after the warning; a filter may have made it an error.
[[maybe_unused]] static bool warn_zero(long &r, const char *message) {
    r = 0;
    return PyErr_WarnEx(PyExc_RuntimeWarning, message, 1) < 0;
}

static constexpr long long_min = std::numeric_limits<long>::min();

// Integer division warns, element by element.
template <typename T>
struct Floor_divide {
    using Arg = T;
    using Result = T;
    static constexpr const char *error = is_complex<T> ? "Floor divide is not defined for complex numbers." : nullptr;
    static constexpr bool can_fail = std::is_same_v<T, long>;
    static bool apply(Result &r, T x, T y) {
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
    using Arg = T;
    using Result = T;
    static constexpr const char *error = is_complex<T> ? "Modulo is not defined for complex numbers." : nullptr;
    static constexpr bool can_fail = std::is_same_v<T, long>;
    static bool apply(Result &r, T x, T y) {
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

// Integers are divided as doubles.
template <typename T>
struct True_divide {
    using Arg = T;
    using Result = std::conditional_t<std::is_same_v<T, long>, double, T>;
    static constexpr const char *error = nullptr;
    static constexpr bool can_fail = false;
    static bool apply(Result &r, T x, T y) {
        if constexpr (std::is_same_v<T, long>) r = double(x) / double(y);
        else if constexpr (std::is_same_v<T, double>) r = x / y;
        else r = complex_quotient(x, y);
        return false;
    }
};

template <typename T>
struct Negative {
    using Arg = T;
    using Result = T;
    static constexpr const char *error = nullptr;
    static constexpr bool identity = false;
    static Result apply(T x) {
        if constexpr (std::is_same_v<T, long>) return long(0UL - as_unsigned(x));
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
        if constexpr (std::is_same_v<T, long>) return x >= 0 ? x : long(0UL - as_unsigned(x));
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
