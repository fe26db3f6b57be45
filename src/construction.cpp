// Arrays made from Python values: numbers, nested sequences of them, arrays
// of another element type (buffers are read in buffers.cpp), and the shape
// and index sequences of the functions' arguments.
#include "construction.h"

#include <type_traits>

#include "buffers.h"
#include "dtype_table.h"
#include "locking.h"
#include "numbers.h"
#include "walk.h"

static const char seq_fast_msg[] =
    "A sequence does not support sequence protocol - this is probably due to a bug in numpy for 0-d arrays.";

static PyObject *irregular_shape() {
    PyErr_SetString(PyExc_ValueError, "Input has irregular shape.");
    return nullptr;
}

static PyObject *irregular_depth() {
    PyErr_SetString(PyExc_ValueError, "Input has irregular nesting depth.");
    return nullptr;
}

// ---------------------------------------------------------------------------
// Element-type conversion between arrays

template <typename To, typename From>
static PyObject *convert_array(PyObject *in, int ndim, size_t *shape) {
    if (ndim == -1) ndim = ndim_shape(in, &shape);
    size_t size;
    PyObject *result = Array<To>::make(ndim, shape, &size);
    if (!result) return nullptr;
    const From *src = data_of<From>(in);
    To *dst = data_of<To>(result);
    for (size_t i = 0; i < size; ++i) dst[i] = cast_element<To, From>(src[i]);
    return result;
}

// Complex never narrows: no entry.
const Dtype_table<Dtype_table<Convert_array>> convert_array_dtable =
    dtype_table_2d([]<typename To, typename From>() -> Convert_array {
        if constexpr (is_complex<From> && !is_complex<To>) return nullptr;
        else return convert_array<To, From>;
    });

static PyObject *cannot_convert(Dtype from, Dtype to) {
    PyErr_Format(PyExc_TypeError, "Cannot convert %s to %s.", dtype_names[from], dtype_names[to]);
    return nullptr;
}

// ---------------------------------------------------------------------------
// Scalars and nested sequences

// Whether the pending exception ends a conversion at once rather than let it
// try another way: running out of memory or stack, and anything that is no
// Exception (KeyboardInterrupt, SystemExit) must reach the caller as raised.
bool must_propagate() {
    PyObject *type = PyErr_Occurred();
    // What conversions raise most, answered without walking the hierarchy.
    if (type == PyExc_TypeError || type == PyExc_OverflowError) return false;
    return !PyErr_GivenExceptionMatches(type, PyExc_Exception) ||
           PyErr_GivenExceptionMatches(type, PyExc_MemoryError) ||
           PyErr_GivenExceptionMatches(type, PyExc_RecursionError);
}

template <typename T>
static PyObject *readin_scalar_into_new(PyObject *in, bool exact, int ndim) {
    T value;
    if (!read_number<T>(in, exact, &value)) return nullptr;
    PyObject *result = Array<T>::make(ndim, 1);
    if (!result) return nullptr;
    size_t *shape;
    ndim_shape(result, &shape);
    for (int d = 0; d < ndim; ++d) shape[d] = 1;
    *data_of<T>(result) = value;
    return result;
}

// The length of the fast sequence seq, and a new reference to its first item
// (null when it has none), read together.
static PyObject *length_and_first(PyObject *seq, size_t *length) {
    PyObject *first = nullptr;
    Py_BEGIN_CRITICAL_SECTION(seq);
    *length = size_t(PySequence_Fast_GET_SIZE(seq));
    if (*length) first = Py_NewRef(PySequence_Fast_GET_ITEM(seq, 0));
    Py_END_CRITICAL_SECTION();
    return first;
}

// Item idx of the level sequence parent, of length parent_len, as the fast
// sequence of the next level, of length n.  Sizes are checked again at every
// step because element conversions may run code that changes a list.
static PyObject *fetch_level(PyObject *parent, size_t parent_len, Py_ssize_t idx, size_t n, bool innermost) {
    PyObject *item = nullptr;
    Py_BEGIN_CRITICAL_SECTION(parent);
    if (size_t(PySequence_Fast_GET_SIZE(parent)) == parent_len) item = Py_NewRef(PySequence_Fast_GET_ITEM(parent, idx));
    Py_END_CRITICAL_SECTION();
    if (!item) return irregular_shape();
    if (!PySequence_Check(item)) {
        Py_DECREF(item);
        return irregular_depth();
    }
    PyObject *seq = PySequence_Fast(item, seq_fast_msg);
    Py_DECREF(item);
    if (!seq) return nullptr;
    size_t length;
    PyObject *first = length_and_first(seq, &length);
    bool deeper = innermost && first && PySequence_Check(first);
    Py_XDECREF(first);
    if (length != n || deeper) {
        Py_DECREF(seq);
        return length != n ? irregular_shape() : irregular_depth();
    }
    return seq;
}

