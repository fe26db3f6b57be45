// Elementwise drivers: the broadcasting walk, the fast paths of arrays of one
// shape and of an array with a number, and the wide loops they run.
#include "arithmetic.h"

#include <algorithm>
#include <cstdio>

#include "complex_lanes.h"
#include "construction.h"
#include "elements.h"
#include "math_functions.h"
#include "numbers.h"
#include "products.h"
#include "vector_units.h"
#include "walk.h"

template <typename Op>
static PyObject *refuse() {
    PyErr_SetString(PyExc_TypeError, Op::error);
    return nullptr;
}

// Complex operations that run in vector lanes on the wider units: sums lane
// by lane, products by the plain formula, a block of which any lane comes
// out NaN being done again by the exact element product.
template <typename Op>
constexpr bool complex_lanes =
    std::is_same_v<Op, Add<Complex>> || std::is_same_v<Op, Subtract<Complex>> || std::is_same_v<Op, Multiply<Complex>>;

template <typename Op, size_t bytes, size_t step_x, size_t step_y>
INTO_UNIT static inline void complex_flat_loop(Complex *__restrict out, const Complex *__restrict x,
                                               const Complex *__restrict y, size_t size) {
    using V = Complex_lanes<bytes>;
    using M = Lane_mask<bytes>;
    constexpr size_t W = bytes / sizeof(Complex), vectors = 4, block = vectors * W;
    constexpr bool product = std::is_same_v<Op, Multiply<Complex>>;
    const Complex *const one = step_x == 0 ? x : y;
    const Complex *const along = step_x == 0 ? y : x;
    V number = {}, real = {}, signed_imag = {};
    for (size_t k = 0; k < W; ++k) {
        number[2 * k] = real[2 * k] = real[2 * k + 1] = one->real();
        number[2 * k + 1] = signed_imag[2 * k + 1] = one->imag();
        signed_imag[2 * k] = -one->imag();
    }
    size_t i = 0;
    for (; i + block <= size; i += block) {
        // A product with a NaN part makes the sum of the block's parts NaN
        // (so may an infinite sum); the block is then done again exactly.
        V check = {};
        if constexpr (product && step_x != 0 && step_y != 0) {
            for (size_t k = i; k < i + block; k += 2 * W) {
                V v0, v1, w0, w1, r0, r1;
                load_lanes<double, bytes>(v0, reinterpret_cast<const double *>(x + k));
                load_lanes<double, bytes>(v1, reinterpret_cast<const double *>(x + k + W));
                load_lanes<double, bytes>(w0, reinterpret_cast<const double *>(y + k));
                load_lanes<double, bytes>(w1, reinterpret_cast<const double *>(y + k + W));
                plain_products_apart<bytes>(r0, r1, check, v0, v1, w0, w1);
                store_lanes<double, bytes>(reinterpret_cast<double *>(out + k), r0);
                store_lanes<double, bytes>(reinterpret_cast<double *>(out + k + W), r1);
            }
        } else if constexpr (product) {
            V r[vectors];
            for (size_t j = 0; j < vectors; ++j) {
                V v;
                load_lanes<double, bytes>(v, reinterpret_cast<const double *>(along + i + j * W));
                products_by_number<bytes>(r[j], v, real, signed_imag);
                store_lanes<double, bytes>(reinterpret_cast<double *>(out + i + j * W), r[j]);
            }
            check = (r[0] + r[1]) + (r[2] + r[3]);
        } else {
            for (size_t k = i; k < i + block; k += W) {
                V v = number, w = number, r;
                if constexpr (step_x != 0) load_lanes<double, bytes>(v, reinterpret_cast<const double *>(x + k));
                if constexpr (step_y != 0) load_lanes<double, bytes>(w, reinterpret_cast<const double *>(y + k));
                if constexpr (std::is_same_v<Op, Add<Complex>>) r = v + w;
                else r = v - w;
                store_lanes<double, bytes>(reinterpret_cast<double *>(out + k), r);
            }
        }
        if constexpr (product)
            if (any_lane<bytes>(M(check != check)))
                for (size_t k = i; k < i + block; ++k) Op::apply(out[k], x[k * step_x], y[k * step_y]);
    }
    for (; i < size; ++i) Op::apply(out[i], x[i * step_x], y[i * step_y]);
}

