// Reductions: sum, prod, min, max, argmin, argmax, mean, any and all, of
// all elements or along one axis, and the array methods that call the
// module's functions.  sum, prod and mean work in index order from the
// first element, as the products add; min, max and their arg- forms find
// the first extreme element (a NaN first of all), through wide loops for
// integers and floats.
#include "reductions.h"

#include "arithmetic.h"
#include "elements.h"
#include "construction.h"
#include "dtype_table.h"
#include "functions.h"
#include "methods.h"
#include "products.h"
#include "vector_units.h"

#include <limits>

bool read_axis(PyObject *obj, bool *all, long *axis) {
    *all = !obj || obj == Py_None;
    if (*all) return true;
    if (PyBool_Check(obj)) {
        PyErr_SetString(PyExc_TypeError, "An axis must be an integer, not a bool.");
        return false;
    }
    *axis = PyLong_AsLong(obj);
    return !(*axis == -1 && PyErr_Occurred());
}

// ---------------------------------------------------------------------------
// Wide loops over one row of n elements

// The vector of T (signed for integers, so that lanes order as elements do)
// of a unit.
template <typename T, Vector_unit unit>
struct Row_lanes {
    static constexpr size_t bytes = unit == AVX512 ? 64 : unit == AVX2 ? 32 : 16, width = bytes / sizeof(T);
    typedef T type __attribute__((vector_size(bytes)));
    typedef T at_element __attribute__((vector_size(bytes), aligned(sizeof(T))));
    // The elements' bits, as unsigned integers.
    typedef std::conditional_t<sizeof(T) == 8, unsigned long, T> bit_lane;
    typedef bit_lane bits __attribute__((vector_size(bytes)));
    typedef bit_lane bits_at_element __attribute__((vector_size(bytes), aligned(sizeof(T)), may_alias));
    INTO_UNIT static inline void load(type &v, const T *p) { v = *reinterpret_cast<const at_element *>(p); }
    INTO_UNIT static inline bool any_nan(const type &v) {
        bool found = false;
        for (size_t k = 0; k < width; ++k) found |= v[k] != v[k];
        return found;
    }
};

template <typename T>
static inline bool is_nan(T x) {
    if constexpr (is_complex<T>) return x.real() != x.real() || x.imag() != x.imag();
    else return x != x;
}

// Whether x goes before y as the extreme of a row: a NaN before any number
// (the first NaN stays), else the smaller (or larger) one; complex numbers
// in the order of their real, then imaginary parts.
template <bool largest, typename T>
static inline bool goes_before(T x, T y) {
    if constexpr (is_complex<T>) {
        if (is_nan(x) || is_nan(y)) return is_nan(x) && !is_nan(y);
        const double xr = x.real(), yr = y.real();
        if (xr != yr) return largest ? xr > yr : xr < yr;
        return largest ? x.imag() > y.imag() : x.imag() < y.imag();
    } else {
        return (largest ? x > y : x < y) || (is_nan(x) && !is_nan(y));
    }
}

