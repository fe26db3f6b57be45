// The array object: construction and conversion, object protocols, type
// objects and module initialisation.
#include "array.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

#ifdef __linux__
#include <sys/mman.h>
#endif

#include "arithmetic.h"
#include "functions.h"
#include "indexing.h"
#include "methods.h"
#include "tuple_compare.h"
#include "vector_units.h"

const char *const dtype_names[3] = {"int", "float", "complex"};

template <> const char Array<long>::pyname[] = "pebblenum.ndarray_int";
template <> const char Array<double>::pyname[] = "pebblenum.ndarray_float";
template <> const char Array<Complex>::pyname[] = "pebblenum.ndarray_complex";

static PyObject *int_str, *long_str, *float_str, *complex_str, *index_str;

static const char seq_fast_msg[] =
    "A sequence does not support sequence protocol - this is probably due to a bug in numpy for 0-d arrays.";

static PyObject *irregular_shape() {
    PyErr_SetString(PyExc_ValueError, "Input has irregular shape.");
    return nullptr;
}

static PyObject *irregular_depth() {
    PyErr_SetString(PyExc_ValueError, "Input has irregular nesting depth.");
    return nullptr;
}

// ---------------------------------------------------------------------------
// Element-type conversion between arrays

template <typename To, typename From>
static PyObject *convert_array(PyObject *in, int ndim, size_t *shape) {
    if (ndim == -1) ndim = ndim_shape(in, &shape);
    size_t size;
    PyObject *result = Array<To>::make(ndim, shape, &size);
    if (!result) return nullptr;
    const From *src = data_of<From>(in);
    To *dst = data_of<To>(result);
    for (size_t i = 0; i < size; ++i) dst[i] = cast_element<To, From>(src[i]);
    return result;
}

const Convert_array convert_array_dtable[3][3] = {
    {convert_array<long, long>, convert_array<long, double>, nullptr},
    {convert_array<double, long>, convert_array<double, double>, nullptr},
    {convert_array<Complex, long>, convert_array<Complex, double>, convert_array<Complex, Complex>},
};

static PyObject *cannot_convert(Dtype from, Dtype to) {
    PyErr_Format(PyExc_TypeError, "Cannot convert %s to %s.", dtype_names[from], dtype_names[to]);
    return nullptr;
}

// ---------------------------------------------------------------------------
// Scalars and nested sequences

// Whether the pending exception ends a conversion at once rather than let it
// try another way: running out of memory or stack, and anything that is no
// Exception (KeyboardInterrupt, SystemExit) must reach the caller as raised.
bool must_propagate() {
    PyObject *type = PyErr_Occurred();
    // What conversions raise most, answered without walking the hierarchy.
    if (type == PyExc_TypeError || type == PyExc_OverflowError) return false;
    return !PyErr_GivenExceptionMatches(type, PyExc_Exception) ||
           PyErr_GivenExceptionMatches(type, PyExc_MemoryError) ||
           PyErr_GivenExceptionMatches(type, PyExc_RecursionError);
}

// 1 if o has the attribute, else 0; a lookup that fails counts as a missing
// attribute, without a word, unless its exception must propagate (-1).
static int has_attr(PyObject *o, PyObject *name) {
#if PY_VERSION_HEX >= 0x030D0000
    int found = PyObject_HasAttrWithError(o, name);
    if (found > 0) return 1;
#else
    PyObject *value = PyObject_GetAttr(o, name);
    if (value) {
        Py_DECREF(value);
        return 1;
    }
#endif
    if (!PyErr_Occurred()) return 0;
    if (must_propagate()) return -1;
    PyErr_Clear();
    return 0;
}

// NONE with an exception set when a lookup failed in a way that must propagate.
static Dtype dtype_of_scalar(PyObject *o) {
    PyTypeObject *type = Py_TYPE(o);
    if (type == &PyFloat_Type) return DOUBLE;
    if (type == &PyLong_Type) return LONG;
    if (PyType_IsSubtype(type, &PyComplex_Type)) return COMPLEX;
    if (PyType_IsSubtype(type, &PyFloat_Type)) return DOUBLE;
    if (PyType_HasFeature(type, Py_TPFLAGS_LONG_SUBCLASS)) return LONG;
    static PyObject **const names[5] = {&index_str, &complex_str, &float_str, &int_str, &long_str};
    static const Dtype found[5] = {LONG, COMPLEX, DOUBLE, LONG, LONG};
    for (int i = 0; i < 5; ++i) {
        int has = has_attr(o, *names[i]);
        if (has < 0) return NONE;
        if (has) return found[i];
    }
    return NONE;
}

// An array of this module among the elements is not a number, although a
// 0-d one converts with int() and float(): it fails as any sequence does.
static bool refuse_array_element(PyObject *item, const char *format) {
    if (dtype_of_array(item) == NONE) return false;
    PyErr_Format(PyExc_TypeError, format, Py_TYPE(item)->tp_name);
    return true;
}

static const char not_real_msg[] = "must be real number, not %.50s";

// Converts one Python object to an element; true on failure.  exact asks
// for an integer that is one already (through __index__).
template <typename T>
static bool convert_element(PyObject *item, bool exact, T *out) {
    if constexpr (std::is_same_v<T, long>) {
        if (read_small_int(item, out)) return false;
        long value;
        if (exact) {
            value = PyNumber_AsSsize_t(item, PyExc_TypeError);
        } else {
            if (refuse_array_element(
                    item, "int() argument must be a string, a bytes-like object or a real number, not '%.200s'"))
                return true;
            PyObject *number = PyNumber_Long(item);
            if (!number) return true;
            value = PyLong_AsLong(number);
            Py_DECREF(number);
        }
        if (value == -1 && PyErr_Occurred()) return true;
        *out = value;
    } else if constexpr (std::is_same_v<T, double>) {
        if (PyFloat_CheckExact(item)) {
            *out = PyFloat_AS_DOUBLE(item);
            return false;
        }
        if (refuse_array_element(item, not_real_msg)) return true;
        double value = PyFloat_AsDouble(item);
        if (value == -1.0 && PyErr_Occurred()) return true;
        *out = value;
    } else {
        if (refuse_array_element(item, not_real_msg)) return true;
        Py_complex value = PyComplex_AsCComplex(item);
        if (value.real == -1.0 && PyErr_Occurred()) return true;
        *out = T(value.real, value.imag);
    }
    return false;
}

template <typename T>
static PyObject *readin_scalar_into_new(PyObject *in, bool exact, int ndim) {
    T value;
    if (convert_element<T>(in, exact, &value)) return nullptr;
    PyObject *result = Array<T>::make(ndim, 1);
    if (!result) return nullptr;
    size_t *shape;
    ndim_shape(result, &shape);
    for (int d = 0; d < ndim; ++d) shape[d] = 1;
    *data_of<T>(result) = value;
    return result;
}

// Item idx of the level sequence parent, of length parent_len, as the fast
// sequence of the next level, of length n.  Sizes are checked again at every
// step because element conversions may run code that changes a list.
static PyObject *fetch_level(PyObject *parent, size_t parent_len, Py_ssize_t idx, size_t n, bool innermost) {
    if (size_t(PySequence_Fast_GET_SIZE(parent)) != parent_len) return irregular_shape();
    PyObject *item = PySequence_Fast_GET_ITEM(parent, idx);
    if (!PySequence_Check(item)) return irregular_depth();
    Py_INCREF(item);
    PyObject *seq = PySequence_Fast(item, seq_fast_msg);
    Py_DECREF(item);
    if (!seq) return nullptr;
    if (size_t(PySequence_Fast_GET_SIZE(seq)) != n) {
        Py_DECREF(seq);
        return irregular_shape();
    }
    if (innermost && n > 0 && PySequence_Check(PySequence_Fast_GET_ITEM(seq, 0))) {
        Py_DECREF(seq);
        return irregular_depth();
    }
    return seq;
}

template <typename T>
static bool read_innermost(PyObject *seq, size_t n, bool exact, T *out) {
    for (size_t i = 0; i < n; ++i) {
        if (size_t(PySequence_Fast_GET_SIZE(seq)) != n) {
            irregular_shape();
            return false;
        }
        PyObject *item = PySequence_Fast_GET_ITEM(seq, Py_ssize_t(i));
        Py_INCREF(item);
        bool failed = convert_element<T>(item, exact, out + i);
        Py_DECREF(item);
        if (failed) return false;
    }
    return true;
}

// Depth-first walk over L levels of nested sequences whose lengths are len.
// Takes over the references in seqs and releases all of them.
template <typename T>
static bool fill_from_seqs(PyObject **seqs, int L, const size_t *len, bool exact, T *out) {
    Py_ssize_t cursor[max_ndim];  // cursor[k]: next item of seqs[k - 1]
    for (int k = 1; k < L; ++k) cursor[k] = 1;
    bool ok = true;
    for (;;) {
        if (!read_innermost<T>(seqs[L - 1], len[L - 1], exact, out)) {
            ok = false;
            break;
        }
        out += len[L - 1];
        int d = L - 1;
        for (;;) {
            Py_CLEAR(seqs[d]);
            if (d == 0 || cursor[d] < Py_ssize_t(len[d - 1])) break;
            --d;
        }
        if (d == 0) break;
        for (int e = d; e < L; ++e) {
            Py_ssize_t idx = e == d ? cursor[e] : 0;
            cursor[e] = idx + 1;
            seqs[e] = fetch_level(seqs[e - 1], len[e - 1], idx, len[e], e == L - 1);
            if (!seqs[e]) {
                ok = false;
                break;
            }
        }
        if (!ok) break;
    }
    for (int k = 0; k < L; ++k) Py_XDECREF(seqs[k]);
    return ok;
}

