// Elementwise mathematical functions beyond the arithmetic: the complex
// algorithms of Python's cmath, math.hypot, rounding to decimals as
// Python's round does, and __format__.
#include "math_functions.h"

#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "arithmetic.h"
#include "construction.h"
#include "hypot.h"

// ---------------------------------------------------------------------------
// Complex functions, computed as cmath computes them.  A part that is not
// finite takes C99's special values, from tables by the class of each part
// (as cmath's own); where cmath raises, C's complex functions give them.

static const double large_double = DBL_MAX / 4.0;
static const double sqrt_large_double = std::sqrt(DBL_MAX / 4.0);
static const double log_large_double = std::log(DBL_MAX / 4.0);
static const double sqrt_dbl_min = std::sqrt(DBL_MIN);

static inline bool finite(Complex z) { return std::isfinite(z.real()) && std::isfinite(z.imag()); }

// C's own functions of finite values agree with cmath's bit for bit for these.
#define C_COMPLEX_FUNCTION(name)                                   \
    static inline Complex c_##name(Complex z) {                    \
        const _Complex double r = __builtin_c##name(c_complex(z)); \
        return Complex(__real__ r, __imag__ r);                    \
    }
C_COMPLEX_FUNCTION(sinh)
C_COMPLEX_FUNCTION(cosh)
C_COMPLEX_FUNCTION(exp)
#undef C_COMPLEX_FUNCTION

// i z, and -i z.
static inline Complex times_i(Complex z) { return Complex(-z.imag(), z.real()); }
static inline Complex times_minus_i(Complex z) { return Complex(z.imag(), -z.real()); }

// The classes of a part: -inf, negative, -0, +0, positive, +inf, NaN.
enum Part_class { minus_inf, negative, minus_zero, plus_zero, positive, plus_inf, not_a_number };

static inline int part_class(double v) {
    if (std::isnan(v)) return not_a_number;
    if (std::isinf(v)) return v > 0.0 ? plus_inf : minus_inf;
    if (v == 0.0) return std::signbit(v) ? minus_zero : plus_zero;
    return v > 0.0 ? positive : negative;
}

// Where an infinite real part meets a finite nonzero imaginary one, the
// result depends on the imaginary part's value, not only its class.
static inline bool by_value(Complex z) {
    return std::isinf(z.real()) && std::isfinite(z.imag()) && z.imag() != 0.0;
}

