// Pickling: an array reduces to (_reconstruct, (shape, format code,
// element bytes)), the bytes in this machine's own representation, which the
// format code names; _reconstruct reads that back.
#include "pickling.h"

#include <bit>
#include <cstring>

#include "construction.h"
#include "dtype_table.h"
#include "numbers.h"

// The format code of each element type on this machine.
static int format_by_dtype[3];

// The name of every code, 8 and above "unknown".
static const char *const format_names[9] = {
    "int32 little endian",   "int32 big endian",      "int64 little endian",
    "int64 big endian",      "float64 little endian", "float64 big endian",
    "complex128 little endian", "complex128 big endian", "unknown",
};

PyObject *Array_base::reconstruct;

static void fill_format_by_dtype() {
    const int big = std::endian::native == std::endian::big;
    format_by_dtype[LONG] = (sizeof(long) == 8 ? 2 : 0) + big;
    format_by_dtype[DOUBLE] = 4 + big;
    format_by_dtype[COMPLEX] = 6 + big;
}

template <typename T>
PyObject *reduce(PyObject *self, PyObject *) {
    size_t *shape;
    int ndim = ndim_shape(self, &shape);
    Ref shape_tuple(PyTuple_New(ndim));
    if (!shape_tuple) return nullptr;
    for (int d = 0; d < ndim; ++d) {
        PyObject *length = PyLong_FromSize_t(shape[d]);
        if (!length) return nullptr;
        PyTuple_SET_ITEM(shape_tuple.get(), d, length);
    }
    Ref format(PyLong_FromLong(format_by_dtype[Dtype_of<T>::value]));
    if (!format) return nullptr;
    Ref data(PyBytes_FromStringAndSize(reinterpret_cast<const char *>(data_of<T>(self)),
                                       Py_ssize_t(calc_size(ndim, shape) * sizeof(T))));
    if (!data) return nullptr;
    PyObject *args = PyTuple_New(3);
    if (!args) return nullptr;
    PyTuple_SET_ITEM(args, 0, shape_tuple.release());
    PyTuple_SET_ITEM(args, 1, format.release());
    PyTuple_SET_ITEM(args, 2, data.release());
    PyObject *reduction = PyTuple_New(2);
    if (!reduction) {
        Py_DECREF(args);
        return nullptr;
    }
    PyTuple_SET_ITEM(reduction, 0, Py_NewRef(Array_base::reconstruct));
    PyTuple_SET_ITEM(reduction, 1, args);
    return reduction;
}

template <typename T>
static PyObject *reconstruct_elements(int ndim, const size_t *shape, const char *data, Py_ssize_t nbytes) {
    size_t size;
    if (!checked_size(ndim, shape, &size)) return nullptr;
    // The length is checked before allocating, so that a forged pickle with a
    // huge shape and little data asks for no memory.
    if (size > size_t(PY_SSIZE_T_MAX) / sizeof(T) || size_t(nbytes) != size * sizeof(T)) {
        PyErr_SetString(PyExc_ValueError, "Data length mismatch during pebblenum unpickling.");
        return nullptr;
    }
    PyObject *result = Array<T>::make(ndim, shape, &size);
    if (!result) return nullptr;
    std::memcpy(static_cast<void *>(data_of<T>(result)), data, size * sizeof(T));
    return result;
}

static constexpr auto reconstruct_dtable = dtype_table([]<typename T>() { return reconstruct_elements<T>; });

// ---------------------------------------------------------------------------
// Unpickling

// The shape of a pickle, a tuple of small non-negative ints, is read in
// place; any other goes to the general reader, which also reports errors.
static int pickled_shape(PyObject *obj, size_t *shape) {
    if (PyTuple_CheckExact(obj) && PyTuple_GET_SIZE(obj) <= max_ndim) {
        const int ndim = int(PyTuple_GET_SIZE(obj));
        int d = 0;
        for (; d < ndim; ++d) {
            long n;
            if (!read_small_int(PyTuple_GET_ITEM(obj, d), &n) || n < 0) break;
            shape[d] = size_t(n);
        }
        if (d == ndim) return ndim;
    }
    return load_index_seq_as_ulong(obj, shape, max_ndim, "Negative dimensions are not allowed.");
}

// _reconstruct(shape, format, data): accepts only the format code of one of
// this machine's element types, and refuses any other by its name.
PyObject *reconstruct(PyObject *, PyObject *args) {
    PyObject *shape_obj;
    int format;
    const char *data;
    Py_ssize_t nbytes;
    // What pickles hold, a small int and bytes, is read directly; the parser
    // takes anything else, and reports what is wrong.
    long code;
    PyObject *bytes = PyTuple_GET_SIZE(args) == 3 ? PyTuple_GET_ITEM(args, 2) : nullptr;
    if (bytes && PyBytes_CheckExact(bytes) && read_small_int(PyTuple_GET_ITEM(args, 1), &code)) {
        shape_obj = PyTuple_GET_ITEM(args, 0);
        format = int(code);
        data = PyBytes_AS_STRING(bytes);
        nbytes = PyBytes_GET_SIZE(bytes);
    } else if (!PyArg_ParseTuple(args, "Ois#", &shape_obj, &format, &data, &nbytes)) {
        return nullptr;
    }
    int dtype = LONG;
    while (dtype < NONE && format_by_dtype[dtype] != format) ++dtype;
    if (dtype == NONE) {
        unsigned code = unsigned(format);
        PyErr_Format(PyExc_TypeError, "Cannot unpickle %s.", format_names[code < 8 ? code : 8]);
        return nullptr;
    }
    size_t shape[max_ndim];
    int ndim = pickled_shape(shape_obj, shape);
    if (ndim < 0) return nullptr;
    return reconstruct_dtable[dtype](ndim, shape, data, nbytes);
}

bool init_pickling(PyObject *module) {
    fill_format_by_dtype();
    Array_base::reconstruct = PyObject_GetAttrString(module, "_reconstruct");
    return Array_base::reconstruct != nullptr;
}

#define PICKLING_OF(T) INSTANTIATE(reduce<T>)
FOR_EACH_ELEMENT_TYPE(PICKLING_OF)
#undef PICKLING_OF
