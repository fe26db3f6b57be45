// math.hypot's algorithm, for hypot and for linalg.norm: the values are
// scaled by a power of two below 1, their squares summed exactly in a head
// near 1 and two running tails, and the square root corrected once by the
// residual.  The result is the number CPython's math.hypot gives, correctly
// rounded in all but rare cases, and neither overflows nor underflows on
// the way.
#pragma once

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

struct Double_length {
    double hi, lo;
};

// x * y exactly, as hi + lo: with a fused multiply-add, as CPython has it,
// else by Dekker's product, which gives the same numbers without one.
template <bool fused>
[[gnu::always_inline]] static inline Double_length exact_product(double x, double y) {
    const double z = x * y;
    if constexpr (fused) {
        return {z, __builtin_fma(x, y, -z)};
    } else {
        constexpr double splitter = 134217729.0;  // 2**27 + 1: halves of 26 bits
        const double px = splitter * x, py = splitter * y;
        const double x_hi = px - (px - x), x_lo = x - x_hi;
        const double y_hi = py - (py - y), y_lo = y - y_hi;
        double zz = x_hi * y_hi - z;
        zz += x_hi * y_lo;
        zz += x_lo * y_hi;
        zz += x_lo * y_lo;
        return {z, zz};
    }
}

// a + b exactly, for |a| >= |b|.
static inline Double_length fast_sum(double a, double b) {
    const double x = a + b;
    return {x, (a - x) + b};
}

// The exponent e of frexp (x = m * 2**e, 0.5 <= m < 1) of a positive finite x.
static inline int binary_exponent(double x) {
    if (x < DBL_MIN) {
        int e;
        std::frexp(x, &e);
        return e;
    }
    return int((std::bit_cast<uint64_t>(x) >> 52) & 0x7ff) - 1022;
}

static inline double power_of_two(int e) {
    if (e >= -1022 && e <= 1023) return std::bit_cast<double>(uint64_t(e + 1023) << 52);
    return std::ldexp(1.0, e);
}

// The norm of the count real numbers that for_each_part(f) passes to f one
// by one, in the same order each time.
template <bool fused, typename For_each_part>
[[gnu::always_inline]] static inline double hypot_of(size_t count, For_each_part for_each_part) {
    double max = 0.0;
    bool found_nan = false;
    for_each_part([&](double v) {
        v = std::fabs(v);
        found_nan |= v != v;
        if (v > max) max = v;
    });
    // An infinity wins over a NaN, as in hypot.
    if (std::isinf(max)) return max;
    if (found_nan) return std::numeric_limits<double>::quiet_NaN();
    if (max == 0.0 || count <= 1) return max;
    int max_e = binary_exponent(max);
    // Below 2**-1024 the scale would overflow: the subnormals are made normal first.
    const bool subnormal = max_e < -1023;
    if (subnormal) max_e = binary_exponent(max / DBL_MIN);
    const double scale = power_of_two(-max_e);
    double csum = 1.0, frac1 = 0.0, frac2 = 0.0;
    for_each_part([&](double v) {
        v = std::fabs(v);
        if (subnormal) v /= DBL_MIN;
        v *= scale;
        const Double_length square = exact_product<fused>(v, v), sum = fast_sum(csum, square.hi);
        csum = sum.hi;
        frac1 += square.lo;
        frac2 += sum.lo;
    });
    double h = std::sqrt(csum - 1.0 + (frac1 + frac2));
    const Double_length square = exact_product<fused>(-h, h), sum = fast_sum(csum, square.hi);
    csum = sum.hi;
    frac1 += square.lo;
    frac2 += sum.lo;
    h += (csum - 1.0 + (frac1 + frac2)) / (2.0 * h);
    // h / scale: times the inverse power of two, the same number unless that overflows.
    const double unscaled = max_e <= 1023 ? h * power_of_two(max_e) : h / scale;
    return subnormal ? DBL_MIN * unscaled : unscaled;
}
