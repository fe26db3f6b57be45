// The dot product: scalar products of vectors, and products of matrices,
// unrolled for tiny ones and packed into tiles of the vector unit for large
// ones; the matrix product of stacks and the cross product.
#include "products.h"

#include "arithmetic.h"
#include "complex_lanes.h"
#include "construction.h"
#include "dtype_table.h"

// ---------------------------------------------------------------------------
// Scalar products

template <typename T>
static inline T scalar_product_loop(const T *x, const T *y, size_t n) {
    return sum_in_index_order(n, [=](size_t i) { return product_of(x[i], y[i]); });
}

// Integer sums wrap modulo 2**64, where any order gives the same sum: the
// compiler may split this one over lanes.
struct Wrapping_scalar_product {
    static constexpr bool wide = true;
    template <Vector_unit>
    INTO_UNIT static inline long run(const long *x, const long *y, size_t n) {
        unsigned long sum = 0;
        for (size_t i = 0; i < n; ++i) sum += as_unsigned(x[i]) * as_unsigned(y[i]);
        return long(sum);
    }
};

// Complex products are taken in lanes by the plain formula, a vector of which
// any lane comes out NaN again from the exact element product, and added one
// after the other in order, both parts at once.
struct Complex_scalar_product {
    static constexpr bool wide = true;
    template <Vector_unit unit>
    INTO_UNIT static inline Complex run(const Complex *x, const Complex *y, size_t n) {
        constexpr size_t bytes = complex_bytes<unit>, W = bytes / sizeof(Complex);
        using V = Complex_lanes<bytes>;
        using P = Complex_lanes<16>;
        const Complex first = product_of(x[0], y[0]);
        P sum = {first.real(), first.imag()};
        size_t i = 1;
        for (; i + W <= n; i += W) {
            V v, w, r;
            load_lanes<double, bytes>(v, reinterpret_cast<const double *>(x + i));
            load_lanes<double, bytes>(w, reinterpret_cast<const double *>(y + i));
            plain_products<bytes>(r, v, w);
            if (any_lane<bytes>(Lane_mask<bytes>(r != r))) {
                for (size_t k = i; k < i + W; ++k) {
                    const Complex p = product_of(x[k], y[k]);
                    sum = sum + P{p.real(), p.imag()};
                }
            } else {
                for (size_t k = 0; k < W; ++k) sum = sum + P{r[2 * k], r[2 * k + 1]};
            }
        }
        const auto product = [=](size_t k) INTO_UNIT { return product_of(x[k], y[k]); };
        return sum_in_index_order(Complex(sum[0], sum[1]), i, n, product);
    }
};

template <typename T>
static T scalar_product(const T *x, const T *y, size_t n) {
    if constexpr (std::is_same_v<T, long>)
        if (n >= wider_from) return on_vector_unit<Wrapping_scalar_product>(x, y, n);
    if constexpr (is_complex<T>)
        if (n >= wider_from) return on_vector_unit<Complex_scalar_product>(x, y, n);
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

// ---------------------------------------------------------------------------
// Matrix products
//
// A is read as M rows of K elements, B as N blocks of K rows of C elements;
// the result is M rows of N blocks of C elements.  Every element starts from
// its first product and adds the others in increasing l, in every algorithm
// below: they change only which sums are worked on at once, and a sum parked
// in the result between two passes over l is stored exactly.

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
                *out++ = sum_in_index_order(K, [=](size_t l) { return product_of(row[l], column[l * C]); });
            }
        }
    }
}

