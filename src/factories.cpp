// Arrays made from ranges and fill values, and arrays joined from others.
#include "factories.h"

#include <cmath>

#include "construction.h"
#include "dtype_table.h"
#include "functions.h"
#include "numbers.h"
#include "reductions.h"

const char arange_doc[] =
    "arange($module, start, stop=None, step=None, dtype=None, /)\n--\n\n"
    "Return evenly spaced values within [start, stop), step apart.\n\n"
    "With one argument, or stop None, the range starts at 0 and ends before\n"
    "start.  The element type is int if every argument is an int, else float\n"
    "(complex if one is complex), unless dtype gives it; the length is\n"
    "ceil((stop - start) / step), as in NumPy.";
const char linspace_doc[] =
    "linspace($module, start, stop, num=50, endpoint=True, retstep=False, dtype=None, /)\n--\n\n"
    "Return num evenly spaced values from start to stop, stop included if\n"
    "endpoint is true; with retstep, the tuple (values, step).  The values are\n"
    "NumPy's, bit for bit.";
const char full_doc[] =
    "full($module, shape, fill_value, dtype=None, /)\n--\n\n"
    "Return an array of the given shape filled with fill_value, a number, whose\n"
    "type is the element type unless dtype gives it.";
const char concatenate_doc[] =
    "concatenate($module, arrays, axis=0, /)\n--\n\n"
    "Join a sequence of arrays along an existing axis; with axis None, their\n"
    "elements, flattened, into one vector.";
const char stack_doc[] =
    "stack($module, arrays, axis=0, /)\n--\n\n"
    "Join a sequence of arrays of one shape along a new axis.";

FUNCTION_NAME(arange);
FUNCTION_NAME(linspace);
FUNCTION_NAME(full);
FUNCTION_NAME(concatenate);
FUNCTION_NAME(stack);

// ---------------------------------------------------------------------------
// Number arguments

// A number of element type dtype: an int's value in i, any other's in z.
struct Number {
    Dtype dtype;
    long i;
    Complex z;
};

// Any number or 0-d array-like, read as pebblenum.array reads it.
static bool read_number_argument(PyObject *o, Number *out) {
    if (read_small_int(o, &out->i)) {
        out->dtype = LONG;
        return true;
    }
    if (PyFloat_CheckExact(o)) {
        *out = {DOUBLE, 0, Complex(PyFloat_AS_DOUBLE(o), 0.0)};
        return true;
    }
    if (PyLong_Check(o)) {
        out->dtype = LONG;
        out->i = PyLong_AsLong(o);
        return !(out->i == -1 && PyErr_Occurred());
    }
    Dtype dtype = NONE;
    Ref a(array_from_arraylike(o, &dtype, LONG, false));
    if (!a) return false;
    if (!is_zero_dim(a.get())) {
        PyErr_SetString(PyExc_TypeError, "Expecting a number.");
        return false;
    }
    out->dtype = dtype;
    if (dtype == LONG) out->i = *data_of<long>(a.get());
    else if (dtype == DOUBLE) out->z = Complex(*data_of<double>(a.get()), 0.0);
    else out->z = *data_of<Complex>(a.get());
    return true;
}

// The number as an element of type T, which is at least as wide unless it
// is long: floats then truncate toward zero, as conversions of arrays do.
template <typename T>
static T number_as(const Number &x) {
    if (x.dtype == LONG) return cast_element<T>(x.i);
    if constexpr (is_complex<T>) return x.z;
    else return cast_element<T>(x.z.real());
}

// The element type that dtype names, or none given (None): NONE.
static bool optional_element_type(PyObject *const *args, Py_ssize_t nargs, Py_ssize_t at, Dtype *dtype) {
    *dtype = NONE;
    return nargs <= at || args[at] == Py_None || dtype_converter(args[at], dtype);
}

// The type of the elements: the one requested, into which complex numbers
// are never narrowed, or the one found.
static bool element_type(Dtype requested, Dtype found, Dtype *out) {
    if (requested != NONE && requested < found && found == COMPLEX) {
        PyErr_Format(PyExc_TypeError, "Cannot convert %s to %s.", dtype_names[found], dtype_names[requested]);
        return false;
    }
    *out = requested != NONE ? requested : found;
    return true;
}

