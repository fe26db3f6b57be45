// The dot product and the products it builds on.
#pragma once

#include "array.h"

PyObject *dot_product(PyObject *a, PyObject *b);