template <typename T>
static PyObject *readin_seqs_into_new(PyObject **seqs, int seqs_ndim, int ndim, const size_t *shape, bool exact) {
    size_t size;
    PyObject *result = Array<T>::make(ndim, shape, &size);
    if (!result) {
        for (int k = 0; k < seqs_ndim; ++k) Py_DECREF(seqs[k]);
        return nullptr;
    }
    if (!fill_from_seqs<T>(seqs, seqs_ndim, shape + (ndim - seqs_ndim), exact, data_of<T>(result)))
        Py_CLEAR(result);
    return result;
}

using Readin_scalar = PyObject *(*)(PyObject *, bool, int);
static const Readin_scalar readin_scalar_into_new_dtable[3] = {
    readin_scalar_into_new<long>, readin_scalar_into_new<double>, readin_scalar_into_new<Complex>};

using Readin_seqs = PyObject *(*)(PyObject **, int, int, const size_t *, bool);
static const Readin_seqs readin_seqs_into_new_dtable[3] = {
    readin_seqs_into_new<long>, readin_seqs_into_new<double>, readin_seqs_into_new<Complex>};

// ---------------------------------------------------------------------------
// Buffer import

static long float_too_large() {
    PyErr_SetString(PyExc_OverflowError, "Float too large to be represented by long");
    return -1;
}

// One element of native type U at p (maybe unaligned), as T.  A failed range
// check sets OverflowError and gives -1.
template <typename T, typename U>
static T number_from_ptr(const void *p) {
    U x;
    if constexpr (std::is_same_v<U, bool>) {
        unsigned char byte;
        std::memcpy(&byte, p, 1);
        x = byte != 0;
    } else {
        std::memcpy(&x, p, sizeof(U));
    }
    if constexpr (is_complex<U>) {
        if constexpr (std::is_same_v<T, Complex>) return T(double(x.real()), double(x.imag()));
        else return T(-1);  // never selected: complex data are refused before reading
    } else if constexpr (std::is_same_v<T, long>) {
        if constexpr (std::is_integral_v<U> && std::is_unsigned_v<U> && sizeof(U) == 8) {
            if (x > U(PY_SSIZE_T_MAX)) {
                PyErr_SetString(PyExc_OverflowError, "Integer too large for long");
                return -1;
            }
            return long(x);
        } else if constexpr (std::is_integral_v<U>) {
            return long(x);
        } else {
            if (std::isnan(x)) {
                PyErr_SetString(PyExc_ValueError, "Cannot convert float NaN to int.");
                return -1;
            }
            // -2**63 fits, 2**63 does not; both are exact in every floating type.
            // A type that also holds 2**63 - 1 exactly holds values above it
            // whose truncation would fit: those are refused too.
            if constexpr (std::numeric_limits<U>::digits >= 64) {
                if (!(x <= U(9223372036854775807.0L) && x >= U(-9223372036854775808.0L))) return float_too_large();
            } else {
                if (!(x < U(9223372036854775808.0) && x >= U(-9223372036854775808.0))) return float_too_large();
            }
            return long(x);
        }
    } else if constexpr (std::is_same_v<T, double>) {
        return double(x);
    } else {
        return T(double(x), 0.0);
    }
}

template <typename T> using Reader = T (*)(const void *);

// The reader for a format accepted by classify_format, and its item size.
template <typename T>
static Reader<T> select_reader(const char *format, size_t *itemsize, bool *complex_data) {
    if (*format == '@') ++format;
    *complex_data = *format == 'Z';
    if (*complex_data) {
        switch (format[1]) {
        case 'f': *itemsize = sizeof(std::complex<float>); return number_from_ptr<T, std::complex<float>>;
        case 'd': *itemsize = sizeof(std::complex<double>); return number_from_ptr<T, std::complex<double>>;
        default: *itemsize = sizeof(std::complex<long double>); return number_from_ptr<T, std::complex<long double>>;
        }
    }
#define READER(c, U) \
    case c: *itemsize = sizeof(U); return number_from_ptr<T, U>
    switch (*format) {
        // Signed everywhere, as on x86-64: ARM64's plain char is unsigned.
        READER('c', signed char);
        READER('b', signed char);
        READER('B', unsigned char);
        READER('?', bool);
        READER('h', short);
        READER('H', unsigned short);
        READER('i', int);
        READER('I', unsigned int);
        READER('l', long);
        READER('n', Py_ssize_t);
        READER('L', unsigned long);
        READER('N', size_t);
        READER('q', long long);
        READER('Q', unsigned long long);
        READER('f', float);
        READER('d', double);
        default: *itemsize = sizeof(long double); return number_from_ptr<T, long double>;
    }
#undef READER
}

template <typename T>
static inline bool read_failed(T value) {
    if constexpr (std::is_same_v<T, long>) return value == -1 && PyErr_Occurred();
    else return false;
}

// Reads the view's elements in its row-major order.  The caller has checked
// that the view holds exactly as many elements as out has room for.
template <typename T>
static bool read_view(const Py_buffer *view, Reader<T> read, T *out) {
    const char *buf = static_cast<const char *>(view->buf);
    const int n = view->ndim;
    const Py_ssize_t *shape = view->shape, *strides = view->strides;
    if (n == 0) {
        *out = read(buf);
        return !read_failed(*out);
    }
    Py_ssize_t counter[max_ndim] = {};
    if (view->suboffsets) {
        for (;;) {
            const char *p = buf;
            for (int i = 0; i < n; ++i) {
                p += counter[i] * strides[i];
                if (view->suboffsets[i] >= 0) p = *reinterpret_cast<char *const *>(p) + view->suboffsets[i];
            }
            *out = read(p);
            if (read_failed(*out++)) return false;
            int k = n - 1;
            ++counter[k];
            while (k > 0 && counter[k] == shape[k]) {
                counter[k] = 0;
                ++counter[--k];
            }
            if (counter[0] == shape[0]) return true;
        }
    }
    if (strides) {
        Py_ssize_t offset = 0;
        for (;;) {
            *out = read(buf + offset);
            if (read_failed(*out++)) return false;
            offset += strides[n - 1];
            int k = n - 1;
            ++counter[k];
            while (k > 0 && counter[k] == shape[k]) {
                counter[k] = 0;
                offset += strides[k - 1] - shape[k] * strides[k];
                ++counter[--k];
            }
            if (counter[0] == shape[0]) return true;
        }
    }
    for (Py_ssize_t offset = 0; offset < view->len; offset += view->itemsize) {
        *out = read(buf + offset);
        if (read_failed(*out++)) return false;
    }
    return true;
}

static PyObject *inconsistent_buffer() {
    PyErr_SetString(PyExc_BufferError, "Buffer exporter reported an inconsistent layout.");
    return nullptr;
}

template <typename T>
static PyObject *make_and_readin_buffer(Py_buffer *view, int ndim, const size_t *shape) {
    size_t size;
    PyObject *result = Array<T>::make(ndim, shape, &size);
    if (!result || size == 0) return result;
    size_t itemsize;
    bool complex_data;
    Reader<T> read = select_reader<T>(view->format, &itemsize, &complex_data);
    if (complex_data && !std::is_same_v<T, Complex>) {
        Py_DECREF(result);
        PyErr_SetString(PyExc_TypeError, std::is_same_v<T, long> ? "Complex cannot be cast to int."
                                                                  : "Complex cannot be cast to float.");
        return nullptr;
    }
    // An exporter that contradicts itself must not make us read or write
    // outside the blocks it described.
    bool consistent = view->itemsize == Py_ssize_t(itemsize) && size_t(view->len) == size * itemsize &&
                      (!view->suboffsets || view->strides);
    if (!consistent) {
        Py_DECREF(result);
        return inconsistent_buffer();
    }
    if (!read_view<T>(view, read, data_of<T>(result))) Py_CLEAR(result);
    return result;
}

using Readin_buffer = PyObject *(*)(Py_buffer *, int, const size_t *);
static const Readin_buffer make_and_readin_buffer_dtable[3] = {
    make_and_readin_buffer<long>, make_and_readin_buffer<double>, make_and_readin_buffer<Complex>};

static Dtype classify_format(const char *format) {
    if (!format) return NONE;
    if (*format == '@') ++format;
    char c = format[0];
    if (c == 0) return NONE;
    if (c == 'Z') {
        c = format[1];
        return c && std::strchr("fdg", c) && format[2] == 0 ? COMPLEX : NONE;
    }
    if (format[1] != 0) return NONE;
    if (std::strchr("cbB?hHiIlLqQnN", c)) return LONG;
    if (std::strchr("fdg", c)) return DOUBLE;
    return NONE;
}

// ---------------------------------------------------------------------------
// Any Python value to an array

static Dtype choose_dtype(Dtype requested, Dtype found, Dtype min_dtype) {
    if (requested != NONE) return requested;
    return found > min_dtype ? found : min_dtype;
}

static PyObject *matrix_not_2d() {
    PyErr_SetString(PyExc_ValueError, "Matrix must be 2-dimensional.");
    return nullptr;
}

static PyObject *from_array(PyObject *in, Dtype source, Dtype *dtype, Dtype min_dtype, bool as_matrix) {
    Dtype t = choose_dtype(*dtype, source, min_dtype);
    *dtype = t;
    size_t *shape;
    int ndim = ndim_shape(in, &shape);
    Convert_array convert = convert_array_dtable[t][source];
    if (as_matrix && ndim != 2) {
        if (ndim > 2) return matrix_not_2d();
        if (!convert) return cannot_convert(source, t);
        size_t shape2[2] = {1, ndim == 0 ? 1 : shape[0]};
        return convert(in, 2, shape2);
    }
    if (t == source) return Py_NewRef(in);
    if (!convert) return cannot_convert(source, t);
    return convert(in, -1, nullptr);
}

