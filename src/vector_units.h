// The vector units: their instructions, vector types, the unit in use, and
// the one dispatcher through which every wide kernel runs.
//
// The hot loops are also compiled for AVX2 and AVX-512 and run on the unit
// chosen at import.  No unit contracts a multiply and an add (the build
// passes -ffp-contract=off), and vector lanes round like the scalar
// operations, so every unit gives the same results.  (Where two NaNs meet,
// the hardware keeps the first operand's, and which that is has always been
// the compiler's choice.)
#pragma once

#include "array.h"

#include <type_traits>

enum Vector_unit { BASELINE, AVX2, AVX512 };

// The wider units are those of x86-64; elsewhere every kernel runs on the
// baseline unit.  (PEBBLENUM_VECTOR_UNIT caps the unit at run time.)
#if defined(__x86_64__) && defined(__GNUC__)
#define WIDER_UNITS 1
#else
#define WIDER_UNITS 0
#endif

// The unit every wide kernel runs on, chosen once at import (BASELINE until
// then), and the names of the units.
extern Vector_unit unit_in_use;
extern const char *const vector_unit_names[3];

// Chooses the unit at import: the widest this CPU has, or the one named by
// PEBBLENUM_VECTOR_UNIT, which must be one of them.  False with ImportError
// set when it is not.
bool choose_vector_unit();

// What a kernel calls must be compiled into it, for its unit.
#define INTO_UNIT __attribute__((always_inline))
// The dispatcher is called out of line, so that its callers, which also run
// the tiny arrays, stay small.
#define OUT_OF_LINE __attribute__((noinline))

// A build may lay out another unit's product tiles and complex lanes on the
// baseline instructions (-DTILES_OF_UNIT=1 for AVX2's, 2 for AVX-512's), to
// test that geometry on a machine that lacks the unit, with
// PEBBLENUM_VECTOR_UNIT=baseline.
#ifndef TILES_OF_UNIT
#define TILES_OF_UNIT 0
#endif
static_assert(TILES_OF_UNIT >= BASELINE && TILES_OF_UNIT <= AVX512, "TILES_OF_UNIT names a vector unit");

// The unit whose geometry a kernel compiled for unit lays out.
template <Vector_unit unit>
constexpr Vector_unit geometry_of = unit == BASELINE ? Vector_unit(TILES_OF_UNIT) : unit;

// Tiny arrays stay inline: a call to another unit costs more than it gains.
static constexpr size_t wider_from = 32;

// Element types whose operations the wider units run in their lanes.
template <typename T>
constexpr bool lanes_of = std::is_same_v<T, long> || std::is_same_v<T, double>;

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
// The dispatcher.  A wide kernel is a struct with one function template
//
//     template <Vector_unit unit> INTO_UNIT static R run(arguments...);
//
// written once (unit may choose its geometry), and on_vector_unit<Kernel>
// runs it compiled for the unit in use.  run_kernel<Kernel> does so from
// wider_from elements on when Kernel::wide is true, and inline on the
// baseline unit otherwise.

// The wide loops start on 64-byte boundaries: a loop of a few instructions
// that straddles one is fetched in two pieces and may run at half speed (-a
// on 1,000 floats took 250 ns instead of 160 on a Zen 3), at the whim of the
// layout.  Only here: padding before the loops of tiny arrays would cost
// them instructions.  (Clang has no such attribute and keeps its own.)
#if defined(__GNUC__) && !defined(__clang__)
#define LOOPS_ALIGNED __attribute__((optimize("align-loops=64")))
#else
#define LOOPS_ALIGNED
#endif

#if WIDER_UNITS
template <typename Kernel, typename... Args>
__attribute__((target("avx2"))) LOOPS_ALIGNED static auto run_on_avx2(Args... args) {
    return Kernel::template run<AVX2>(args...);
}
template <typename Kernel, typename... Args>
__attribute__((target("avx512f,avx512dq"))) LOOPS_ALIGNED static auto run_on_avx512(Args... args) {
    return Kernel::template run<AVX512>(args...);
}
#endif

template <typename Kernel, typename... Args>
OUT_OF_LINE LOOPS_ALIGNED static auto on_vector_unit(Args... args) {
#if WIDER_UNITS
    switch (unit_in_use) {
    case AVX512: return run_on_avx512<Kernel>(args...);
    case AVX2: return run_on_avx2<Kernel>(args...);
    case BASELINE: break;
    }
#endif
    return Kernel::template run<BASELINE>(args...);
}

template <typename Kernel, typename... Args>
__attribute__((always_inline)) static inline auto run_kernel(size_t size, Args... args) {
    if constexpr (Kernel::wide)
        if (size >= wider_from) return on_vector_unit<Kernel>(args...);
    return Kernel::template run<BASELINE>(args...);
}
