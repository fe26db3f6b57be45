// Subscription and iteration: len(), keys of integers, slices, Ellipsis
// and new axes, each result a copy, and the iterator along the first axis.
#include "indexing.h"

#include <cstring>

#include "construction.h"
#include "dtype_table.h"
#include "numbers.h"
#include "walk.h"

static bool invalid_index() {
    PyErr_SetString(PyExc_IndexError, "Invalid index.");
    return false;
}

// A key that cannot be read is an invalid index, unless what went wrong must
// reach the caller as raised.
static bool unreadable_key() {
    if (!must_propagate()) invalid_index();
    return false;
}

bool wrong_index_count() {
    PyErr_SetString(PyExc_IndexError, "Number of indices must be equal to number of dimensions.");
    return false;
}

// The position that idx names along axis d of the given length, or -1.
static inline long position_along_axis(long idx, size_t length, int d) {
    long j = idx < 0 ? idx + long(length) : idx;
    if (j < 0 || j >= long(length)) [[unlikely]] {
        PyErr_Format(PyExc_IndexError, "Index %ld out of range (-%lu <= index < %lu) in dimension %d.", idx, length,
                     length, d);
        return -1;
    }
    return j;
}

// The row-major position of the element at these indices, one per
// dimension, or -1.
static inline long flat_position(int ndim, const size_t *shape, const long *indices) {
    long flat = 0;
    for (int d = 0; d < ndim; ++d) {
        long j = position_along_axis(indices[d], shape[d], d);
        if (j < 0) return -1;
        flat = flat * long(shape[d]) + j;
    }
    return flat;
}

// Whether a key selects by slices, new axes, Ellipsis or fewer integers than
// ndim.  Lists and other sequences are full indices of integers, and so is
// every key that holds a bool: NumPy's boolean indexing is not there.
// A tuple's entries from the first one that may not be an integer.
static inline bool tuple_selects(PyObject *key, int ndim, Py_ssize_t first) {
    const Py_ssize_t n = PyTuple_GET_SIZE(key);
    bool found = n < ndim;
    for (Py_ssize_t k = first; k < n; ++k) {
        PyObject *e = PyTuple_GET_ITEM(key, k);
        if (PyLong_CheckExact(e)) continue;
        if (PyBool_Check(e)) return false;
        if (PySlice_Check(e) || e == Py_None || e == Py_Ellipsis) found = true;
    }
    return found;
}

static inline bool selects(PyObject *key, int ndim) {
    if (PySlice_Check(key) || key == Py_None || key == Py_Ellipsis) return true;
    if (!PyTuple_Check(key)) return ndim > 1 && !PyBool_Check(key) && !PySequence_Check(key);
    return tuple_selects(key, ndim, 0);
}

// ---------------------------------------------------------------------------
// Reading a key

enum Entry_kind { INDEX, RANGE, NEW_AXIS, REST };

// One entry of a key: an index (in start), a slice as Python unpacks it, a
// new axis, or the Ellipsis that stands for the dimensions no entry takes.
struct Entry {
    Entry_kind kind;
    Py_ssize_t start, stop, step;
};

// A slice bound as Python reads it: None, or an integer clamped to the range
// of Py_ssize_t.
static bool read_bound(PyObject *o, Py_ssize_t if_none, Py_ssize_t *out) {
    long small;
    if (o == Py_None) *out = if_none;
    else if (read_small_int(o, &small)) *out = small;
    else if ((*out = PyNumber_AsSsize_t(o, nullptr)) == -1 && PyErr_Occurred()) return unreadable_key();
    return true;
}

// The step first, then start and stop, with the defaults of the step's sign.
static bool read_slice(PyObject *o, Entry *e) {
    PySliceObject *s = reinterpret_cast<PySliceObject *>(o);
    if (!read_bound(s->step, 1, &e->step)) return false;
    if (e->step == 0) {
        PyErr_SetString(PyExc_ValueError, "slice step cannot be zero");
        return false;
    }
    // So that the stop minus the start can be stepped over without overflow.
    if (e->step < -PY_SSIZE_T_MAX) e->step = -PY_SSIZE_T_MAX;
    const bool back = e->step < 0;
    e->kind = RANGE;
    return read_bound(s->start, back ? PY_SSIZE_T_MAX : 0, &e->start) &&
           read_bound(s->stop, back ? PY_SSIZE_T_MIN : PY_SSIZE_T_MAX, &e->stop);
}