static PyObject *from_scalar(PyObject *in, Dtype *dtype, Dtype min_dtype, bool as_matrix) {
    Dtype found = dtype_of_scalar(in);
    if (found == NONE) {
        if (PyErr_Occurred()) return nullptr;
        PyErr_SetString(PyExc_TypeError, "Expecting an arraylike object or a scalar.");
        return nullptr;
    }
    bool exact = *dtype == NONE;
    Dtype t = choose_dtype(*dtype, found, min_dtype);
    *dtype = t;
    return readin_scalar_into_new_dtable[t](in, exact, as_matrix ? 2 : 0);
}

// Path of buffer exporters.  Gives null without an exception set when the
// object's buffer cannot be used, so that it is read as a sequence instead.
static PyObject *from_buffer(PyObject *in, Dtype *dtype, Dtype min_dtype, bool as_matrix) {
    Py_buffer view;
    // Each refusal is cleared before the next request: an exporter written
    // in Python must not be called with an exception pending.
    static const int requests[3] = {PyBUF_ND | PyBUF_FORMAT, PyBUF_RECORDS_RO, PyBUF_FULL_RO};
    int got = -1;
    for (int i = 0; got < 0 && i < 3; ++i) {
        got = PyObject_GetBuffer(in, &view, requests[i]);
        if (got < 0) {
            if (must_propagate()) return nullptr;
            PyErr_Clear();
        }
    }
    if (got < 0) return nullptr;
    Dtype found = classify_format(view.format);
    if (found == NONE) {
        PyBuffer_Release(&view);
        PyErr_Clear();
        return nullptr;
    }
    Dtype t = choose_dtype(*dtype, found, min_dtype);
    *dtype = t;
    int n = view.ndim;
    if (n > max_ndim) {
        PyBuffer_Release(&view);
        PyErr_SetString(PyExc_ValueError, "Too many dimensions.");
        return nullptr;
    }
    if (n < 0 || (n > 0 && !view.shape)) {
        PyBuffer_Release(&view);
        return inconsistent_buffer();
    }
    size_t shape[max_ndim];
    for (int d = 0; d < n; ++d) shape[d] = size_t(view.shape[d]);
    int ndim = n;
    if (as_matrix && n != 2) {
        if (n > 2) {
            PyBuffer_Release(&view);
            return matrix_not_2d();
        }
        shape[1] = n == 0 ? 1 : shape[0];
        shape[0] = 1;
        ndim = 2;
    }
    PyObject *result = make_and_readin_buffer_dtable[t](&view, ndim, shape);
    PyBuffer_Release(&view);
    return result;
}

template <typename T>
static PyObject *readin_flat(PyObject *const *items, int ndim, const size_t *shape) {
    size_t size = shape[ndim - 1];
    PyObject *result = make_of_shape<T>(ndim, shape, size);
    if (!result) return nullptr;
    T *out = data_of<T>(result);
    for (size_t i = 0; i < size; ++i) {
        PyObject *item = items[i];
        if constexpr (std::is_same_v<T, long>) {
            out[i] = long(PyUnstable_Long_CompactValue(reinterpret_cast<PyLongObject *>(item)));
        } else {
            out[i] = T(Py_IS_TYPE(item, &PyFloat_Type)
                           ? PyFloat_AS_DOUBLE(item)
                           : double(PyUnstable_Long_CompactValue(reinterpret_cast<PyLongObject *>(item))));
        }
    }
    return result;
}

using Readin_flat = PyObject *(*)(PyObject *const *, int, const size_t *);
static const Readin_flat readin_flat_dtable[3] = {readin_flat<long>, readin_flat<double>, readin_flat<Complex>};

static void release_seqs(PyObject **seqs, int n) {
    for (int k = 0; k < n; ++k) Py_DECREF(seqs[k]);
}

static PyObject *from_sequences(PyObject *in, Dtype *dtype, Dtype min_dtype, bool as_matrix) {
    PyObject *seqs[max_ndim];
    size_t shape[max_ndim + 1];
    size_t *len = shape + 1;  // shape[0] is room for the leading 1 of a matrix
    int ndim = 0;
    PyObject *obj = in, *first = nullptr;
    for (;;) {
        if (ndim == max_ndim) {
            bool text = PyType_HasFeature(Py_TYPE(obj), Py_TPFLAGS_BYTES_SUBCLASS | Py_TPFLAGS_UNICODE_SUBCLASS);
            release_seqs(seqs, ndim);
            if (text) PyErr_SetString(PyExc_TypeError, "Expecting a number.");
            else PyErr_SetString(PyExc_ValueError, "Too many dimensions.");
            return nullptr;
        }
        PyObject *seq = PySequence_Fast(obj, seq_fast_msg);
        if (!seq) {
            release_seqs(seqs, ndim);
            return nullptr;
        }
        seqs[ndim] = seq;
        len[ndim] = size_t(PySequence_Fast_GET_SIZE(seq));
        ++ndim;
        if (len[ndim - 1] == 0) break;
        PyObject *item = PySequence_Fast_GET_ITEM(seq, 0);
        if (!PySequence_Check(item)) {
            first = item;
            break;
        }
        obj = item;
    }
    Dtype found = DOUBLE;  // an empty innermost sequence
    if (*dtype == NONE && first) {
        Py_INCREF(first);  // attribute lookups may run code that drops it
        found = dtype_of_scalar(first);
        Py_DECREF(first);
        if (found == NONE) {
            release_seqs(seqs, ndim);
            if (!PyErr_Occurred()) PyErr_SetString(PyExc_TypeError, "Expecting a number.");
            return nullptr;
        }
    }
    int out_ndim = ndim;
    const size_t *out_shape = len;
    if (as_matrix && ndim != 2) {
        if (ndim > 2) {
            release_seqs(seqs, ndim);
            return matrix_not_2d();
        }
        shape[0] = 1;
        out_shape = shape;
        out_ndim = 2;
    }
    if (*dtype != NONE) return readin_seqs_into_new_dtable[*dtype](seqs, ndim, out_ndim, out_shape, false);

    Dtype t = found > min_dtype ? found : min_dtype;
    PyObject *copies[max_ndim];
    for (int k = 0; k < ndim; ++k) copies[k] = Py_NewRef(seqs[k]);
    PyObject *result;
    for (;;) {
        result = readin_seqs_into_new_dtable[t](seqs, ndim, out_ndim, out_shape, true);
        if (result || t == COMPLEX || must_propagate()) break;
        PyErr_Clear();
        t = Dtype(t + 1);
        for (int k = 0; k < ndim; ++k) seqs[k] = Py_NewRef(copies[k]);
    }
    release_seqs(copies, ndim);
    *dtype = t;
    return result;
}

// A list or tuple of plain floats and small ints, the most common input, read
// in one pass.  No Python code can run here, so the items cannot change.
// Gives null without an exception set when the general path must decide.
static PyObject *from_flat_numbers(PyObject *in, Dtype *dtype, Dtype min_dtype, bool as_matrix) {
    PyObject *const *items;
    Py_ssize_t n;
    if (PyList_CheckExact(in)) {
        items = reinterpret_cast<PyListObject *>(in)->ob_item;
        n = PyList_GET_SIZE(in);
    } else if (PyTuple_CheckExact(in)) {
        items = reinterpret_cast<PyTupleObject *>(in)->ob_item;
        n = PyTuple_GET_SIZE(in);
    } else {
        return nullptr;
    }
    if (n == 0) return nullptr;
    bool any_float = false;
    for (Py_ssize_t i = 0; i < n; ++i) {
        PyObject *item = items[i];
        if (Py_IS_TYPE(item, &PyFloat_Type)) any_float = true;
        else if (!Py_IS_TYPE(item, &PyLong_Type) ||
                 !PyUnstable_Long_IsCompact(reinterpret_cast<PyLongObject *>(item)))
            return nullptr;
    }
    // Ints read as float are exact: compact ints are far below 2**53.
    Dtype t = choose_dtype(*dtype, any_float ? DOUBLE : LONG, min_dtype);
    if (t == LONG && any_float) return nullptr;  // int() of a float: the general path
    *dtype = t;
    PyObject *result;
    if (as_matrix) {
        const size_t shape[2] = {1, size_t(n)};
        result = readin_flat_dtable[t](items, 2, shape);
    } else {
        const size_t shape[1] = {size_t(n)};
        result = readin_flat_dtable[t](items, 1, shape);
    }
    return result;
}

PyObject *array_from_arraylike(PyObject *in, Dtype *dtype, Dtype min_dtype, bool as_matrix) {
    Dtype source = dtype_of_array(in);
    if (source != NONE) return from_array(in, source, dtype, min_dtype, as_matrix);
    PyObject *flat = from_flat_numbers(in, dtype, min_dtype, as_matrix);
    if (flat || PyErr_Occurred()) return flat;
    if (!PySequence_Check(in)) return from_scalar(in, dtype, min_dtype, as_matrix);
    if (PyObject_CheckBuffer(in)) {
        PyObject *result = from_buffer(in, dtype, min_dtype, as_matrix);
        if (result || PyErr_Occurred()) return result;
    }
    return from_sequences(in, dtype, min_dtype, as_matrix);
}