// The position of the first extreme element of x[0..n), n > 0.  Blocks of
// block_size elements are reduced in lanes, four vectors at a time (each
// vector its own accumulator, so that no step waits for the one before); a
// block whose extreme goes before the best so far is kept, and searched at
// the end for its first element of that value.  A block with a NaN is
// searched at once.
template <typename T, bool largest>
struct Extreme_position {
    static constexpr bool wide = lanes_of<T>;
    // Helpers of the wide loops are always inlined, so that they are compiled
    // for the loop's unit (a lambda would be compiled for the baseline's);
    // vectors travel by reference, as a wide one returned by value would
    // change the calling convention.
    template <typename V>
    INTO_UNIT static inline void pick(V &m, const V &v) { m = largest ? (v > m ? v : m) : (v < m ? v : m); }
    template <Vector_unit unit>
    INTO_UNIT static inline size_t run(const T *x, size_t n) {
        T best = x[0];
        size_t at = 0, i = 0;
        bool exact = true;
        if constexpr (lanes_of<T>) {
            using L = Row_lanes<T, unit>;
            using V = typename L::type;
            constexpr size_t W = L::width, step = 4 * W, block_size = 16 * step;
            for (; i + block_size <= n; i += block_size) {
                V m0, m1, m2, m3, nan = {};
                L::load(m0, x + i);
                L::load(m1, x + i + W);
                L::load(m2, x + i + 2 * W);
                L::load(m3, x + i + 3 * W);
                for (size_t j = i; j < i + block_size; j += step) {
                    V v0, v1, v2, v3;
                    L::load(v0, x + j);
                    L::load(v1, x + j + W);
                    L::load(v2, x + j + 2 * W);
                    L::load(v3, x + j + 3 * W);
                    pick(m0, v0);
                    pick(m1, v1);
                    pick(m2, v2);
                    pick(m3, v3);
                    // A NaN is kept in its lane of nan (a blend, which every unit
                    // compiles in lanes, where a mask of the comparison may not be).
                    if constexpr (std::is_same_v<T, double>) {
                        nan = v0 != v0 ? v0 : nan;
                        nan = v1 != v1 ? v1 : nan;
                        nan = v2 != v2 ? v2 : nan;
                        nan = v3 != v3 ? v3 : nan;
                    }
                }
                if constexpr (std::is_same_v<T, double>)
                    if (L::any_nan(nan)) [[unlikely]] {
                        while (x[i] == x[i]) ++i;
                        return i;
                    }
                pick(m0, m1);
                pick(m2, m3);
                pick(m0, m2);
                T e = m0[0];
                for (size_t k = 1; k < W; ++k)
                    if (largest ? m0[k] > e : m0[k] < e) e = m0[k];
                if (largest ? e > best : e < best) {
                    best = e;
                    at = i;
                    exact = false;
                }
            }
        }
        for (; i < n; ++i)
            if (goes_before<largest>(x[i], best)) {
                best = x[i];
                at = i;
                exact = true;
                if (is_nan(best)) return at;
            }
        if (!exact)
            while (x[at] != best) ++at;
        return at;
    }
};

// Whether any element of x[0..n) is nonzero (or, every, whether all are).
// A block of lanes is tested as a whole: the first that decides ends it.
// The lanes hold the elements' bits, a float's without its sign, which are
// zero just where the element is: any ORs them, and all ANDs w | -w, whose
// sign bit is clear just where w is zero.  (Bit operations, which every unit
// runs in lanes; comparisons with zero came out element by element.)
template <typename T, bool every>
struct Truth {
    static constexpr bool wide = lanes_of<T>;
    template <Vector_unit unit>
    INTO_UNIT static inline bool run(const T *x, size_t n) {
        size_t i = 0;
        if constexpr (lanes_of<T>) {
            using L = Row_lanes<T, unit>;
            using V = typename L::bits;
            using Bits = typename L::bits_at_element;
            constexpr size_t W = L::width, block_size = 32 * W;
            const unsigned long magnitude = std::is_same_v<T, double> ? ~(1UL << 63) : ~0UL;
            const Bits *bits = reinterpret_cast<const Bits *>(x);
            for (; i + block_size <= n; i += block_size, bits += block_size / W) {
                V decided = every ? ~V{} : V{};
                for (size_t j = 0; j < block_size / W; ++j) {
                    const V w = bits[j] & magnitude;
                    if constexpr (every) decided &= w | -w;
                    else decided |= w;
                }
                bool found = false;
                for (size_t k = 0; k < W; ++k) found |= every ? decided[k] >> 63 == 0 : decided[k] != 0;
                if (found) return !every;
            }
        }
        for (; i < n; ++i)
            if ((x[i] != T(0)) != every) return !every;
        return every;
    }
};

// Sums and products of integers wrap modulo 2**64, where any order gives
// the same result: the compiler may split these over lanes.
template <bool multiply>
struct Wrapping_fold {
    static constexpr bool wide = true;
    template <Vector_unit>
    INTO_UNIT static inline long run(const long *x, size_t n) {
        unsigned long result = multiply ? 1 : 0;
        for (size_t i = 0; i < n; ++i) result = multiply ? result * as_unsigned(x[i]) : result + as_unsigned(x[i]);
        return long(result);
    }
};

// ---------------------------------------------------------------------------
// The reductions.  Each gives of_row, the reduction of a row of n > 0
// elements, and of_rows, the reductions of the n rows of inner elements
// that follow one another, into inner results.  has_identity tells whether
// an empty operand reduces to identity(); number makes the Python result.

