// The text of an array: repr() and str().
#pragma once

#include "array.h"

template <typename T> PyObject *repr(PyObject *self);
template <typename T> PyObject *str(PyObject *self);