int coerce_to_arrays(PyObject **a, PyObject **b, Dtype *dtype) {
    Dtype ta = NONE, tb = NONE;
    PyObject *A = array_from_arraylike(*a, &ta, LONG, false);
    if (!A) return -1;
    PyObject *B = array_from_arraylike(*b, &tb, ta, false);
    if (!B) {
        Py_DECREF(A);
        return -1;
    }
    if (ta < tb) {
        PyObject *lifted = convert_array_dtable[tb][ta](A, -1, nullptr);
        Py_DECREF(A);
        if (!lifted) {
            Py_DECREF(B);
            return -1;
        }
        A = lifted;
    }
    *a = A;
    *b = B;
    *dtype = tb;
    return 0;
}

// ---------------------------------------------------------------------------
// Shape and index sequences

static int sequence_too_long(int maxlen) {
    PyErr_Format(PyExc_ValueError, "Sequence too long. Maximum length is %d.", maxlen);
    return -1;
}

// One entry of a shape or index sequence; false on failure.
bool read_index(PyObject *item, long *out) {
    if (read_small_int(item, out)) return true;
    Py_INCREF(item);
    PyObject *index = PyNumber_Index(item);
    Py_DECREF(item);
    if (!index) return false;
    *out = PyLong_AsLong(index);
    Py_DECREF(index);
    return !(*out == -1 && PyErr_Occurred());
}

// The entries of a sequence that is neither list nor tuple, taken before any
// is converted, as a list would be; but one that reports too many entries is
// refused before it is read, and one that goes on is never read past the
// entry too many: it may never end.
static int take_entries(PyObject *obj, PyObject **entries, int maxlen) {
    PyObject *it = PyObject_GetIter(obj);
    if (!it) {
        if (PyErr_ExceptionMatches(PyExc_TypeError))
            PyErr_SetString(PyExc_TypeError, "Bug in pebblenum, load_index_seq_as_long");
        return -1;
    }
    Py_ssize_t hint = PyObject_LengthHint(it, 0);
    int n = 0;
    if (hint > maxlen) {
        sequence_too_long(maxlen);
    } else if (hint >= 0) {
        while (PyObject *entry = PyIter_Next(it)) {
            if (n == maxlen) {
                Py_DECREF(entry);
                sequence_too_long(maxlen);
                break;
            }
            entries[n++] = entry;
        }
    }
    Py_DECREF(it);
    if (PyErr_Occurred()) {
        release_seqs(entries, n);
        return -1;
    }
    return n;
}

int load_index_seq_as_long(PyObject *obj, long *out, int maxlen) {
    if (!PySequence_Check(obj)) {
        out[0] = PyLong_AsLong(obj);
        return out[0] == -1 && PyErr_Occurred() ? -1 : 1;
    }
    if (!PyList_CheckExact(obj) && !PyTuple_CheckExact(obj)) {
        PyObject *entries[max_ndim];
        int n = take_entries(obj, entries, maxlen < max_ndim ? maxlen : max_ndim);
        int i = 0;
        while (i < n && read_index(entries[i], &out[i])) ++i;
        release_seqs(entries, n);
        return i == n ? n : -1;
    }
    // The size of a list is read again at every step: __index__ may change it.
    int n = 0;
    Py_INCREF(obj);
    for (Py_ssize_t i = 0; n >= 0 && i < PySequence_Fast_GET_SIZE(obj); ++i) {
        if (PySequence_Fast_GET_SIZE(obj) > maxlen) n = sequence_too_long(maxlen);
        else n = read_index(PySequence_Fast_GET_ITEM(obj, i), &out[i]) ? int(i + 1) : -1;
    }
    Py_DECREF(obj);
    return n;
}

int load_index_seq_as_ulong(PyObject *obj, size_t *out, int maxlen, const char *errmsg) {
    static_assert(sizeof(long) == sizeof(size_t), "lengths are read in place as signed values");
    long *values = reinterpret_cast<long *>(out);
    int n = load_index_seq_as_long(obj, values, maxlen);
    if (n == -1) return -1;
    for (int i = 0; i < n; ++i) {
        if (values[i] < 0) {
            PyErr_SetString(PyExc_ValueError, errmsg ? errmsg : "Sequence may not contain negative values.");
            return -1;
        }
    }
    return n;
}

// ---------------------------------------------------------------------------
// Text representation

// A growable UTF-8 buffer; a failed growth is remembered and reported once.
// A fixed one is the storage of a new str of known length, and never grows.
struct Text {
    char *buf = nullptr;
    size_t len = 0, cap = 0;
    bool failed = false, fixed = false;
};

// Room for n more bytes and the final NUL; false, with the failure noted,
// when there is none.  Kept out of append, which runs for every piece.
[[gnu::noinline]] static bool grow(Text *t, size_t n) {
    if (t->fixed) {
        PyErr_SetString(PyExc_SystemError, "The text of an array outgrew its computed length.");
        t->failed = true;
        return false;
    }
    size_t cap = t->cap ? t->cap : 64;
    while (t->len + n + 1 > cap) cap *= 2;
    char *grown = static_cast<char *>(PyMem_Realloc(t->buf, cap));
    if (!grown) {
        PyErr_NoMemory();
        t->failed = true;
        return false;
    }
    t->buf = grown;
    t->cap = cap;
    return true;
}

static void append(Text *t, const char *s, size_t n) {
    if (t->failed) return;
    if (t->len + n + 1 > t->cap && !grow(t, n)) return;
    std::memcpy(t->buf + t->len, s, n);
    t->len += n;
}

static void append(Text *t, const char *s) { append(t, s, std::strlen(s)); }

template <typename T>
static void append_element(Text *t, T x, PyObject *(*element_to_text)(PyObject *)) {
    if (t->failed) return;
    PyObject *number = to_python(x);
    PyObject *text = number ? element_to_text(number) : nullptr;
    Py_ssize_t n;
    const char *utf8 = text ? PyUnicode_AsUTF8AndSize(text, &n) : nullptr;
    if (utf8) append(t, utf8, size_t(n));
    else t->failed = true;
    Py_XDECREF(text);
    Py_XDECREF(number);
}

// The text of an empty array follows from its shape alone, and can be far
// longer than the array: a new str of exactly its length, for t to fill, or
// null with MemoryError when no str can hold it.  Sub-arrays of one level
// all look alike: "[]" at the first empty dimension, and above it k texts
// of the level below in brackets, joined by separator, "\n ", indent and one
// space per level.
static PyObject *new_empty_text(int ndim, const size_t *shape, const char *header, const char *footer,
                                const char *indent, const char *separator, Text *t) {
    const size_t join = std::strlen(separator) + 2 + std::strlen(indent);
    int d = 0;
    while (d < ndim && shape[d] != 0) ++d;
    size_t len = 2, joins;
    bool overflow = false;
    while (!overflow && d-- > 0) {
        const size_t k = shape[d];
        overflow = __builtin_mul_overflow(len, k, &len) || __builtin_mul_overflow(k - 1, join + size_t(d), &joins) ||
                   __builtin_add_overflow(len, joins + 2, &len);
    }
    overflow = overflow || __builtin_add_overflow(len, std::strlen(header) + std::strlen(footer), &len);
    if (overflow || len > size_t(PY_SSIZE_T_MAX)) return PyErr_NoMemory();
    PyObject *text = PyUnicode_New(Py_ssize_t(len), 127);
    if (!text) return nullptr;
    t->buf = static_cast<char *>(PyUnicode_DATA(text));
    t->cap = len + 1;
    t->fixed = true;
    return text;
}

template <typename T>
static PyObject *to_pystring(PyObject *array, PyObject *(*element_to_text)(PyObject *), const char *header,
                             const char *footer, const char *indent, const char *separator) {
    size_t *shape;
    int ndim = ndim_shape(array, &shape);
    const T *x = data_of<T>(array);
    Text t;
    PyObject *fixed = nullptr;
    if (ndim > 0 && calc_size(ndim, shape) == 0) {
        fixed = new_empty_text(ndim, shape, header, footer, indent, separator, &t);
        if (!fixed) return nullptr;
    }
    append(&t, header);
    if (ndim == 0) {
        append_element(&t, *x, element_to_text);
    } else {
        size_t remaining[max_ndim];
        int d = 0;
        append(&t, "[");
        remaining[0] = shape[0];
        while (!t.failed) {
            if (remaining[d] > 0) {
                --remaining[d];
                if (d < ndim - 1) {
                    append(&t, "[");
                    ++d;
                    remaining[d] = shape[d];
                } else {
                    append_element(&t, *x++, element_to_text);
                    if (remaining[d] > 0) {
                        append(&t, separator);
                        append(&t, " ");
                    }
                }
            } else {
                append(&t, "]");
                if (d == 0) break;
                --d;
                if (remaining[d] > 0) {
                    append(&t, separator);
                    append(&t, "\n ");
                    append(&t, indent);
                    for (int i = 0; i < d; ++i) append(&t, " ");
                }
            }
        }
    }
    append(&t, footer);
    if (fixed) {
        if (t.failed) Py_CLEAR(fixed);
        return fixed;
    }
    PyObject *result = t.failed ? nullptr : PyUnicode_FromStringAndSize(t.buf, Py_ssize_t(t.len));
    PyMem_Free(t.buf);
    return result;
}

template <typename T>
static PyObject *repr(PyObject *self) {
    return to_pystring<T>(self, PyObject_Repr, "array(", ")", "      ", ",");
}

template <typename T>
static PyObject *str(PyObject *self) {
    return to_pystring<T>(self, PyObject_Str, "", "", "", "");
}