// out[k] = start(x[k]), then out[k] = step(out[k], row[k]) for each row on.
template <typename R, typename T, typename Start, typename Step>
static inline void fold_rows(R *__restrict out, const T *__restrict x, size_t n, size_t inner, Start start,
                             Step step) {
    for (size_t k = 0; k < inner; ++k) out[k] = start(x[k]);
    for (size_t l = 1; l < n; ++l) {
        const T *row = x + l * inner;
        for (size_t k = 0; k < inner; ++k) out[k] = step(out[k], row[k]);
    }
}

template <typename T>
static inline T same(T x) { return x; }

// sum and prod: the elements added (or multiplied) one after the other in
// index order from the first, as the products add.
template <bool multiply>
struct In_index_order {
    template <typename T>
    struct Of {
        using R = T;
        static constexpr bool has_identity = true;
        static R identity() { return T(multiply ? 1 : 0); }
        static T combined(T x, T y) { return multiply ? product_of(x, y) : sum_of(x, y); }
        static R of_row(const T *x, size_t n) {
            if constexpr (std::is_same_v<T, long>) return run_kernel<Wrapping_fold<multiply>>(n, x, n);
            T result = x[0];
            for (size_t i = 1; i < n; ++i) result = combined(result, x[i]);
            return result;
        }
        static void of_rows(R *out, const T *x, size_t n, size_t inner) {
            fold_rows(out, x, n, inner, same<T>, combined);
        }
    };
};

template <typename T> using Sum = In_index_order<false>::Of<T>;
template <typename T> using Prod = In_index_order<true>::Of<T>;

// The mean is the sum in index order, of floats for integer elements,
// divided by the count.
template <typename T>
struct Mean {
    using R = std::conditional_t<std::is_same_v<T, long>, double, T>;
    static constexpr bool has_identity = true;
    static R identity() {
        constexpr double nan = std::numeric_limits<double>::quiet_NaN();
        if constexpr (is_complex<R>) return R(nan, nan);
        else return nan;
    }
    static R divided(R sum, size_t n) {
        if constexpr (is_complex<R>) return R(sum.real() / double(n), sum.imag() / double(n));
        else return sum / double(n);
    }
    static R of_row(const T *x, size_t n) {
        return divided(sum_in_index_order(n, [=](size_t i) { return R(x[i]); }), n);
    }
    static void of_rows(R *out, const T *x, size_t n, size_t inner) {
        fold_rows(out, x, n, inner, [](T e) { return R(e); }, [](R s, T e) { return sum_of(s, R(e)); });
        for (size_t k = 0; k < inner; ++k) out[k] = divided(out[k], n);
    }
};

template <bool largest>
struct Extreme {
    static constexpr bool has_identity = false;
    static constexpr const char *empty_name = largest ? "maximum" : "minimum";
    static constexpr const char *arg_name = largest ? "argmax" : "argmin";
};

template <bool largest>
struct Extreme_of {
    template <typename T>
    struct Value : Extreme<largest> {
        using R = T;
        static R identity() { return T(); }
        static R of_row(const T *x, size_t n) { return x[run_kernel<Extreme_position<T, largest>>(n, x, n)]; }
        static void of_rows(R *out, const T *x, size_t n, size_t inner) {
            fold_rows(out, x, n, inner, same<T>, [](T e, T y) { return goes_before<largest>(y, e) ? y : e; });
        }
    };
    template <typename T>
    struct Position : Extreme<largest> {
        using R = long;
        static R identity() { return 0; }
        static R of_row(const T *x, size_t n) { return long(run_kernel<Extreme_position<T, largest>>(n, x, n)); }
        static void of_rows(R *out, const T *x, size_t n, size_t inner) {
            fill_elements(out, inner, R(0));
            for (size_t l = 1; l < n; ++l) {
                const T *row = x + l * inner;
                for (size_t k = 0; k < inner; ++k)
                    if (goes_before<largest>(row[k], x[size_t(out[k]) * inner + k])) out[k] = long(l);
            }
        }
    };
};

template <typename T> using Min = Extreme_of<false>::Value<T>;
template <typename T> using Max = Extreme_of<true>::Value<T>;
template <typename T> using Argmin = Extreme_of<false>::Position<T>;
template <typename T> using Argmax = Extreme_of<true>::Position<T>;

