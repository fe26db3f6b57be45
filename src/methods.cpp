// The everyday array methods and attributes: dtype, ndim, size, shape,
// tolist, astype, reshape, ravel, flatten, transpose and T, conjugate, real
// and imag, int(), float() and complex() of a 0-d array, and __array__ for
// NumPy.  Every result is a new array, or the array itself where nothing
// would change; __array__ gives NumPy's.
#include "methods.h"

#include "arithmetic.h"
#include "construction.h"
#include "dtype_table.h"
#include "functions.h"
#include "indexing.h"
#include "walk.h"

// ---------------------------------------------------------------------------
// tolist: nested lists of Python numbers

template <typename T>
static PyObject *list_of_numbers(const T *x, size_t n) {
    PyObject *list = PyList_New(Py_ssize_t(n));
    if (!list) return nullptr;
    PyObject **items = reinterpret_cast<PyListObject *>(list)->ob_item;
    for (size_t i = 0; i < n; ++i) {
        if (!(items[i] = to_python(x[i]))) {
            Py_DECREF(list);
            return nullptr;
        }
    }
    return list;
}

// The rows of *x on, whose pointer moves past them.
template <typename T>
static PyObject *nested_list(const T **x, int ndim, const size_t *shape) {
    if (ndim == 1) {
        PyObject *list = list_of_numbers(*x, shape[0]);
        *x += shape[0];
        return list;
    }
    PyObject *list = PyList_New(Py_ssize_t(shape[0]));
    if (!list) return nullptr;
    for (size_t i = 0; i < shape[0]; ++i) {
        PyObject *item = nested_list(x, ndim - 1, shape + 1);
        if (!item) {
            Py_DECREF(list);
            return nullptr;
        }
        PyList_SET_ITEM(list, Py_ssize_t(i), item);
    }
    return list;
}

template <typename T>
PyObject *tolist(PyObject *self, PyObject *) {
    size_t *shape;
    const int ndim = ndim_shape(self, &shape);
    const T *x = data_of<T>(self);
    if (ndim == 0) return to_python(*x);
    if (ndim == 1) return list_of_numbers(x, shape[0]);
    return nested_list(&x, ndim, shape);
}

// ---------------------------------------------------------------------------
// astype: what array(a, dtype) gives

PyObject *astype(PyObject *self, PyObject *dtype_obj) {
    Dtype dtype;
    if (!dtype_converter(dtype_obj, &dtype)) return nullptr;
    return array_from_arraylike(self, &dtype, LONG, false);
}

// ---------------------------------------------------------------------------
// reshape, ravel, flatten: the same elements in another shape

static bool cannot_reshape(size_t size, int ndim, const long *values) {
    Ref shape(PyTuple_New(ndim));
    for (int d = 0; shape && d < ndim; ++d) {
        PyObject *n = PyLong_FromLong(values[d]);
        if (!n) return false;
        PyTuple_SET_ITEM(shape.get(), d, n);
    }
    if (shape) PyErr_Format(PyExc_ValueError, "Cannot reshape array of size %zu into shape %R.", size, shape.get());
    return false;
}

// The shape of size elements that values name, with at most one -1 for the
// length that the others leave.
static bool reshaped(size_t size, int ndim, const long *values, size_t *shape) {
    int unknown = -1;
    for (int d = 0; d < ndim; ++d) {
        if (values[d] == -1 && unknown < 0) {
            unknown = d;
            shape[d] = 1;
        } else if (values[d] == -1) {
            PyErr_SetString(PyExc_ValueError, "Can only specify one unknown dimension.");
            return false;
        } else if (values[d] < 0) {
            PyErr_SetString(PyExc_ValueError, "Negative dimensions are not allowed.");
            return false;
        } else {
            shape[d] = size_t(values[d]);
        }
    }
    size_t known;
    if (!checked_size(ndim, shape, &known)) return false;
    if (unknown >= 0) {
        // As NumPy: beside a zero length, -1 names no length, even of no elements.
        if (known == 0 || size % known != 0) return cannot_reshape(size, ndim, values);
        shape[unknown] = size / known;
    } else if (known != size) {
        return cannot_reshape(size, ndim, values);
    }
    return true;
}