static bool read_entry(PyObject *o, Entry *e) {
    long index;
    if (read_small_int(o, &index)) {
        e->kind = INDEX;
        e->start = index;
        return true;
    }
    if (o == Py_None) {
        e->kind = NEW_AXIS;
        return true;
    }
    if (o == Py_Ellipsis) {
        e->kind = REST;
        return true;
    }
    if (PySlice_Check(o)) return read_slice(o, e);
    e->kind = INDEX;
    if (!read_index(o, &index)) return unreadable_key();
    e->start = index;
    return true;
}

// What a key selects: the result's shape, and the source step of each
// result axis from the source position of its first element.
struct Selection {
    int ndim;
    size_t shape[max_ndim];
    long stride[max_ndim];
    long offset;
};

struct Key {
    Entry entries[max_ndim];
    int n, indices, taken, new_axes;
};

// Every entry is read before any is checked against the shape.
static bool read_key(PyObject *const *items, Py_ssize_t n, Key *key) {
    if (n > max_ndim) return invalid_index();
    key->n = int(n);
    key->indices = key->taken = key->new_axes = 0;
    bool rest = false;
    for (int k = 0; k < key->n; ++k) {
        Entry *e = &key->entries[k];
        if (!read_entry(items[k], e)) return false;
        if (e->kind == REST) {
            if (rest) return invalid_index();
            rest = true;
        }
        key->indices += e->kind == INDEX;
        key->taken += e->kind == INDEX || e->kind == RANGE;
        key->new_axes += e->kind == NEW_AXIS;
    }
    return true;
}

static void add_axis(Selection *sel, size_t length, long stride) {
    sel->shape[sel->ndim] = length;
    sel->stride[sel->ndim] = stride;
    ++sel->ndim;
}

// The dimensions from d up to (not including) end, whole.
static void add_whole(Selection *sel, const size_t *shape, const long *stride, int d, int end) {
    for (; d < end; ++d) add_axis(sel, shape[d], stride[d]);
}

static bool select(int ndim, const size_t *shape, const Key *key, Selection *sel) {
    if (key->taken > ndim) return wrong_index_count();
    if (ndim - key->indices + key->new_axes > max_ndim) return invalid_index();
    long stride[max_ndim];
    long step = 1;
    for (int d = ndim - 1; d >= 0; --d) {
        stride[d] = step;
        step *= long(shape[d]);
    }
    sel->ndim = 0;
    sel->offset = 0;
    int d = 0;
    for (int k = 0; k < key->n; ++k) {
        const Entry &e = key->entries[k];
        if (e.kind == INDEX) {
            const long j = position_along_axis(long(e.start), shape[d], d);
            if (j < 0) return false;
            sel->offset += j * stride[d];
            ++d;
        } else if (e.kind == RANGE) {
            Py_ssize_t start = e.start, stop = e.stop;
            const Py_ssize_t n = PySlice_AdjustIndices(Py_ssize_t(shape[d]), &start, &stop, e.step);
            if (n) sel->offset += start * stride[d];
            // A step that reaches one element only may be beyond any stride.
            add_axis(sel, size_t(n), n > 1 ? e.step * stride[d] : 0);
            ++d;
        } else if (e.kind == NEW_AXIS) {
            add_axis(sel, 1, 0);
        } else {
            const int end = d + ndim - key->taken;
            add_whole(sel, shape, stride, d, end);
            d = end;
        }
    }
    add_whole(sel, shape, stride, d, ndim);
    return true;
}

// ---------------------------------------------------------------------------
// Copying what a selection names

// The axes to walk: those of length 1 add nothing, and the innermost ones
// that follow each other in storage are copied as one run.
struct Walk {
    int ndim;
    size_t shape[max_ndim];
    long stride[max_ndim];
    size_t run;
};

static void plan_walk(const Selection *sel, Walk *w) {
    w->ndim = 0;
    for (int r = 0; r < sel->ndim; ++r) {
        if (sel->shape[r] == 1) continue;
        w->shape[w->ndim] = sel->shape[r];
        w->stride[w->ndim] = sel->stride[r];
        ++w->ndim;
    }
    w->run = 1;
    while (w->ndim > 0 && w->stride[w->ndim - 1] == long(w->run)) {
        --w->ndim;
        w->run *= w->shape[w->ndim];
    }
}