// x and y advance by their steps: 1 along an array, 0 at a number.  Steps
// known at compile time and a result that overlaps nothing let the loop run
// in vector lanes.  True when an element failed.
template <typename Op, size_t step_x, size_t step_y, typename X, typename Y>
struct Flat_loop {
    using R = typename Op::Result;
    using T = typename Op::Arg;
    static constexpr bool complex_wide = complex_lanes<Op> && is_complex<X> && is_complex<Y>;
    static constexpr bool wide = (lanes_of<X> && lanes_of<Y> && !Op::can_fail) || complex_wide;
    template <Vector_unit unit>
    INTO_UNIT static inline bool run(R *__restrict out, const X *__restrict x, const Y *__restrict y, size_t size) {
        if constexpr (complex_wide && geometry_of<unit> != BASELINE) {
            complex_flat_loop<Op, complex_bytes<unit>, step_x, step_y>(out, x, y, size);
            return false;
        } else {
            // A number is read once: then no store to out can change it.
            const T number = step_x == 0 ? cast_element<T>(*x) : step_y == 0 ? cast_element<T>(*y) : T();
            for (size_t i = 0; i < size; ++i)
                if (Op::apply(out[i], step_x == 0 ? number : cast_element<T>(x[i]),
                              step_y == 0 ? number : cast_element<T>(y[i])))
                    return true;
            return false;
        }
    }
};

// ---------------------------------------------------------------------------
// Binary kernels and the driver

// The broadcast walk.  From the innermost dimension on, the dimensions along
// which both operands run on contiguously or stay put merge into one run,
// which a flat loop does at once (a step of 0 for an operand that stays
// put); only the dimensions outside it walk.  A short run of two contiguous
// operands, one of which repeats along the dimensions outside (a row added
// to every row of a matrix), is laid out repeated in a buffer, so that the
// flat loop covers many rows at once.

// Elements of the buffer of a repeated run.
static constexpr size_t repeated_room = 256;

// Calls run(out, a, b) with the offsets of each run, in storage order, and
// advances out by length; stops at the first run that fails.  The
// dimensions walked are the first outer ones of shape, with the strides of
// a and b.  Offsets wrap as unsigned numbers, so that a rewind is exact.
template <typename R, typename Run>
INTO_UNIT static inline bool walk_outer(int outer, const size_t *shape, const size_t *stride_a, const size_t *stride_b,
                                        R *out, size_t length, Run run) {
    size_t p[2] = {0, 0};
    if (outer == 0) return !run(out, p[0], p[1]);
    size_t hop_a[max_ndim], hop_b[max_ndim];
    hops_from_strides(outer, shape, stride_a, hop_a);
    hops_from_strides(outer, shape, stride_b, hop_b);
    const size_t *const hops[2] = {hop_a, hop_b};
    return walk_hops<2>(outer, shape, p, hops, [&] {
        if (run(out, p[0], p[1])) return false;
        out += length;
        return true;
    });
}

template <typename Op, size_t step_a, size_t step_b>
INTO_UNIT static inline bool walk_runs(int outer, const size_t *shape, const size_t *stride_a, const size_t *stride_b,
                                       typename Op::Result *out, const typename Op::Arg *pa,
                                       const typename Op::Arg *pb, size_t length) {
    using T = typename Op::Arg;
    using R = typename Op::Result;
    return walk_outer(outer, shape, stride_a, stride_b, out, length, [=](R *o, size_t a, size_t b) {
        return run_kernel<Flat_loop<Op, step_a, step_b, T, T>>(length, o, pa + a, pb + b, length);
    });
}

