// hash() of an array: that of the nested tuple of its elements, with
// CPython's constants, so that an array and its tuple find each other in a
// dict.
#include "hashing.h"

#include <cstdint>

#include "dtype_table.h"
#include "walk.h"

constexpr Py_uhash_t xxprime_1 = 0x9E3779B185EBCA87;
constexpr Py_uhash_t xxprime_2 = 0xC2B2AE3D27D4EB4F;
constexpr Py_uhash_t xxprime_5 = 0x27D4EB2F165667C5;
constexpr Py_uhash_t length_mix = xxprime_5 ^ 3527539;
constexpr Py_uhash_t hash_modulus = (Py_uhash_t(1) << 61) - 1;
constexpr Py_uhash_t hash_imag = 1000003;

// CPython's hash of a Python int, reduced in unsigned arithmetic.
static inline Py_uhash_t element_hash(const long *x) {
    Py_uhash_t magnitude = *x < 0 ? 0 - Py_uhash_t(*x) : Py_uhash_t(*x);
    Py_uhash_t h = (magnitude & hash_modulus) + (magnitude >> 61);
    if (h >= hash_modulus) h -= hash_modulus;
    if (*x < 0) h = 0 - h;
    return h == Py_uhash_t(-1) ? Py_uhash_t(-2) : h;
}

// A finite x is mantissa * 2**e exactly, and its hash the value modulo
// 2**61 - 1, where a power of two is a rotation of the 61 bits since
// 2**61 = 1.  CPython's loop over the mantissa gives the same residue.
// Infinities and NaN go to CPython; a NaN hashes by its address, p.
static inline Py_uhash_t double_hash(const void *p, double x) {
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    const unsigned biased = unsigned(bits >> 52) & 0x7ff;
    if (biased == 0x7ff) return Py_uhash_t(_Py_HashDouble(reinterpret_cast<PyObject *>(const_cast<void *>(p)), x));
    Py_uhash_t mantissa = bits & ((std::uint64_t(1) << 52) - 1);
    int e = -1074;  // subnormal
    if (biased) {
        mantissa |= std::uint64_t(1) << 52;
        e = int(biased) - 1075;
    }
    const unsigned r = unsigned(e + 18 * 61) % 61;
    Py_uhash_t h = ((mantissa << r) & hash_modulus) | (mantissa >> (61 - r));
    if (bits >> 63) h = 0 - h;
    return h == Py_uhash_t(-1) ? Py_uhash_t(-2) : h;
}

static inline Py_uhash_t element_hash(const double *x) { return double_hash(x, *x); }

static inline Py_uhash_t element_hash(const Complex *x) {
    Py_uhash_t h = double_hash(x, x->real()) + hash_imag * double_hash(x, x->imag());
    return h == Py_uhash_t(-1) ? Py_uhash_t(-2) : h;
}

static inline Py_uhash_t hash_mix(Py_uhash_t acc, Py_uhash_t lane) {
    acc += lane * xxprime_2;
    acc = (acc << 31) | (acc >> 33);
    return acc * xxprime_1;
}

static inline Py_uhash_t hash_finish(Py_uhash_t acc, size_t length) {
    Py_uhash_t h = acc + (Py_uhash_t(length) ^ length_mix);
    return h == Py_uhash_t(-1) ? 1546275796 : h;
}

template <typename T>
static inline Py_uhash_t hash_of_run(const T *x, size_t n) {
    Py_uhash_t acc = xxprime_5;
    for (size_t i = 0; i < n; ++i) acc = hash_mix(acc, element_hash(x + i));
    return hash_finish(acc, n);
}

// Beyond this many rows at one level, an empty array no longer hashes like
// its nested tuple: the tuple hash of k items takes k steps (here about 30 ms
// at most per level, and the size limit allows two such levels), and an
// empty array of 2**62 rows takes 64 bytes.  Equal arrays still hash alike.
constexpr size_t exact_empty_rows = size_t(1) << 24;

// The hash of a tuple of k items that all hash to lane.
static Py_uhash_t hash_of_copies(Py_uhash_t lane, size_t k) {
    Py_uhash_t acc = xxprime_5;
    if (k <= exact_empty_rows) {
        for (size_t i = 0; i < k; ++i) acc = hash_mix(acc, lane);
    } else {
        acc = hash_mix(hash_mix(acc, lane), Py_uhash_t(k));
    }
    return hash_finish(acc, k);
}

// An empty array: its sub-arrays at each level are all alike, down to the
// first empty dimension, which hashes like ().  Time bounded by ndim.
static Py_hash_t hash_empty(int ndim, const size_t *shape) {
    int d = 0;
    while (d < ndim && shape[d] != 0) ++d;
    Py_uhash_t h = hash_finish(xxprime_5, 0);
    while (d-- > 0) h = hash_of_copies(h, shape[d]);
    return Py_hash_t(h);
}

// Kept out of hash, so that vectors need no room for the walk's stacks.
// Each row's hash goes into its parent's tuple hash, and each level's into
// the level above as it ends.  ndim >= 2.
template <typename T>
[[gnu::noinline]] static Py_hash_t hash_nested(int ndim, const size_t *shape, const T *x) {
    if (calc_size(ndim, shape) == 0) return hash_empty(ndim, shape);
    Py_uhash_t acc[max_ndim];
    const int innermost = ndim - 1;
    const size_t n = shape[innermost];
    acc[0] = xxprime_5;
    walk_nested(
        innermost, shape,
        [&](int d, size_t) {
            acc[d] = xxprime_5;
            return true;
        },
        [&] {
            for (size_t i = 0; i < shape[innermost - 1]; ++i, x += n)
                acc[innermost - 1] = hash_mix(acc[innermost - 1], hash_of_run(x, n));
            return true;
        },
        [&](int d, bool) {
            if (d > 0) acc[d - 1] = hash_mix(acc[d - 1], hash_finish(acc[d], shape[d]));
            return true;
        });
    return Py_hash_t(hash_finish(acc[0], shape[0]));
}

template <typename T>
Py_hash_t hash(PyObject *self) {
    size_t *shape;
    int ndim = ndim_shape(self, &shape);
    const T *x = data_of<T>(self);
    if (ndim == 0) return Py_hash_t(element_hash(x));
    if (ndim == 1) return Py_hash_t(hash_of_run(x, shape[0]));
    return hash_nested(ndim, shape, x);
}

#define HASH_OF(T) INSTANTIATE(hash<T>)
FOR_EACH_ELEMENT_TYPE(HASH_OF)
#undef HASH_OF