// Runs of one element are copied one by one, longer ones as blocks.
template <typename T>
static void copy_selection(const T *src, long offset, const Walk *w, T *__restrict out) {
    const size_t run = w->run;
    if (w->ndim == 0) {
        std::memcpy(static_cast<void *>(out), src + offset, run * sizeof(T));
        return;
    }
    long hop[max_ndim];
    hops_from_strides(w->ndim, w->shape, w->stride, hop);
    const long *const hops[1] = {hop};
    long p = offset;
    if (run == 1) {
        walk_hops<1>(w->ndim, w->shape, &p, hops, [&] {
            *out++ = src[p];
            return true;
        });
    } else {
        walk_hops<1>(w->ndim, w->shape, &p, hops, [&] {
            std::memcpy(static_cast<void *>(out), src + p, run * sizeof(T));
            out += run;
            return true;
        });
    }
}

template <typename T>
static PyObject *copy_of_selection(PyObject *self, const Selection *sel) {
    const T *src = data_of<T>(self);
    if (sel->ndim == 0) return to_python(src[sel->offset]);
    size_t size;
    PyObject *result = Array<T>::make(sel->ndim, sel->shape, &size);
    if (!result || size == 0) return result;
    Walk w;
    plan_walk(sel, &w);
    copy_selection(src, sel->offset, &w, data_of<T>(result));
    return result;
}

// a[i:j:k] of any array: a run of blocks along the first axis.
template <typename T>
static PyObject *slice_first_axis(PyObject *self, PyObject *key) {
    Entry e;
    if (!read_slice(key, &e)) return nullptr;
    size_t *shape;
    const int ndim = ndim_shape(self, &shape);
    if (ndim == 0) return wrong_index_count(), nullptr;
    Py_ssize_t start = e.start, stop = e.stop;
    const size_t n = size_t(PySlice_AdjustIndices(Py_ssize_t(shape[0]), &start, &stop, e.step));
    size_t new_shape[max_ndim];
    new_shape[0] = n;
    for (int d = 1; d < ndim; ++d) new_shape[d] = shape[d];
    size_t size;
    PyObject *result = Array<T>::make(ndim, new_shape, &size);
    if (!result || size == 0) return result;
    const size_t block = size / n;
    const T *src = data_of<T>(self);
    T *__restrict out = data_of<T>(result);
    long pos = long(start) * long(block);
    if (e.step == 1) {
        std::memcpy(static_cast<void *>(out), src + pos, size * sizeof(T));
        return result;
    }
    const long hop = n > 1 ? long(e.step) * long(block) : 0;
    for (size_t i = 0; i < n; ++i, pos += hop, out += block)
        std::memcpy(static_cast<void *>(out), src + pos, block * sizeof(T));
    return result;
}

// self[key] for a key that selects: a Python number when nothing of the
// result's dimensions is left, else a new array of the same element type.
template <typename T>
[[gnu::noinline]] static PyObject *subscript(PyObject *self, PyObject *key) {
    if (PySlice_Check(key)) return slice_first_axis<T>(self, key);
    PyObject *const *items = &key;
    Py_ssize_t n = 1;
    if (PyTuple_Check(key)) {
        items = reinterpret_cast<PyTupleObject *>(key)->ob_item;
        n = PyTuple_GET_SIZE(key);
    }
    Key parsed;
    Selection sel;
    size_t *shape;
    const int ndim = ndim_shape(self, &shape);
    if (!read_key(items, n, &parsed) || !select(ndim, shape, &parsed, &sel)) return nullptr;
    return copy_of_selection<T>(self, &sel);
}

// ---------------------------------------------------------------------------
// Length and integer keys

Py_ssize_t len(PyObject *self) {
    size_t *shape;
    if (ndim_shape(self, &shape) == 0) {
        PyErr_SetString(PyExc_TypeError, "len() of unsized object.");
        return -1;
    }
    return Py_ssize_t(shape[0]);
}