namespace special {
constexpr double N = std::numeric_limits<double>::quiet_NaN(), I = inf, P = M_PI, P2 = M_PI / 2.0,
                 P4 = M_PI / 4.0, P34 = 0.75 * M_PI;
// Rows by the real part's class, columns by the imaginary part's; entries
// of two finite parts are never read.
static const Complex exp_special[7][7] = {
    {{0, 0}, {N, N}, {0, -0.}, {0, 0}, {N, N}, {0, 0}, {0, 0}},
    {{N, N}, {N, N}, {N, N}, {N, N}, {N, N}, {N, N}, {N, N}},
    {{N, N}, {N, N}, {N, N}, {N, N}, {N, N}, {N, N}, {N, N}},
    {{N, N}, {N, N}, {N, N}, {N, N}, {N, N}, {N, N}, {N, N}},
    {{N, N}, {N, N}, {N, N}, {N, N}, {N, N}, {N, N}, {N, N}},
    {{I, N}, {N, N}, {I, -0.}, {I, 0}, {N, N}, {I, N}, {I, N}},
    {{N, N}, {N, N}, {N, -0.}, {N, 0}, {N, N}, {N, N}, {N, N}},
};
static const Complex sinh_special[7][7] = {
    {{I, N}, {N, N}, {-I, -0.}, {-I, 0}, {N, N}, {I, N}, {I, N}},
    {{N, N}, {N, N}, {N, N}, {N, N}, {N, N}, {N, N}, {N, N}},
    {{-0., N}, {N, N}, {N, N}, {N, N}, {N, N}, {-0., N}, {0, N}},
    {{0, N}, {N, N}, {N, N}, {N, N}, {N, N}, {0, N}, {0, N}},
    {{N, N}, {N, N}, {N, N}, {N, N}, {N, N}, {N, N}, {N, N}},
    {{I, N}, {N, N}, {I, -0.}, {I, 0}, {N, N}, {I, N}, {I, N}},
    {{N, N}, {N, N}, {N, -0.}, {N, 0}, {N, N}, {N, N}, {N, N}},
};
static const Complex cosh_special[7][7] = {
    {{I, N}, {N, N}, {I, 0}, {I, -0.}, {N, N}, {I, N}, {I, N}},
    {{N, N}, {N, N}, {N, N}, {N, N}, {N, N}, {N, N}, {N, N}},
    {{N, 0}, {N, N}, {N, N}, {N, N}, {N, N}, {N, 0}, {N, 0}},
    {{N, 0}, {N, N}, {N, N}, {N, N}, {N, N}, {N, 0}, {N, 0}},
    {{N, N}, {N, N}, {N, N}, {N, N}, {N, N}, {N, N}, {N, N}},
    {{I, N}, {N, N}, {I, -0.}, {I, 0}, {N, N}, {I, N}, {I, N}},
    {{N, N}, {N, N}, {N, 0}, {N, 0}, {N, N}, {N, N}, {N, N}},
};
static const Complex tanh_special[7][7] = {
    {{-1, 0}, {N, N}, {-1, -0.}, {-1, 0}, {N, N}, {-1, 0}, {-1, 0}},
    {{N, N}, {N, N}, {N, N}, {N, N}, {N, N}, {N, N}, {N, N}},
    {{-0., N}, {N, N}, {N, N}, {N, N}, {N, N}, {-0., N}, {N, N}},
    {{0, N}, {N, N}, {N, N}, {N, N}, {N, N}, {0, N}, {N, N}},
    {{N, N}, {N, N}, {N, N}, {N, N}, {N, N}, {N, N}, {N, N}},
    {{1, 0}, {N, N}, {1, -0.}, {1, 0}, {N, N}, {1, 0}, {1, 0}},
    {{N, N}, {N, N}, {N, -0.}, {N, 0}, {N, N}, {N, N}, {N, N}},
};
static const Complex asinh_special[7][7] = {
    {{-I, -P4}, {-I, -0.}, {-I, -0.}, {-I, 0}, {-I, 0}, {-I, P4}, {-I, N}},
    {{-I, -P2}, {N, N}, {N, N}, {N, N}, {N, N}, {-I, P2}, {N, N}},
    {{-I, -P2}, {N, N}, {N, N}, {N, N}, {N, N}, {-I, P2}, {N, N}},
    {{I, -P2}, {N, N}, {N, N}, {N, N}, {N, N}, {I, P2}, {N, N}},
    {{I, -P2}, {N, N}, {N, N}, {N, N}, {N, N}, {I, P2}, {N, N}},
    {{I, -P4}, {I, -0.}, {I, -0.}, {I, 0}, {I, 0}, {I, P4}, {I, N}},
    {{I, N}, {N, N}, {N, -0.}, {N, 0}, {N, N}, {I, N}, {N, N}},
};
static const Complex acos_special[7][7] = {
    {{P34, I}, {P, I}, {P, I}, {P, -I}, {P, -I}, {P34, -I}, {N, I}},
    {{P2, I}, {N, N}, {N, N}, {N, N}, {N, N}, {P2, -I}, {N, N}},
    {{P2, I}, {N, N}, {N, N}, {N, N}, {N, N}, {P2, -I}, {P2, N}},
    {{P2, I}, {N, N}, {N, N}, {N, N}, {N, N}, {P2, -I}, {P2, N}},
    {{P2, I}, {N, N}, {N, N}, {N, N}, {N, N}, {P2, -I}, {N, N}},
    {{P4, I}, {0, I}, {0, I}, {0, -I}, {0, -I}, {P4, -I}, {N, I}},
    {{N, I}, {N, N}, {N, N}, {N, N}, {N, N}, {N, -I}, {N, N}},
};
static const Complex atanh_special[7][7] = {
    {{-0., -P2}, {-0., -P2}, {-0., -P2}, {-0., P2}, {-0., P2}, {-0., P2}, {-0., N}},
    {{-0., -P2}, {N, N}, {N, N}, {N, N}, {N, N}, {-0., P2}, {N, N}},
    {{-0., -P2}, {N, N}, {N, N}, {N, N}, {N, N}, {-0., P2}, {-0., N}},
    {{0, -P2}, {N, N}, {N, N}, {N, N}, {N, N}, {0, P2}, {0, N}},
    {{0, -P2}, {N, N}, {N, N}, {N, N}, {N, N}, {0, P2}, {N, N}},
    {{0, -P2}, {0, -P2}, {0, -P2}, {0, P2}, {0, P2}, {0, P2}, {0, N}},
    {{0, -P2}, {N, N}, {N, N}, {N, N}, {N, N}, {0, P2}, {N, N}},
};
static const Complex log_special[7][7] = {
    {{I, -P34}, {I, -P}, {I, -P}, {I, P}, {I, P}, {I, P34}, {I, N}},
    {{I, -P2}, {N, N}, {N, N}, {N, N}, {N, N}, {I, P2}, {N, N}},
    {{I, -P2}, {N, N}, {N, N}, {N, N}, {N, N}, {I, P2}, {N, N}},
    {{I, -P2}, {N, N}, {N, N}, {N, N}, {N, N}, {I, P2}, {N, N}},
    {{I, -P2}, {N, N}, {N, N}, {N, N}, {N, N}, {I, P2}, {N, N}},
    {{I, -P4}, {I, -0.}, {I, -0.}, {I, 0}, {I, 0}, {I, P4}, {I, N}},
    {{I, N}, {N, N}, {N, N}, {N, N}, {N, N}, {I, N}, {N, N}},
};

}  // namespace special