template <typename T>
static PyObject *copy_with_shape(PyObject *self, int ndim, const size_t *shape) {
    size_t size;
    PyObject *result = Array<T>::make(ndim, shape, &size);
    if (!result) return nullptr;
    std::memcpy(static_cast<void *>(data_of<T>(result)), data_of<T>(self), size * sizeof(T));
    return result;
}

// reshape(shape) or reshape(n, m, ...), as NumPy takes it.
template <typename T>
PyObject *reshape(PyObject *self, PyObject *args) {
    const Py_ssize_t nargs = PyTuple_GET_SIZE(args);
    if (nargs == 0) {
        PyErr_SetString(PyExc_TypeError, "reshape() takes exactly 1 argument (0 given)");
        return nullptr;
    }
    long values[max_ndim];
    const int new_ndim = load_index_seq_as_long(nargs == 1 ? PyTuple_GET_ITEM(args, 0) : args, values, max_ndim);
    if (new_ndim < 0) return nullptr;
    size_t *shape;
    const int ndim = ndim_shape(self, &shape);
    const size_t size = calc_size(ndim, shape);
    size_t new_shape[max_ndim];
    if (!reshaped(size, new_ndim, values, new_shape)) return nullptr;
    return copy_with_shape<T>(self, new_ndim, new_shape);
}

template <typename T>
PyObject *flatten(PyObject *self, PyObject *) {
    size_t *shape;
    const int ndim = ndim_shape(self, &shape);
    const size_t size = calc_size(ndim, shape);
    return copy_with_shape<T>(self, 1, &size);
}

// A vector is its own ravel, as a NumPy view of it would hold the same.
template <typename T>
PyObject *ravel(PyObject *self, PyObject *) {
    if (is_vector(self)) return Py_NewRef(self);
    return flatten<T>(self, nullptr);
}

// ---------------------------------------------------------------------------
// The attributes T, real and imag

PyObject *get_transpose(PyObject *self, void *) {
    return transpose_dtable[dtype_of_array(self)](self, nullptr);
}

// The real (part 0) or imaginary (part 1) parts of a complex array.
static PyObject *complex_part(PyObject *self, int part) {
    size_t size;
    PyObject *result = Array<double>::make_like(self, &size);
    if (!result) return nullptr;
    const double *x = reinterpret_cast<const double *>(data_of<Complex>(self)) + part;
    double *__restrict out = data_of<double>(result);
    for (size_t i = 0; i < size; ++i) out[i] = x[2 * i];
    return result;
}

template <typename T>
static PyObject *zeros_like(PyObject *self) {
    size_t size;
    PyObject *result = Array<T>::make_like(self, &size);
    if (!result) return nullptr;
    fill_elements(data_of<T>(result), size, T(0));
    return result;
}

PyObject *get_real(PyObject *self, void *) {
    if (dtype_of_array(self) == COMPLEX) return complex_part(self, 0);
    return Py_NewRef(self);
}

PyObject *get_imag(PyObject *self, void *) {
    switch (dtype_of_array(self)) {
    case LONG: return zeros_like<long>(self);
    case DOUBLE: return zeros_like<double>(self);
    default: return complex_part(self, 1);
    }
}

// ---------------------------------------------------------------------------
// __array__: the elements as a NumPy array, for code that asks for the method

// numpy.asarray of a memoryview of the array: read-only and sharing its
// memory, as NumPy's own reading of the buffer gives, unless dtype asks for a
// conversion or copy for a copy (copy=False where a copy is needed raises
// ValueError).  Going through the memoryview, never the array, NumPy cannot
// call back here.  NumPy is imported only now; without it the ImportError
// propagates.
PyObject *to_numpy(PyObject *self, PyObject *args, PyObject *kwargs) {
    static const char *keywords[] = {"dtype", "copy", nullptr};
    PyObject *dtype = Py_None, *copy = Py_None;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|O$O:__array__", const_cast<char **>(keywords), &dtype, &copy))
        return nullptr;
    Ref numpy(PyImport_ImportModule("numpy"));
    if (!numpy) return nullptr;
    Ref asarray(PyObject_GetAttrString(numpy.get(), "asarray"));
    if (!asarray) return nullptr;
    Ref view(PyMemoryView_FromObject(self));
    if (!view) return nullptr;
    Ref options(Py_BuildValue("{sOsO}", "dtype", dtype, "copy", copy));
    if (!options) return nullptr;
    Ref positional(PyTuple_Pack(1, view.get()));
    if (!positional) return nullptr;
    return PyObject_Call(asarray.get(), positional.get(), options.get());
}