// Item i along the first axis: a number of a 1-d array, else a copy of the
// i-th block as an array of one dimension less.
template <typename T>
static PyObject *item_along_first_axis(PyObject *self, int ndim, const size_t *shape, size_t i) {
    const T *x = data_of<T>(self);
    if (ndim == 1) return to_python(x[i]);
    // A block of an existing array has passed the size checks already.
    const size_t m = calc_size(ndim - 1, shape + 1);
    PyObject *result = Array<T>::make(ndim - 1, m);
    if (!result) return nullptr;
    if (ndim > 2) {
        size_t *dst;
        ::ndim_shape(result, &dst);
        for (int d = 1; d < ndim; ++d) dst[d - 1] = shape[d];
    }
    std::memcpy(static_cast<void *>(data_of<T>(result)), x + i * m, m * sizeof(T));
    return result;
}

// PySequence_GetItem has already added the length to a negative position,
// so one that is still negative lies before the start.
template <typename T>
PyObject *seq_getitem(PyObject *self, Py_ssize_t i) {
    size_t *shape;
    const int ndim = ndim_shape(self, &shape);
    if (ndim == 0 || i < 0 || size_t(i) >= shape[0]) {
        invalid_index();
        return nullptr;
    }
    return item_along_first_axis<T>(self, ndim, shape, size_t(i));
}

// The row-major position of the element that a key of one integer index per
// dimension names, or -1.
[[gnu::always_inline]] static inline long index_from_key(int ndim, const size_t *shape, PyObject *key) {
    long indices[max_ndim];
    int n = load_index_seq_as_long(key, indices, max_ndim);
    if (n < 0) {
        unreadable_key();
        return -1;
    }
    if (n != ndim) {
        wrong_index_count();
        return -1;
    }
    return flat_position(ndim, shape, indices);
}

// The element at a row-major position, or null for the -1 of a position
// that was refused.
template <typename T>
static inline PyObject *element_at(PyObject *self, long flat) {
    if (flat < 0) return nullptr;
    return to_python(data_of<T>(self)[flat]);
}

// Keys that select by subscript; the other integer keys as indices.
template <typename T>
[[gnu::noinline]] static PyObject *getitem_rest(PyObject *self, int ndim, const size_t *shape, PyObject *key) {
    if (!PyList_CheckExact(key) && selects(key, ndim)) return subscript<T>(self, key);
    return element_at<T>(self, index_from_key(ndim, shape, key));
}

// A tuple whose entry first is not a small int.
template <typename T>
[[gnu::noinline]] static PyObject *getitem_tuple_rest(PyObject *self, int ndim, const size_t *shape, PyObject *key,
                                                      int first) {
    if (tuple_selects(key, ndim, first)) return subscript<T>(self, key);
    return element_at<T>(self, index_from_key(ndim, shape, key));
}

// A tuple of small ints, one per dimension, in place.  Kept apart, as the
// row below, so that each path saves no more registers than it uses.
template <typename T>
[[gnu::noinline]] static PyObject *getitem_tuple(PyObject *self, int ndim, const size_t *shape, PyObject *key) {
    // Every index is read before any is checked, as for every other key.
    long indices[max_ndim];
    int d = 0;
    while (d < ndim && read_small_int(PyTuple_GET_ITEM(key, d), &indices[d])) ++d;
    if (d < ndim) return getitem_tuple_rest<T>(self, ndim, shape, key, d);
    return element_at<T>(self, flat_position(ndim, shape, indices));
}

template <typename T>
[[gnu::noinline]] static PyObject *row(PyObject *self, int ndim, const size_t *shape, long idx) {
    const long i = position_along_axis(idx, shape[0], 0);
    if (i < 0) return nullptr;
    return item_along_first_axis<T>(self, ndim, shape, size_t(i));
}

template <typename T>
PyObject *getitem(PyObject *self, PyObject *key) {
    size_t *shape;
    const int ndim = ndim_shape(self, &shape);
    long idx;
    // A small int indexing a vector is the most common key.
    if (ndim == 1 && read_small_int(key, &idx)) {
        return element_at<T>(self, position_along_axis(idx, shape[0], 0));
    }
    // Then a row of a matrix.
    if (ndim > 1 && read_small_int(key, &idx)) return row<T>(self, ndim, shape, idx);
    if (PyTuple_CheckExact(key) && PyTuple_GET_SIZE(key) == ndim) return getitem_tuple<T>(self, ndim, shape, key);
    return getitem_rest<T>(self, ndim, shape, key);
}