// The run of length elements of the operand that repeats, reps times in a
// row, next to the contiguous other one: a_repeats tells which is which.
template <typename Op, bool a_repeats>
INTO_UNIT static inline bool walk_repeated(int outer, const size_t *shape, const size_t *stride_a,
                                           const size_t *stride_b, typename Op::Result *out,
                                           const typename Op::Arg *pa, const typename Op::Arg *pb, size_t length,
                                           size_t reps) {
    using T = typename Op::Arg;
    using R = typename Op::Result;
    T repeated[repeated_room];
    const size_t copies = reps < repeated_room / length ? reps : repeated_room / length;
    const size_t chunk = copies * length, block = reps * length;
    const T *filled = nullptr;
    return walk_outer(outer, shape, stride_a, stride_b, out, block, [&](R *o, size_t a, size_t b) {
        const T *from = a_repeats ? pa + a : pb + b;
        if (from != filled) {  // along the outer dimensions the run may change
            for (size_t i = 0; i < chunk; ++i) repeated[i] = from[i % length];
            filled = from;
        }
        const T *other = a_repeats ? pb + b : pa + a;
        for (size_t done = 0; done < block; done += chunk) {
            const size_t n = block - done < chunk ? block - done : chunk;
            const bool failed =
                a_repeats ? run_kernel<Flat_loop<Op, 1, 1, T, T>>(n, o + done, repeated, other + done, n)
                          : run_kernel<Flat_loop<Op, 1, 1, T, T>>(n, o + done, other + done, repeated, n);
            if (failed) return true;
        }
        return false;
    });
}

// Walks a and b together by their hops, writing the elements of Op's results
// in storage order.  A pointer runs at most one hop past its operand's last
// element, and is never read there.
template <typename Op>
INTO_UNIT static inline bool element_walk(int ndim, const size_t *shape, const typename Op::Arg *pa,
                                         const long *hops_a, const typename Op::Arg *pb, const long *hops_b,
                                         typename Op::Result *out) {
    const typename Op::Arg *p[2] = {pa, pb};
    const long *const hops[2] = {hops_a, hops_b};
    return walk_hops<2>(ndim, shape, p, hops, [&] { return !Op::apply(*out++, *p[0], *p[1]); });
}

// The hops give the strides: the innermost hop is the innermost stride (1,
// or 0 for an operand that stays put), and every hop outside it is its
// stride less the extent walked inside it.  Out of line, so that the walk of
// tiny results needs no room for the buffer.
template <typename Op>
OUT_OF_LINE static bool run_walk(int ndim, const size_t *shape, const typename Op::Arg *pa, const long *hops_a,
                                 const typename Op::Arg *pb, const long *hops_b, typename Op::Result *out) {
    const int innermost = ndim - 1;
    size_t stride_a[max_ndim], stride_b[max_ndim];
    stride_a[innermost] = size_t(hops_a[innermost]);
    stride_b[innermost] = size_t(hops_b[innermost]);
    for (int d = innermost - 1; d >= 0; --d) {
        stride_a[d] = size_t(hops_a[d]) + shape[d + 1] * stride_a[d + 1];
        stride_b[d] = size_t(hops_b[d]) + shape[d + 1] * stride_b[d + 1];
    }
    const size_t step_a = stride_a[innermost], step_b = stride_b[innermost];
    size_t length = shape[innermost];
    int outer = innermost;
    while (outer > 0 && (shape[outer - 1] == 1 ||
                         (stride_a[outer - 1] == step_a * length && stride_b[outer - 1] == step_b * length)))
        length *= shape[--outer];
    if (step_a != step_b)
        return step_a ? walk_runs<Op, 1, 0>(outer, shape, stride_a, stride_b, out, pa, pb, length)
                      : walk_runs<Op, 0, 1>(outer, shape, stride_a, stride_b, out, pa, pb, length);
    if (length >= wider_from || outer == 0 || (stride_a[outer - 1] != 0 && stride_b[outer - 1] != 0))
        return walk_runs<Op, 1, 1>(outer, shape, stride_a, stride_b, out, pa, pb, length);
    // One operand stays put along the dimensions next outside the run, which
    // the other one continues contiguously: the first repeats.
    const bool a_repeats = stride_a[outer - 1] == 0;
    const size_t *const moving = a_repeats ? stride_b : stride_a, *const still = a_repeats ? stride_a : stride_b;
    size_t reps = 1;
    while (outer > 0 && (shape[outer - 1] == 1 || (still[outer - 1] == 0 && moving[outer - 1] == length * reps)))
        reps *= shape[--outer];
    return a_repeats ? walk_repeated<Op, true>(outer, shape, stride_a, stride_b, out, pa, pb, length, reps)
                     : walk_repeated<Op, false>(outer, shape, stride_a, stride_b, out, pa, pb, length, reps);
}

