// The text of an array: repr() as array([...]) and str() as NumPy prints
// them, the elements as Python writes its numbers.
#include "text.h"

#include <cstring>

#include "dtype_table.h"
#include "walk.h"

// A growable UTF-8 buffer; a failed growth is remembered and reported once.
// A fixed one is the storage of a new str of known length, and never grows.
struct Text {
    char *buf = nullptr;
    size_t len = 0, cap = 0;
    bool failed = false, fixed = false;
};

// Room for n more bytes and the final NUL; false, with the failure noted,
// when there is none.  Kept out of append, which runs for every piece.
[[gnu::noinline]] static bool grow(Text *t, size_t n) {
    if (t->fixed) {
        PyErr_SetString(PyExc_SystemError, "The text of an array outgrew its computed length.");
        t->failed = true;
        return false;
    }
    size_t cap = t->cap ? t->cap : 64;
    while (t->len + n + 1 > cap) cap *= 2;
    char *grown = static_cast<char *>(PyMem_Realloc(t->buf, cap));
    if (!grown) {
        PyErr_NoMemory();
        t->failed = true;
        return false;
    }
    t->buf = grown;
    t->cap = cap;
    return true;
}

static void append(Text *t, const char *s, size_t n) {
    if (t->failed) return;
    if (t->len + n + 1 > t->cap && !grow(t, n)) return;
    std::memcpy(t->buf + t->len, s, n);
    t->len += n;
}

static void append(Text *t, const char *s) { append(t, s, std::strlen(s)); }

template <typename T>
static void append_element(Text *t, T x, PyObject *(*element_to_text)(PyObject *)) {
    if (t->failed) return;
    PyObject *number = to_python(x);
    PyObject *text = number ? element_to_text(number) : nullptr;
    Py_ssize_t n;
    const char *utf8 = text ? PyUnicode_AsUTF8AndSize(text, &n) : nullptr;
    if (utf8) append(t, utf8, size_t(n));
    else t->failed = true;
    Py_XDECREF(text);
    Py_XDECREF(number);
}

// The text of an empty array follows from its shape alone, and can be far
// longer than the array: a new str of exactly its length, for t to fill, or
// null with MemoryError when no str can hold it.  Sub-arrays of one level
// all look alike: "[]" at the first empty dimension, and above it k texts
// of the level below in brackets, joined by separator, "\n ", indent and one
// space per level.
static PyObject *new_empty_text(int ndim, const size_t *shape, const char *header, const char *footer,
                                const char *indent, const char *separator, Text *t) {
    const size_t join = std::strlen(separator) + 2 + std::strlen(indent);
    int d = 0;
    while (d < ndim && shape[d] != 0) ++d;
    size_t len = 2, joins;
    bool overflow = false;
    while (!overflow && d-- > 0) {
        const size_t k = shape[d];
        overflow = __builtin_mul_overflow(len, k, &len) || __builtin_mul_overflow(k - 1, join + size_t(d), &joins) ||
                   __builtin_add_overflow(len, joins + 2, &len);
    }
    overflow = overflow || __builtin_add_overflow(len, std::strlen(header) + std::strlen(footer), &len);
    if (overflow || len > size_t(PY_SSIZE_T_MAX)) return PyErr_NoMemory();
    PyObject *text = PyUnicode_New(Py_ssize_t(len), 127);
    if (!text) return nullptr;
    t->buf = static_cast<char *>(PyUnicode_DATA(text));
    t->cap = len + 1;
    t->fixed = true;
    return text;
}

template <typename T>
static PyObject *to_pystring(PyObject *array, PyObject *(*element_to_text)(PyObject *), const char *header,
                             const char *footer, const char *indent, const char *separator) {
    size_t *shape;
    int ndim = ndim_shape(array, &shape);
    const T *x = data_of<T>(array);
    Text t;
    PyObject *fixed = nullptr;
    if (ndim > 0 && calc_size(ndim, shape) == 0) {
        fixed = new_empty_text(ndim, shape, header, footer, indent, separator, &t);
        if (!fixed) return nullptr;
    }
    append(&t, header);
    if (ndim == 0) {
        append_element(&t, *x, element_to_text);
    } else {
        // "[" opens each block, elements within a row are joined by the
        // separator and a space, blocks by the separator and a new line
        // indented to the next block's depth.
        const int innermost = ndim - 1;
        append(&t, "[");
        walk_nested(
            ndim, shape,
            [&](int, size_t) {
                append(&t, "[");
                return !t.failed;
            },
            [&] {
                for (size_t i = 0; i < shape[innermost]; ++i) {
                    if (i > 0) {
                        append(&t, separator);
                        append(&t, " ");
                    }
                    append_element(&t, *x++, element_to_text);
                }
                return !t.failed;
            },
            [&](int d, bool last) {
                append(&t, "]");
                if (!last) {
                    append(&t, separator);
                    append(&t, "\n ");
                    append(&t, indent);
                    for (int i = 1; i < d; ++i) append(&t, " ");
                }
                return !t.failed;
            });
    }
    append(&t, footer);
    if (fixed) {
        if (t.failed) Py_CLEAR(fixed);
        return fixed;
    }
    PyObject *result = t.failed ? nullptr : PyUnicode_FromStringAndSize(t.buf, Py_ssize_t(t.len));
    PyMem_Free(t.buf);
    return result;
}

template <typename T>
PyObject *repr(PyObject *self) {
    return to_pystring<T>(self, PyObject_Repr, "array(", ")", "      ", ",");
}

template <typename T>
PyObject *str(PyObject *self) {
    return to_pystring<T>(self, PyObject_Str, "", "", "", "");
}

#define TEXT_OF(T) INSTANTIATE(repr<T>) INSTANTIATE(str<T>)
FOR_EACH_ELEMENT_TYPE(TEXT_OF)
#undef TEXT_OF
