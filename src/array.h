// The array object: its element types, its layout (the shape kept in
// ob_size) and the accessors of it, its making, and the conversions every
// entry uses.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <complex>
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "memory.h"

using Complex = std::complex<double>;

// Any complex type, complex<float> of a buffer included.
template <typename T> constexpr bool is_complex = false;
template <typename U> constexpr bool is_complex<std::complex<U>> = true;

// Element types; the first three are also the promotion order.
enum Dtype { LONG = 0, DOUBLE = 1, COMPLEX = 2, NONE = 3 };

constexpr int max_ndim = 16;

extern const char *const dtype_names[3];

// The integer elements are C longs, which 32-bit platforms and 64-bit
// Windows would narrow to 32 bits.
static_assert(sizeof(long) == 8, "integer elements are 64-bit longs");

template <typename T> struct Dtype_of;
template <> struct Dtype_of<long> { static constexpr Dtype value = LONG; };
template <> struct Dtype_of<double> { static constexpr Dtype value = DOUBLE; };
template <> struct Dtype_of<Complex> { static constexpr Dtype value = COMPLEX; };

// Owns one reference and releases it when it goes out of scope.
struct Ref {
    PyObject *p;
    explicit Ref(PyObject *p = nullptr) : p(p) {}
    Ref(const Ref &) = delete;
    Ref &operator=(const Ref &) = delete;
    ~Ref() { Py_XDECREF(p); }
    PyObject *get() const { return p; }
    PyObject *release() { PyObject *r = p; p = nullptr; return r; }
    void reset(PyObject *q = nullptr) { PyObject *old = p; p = q; Py_XDECREF(old); }
    explicit operator bool() const { return p != nullptr; }
};

inline PyObject *to_python(long x) { return PyLong_FromLong(x); }
inline PyObject *to_python(double x) { return PyFloat_FromDouble(x); }
inline PyObject *to_python(Complex x) { return PyComplex_FromCComplex({x.real(), x.imag()}); }

// The header shared by the three array types.  ob_size holds the shape code:
// >= 0 is the length of a 1-d array, -1 marks a 0-d array, and -ndim an array
// whose ndim lengths follow the header.
struct Array_base {
    PyObject_VAR_HEAD

    // The module's own _reconstruct function, which every pickle names.
    static PyObject *reconstruct;

    int ndim_shape(size_t **shape) {
        Py_ssize_t code = ob_base.ob_size;
        if (code >= 0) {
            *shape = reinterpret_cast<size_t *>(&ob_base.ob_size);
            return 1;
        }
        if (code == -1) {
            *shape = nullptr;
            return 0;
        }
        *shape = reinterpret_cast<size_t *>(this + 1);
        return int(-code);
    }

    int ndim() const {
        Py_ssize_t code = ob_base.ob_size;
        return code >= 0 ? 1 : code == -1 ? 0 : int(-code);
    }
};

// The shape code of an array: every other file reads it through these.
constexpr Py_ssize_t zero_dim_code = -1;
constexpr Py_ssize_t matrix_code = -2;
inline Py_ssize_t shape_code(PyObject *a) { return Py_SIZE(a); }
// A vector's length is its shape code.
inline bool is_vector(PyObject *a) { return shape_code(a) >= 0; }
inline bool is_zero_dim(PyObject *a) { return shape_code(a) == zero_dim_code; }
inline bool is_matrix(PyObject *a) { return shape_code(a) == matrix_code; }
// The two lengths of a matrix, which follow the header.
inline const size_t *matrix_shape(PyObject *a) {
    return reinterpret_cast<const size_t *>(reinterpret_cast<Array_base *>(a) + 1);
}

inline int ndim_shape(PyObject *a, size_t **shape) {
    return reinterpret_cast<Array_base *>(a)->ndim_shape(shape);
}

inline size_t calc_size(int ndim, const size_t *shape) {
    size_t size = 1;
    for (int d = 0; d < ndim; ++d) size *= shape[d];
    return size;
}

template <typename T>
struct Array : Array_base {
    static PyTypeObject pytype;
    static PyNumberMethods as_number;
    static PySequenceMethods as_sequence;
    static PyMappingMethods as_mapping;
    static PyBufferProcs as_buffer;
    static PyMethodDef methods[];
    static const char pyname[];
    static const char pyformat[];

