// The module-level functions.
#pragma once

#include "array.h"

extern PyMethodDef functions[];
extern const char pebblenum_doc[];

// The optional element-type argument: int, float, complex, or None for float.
int dtype_converter(PyObject *obj, void *out);

// Calls take positional arguments only; these set CPython's own TypeErrors
// for keywords and for wrong counts, and return false.
bool keywords_refused(const char *name);
bool count_refused(Py_ssize_t nargs, Py_ssize_t fewest, Py_ssize_t most);

// The name a function gives in its messages, as accepted<id_name, ...> takes
// it: FUNCTION_NAME(norm) declares norm_name, "norm".
#define FUNCTION_NAME(id) static constexpr char id##_name[] = #id

// Whether the call passes no keywords and fewest to most positional arguments.
template <const char *name, Py_ssize_t fewest, Py_ssize_t most = fewest>
inline bool accepted(Py_ssize_t nargs, PyObject *kwnames) {
    if (kwnames && PyTuple_GET_SIZE(kwnames)) [[unlikely]]
        return keywords_refused(name);
    if (nargs < fewest || nargs > most) [[unlikely]]
        return count_refused(nargs, fewest, most);
    return true;
}

// A function of the fast calling conventions, METH_FASTCALL | METH_KEYWORDS
// or METH_FASTCALL alone, as a method table holds it.
using Fastcall = PyObject *(*)(PyObject *, PyObject *const *, Py_ssize_t, PyObject *);
using Fastcall_positional = PyObject *(*)(PyObject *, PyObject *const *, Py_ssize_t);

inline PyCFunction vectorcall(Fastcall f) { return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(f)); }
inline PyCFunction vectorcall(Fastcall_positional f) {
    return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(f));
}

inline constexpr int positional = METH_FASTCALL | METH_KEYWORDS;