// ---------------------------------------------------------------------------
// arange

// ceil(q) as a length: none when negative, refused when NaN or too large.
static bool ceiling_length(double q, size_t *n) {
    q = std::ceil(q);
    if (std::isnan(q)) {
        PyErr_SetString(PyExc_ValueError, "arange: cannot compute length");
        return false;
    }
    if (q >= 9223372036854775808.0) {
        PyErr_SetString(PyExc_ValueError, "Array would be too big.");
        return false;
    }
    *n = q > 0 ? size_t(q) : 0;
    return true;
}

// Python's true division of two objects made by make from a and b, as a
// complex number; what Python raises (a division by zero) propagates.
template <typename U>
static bool python_quotient(U a, U b, Complex *q) {
    Ref x(to_python(a)), y(x ? to_python(b) : nullptr);
    Ref quotient(y ? PyNumber_TrueDivide(x.get(), y.get()) : nullptr);
    if (!quotient) return false;
    const Py_complex z = PyComplex_AsCComplex(quotient.get());
    if (z.real == -1.0 && PyErr_Occurred()) return false;
    *q = Complex(z.real, z.imag);
    return true;
}

static PyObject *division_by_zero(const char *message) {
    PyErr_SetString(PyExc_ZeroDivisionError, message);
    return nullptr;
}

// NumPy's length: a zero step refused as Python refuses it, none when stop
// equals start, else the ceiling of (stop - start) / step as Python divides,
// and for complex numbers the smaller of those of the parts.
static bool range_length(const Number &start, const Number &stop, const Number &step, Dtype found, size_t *n) {
    *n = 0;
    if (found == LONG) {
        if (step.i == 0) return division_by_zero("division by zero");
        const __int128 difference = __int128(stop.i) - start.i;
        if (difference == 0) return true;
        constexpr __int128 exact = __int128(1) << 53;  // below, both convert to double exactly
        if (difference <= exact && difference >= -exact && step.i <= exact && step.i >= -exact) [[likely]]
            return ceiling_length(double(difference) / double(step.i), n);
        // Python's division of ints is correctly rounded; the length follows it.
        Ref a(PyLong_FromLong(stop.i)), b(a ? PyLong_FromLong(start.i) : nullptr);
        Ref d(b ? PyNumber_Subtract(a.get(), b.get()) : nullptr);
        Ref s(d ? PyLong_FromLong(step.i) : nullptr);
        Ref q(s ? PyNumber_TrueDivide(d.get(), s.get()) : nullptr);
        if (!q) return false;
        return ceiling_length(PyFloat_AS_DOUBLE(q.get()), n);
    }
    if (found == DOUBLE) {
        if (number_as<double>(step) == 0) return division_by_zero("float division by zero");
        const double difference = number_as<double>(stop) - number_as<double>(start);
        if (difference == 0) return true;
        const double q = difference / number_as<double>(step);
        // A quotient that underflows, or a step that is infinite, still
        // gives the first value when it goes the right way.
        if (q == 0) {
            *n = std::signbit(q) ? 0 : 1;
            return true;
        }
        return ceiling_length(q, n);
    }
    const Complex difference = number_as<Complex>(stop) - number_as<Complex>(start);
    Complex q;
    if (!python_quotient(difference, number_as<Complex>(step), &q)) return false;
    if (difference == Complex(0.0)) return true;
    size_t real_length, imag_length;
    if (!ceiling_length(q.real(), &real_length) || !ceiling_length(q.imag(), &imag_length)) return false;
    *n = real_length < imag_length ? real_length : imag_length;
    return true;
}

// start + step in the element type found.
static Number second_value(const Number &start, const Number &step, Dtype found) {
    if (found == LONG) return {LONG, long((unsigned long)start.i + (unsigned long)step.i), Complex()};
    if (found == DOUBLE) return {DOUBLE, 0, Complex(number_as<double>(start) + number_as<double>(step), 0.0)};
    return {COMPLEX, 0, number_as<Complex>(start) + number_as<Complex>(step)};
}

