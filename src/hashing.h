// hash() of an array, that of its nested tuple.
#pragma once

#include "array.h"

template <typename T> Py_hash_t hash(PyObject *self);
