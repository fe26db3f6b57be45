// The array types: their names, type objects and slot tables, each slot
// filled by the file of its concern (see README.md in this folder).
#include "array.h"

#include <type_traits>

#include "arithmetic.h"
#include "buffers.h"
#include "comparison.h"
#include "dtype_table.h"
#include "functions.h"
#include "hashing.h"
#include "indexing.h"
#include "math_functions.h"
#include "methods.h"
#include "pickling.h"
#include "reductions.h"
#include "products.h"
#include "text.h"

// Indexed by Dtype, so the order must stay that of LONG, DOUBLE and COMPLEX (0, 1, 2). NONE is 3,
// one past the end, and has to be ruled out before a lookup.
const char *const dtype_names[3] = {"int", "float", "complex"};

// Python splits a static type's name at the last dot: the part before it becomes `__module__`, the
// rest `__name__`. These specializations stand ahead of the instantiation at the end, where pytype
// takes their addresses.
template <> const char Array<long>::pyname[] = "pebblenum.ndarray_int";
template <> const char Array<double>::pyname[] = "pebblenum.ndarray_float";
template <> const char Array<Complex>::pyname[] = "pebblenum.ndarray_complex";

// pow() with a modulus is left to the other operands, which refuse it too.
static PyObject *power_slot(PyObject *a, PyObject *b, PyObject *modulus) {
    // Python passes None as the modulus for `a ** b` and two-argument pow(), so only a real third
    // argument leaves here.
    if (modulus != Py_None) Py_RETURN_NOTIMPLEMENTED;
    return Binary_op<Power>::apply(a, b);
}

// The binary entries don't depend on T: Python calls a slot with the array on either side, so for
// `2 - a` the int comes first, and the shared function has to sort out both operands. Slots left
// out stay null: `a += b` falls back to nb_add and rebinds the name, and without nb_bool the truth
// of an array follows its length.
template <typename T>
PyNumberMethods Array<T>::as_number = {
    .nb_add = Binary_op<Add>::apply,
    .nb_subtract = Binary_op<Subtract>::apply,
    .nb_multiply = Binary_op<Multiply>::apply,
    .nb_remainder = Binary_op<Remainder>::apply,
    .nb_power = power_slot,
    .nb_negative = apply_unary_ufunc<Negative<T>>,
    .nb_positive = apply_unary_ufunc<Positive<T>>,
    .nb_absolute = apply_unary_ufunc<Absolute<T>>,
    .nb_int = to_int<T>,
    .nb_float = to_float<T>,
    .nb_floor_divide = Binary_op<Floor_divide>::apply,
    .nb_true_divide = Binary_op<True_divide>::apply,
    .nb_matrix_multiply = matrix_multiply,
};