// The list stays locked while its items are converted, so that a row is read
// whole; a conversion that runs Python code may still change it, which the
// size read again at every item shows.
template <typename T>
static bool read_innermost(PyObject *seq, size_t n, bool exact, T *out) {
    bool ok = true;
    Py_BEGIN_CRITICAL_SECTION(seq);
    for (size_t i = 0; ok && i < n; ++i) {
        if (size_t(PySequence_Fast_GET_SIZE(seq)) != n) {
            irregular_shape();
            ok = false;
            break;
        }
        PyObject *item = Py_NewRef(PySequence_Fast_GET_ITEM(seq, Py_ssize_t(i)));
        ok = read_number<T>(item, exact, out + i);
        Py_DECREF(item);
    }
    Py_END_CRITICAL_SECTION();
    return ok;
}

// Depth-first walk over L levels of nested sequences whose lengths are len.
// Takes over the references in seqs, the chain of first items, and releases
// all of them; each later block is fetched as the walk enters it.
template <typename T>
static bool fill_from_seqs(PyObject **seqs, int L, const size_t *len, bool exact, T *out) {
    const bool ok = walk_nested(
        L, len,
        [&](int d, size_t i) {
            if (!seqs[d]) seqs[d] = fetch_level(seqs[d - 1], len[d - 1], Py_ssize_t(i), len[d], d == L - 1);
            return seqs[d] != nullptr;
        },
        [&] {
            if (!read_innermost<T>(seqs[L - 1], len[L - 1], exact, out)) return false;
            out += len[L - 1];
            return true;
        },
        [&](int d, bool) {
            Py_CLEAR(seqs[d]);
            return true;
        });
    for (int k = 0; k < L; ++k) Py_XDECREF(seqs[k]);
    return ok;
}

template <typename T>
static PyObject *readin_seqs_into_new(PyObject **seqs, int seqs_ndim, int ndim, const size_t *shape, bool exact) {
    size_t size;
    PyObject *result = Array<T>::make(ndim, shape, &size);
    if (!result) {
        for (int k = 0; k < seqs_ndim; ++k) Py_DECREF(seqs[k]);
        return nullptr;
    }
    if (!fill_from_seqs<T>(seqs, seqs_ndim, shape + (ndim - seqs_ndim), exact, data_of<T>(result)))
        Py_CLEAR(result);
    return result;
}

static constexpr auto readin_scalar_into_new_dtable =
    dtype_table([]<typename T>() { return readin_scalar_into_new<T>; });
static constexpr auto readin_seqs_into_new_dtable = dtype_table([]<typename T>() { return readin_seqs_into_new<T>; });

// ---------------------------------------------------------------------------
// Any Python value to an array

Dtype choose_dtype(Dtype requested, Dtype found, Dtype min_dtype) {
    if (requested != NONE) return requested;
    return found > min_dtype ? found : min_dtype;
}

PyObject *matrix_not_2d() {
    PyErr_SetString(PyExc_ValueError, "Matrix must be 2-dimensional.");
    return nullptr;
}

static PyObject *from_array(PyObject *in, Dtype source, Dtype *dtype, Dtype min_dtype, bool as_matrix) {
    Dtype t = choose_dtype(*dtype, source, min_dtype);
    *dtype = t;
    size_t *shape;
    int ndim = ndim_shape(in, &shape);
    Convert_array convert = convert_array_dtable[t][source];
    if (as_matrix && ndim != 2) {
        if (ndim > 2) return matrix_not_2d();
        if (!convert) return cannot_convert(source, t);
        size_t shape2[2] = {1, ndim == 0 ? 1 : shape[0]};
        return convert(in, 2, shape2);
    }
    if (t == source) return Py_NewRef(in);
    if (!convert) return cannot_convert(source, t);
    return convert(in, -1, nullptr);
}

