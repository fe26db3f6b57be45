// Complex numbers in vector lanes: each vector holds bytes / 16 complex
// numbers, real and imaginary parts interleaved as in the arrays.
#pragma once

#include <utility>

#include "vector_units.h"

template <size_t bytes>
using Complex_lanes = typename Lanes<double, bytes>::type;
template <size_t bytes>
using Lane_mask = typename Lanes<long, bytes>::type;

// The sign bit of a double, as a lane of a mask: flipping it negates exactly.
constexpr long sign_bit = long(0x8000000000000000UL);

// The lanes of v and w (w's numbered on from v's) picked by the indices, as
// many as v has: clang's and gcc 12's builtin, or gcc's older one, which
// takes the indices as a vector of their own.  (Vectors travel by reference:
// a wide one returned by value would change the calling convention.)
template <int... indices, typename V>
INTO_UNIT static inline void pick_lanes(V &r, const V &v, const V &w) {
    static_assert(sizeof...(indices) * 8 == sizeof(V), "one index a lane");
#if defined(__clang__) || __GNUC__ >= 12
    r = __builtin_shufflevector(v, w, indices...);
#else
    typedef long Indices __attribute__((vector_size(sizeof(V))));
    r = __builtin_shuffle(v, w, Indices{indices...});
#endif
}

// The lanes that a rule picks, for every width: lane k of r takes lane
// index(k, n) of v and w, n being the number of lanes.
template <auto index, typename V, int... k>
INTO_UNIT static inline void pick_by(V &r, const V &v, const V &w, std::integer_sequence<int, k...>) {
    pick_lanes<index(k, int(sizeof...(k)))...>(r, v, w);
}
template <auto index, typename V>
INTO_UNIT static inline void pick_by(V &r, const V &v, const V &w) {
    pick_by<index>(r, v, w, std::make_integer_sequence<int, int(sizeof(V) / 8)>());
}

// The parts of each number exchanged; its real part twice; its imaginary
// part twice; the even lanes of v and w in turn; their odd lanes in turn.
constexpr int parts_swapped(int k, int) { return k ^ 1; }
constexpr int real_parts_twice(int k, int) { return k & ~1; }
constexpr int imaginary_parts_twice(int k, int) { return k | 1; }
constexpr int even_lanes_in_turn(int k, int n) { return (k & ~1) + (k & 1) * n; }
constexpr int odd_lanes_in_turn(int k, int n) { return even_lanes_in_turn(k, n) + 1; }

// The lower or upper half of the lanes of v.
template <typename Half, typename V>
INTO_UNIT static inline void half_of(Half &half, const V &v, bool upper) {
    static_assert(2 * sizeof(Half) == sizeof(V), "a half");
    memcpy(&half, reinterpret_cast<const char *>(&v) + (upper ? sizeof(Half) : 0), sizeof(Half));
}

// The plain product of the numbers in v and w, lane by lane: a c - b d and
// a d + b c, each product and sum rounded on its own as the scalar product
// rounds them (the imaginary part adds b c to a d, which gives the same sum).
// The recovery of infinities is not applied: a caller sends every product
// that comes out with a NaN part to the exact scalar product.
template <size_t bytes>
INTO_UNIT static inline void plain_products(Complex_lanes<bytes> &r, const Complex_lanes<bytes> &v,
                                            const Complex_lanes<bytes> &w) {
    using V = Complex_lanes<bytes>;
    using M = Lane_mask<bytes>;
    V swapped, re, im;
    pick_by<parts_swapped>(swapped, v, v);
    pick_by<real_parts_twice>(re, w, w);
    pick_by<imaginary_parts_twice>(im, w, w);
    // [a c, b c] + [-(b d), a d]: adding the negated product subtracts it exactly.
    M negate_real = {};
    for (size_t k = 0; k < bytes / 8; k += 2) negate_real[k] = sign_bit;
    r = v * re + V(M(swapped * im) ^ negate_real);
}

// The plain products of the numbers in v by one number c + d i, given as
// [c, c, ...] and [-d, d, ...]: [a c - b d, b c + a d], rounded as
// plain_products rounds them (b (-d) is -(b d) exactly), with one shuffle.
// The products of c + d i by the numbers in v are the same numbers: each part
// is the same sum of the same two products.
template <size_t bytes>
INTO_UNIT static inline void products_by_number(Complex_lanes<bytes> &r, const Complex_lanes<bytes> &v,
                                                const Complex_lanes<bytes> &real,
                                                const Complex_lanes<bytes> &signed_imag) {
    Complex_lanes<bytes> swapped;
    pick_by<parts_swapped>(swapped, v, v);
    r = v * real + swapped * signed_imag;
}

// The even doubles of v0 and v1 into low, the odd ones into high, lane by
// lane: the real and the imaginary parts of 2 W numbers taken apart, in an
// order that the same pairing of two such vectors undoes.
template <size_t bytes>
INTO_UNIT static inline void pair_lanes(Complex_lanes<bytes> &low, Complex_lanes<bytes> &high,
                                        const Complex_lanes<bytes> &v0, const Complex_lanes<bytes> &v1) {
    pick_by<even_lanes_in_turn>(low, v0, v1);
    pick_by<odd_lanes_in_turn>(high, v0, v1);
}

// The plain products of the 2 W numbers of v0, v1 and w0, w1, rounded as
// plain_products rounds them, with the parts taken apart: this needs no
// swapped copy of v nor copies of the parts of w, two shuffles fewer a
// vector.  check gains the sum of the parts, NaN where a part is NaN.
template <size_t bytes>
INTO_UNIT static inline void plain_products_apart(Complex_lanes<bytes> &r0, Complex_lanes<bytes> &r1,
                                                  Complex_lanes<bytes> &check, const Complex_lanes<bytes> &v0,
                                                  const Complex_lanes<bytes> &v1, const Complex_lanes<bytes> &w0,
                                                  const Complex_lanes<bytes> &w1) {
    using V = Complex_lanes<bytes>;
    V a, b, c, d;
    pair_lanes<bytes>(a, b, v0, v1);
    pair_lanes<bytes>(c, d, w0, w1);
    const V re = a * c - b * d, im = a * d + b * c;
    check += re + im;
    pair_lanes<bytes>(r0, r1, re, im);
}

// Whether any lane of m is set, folding halves onto each other.
template <size_t bytes>
INTO_UNIT static inline bool any_lane(const Lane_mask<bytes> &m) {
    if constexpr (bytes > 16) {
        Lane_mask<bytes / 2> low, high;
        half_of(low, m, false);
        half_of(high, m, true);
        return any_lane<bytes / 2>(low | high);
    } else {
        return (m[0] | m[1]) != 0;
    }
}

// The lane geometry of a unit for complex loops.
template <Vector_unit unit>
constexpr size_t complex_bytes = geometry_of<unit> == AVX512 ? 64 : geometry_of<unit> == AVX2 ? 32 : 16;
