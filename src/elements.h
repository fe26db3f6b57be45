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

// Where the textbook product gave NaN in both parts although an operand is
// infinite, it is recomputed so that infinities survive.  Out of line: it is
// rare, and the common path stays small enough to inline into every unit.
[[gnu::noinline]] [[maybe_unused]] static Complex recovered_product(double a, double b, double c, double d,
                                                                   double re, double im) {
    const double ac = a * c, bd = b * d, ad = a * d, bc = b * c;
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

// The textbook product.  Inlined into each unit's loops: a call from wide
// code to code built for the baseline unit stalls on some processors.
[[gnu::always_inline]] static inline Complex complex_product(Complex x, Complex y) {
    const double a = x.real(), b = x.imag(), c = y.real(), d = y.imag();
    const double re = a * c - b * d, im = a * d + b * c;
    if (!(std::isnan(re) && std::isnan(im))) return Complex(re, im);
    return recovered_product(a, b, c, d, re, im);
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

// The larger of x and y, or else the smaller.  Where neither is NaN, x >= y ? x
// : y (or x <= y ? x : y), so that of equal values (zeros of either sign)
// the first is kept; else the NaN.  Complex numbers are ordered by real
// part, then imaginary part, and one with a NaN part is a NaN.
template <bool larger, typename T>
static inline T extremum_of(T x, T y) {
    if constexpr (is_complex<T>) {
        const double xr = x.real(), xi = x.imag(), yr = y.real(), yi = y.imag();
        const bool first = std::isnan(xr) || std::isnan(xi) || ((larger ? xr > yr : xr < yr) && !std::isnan(yi)) ||
                           (xr == yr && (larger ? xi >= yi : xi <= yi));
        return first ? x : y;
    } else {
        return (larger ? x >= y : x <= y) || x != x ? x : y;
    }
}

template <typename T>
static inline T clamped(T x, T lo, T hi) {
    return extremum_of<false>(extremum_of<true>(x, lo), hi);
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

// 1 / y, with the zero imaginary part of the dividend kept in the formula:
// against infinities it gives NaNs.
[[maybe_unused]] static Complex reciprocal(Complex y) {
    const double br = y.real(), bi = y.imag(), abs_br = std::fabs(br), abs_bi = std::fabs(bi);
    if (abs_br >= abs_bi) {
        if (abs_br == 0.0 && abs_bi == 0.0) return Complex(1.0 / abs_br, 0.0 / abs_bi);
        const double rat = bi / br, scl = 1.0 / (br + bi * rat);
        return Complex((1.0 + 0.0 * rat) * scl, (0.0 - 1.0 * rat) * scl);
    }
    const double rat = br / bi, scl = 1.0 / (bi + br * rat);
    return Complex((1.0 * rat + 0.0) * scl, (0.0 * rat - 1.0) * scl);
}

// C's csqrt and cpow, which NumPy's complex sqrt and power take too: libc++
// computes std::sqrt and std::pow of complex numbers by formulas of its own,
// which differ from C's in the last bits.
static inline _Complex double c_complex(Complex z) {
    _Complex double c;
    __real__ c = z.real();
    __imag__ c = z.imag();
    return c;
}
[[maybe_unused]] static inline Complex c_sqrt(Complex z) {
    const _Complex double r = __builtin_csqrt(c_complex(z));
    return Complex(__real__ r, __imag__ r);
}
[[maybe_unused]] static inline Complex c_pow(Complex a, Complex b) {
    const _Complex double r = __builtin_cpow(c_complex(a), c_complex(b));
    return Complex(__real__ r, __imag__ r);
}

// As NumPy: a zero exponent gives 1 and a zero base 0 or NaN; an integral
// exponent below 100 in magnitude is taken by repeated squaring; any other
// by C's cpow.
[[maybe_unused]] static Complex complex_power(Complex a, Complex b) {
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
        const unsigned long m = n < 0 ? as_unsigned(-n) : as_unsigned(n);
        Complex r(1.0, 0.0), p = a;
        for (unsigned long mask = 1;; mask <<= 1) {
            if (m & mask) r = plain_product(r, p);
            if (m < mask << 1) break;
            p = plain_product(p, p);
        }
        return n < 0 ? reciprocal(r) : r;
    }
    return c_pow(a, b);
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
//   Refusal Accepted, or Refused<message> where a TypeError refuses it for T,
//   error   that message, or nullptr,
// and apply, its element function.  A binary apply writes r from x and y and
// returns true only when it failed with a Python exception set, which only
// an operation with can_fail does; a unary one returns its result, and
// identity says that it returns every x as it is.

// What refuses an operation for an element type: nothing, or a TypeError
// with its message.  Told apart by type, not by comparing the message with
// nullptr, which GCC does not fold under the sanitizers' null checks.
struct Accepted {
    static constexpr const char *error = nullptr;
};
template <const char *message>
struct Refused {
    static constexpr const char *error = message;
};
template <bool refuse, const char *message>
using Refused_if = std::conditional_t<refuse, Refused<message>, Accepted>;

template <typename Op>
constexpr bool refused = !std::is_same_v<typename Op::Refusal, Accepted>;

// Each operation is its element function over T and the traits that differ.
// Element functions and messages have external linkage: an operation made in
// one file is called from others.  An element function compiles for every T,
// one that refuses T too, which is never called.

template <typename T, auto element, typename Refusal_for_T = Accepted, bool is_identity = false>
struct Unary_operation {
    using Arg = T;
    using Result = std::invoke_result_t<decltype(element), T>;
    using Refusal = Refusal_for_T;
    static constexpr const char *error = Refusal::error;
    static constexpr bool identity = is_identity;
    static constexpr auto apply = element;
};

// A binary element function writes its result to r and returns true where
// it failed (which only one whose operation can_fail does).
template <typename Element>
struct Written;
template <typename R, typename T>
struct Written<bool (*)(R &, T, T)> {
    using type = R;
};

template <typename T, auto element, typename Refusal_for_T = Accepted, bool fails = false>
struct Binary_operation {
    using Arg = T;
    using Result = typename Written<decltype(element)>::type;
    using Refusal = Refusal_for_T;
    static constexpr const char *error = Refusal::error;
    static constexpr bool can_fail = fails;
    static constexpr auto apply = element;
};

// An element function that returns its result, as one that writes it and
// never fails.
template <typename T, auto element>
inline bool written(std::invoke_result_t<decltype(element), T, T> &r, T x, T y) {
    r = element(x, y);
    return false;
}

// The binary operations whose element functions return their result.
template <typename T, auto element, typename Refusal_for_T = Accepted>
using Plain_operation = Binary_operation<T, written<T, element>, Refusal_for_T>;

template <typename T> using Add = Plain_operation<T, sum_of<T>>;
template <typename T> using Subtract = Plain_operation<T, difference_of<T>>;
template <typename T> using Multiply = Plain_operation<T, product_of<T>>;
template <typename T> using Maximum = Plain_operation<T, extremum_of<true, T>>;
template <typename T> using Minimum = Plain_operation<T, extremum_of<false, T>>;

// The element is 0 after the warning; a filter may have made it an error.
[[maybe_unused]] static bool warn_zero(long &r, const char *message) {
    r = 0;
    return PyErr_WarnEx(PyExc_RuntimeWarning, message, 1) < 0;
}

static constexpr long long_min = std::numeric_limits<long>::min();

// Floor division gives the quotient rounded down, the remainder the rest,
// which takes the divisor's sign.  Integer division warns, element by element.
enum class Division_part { quotient, remainder };

template <Division_part part, typename T>
inline bool floor_division_of(T &r, T x, T y) {
    constexpr bool remainder = part == Division_part::remainder;
    if constexpr (std::is_same_v<T, long>) {
        if (y == 0) return warn_zero(r, remainder ? "Integer modulo by zero." : "Integer division by zero.");
        if (y == -1 && x == long_min)
            return warn_zero(r, remainder ? "Integer modulo overflow." : "Integer division overflow.");
        const long q = x / y, m = x % y;
        if constexpr (remainder) r = m != 0 && (m < 0) != (y < 0) ? m + y : m;
        else r = m != 0 && (x < 0) != (y < 0) ? q - 1 : q;
    } else if constexpr (std::is_same_v<T, double>) {
        const double q = rounded<Floor>(x / y);
        r = remainder ? x - q * y : q;
    } else {
        r = x;  // refused before any element is read
    }
    return false;
}

// Integers are divided as doubles.
template <typename T>
inline bool true_quotient_of(std::conditional_t<std::is_same_v<T, long>, double, T> &r, T x, T y) {
    if constexpr (std::is_same_v<T, long>) r = double(x) / double(y);
    else if constexpr (std::is_same_v<T, double>) r = x / y;
    else r = complex_quotient(x, y);
    return false;
}

// Floats by C's pow, whose results Python's float ** float gives too;
// integers to negative powers are refused, element by element.
template <typename T>
inline bool power_of(T &r, T x, T y) {
    if constexpr (std::is_same_v<T, long>) {
        if (y < 0) {
            PyErr_SetString(PyExc_ValueError, "Integers to negative integer powers are not allowed.");
            return true;
        }
        r = long(wrapping_power(as_unsigned(x), as_unsigned(y)));
    } else if constexpr (std::is_same_v<T, double>) {
        r = std::pow(x, y);
    } else {
        r = complex_power(x, y);
    }
    return false;
}

inline constexpr char floor_divide_refusal[] = "Floor divide is not defined for complex numbers.";
inline constexpr char modulo_refusal[] = "Modulo is not defined for complex numbers.";

template <typename T>
using Floor_divide = Binary_operation<T, floor_division_of<Division_part::quotient, T>,
                                      Refused_if<is_complex<T>, floor_divide_refusal>, std::is_same_v<T, long>>;
template <typename T>
using Remainder = Binary_operation<T, floor_division_of<Division_part::remainder, T>,
                                   Refused_if<is_complex<T>, modulo_refusal>, std::is_same_v<T, long>>;
template <typename T> using True_divide = Binary_operation<T, true_quotient_of<T>>;
template <typename T> using Power = Binary_operation<T, power_of<T>, Accepted, std::is_same_v<T, long>>;

template <typename T>
inline T negative_of(T x) {
    if constexpr (std::is_same_v<T, long>) return long(0UL - as_unsigned(x));
    else if constexpr (std::is_same_v<T, double>) return -x;
    else return T(-x.real(), -x.imag());
}

template <typename T>
inline T itself(T x) { return x; }

template <typename T>
inline auto absolute_of(T x) {
    if constexpr (std::is_same_v<T, long>) return x >= 0 ? x : negative_of(x);
    else if constexpr (std::is_same_v<T, double>) return std::fabs(x);
    else return std::hypot(x.real(), x.imag());
}

template <typename T>
inline T conjugate_of(T x) {
    if constexpr (is_complex<T>) return T(x.real(), -x.imag());
    else return x;
}

// Integers are their own rounding; complex numbers are refused.
template <typename Mode, typename T>
inline T rounded_of(T x) {
    if constexpr (!std::is_same_v<T, double>) return x;
    else return rounded<Mode>(x);
}

// Integers are read as floats; complex numbers take C's csqrt.
template <typename T>
inline auto square_root_of(T x) {
    if constexpr (is_complex<T>) return c_sqrt(x);
    else return std::sqrt(double(x));
}

inline constexpr char rounding_refusal[] = "Rounding is not defined for complex numbers.";

template <typename T> using Negative = Unary_operation<T, negative_of<T>>;
template <typename T> using Positive = Unary_operation<T, itself<T>, Accepted, true>;
template <typename T> using Absolute = Unary_operation<T, absolute_of<T>>;
template <typename T> using Conjugate = Unary_operation<T, conjugate_of<T>, Accepted, !is_complex<T>>;
template <typename Mode, typename T>
using Round = Unary_operation<T, rounded_of<Mode, T>, Refused_if<is_complex<T>, rounding_refusal>,
                              std::is_same_v<T, long>>;
template <typename T> using Sqrt = Unary_operation<T, square_root_of<T>>;
