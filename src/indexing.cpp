// Subscription: keys of integers, slices, Ellipsis and new axes, each
// result a copy.
#include "indexing.h"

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

static bool too_many_indices() {
    PyErr_SetString(PyExc_IndexError, "Number of indices must be equal to number of dimensions.");
    return false;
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
    if (key->taken > ndim) return too_many_indices();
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

template <typename T>
static void copy_selection(const T *src, long offset, const Walk *w, T *__restrict out) {
    // The innermost walked axis is one line of runs; the outer ones count.
    const int outer = w->ndim - 1;
    const size_t line = w->ndim ? w->shape[outer] : 1;
    const long line_stride = w->ndim ? w->stride[outer] : 0;
    const size_t run = w->run;
    size_t counter[max_ndim] = {};
    long pos = offset;
    for (;;) {
        long p = pos;
        if (run == 1) {
            for (size_t i = 0; i < line; ++i, p += line_stride) *out++ = src[p];
        } else {
            for (size_t i = 0; i < line; ++i, p += line_stride, out += run)
                std::memcpy(static_cast<void *>(out), src + p, run * sizeof(T));
        }
        int k = outer - 1;
        for (; k >= 0; --k) {
            pos += w->stride[k];
            if (++counter[k] < w->shape[k]) break;
            pos -= w->stride[k] * long(w->shape[k]);
            counter[k] = 0;
        }
        if (k < 0) return;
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
    if (ndim == 0) return too_many_indices(), nullptr;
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

template <typename T>
PyObject *subscript(PyObject *self, PyObject *key) {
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

template PyObject *subscript<long>(PyObject *, PyObject *);
template PyObject *subscript<double>(PyObject *, PyObject *);
template PyObject *subscript<Complex>(PyObject *, PyObject *);