static PyObject *from_scalar(PyObject *in, Dtype *dtype, Dtype min_dtype, bool as_matrix) {
    Dtype found = number_kind(in);
    if (found == NONE) {
        if (PyErr_Occurred()) return nullptr;
        PyErr_SetString(PyExc_TypeError, "Expecting an arraylike object or a scalar.");
        return nullptr;
    }
    bool exact = *dtype == NONE;
    Dtype t = choose_dtype(*dtype, found, min_dtype);
    *dtype = t;
    return readin_scalar_into_new_dtable[t](in, exact, as_matrix ? 2 : 0);
}


template <typename T>
static PyObject *readin_flat(PyObject *const *items, int ndim, const size_t *shape) {
    size_t size = shape[ndim - 1];
    PyObject *result = make_of_shape<T>(ndim, shape, size);
    if (!result) return nullptr;
    T *out = data_of<T>(result);
    for (size_t i = 0; i < size; ++i) {
        PyObject *item = items[i];
        if constexpr (std::is_same_v<T, long>) out[i] = plain_number_value<T, long>(item);
        else out[i] = plain_number_as<T>(item, Py_IS_TYPE(item, &PyFloat_Type) ? DOUBLE : LONG);
    }
    return result;
}

static constexpr auto readin_flat_dtable = dtype_table([]<typename T>() { return readin_flat<T>; });

static void release_seqs(PyObject **seqs, int n) {
    for (int k = 0; k < n; ++k) Py_DECREF(seqs[k]);
}

static PyObject *from_sequences(PyObject *in, Dtype *dtype, Dtype min_dtype, bool as_matrix) {
    PyObject *seqs[max_ndim];
    size_t shape[max_ndim + 1];
    size_t *len = shape + 1;  // shape[0] is room for the leading 1 of a matrix
    int ndim = 0;
    // obj: the sequence of the next level, a new reference below the top one.
    PyObject *obj = Py_NewRef(in), *first = nullptr;
    for (;;) {
        if (ndim == max_ndim) {
            bool text = PyType_HasFeature(Py_TYPE(obj), Py_TPFLAGS_BYTES_SUBCLASS | Py_TPFLAGS_UNICODE_SUBCLASS);
            Py_DECREF(obj);
            release_seqs(seqs, ndim);
            if (text) PyErr_SetString(PyExc_TypeError, "Expecting a number.");
            else PyErr_SetString(PyExc_ValueError, "Too many dimensions.");
            return nullptr;
        }
        PyObject *seq = PySequence_Fast(obj, seq_fast_msg);
        Py_DECREF(obj);
        if (!seq) {
            release_seqs(seqs, ndim);
            return nullptr;
        }
        seqs[ndim] = seq;
        PyObject *item = length_and_first(seq, &len[ndim]);
        ++ndim;
        if (!item) break;
        if (!PySequence_Check(item)) {
            first = item;
            break;
        }
        obj = item;
    }
    Dtype found = DOUBLE;  // an empty innermost sequence
    if (first) {
        if (*dtype == NONE) found = number_kind(first);
        Py_DECREF(first);
        if (*dtype == NONE && found == NONE) {
            release_seqs(seqs, ndim);
            if (!PyErr_Occurred()) PyErr_SetString(PyExc_TypeError, "Expecting a number.");
            return nullptr;
        }
    }
    int out_ndim = ndim;
    const size_t *out_shape = len;
    if (as_matrix && ndim != 2) {
        if (ndim > 2) {
            release_seqs(seqs, ndim);
            return matrix_not_2d();
        }
        shape[0] = 1;
        out_shape = shape;
        out_ndim = 2;
    }
    if (*dtype != NONE) return readin_seqs_into_new_dtable[*dtype](seqs, ndim, out_ndim, out_shape, false);

    Dtype t = found > min_dtype ? found : min_dtype;
    PyObject *copies[max_ndim];
    for (int k = 0; k < ndim; ++k) copies[k] = Py_NewRef(seqs[k]);
    PyObject *result;
    for (;;) {
        result = readin_seqs_into_new_dtable[t](seqs, ndim, out_ndim, out_shape, true);
        if (result || t == COMPLEX || must_propagate()) break;
        PyErr_Clear();
        t = Dtype(t + 1);
        for (int k = 0; k < ndim; ++k) seqs[k] = Py_NewRef(copies[k]);
    }
    release_seqs(copies, ndim);
    *dtype = t;
    return result;
}