// any and all: Python bools, and arrays of 0 and 1 along an axis.
template <bool every>
struct Truth_of {
    template <typename T>
    struct Of {
        using R = long;
        static constexpr bool has_identity = true, boolean = true;
        static R identity() { return every; }
        static R of_row(const T *x, size_t n) { return run_kernel<Truth<T, every>>(n, x, n); }
        static void of_rows(R *out, const T *x, size_t n, size_t inner) {
            const auto truth = [](T e) { return long(e != T(0)); };
            if constexpr (every) fold_rows(out, x, n, inner, truth, [&](long t, T e) { return t & truth(e); });
            else fold_rows(out, x, n, inner, truth, [&](long t, T e) { return t | truth(e); });
        }
    };
};

template <typename T> using Any = Truth_of<false>::Of<T>;
template <typename T> using All = Truth_of<true>::Of<T>;

template <typename Op>
static inline PyObject *number_of(typename Op::R r) {
    if constexpr (requires { Op::boolean; }) return PyBool_FromLong(r);
    else return to_python(r);
}

template <typename Op>
static PyObject *refused_empty() {
    if constexpr (!Op::has_identity) {
        if constexpr (std::is_same_v<typename Op::R, long>)
            PyErr_Format(PyExc_ValueError, "Attempt to get %s of an empty sequence.", Op::arg_name);
        else
            PyErr_Format(PyExc_ValueError, "Zero-size array to reduction operation %s which has no identity.",
                         Op::empty_name);
    }
    return nullptr;
}

// a is an array of T.
template <template <typename> class Reduced, typename T>
static PyObject *reduce_array(PyObject *a, bool all, long axis) {
    using Op = Reduced<T>;
    using R = typename Op::R;
    Along_axis r;
    if (!along_axis(a, all, axis, r)) return nullptr;
    const T *x = data_of<T>(a);
    const size_t n = r.n;
    // Refused even where there are no results, as NumPy refuses it.
    if (n == 0 && !Op::has_identity) return refused_empty<Op>();
    if (r.all) return number_of<Op>(n == 0 ? Op::identity() : Op::of_row(x, n));
    size_t size;
    PyObject *result = Array<R>::make(r.ndim, r.shape, &size);
    if (!result || size == 0) return result;
    R *out = data_of<R>(result);
    if (n == 0) {
        fill_elements(out, size, Op::identity());
        return result;
    }
    for (size_t o = 0; o < r.outer; ++o, out += r.inner, x += n * r.inner) {
        if (r.inner == 1) *out = Op::of_row(x, n);
        else Op::of_rows(out, x, n, r.inner);
    }
    return result;
}

using Reduce = PyObject *(*)(PyObject *, bool, long);

template <template <typename> class Reduced>
static constexpr auto reduce_dtable = dtype_table([]<typename T>() { return reduce_array<Reduced, T>; });

// The reductions of arrays of each element type, by Reduction.
static const Reduce *const reductions[ALL + 1] = {
    reduce_dtable<Sum>.entries, reduce_dtable<Prod>.entries, reduce_dtable<Min>.entries,
    reduce_dtable<Max>.entries, reduce_dtable<Argmin>.entries, reduce_dtable<Argmax>.entries,
    reduce_dtable<Mean>.entries, reduce_dtable<Any>.entries, reduce_dtable<All>.entries,
};

// Any operand: an array goes to its element type's reduction; anything
// else is converted first.
static PyObject *reduce_any(Reduction r, PyObject *in, bool all, long axis) {
    return on_array(in, [=](Dtype dtype, PyObject *a) { return reductions[r][dtype](a, all, axis); });
}

PyObject *array_sum(PyObject *a, bool all, long axis) { return reduce_any(SUM, a, all, axis); }

// ---------------------------------------------------------------------------
// The module functions

FUNCTION_NAME(prod);
FUNCTION_NAME(min);
FUNCTION_NAME(max);
FUNCTION_NAME(argmin);
FUNCTION_NAME(argmax);
FUNCTION_NAME(mean);
FUNCTION_NAME(any);
FUNCTION_NAME(all);

template <Reduction r, const char *name>
static PyObject *reduction_function(PyObject *, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    bool all;
    long axis = 0;
    if (!accepted<name, 1, 2>(nargs, kwnames) || !read_axis(nargs > 1 ? args[1] : nullptr, &all, &axis))
        return nullptr;
    return reduce_any(r, args[0], all, axis);
}