static inline Complex special_value(const Complex (&table)[7][7], Complex z) {
    return table[part_class(z.real())][part_class(z.imag())];
}

// exp, sinh and cosh: C's own function of finite values; where an infinite
// real part meets a finite nonzero imaginary one y, infinities or zeros that
// at_angle signs by cos y and sin y; else the special values.
template <typename At_angle>
static inline Complex exponential_kind(Complex z, Complex (*of_finite)(Complex), const Complex (&special)[7][7],
                                       At_angle at_angle) {
    if (finite(z)) return of_finite(z);
    if (by_value(z)) return at_angle(std::cos(z.imag()), std::sin(z.imag()));
    return special_value(special, z);
}

Complex cmath_exp(Complex z) {
    return exponential_kind(z, c_exp, special::exp_special, [z](double c, double s) {
        if (z.real() > 0.0) return Complex(std::copysign(inf, c), std::copysign(inf, s));
        return Complex(std::copysign(0.0, c), std::copysign(0.0, s));
    });
}

Complex cmath_sinh(Complex z) {
    return exponential_kind(z, c_sinh, special::sinh_special, [z](double c, double s) {
        return Complex(std::copysign(inf, c) * std::copysign(1.0, z.real()), std::copysign(inf, s));
    });
}

Complex cmath_cosh(Complex z) {
    return exponential_kind(z, c_cosh, special::cosh_special, [z](double c, double s) {
        return Complex(std::copysign(inf, c), std::copysign(inf, s) * std::copysign(1.0, z.real()));
    });
}

Complex cmath_sin(Complex z) { return times_minus_i(cmath_sinh(times_i(z))); }
Complex cmath_cos(Complex z) { return cmath_cosh(times_i(z)); }