// The n items of a list or tuple, if they are plain floats and small ints, the
// most common input, read in one pass.  No Python code can run here, so the
// items cannot change.  Gives null without an exception set when the general
// path must decide.  None at all are read as floats, as the general path
// reads them: a list that another thread fills meanwhile is read once.
static PyObject *read_flat_numbers(PyObject *const *items, Py_ssize_t n, Dtype *dtype, Dtype min_dtype,
                                   bool as_matrix) {
    bool any_float = n == 0;
    for (Py_ssize_t i = 0; i < n; ++i) {
        PyObject *item = items[i];
        const Dtype kind = plain_number_kind(item);
        if (kind == DOUBLE) any_float = true;
        else if (kind != LONG) return nullptr;
    }
    // Ints read as float are exact: compact ints are far below 2**53.
    Dtype t = choose_dtype(*dtype, any_float ? DOUBLE : LONG, min_dtype);
    if (t == LONG && any_float) return nullptr;  // int() of a float: the general path
    *dtype = t;
    PyObject *result;
    if (as_matrix) {
        const size_t shape[2] = {1, size_t(n)};
        result = readin_flat_dtable[t](items, 2, shape);
    } else {
        const size_t shape[1] = {size_t(n)};
        result = readin_flat_dtable[t](items, 1, shape);
    }
    return result;
}

static PyObject *from_flat_numbers(PyObject *in, Dtype *dtype, Dtype min_dtype, bool as_matrix) {
    if (PyTuple_CheckExact(in))
        return read_flat_numbers(reinterpret_cast<PyTupleObject *>(in)->ob_item, PyTuple_GET_SIZE(in), dtype,
                                 min_dtype, as_matrix);
    if (!PyList_CheckExact(in)) return nullptr;
    PyObject *result;
    Py_BEGIN_CRITICAL_SECTION(in);
    result = read_flat_numbers(reinterpret_cast<PyListObject *>(in)->ob_item, PyList_GET_SIZE(in), dtype, min_dtype,
                               as_matrix);
    Py_END_CRITICAL_SECTION();
    return result;
}

// The items of a tuple, or of a list where the GIL is held, read in place.
// With the GIL no Python code runs while plain numbers are read, so a list
// cannot change; without it another thread may change one at any time, so
// lists go to the general path, which holds their critical sections.
static inline bool items_in_place(PyObject *o, PyObject *const **items, Py_ssize_t *n) {
    if (PyTuple_CheckExact(o)) {
        *items = reinterpret_cast<PyTupleObject *>(o)->ob_item;
        *n = PyTuple_GET_SIZE(o);
        return true;
    }
#ifndef Py_GIL_DISABLED
    if (PyList_CheckExact(o)) {
        *items = reinterpret_cast<PyListObject *>(o)->ob_item;
        *n = PyList_GET_SIZE(o);
        return true;
    }
#endif
    return false;
}

// Whether the first item of a tuple (or list) read in place is one too.
static inline bool nests_sequences(PyObject *in) {
    PyObject *const *items, *const *inner;
    Py_ssize_t n, m;
    return items_in_place(in, &items, &n) && n > 0 && items_in_place(items[0], &inner, &m);
}

// n plain numbers of T or a narrower type into out; false at the first
// other object.
template <typename T>
static inline bool read_plain_numbers(PyObject *const *items, size_t n, T *out) {
    for (size_t i = 0; i < n; ++i) {
        PyObject *item = items[i];
        // Floats first, the commonest.
        if constexpr (!std::is_same_v<T, long>) {
            if (Py_IS_TYPE(item, &PyFloat_Type)) {
                out[i] = plain_number_value<T, double>(item);
                continue;
            }
        }
        const Dtype kind = plain_number_kind(item);
        if (kind > Dtype_of<T>::value) return false;  // NONE too
        out[i] = plain_number_as<T>(item, kind);
    }
    return true;
}