// The products of a row length K of 2 to 4, the most common of tiny arrays,
// unrolled: square matrices completely, others along K (and C where it is
// K).  False, with nothing written, for any other K.
template <typename T>
__attribute__((always_inline)) static inline bool unrolled_product(const T *x, const T *y, T *out, size_t M,
                                                                   size_t N, size_t C, size_t K) {
    if (K < 2 || K > 4) return false;
    if (M == K && N == 1 && K == C) {
        switch (K) {
        case 2: matrix_product_loops<T, 2, 2>(x, y, out, 2, 1, 2, 2); return true;
        case 3: matrix_product_loops<T, 3, 3>(x, y, out, 3, 1, 3, 3); return true;
        default: matrix_product_loops<T, 4, 4>(x, y, out, 4, 1, 4, 4); return true;
        }
    }
    switch (K == C ? K : 0) {
    case 2: matrix_product_loops<T, 2, 2>(x, y, out, M, N, C, K); return true;
    case 3: matrix_product_loops<T, 3, 3>(x, y, out, M, N, C, K); return true;
    case 4: matrix_product_loops<T, 4, 4>(x, y, out, M, N, C, K); return true;
    }
    switch (K) {
    case 2: matrix_product_loops<T, 2>(x, y, out, M, N, C, K); return true;
    case 3: matrix_product_loops<T, 3>(x, y, out, M, N, C, K); return true;
    default: matrix_product_loops<T, 4>(x, y, out, M, N, C, K); return true;
    }
}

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

// Complex numbers sit in lanes of doubles, real and imaginary parts
// interleaved.  Their products take the plain formula: a row of a panel of B
// comes with a copy of its numbers with the parts swapped and the new real
// parts negated, so that A(i, l) times it is the real part of A(i, l) times
// the row plus its imaginary part times the copy, each product and sum
// rounded on its own as the element product rounds them.  A sum that meets a
// NaN part in any product keeps it to the end, where recover_nan_elements
// computes it again with the exact element product.
template <typename T>
using Part = std::conditional_t<is_complex<T>, double, T>;
template <typename T, size_t bytes>
using Tile_lanes = typename Lanes<Part<T>, bytes>::type;
template <typename T>
constexpr size_t panel_copies = is_complex<T> ? 2 : 1;

template <typename T, size_t bytes>
INTO_UNIT static inline void load_tile_lanes(Tile_lanes<T, bytes> &v, const T *p) {
    load_lanes<Part<T>, bytes>(v, reinterpret_cast<const Part<T> *>(p));
}

template <typename T, size_t bytes>
INTO_UNIT static inline void store_tile_lanes(T *p, const Tile_lanes<T, bytes> &v) {
    store_lanes<Part<T>, bytes>(reinterpret_cast<Part<T> *>(p), v);
}

// A tile of MR rows by NV vectors of the result, from L rows of a packed
// panel of B (each row NV vectors, zero-padded past the valid columns, and
// for complex numbers their NV swapped copies) and the matching L elements
// of MR rows of A, lda apart.  The sums start from the first product when
// first is set, else they go on from those in out.
template <typename T, size_t bytes, size_t MR, size_t NV>
INTO_UNIT static inline void tile_product(const T *x, size_t lda, const T *panel, size_t L, T *out, size_t ldo,
                                          size_t cols, bool first) {
    using V = Tile_lanes<T, bytes>;
    using E = Lane<Part<T>>;
    constexpr size_t W = bytes / sizeof(T), row = panel_copies<T> * NV * W;
    // Partial rows go through a buffer, so that acc has no varying access
    // and stays in registers.
    T edge[NV * W] = {};
    V acc[MR][NV], b[NV], swapped[NV];
    const auto load_row = [&](size_t l) INTO_UNIT {
        for (size_t v = 0; v < NV; ++v) {
            load_tile_lanes<T, bytes>(b[v], panel + l * row + v * W);
            if constexpr (is_complex<T>) load_tile_lanes<T, bytes>(swapped[v], panel + l * row + (NV + v) * W);
        }
    };
    const auto product = [&](V &p, T a, size_t v) INTO_UNIT {
        if constexpr (is_complex<T>) p = a.real() * b[v] + a.imag() * swapped[v];
        else p = E(a) * b[v];
    };
    size_t l = 0;
    if (first) {
        load_row(0);
        for (size_t r = 0; r < MR; ++r)
            for (size_t v = 0; v < NV; ++v) product(acc[r][v], x[r * lda], v);
        l = 1;
    } else {
        for (size_t r = 0; r < MR; ++r) {
            const T *from = out + r * ldo;
            if (cols < NV * W) {
                std::memcpy(edge, from, cols * sizeof(T));
                from = edge;
            }
            for (size_t v = 0; v < NV; ++v) load_tile_lanes<T, bytes>(acc[r][v], from + v * W);
        }
    }
    for (; l < L; ++l) {
        load_row(l);
        for (size_t r = 0; r < MR; ++r) {
            const T a = x[r * lda + l];
            for (size_t v = 0; v < NV; ++v) {
                V p;
                product(p, a, v);
                acc[r][v] = acc[r][v] + p;
            }
        }
    }
    for (size_t r = 0; r < MR; ++r) {
        T *to = cols < NV * W ? edge : out + r * ldo;
        for (size_t v = 0; v < NV; ++v) store_tile_lanes<T, bytes>(to + v * W, acc[r][v]);
        if (to == edge) std::memcpy(out + r * ldo, edge, cols * sizeof(T));
    }
}

