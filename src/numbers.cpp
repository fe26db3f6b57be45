// What makes an object a number for the conversion to an array: its type,
// or failing that the number methods it has.
#include "numbers.h"

#include "construction.h"

static PyObject *int_str, *long_str, *float_str, *complex_str, *index_str;

// 1 if o has the attribute, else 0; a lookup that fails counts as a missing
// attribute, without a word, unless its exception must propagate (-1).
static int has_attr(PyObject *o, PyObject *name) {
#if PY_VERSION_HEX >= 0x030D0000
    int found = PyObject_HasAttrWithError(o, name);
    if (found > 0) return 1;
#else
    PyObject *value = PyObject_GetAttr(o, name);
    if (value) {
        Py_DECREF(value);
        return 1;
    }
#endif
    if (!PyErr_Occurred()) return 0;
    if (must_propagate()) return -1;
    PyErr_Clear();
    return 0;
}

Dtype number_kind(PyObject *o) {
    PyTypeObject *type = Py_TYPE(o);
    if (type == &PyFloat_Type) return DOUBLE;
    if (type == &PyLong_Type) return LONG;
    if (PyType_IsSubtype(type, &PyComplex_Type)) return COMPLEX;
    if (PyType_IsSubtype(type, &PyFloat_Type)) return DOUBLE;
    if (PyType_HasFeature(type, Py_TPFLAGS_LONG_SUBCLASS)) return LONG;
    static PyObject **const names[5] = {&index_str, &complex_str, &float_str, &int_str, &long_str};
    static const Dtype found[5] = {LONG, COMPLEX, DOUBLE, LONG, LONG};
    for (int i = 0; i < 5; ++i) {
        int has = has_attr(o, *names[i]);
        if (has < 0) return NONE;
        if (has) return found[i];
    }
    return NONE;
}

bool intern_number_names() {
    PyObject **const interned[5] = {&int_str, &long_str, &float_str, &complex_str, &index_str};
    const char *const names[5] = {"__int__", "__long__", "__float__", "__complex__", "__index__"};
    for (int i = 0; i < 5; ++i)
        if (!(*interned[i] = PyUnicode_InternFromString(names[i]))) return false;
    return true;
}
