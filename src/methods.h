// The everyday array methods and attributes: tolist, astype, reshape, ravel,
// flatten, T, real and imag, and __array__ for NumPy.
#pragma once

#include "array.h"

template <typename T> PyObject *tolist(PyObject *self, PyObject *);
template <typename T> PyObject *reshape(PyObject *self, PyObject *args);
template <typename T> PyObject *ravel(PyObject *self, PyObject *);
template <typename T> PyObject *flatten(PyObject *self, PyObject *);
PyObject *astype(PyObject *self, PyObject *dtype);
PyObject *to_numpy(PyObject *self, PyObject *args, PyObject *kwargs);

PyObject *get_transpose(PyObject *self, void *);
PyObject *get_real(PyObject *self, void *);
PyObject *get_imag(PyObject *self, void *);