// ---------------------------------------------------------------------------
// Attributes and size query

PyObject *get_dtype_py(PyObject *self, void *) {
    static PyTypeObject *const dtypes[3] = {&PyLong_Type, &PyFloat_Type, &PyComplex_Type};
    return Py_NewRef(reinterpret_cast<PyObject *>(dtypes[dtype_of_array(self)]));
}

PyObject *get_ndim(PyObject *self, void *) {
    return PyLong_FromLong(reinterpret_cast<Array_base *>(self)->ndim());
}

// NumPy defers its binary operators to an operand of a higher priority that
// has the reflected slot: NumPy scalars and arrays on the left then give what
// Python numbers and lists there give.  Above NumPy's own array types (the
// masked array's is 15).
PyObject *get_array_priority(PyObject *, void *) { return PyFloat_FromDouble(100.0); }

PyObject *get_size(PyObject *self, void *) {
    size_t *shape;
    int ndim = ndim_shape(self, &shape);
    return PyLong_FromSize_t(calc_size(ndim, shape));
}

PyObject *get_shape(PyObject *self, void *) {
    size_t *shape;
    int ndim = ndim_shape(self, &shape);
    PyObject *result = Array<long>::make(1, size_t(ndim));
    if (!result) return nullptr;
    long *dst = data_of<long>(result);
    for (int d = 0; d < ndim; ++d) dst[d] = long(shape[d]);
    return result;
}

template <typename T>
PyObject *size_of(PyObject *self, PyObject *) {
    return PyLong_FromSsize_t(Py_ssize_t(reinterpret_cast<Array<T> *>(self)->object_size()));
}

// ---------------------------------------------------------------------------
// Conversion to Python numbers: int(), float() and complex() of a 0-d array
// convert its element as Python converts that number itself.

template <typename T>
static PyObject *to_number(PyObject *self, PyObject *(*convert)(PyObject *)) {
    if (reinterpret_cast<Array_base *>(self)->ndim() != 0) {
        PyErr_SetString(PyExc_TypeError, "Only 0-d arrays can be converted to Python scalars.");
        return nullptr;
    }
    PyObject *element = to_python(*data_of<T>(self));
    if (!element) return nullptr;
    PyObject *result = convert(element);
    Py_DECREF(element);
    return result;
}

static PyObject *complex_of(PyObject *x) {
    return PyObject_CallOneArg(reinterpret_cast<PyObject *>(&PyComplex_Type), x);
}

template <typename T>
PyObject *to_int(PyObject *self) {
    return to_number<T>(self, PyNumber_Long);
}

template <typename T>
PyObject *to_float(PyObject *self) {
    return to_number<T>(self, PyNumber_Float);
}

template <typename T>
PyObject *to_complex(PyObject *self, PyObject *) {
    return to_number<T>(self, complex_of);
}

#define NUMBER_CONVERSIONS_OF(T) INSTANTIATE(to_complex<T>) INSTANTIATE(to_int<T>) INSTANTIATE(to_float<T>)
FOR_EACH_ELEMENT_TYPE(NUMBER_CONVERSIONS_OF)
#undef NUMBER_CONVERSIONS_OF

// ---------------------------------------------------------------------------
// transpose and conjugate

// The common case of a matrix, its result written row by row.  The size of an
// existing array has passed the checks already.
template <typename T>
static PyObject *transpose_matrix(PyObject *self, size_t rows, size_t cols) {
    PyObject *result = Array<T>::make(2, rows * cols);
    if (!result) return nullptr;
    size_t *shape;
    ndim_shape(result, &shape);
    shape[0] = cols;
    shape[1] = rows;
    const T *src = data_of<T>(self);
    T *__restrict out = data_of<T>(result);
    for (size_t i = 0; i < cols; ++i)
        for (size_t j = 0; j < rows; ++j) *out++ = src[j * cols + i];
    return result;
}