// ---------------------------------------------------------------------------
// Attributes and size query

static PyObject *get_dtype_py(PyObject *self, void *) {
    static PyTypeObject *const dtypes[3] = {&PyLong_Type, &PyFloat_Type, &PyComplex_Type};
    return Py_NewRef(reinterpret_cast<PyObject *>(dtypes[dtype_of_array(self)]));
}

static PyObject *get_ndim(PyObject *self, void *) {
    return PyLong_FromLong(reinterpret_cast<Array_base *>(self)->ndim());
}

// NumPy defers its binary operators to an operand of a higher priority that
// has the reflected slot: NumPy scalars and arrays on the left then give what
// Python numbers and lists there give.  Above NumPy's own array types (the
// masked array's is 15).
static PyObject *get_array_priority(PyObject *, void *) { return PyFloat_FromDouble(100.0); }

static PyObject *get_size(PyObject *self, void *) {
    size_t *shape;
    int ndim = ndim_shape(self, &shape);
    return PyLong_FromSize_t(calc_size(ndim, shape));
}

static PyObject *get_shape(PyObject *self, void *) {
    size_t *shape;
    int ndim = ndim_shape(self, &shape);
    PyObject *result = Array<long>::make(1, size_t(ndim));
    if (!result) return nullptr;
    long *dst = data_of<long>(result);
    for (int d = 0; d < ndim; ++d) dst[d] = long(shape[d]);
    return result;
}

template <typename T>
static PyObject *size_of(PyObject *self, PyObject *) {
    return PyLong_FromSsize_t(Py_ssize_t(reinterpret_cast<Array<T> *>(self)->object_size()));
}

// ---------------------------------------------------------------------------
// Conversion to Python numbers: int(), float() and complex() of a 0-d array
// convert its element as Python converts that number itself.

template <typename T>
static PyObject *to_number(PyObject *self, PyObject *(*convert)(PyObject *)) {
    if (reinterpret_cast<Array_base *>(self)->ndim() != 0) {
        PyErr_SetString(PyExc_TypeError, "Only 0-d arrays can be converted to Python scalars.");
        return nullptr;
    }
    PyObject *element = to_python(*data_of<T>(self));
    if (!element) return nullptr;
    PyObject *result = convert(element);
    Py_DECREF(element);
    return result;
}

static PyObject *complex_of(PyObject *x) {
    return PyObject_CallOneArg(reinterpret_cast<PyObject *>(&PyComplex_Type), x);
}

template <typename T>
PyObject *to_int(PyObject *self) {
    return to_number<T>(self, PyNumber_Long);
}

template <typename T>
PyObject *to_float(PyObject *self) {
    return to_number<T>(self, PyNumber_Float);
}

template <typename T>
static PyObject *to_complex(PyObject *self, PyObject *) {
    return to_number<T>(self, complex_of);
}

template PyObject *to_int<long>(PyObject *);
template PyObject *to_int<double>(PyObject *);
template PyObject *to_int<Complex>(PyObject *);
template PyObject *to_float<long>(PyObject *);
template PyObject *to_float<double>(PyObject *);
template PyObject *to_float<Complex>(PyObject *);

// ---------------------------------------------------------------------------
// Length and indexing

static PyObject *invalid_index() {
    PyErr_SetString(PyExc_IndexError, "Invalid index.");
    return nullptr;
}

static Py_ssize_t len(PyObject *self) {
    size_t *shape;
    if (ndim_shape(self, &shape) == 0) {
        PyErr_SetString(PyExc_TypeError, "len() of unsized object.");
        return -1;
    }
    return Py_ssize_t(shape[0]);
}

// Item i along the first axis: a number of a 1-d array, else a copy of the
// i-th block as an array of one dimension less.
template <typename T>
static PyObject *item_along_first_axis(PyObject *self, int ndim, const size_t *shape, size_t i) {
    const T *x = data_of<T>(self);
    if (ndim == 1) return to_python(x[i]);
    // A block of an existing array has passed the size checks already.
    const size_t m = calc_size(ndim - 1, shape + 1);
    PyObject *result = Array<T>::make(ndim - 1, m);
    if (!result) return nullptr;
    if (ndim > 2) {
        size_t *dst;
        ::ndim_shape(result, &dst);
        for (int d = 1; d < ndim; ++d) dst[d - 1] = shape[d];
    }
    std::memcpy(static_cast<void *>(data_of<T>(result)), x + i * m, m * sizeof(T));
    return result;
}

// PySequence_GetItem has already added the length to a negative position,
// so one that is still negative lies before the start.
template <typename T>
static PyObject *seq_getitem(PyObject *self, Py_ssize_t i) {
    size_t *shape;
    const int ndim = ndim_shape(self, &shape);
    if (ndim == 0 || i < 0 || size_t(i) >= shape[0]) return invalid_index();
    return item_along_first_axis<T>(self, ndim, shape, size_t(i));
}

// The row-major position of the element that a key of one integer index per
// dimension names, or -1.
[[gnu::always_inline]] static inline long index_from_key(int ndim, const size_t *shape, PyObject *key) {
    long indices[max_ndim];
    int n = load_index_seq_as_long(key, indices, max_ndim);
    if (n < 0) {
        if (!must_propagate()) invalid_index();
        return -1;
    }
    if (n != ndim) {
        PyErr_SetString(PyExc_IndexError, "Number of indices must be equal to number of dimensions.");
        return -1;
    }
    return flat_position(ndim, shape, indices);
}

// Keys that select by subscript; the other integer keys as indices.
template <typename T>
[[gnu::noinline]] static PyObject *getitem_rest(PyObject *self, int ndim, const size_t *shape, PyObject *key) {
    if (!PyList_CheckExact(key) && selects(key, ndim)) return subscript<T>(self, key);
    const long flat = index_from_key(ndim, shape, key);
    if (flat < 0) return nullptr;
    return to_python(data_of<T>(self)[flat]);
}

// A tuple whose entry first is not a small int.
template <typename T>
[[gnu::noinline]] static PyObject *getitem_tuple_rest(PyObject *self, int ndim, const size_t *shape, PyObject *key,
                                                      int first) {
    if (tuple_selects(key, ndim, first)) return subscript<T>(self, key);
    const long flat = index_from_key(ndim, shape, key);
    if (flat < 0) return nullptr;
    return to_python(data_of<T>(self)[flat]);
}

// A tuple of small ints, one per dimension, in place.  Kept apart, as the
// row below, so that each path saves no more registers than it uses.
template <typename T>
[[gnu::noinline]] static PyObject *getitem_tuple(PyObject *self, int ndim, const size_t *shape, PyObject *key) {
    // Every index is read before any is checked, as for every other key.
    long indices[max_ndim];
    int d = 0;
    while (d < ndim && read_small_int(PyTuple_GET_ITEM(key, d), &indices[d])) ++d;
    if (d < ndim) return getitem_tuple_rest<T>(self, ndim, shape, key, d);
    const long flat = flat_position(ndim, shape, indices);
    if (flat < 0) return nullptr;
    return to_python(data_of<T>(self)[flat]);
}

template <typename T>
[[gnu::noinline]] static PyObject *row(PyObject *self, int ndim, const size_t *shape, long idx) {
    const long i = position_along_axis(idx, shape[0], 0);
    if (i < 0) return nullptr;
    return item_along_first_axis<T>(self, ndim, shape, size_t(i));
}

template <typename T>
static PyObject *getitem(PyObject *self, PyObject *key) {
    size_t *shape;
    const int ndim = ndim_shape(self, &shape);
    long idx;
    // A small int indexing a vector is the most common key.
    if (ndim == 1 && read_small_int(key, &idx)) {
        const long flat = position_along_axis(idx, shape[0], 0);
        if (flat < 0) return nullptr;
        return to_python(data_of<T>(self)[flat]);
    }
    // Then a row of a matrix.
    if (ndim > 1 && read_small_int(key, &idx)) return row<T>(self, ndim, shape, idx);
    if (PyTuple_CheckExact(key) && PyTuple_GET_SIZE(key) == ndim) return getitem_tuple<T>(self, ndim, shape, key);
    return getitem_rest<T>(self, ndim, shape, key);
}

// ---------------------------------------------------------------------------
// Iteration

template <typename T>
struct Array_iter {
    PyObject_HEAD
    Py_ssize_t index;  // of the next item along the first axis
    PyObject *array;   // released as soon as the end is reached

    static PyTypeObject pytype;
    static PyMethodDef methods[];
    static const char pyname[];

    static PyObject *make(PyObject *array);
    static PyObject *next(PyObject *self);
    static PyObject *len(PyObject *self, PyObject *);
    static void dealloc(PyObject *self);
};

template <> const char Array_iter<long>::pyname[] = "pebblenum.ndarrayiter_int";
template <> const char Array_iter<double>::pyname[] = "pebblenum.ndarrayiter_float";
template <> const char Array_iter<Complex>::pyname[] = "pebblenum.ndarrayiter_complex";

template <typename T>
PyObject *Array_iter<T>::make(PyObject *array) {
    if (reinterpret_cast<Array_base *>(array)->ndim() == 0) {
        PyErr_SetString(PyExc_TypeError, "Iteration over a 0-d array.");
        return nullptr;
    }
    Array_iter *it = PyObject_New(Array_iter, &pytype);
    if (!it) return nullptr;
    it->index = 0;
    it->array = Py_NewRef(array);
    return reinterpret_cast<PyObject *>(it);
}