template <typename Op>
static PyObject *binary_walk(int ndim, const size_t *shape, PyObject *a, const long *hops_a, PyObject *b,
                             const long *hops_b) {
    using R = typename Op::Result;
    using T = typename Op::Arg;
    const T *pa = data_of<T>(a), *pb = data_of<T>(b);
    if (ndim == 0) {
        R value;
        if (Op::apply(value, *pa, *pb)) return nullptr;
        return to_python(value);
    }
    size_t size;
    PyObject *result = Array<R>::make(ndim, shape, &size);
    // An empty result may still have huge outer extents: do not walk them.
    if (!result || size == 0) return result;
    R *out = data_of<R>(result);
    // Tiny results are walked element by element: setting up runs would
    // cost more than it saves.
    if (size < wider_from) [[likely]] {
        if (element_walk<Op>(ndim, shape, pa, hops_a, pb, hops_b, out)) return result;
    } else if (run_walk<Op>(ndim, shape, pa, hops_a, pb, hops_b, out)) {
        return result;
    }
    Py_DECREF(result);
    return nullptr;
}

template <template <typename> class Op>
template <typename T>
PyObject *Binary_op<Op>::ufunc(int ndim, const size_t *shape, PyObject *a, const long *hops_a, PyObject *b,
                               const long *hops_b) {
    if constexpr (refused<Op<T>>) return refuse<Op<T>>();
    else return binary_walk<Op<T>>(ndim, shape, a, hops_a, b, hops_b);
}

template <template <typename> class Op>
const Dtype_table<Binary_kernel> Binary_op<Op>::dtable = dtype_table([]<typename T>() { return ufunc<T>; });

// ---------------------------------------------------------------------------
// Fast paths: two arrays of one shape, or an array and a plain Python number,
// need neither coercion nor broadcasting, and the number no array of its own.

template <typename X, typename Y>
using Larger = std::conditional_t<(Dtype_of<X>::value > Dtype_of<Y>::value), X, Y>;

// Walks the elements of like in storage order.  Inlined into its few
// callers: on tiny arrays the call would cost more than the loop.
template <typename Op, size_t step_x, size_t step_y, typename X, typename Y>
__attribute__((always_inline)) static inline PyObject *flat_walk(PyObject *like, const X *x, const Y *y) {
    using R = typename Op::Result;
    using T = typename Op::Arg;
    const bool vector = is_vector(like);
    if (!vector && is_zero_dim(like)) {  // zero-dimensional
        R value;
        if (Op::apply(value, cast_element<T>(*x), cast_element<T>(*y))) return nullptr;
        return to_python(value);
    }
    size_t size;
    PyObject *result;
    R *out;
    // A matrix's lengths are copied inline, which costs less on tiny arrays
    // than make_like's own path for them.
    if (vector) {
        result = Array<R>::make_like(like, &size);
        if (!result) return nullptr;
        out = vector_data<R>(result);  // the elements follow the header
    } else {
        size_t *shape;
        const int ndim = ndim_shape(like, &shape);
        if (ndim < 2) __builtin_unreachable();
        size = calc_size(ndim, shape);
        result = make_of_shape<R>(ndim, shape, size);
        if (!result) return nullptr;
        out = data_of<R>(result);
    }
    if (run_kernel<Flat_loop<Op, step_x, step_y, X, Y>>(size, out, x, y, size)) {
        Py_DECREF(result);
        return nullptr;
    }
    return result;
}