// As NumPy fills a range: the first two values converted, and element i
// the first plus i times their difference, each part of a complex number on
// its own; ints wrap.
template <typename T>
static PyObject *range_of(size_t n, const Number &first, const Number &second) {
    const size_t shape[1] = {n};
    PyObject *result = Array<T>::make(1, shape, nullptr);
    if (!result || n == 0) return result;
    T *x = data_of<T>(result);
    const T x0 = number_as<T>(first);
    x[0] = x0;
    if (n == 1) return result;
    const T x1 = number_as<T>(second);
    x[1] = x1;
    if constexpr (std::is_same_v<T, long>) {
        const unsigned long delta = (unsigned long)x1 - (unsigned long)x0;
        for (size_t i = 2; i < n; ++i) x[i] = long((unsigned long)x0 + i * delta);
    } else if constexpr (std::is_same_v<T, double>) {
        const double delta = x1 - x0;
        for (size_t i = 2; i < n; ++i) x[i] = x0 + double(i) * delta;
    } else {
        const double dr = x1.real() - x0.real(), di = x1.imag() - x0.imag();
        for (size_t i = 2; i < n; ++i) x[i] = T(x0.real() + double(i) * dr, x0.imag() + double(i) * di);
    }
    return result;
}

static constexpr auto range_dtable = dtype_table([]<typename T>() { return range_of<T>; });

PyObject *arange(PyObject *, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    if (!accepted<arange_name, 1, 4>(nargs, kwnames)) return nullptr;
    Number start = {LONG, 0, Complex()}, stop, step = {LONG, 1, Complex()};
    const bool stop_given = nargs > 1 && args[1] != Py_None;
    const bool step_given = nargs > 2 && args[2] != Py_None;
    if (!read_number_argument(args[0], stop_given ? &start : &stop)) return nullptr;
    if (stop_given && !read_number_argument(args[1], &stop)) return nullptr;
    if (step_given && !read_number_argument(args[2], &step)) return nullptr;
    Dtype requested, dtype;
    if (!optional_element_type(args, nargs, 3, &requested)) return nullptr;
    Dtype found = start.dtype > stop.dtype ? start.dtype : stop.dtype;
    if (found == COMPLEX && !step_given) {
        PyErr_SetString(PyExc_ValueError,
                        "arange: step must be specified when start or stop is complex; use linspace to "
                        "generate evenly spaced complex values.");
        return nullptr;
    }
    if (step.dtype > found) found = step.dtype;
    if (!element_type(requested, found, &dtype)) return nullptr;
    size_t n;
    if (!range_length(start, stop, step, found, &n)) return nullptr;
    const Number second = n > 1 ? second_value(start, step, found) : start;
    return range_dtable[dtype](n, start, second);
}

// ---------------------------------------------------------------------------
// linspace, by NumPy's steps: its float arithmetic, and for complex numbers
// its complex multiplication and division (by a real number made complex).

static inline double times(double i, double s) { return i * s; }
static inline Complex times(double i, Complex s) {
    return Complex(i * s.real() - 0.0 * s.imag(), i * s.imag() + 0.0 * s.real());
}
static inline Complex times(Complex a, Complex b) {
    return Complex(a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real());
}

static inline double over(double a, double div) { return a / div; }
static inline Complex over(Complex a, double div) {
    const double ratio = 0.0 / div, scale = 1.0 / (div + 0.0 * ratio);
    return Complex((a.real() + a.imag() * ratio) * scale, (a.imag() - a.real() * ratio) * scale);
}

// A value computed as U stored as T: an integer type takes its floor.
template <typename T, typename U>
static inline T stored(U y) {
    if constexpr (std::is_same_v<T, long>) return truncate_to_long(std::floor(y));
    else return cast_element<T>(y);
}