// The bytes of a panel of B: it stays in the first-level cache, and on the
// stack.
static constexpr size_t panel_bytes = 16384;

// Runs over B's blocks, then passes over l, then panels of NV vectors of
// columns, each packed once and used for every row of A.
template <typename T, size_t bytes, size_t MR, size_t NV>
INTO_UNIT static inline void packed_product(const T *x, const T *y, T *out, size_t M, size_t N, size_t C,
                                            size_t K) {
    constexpr size_t NR = NV * bytes / sizeof(T), row = panel_copies<T> * NR;
    constexpr size_t depth = panel_bytes / (row * sizeof(T));
    static_assert(depth >= 1, "a panel holds at least one row");
    alignas(64) T panel[depth * row];
    const size_t D = K < depth ? K : depth;
    const size_t ldo = N * C;
    for (size_t j = 0; j < N; ++j) {
        const T *block = y + j * K * C;
        for (size_t l0 = 0; l0 < K; l0 += D) {
            const size_t L = K - l0 < D ? K - l0 : D;
            for (size_t k0 = 0; k0 < C; k0 += NR) {
                const size_t cols = C - k0 < NR ? C - k0 : NR;
                for (size_t l = 0; l < L; ++l) {
                    const T *b = block + (l0 + l) * C + k0;
                    for (size_t c = 0; c < NR; ++c) panel[l * row + c] = c < cols ? b[c] : T(0);
                    if constexpr (is_complex<T>)
                        for (size_t c = 0; c < NR; ++c)
                            panel[l * row + NR + c] = c < cols ? T(-b[c].imag(), b[c].real()) : T(0);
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
}

// Every complex element of the tiled product with a NaN part, computed again
// from its first product on with the exact element product.
static void recover_nan_elements(const Complex *x, const Complex *y, Complex *out, size_t M, size_t N, size_t C,
                                 size_t K) {
    for (size_t i = 0; i < M; ++i)
        for (size_t j = 0; j < N; ++j)
            for (size_t k = 0; k < C; ++k) {
                Complex &e = out[(i * N + j) * C + k];
                if (!std::isnan(e.real()) && !std::isnan(e.imag())) continue;
                const Complex *row = x + i * K, *column = y + j * K * C + k;
                e = sum_in_index_order(K, [=](size_t l) { return product_of(row[l], column[l * C]); });
            }
}

// The tiles of each unit: the geometry is apart from the instructions.
template <typename T>
struct Tiled_product {
    template <Vector_unit unit>
    INTO_UNIT static inline void run(const T *x, const T *y, T *out, size_t M, size_t N, size_t C, size_t K) {
        constexpr Vector_unit tiles = geometry_of<unit>;
        if constexpr (is_complex<T>) {
            // Each row of a tile takes two parts of A, each vector of the
            // panel two registers.
            if constexpr (tiles == AVX512) {
                if (C < 8) return packed_product<T, 64, 8, 1>(x, y, out, M, N, C, K);
                return packed_product<T, 64, 8, 2>(x, y, out, M, N, C, K);
            } else {
                return packed_product<T, tiles == AVX2 ? 32 : 16, 4, 2>(x, y, out, M, N, C, K);
            }
        } else if constexpr (tiles == AVX512) {
            // Narrow products would leave half of each wide panel empty.
            if (C < 16) return packed_product<T, 64, 8, 1>(x, y, out, M, N, C, K);
            return packed_product<T, 64, 8, 2>(x, y, out, M, N, C, K);
        } else if constexpr (tiles == AVX2) {
            return packed_product<T, 32, 4, 2>(x, y, out, M, N, C, K);
        } else {
            return packed_product<T, 16, 4, 2>(x, y, out, M, N, C, K);
        }
    }
};

// The product of any larger sizes.
template <typename T>
OUT_OF_LINE static void large_product(const T *x, const T *y, T *out, size_t M, size_t N, size_t C, size_t K) {
    if (C == 1) return column_product(x, y, out, M, N, K);
    // Packing pays from a few rows on, and a panel needs some width to fill.
    if constexpr (lanes_of<T>)
        if (M >= 4 && C >= 8) return on_vector_unit<Tiled_product<T>>(x, y, out, M, N, C, K);
    if constexpr (is_complex<T>)
        if (M >= 2 && C >= 4) {
            on_vector_unit<Tiled_product<T>>(x, y, out, M, N, C, K);
            return recover_nan_elements(x, y, out, M, N, C, K);
        }
    row_product(x, y, out, M, N, C, K);
}

// The product into out, a new array of M * N * C elements: zeros, the
// empty sums, where K is 0.
template <typename T>
static inline void matrix_product(const T *x, const T *y, T *out, size_t M, size_t N, size_t C, size_t K) {
    if (K == 0) fill_elements(out, M * N * C, T(0));
    else if (!unrolled_product(x, y, out, M, N, C, K)) large_product(x, y, out, M, N, C, K);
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
    if (!result || size == 0) return result;
    matrix_product(data_of<T>(a), data_of<T>(b), data_of<T>(result), M, N, C, K);
    return result;
}

// A matrix times a matrix or a vector, of a row length K of 2 to 4: the most
// common products of tiny arrays, whose set-up would cost more than the
// arithmetic.  The shapes are read directly and the unrolled loops reached at
// once; any other K takes the general product.  q is 1 or 2.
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
    // Each with its number of dimensions known, so that the shape's copy unrolls.
    PyObject *result = q == 1 ? make_of_shape<T>(1, shape, size) : make_of_shape<T>(2, shape, size);
    if (!result) return nullptr;
    if (size == 0) return result;
    T *out = q == 1 ? vector_data<T>(result) : data_of<T>(result);
    unrolled_product(data_of<T>(a), data_of<T>(b), out, M, 1, C, K);
    return result;
}

static constexpr auto array_scalar_product_dtable = dtype_table([]<typename T>() { return array_scalar_product<T>; });
static constexpr auto array_matrix_product_dtable = dtype_table([]<typename T>() { return array_matrix_product<T>; });
static constexpr auto small_matrix_product_dtable = dtype_table([]<typename T>() { return small_matrix_product<T>; });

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

PyObject *dot_product(PyObject *a, PyObject *b) { return on_common_type(a, b, array_product); }

// ---------------------------------------------------------------------------
// The matrix product of stacks

// Each pair of matrices of the broadcast stacks, rows x K by K x cols, is
// multiplied as dot multiplies two matrices.
template <typename T>
struct Stack_step {
    T *out;
    size_t rows, cols, K;
    bool operator()(const T *const *p) {
        matrix_product(p[0], p[1], out, rows, 1, cols, K);
        out += rows * cols;
        return false;
    }
};

// a has two or more dimensions, b three or more.
template <typename T>
static PyObject *stack_product(PyObject *a, PyObject *b) {
    size_t *shape_a, *shape_b;
    const int p = ndim_shape(a, &shape_a), q = ndim_shape(b, &shape_b);
    const size_t rows = shape_a[p - 2], K = shape_a[p - 1], cols = shape_b[q - 1];
    if (shape_b[q - 2] != K) {
        PyErr_SetString(PyExc_ValueError, "Matrices are not aligned.");
        return nullptr;
    }
    Stacked s;
    if (!broadcast_stacks(a, b, {2, 2}, {rows * K, K * cols}, {rows, cols}, s)) return nullptr;
    return stacked_result<T>(a, b, s, 2, Stack_step<T>{nullptr, rows, cols, K});
}

static constexpr auto stack_product_dtable = dtype_table([]<typename T>() { return stack_product<T>; });

static PyObject *too_few_dimensions(int operand) {
    PyErr_Format(PyExc_ValueError, "matmul: Input operand %d does not have enough dimensions.", operand);
    return nullptr;
}

// a and b are arrays of the given type.  Where a is a vector or b a matrix
// or a vector, dot gives the same shape and the same products.
static PyObject *array_matrix_multiply(Dtype dtype, PyObject *a, PyObject *b) {
    const int p = reinterpret_cast<Array_base *>(a)->ndim(), q = reinterpret_cast<Array_base *>(b)->ndim();
    if (p == 0) return too_few_dimensions(0);
    if (q == 0) return too_few_dimensions(1);
    if (p == 1 || q <= 2) return array_product(dtype, a, b);
    return stack_product_dtable[dtype](a, b);
}

PyObject *matrix_multiply(PyObject *a, PyObject *b) { return on_common_type(a, b, array_matrix_multiply); }

// ---------------------------------------------------------------------------
// The cross product

// Each component a1*b2 - a2*b1, every product and difference rounded on its own.
template <typename T>
static inline void cross_of(T *out, const T *x, const T *y) {
    out[0] = difference_of(product_of(x[1], y[2]), product_of(x[2], y[1]));
    out[1] = difference_of(product_of(x[2], y[0]), product_of(x[0], y[2]));
    out[2] = difference_of(product_of(x[0], y[1]), product_of(x[1], y[0]));
}

template <typename T>
struct Cross_step {
    T *out;
    bool operator()(const T *const *p) {
        cross_of(out, p[0], p[1]);
        out += 3;
        return false;
    }
};

// a and b are arrays of T.
template <typename T>
static PyObject *array_cross_product(PyObject *a, PyObject *b) {
    if (shape_code(a) == 3 && shape_code(b) == 3) {  // two 3-vectors, the common case
        PyObject *result = Array<T>::make(1, 3);
        if (result) cross_of(vector_data<T>(result), vector_data<T>(a), vector_data<T>(b));
        return result;
    }
    PyObject *const operands[2] = {a, b};
    for (PyObject *operand : operands) {
        size_t *shape;
        const int ndim = ndim_shape(operand, &shape);
        if (ndim == 0 || shape[ndim - 1] != 3) {
            PyErr_SetString(PyExc_ValueError, "Incompatible dimensions for cross product (dimension must be 3).");
            return nullptr;
        }
    }
    Stacked s;
    if (!broadcast_stacks(a, b, {1, 1}, {3, 3}, {3}, s)) return nullptr;
    return stacked_result<T>(a, b, s, 1, Cross_step<T>{nullptr});
}

static constexpr auto cross_product_dtable = dtype_table([]<typename T>() { return array_cross_product<T>; });

static PyObject *array_cross(Dtype dtype, PyObject *a, PyObject *b) { return cross_product_dtable[dtype](a, b); }

PyObject *cross_product(PyObject *a, PyObject *b) { return on_common_type(a, b, array_cross); }
