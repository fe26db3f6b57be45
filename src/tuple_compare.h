// Equality of an array with a nested tuple of numbers, read in place.
#pragma once

#include "array.h"

// a is an array of T and t an exact tuple; op is Py_EQ or Py_NE.  The answer
// (Py_True or Py_False, immortal, no new reference) that converting t to an
// array would give, or null with no exception set where only that conversion
// can tell: t holds anything but exact tuples, ints, floats and complex
// numbers, is ragged, or holds an int that no float can hold.
template <typename T> PyObject *compare_with_tuple(PyObject *a, PyObject *t, int op);