// ---------------------------------------------------------------------------
// Iteration

template <typename T>
struct Array_iter {
    PyObject_HEAD
    Py_ssize_t index;  // of the next item along the first axis
    PyObject *array;   // released as soon as the end is reached

    static PyTypeObject pytype;
    static PyMethodDef methods[];
    static const char pyname[];

    static PyObject *make(PyObject *array);
    static PyObject *next(PyObject *self);
    static PyObject *len(PyObject *self, PyObject *);
    static void dealloc(PyObject *self);
};

template <> const char Array_iter<long>::pyname[] = "pebblenum.ndarrayiter_int";
template <> const char Array_iter<double>::pyname[] = "pebblenum.ndarrayiter_float";
template <> const char Array_iter<Complex>::pyname[] = "pebblenum.ndarrayiter_complex";

template <typename T>
PyObject *Array_iter<T>::make(PyObject *array) {
    if (reinterpret_cast<Array_base *>(array)->ndim() == 0) {
        PyErr_SetString(PyExc_TypeError, "Iteration over a 0-d array.");
        return nullptr;
    }
    Array_iter *it = PyObject_New(Array_iter, &pytype);
    if (!it) return nullptr;
    it->index = 0;
    it->array = Py_NewRef(array);
    return reinterpret_cast<PyObject *>(it);
}

template <typename T>
PyObject *Array_iter<T>::next(PyObject *self) {
    Array_iter *it = reinterpret_cast<Array_iter *>(self);
    if (!it->array) return nullptr;
    size_t *shape;
    const int ndim = ndim_shape(it->array, &shape);
    if (size_t(it->index) == shape[0]) {
        Py_CLEAR(it->array);
        return nullptr;
    }
    PyObject *item = item_along_first_axis<T>(it->array, ndim, shape, size_t(it->index));
    if (item) ++it->index;
    return item;
}

template <typename T>
PyObject *Array_iter<T>::len(PyObject *self, PyObject *) {
    Array_iter *it = reinterpret_cast<Array_iter *>(self);
    if (!it->array) return PyLong_FromSsize_t(0);
    size_t *shape;
    ndim_shape(it->array, &shape);
    return PyLong_FromSsize_t(Py_ssize_t(shape[0]) - it->index);
}

template <typename T>
void Array_iter<T>::dealloc(PyObject *self) {
    Py_XDECREF(reinterpret_cast<Array_iter *>(self)->array);
    PyObject_Free(self);
}

template <typename T>
PyMethodDef Array_iter<T>::methods[] = {
    {"__length_hint__", Array_iter<T>::len, METH_NOARGS, "Private method returning an estimate of len(list(it))."},
    {nullptr, nullptr, 0, nullptr},
};

template <typename T>
PyTypeObject Array_iter<T>::pytype = {
    .ob_base = PyVarObject_HEAD_INIT(&PyType_Type, 0)
    .tp_name = Array_iter<T>::pyname,
    .tp_basicsize = sizeof(Array_iter<T>),
    .tp_itemsize = 0,
    .tp_dealloc = Array_iter<T>::dealloc,
    .tp_getattro = PyObject_GenericGetAttr,
    .tp_iter = PyObject_SelfIter,
    .tp_iternext = Array_iter<T>::next,
    .tp_methods = Array_iter<T>::methods,
};

#define ITERATOR_TYPE_OF(T) template struct Array_iter<T>;
FOR_EACH_ELEMENT_TYPE(ITERATOR_TYPE_OF)
#undef ITERATOR_TYPE_OF

template <typename T>
PyObject *iterate(PyObject *array) {
    return Array_iter<T>::make(array);
}

bool ready_iterator_types() {
    PyTypeObject *const types[3] = {&Array_iter<long>::pytype, &Array_iter<double>::pytype,
                                    &Array_iter<Complex>::pytype};
    for (PyTypeObject *type : types)
        if (PyType_Ready(type) < 0) return false;
    return true;
}

#define KEYS_OF(T) INSTANTIATE(seq_getitem<T>) INSTANTIATE(getitem<T>) INSTANTIATE(iterate<T>)
FOR_EACH_ELEMENT_TYPE(KEYS_OF)
#undef KEYS_OF
