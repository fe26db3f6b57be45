// The buffer protocol both ways: arrays read from any exporter's buffer, in
// any of the struct module's native number formats and any layout, and the
// read-only view of an array's own elements and shape.
#include "buffers.h"

#include <cmath>
#include <limits>
#include <type_traits>

#include "construction.h"
#include "dtype_table.h"
#include "walk.h"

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
        READER('c', signed char); READER('b', signed char); READER('B', unsigned char); READER('?', bool);
        READER('h', short); READER('H', unsigned short); READER('i', int); READER('I', unsigned int);
        READER('l', long); READER('n', Py_ssize_t); READER('L', unsigned long); READER('N', size_t);
        READER('q', long long); READER('Q', unsigned long long); READER('f', float); READER('d', double);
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
    size_t extent[max_ndim];
    for (int d = 0; d < n; ++d) extent[d] = size_t(shape[d]);
    const auto read_at = [&](const char *p) {
        *out = read(p);
        return !read_failed(*out++);
    };
    if (view->suboffsets) {
        // base[d]: where the block of the indices entered so far starts.
        const Py_ssize_t *suboffsets = view->suboffsets;
        const auto along = [&](const char *p, size_t i, int d) {
            p += Py_ssize_t(i) * strides[d];
            return suboffsets[d] >= 0 ? *reinterpret_cast<char *const *>(p) + suboffsets[d] : p;
        };
        const char *base[max_ndim];
        base[0] = buf;
        return walk_nested(
            n, extent,
            [&](int d, size_t i) {
                base[d] = along(base[d - 1], i, d - 1);
                return true;
            },
            [&] {
                for (size_t i = 0; i < extent[n - 1]; ++i)
                    if (!read_at(along(base[n - 1], i, n - 1))) return false;
                return true;
            },
            [](int, bool) { return true; });
    }
    if (strides) {
        Py_ssize_t hop[max_ndim], offset = 0;
        hops_from_strides(n, extent, strides, hop);
        const Py_ssize_t *const hops[1] = {hop};
        return walk_hops<1>(n, extent, &offset, hops, [&] { return read_at(buf + offset); });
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

static constexpr auto make_and_readin_buffer_dtable =
    dtype_table([]<typename T>() { return make_and_readin_buffer<T>; });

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

// Each request the exporter refuses is followed by a simpler one.
PyObject *array_from_buffer(PyObject *in, Dtype *dtype, Dtype min_dtype, bool as_matrix) {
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

// ---------------------------------------------------------------------------
// Buffer export

template <> const char Array<long>::pyformat[] = "l";
template <> const char Array<double>::pyformat[] = "d";
template <> const char Array<Complex>::pyformat[] = "Zd";

// The view points into the array itself: at its elements, and at its shape
// entries (for a 1-d array, at ob_size).
template <typename T>
int getbuffer(PyObject *self, Py_buffer *view, int flags) {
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

#define EXPORT_OF(T) INSTANTIATE(getbuffer<T>)
FOR_EACH_ELEMENT_TYPE(EXPORT_OF)
#undef EXPORT_OF
