// The module-level functions.
#pragma once

#include "array.h"

extern PyMethodDef functions[];
extern const char pebblenum_doc[];

// The optional element-type argument: int, float, complex, or None for float.
int dtype_converter(PyObject *obj, void *out);