Complex cmath_tanh(Complex z) {
    if (!finite(z)) {
        if (by_value(z))
            return Complex(std::copysign(1.0, z.real()), std::copysign(0.0, 2.0 * std::sin(z.imag()) * std::cos(z.imag())));
        return special_value(special::tanh_special, z);
    }
    const double x = z.real(), y = z.imag();
    if (std::fabs(x) > log_large_double) {
        return Complex(std::copysign(1.0, x), 4.0 * std::sin(y) * std::cos(y) * std::exp(-2.0 * std::fabs(x)));
    }
    const double tx = std::tanh(x), ty = std::tan(y), cx = 1.0 / std::cosh(x);
    const double txty = tx * ty, denom = 1.0 + txty * txty;
    return Complex(tx * (1.0 + ty * ty) / denom, ((ty / denom) * cx) * cx);
}

Complex cmath_tan(Complex z) { return times_minus_i(cmath_tanh(times_i(z))); }

// cmath's square root of a finite z: scaled so that no step overflows or
// loses the subnormals.
static Complex cmath_sqrt(Complex z) {
    const double ax = std::fabs(z.real()), ay = std::fabs(z.imag());
    if (ax == 0.0 && ay == 0.0) return Complex(0.0, z.imag());
    double s;
    if (ax < DBL_MIN && ay < DBL_MIN) {
        constexpr int scale_up = 2 * (DBL_MANT_DIG / 2) + 1, scale_down = -(scale_up + 1) / 2;
        const double bx = std::ldexp(ax, scale_up);
        s = std::ldexp(std::sqrt(bx + std::hypot(bx, std::ldexp(ay, scale_up))), scale_down);
    } else {
        const double bx = ax / 8.0;
        s = 2.0 * std::sqrt(bx + std::hypot(bx, ay / 8.0));
    }
    const double d = ay / (2.0 * s);
    if (z.real() >= 0.0) return Complex(s, std::copysign(d, z.imag()));
    return Complex(d, std::copysign(s, z.imag()));
}

static Complex cmath_asinh(Complex z) {
    if (!finite(z)) return special_value(special::asinh_special, z);
    const double x = z.real(), y = z.imag();
    if (std::fabs(x) > large_double || std::fabs(y) > large_double) {
        const double l = std::log(std::hypot(x / 2.0, y / 2.0)) + M_LN2 * 2.0;
        return Complex(y >= 0.0 ? std::copysign(l, x) : -std::copysign(l, -x), std::atan2(y, std::fabs(x)));
    }
    const Complex s1 = cmath_sqrt(Complex(1.0 + y, -x)), s2 = cmath_sqrt(Complex(1.0 - y, x));
    return Complex(std::asinh(s1.real() * s2.imag() - s2.real() * s1.imag()),
                   std::atan2(y, s1.real() * s2.real() - s1.imag() * s2.imag()));
}

Complex cmath_asin(Complex z) { return times_minus_i(cmath_asinh(times_i(z))); }

Complex cmath_acos(Complex z) {
    if (!finite(z)) return special_value(special::acos_special, z);
    const double x = z.real(), y = z.imag();
    if (std::fabs(x) > large_double || std::fabs(y) > large_double) {
        const double l = std::log(std::hypot(x / 2.0, y / 2.0)) + M_LN2 * 2.0;
        return Complex(std::atan2(std::fabs(y), x), x < 0.0 ? -std::copysign(l, y) : std::copysign(l, -y));
    }
    const Complex s1 = cmath_sqrt(Complex(1.0 - x, -y)), s2 = cmath_sqrt(Complex(1.0 + x, y));
    return Complex(2.0 * std::atan2(s1.real(), s2.real()),
                   std::asinh(s2.real() * s1.imag() - s2.imag() * s1.real()));
}