// a and b are arrays of the same shape.
template <template <typename> class Op, typename X, typename Y>
static PyObject *array_pair(PyObject *a, PyObject *b) {
    using O = Op<Larger<X, Y>>;
    if constexpr (refused<O>) return refuse<O>();
    else return flat_walk<O, 1, 1>(a, data_of<X>(a), data_of<Y>(b));
}

// The operands in their order: the number first or second.
template <template <typename> class Op, typename U, typename S, bool number_first>
static PyObject *with_number(PyObject *array, PyObject *number) {
    using T = Larger<U, S>;
    using O = Op<T>;
    if constexpr (refused<O>) {
        return refuse<O>();
    } else {
        const T value = plain_number_value<T, S>(number);
        const U *x = data_of<U>(array);
        if constexpr (number_first) return flat_walk<O, 0, 1>(array, &value, x);
        else return flat_walk<O, 1, 0>(array, x, &value);
    }
}

template <template <typename> class Op>
PyObject *Binary_op<Op>::apply(PyObject *a, PyObject *b) {
    static constexpr auto pairs = dtype_table_2d([]<typename X, typename Y>() { return array_pair<Op, X, Y>; });
    static constexpr auto number_second =
        dtype_table_2d([]<typename U, typename S>() { return with_number<Op, U, S, false>; });
    static constexpr auto number_first =
        dtype_table_2d([]<typename U, typename S>() { return with_number<Op, U, S, true>; });
    const Dtype da = dtype_of_array(a), db = dtype_of_array(b);
    if (da != NONE) {
        if (db != NONE) {
            if (same_shape(a, b)) return pairs[da][db](a, b);
        } else {
            const Dtype number = plain_number_kind(b);
            if (number != NONE) return number_second[da][number](a, b);
        }
    } else if (db != NONE) {
        const Dtype number = plain_number_kind(a);
        if (number != NONE) return number_first[db][number](b, a);
    }
    return apply_binary_ufunc(dtable, a, b);
}

template struct Binary_op<Add>;
template struct Binary_op<Subtract>;
template struct Binary_op<Multiply>;
template struct Binary_op<Remainder>;
template struct Binary_op<Floor_divide>;
template struct Binary_op<True_divide>;
template struct Binary_op<Maximum>;
template struct Binary_op<Minimum>;
template struct Binary_op<Power>;
template struct Binary_op<Arctan2>;
template struct Binary_op<Hypot>;

// Room for 16 extents of up to 20 digits, each after a separator.
using Extents_text = char[max_ndim * 22 + 1];

static void format_extents(Extents_text &out, PyObject *array) {
    size_t *shape;
    int ndim = ndim_shape(array, &shape);
    size_t len = 0;
    out[0] = 0;
    for (int d = 0; d < ndim && len < sizeof out; ++d)
        len += size_t(std::snprintf(out + len, sizeof out - len, d ? ", %zu" : "%zu", shape[d]));
}

PyObject *broadcast_error(int count, PyObject *const *operands) {
    Extents_text text[3];
    for (int i = 0; i < count; ++i) format_extents(text[i], operands[i]);
    if (count == 2)
        PyErr_Format(PyExc_ValueError, "Operands could not be broadcast together with shapes (%s) and (%s).",
                     text[0], text[1]);
    else
        PyErr_Format(PyExc_ValueError, "Operands could not be broadcast together with shapes (%s), (%s) and (%s).",
                     text[0], text[1], text[2]);
    return nullptr;
}