// One table serves all three types, so each getter must cope with any element type. The null
// setters make assignment raise AttributeError.
static PyGetSetDef getset[] = {
    {"dtype", get_dtype_py, nullptr, nullptr, nullptr},
    {"ndim", get_ndim, nullptr, nullptr, nullptr},
    {"size", get_size, nullptr, nullptr, nullptr},
    {"shape", get_shape, nullptr, nullptr, nullptr},
    {"__array_priority__", get_array_priority, nullptr, nullptr, nullptr},
    {"T", get_transpose, nullptr, nullptr, nullptr},
    {"real", get_real, nullptr, nullptr, nullptr},
    {"imag", get_imag, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// The entry with the conditional name must stay last before the terminator: for long and double
// its null name ends the table, and a method added after it would vanish from those types. In the
// docs, Python takes the text up to the `--` line as the signature.
template <typename T>
PyMethodDef Array<T>::methods[] = {
    {"transpose", transpose<T>, METH_NOARGS,
     "transpose($self, /)\n--\n\nReturn a copy of the array with reversed order of dimensions."},
    FUNCTION_METHODS(T),
    {"conjugate", conjugate<T>, METH_NOARGS, "conjugate($self, /)\n--\n\nReturn the complex conjugate, elementwise."},
    {"tolist", tolist<T>, METH_NOARGS, "tolist($self, /)\n--\n\nReturn the elements as nested lists of Python numbers."},
    {"copy", copy_method, METH_NOARGS, copy_doc},
    {"item", vectorcall(item_method<T>), METH_FASTCALL, item_doc},
    {"astype", astype, METH_O, "astype($self, dtype, /)\n--\n\nReturn the array with the given element type, as array(a, dtype)."},
    {"reshape", reshape<T>, METH_VARARGS,
     "reshape($self, /, *shape)\n--\n\nReturn the elements in row-major order in a new shape, given as one\n"
     "sequence or as lengths; one length may be -1."},
    {"ravel", ravel<T>, METH_NOARGS, "ravel($self, /)\n--\n\nReturn the 1-d array of the elements in row-major order."},
    {"flatten", flatten<T>, METH_NOARGS, "flatten($self, /)\n--\n\nReturn the 1-d array of the elements in row-major order."},
    {"__sizeof__", size_of<T>, METH_NOARGS, "__sizeof__($self, /)\n--\n\nSize of the array in memory, in bytes."},
    {"__reduce__", reduce<T>, METH_NOARGS, "__reduce__($self, /)\n--\n\nHelper for pickle."},
    {"round", vectorcall(round_method<T>), METH_FASTCALL,
     std::is_same_v<T, Complex> ? complex_round_method_doc : round_method_doc},
    {"__round__", vectorcall(round_method<T>), METH_FASTCALL,
     std::is_same_v<T, Complex> ? complex_dunder_round_doc : dunder_round_doc},
    {"__format__", format_method, METH_O, format_method_doc},
    // NumPy reads the buffer; __array__ is for code that asks for the method
    // (NumPy's stubs among it).
    {"__array__", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(to_numpy)), METH_VARARGS | METH_KEYWORDS,
     "__array__($self, /, dtype=None, *, copy=None)\n--\n\n"
     "Return the elements as a NumPy array, read-only and sharing their memory\n"
     "unless dtype needs a conversion or copy is true."},
    // ndarray_float[Literal[1]] in an annotation, as list[int].
    {"__class_getitem__", Py_GenericAlias, METH_O | METH_CLASS,
     "__class_getitem__($cls, item, /)\n--\n\nThe array type of a number of dimensions, for annotations."},
    // complex() of a real array takes its float(); that of a complex array
    // needs the method, which for the other types ends the table instead.
    {std::is_same_v<T, Complex> ? "__complex__" : nullptr, to_complex<T>, METH_NOARGS,
     "__complex__($self, /)\n--\n\nThe element of a zero-dimensional array as a complex."},
    {nullptr, nullptr, 0, nullptr},
};

// PySequence_GetItem adds the length once to a negative index before calling sq_item: with length
// 5, -1 arrives as 4 and -7 as -2.
template <typename T>
PySequenceMethods Array<T>::as_sequence = {.sq_length = len, .sq_item = seq_getitem<T>};

// `a[key]` tries this table before sq_item, so getitem receives the key object as written,
// negative indices included.
template <typename T>
PyMappingMethods Array<T>::as_mapping = {.mp_length = len, .mp_subscript = getitem<T>};

// No release function is needed: getbuffer allocates nothing, and the reference it puts in
// view->obj keeps the array alive until PyBuffer_Release drops it.
template <typename T>
PyBufferProcs Array<T>::as_buffer = {.bf_getbuffer = getbuffer<T>};

// The head macro brings its own trailing comma. Basic size plus ob_size items gives the true size
// only for vectors, since ob_size is otherwise a negative shape code: a 2 by 3 float array stores
// -2 but takes 6 element slots and 2 shape slots.
template <typename T>
PyTypeObject Array<T>::pytype = {
    .ob_base = PyVarObject_HEAD_INIT(&PyType_Type, 0)
    .tp_name = Array<T>::pyname,
    .tp_basicsize = sizeof(Array_base),
    .tp_itemsize = sizeof(T),
    .tp_dealloc = array_dealloc<T>,
    .tp_repr = repr<T>,
    .tp_as_number = &Array<T>::as_number,
    .tp_as_sequence = &Array<T>::as_sequence,
    .tp_as_mapping = &Array<T>::as_mapping,
    .tp_hash = hash<T>,
    .tp_str = str<T>,
    .tp_getattro = PyObject_GenericGetAttr,
    .tp_as_buffer = &Array<T>::as_buffer,
    .tp_richcompare = richcompare<T>,
    .tp_iter = iterate<T>,
    .tp_methods = Array<T>::methods,
    .tp_getset = getset,
    .tp_free = array_free<T>,
};

// Explicit instantiation emits only members already defined at this point, so it must stay below
// the tables. Other sources rely on it, as the header declares the type objects extern.
#define ARRAY_TYPE_OF(T) template struct Array<T>;
FOR_EACH_ELEMENT_TYPE(ARRAY_TYPE_OF)
#undef ARRAY_TYPE_OF