static Complex cmath_atanh(Complex z) {
    if (!finite(z)) return special_value(special::atanh_special, z);
    if (z.real() < 0.0) return -cmath_atanh(-z);
    const double x = z.real(), y = z.imag(), ay = std::fabs(y);
    if (x > sqrt_large_double || ay > sqrt_large_double) {
        const double h = std::hypot(x / 2.0, y / 2.0);
        return Complex(x / 4.0 / h / h, -std::copysign(M_PI / 2.0, -y));
    }
    if (x == 1.0 && ay < sqrt_dbl_min) {
        if (ay == 0.0) return Complex(inf, y);
        return Complex(-std::log(std::sqrt(ay) / std::sqrt(std::hypot(ay, 2.0))),
                       std::copysign(std::atan2(2.0, -ay) / 2.0, y));
    }
    return Complex(std::log1p(4.0 * x / ((1.0 - x) * (1.0 - x) + ay * ay)) / 4.0,
                   -std::atan2(-2.0 * y, (1.0 - x) * (1.0 + x) - ay * ay) / 2.0);
}

Complex cmath_atan(Complex z) { return times_minus_i(cmath_atanh(times_i(z))); }

Complex cmath_log(Complex z) {
    if (!finite(z)) return special_value(special::log_special, z);
    const double ax = std::fabs(z.real()), ay = std::fabs(z.imag());
    double re;
    if (ax > large_double || ay > large_double) {
        re = std::log(std::hypot(ax / 2.0, ay / 2.0)) + M_LN2;
    } else if (ax < DBL_MIN && ay < DBL_MIN) {
        if (ax == 0.0 && ay == 0.0) return Complex(-inf, std::atan2(z.imag(), z.real()));
        // |z| would be subnormal.
        re = std::log(std::hypot(std::ldexp(ax, DBL_MANT_DIG), std::ldexp(ay, DBL_MANT_DIG))) - DBL_MANT_DIG * M_LN2;
    } else {
        const double h = std::hypot(ax, ay);
        if (0.71 <= h && h <= 1.73) {
            const double am = ax > ay ? ax : ay, an = ax > ay ? ay : ax;
            re = std::log1p((am - 1.0) * (am + 1.0) + an * an) / 2.0;
        } else {
            re = std::log(h);
        }
    }
    return Complex(re, std::atan2(z.imag(), z.real()));
}

// log z / log base, part by part.
static inline Complex log_to_base(Complex z, double log_of_base) {
    const Complex l = cmath_log(z);
    return Complex(l.real() / log_of_base, l.imag() / log_of_base);
}

Complex cmath_log10(Complex z) { return log_to_base(z, M_LN10); }
Complex complex_log2(Complex z) { return log_to_base(z, M_LN2); }

// exp(z) - 1 without the cancellation of the real part near zero.
Complex complex_expm1(Complex z) {
    const double x = z.real(), y = z.imag(), a = std::sin(y / 2.0);
    return Complex(std::expm1(x) * std::cos(y) - 2.0 * a * a, std::exp(x) * std::sin(y));
}

Complex complex_log1p(Complex z) {
    const double x = z.real() + 1.0, y = z.imag();
    return Complex(std::log(std::hypot(x, y)), std::atan2(y, x));
}

Complex complex_sign(Complex z) {
    const double x = z.real(), y = z.imag(), r = std::hypot(x, y);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    if (std::isnan(r)) return Complex(nan, nan);
    if (std::isinf(r)) {
        if (std::isinf(x)) return std::isinf(y) ? Complex(nan, nan) : Complex(x > 0.0 ? 1.0 : -1.0, 0.0);
        return Complex(0.0, y > 0.0 ? 1.0 : -1.0);
    }
    if (r == 0.0) return Complex(0.0, 0.0);
    return Complex(x / r, y / r);
}

// ---------------------------------------------------------------------------
// math.hypot, of two floats (hypot.h), by Dekker's exact products: the
// fused multiply-add of the baseline unit would be a call into the libm.

double python_hypot(double x, double y) {
    return hypot_of<false>(2, [x, y](auto f) {
        f(x);
        f(y);
    });
}