template <typename T, typename U>
static PyObject *spaced(size_t num, const Number &first, const Number &last, bool endpoint, U *step) {
    const size_t shape[1] = {num};
    PyObject *result = Array<T>::make(1, shape, nullptr);
    if (!result) return nullptr;
    T *y = data_of<T>(result);
    const U start = number_as<U>(first), stop = number_as<U>(last);
    const size_t div = endpoint && num > 0 ? num - 1 : num;
    // Equal ends, infinities too, are no distance apart.
    const U delta = start == stop ? U(0) : stop - start;
    if (div > 0) {
        *step = over(delta, double(div));
        if (*step == U(0)) {
            // Steps that underflow: the fraction of the way, then the distance.
            for (size_t i = 0; i < num; ++i) {
                if constexpr (is_complex<U>) y[i] = stored<T>(times(over(U(double(i)), double(div)), delta) + start);
                else y[i] = stored<T>(double(i) / double(div) * delta + start);
            }
        } else {
            for (size_t i = 0; i < num; ++i) y[i] = stored<T>(times(double(i), *step) + start);
        }
    } else {
        *step = U(NAN);
        for (size_t i = 0; i < num; ++i) y[i] = stored<T>(times(double(i), delta) + start);
    }
    if (endpoint && num > 1) y[num - 1] = stored<T>(stop);
    return result;
}

template <typename T, typename U>
static PyObject *linspace_of(size_t num, const Number &first, const Number &last, bool endpoint, bool retstep) {
    U step = U(NAN);
    PyObject *values = spaced<T, U>(num, first, last, endpoint, &step);
    if (!values || !retstep) return values;
    // Without a second point the step is NaN, a float, as NumPy gives it.
    const bool no_step = num == 0 || (num == 1 && endpoint);
    PyObject *step_value = no_step ? PyFloat_FromDouble(NAN) : to_python(step);
    if (!step_value) {
        Py_DECREF(values);
        return nullptr;
    }
    PyObject *pair = PyTuple_Pack(2, values, step_value);
    Py_DECREF(values);
    Py_DECREF(step_value);
    return pair;
}

using Linspace_of = PyObject *(*)(size_t, const Number &, const Number &, bool, bool);
// By the element type stored, then that computed (float or complex).
static const Linspace_of linspace_dtable[3][2] = {
    {linspace_of<long, double>, nullptr},
    {linspace_of<double, double>, nullptr},
    {linspace_of<Complex, double>, linspace_of<Complex, Complex>},
};

PyObject *linspace(PyObject *, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    if (!accepted<linspace_name, 2, 6>(nargs, kwnames)) return nullptr;
    Number start, stop;
    if (!read_number_argument(args[0], &start) || !read_number_argument(args[1], &stop)) return nullptr;
    Py_ssize_t num = 50;
    if (nargs > 2) {
        Ref index(PyNumber_Index(args[2]));
        if (!index) return nullptr;
        num = PyLong_AsSsize_t(index.get());
        if (num == -1 && PyErr_Occurred()) return nullptr;
        if (num < 0) {
            PyErr_Format(PyExc_ValueError, "Number of samples, %zd, must be non-negative.", num);
            return nullptr;
        }
    }
    const int endpoint = nargs > 3 ? PyObject_IsTrue(args[3]) : 1;
    if (endpoint < 0) return nullptr;
    const int retstep = nargs > 4 ? PyObject_IsTrue(args[4]) : 0;
    if (retstep < 0) return nullptr;
    Dtype requested, dtype;
    if (!optional_element_type(args, nargs, 5, &requested)) return nullptr;
    const Dtype found = start.dtype == COMPLEX || stop.dtype == COMPLEX ? COMPLEX : DOUBLE;
    if (!element_type(requested, found, &dtype)) return nullptr;
    return linspace_dtable[dtype][found == COMPLEX](size_t(num), start, stop, endpoint, retstep);
}

// ---------------------------------------------------------------------------
// full

template <typename T>
static PyObject *full_of(int ndim, const size_t *shape, const Number &value) {
    size_t size;
    PyObject *result = Array<T>::make(ndim, shape, &size);
    if (!result) return nullptr;
    T *x = data_of<T>(result);
    const T v = number_as<T>(value);
    fill_elements(x, size, v);
    return result;
}

static constexpr auto full_dtable = dtype_table([]<typename T>() { return full_of<T>; });

PyObject *full(PyObject *, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    if (!accepted<full_name, 2, 3>(nargs, kwnames)) return nullptr;
    size_t shape[max_ndim];
    const int ndim = load_index_seq_as_ulong(args[0], shape, max_ndim, "Negative dimensions are not allowed.");
    if (ndim < 0) return nullptr;
    Number value;
    Dtype requested, dtype;
    if (!read_number_argument(args[1], &value) || !optional_element_type(args, nargs, 2, &requested) ||
        !element_type(requested, value.dtype, &dtype))
        return nullptr;
    return full_dtable[dtype](ndim, shape, value);
}