template <typename T>
PyObject *Array_iter<T>::next(PyObject *self) {
    Array_iter *it = reinterpret_cast<Array_iter *>(self);
    if (!it->array) return nullptr;
    size_t *shape;
    const int ndim = ndim_shape(it->array, &shape);
    if (size_t(it->index) == shape[0]) {
        Py_CLEAR(it->array);
        return nullptr;
    }
    PyObject *item = item_along_first_axis<T>(it->array, ndim, shape, size_t(it->index));
    if (item) ++it->index;
    return item;
}

template <typename T>
PyObject *Array_iter<T>::len(PyObject *self, PyObject *) {
    Array_iter *it = reinterpret_cast<Array_iter *>(self);
    if (!it->array) return PyLong_FromSsize_t(0);
    size_t *shape;
    ndim_shape(it->array, &shape);
    return PyLong_FromSsize_t(Py_ssize_t(shape[0]) - it->index);
}

template <typename T>
void Array_iter<T>::dealloc(PyObject *self) {
    Py_XDECREF(reinterpret_cast<Array_iter *>(self)->array);
    PyObject_Free(self);
}

// ---------------------------------------------------------------------------
// Buffer export

template <> const char Array<long>::pyformat[] = "l";
template <> const char Array<double>::pyformat[] = "d";
template <> const char Array<Complex>::pyformat[] = "Zd";

// The view points into the array itself: at its elements, and at its shape
// entries (for a 1-d array, at ob_size).
template <typename T>
static int getbuffer(PyObject *self, Py_buffer *view, int flags) {
    if ((flags & PyBUF_F_CONTIGUOUS) == PyBUF_F_CONTIGUOUS) {
        PyErr_SetString(PyExc_BufferError, "Pebblenums are not Fortran contiguous.");
        view->obj = nullptr;
        return -1;
    }
    if (flags & PyBUF_WRITABLE) {
        PyErr_SetString(PyExc_BufferError, "Pebblenums are read-only.");
        view->obj = nullptr;
        return -1;
    }
    size_t *shape;
    int ndim = ndim_shape(self, &shape);
    size_t size = calc_size(ndim, shape);
    view->buf = data_of<T>(self);
    view->itemsize = sizeof(T);
    view->len = Py_ssize_t(size * sizeof(T));
    view->readonly = 1;
    view->format = flags & PyBUF_FORMAT ? const_cast<char *>(Array<T>::pyformat) : nullptr;
    if (flags & PyBUF_ND) {
        view->ndim = ndim;
        view->shape = reinterpret_cast<Py_ssize_t *>(shape);
        view->strides = size ? nullptr : view->shape;
    } else {
        view->ndim = 0;
        view->shape = nullptr;
        view->strides = nullptr;
    }
    view->suboffsets = nullptr;
    view->internal = nullptr;
    view->obj = Py_NewRef(self);
    return 0;
}

// ---------------------------------------------------------------------------
// Hashing: that of the nested tuple of the elements, with CPython's constants.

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
template <typename T>
[[gnu::noinline]] static Py_hash_t hash_nested(int ndim, const size_t *shape, const T *x) {
    if (calc_size(ndim, shape) == 0) return hash_empty(ndim, shape);
    size_t remaining[max_ndim];
    Py_uhash_t acc[max_ndim];
    const int innermost = ndim - 1;
    int d = 0;
    remaining[0] = shape[0];
    acc[0] = xxprime_5;
    for (;;) {
        if (d < innermost && remaining[d] > 0) {
            --remaining[d];
            ++d;
            remaining[d] = shape[d];
            acc[d] = xxprime_5;
            continue;
        }
        Py_uhash_t h;
        if (d == innermost) {
            h = hash_of_run(x, shape[d]);
            x += shape[d];
        } else {
            h = hash_finish(acc[d], shape[d]);
        }
        if (d == 0) return Py_hash_t(h);
        --d;
        acc[d] = hash_mix(acc[d], h);
    }
}

template <typename T>
static Py_hash_t hash(PyObject *self) {
    size_t *shape;
    int ndim = ndim_shape(self, &shape);
    const T *x = data_of<T>(self);
    if (ndim == 0) return Py_hash_t(element_hash(x));
    if (ndim == 1) return Py_hash_t(hash_of_run(x, shape[0]));
    return hash_nested(ndim, shape, x);
}

// ---------------------------------------------------------------------------
// Rich comparison: one bool for the whole array, lexicographic like tuples.

static bool answer_when_equal(int op) { return op == Py_LE || op == Py_EQ || op == Py_GE; }

template <typename T>
static bool compare_data(int op, PyObject *a, PyObject *b, size_t n) {
    const T *x = data_of<T>(a), *y = data_of<T>(b);
    size_t i = 0;
    while (i < n && x[i] == y[i]) ++i;
    if (i == n) return answer_when_equal(op);
    if constexpr (std::is_same_v<T, Complex>) {
        return op == Py_NE;
    } else {
        switch (op) {
        case Py_LT: return x[i] < y[i];
        case Py_LE: return x[i] <= y[i];
        case Py_EQ: return x[i] == y[i];
        case Py_NE: return x[i] != y[i];
        case Py_GT: return x[i] > y[i];
        case Py_GE: return x[i] >= y[i];
        default: return false;
        }
    }
}

// The answer, borrowed, for two arrays of element type T.
template <typename T>
static PyObject *compare_arrays(PyObject *a, PyObject *b, int op) {
    if (op != Py_EQ && op != Py_NE && std::is_same_v<T, Complex>) return Py_NotImplemented;
    if (!same_shape(a, b)) return op == Py_EQ ? Py_False : op == Py_NE ? Py_True : Py_NotImplemented;
    size_t *shape;
    int ndim = ndim_shape(a, &shape);
    return compare_data<T>(op, a, b, calc_size(ndim, shape)) ? Py_True : Py_False;
}

using Compare_arrays = PyObject *(*)(PyObject *, PyObject *, int);
static const Compare_arrays compare_arrays_dtable[3] = {compare_arrays<long>, compare_arrays<double>,
                                                        compare_arrays<Complex>};

// Kept out of richcompare, so that comparing two arrays of one type needs no
// room for the coerced operands.
[[gnu::noinline]] static PyObject *compare_coerced(PyObject *a, PyObject *b, int op) {
    Dtype dtype;
    if (coerce_to_arrays(&a, &b, &dtype) < 0) return nullptr;
    PyObject *answer = compare_arrays_dtable[dtype](a, b, op);
    Py_DECREF(a);
    Py_DECREF(b);
    return Py_NewRef(answer);
}

// Kept out of richcompare with the other rare cases, so that equality needs
// no room for what they need.
template <typename T>
[[gnu::noinline]] static PyObject *compare_other(PyObject *a, PyObject *b, int op) {
    // A tuple probe into a dict keyed by arrays, first.
    if (PyTuple_CheckExact(b) && (op == Py_EQ || op == Py_NE)) {
        PyObject *answer = compare_with_tuple<T>(a, b, op);
        if (answer) return answer;
    } else {
        if (a == b) return PyBool_FromLong(answer_when_equal(op));
        if (Array<T>::check_exact(b)) return Py_NewRef(compare_arrays<T>(a, b, op));
    }
    return compare_coerced(a, b, op);
}

// a is an array of T; equality with another of its element type, the
// commonest comparison, is settled by the first unequal pair, as in
// compare_data, and vectors of one length need no more.  True and False are
// immortal, returned without a new reference.
template <typename T>
static PyObject *richcompare(PyObject *a, PyObject *b, int op) {
    if (a == b || !Array<T>::check_exact(b) || (op != Py_EQ && op != Py_NE)) return compare_other<T>(a, b, op);
    const T *x, *y;
    size_t n;
    const Py_ssize_t code = Py_SIZE(a);
    if (code >= 0 && Py_SIZE(b) == code) {
        x = vector_data<T>(a);
        y = vector_data<T>(b);
        n = size_t(code);
    } else if (code == -2 && Py_SIZE(b) == -2) {  // matrices: two lengths, then the elements
        const size_t *rows_a = reinterpret_cast<size_t *>(vector_data<T>(a)),
                     *rows_b = reinterpret_cast<size_t *>(vector_data<T>(b));
        if (rows_a[0] != rows_b[0] || rows_a[1] != rows_b[1]) {
            if (op == Py_NE) Py_RETURN_TRUE;
            Py_RETURN_FALSE;
        }
        x = vector_data<T>(a) + Array<T>::shape_slots(2);
        y = vector_data<T>(b) + Array<T>::shape_slots(2);
        n = rows_a[0] * rows_a[1];
    } else if (same_shape(a, b)) {
        size_t *shape;
        const int ndim = ndim_shape(a, &shape);
        n = calc_size(ndim, shape);
        x = data_of<T>(a);
        y = data_of<T>(b);
    } else {
        if (op == Py_NE) Py_RETURN_TRUE;
        Py_RETURN_FALSE;
    }
    size_t i = 0;
    while (i < n && x[i] == y[i]) ++i;
    if ((i == n) == (op == Py_EQ)) Py_RETURN_TRUE;
    Py_RETURN_FALSE;
}

// ---------------------------------------------------------------------------
// Pickling: (_reconstruct, (shape, format code, element bytes)), the bytes
// in this machine's own representation, which the format code names.

int format_by_dtype[3];

const char *const format_names[9] = {
    "int32 little endian",   "int32 big endian",      "int64 little endian",
    "int64 big endian",      "float64 little endian", "float64 big endian",
    "complex128 little endian", "complex128 big endian", "unknown",
};

PyObject *Array_base::reconstruct;