    // Element slots taken by the shape entries of an ndim-dimensional array.
    static constexpr Py_ssize_t shape_slots(int ndim) {
        return ndim < 2 ? 0 : (Py_ssize_t(ndim) * 8 + Py_ssize_t(sizeof(T)) - 1) / Py_ssize_t(sizeof(T));
    }

    T *data() {
        Py_ssize_t code = ob_base.ob_size;
        Py_ssize_t slots = code >= -1 ? 0 : shape_slots(int(-code));
        return reinterpret_cast<T *>(this + 1) + slots;
    }

    static bool check_exact(PyObject *o) { return Py_IS_TYPE(o, &pytype); }

    // Element slots of the block: elements and shape entries.
    size_t slots() {
        const Py_ssize_t code = ob_base.ob_size;
        if (code >= 0) return size_t(code);
        size_t *shape = reinterpret_cast<size_t *>(this + 1);
        if (code == -2) return shape[0] * shape[1] + size_t(shape_slots(2));
        if (code == -1) return 1;
        return calc_size(int(-code), shape) + size_t(shape_slots(int(-code)));
    }

    size_t object_size() {
        size_t *shape;
        int ndim = ndim_shape(&shape);
        return sizeof(Array_base) + sizeof(T) * (calc_size(ndim, shape) + shape_slots(ndim));
    }

    static PyVarObject *allocate(Py_ssize_t items, Py_ssize_t lead);
    static PyObject *make(int ndim, size_t size);
    static PyObject *make(int ndim, const size_t *shape, size_t *size_out);
    // Inline: it is most of the work of an operation on a tiny array.
    [[gnu::always_inline]] static PyObject *make_like(PyObject *like, size_t *size_out);
};

// The type objects and their slot tables are instantiated in array.cpp; the
// other sources only take their addresses.
extern template PyTypeObject Array<long>::pytype;
extern template PyTypeObject Array<double>::pytype;
extern template PyTypeObject Array<std::complex<double>>::pytype;
extern template PyNumberMethods Array<long>::as_number;
extern template PyNumberMethods Array<double>::as_number;
extern template PyNumberMethods Array<std::complex<double>>::as_number;

// A block for an array of `items` element slots, from its free list if that
// has one.  PyObject_Init sets it up as a fresh allocation is (its type, a
// first reference, and tracemalloc's trace moved to where it is made), like
// PyObject_InitVar, whose size this stores itself.
template <typename T>
[[gnu::always_inline]] inline PyVarObject *Array<T>::allocate(Py_ssize_t items, Py_ssize_t lead) {
    if (Free_block *block = pop_free_block(size_t(items) * (sizeof(T) / 8))) {
        PyVarObject *a = reinterpret_cast<PyVarObject *>(block);
        PyObject_Init(reinterpret_cast<PyObject *>(a), &pytype);
        a->ob_size = items;
        return a;
    }
    return new_block(&pytype, items, sizeof(T), lead);
}

template <typename T>
inline T *data_of(PyObject *a) { return reinterpret_cast<Array<T> *>(a)->data(); }

// The elements of a vector (a 1-d array), which follow the header directly.
template <typename T>
inline T *vector_data(PyObject *a) { return reinterpret_cast<T *>(reinterpret_cast<Array_base *>(a) + 1); }

// The elements of a matrix, after its two lengths.
template <typename T>
inline T *matrix_data(PyObject *a) { return vector_data<T>(a) + Array<T>::shape_slots(2); }

// Sets the n elements at x to value: zeros, ones, and the zeros that sums
// and identities start from.
template <typename T>
inline void fill_elements(T *x, size_t n, T value) {
    for (size_t i = 0; i < n; ++i) x[i] = value;
}

// Allocates without checking the shape; the caller writes shape and elements.
template <typename T>
[[gnu::always_inline]] inline PyObject *Array<T>::make(int ndim, size_t size) {
    Py_ssize_t slots = shape_slots(ndim);
    // Refuse what the allocator's byte count could not represent.
    if (size > size_t(PY_SSIZE_T_MAX - Py_ssize_t(sizeof(Array_base))) / sizeof(T) - size_t(slots))
        return PyErr_NoMemory();
    PyVarObject *a = allocate(Py_ssize_t(size) + slots, slots);
    if (!a) return nullptr;
    if (ndim != 1) a->ob_size = ndim == 0 ? -1 : -ndim;
    return reinterpret_cast<PyObject *>(a);
}