template <typename T>
static inline bool read_rows(PyObject *const *rows, const size_t *shape, T *out) {
    for (size_t i = 0; i < shape[0]; ++i, out += shape[1]) {
        PyObject *const *numbers;
        Py_ssize_t n;
        if (!items_in_place(rows[i], &numbers, &n) || size_t(n) != shape[1] ||
            !read_plain_numbers(numbers, shape[1], out))
            return false;
    }
    return true;
}

// rows are the items of the outermost sequence; every sequence below must
// have its level's length, and the innermost ones hold plain numbers.
template <typename T>
static PyObject *readin_nested_numbers(PyObject *const *rows, int ndim, const size_t *shape, size_t size) {
    PyObject *result = make_of_shape<T>(ndim, shape, size);
    if (!result) return nullptr;
    T *out = data_of<T>(result);
    PyObject *const *items[max_ndim];
    items[0] = rows;
    const int innermost = ndim - 1;
    // A matrix, the commonest, row by row.
    const bool read = ndim == 2 ? read_rows(rows, shape, out) : walk_nested(
        ndim, shape,
        [&](int d, size_t i) {
            Py_ssize_t n;
            return items_in_place(items[d - 1][i], &items[d], &n) && size_t(n) == shape[d];
        },
        [&] {
            if (!read_plain_numbers(items[innermost], shape[innermost], out)) return false;
            out += shape[innermost];
            return true;
        },
        [](int, bool) { return true; });
    if (read) return result;
    Py_DECREF(result);
    return nullptr;
}

using Readin_nested = PyObject *(*)(PyObject *const *, int, const size_t *, size_t);
static const Readin_nested readin_nested_dtable[3] = {readin_nested_numbers<long>, readin_nested_numbers<double>,
                                                      readin_nested_numbers<Complex>};

// Nested tuples (and lists) of plain numbers, a matrix or more, read in one
// pass into an array of the first number's type, or of a wider one when a
// wider number follows.  The shape is that of the first items; anything else
// (other lengths, other objects, empty levels) gives null without an
// exception set, for the general path to read or refuse.
static PyObject *from_nested_numbers(PyObject *in, Dtype *dtype, Dtype min_dtype, bool as_matrix) {
    PyObject *const *rows, *const *items;
    Py_ssize_t n;
    if (!items_in_place(in, &rows, &n)) return nullptr;
    size_t shape[max_ndim];
    shape[0] = size_t(n);
    int ndim = 1;
    PyObject *first = rows[0];
    while (items_in_place(first, &items, &n)) {
        if (n == 0 || ndim == max_ndim) return nullptr;
        shape[ndim++] = size_t(n);
        first = items[0];
    }
    const Dtype found = plain_number_kind(first);
    if (found == NONE || (as_matrix && ndim != 2)) return nullptr;
    size_t size;
    if (!checked_size(ndim, shape, &size)) return nullptr;
    Dtype t = choose_dtype(*dtype, found, min_dtype);
    PyObject *result = readin_nested_dtable[t](rows, ndim, shape, size);
    // Ints then a float, or a complex number after either.
    while (!result && t < COMPLEX && *dtype == NONE && !PyErr_Occurred()) {
        t = Dtype(t + 1);
        result = readin_nested_dtable[t](rows, ndim, shape, size);
    }
    if (result) *dtype = t;
    return result;
}

PyObject *array_from_arraylike(PyObject *in, Dtype *dtype, Dtype min_dtype, bool as_matrix) {
    Dtype source = dtype_of_array(in);
    if (source != NONE) return from_array(in, source, dtype, min_dtype, as_matrix);
    if (nests_sequences(in)) {
        PyObject *nested = from_nested_numbers(in, dtype, min_dtype, as_matrix);
        if (nested || PyErr_Occurred()) return nested;
    } else {
        PyObject *flat = from_flat_numbers(in, dtype, min_dtype, as_matrix);
        if (flat || PyErr_Occurred()) return flat;
    }
    if (!PySequence_Check(in)) return from_scalar(in, dtype, min_dtype, as_matrix);
    if (PyObject_CheckBuffer(in)) {
        PyObject *result = array_from_buffer(in, dtype, min_dtype, as_matrix);
        if (result || PyErr_Occurred()) return result;
    }
    return from_sequences(in, dtype, min_dtype, as_matrix);
}