static void fill_format_by_dtype() {
    const int big = std::endian::native == std::endian::big;
    format_by_dtype[LONG] = (sizeof(long) == 8 ? 2 : 0) + big;
    format_by_dtype[DOUBLE] = 4 + big;
    format_by_dtype[COMPLEX] = 6 + big;
}

template <typename T>
static PyObject *reduce(PyObject *self, PyObject *) {
    size_t *shape;
    int ndim = ndim_shape(self, &shape);
    Ref shape_tuple(PyTuple_New(ndim));
    if (!shape_tuple) return nullptr;
    for (int d = 0; d < ndim; ++d) {
        PyObject *length = PyLong_FromSize_t(shape[d]);
        if (!length) return nullptr;
        PyTuple_SET_ITEM(shape_tuple.get(), d, length);
    }
    Ref format(PyLong_FromLong(format_by_dtype[Dtype_of<T>::value]));
    if (!format) return nullptr;
    Ref data(PyBytes_FromStringAndSize(reinterpret_cast<const char *>(data_of<T>(self)),
                                       Py_ssize_t(calc_size(ndim, shape) * sizeof(T))));
    if (!data) return nullptr;
    PyObject *args = PyTuple_New(3);
    if (!args) return nullptr;
    PyTuple_SET_ITEM(args, 0, shape_tuple.release());
    PyTuple_SET_ITEM(args, 1, format.release());
    PyTuple_SET_ITEM(args, 2, data.release());
    PyObject *reduction = PyTuple_New(2);
    if (!reduction) {
        Py_DECREF(args);
        return nullptr;
    }
    PyTuple_SET_ITEM(reduction, 0, Py_NewRef(Array_base::reconstruct));
    PyTuple_SET_ITEM(reduction, 1, args);
    return reduction;
}

template <typename T>
static PyObject *reconstruct(int ndim, const size_t *shape, const char *data, Py_ssize_t nbytes) {
    size_t size;
    if (!checked_size(ndim, shape, &size)) return nullptr;
    // The length is checked before allocating, so that a forged pickle with a
    // huge shape and little data asks for no memory.
    if (size > size_t(PY_SSIZE_T_MAX) / sizeof(T) || size_t(nbytes) != size * sizeof(T)) {
        PyErr_SetString(PyExc_ValueError, "Data length mismatch during pebblenum unpickling.");
        return nullptr;
    }
    PyObject *result = Array<T>::make(ndim, shape, &size);
    if (!result) return nullptr;
    std::memcpy(static_cast<void *>(data_of<T>(result)), data, size * sizeof(T));
    return result;
}

const Reconstruct reconstruct_dtable[3] = {reconstruct<long>, reconstruct<double>, reconstruct<Complex>};

// Transpose

// The common case of a matrix, its result written row by row.  The size of an
// existing array has passed the checks already.
template <typename T>
static PyObject *transpose_matrix(PyObject *self, size_t rows, size_t cols) {
    PyObject *result = Array<T>::make(2, rows * cols);
    if (!result) return nullptr;
    size_t *shape;
    ndim_shape(result, &shape);
    shape[0] = cols;
    shape[1] = rows;
    const T *src = data_of<T>(self);
    T *__restrict out = data_of<T>(result);
    for (size_t i = 0; i < cols; ++i)
        for (size_t j = 0; j < rows; ++j) *out++ = src[j * cols + i];
    return result;
}

template <typename T>
PyObject *transpose(PyObject *self, PyObject *) {
    size_t *shape;
    const int ndim = ndim_shape(self, &shape);
    if (ndim == 0) return Py_NewRef(self);
    if (ndim == 2) return transpose_matrix<T>(self, shape[0], shape[1]);
    size_t new_shape[max_ndim], step[max_ndim], remaining[max_ndim];
    for (int i = 0; i < ndim; ++i) new_shape[i] = shape[ndim - 1 - i];
    // The source stride of each output axis, then the step that also undoes
    // the run of the axis below it.  Negative steps wrap, as unsigned.
    step[0] = 1;
    for (int i = 1; i < ndim; ++i) step[i] = step[i - 1] * new_shape[i - 1];
    for (int i = 0; i < ndim - 1; ++i) step[i] -= new_shape[i + 1] * step[i + 1];
    size_t size;
    PyObject *result = Array<T>::make(ndim, new_shape, &size);
    if (!result || size == 0) return result;
    const T *src = data_of<T>(self);
    T *out = data_of<T>(result);
    const int innermost = ndim - 1;
    int level = 0;
    size_t p = 0;
    remaining[0] = new_shape[0];
    for (;;) {
        if (remaining[level] > 0) {
            --remaining[level];
            if (level < innermost) {
                ++level;
                remaining[level] = new_shape[level];
            } else {
                *out++ = src[p];
                p += step[innermost];
            }
        } else {
            if (level == 0) break;
            --level;
            p += step[level];
        }
    }
    return result;
}

const PyCFunction transpose_dtable[3] = {transpose<long>, transpose<double>, transpose<Complex>};

// ---------------------------------------------------------------------------
// Type objects

Free_lists free_lists;

// A released array goes to the list of its block size unless that is full.
template <typename T>
static void array_dealloc(PyObject *self) {
    const size_t slots = reinterpret_cast<Array<T> *>(self)->slots();
    if constexpr (use_free_lists) {
        const size_t words = slots * (sizeof(T) / 8);
        if (words < free_list_sizes && free_lists.length[words] < free_list_length) {
            Free_block *block = reinterpret_cast<Free_block *>(self);
            block->next = free_lists.head[words];
            free_lists.head[words] = block;
            ++free_lists.length[words];
            return;
        }
    }
    free_block(self, slots * sizeof(T));
}

template <typename T>
static void array_free(void *self) {
    free_block(static_cast<PyObject *>(self), reinterpret_cast<Array<T> *>(self)->slots() * sizeof(T));
}

// tracemalloc's domain of the interpreter's own allocations, in which
// tracemalloc.get_object_traceback looks an object up.
constexpr unsigned int traced_domain = 0;

// CPython's headers declare these two without C linkage, which a C++ caller
// would then look for under a mangled name.
namespace c_linkage {
extern "C" int PyTraceMalloc_Track(unsigned int domain, uintptr_t ptr, size_t size);
extern "C" int PyTraceMalloc_Untrack(unsigned int domain, uintptr_t ptr);
}  // namespace c_linkage

// A block whose elements start on a boundary of element_alignment, `pad`
// bytes into what the allocator gives.  tracemalloc traces it where the
// object is, as it traces every object.
static PyVarObject *aligned_block(PyTypeObject *type, Py_ssize_t items, size_t bytes, size_t lead_bytes) {
    // make() keeps the header and the slots within PY_SSIZE_T_MAX bytes.
    const size_t total = sizeof(Array_base) + bytes + element_alignment;
    char *given = static_cast<char *>(PyObject_Malloc(total));
    if (!given) return reinterpret_cast<PyVarObject *>(PyErr_NoMemory());
    // The header and the shape entries are whole words: pad is a multiple of
    // 8 between 8 and 64, room for itself before the block.
    const size_t misalignment = (uintptr_t(given) + sizeof(Array_base) + lead_bytes) % element_alignment;
    const size_t pad = element_alignment - misalignment;
    char *block = given + pad;
    memcpy(block - sizeof(size_t), &pad, sizeof(size_t));
    if (c_linkage::PyTraceMalloc_Track(traced_domain, uintptr_t(block), total) == 0)
        c_linkage::PyTraceMalloc_Untrack(traced_domain, uintptr_t(given));
    PyVarObject *a = reinterpret_cast<PyVarObject *>(block);
    PyObject_InitVar(a, type, items);
    return a;
}

// Out of line: inlined, it would give every release, the free lists' too, a
// stack frame of its own.
__attribute__((noinline)) void free_block(PyObject *block, size_t bytes) {
    if (bytes < aligned_from) return PyObject_Free(block);
    char *start = reinterpret_cast<char *>(block);
    size_t pad;
    memcpy(&pad, start - sizeof(size_t), sizeof(size_t));
    c_linkage::PyTraceMalloc_Untrack(traced_domain, uintptr_t(start));
    PyObject_Free(start - pad);
}

PyVarObject *new_block(PyTypeObject *type, Py_ssize_t items, size_t slot_bytes, Py_ssize_t lead) {
    const size_t bytes = size_t(items) * slot_bytes;
    PyVarObject *a = bytes < aligned_from ? PyObject_NewVar(PyVarObject, type, items)
                                          : aligned_block(type, items, bytes, size_t(lead) * slot_bytes);
#ifdef MADV_HUGEPAGE
    if (a && bytes >= huge_pages_from) {
        // Only whole pages inside the block; a refusal costs nothing but speed.
        const uintptr_t page = 4096, start = (uintptr_t(a) + page - 1) & ~(page - 1),
                        end = (uintptr_t(a) + bytes) & ~(page - 1);
        if (end > start) madvise(reinterpret_cast<void *>(start), end - start, MADV_HUGEPAGE);
    }
#endif
    return a;
}

// Returns every kept block to the allocator; the number of them.
Py_ssize_t clear_free_lists() {
    Py_ssize_t freed = 0;
    for (size_t words = 0; words < free_list_sizes; ++words) {
        while (Free_block *block = free_lists.head[words]) {
            free_lists.head[words] = block->next;
            --free_lists.length[words];
            PyObject_Free(block);
            ++freed;
        }
    }
    return freed;
}