// ---------------------------------------------------------------------------
// Rounding to decimals, as Python's round(x, n) rounds a float: to the
// nearest multiple of 10**-n, ties to even, of x's exact value, then to the
// nearest float.  Where x * 10**n (or x / 10**-n) and its rounding error
// are exact in floats, the scaled value's own rounding decides, the error
// only breaking a tie; otherwise C's printf rounds the exact decimal
// expansion, which strtod reads back.

static constexpr double powers_of_ten[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Beyond these, every x rounds to itself, or to a zero of its sign.
static constexpr Py_ssize_t most_decimals = Py_ssize_t((DBL_MANT_DIG - DBL_MIN_EXP) * 0.30103);
static constexpr Py_ssize_t fewest_decimals = -Py_ssize_t((DBL_MAX_EXP + 1) * 0.30103);

// The integer nearest to q + e (|e| below half an ulp of q), ties to even.
static inline double nearest_integer(double q, double e) {
    double r = std::nearbyint(q);
    if (std::fabs(q - std::trunc(q)) == 0.5 && e != 0.0) r = e > 0.0 ? std::ceil(q) : std::floor(q);
    return r;
}

// x an integer (every float from 2**53 on is one), rounded to a multiple of
// 10**places from its exact decimal digits.
static double round_integer_digits(double x, Py_ssize_t places) {
    char digits[320 + 1];
    const int n = std::snprintf(digits, sizeof digits, "%.0f", std::fabs(x));
    if (places > n) return 0.0 * x;
    // The kept digits, rounded up where the dropped ones pass half, or are
    // half and the last kept digit is odd.
    const int kept = n - int(places);
    bool up = false;
    if (places > 0) {
        const char first = digits[kept];
        bool rest = false;
        for (int i = kept + 1; i < n; ++i) rest |= digits[i] != '0';
        const bool odd = kept > 0 && (digits[kept - 1] - '0') % 2 == 1;
        up = first > '5' || (first == '5' && (rest || odd));
    }
    char text[330];
    int at = 0;
    text[at++] = '0';  // room for a carry
    for (int i = 0; i < kept; ++i) text[at++] = digits[i];
    if (up) {
        int i = at - 1;
        while (text[i] == '9') text[i--] = '0';
        ++text[i];
    }
    std::snprintf(text + at, sizeof text - size_t(at), "e%zd", places);
    return std::copysign(std::strtod(text, nullptr), x);
}

static double round_double(double x, Py_ssize_t n) {
    if (!std::isfinite(x) || n > most_decimals) return x;
    if (n < fewest_decimals) return 0.0 * x;
    constexpr double two_51 = 0x1p51;
    if (n >= 0) {
        if (n <= 22) {
            const double p = powers_of_ten[n], y = x * p;
            if (std::fabs(y) < two_51) return nearest_integer(y, std::fma(x, p, -y)) / p;
        }
        if (std::fabs(x) >= 0x1p53) return x;
        char text[400];
        std::snprintf(text, sizeof text, "%.*f", int(n), x);
        return std::strtod(text, nullptr);
    }
    const Py_ssize_t places = -n;
    if (places <= 22) {
        const double p = powers_of_ten[places], q = x / p;
        if (std::fabs(q) < two_51) return nearest_integer(q, std::fma(-q, p, x)) * p;
    }
    // Here |x| >= 2**51 * 10 or >= 10**22 / 2, an integer, or rounds to zero.
    if (std::fabs(x) < 0x1p53) return 0.0 * x;
    return round_integer_digits(x, places);
}

// Python's round(int, n) for n < 0: ties to even, wrapping as int64 does.
static long round_long(long x, Py_ssize_t n) {
    if (n >= 0) return x;
    if (n < -19) return 0;  // |x| < 10**20 / 2; 10**19 still fits unsigned
    unsigned long p = 1;
    for (Py_ssize_t i = 0; i < -n; ++i) p *= 10;
    const unsigned long magnitude = x < 0 ? 0UL - as_unsigned(x) : as_unsigned(x);
    unsigned long q = magnitude / p;
    const unsigned long rem = magnitude % p;
    if (rem > p / 2 || (rem == p / 2 && q % 2 == 1)) ++q;
    const unsigned long r = q * p;
    return long(x < 0 ? 0UL - r : r);
}

template <typename T>
static inline T round_element(T x, Py_ssize_t n) {
    if constexpr (std::is_same_v<T, long>) return round_long(x, n);
    else if constexpr (std::is_same_v<T, double>) return round_double(x, n);
    else return T(round_double(x.real(), n), round_double(x.imag(), n));
}

template <typename T>
static PyObject *round_array(PyObject *a, Py_ssize_t n) {
    const T *x = data_of<T>(a);
    if (is_zero_dim(a)) return to_python(round_element(*x, n));
    if (std::is_same_v<T, long> && n >= 0) return Py_NewRef(a);
    size_t size;
    PyObject *result = Array<T>::make_like(a, &size);
    if (!result) return nullptr;
    T *out = data_of<T>(result);
    for (size_t i = 0; i < size; ++i) out[i] = round_element(x[i], n);
    return result;
}

using Round_array = PyObject *(*)(PyObject *, Py_ssize_t);
static const Round_array round_array_dtable[3] = {round_array<long>, round_array<double>, round_array<Complex>};

// The number of decimals as Python's round reads it: through __index__,
// clamped to the range of Py_ssize_t.
static bool read_decimals(PyObject *decimals, Py_ssize_t *n) {
    PyObject *index = PyNumber_Index(decimals);
    if (!index) return false;
    *n = PyNumber_AsSsize_t(index, nullptr);
    Py_DECREF(index);
    return !(*n == -1 && PyErr_Occurred());
}

PyObject *round_to_decimals(PyObject *a, PyObject *decimals) {
    const Dtype own = dtype_of_array(a);
    Py_ssize_t n;
    if (own != NONE) return read_decimals(decimals, &n) ? round_array_dtable[own](a, n) : nullptr;
    Dtype dtype = NONE;
    PyObject *array = array_from_arraylike(a, &dtype, LONG, false);
    if (!array) return nullptr;
    PyObject *result = read_decimals(decimals, &n) ? round_array_dtable[dtype](array, n) : nullptr;
    Py_DECREF(array);
    return result;
}

// Without decimals, as the module's round(a) (which refuses complex arrays).
template <typename T>
PyObject *round_method(PyObject *self, PyObject *const *args, Py_ssize_t nargs) {
    if (nargs == 0) return apply_unary_ufunc<Round<Nearest, T>>(self);
    if (nargs == 1) {
        Py_ssize_t n;
        return read_decimals(args[0], &n) ? round_array<T>(self, n) : nullptr;
    }
    PyErr_Format(PyExc_TypeError, "round expected at most 1 argument, got %zd", nargs);
    return nullptr;
}

template PyObject *round_method<long>(PyObject *, PyObject *const *, Py_ssize_t);
template PyObject *round_method<double>(PyObject *, PyObject *const *, Py_ssize_t);
template PyObject *round_method<Complex>(PyObject *, PyObject *const *, Py_ssize_t);

// ---------------------------------------------------------------------------
// __format__: a zero-dimensional array formats as its element; any other
// takes only the empty format, as object's own __format__ does.

template <typename T>
static PyObject *element_of(PyObject *a) { return to_python(*data_of<T>(a)); }

using Element_of = PyObject *(*)(PyObject *);
static const Element_of element_of_dtable[3] = {element_of<long>, element_of<double>, element_of<Complex>};

PyObject *format_method(PyObject *self, PyObject *spec) {
    if (!PyUnicode_Check(spec)) {
        PyErr_Format(PyExc_TypeError, "__format__() argument must be str, not %.200s", Py_TYPE(spec)->tp_name);
        return nullptr;
    }
    if (is_zero_dim(self)) {
        PyObject *element = element_of_dtable[dtype_of_array(self)](self);
        if (!element) return nullptr;
        PyObject *result = PyObject_Format(element, spec);
        Py_DECREF(element);
        return result;
    }
    if (PyUnicode_GET_LENGTH(spec) > 0) {
        PyErr_Format(PyExc_TypeError, "unsupported format string passed to %.200s.__format__", Py_TYPE(self)->tp_name);
        return nullptr;
    }
    return PyObject_Str(self);
}

// ---------------------------------------------------------------------------
// Docstrings

#define UNARY_DOC(name, what)                                                       \
    const char name##_doc[] = #name "($module, x, /)\n--\n\n" what "\n\n"          \
                              "Operates elementwise on an array, returns an array of the same shape."
UNARY_DOC(sin, "Sine, elementwise.");
UNARY_DOC(cos, "Cosine, elementwise.");
UNARY_DOC(tan, "Tangent, elementwise.");
UNARY_DOC(arcsin, "Inverse sine, elementwise.");
UNARY_DOC(arccos, "Inverse cosine, elementwise.");
UNARY_DOC(arctan, "Inverse tangent, elementwise.");
UNARY_DOC(sinh, "Hyperbolic sine, elementwise.");
UNARY_DOC(cosh, "Hyperbolic cosine, elementwise.");
UNARY_DOC(tanh, "Hyperbolic tangent, elementwise.");
UNARY_DOC(exp, "The exponential, elementwise.");
UNARY_DOC(expm1, "exp(x) - 1, elementwise, accurate near zero.");
UNARY_DOC(log, "Natural logarithm, elementwise.");
UNARY_DOC(log1p, "log(1 + x), elementwise, accurate near zero.");
UNARY_DOC(log2, "Base-2 logarithm, elementwise.");
UNARY_DOC(log10, "Base-10 logarithm, elementwise.");
UNARY_DOC(trunc, "The integer part (a float), elementwise.");
UNARY_DOC(degrees, "Radians to degrees, elementwise.");
UNARY_DOC(radians, "Degrees to radians, elementwise.");
UNARY_DOC(sign, "-1, 0 or 1 by the sign (ints stay ints; complex z gives z / |z|), elementwise.");
#undef UNARY_DOC

const char arctan2_doc[] =
    "arctan2($module, x1, x2, /)\n--\n\n"
    "The angle of the point (x2, x1), elementwise: arctan(x1 / x2) in the right quadrant.\n\n"
    "Operates elementwise on two arrays, returns an array of the same shape.";
const char hypot_doc[] =
    "hypot($module, x1, x2, /)\n--\n\n"
    "sqrt(x1**2 + x2**2), elementwise, without overflow.\n\n"
    "Operates elementwise on two arrays, returns an array of the same shape.";
const char round_doc[] =
    "round($module, x, decimals=0, /)\n--\n\n"
    "Operates elementwise on an array, returns an array of the same shape.";
const char round_method_doc[] =
    "round($self, decimals=0, /)\n--\n\n"
    "Return the array rounded to the given number of decimals, as round(a, decimals).";
const char dunder_round_doc[] =
    "__round__($self, ndigits=0, /)\n--\n\n"
    "round(a, ndigits): the array rounded to the given number of decimals.";
// Complex arrays round only to a number of decimals.
const char complex_round_method_doc[] =
    "round($self, decimals, /)\n--\n\n"
    "Return the array rounded to the given number of decimals, as round(a, decimals).";
const char complex_dunder_round_doc[] =
    "__round__($self, ndigits, /)\n--\n\n"
    "round(a, ndigits): the array rounded to the given number of decimals.";
const char format_method_doc[] =
    "__format__($self, format_spec, /)\n--\n\n"
    "A zero-dimensional array formats as its element; other arrays take only \"\".";