int coerce_to_arrays(PyObject **a, PyObject **b, Dtype *dtype) {
    Dtype ta = NONE, tb = NONE;
    PyObject *A = array_from_arraylike(*a, &ta, LONG, false);
    if (!A) return -1;
    PyObject *B = array_from_arraylike(*b, &tb, ta, false);
    if (!B) {
        Py_DECREF(A);
        return -1;
    }
    if (ta < tb) {
        PyObject *lifted = convert_array_dtable[tb][ta](A, -1, nullptr);
        Py_DECREF(A);
        if (!lifted) {
            Py_DECREF(B);
            return -1;
        }
        A = lifted;
    }
    *a = A;
    *b = B;
    *dtype = tb;
    return 0;
}

// ---------------------------------------------------------------------------
// Shape and index sequences

static int sequence_too_long(int maxlen) {
    PyErr_Format(PyExc_ValueError, "Sequence too long. Maximum length is %d.", maxlen);
    return -1;
}

// One entry of a shape or index sequence; false on failure.
bool read_index(PyObject *item, long *out) {
    if (read_small_int(item, out)) return true;
    Py_INCREF(item);
    PyObject *index = PyNumber_Index(item);
    Py_DECREF(item);
    if (!index) return false;
    *out = PyLong_AsLong(index);
    Py_DECREF(index);
    return !(*out == -1 && PyErr_Occurred());
}

// The entries of a sequence that is neither list nor tuple, taken before any
// is converted, as a list would be; but one that reports too many entries is
// refused before it is read, and one that goes on is never read past the
// entry too many: it may never end.
static int take_entries(PyObject *obj, PyObject **entries, int maxlen) {
    PyObject *it = PyObject_GetIter(obj);
    if (!it) {
        if (PyErr_ExceptionMatches(PyExc_TypeError))
            PyErr_SetString(PyExc_TypeError, "Bug in pebblenum, load_index_seq_as_long");
        return -1;
    }
    Py_ssize_t hint = PyObject_LengthHint(it, 0);
    int n = 0;
    if (hint > maxlen) {
        sequence_too_long(maxlen);
    } else if (hint >= 0) {
        while (PyObject *entry = PyIter_Next(it)) {
            if (n == maxlen) {
                Py_DECREF(entry);
                sequence_too_long(maxlen);
                break;
            }
            entries[n++] = entry;
        }
    }
    Py_DECREF(it);
    if (PyErr_Occurred()) {
        release_seqs(entries, n);
        return -1;
    }
    return n;
}

int load_index_seq_as_long(PyObject *obj, long *out, int maxlen) {
    if (!PySequence_Check(obj)) {
        out[0] = PyLong_AsLong(obj);
        return out[0] == -1 && PyErr_Occurred() ? -1 : 1;
    }
    if (!PyList_CheckExact(obj) && !PyTuple_CheckExact(obj)) {
        PyObject *entries[max_ndim];
        int n = take_entries(obj, entries, maxlen < max_ndim ? maxlen : max_ndim);
        int i = 0;
        while (i < n && read_index(entries[i], &out[i])) ++i;
        release_seqs(entries, n);
        return i == n ? n : -1;
    }
    // The size of a list is read again at every step: __index__ may change it.
    int n = 0;
    Py_INCREF(obj);
    Py_BEGIN_CRITICAL_SECTION(obj);
    for (Py_ssize_t i = 0; n >= 0 && i < PySequence_Fast_GET_SIZE(obj); ++i) {
        if (PySequence_Fast_GET_SIZE(obj) > maxlen) n = sequence_too_long(maxlen);
        else n = read_index(PySequence_Fast_GET_ITEM(obj, i), &out[i]) ? int(i + 1) : -1;
    }
    Py_END_CRITICAL_SECTION();
    Py_DECREF(obj);
    return n;
}

int load_index_seq_as_ulong(PyObject *obj, size_t *out, int maxlen, const char *errmsg) {
    static_assert(sizeof(long) == sizeof(size_t), "lengths are read in place as signed values");
    long *values = reinterpret_cast<long *>(out);
    int n = load_index_seq_as_long(obj, values, maxlen);
    if (n == -1) return -1;
    for (int i = 0; i < n; ++i) {
        if (values[i] < 0) {
            PyErr_SetString(PyExc_ValueError, errmsg ? errmsg : "Sequence may not contain negative values.");
            return -1;
        }
    }
    return n;
}