// ---------------------------------------------------------------------------
// concatenate and stack

// The items of seq as a tuple of arrays (the items themselves when they all
// are arrays), and their common element type.
static PyObject *operand_arrays(PyObject *seq, const char *joining, Dtype *common) {
    Ref items(PySequence_Tuple(seq));  // a list is copied under its lock
    if (!items) return nullptr;
    const Py_ssize_t n = PyTuple_GET_SIZE(items.get());
    if (n == 0) {
        PyErr_Format(PyExc_ValueError, "need at least one array to %s", joining);
        return nullptr;
    }
    Dtype t = LONG;
    Py_ssize_t i = 0;
    for (; i < n; ++i) {
        const Dtype d = dtype_of_array(PyTuple_GET_ITEM(items.get(), i));
        if (d == NONE) break;
        if (d > t) t = d;
    }
    if (i == n) {
        *common = t;
        return items.release();
    }
    Ref arrays(PyTuple_New(n));
    if (!arrays) return nullptr;
    for (i = 0; i < n; ++i) {
        Dtype d = NONE;
        PyObject *a = array_from_arraylike(PyTuple_GET_ITEM(items.get(), i), &d, LONG, false);
        if (!a) return nullptr;
        PyTuple_SET_ITEM(arrays.get(), i, a);
        if (d > t) t = d;
    }
    *common = t;
    return arrays.release();
}

static size_t element_count(PyObject *a) {
    size_t *shape;
    const int ndim = ndim_shape(a, &shape);
    return calc_size(ndim, shape);
}

template <typename T, typename From>
static void copy_run(T *dst, const From *src, size_t n) {
    for (size_t k = 0; k < n; ++k) dst[k] = cast_element<T>(src[k]);
}

// The operands' elements, in turn, into the result of the given shape: each
// gives a run of its own length at each position of the axes before axis.
template <typename T>
static PyObject *joined(PyObject *arrays, int ndim, const size_t *shape, int axis) {
    size_t size;
    PyObject *result = Array<T>::make(ndim, shape, &size);
    if (!result || size == 0) return result;
    const size_t outer = calc_size(axis, shape), row = calc_size(ndim - axis, shape + axis);
    T *out = data_of<T>(result);
    for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(arrays); ++i) {
        PyObject *a = PyTuple_GET_ITEM(arrays, i);
        size_t *a_shape;
        const int a_ndim = ndim_shape(a, &a_shape);
        // Its lengths from the axis on (all of them when flattened, at axis 0).
        const size_t run = calc_size(a_ndim - axis, a_shape + axis);
        const Dtype from = dtype_of_array(a);
        for (size_t o = 0; o < outer; ++o) {
            T *dst = out + o * row;
            if (from == LONG) copy_run(dst, data_of<long>(a) + o * run, run);
            if constexpr (!std::is_same_v<T, long>)
                if (from == DOUBLE) copy_run(dst, data_of<double>(a) + o * run, run);
            if constexpr (is_complex<T>)
                if (from == COMPLEX) copy_run(dst, data_of<Complex>(a) + o * run, run);
        }
        out += run;
    }
    return result;
}

static constexpr auto joined_dtable = dtype_table([]<typename T>() { return joined<T>; });

static PyObject *too_big() {
    PyErr_SetString(PyExc_ValueError, "Array would be too big.");
    return nullptr;
}

