// Python numbers read as elements: the conversion to an array, its fast
// paths and the comparison with tuples read and classify them through these.
// Three forms, cheapest first:
// - plain numbers, read in place: exact floats and complex numbers, and ints
//   small enough to be compact, which no Python code of theirs can change
//   while they are read (every fast path);
// - exact numbers of any size, as the conversion to an array reads them,
//   still without running Python code (equality with tuples);
// - any object, through its number methods, as the conversion to an array
//   reads it (numbers.cpp holds the slow half).
#pragma once

#include <type_traits>

#include "array.h"

// ---------------------------------------------------------------------------
// Plain numbers, read in place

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

// ---------------------------------------------------------------------------
// Exact numbers of any size, as the conversion reads them

// The kind of an exact number that is no small int (exact_number_kind).
[[gnu::noinline]] inline Dtype exact_number_kind_beyond_small(PyObject *x, long *value) {
    PyTypeObject *type = Py_TYPE(x);
    if (type == &PyLong_Type) {
        int overflow;
        *value = PyLong_AsLongAndOverflow(x, &overflow);
        if (!overflow) return LONG;
        if (PyLong_AsDouble(x) == -1.0 && PyErr_Occurred()) {
            PyErr_Clear();
            return NONE;
        }
        return DOUBLE;
    }
    if (type == &PyFloat_Type) return DOUBLE;
    if (type == &PyComplex_Type) return COMPLEX;
    return NONE;
}

// The lowest element type that the conversion reads x as, trying int, float
// and complex in turn: an int of 64 bits reads as int (its value then in
// *value), a longer one as float when a float can hold it, a float as float,
// a complex as complex.  NONE for anything but an exact int, float or
// complex, and for an int too large for a float, where every attempt of the
// conversion fails and only it can raise its error.
inline Dtype exact_number_kind(PyObject *x, long *value) {
    if (read_small_int(x, value)) return LONG;
    // Only this value leaves registers: the loops keep theirs there.
    long other;
    const Dtype kind = exact_number_kind_beyond_small(x, &other);
    *value = other;
    return kind;
}

// x, an exact number whose kind is C's element type or lower, as the
// conversion reads it (C is double or complex: exact_number_kind reads ints).
template <typename C>
inline C exact_number_as(PyObject *x) {
    if constexpr (std::is_same_v<C, double>) {
        if (PyFloat_CheckExact(x)) return PyFloat_AS_DOUBLE(x);
        long small;
        if (read_small_int(x, &small)) return double(small);
        return PyLong_AsDouble(x);
    } else {
        if (PyComplex_CheckExact(x)) {
            const Py_complex c = PyComplex_AsCComplex(x);
            return C(c.real, c.imag);
        }
        return C(exact_number_as<double>(x), 0.0);
    }
}

// ---------------------------------------------------------------------------
// Any object, through its number methods

// The element type that the conversion reads o as: exact floats and ints,
// subclasses of complex, float and int, then whatever has __index__,
// __complex__, __float__, __int__ or __long__, in this order.  NONE for
// anything else, with an exception set when a lookup failed in a way that
// must propagate.
Dtype number_kind(PyObject *o);

// The names of the number methods that make an object a number; false
// with an exception set when they cannot be made.
bool intern_number_names();

// An array of this module is no number, although a 0-d one converts with
// int() and float(): it fails as any other sequence does.
inline bool refuse_array_as_number(PyObject *o, const char *format) {
    if (dtype_of_array(o) == NONE) return false;
    PyErr_Format(PyExc_TypeError, format, Py_TYPE(o)->tp_name);
    return true;
}

inline constexpr char not_real_msg[] = "must be real number, not %.50s";

// o read as an element of T, as int(), float() and complex() read it, into
// *out; false with an exception set on failure.  exact asks for an integer
// that is one already (through __index__).
template <typename T>
inline bool read_number(PyObject *o, bool exact, T *out) {
    if constexpr (std::is_same_v<T, long>) {
        if (read_small_int(o, out)) return true;
        long value;
        if (exact) {
            value = PyNumber_AsSsize_t(o, PyExc_TypeError);
        } else {
            if (refuse_array_as_number(
                    o, "int() argument must be a string, a bytes-like object or a real number, not '%.200s'"))
                return false;
            PyObject *number = PyNumber_Long(o);
            if (!number) return false;
            value = PyLong_AsLong(number);
            Py_DECREF(number);
        }
        if (value == -1 && PyErr_Occurred()) return false;
        *out = value;
    } else if constexpr (std::is_same_v<T, double>) {
        if (PyFloat_CheckExact(o)) {
            *out = PyFloat_AS_DOUBLE(o);
            return true;
        }
        if (refuse_array_as_number(o, not_real_msg)) return false;
        double value = PyFloat_AsDouble(o);
        if (value == -1.0 && PyErr_Occurred()) return false;
        *out = value;
    } else {
        if (refuse_array_as_number(o, not_real_msg)) return false;
        Py_complex value = PyComplex_AsCComplex(o);
        if (value.real == -1.0 && PyErr_Occurred()) return false;
        *out = T(value.real, value.imag);
    }
    return true;
}
