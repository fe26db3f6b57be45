// The choice of the vector unit, once at import.
#include "vector_units.h"

#include <cstdlib>
#include <cstring>

Vector_unit unit_in_use = BASELINE;

const char *const vector_unit_names[3] = {"baseline", "avx2", "avx512"};

static Vector_unit widest_unit() {
#if WIDER_UNITS
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq")) return AVX512;
    if (__builtin_cpu_supports("avx2")) return AVX2;
#endif
    return BASELINE;
}

bool choose_vector_unit() {
    const Vector_unit widest = widest_unit();
    // Empty, like unset, as Python reads its own variables.
    const char *cap = std::getenv("PEBBLENUM_VECTOR_UNIT");
    if (!cap || !*cap) {
        unit_in_use = widest;
        return true;
    }
    for (int unit = BASELINE; unit <= widest; ++unit)
        if (std::strcmp(cap, vector_unit_names[unit]) == 0) {
            unit_in_use = Vector_unit(unit);
            return true;
        }
    char units[32] = "baseline";
    for (int unit = AVX2; unit <= widest; ++unit) {
        std::strcat(units, ", ");
        std::strcat(units, vector_unit_names[unit]);
    }
    PyErr_Format(PyExc_ImportError, "PEBBLENUM_VECTOR_UNIT=\"%.100s\" names no vector unit of this CPU, which has: %s.",
                 cap, units);
    return false;
}