// Operand i has ndims[i] leading extents at shapes[i], and units[i] elements
// at each position of them.  False when the extents do not broadcast.
// Inlined into every caller: the elementwise operations' broadcasting is hot,
// and a shared copy costs them a call and the loops unrolled over count.
template <int count>
[[gnu::always_inline]] static inline bool broadcast_leading(const int *ndims, size_t *const *shapes,
                                                             const size_t *units, Stacked &s) {
    int ndim = 0;
    for (int i = 0; i < count; ++i)
        if (ndims[i] > ndim) ndim = ndims[i];
    s.ndim = ndim;
    size_t run[3];
    for (int i = 0; i < count; ++i) run[i] = units[i];
    for (int d = ndim - 1; d >= 0; --d) {
        size_t extent[3], n = 1;
        for (int i = 0; i < count; ++i) {
            const int di = d - (ndim - ndims[i]);
            extent[i] = di >= 0 ? shapes[i][di] : 1;
            if (extent[i] != 1) {
                if (n != 1 && n != extent[i]) return false;
                n = extent[i];
            }
        }
        s.shape[d] = n;
        for (int i = 0; i < count; ++i) {
            // Strides first, turned into hops below.
            s.hops[i][d] = extent[i] == n ? long(run[i]) : 0;
            if (extent[i] == n) run[i] *= n;
        }
    }
    // Ascending, so that the stride of the level below is still unchanged.
    for (int d = 0; d < ndim - 1; ++d)
        for (int i = 0; i < count; ++i)
            s.hops[i][d] = long(as_unsigned(s.hops[i][d]) - s.shape[d + 1] * as_unsigned(s.hops[i][d + 1]));
    return true;
}

bool broadcast_stacks(PyObject *a, PyObject *b, const int (&cores)[2], const size_t (&units)[2],
                      std::initializer_list<size_t> tail, Stacked &s) {
    PyObject *const operands[2] = {a, b};
    int ndims[2];
    size_t *shapes[2];
    for (int i = 0; i < 2; ++i) ndims[i] = ndim_shape(operands[i], &shapes[i]) - cores[i];
    if (!broadcast_leading<2>(ndims, shapes, units, s)) {
        broadcast_error(2, operands);
        return false;
    }
    size_t *extent = s.shape + s.ndim;
    for (size_t e : tail) *extent++ = e;
    return true;
}

PyObject *apply_binary_ufunc(const Dtype_table<Binary_kernel> &dtable, PyObject *a, PyObject *b) {
    Dtype dtype;
    if (coerce_to_arrays(&a, &b, &dtype) < 0) return nullptr;
    PyObject *const operands[2] = {a, b};
    int ndims[2];
    size_t *shapes[2];
    for (int i = 0; i < 2; ++i) ndims[i] = ndim_shape(operands[i], &shapes[i]);
    const size_t units[2] = {1, 1};
    Stacked s;
    PyObject *result = broadcast_leading<2>(ndims, shapes, units, s)
                           ? dtable[dtype](s.ndim, s.shape, a, s.hops[0], b, s.hops[1])
                           : broadcast_error(2, operands);
    Py_DECREF(a);
    Py_DECREF(b);
    return result;
}

// ---------------------------------------------------------------------------
// clip

// x is an array of U; lo and hi are numbers read as T, or arrays of x's
// shape (step 1).
template <typename T, typename U, size_t step>
struct Clip_loop {
    static constexpr bool wide = lanes_of<T> && lanes_of<U>;
    template <Vector_unit>
    INTO_UNIT static inline void run(T *__restrict out, const U *__restrict x, const T *__restrict lo,
                                     const T *__restrict hi, size_t size) {
        // Numbers are read once: then no store to out can change them.
        const T l = step == 0 ? *lo : T(), h = step == 0 ? *hi : T();
        for (size_t i = 0; i < size; ++i)
            out[i] = clamped(cast_element<T>(x[i]), step == 0 ? l : lo[i], step == 0 ? h : hi[i]);
    }
};

