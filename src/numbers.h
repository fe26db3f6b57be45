// Plain Python numbers read in place: exact floats and complex numbers, and
// ints small enough to be compact, which no Python code of theirs can
// change while they are read.  Every fast path reads numbers through these;
// any other object takes the conversions of construction.h.
#pragma once

#include <type_traits>

#include "array.h"

inline long compact_value(PyObject *o) {
    return long(PyUnstable_Long_CompactValue(reinterpret_cast<PyLongObject *>(o)));
}

// A plain int small enough to be read in place, the most common number, with
// its value in *value.
inline bool read_small_int(PyObject *o, long *value) {
    if (!PyLong_CheckExact(o) || !PyUnstable_Long_IsCompact(reinterpret_cast<PyLongObject *>(o))) return false;
    *value = compact_value(o);
    return true;
}

// The element type of a plain number, or NONE for anything else: bools,
// subclasses and ints beyond the compact range among it.
inline Dtype plain_number_kind(PyObject *o) {
    PyTypeObject *type = Py_TYPE(o);
    if (type == &PyFloat_Type) return DOUBLE;
    if (type == &PyLong_Type)
        return PyUnstable_Long_IsCompact(reinterpret_cast<PyLongObject *>(o)) ? LONG : NONE;
    if (type == &PyComplex_Type) return COMPLEX;
    return NONE;
}

// The value of a plain number whose element type is S, read as T.
template <typename T, typename S>
inline T plain_number_value(PyObject *o) {
    if constexpr (std::is_same_v<S, long>) return cast_element<T>(compact_value(o));
    else if constexpr (std::is_same_v<S, double>) return cast_element<T>(PyFloat_AS_DOUBLE(o));
    else return T(reinterpret_cast<PyComplexObject *>(o)->cval.real, reinterpret_cast<PyComplexObject *>(o)->cval.imag);
}

// A plain number of element type d, which T includes, read as T.
template <typename T>
inline T plain_number_as(PyObject *o, Dtype d) {
    if (d == LONG) return plain_number_value<T, long>(o);
    if constexpr (!std::is_same_v<T, long>) {
        if (d == DOUBLE) return plain_number_value<T, double>(o);
        if constexpr (is_complex<T>) return plain_number_value<T, Complex>(o);
    }
    return T();
}