#define REDUCTION_DOC(name, text) name "($module, a, axis=None, /)\n--\n\n" name "(a, [axis])\n\n" text
static const char prod_doc[] = REDUCTION_DOC(
    "prod", "Return the product of all elements, or of those along one axis.\n"
            "The elements are multiplied in index order, starting from the first.");
// min and max, argmin and argmax, in the words of one extreme.
#define EXTREME_DOC(extreme)                                                      \
    "Return the " extreme " element, or the " extreme " along one axis.\n"      \
    "A NaN is the result wherever one is met.  Complex numbers are ordered by\n" \
    "their real parts, then by their imaginary parts."
#define FIRST_EXTREME_DOC(extreme)                                                      \
    "Return the index of the first " extreme " element of the flattened array,\n" \
    "or the indices of the first " extreme " along one axis (the first NaN, if any)."
static const char min_doc[] = REDUCTION_DOC("min", EXTREME_DOC("smallest"));
static const char max_doc[] = REDUCTION_DOC("max", EXTREME_DOC("largest"));
static const char argmin_doc[] = REDUCTION_DOC("argmin", FIRST_EXTREME_DOC("smallest"));
static const char argmax_doc[] = REDUCTION_DOC("argmax", FIRST_EXTREME_DOC("largest"));
#undef EXTREME_DOC
#undef FIRST_EXTREME_DOC
static const char mean_doc[] = REDUCTION_DOC(
    "mean", "Return the mean of all elements, or of those along one axis: their sum\n"
            "in index order divided by their count (NaN of none).  Integers give floats.");
static const char any_doc[] = REDUCTION_DOC(
    "any", "Return whether any element is nonzero, or, along one axis, an int array\n"
           "of 1 where one is and 0 where none is.");
static const char all_doc[] = REDUCTION_DOC(
    "all", "Return whether every element is nonzero, or, along one axis, an int array\n"
           "of 1 where all are and 0 where one is not.");
#undef REDUCTION_DOC

PyMethodDef reduction_functions[] = {
    {"prod", vectorcall(reduction_function<PROD, prod_name>), positional, prod_doc},
    {"argmin", vectorcall(reduction_function<ARGMIN, argmin_name>), positional, argmin_doc},
    {"argmax", vectorcall(reduction_function<ARGMAX, argmax_name>), positional, argmax_doc},
    {"mean", vectorcall(reduction_function<MEAN, mean_name>), positional, mean_doc},
    {nullptr, nullptr, 0, nullptr},
};

PyMethodDef builtin_named_functions[] = {
    {"min", vectorcall(reduction_function<MIN, min_name>), positional, min_doc},
    {"max", vectorcall(reduction_function<MAX, max_name>), positional, max_doc},
    {"any", vectorcall(reduction_function<ANY, any_name>), positional, any_doc},
    {"all", vectorcall(reduction_function<ALL, all_name>), positional, all_doc},
    {nullptr, nullptr, 0, nullptr},
};

// ---------------------------------------------------------------------------
// The methods

static const char *const method_names[ALL + 1] = {"sum", "prod", "min", "max", "argmin", "argmax",
                                                  "mean", "any", "all"};

// NumPy's functions call a method of this name on arrays that are not
// theirs, passing axis, out and (to sum, prod and mean) dtype as keywords:
// out and dtype are accepted as None, the only values they can have here.
static bool accepts_dtype(Reduction r) { return r == SUM || r == PROD || r == MEAN; }

static bool keyword_refused(const char *name, PyObject *keyword, const char *why) {
    PyErr_Format(PyExc_TypeError, "%s() %s: %R", name, why, keyword);
    return false;
}

// The axis of a method call, positional or by keyword, or nullptr for none.
static bool method_axis(const char *name, bool dtype_too, PyObject *const *args, Py_ssize_t nargs,
                        PyObject *kwnames, PyObject **axis) {
    if (nargs > 1) return count_refused(nargs, 0, 1);
    *axis = nargs ? args[0] : nullptr;
    const Py_ssize_t nkw = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
    for (Py_ssize_t k = 0; k < nkw; ++k) {
        PyObject *keyword = PyTuple_GET_ITEM(kwnames, k), *value = args[nargs + k];
        if (PyUnicode_CompareWithASCIIString(keyword, "axis") == 0) {
            if (*axis) return keyword_refused(name, keyword, "got the axis twice");
            *axis = value;
        } else if (PyUnicode_CompareWithASCIIString(keyword, "out") == 0 ||
                   (dtype_too && PyUnicode_CompareWithASCIIString(keyword, "dtype") == 0)) {
            if (value != Py_None) return keyword_refused(name, keyword, "accepts only None for");
        } else {
            return keyword_refused(name, keyword, "got an unexpected keyword argument");
        }
    }
    return true;
}