// The element count of a shape, refused when the product of its nonzero
// lengths would exceed 2**63 - 1 (a zero length does not lift the check).
// Multiplies rather than divides: a division costs more than the rest.
inline bool checked_size(int ndim, const size_t *shape, size_t *size_out) {
    size_t nonzero = 1, size = 1;
    for (int d = 0; d < ndim; ++d) {
        size_t n = shape[d];
        if (n && (__builtin_mul_overflow(nonzero, n, &nonzero) || nonzero > size_t(PY_SSIZE_T_MAX))) {
            PyErr_SetString(PyExc_ValueError, "Array would be too big.");
            return false;
        }
        size *= n;
    }
    *size_out = size;
    return true;
}

template <typename T>
PyObject *Array<T>::make(int ndim, const size_t *shape, size_t *size_out) {
    size_t size;
    if (!checked_size(ndim, shape, &size)) return nullptr;
    PyObject *a = make(ndim, size);
    if (!a) return nullptr;
    size_t *dst;
    ::ndim_shape(a, &dst);
    for (int d = 0; d < ndim; ++d) dst[d] = shape[d];
    if (size_out) *size_out = size;
    return a;
}

// An array of the shape of like, an existing array of any element type,
// whose shape has passed the size check already.  A vector's length is its
// shape code, which the allocator stores; nothing else is left to write.
template <typename T>
inline PyObject *Array<T>::make_like(PyObject *like, size_t *size_out) {
    const Py_ssize_t code = shape_code(like);
    if (code >= 0) [[likely]] {
        *size_out = size_t(code);
        return reinterpret_cast<PyObject *>(allocate(code, 0));
    }
    size_t *shape, *dst;
    const int ndim = ::ndim_shape(like, &shape);
    const size_t size = calc_size(ndim, shape);
    PyObject *a = make(ndim, size);
    if (!a) return nullptr;
    ::ndim_shape(a, &dst);
    for (int d = 0; d < ndim; ++d) dst[d] = shape[d];
    *size_out = size;
    return a;
}

// An array of a shape whose size the caller has checked, made inline: the
// hot paths' form of make(ndim, shape, &size).
template <typename T>
[[gnu::always_inline]] inline PyObject *make_of_shape(int ndim, const size_t *shape, size_t size) {
    PyObject *a = Array<T>::make(ndim, size);
    if (!a || ndim < 2) return a;  // a vector's length is its shape code, which the allocator stores
    size_t *dst = reinterpret_cast<size_t *>(reinterpret_cast<Array_base *>(a) + 1);
    for (int d = 0; d < ndim; ++d) dst[d] = shape[d];
    return a;
}

// Whether two arrays (of any element types) have the same shape.
inline bool same_shape(PyObject *a, PyObject *b) {
    size_t *shape_a, *shape_b;
    const int ndim = ndim_shape(a, &shape_a);
    if (ndim_shape(b, &shape_b) != ndim) return false;
    for (int d = 0; d < ndim; ++d)
        if (shape_a[d] != shape_b[d]) return false;
    return true;
}

// The element type of an array of this module, or NONE for any other object.
inline Dtype dtype_of_array(PyObject *o) {
    if (Array<long>::check_exact(o)) return LONG;
    if (Array<double>::check_exact(o)) return DOUBLE;
    if (Array<Complex>::check_exact(o)) return COMPLEX;
    return NONE;
}

// Truncation toward zero without undefined behaviour: NaN, infinities and
// values outside the range of long give -2**63, as the target's conversion does.
inline long truncate_to_long(double x) {
    if (x < 9223372036854775808.0 && x >= -9223372036854775808.0) return long(x);
    return PY_SSIZE_T_MIN;
}

// An element read as another element type, as the conversion of arrays does:
// complex never narrows, floats truncate toward zero.
template <typename To, typename From>
inline To cast_element(From x) {
    if constexpr (std::is_same_v<To, From>) {
        return x;
    } else if constexpr (std::is_same_v<To, long>) {
        static_assert(std::is_same_v<From, double>, "complex never narrows");
        return truncate_to_long(x);
    } else if constexpr (std::is_same_v<To, double>) {
        static_assert(std::is_same_v<From, long>, "complex never narrows");
        return double(x);
    } else {
        return To(double(x), 0.0);
    }
}
