// Module initialisation: the types readied, the module made and filled.
#include "construction.h"
#include "functions.h"
#include "indexing.h"
#include "linalg.h"
#include "memory.h"
#include "numbers.h"
#include "pickling.h"
#include "reductions.h"
#include "vector_units.h"

// Importing the extension runs PyInit_pebblenum, which readies the static array types, creates the
// module from this definition and then fills it with functions, types, constants and a linalg
// part. The helpers above it build single attribute values and return null on failure, which
// add_object turns into a failed import. The order matters: the name list is read back from the
// module, so the functions must be in it first.
static PyModuleDef moduledef = {
    .m_base = PyModuleDef_HEAD_INIT,
    .m_name = "pebblenum",
    .m_doc = pebblenum_doc,
    .m_size = -1,
    .m_methods = functions,
};

// Takes over the caller's reference to value whatever the outcome. PyModule_AddObject steals it
// only on success, hence the release on failure. A null value counts as failure, so a creating
// call can be passed in directly.
static int add_object(PyObject *module, const char *name, PyObject *value) {
    if (!value) return -1;
    if (PyModule_AddObject(module, name, value) < 0) {
        Py_DECREF(value);
        return -1;
    }
    return 0;
}

// Builds __all__ from functions and reduction_functions, skipping names with a leading underscore.
// Those in builtin_named_functions are not listed, so a star import does not bind them.
static PyObject *public_names(PyObject *module) {
    PyObject *names = PyList_New(0);
    for (PyMethodDef *table : {functions, reduction_functions})
        for (PyMethodDef *f = table; names && f->ml_name; ++f) {
            if (f->ml_name[0] == '_') continue;
            Ref function(PyObject_GetAttrString(module, f->ml_name));
            Ref name(function ? PyObject_GetAttrString(function.get(), "__name__") : nullptr);
            // Clearing names ends both loops through their shared condition, and null is returned.
            if (!name || PyList_Append(names, name.get()) < 0) Py_CLEAR(names);
        }
    return names;
}

// "Any array" for annotations and isinstance: the union of the three types,
// which leaves each type's bases and method resolution order as they are.
static PyObject *any_array_type(PyTypeObject *const types[3]) {
    Ref real(PyNumber_Or(reinterpret_cast<PyObject *>(types[0]), reinterpret_cast<PyObject *>(types[1])));
    return real ? PyNumber_Or(real.get(), reinterpret_cast<PyObject *>(types[2])) : nullptr;
}

// Maps Python's int, float and complex to the bytes of one element; where long has 64 bits, that
// gives 8, 8 and 16.
static PyObject *dtype_sizes() {
    PyObject *sizes = PyDict_New();
    PyTypeObject *const types[3] = {&PyLong_Type, &PyFloat_Type, &PyComplex_Type};
    const size_t itemsizes[3] = {sizeof(long), sizeof(double), sizeof(Complex)};
    for (int i = 0; sizes && i < 3; ++i) {
        Ref size(PyLong_FromSize_t(itemsizes[i]));
        // PyDict_SetItem takes its own references, so size still releases the one it holds.
        if (!size || PyDict_SetItem(sizes, reinterpret_cast<PyObject *>(types[i]), size.get()) < 0)
            Py_CLEAR(sizes);
    }
    return sizes;
}

PyMODINIT_FUNC PyInit_pebblenum() {
    if (!choose_vector_unit()) return nullptr;
    PyTypeObject *const types[3] = {&Array<long>::pytype, &Array<double>::pytype, &Array<Complex>::pytype};
    for (PyTypeObject *type : types)
        if (PyType_Ready(type) < 0) return nullptr;
    if (!ready_iterator_types()) return nullptr;
    Ref module(PyModule_Create2(&moduledef, 1013));
    if (!module) return nullptr;
#ifdef Py_GIL_DISABLED
    // Safe without the GIL: the free-threaded interpreter keeps it off.  (The
    // declaration of a module made in one phase, as this one is.)
    if (PyUnstable_Module_SetGIL(module.get(), Py_MOD_GIL_NOT_USED) < 0) return nullptr;
#endif
    if (!open_free_lists()) return nullptr;
    // Borrowed: the Ref keeps ownership, so every early return below drops the half-filled module.
    PyObject *m = module.get();
    if (!init_pickling(m)) return nullptr;
    const char *const type_names[3] = {"ndarray_int", "ndarray_float", "ndarray_complex"};
    if (add_object(m, "__version__", PyUnicode_FromString("1.2.5")) < 0) return nullptr;
    if (PyModule_AddFunctions(m, reduction_functions) < 0 || PyModule_AddFunctions(m, builtin_named_functions) < 0)
        return nullptr;
    if (add_object(m, "__all__", public_names(m)) < 0) return nullptr;
    // The types are static and add_object consumes a reference, so each is given a new one.
    for (int i = 0; i < 3; ++i)
        if (add_object(m, type_names[i], Py_NewRef(reinterpret_cast<PyObject *>(types[i]))) < 0) return nullptr;
    if (add_object(m, "ndarray", any_array_type(types)) < 0) return nullptr;
    if (add_object(m, "dtype_size", dtype_sizes()) < 0) return nullptr;
    if (add_object(m, "_vector_unit", PyUnicode_FromString(vector_unit_names[unit_in_use])) < 0) return nullptr;
    if (add_linalg_module(m) < 0) return nullptr;
    if (!intern_number_names()) return nullptr;
    return module.release();
}