template <Reduction r, typename T>
PyObject *reduction_method(PyObject *self, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    bool all;
    long axis = 0;
    PyObject *axis_obj;
    if (!method_axis(method_names[r], accepts_dtype(r), args, nargs, kwnames, &axis_obj) ||
        !read_axis(axis_obj, &all, &axis))
        return nullptr;
    return reductions[r][Dtype_of<T>::value](self, all, axis);
}

#define METHOD_DOC(name, out, text) \
    name "($self, /, axis=None, " out ")\n--\n\n" text " (the function " name "(a, [axis]))."
#define DTYPE_OUT "dtype=None, out=None"
const char *const reduction_method_docs[ALL + 1] = {
    METHOD_DOC("sum", DTYPE_OUT, "Return the sum of the elements, or of those along one axis"),
    METHOD_DOC("prod", DTYPE_OUT, "Return the product of the elements, or of those along one axis"),
    METHOD_DOC("min", "out=None", "Return the smallest element, or the smallest along one axis"),
    METHOD_DOC("max", "out=None", "Return the largest element, or the largest along one axis"),
    METHOD_DOC("argmin", "out=None", "Return the index of the first smallest element"),
    METHOD_DOC("argmax", "out=None", "Return the index of the first largest element"),
    METHOD_DOC("mean", DTYPE_OUT, "Return the mean of the elements, or of those along one axis"),
    METHOD_DOC("any", "out=None", "Return whether any element is nonzero"),
    METHOD_DOC("all", "out=None", "Return whether every element is nonzero"),
};
#undef DTYPE_OUT
#undef METHOD_DOC

const char dot_method_doc[] = "dot($self, b, /)\n--\n\nReturn the dot product of the array and b, as dot(a, b).";
const char conj_doc[] = "conj($self, /)\n--\n\nReturn the complex conjugate, as conjugate(a).";
const char clip_method_doc[] = "clip($self, lo, hi, /, out=None)\n--\n\nReturn clip(a, lo, hi).";

PyObject *dot_method(PyObject *self, PyObject *other) { return dot_product(self, other); }

template <typename T>
PyObject *conj_method(PyObject *self, PyObject *) { return conjugate<T>(self, nullptr); }

// As NumPy's clip calls it: out=None may come too.
PyObject *clip_method(PyObject *self, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    bool refused = nargs != 2 && !count_refused(nargs, 2, 2);
    const Py_ssize_t nkw = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
    for (Py_ssize_t k = 0; !refused && k < nkw; ++k) {
        PyObject *keyword = PyTuple_GET_ITEM(kwnames, k);
        if (PyUnicode_CompareWithASCIIString(keyword, "out") != 0)
            refused = !keyword_refused("clip", keyword, "got an unexpected keyword argument");
        else if (args[nargs + k] != Py_None)
            refused = !keyword_refused("clip", keyword, "accepts only None for");
    }
    return refused ? nullptr : clip_between(self, args[0], args[1]);
}

#define METHODS_OF(T)                                                                                        \
    INSTANTIATE(conj_method<T>)                                                                              \
    INSTANTIATE(reduction_method<SUM, T>)                                                                    \
    INSTANTIATE(reduction_method<PROD, T>)                                                                   \
    INSTANTIATE(reduction_method<MIN, T>)                                                                    \
    INSTANTIATE(reduction_method<MAX, T>)                                                                    \
    INSTANTIATE(reduction_method<ARGMIN, T>)                                                                 \
    INSTANTIATE(reduction_method<ARGMAX, T>)                                                                 \
    INSTANTIATE(reduction_method<MEAN, T>)                                                                   \
    INSTANTIATE(reduction_method<ANY, T>)                                                                    \
    INSTANTIATE(reduction_method<ALL, T>)
FOR_EACH_ELEMENT_TYPE(METHODS_OF)
#undef METHODS_OF
