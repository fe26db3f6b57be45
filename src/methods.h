// The everyday array methods and attributes: dtype, ndim, size, shape,
// tolist, astype, reshape, ravel, flatten, copy, item, transpose and T,
// conjugate, real and imag, the number conversions, __sizeof__ and
// __array__ for NumPy.
#pragma once

#include "array.h"
#include "dtype_table.h"

template <typename T> PyObject *tolist(PyObject *self, PyObject *);
template <typename T> PyObject *reshape(PyObject *self, PyObject *args);
template <typename T> PyObject *ravel(PyObject *self, PyObject *);
template <typename T> PyObject *flatten(PyObject *self, PyObject *);
template <typename T> PyObject *conjugate(PyObject *self, PyObject *);
template <typename T> PyObject *size_of(PyObject *self, PyObject *);
PyObject *astype(PyObject *self, PyObject *dtype);
// copy() is the array itself; item([index]) one element as a Python number.
PyObject *copy_method(PyObject *self, PyObject *);
template <typename T> PyObject *item_method(PyObject *self, PyObject *const *args, Py_ssize_t nargs);
extern const char copy_doc[], item_doc[];
PyObject *to_numpy(PyObject *self, PyObject *args, PyObject *kwargs);

// The array with its dimensions in reverse order.
template <typename T> PyObject *transpose(PyObject *self, PyObject *);
extern const Dtype_table<PyCFunction> transpose_dtable;

// int(), float() and complex() of an array: of a 0-d one, its element
// converted as Python converts that number.
template <typename T> PyObject *to_int(PyObject *self);
template <typename T> PyObject *to_float(PyObject *self);
template <typename T> PyObject *to_complex(PyObject *self, PyObject *);

PyObject *get_dtype_py(PyObject *self, void *);
PyObject *get_ndim(PyObject *self, void *);
PyObject *get_size(PyObject *self, void *);
PyObject *get_shape(PyObject *self, void *);
PyObject *get_array_priority(PyObject *, void *);
PyObject *get_transpose(PyObject *self, void *);
PyObject *get_real(PyObject *self, void *);
PyObject *get_imag(PyObject *self, void *);