// a is an array of U, lo and hi plain numbers; T is the largest of the three types.
template <typename U, typename T>
static PyObject *clip_by_numbers(PyObject *a, PyObject *lo, Dtype dl, PyObject *hi, Dtype dh) {
    const T l = plain_number_as<T>(lo, dl), h = plain_number_as<T>(hi, dh);
    const U *x = data_of<U>(a);
    if (is_zero_dim(a)) return to_python(clamped(cast_element<T>(*x), l, h));
    size_t size;
    PyObject *result = Array<T>::make_like(a, &size);
    if (!result) return nullptr;
    T *out = is_vector(a) ? vector_data<T>(result) : data_of<T>(result);
    run_kernel<Clip_loop<T, U, 0>>(size, out, x, &l, &h, size);
    return result;
}

template <typename T>
struct Clip_step {
    T *out;
    bool operator()(const T *const *p) {
        *out++ = clamped(*p[0], *p[1], *p[2]);
        return false;
    }
};

// a, lo and hi are arrays of T.
template <typename T>
static PyObject *clip_arrays(PyObject *a, PyObject *lo, PyObject *hi) {
    PyObject *const operands[3] = {a, lo, hi};
    const T *data[3];
    int ndims[3];
    size_t *shapes[3];
    for (int i = 0; i < 3; ++i) {
        ndims[i] = ndim_shape(operands[i], &shapes[i]);
        data[i] = data_of<T>(operands[i]);
    }
    const size_t units[3] = {1, 1, 1};
    Stacked s;
    if (!broadcast_leading<3>(ndims, shapes, units, s)) return broadcast_error(3, operands);
    if (s.ndim == 0) return to_python(clamped(*data[0], *data[1], *data[2]));
    size_t size;
    PyObject *result = Array<T>::make(s.ndim, s.shape, &size);
    // An empty result may still have huge outer extents: do not walk them.
    if (!result || size == 0) return result;
    T *out = data_of<T>(result);
    if (same_shape(a, lo) && same_shape(a, hi)) {
        run_kernel<Clip_loop<T, T, 1>>(size, out, data[0], data[1], data[2], size);
    } else {
        Clip_step<T> step{out};
        walk_stacked<3>(s, data, step);
    }
    return result;
}

using Clip_numbers = PyObject *(*)(PyObject *, PyObject *, Dtype, PyObject *, Dtype);
// Only where T includes U.
static constexpr auto clip_by_numbers_dtable = dtype_table_2d([]<typename U, typename T>() -> Clip_numbers {
    if constexpr (Dtype_of<U>::value <= Dtype_of<T>::value) return clip_by_numbers<U, T>;
    else return nullptr;
});

static constexpr auto clip_arrays_dtable = dtype_table([]<typename T>() { return clip_arrays<T>; });

// Lifts *a, a new reference to an array of from, to an array of to.
static bool lift_to(PyObject **a, Dtype from, Dtype to) {
    if (from == to) return true;
    PyObject *lifted = convert_array_dtable[to][from](*a, -1, nullptr);
    Py_SETREF(*a, lifted);
    return lifted != nullptr;
}

PyObject *clip_between(PyObject *a, PyObject *lo, PyObject *hi) {
    const Dtype da = dtype_of_array(a);
    if (da != NONE) {
        const Dtype dl = plain_number_kind(lo), dh = plain_number_kind(hi);
        if (dl != NONE && dh != NONE) {
            return clip_by_numbers_dtable[da][std::max(da, std::max(dl, dh))](a, lo, dl, hi, dh);
        }
        if (dtype_of_array(lo) == da && dtype_of_array(hi) == da) return clip_arrays_dtable[da](a, lo, hi);
    }
    // Each operand is read from the type of those before it on, as
    // coerce_to_arrays reads two.
    Dtype ta = NONE, tl = NONE, th = NONE;
    PyObject *A = array_from_arraylike(a, &ta, LONG, false);
    if (!A) return nullptr;
    PyObject *L = array_from_arraylike(lo, &tl, ta, false);
    if (!L) {
        Py_DECREF(A);
        return nullptr;
    }
    PyObject *H = array_from_arraylike(hi, &th, tl, false);
    PyObject *result = nullptr;
    if (H && lift_to(&A, ta, th) && lift_to(&L, tl, th)) result = clip_arrays_dtable[th](A, L, H);
    Py_XDECREF(A);
    Py_XDECREF(L);
    Py_XDECREF(H);
    return result;
}