static PyGetSetDef getset[] = {
    {"dtype", get_dtype_py, nullptr, nullptr, nullptr},
    {"ndim", get_ndim, nullptr, nullptr, nullptr},
    {"size", get_size, nullptr, nullptr, nullptr},
    {"shape", get_shape, nullptr, nullptr, nullptr},
    {"__array_priority__", get_array_priority, nullptr, nullptr, nullptr},
    {"T", get_transpose, nullptr, nullptr, nullptr},
    {"real", get_real, nullptr, nullptr, nullptr},
    {"imag", get_imag, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

template <typename T>
PyMethodDef Array<T>::methods[] = {
    {"transpose", transpose<T>, METH_NOARGS, nullptr},
    {"conjugate", conjugate<T>, METH_NOARGS, nullptr},
    {"tolist", tolist<T>, METH_NOARGS, nullptr},
    {"astype", astype, METH_O, nullptr},
    {"reshape", reshape<T>, METH_VARARGS, nullptr},
    {"ravel", ravel<T>, METH_NOARGS, nullptr},
    {"flatten", flatten<T>, METH_NOARGS, nullptr},
    {"__sizeof__", size_of<T>, METH_NOARGS, nullptr},
    {"__reduce__", reduce<T>, METH_NOARGS, nullptr},
    // NumPy reads the buffer; __array__ is for code that asks for the method
    // (NumPy's stubs among it).
    {"__array__", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(to_numpy)), METH_VARARGS | METH_KEYWORDS,
     "__array__($self, /, dtype=None, *, copy=None)\n--\n\n"
     "Return the elements as a NumPy array, read-only and sharing their memory\n"
     "unless dtype needs a conversion or copy is true."},
    // ndarray_float[Literal[1]] in an annotation, as list[int].
    {"__class_getitem__", Py_GenericAlias, METH_O | METH_CLASS, nullptr},
    // complex() of a real array takes its float(); that of a complex array
    // needs the method, which for the other types ends the table instead.
    {std::is_same_v<T, Complex> ? "__complex__" : nullptr, to_complex<T>, METH_NOARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

template <typename T>
PySequenceMethods Array<T>::as_sequence = {
    .sq_length = len,
    .sq_item = seq_getitem<T>,
};

template <typename T>
PyMappingMethods Array<T>::as_mapping = {
    .mp_length = len,
    .mp_subscript = getitem<T>,
};

template <typename T>
PyBufferProcs Array<T>::as_buffer = {
    .bf_getbuffer = getbuffer<T>,
};

template <typename T>
PyTypeObject Array<T>::pytype = {
    .ob_base = PyVarObject_HEAD_INIT(&PyType_Type, 0)
    .tp_name = Array<T>::pyname,
    .tp_basicsize = sizeof(Array_base),
    .tp_itemsize = sizeof(T),
    .tp_dealloc = array_dealloc<T>,
    .tp_repr = repr<T>,
    .tp_as_number = &Array<T>::as_number,
    .tp_as_sequence = &Array<T>::as_sequence,
    .tp_as_mapping = &Array<T>::as_mapping,
    .tp_hash = hash<T>,
    .tp_str = str<T>,
    .tp_getattro = PyObject_GenericGetAttr,
    .tp_as_buffer = &Array<T>::as_buffer,
    .tp_richcompare = richcompare<T>,
    .tp_iter = Array_iter<T>::make,
    .tp_methods = Array<T>::methods,
    .tp_getset = getset,
    .tp_free = array_free<T>,
};

template struct Array<long>;
template struct Array<double>;
template struct Array<Complex>;

template <typename T>
PyMethodDef Array_iter<T>::methods[] = {
    {"__length_hint__", Array_iter<T>::len, METH_NOARGS, "Private method returning an estimate of len(list(it))."},
    {nullptr, nullptr, 0, nullptr},
};

template <typename T>
PyTypeObject Array_iter<T>::pytype = {
    .ob_base = PyVarObject_HEAD_INIT(&PyType_Type, 0)
    .tp_name = Array_iter<T>::pyname,
    .tp_basicsize = sizeof(Array_iter<T>),
    .tp_itemsize = 0,
    .tp_dealloc = Array_iter<T>::dealloc,
    .tp_getattro = PyObject_GenericGetAttr,
    .tp_iter = PyObject_SelfIter,
    .tp_iternext = Array_iter<T>::next,
    .tp_methods = Array_iter<T>::methods,
};

template struct Array_iter<long>;
template struct Array_iter<double>;
template struct Array_iter<Complex>;

// ---------------------------------------------------------------------------
// Module initialisation

// Run by atexit, before the interpreter releases what modules hold (it never
// frees a module of this kind of definition, so m_free would not run): the
// kept blocks go back to the allocator, and every list reads as full from
// then on, so that arrays released later go there too.
static PyObject *close_free_lists(PyObject *, PyObject *) {
    clear_free_lists();
    for (int &length : free_lists.length) length = free_list_length;
    Py_RETURN_NONE;
}

static PyMethodDef close_free_lists_def = {"_close_free_lists", close_free_lists, METH_NOARGS, nullptr};

static int close_free_lists_at_exit() {
    Ref atexit(PyImport_ImportModule("atexit"));
    Ref closer(atexit ? PyCFunction_New(&close_free_lists_def, nullptr) : nullptr);
    Ref registered(closer ? PyObject_CallMethod(atexit.get(), "register", "O", closer.get()) : nullptr);
    return registered ? 0 : -1;
}

static PyModuleDef moduledef = {
    .m_base = PyModuleDef_HEAD_INIT,
    .m_name = "pebblenum",
    .m_doc = pebblenum_doc,
    .m_size = -1,
    .m_methods = functions,
};

static int add_object(PyObject *module, const char *name, PyObject *value) {
    if (!value) return -1;
    if (PyModule_AddObject(module, name, value) < 0) {
        Py_DECREF(value);
        return -1;
    }
    return 0;
}

static PyObject *public_names(PyObject *module) {
    PyObject *names = PyList_New(0);
    for (PyMethodDef *f = functions; names && f->ml_name; ++f) {
        if (f->ml_name[0] == '_') continue;
        Ref function(PyObject_GetAttrString(module, f->ml_name));
        Ref name(function ? PyObject_GetAttrString(function.get(), "__name__") : nullptr);
        if (!name || PyList_Append(names, name.get()) < 0) Py_CLEAR(names);
    }
    return names;
}

// "Any array" for annotations and isinstance: the union of the three types,
// which leaves each type's bases and method resolution order as they are.
static PyObject *any_array_type(PyTypeObject *const types[3]) {
    Ref real(PyNumber_Or(reinterpret_cast<PyObject *>(types[0]), reinterpret_cast<PyObject *>(types[1])));
    return real ? PyNumber_Or(real.get(), reinterpret_cast<PyObject *>(types[2])) : nullptr;
}

static PyObject *dtype_sizes() {
    PyObject *sizes = PyDict_New();
    PyTypeObject *const types[3] = {&PyLong_Type, &PyFloat_Type, &PyComplex_Type};
    const size_t itemsizes[3] = {sizeof(long), sizeof(double), sizeof(Complex)};
    for (int i = 0; sizes && i < 3; ++i) {
        Ref size(PyLong_FromSize_t(itemsizes[i]));
        if (!size || PyDict_SetItem(sizes, reinterpret_cast<PyObject *>(types[i]), size.get()) < 0)
            Py_CLEAR(sizes);
    }
    return sizes;
}

PyMODINIT_FUNC PyInit_pebblenum() {
    fill_format_by_dtype();
    if (!choose_vector_unit()) return nullptr;
    PyTypeObject *const types[3] = {&Array<long>::pytype, &Array<double>::pytype, &Array<Complex>::pytype};
    for (PyTypeObject *type : types)
        if (PyType_Ready(type) < 0) return nullptr;
    PyTypeObject *const iter_types[3] = {&Array_iter<long>::pytype, &Array_iter<double>::pytype,
                                         &Array_iter<Complex>::pytype};
    for (PyTypeObject *type : iter_types)
        if (PyType_Ready(type) < 0) return nullptr;
    Ref module(PyModule_Create2(&moduledef, 1013));
    if (!module) return nullptr;
    // Reopened in an interpreter started again, when every list is empty.
    for (size_t words = 0; words < free_list_sizes; ++words)
        if (!free_lists.head[words]) free_lists.length[words] = 0;
    if (close_free_lists_at_exit() < 0) return nullptr;
    PyObject *m = module.get();
    if (!(Array_base::reconstruct = PyObject_GetAttrString(m, "_reconstruct"))) return nullptr;
    const char *const type_names[3] = {"ndarray_int", "ndarray_float", "ndarray_complex"};
    if (add_object(m, "__version__", PyUnicode_FromString("1.2.5")) < 0) return nullptr;
    if (add_object(m, "__all__", public_names(m)) < 0) return nullptr;
    for (int i = 0; i < 3; ++i)
        if (add_object(m, type_names[i], Py_NewRef(reinterpret_cast<PyObject *>(types[i]))) < 0) return nullptr;
    if (add_object(m, "ndarray", any_array_type(types)) < 0) return nullptr;
    if (add_object(m, "dtype_size", dtype_sizes()) < 0) return nullptr;
    if (add_object(m, "_vector_unit", PyUnicode_FromString(vector_unit_names[unit_in_use])) < 0) return nullptr;
    PyObject **const interned[5] = {&int_str, &long_str, &float_str, &complex_str, &index_str};
    const char *const names[5] = {"__int__", "__long__", "__float__", "__complex__", "__index__"};
    for (int i = 0; i < 5; ++i)
        if (!(*interned[i] = PyUnicode_InternFromString(names[i]))) return nullptr;
    return module.release();
}