// The shape of the operands joined end to end along axis, or flattened.
static int concatenated_shape(PyObject *arrays, bool flatten, long axis, size_t *shape) {
    const Py_ssize_t n = PyTuple_GET_SIZE(arrays);
    if (flatten) {
        size_t total = 0;
        for (Py_ssize_t i = 0; i < n; ++i) {
            if (__builtin_add_overflow(total, element_count(PyTuple_GET_ITEM(arrays, i)), &total) ||
                total > size_t(PY_SSIZE_T_MAX))
                return too_big(), -1;
        }
        shape[0] = total;
        return 1;
    }
    size_t *first;
    const int ndim = ndim_shape(PyTuple_GET_ITEM(arrays, 0), &first);
    if (ndim == 0) {
        PyErr_SetString(PyExc_ValueError, "zero-dimensional arrays cannot be concatenated");
        return -1;
    }
    if (!axis_in_range(&axis, ndim)) return -1;
    for (int d = 0; d < ndim; ++d) shape[d] = first[d];
    for (Py_ssize_t i = 1; i < n; ++i) {
        size_t *s;
        const int ndim_i = ndim_shape(PyTuple_GET_ITEM(arrays, i), &s);
        if (ndim_i != ndim) {
            PyErr_Format(PyExc_ValueError,
                         "all the input arrays must have same number of dimensions, but the array at index 0 "
                         "has %d dimension(s) and the array at index %zd has %d dimension(s)",
                         ndim, i, ndim_i);
            return -1;
        }
        for (int d = 0; d < ndim; ++d) {
            if (d == axis) {
                if (__builtin_add_overflow(shape[d], s[d], &shape[d]) || shape[d] > size_t(PY_SSIZE_T_MAX))
                    return too_big(), -1;
            } else if (s[d] != first[d]) {
                PyErr_Format(PyExc_ValueError,
                             "all the input array dimensions except for the concatenation axis must match "
                             "exactly, but along dimension %d, the array at index 0 has size %zu and the array "
                             "at index %zd has size %zu",
                             d, first[d], i, s[d]);
                return -1;
            }
        }
    }
    return ndim;
}

// The arguments of concatenate and stack, read in this order: the call, the
// axis at args[1] (0 if not given), and the operands at args[0] as a tuple of
// arrays with their common element type.  None as the axis flattens where
// flatten is given; elsewhere it is refused as CPython refuses it for an int.
template <const char *name>
static PyObject *joining_arguments(PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames, long *axis,
                                   bool *flatten, Dtype *dtype) {
    if (!accepted<name, 1, 2>(nargs, kwnames)) return nullptr;
    bool none = false;
    *axis = 0;
    if (nargs > 1 && !read_axis(args[1], &none, axis)) return nullptr;
    if (flatten) {
        *flatten = none;
    } else if (none) {
        PyErr_SetString(PyExc_TypeError, "'NoneType' object cannot be interpreted as an integer");
        return nullptr;
    }
    return operand_arrays(args[0], name, dtype);
}

PyObject *concatenate(PyObject *, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    long axis;
    bool flatten;
    Dtype dtype;
    Ref arrays(joining_arguments<concatenate_name>(args, nargs, kwnames, &axis, &flatten, &dtype));
    if (!arrays) return nullptr;
    size_t shape[max_ndim];
    const int ndim = concatenated_shape(arrays.get(), flatten, axis, shape);
    if (ndim < 0) return nullptr;
    if (axis < 0) axis += ndim;
    return joined_dtable[dtype](arrays.get(), ndim, shape, flatten ? 0 : int(axis));
}

// stack has no flattened form.
PyObject *stack(PyObject *, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) {
    long axis;
    Dtype dtype;
    Ref arrays(joining_arguments<stack_name>(args, nargs, kwnames, &axis, nullptr, &dtype));
    if (!arrays) return nullptr;
    const Py_ssize_t n = PyTuple_GET_SIZE(arrays.get());
    PyObject *first = PyTuple_GET_ITEM(arrays.get(), 0);
    for (Py_ssize_t i = 1; i < n; ++i) {
        if (!same_shape(first, PyTuple_GET_ITEM(arrays.get(), i))) {
            PyErr_SetString(PyExc_ValueError, "all input arrays must have the same shape");
            return nullptr;
        }
    }
    size_t *inner;
    const int ndim = ndim_shape(first, &inner) + 1;
    if (!axis_in_range(&axis, ndim)) return nullptr;
    if (ndim > max_ndim) {
        PyErr_SetString(PyExc_ValueError, "Too many dimensions.");
        return nullptr;
    }
    size_t shape[max_ndim];
    for (int d = 0, k = 0; d < ndim; ++d) shape[d] = d == axis ? size_t(n) : inner[k++];
    return joined_dtable[dtype](arrays.get(), ndim, shape, int(axis));
}