template <typename T>
PyObject *transpose(PyObject *self, PyObject *) {
    size_t *shape;
    const int ndim = ndim_shape(self, &shape);
    if (ndim == 0) return Py_NewRef(self);
    if (ndim == 2) return transpose_matrix<T>(self, shape[0], shape[1]);
    size_t new_shape[max_ndim], step[max_ndim];
    for (int i = 0; i < ndim; ++i) new_shape[i] = shape[ndim - 1 - i];
    // The source stride of each output axis, then the step that also undoes
    // the run of the axis below it.  Negative steps wrap, as unsigned.
    step[0] = 1;
    for (int i = 1; i < ndim; ++i) step[i] = step[i - 1] * new_shape[i - 1];
    for (int i = 0; i < ndim - 1; ++i) step[i] -= new_shape[i + 1] * step[i + 1];
    size_t size;
    PyObject *result = Array<T>::make(ndim, new_shape, &size);
    if (!result || size == 0) return result;
    const T *src = data_of<T>(self);
    T *out = data_of<T>(result);
    size_t p = 0;
    const size_t *const hops[1] = {step};
    walk_hops<1>(ndim, new_shape, &p, hops, [&] {
        *out++ = src[p];
        return true;
    });
    return result;
}

const Dtype_table<PyCFunction> transpose_dtable = dtype_table([]<typename T>() { return transpose<T>; });

template <typename T>
PyObject *conjugate(PyObject *self, PyObject *) {
    return apply_unary_ufunc<Conjugate<T>>(self);
}

const char copy_doc[] = "copy($self, /)\n--\n\nReturn the array itself: arrays are immutable.";
const char item_doc[] =
    "item($self, /, *index)\n--\n\n"
    "Return an element as a Python number: the only one, the one at a flat index,\n"
    "or the one at an index of one integer per dimension.";

PyObject *copy_method(PyObject *self, PyObject *) { return Py_NewRef(self); }

// The position that index names among length elements (counting from the
// end where negative), or -1 with IndexError set; axis -1 for flat indices.
static long position_of(long index, size_t length, int axis) {
    const long at = index < 0 ? index + long(length) : index;
    if (at >= 0 && at < long(length)) return at;
    if (axis < 0) PyErr_Format(PyExc_IndexError, "Index %ld is out of bounds for size %zu.", index, length);
    else PyErr_Format(PyExc_IndexError, "Index %ld is out of bounds for axis %d with size %zu.", index, axis, length);
    return -1;
}

// item(): the only element; item(i): the element at flat index i; item(i, j,
// ...) or item((i, j, ...)): the element at one index per dimension.
template <typename T>
PyObject *item_method(PyObject *self, PyObject *const *args, Py_ssize_t nargs) {
    size_t *shape;
    const int ndim = ndim_shape(self, &shape);
    const size_t size = calc_size(ndim, shape);
    const T *x = data_of<T>(self);
    if (nargs == 0) {
        if (size == 1) return to_python(*x);
        PyErr_SetString(PyExc_ValueError, "Can only convert an array of size 1 to a Python scalar.");
        return nullptr;
    }
    long indices[max_ndim];
    int count = 0;
    if (nargs == 1 && PyTuple_Check(args[0])) {
        if ((count = load_index_seq_as_long(args[0], indices, max_ndim)) < 0) return nullptr;
    } else if (nargs == 1) {
        long flat;
        if (!read_index(args[0], &flat) || (flat = position_of(flat, size, -1)) < 0) return nullptr;
        return to_python(x[flat]);
    } else if (nargs > max_ndim) {
        count = max_ndim + 1;
    } else {
        for (; count < int(nargs); ++count)
            if (!read_index(args[count], &indices[count])) return nullptr;
    }
    if (count != ndim) return wrong_index_count(), nullptr;
    long flat = 0;
    for (int d = 0; d < ndim; ++d) {
        const long at = position_of(indices[d], shape[d], d);
        if (at < 0) return nullptr;
        flat = flat * long(shape[d]) + at;
    }
    return to_python(x[flat]);
}

#define METHODS_OF(T)                                                                                        \
    INSTANTIATE(tolist<T>)                                                                                   \
    INSTANTIATE(reshape<T>)                                                                                  \
    INSTANTIATE(ravel<T>)                                                                                    \
    INSTANTIATE(flatten<T>)                                                                                  \
    INSTANTIATE(size_of<T>)                                                                                  \
    INSTANTIATE(conjugate<T>)                                                                                \
    INSTANTIATE(item_method<T>)
FOR_EACH_ELEMENT_TYPE(METHODS_OF)
#undef METHODS_OF
