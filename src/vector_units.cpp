// The choice of the vector unit.
#include "vector_units.h"

Vector_unit unit_in_use = BASELINE;

static Vector_unit widest_unit() {
#if WIDER_UNITS
    // Widest first: AVX512 needs both features, since run_on_avx512 is compiled for both; a CPU
    // with only one falls to the AVX2 test.
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq")) return AVX512;
    if (__builtin_cpu_supports("avx2")) return AVX2;
#endif
    return BASELINE;
}

void choose_vector_unit() { unit_in_use = widest_unit(); }