// ---------------------------------------------------------------------------
// Unary drivers

// Complex operations that only change signs, which run in lanes part by part.
template <typename Op>
constexpr bool complex_signs = std::is_same_v<Op, Negative<Complex>> || std::is_same_v<Op, Conjugate<Complex>>;

template <typename Op>
struct Unary_loop {
    using R = typename Op::Result;
    using T = typename Op::Arg;
    static constexpr bool wide = lanes_of<T> || complex_signs<Op>;
    template <Vector_unit unit>
    INTO_UNIT static inline void run(R *__restrict out, const T *__restrict x, size_t size) {
        size_t i = 0;
        if constexpr (complex_signs<Op>) {
            // Negation flips the sign bit, NaNs' too, as the scalar negation does.
            constexpr size_t bytes = complex_bytes<unit>, W = bytes / sizeof(Complex);
            using V = Complex_lanes<bytes>;
            using M = Lane_mask<bytes>;
            constexpr bool both_parts = std::is_same_v<Op, Negative<Complex>>;
            M flip = {};
            for (size_t k = 0; k < bytes / 8; ++k)
                if (both_parts || k % 2 == 1) flip[k] = sign_bit;
            for (; i + W <= size; i += W) {
                V v;
                load_lanes<double, bytes>(v, reinterpret_cast<const double *>(x + i));
                store_lanes<double, bytes>(reinterpret_cast<double *>(out + i), V(M(v) ^ flip));
            }
        }
        for (; i < size; ++i) out[i] = Op::apply(x[i]);
    }
};

template <typename Op>
PyObject *apply_unary_ufunc(PyObject *a) {
    if constexpr (refused<Op>) {
        return refuse<Op>();
    } else {
        using T = typename Op::Arg;
        using R = typename Op::Result;
        const T *x = data_of<T>(a);
        if (is_zero_dim(a)) return to_python(Op::apply(*x));  // zero-dimensional
        if constexpr (Op::identity) {
            return Py_NewRef(a);
        } else {
            size_t size;
            PyObject *result = Array<R>::make_like(a, &size);
            if (!result) return nullptr;
            // A new array overlaps no operand.
            R *out = is_vector(a) ? vector_data<R>(result) : data_of<R>(result);
            run_kernel<Unary_loop<Op>>(size, out, x, size);
            return result;
        }
    }
}

// The module functions reach these through their own tables, the methods
// and the number slots through theirs.
#define UNARY_OPERATIONS_OF(T)                                                                               \
    INSTANTIATE(apply_unary_ufunc<Negative<T>>)                                                              \
    INSTANTIATE(apply_unary_ufunc<Positive<T>>)                                                              \
    INSTANTIATE(apply_unary_ufunc<Absolute<T>>)                                                              \
    INSTANTIATE(apply_unary_ufunc<Conjugate<T>>)                                                             \
    INSTANTIATE(apply_unary_ufunc<Round<Nearest, T>>)                                                        \
    INSTANTIATE(apply_unary_ufunc<Round<Floor, T>>)                                                          \
    INSTANTIATE(apply_unary_ufunc<Round<Ceil, T>>)                                                           \
    INSTANTIATE(apply_unary_ufunc<Sqrt<T>>)
FOR_EACH_ELEMENT_TYPE(UNARY_OPERATIONS_OF)
#undef UNARY_OPERATIONS_OF
#define MATH_INSTANCES(Op)                                          \
    template PyObject *apply_unary_ufunc<Op<long>>(PyObject *);     \
    template PyObject *apply_unary_ufunc<Op<double>>(PyObject *);   \
    template PyObject *apply_unary_ufunc<Op<Complex>>(PyObject *);
MATH_UNARY_FUNCTIONS(MATH_INSTANCES)
#undef MATH_INSTANCES
