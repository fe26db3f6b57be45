// Memory of the arrays: their blocks from the allocator, huge pages and the
// alignment of large ones, and the free lists of small released blocks.
#include "memory.h"

#include <cstdint>
#include <cstring>

#ifdef __linux__
#include <sys/mman.h>
#endif

#include "array.h"
#include "dtype_table.h"

Free_lists free_lists;

// A released array goes to the list of its block size unless that is full.
template <typename T>
void array_dealloc(PyObject *self) {
    const size_t slots = reinterpret_cast<Array<T> *>(self)->slots();
    if constexpr (use_free_lists) {
        const size_t words = slots * (sizeof(T) / 8);
        if (words < free_list_sizes && free_lists.length[words] < free_list_length) {
            Free_block *block = reinterpret_cast<Free_block *>(self);
            block->next = free_lists.head[words];
            free_lists.head[words] = block;
            ++free_lists.length[words];
            return;
        }
    }
    free_block(self, slots * sizeof(T));
}

template <typename T>
void array_free(void *self) {
    free_block(static_cast<PyObject *>(self), reinterpret_cast<Array<T> *>(self)->slots() * sizeof(T));
}

// tracemalloc's domain of the interpreter's own allocations, in which
// tracemalloc.get_object_traceback looks an object up.
constexpr unsigned int traced_domain = 0;

// CPython's headers declare these two without C linkage, which a C++ caller
// would then look for under a mangled name.
namespace c_linkage {
extern "C" int PyTraceMalloc_Track(unsigned int domain, uintptr_t ptr, size_t size);
extern "C" int PyTraceMalloc_Untrack(unsigned int domain, uintptr_t ptr);
}  // namespace c_linkage

// A block whose elements start on a boundary of element_alignment, `pad`
// bytes into what the allocator gives.  tracemalloc traces it where the
// object is, as it traces every object.
static PyVarObject *aligned_block(PyTypeObject *type, Py_ssize_t items, size_t bytes, size_t lead_bytes) {
    // make() keeps the header and the slots within PY_SSIZE_T_MAX bytes.
    const size_t total = sizeof(Array_base) + bytes + element_alignment;
    char *given = static_cast<char *>(PyObject_Malloc(total));
    if (!given) return reinterpret_cast<PyVarObject *>(PyErr_NoMemory());
    // The header and the shape entries are whole words: pad is a multiple of
    // 8 between 8 and 64, room for itself before the block.
    const size_t misalignment = (uintptr_t(given) + sizeof(Array_base) + lead_bytes) % element_alignment;
    const size_t pad = element_alignment - misalignment;
    char *block = given + pad;
    memcpy(block - sizeof(size_t), &pad, sizeof(size_t));
    if (c_linkage::PyTraceMalloc_Track(traced_domain, uintptr_t(block), total) == 0)
        c_linkage::PyTraceMalloc_Untrack(traced_domain, uintptr_t(given));
    PyVarObject *a = reinterpret_cast<PyVarObject *>(block);
    PyObject_InitVar(a, type, items);
    return a;
}

// Out of line: inlined, it would give every release, the free lists' too, a
// stack frame of its own.
__attribute__((noinline)) void free_block(PyObject *block, size_t bytes) {
    if (bytes < aligned_from) return PyObject_Free(block);
    char *start = reinterpret_cast<char *>(block);
    size_t pad;
    memcpy(&pad, start - sizeof(size_t), sizeof(size_t));
    c_linkage::PyTraceMalloc_Untrack(traced_domain, uintptr_t(start));
    PyObject_Free(start - pad);
}

PyVarObject *new_block(PyTypeObject *type, Py_ssize_t items, size_t slot_bytes, Py_ssize_t lead) {
    const size_t bytes = size_t(items) * slot_bytes;
    PyVarObject *a = bytes < aligned_from ? PyObject_NewVar(PyVarObject, type, items)
                                          : aligned_block(type, items, bytes, size_t(lead) * slot_bytes);
#ifdef MADV_HUGEPAGE
    if (a && bytes >= huge_pages_from) {
        // Only whole pages inside the block; a refusal costs nothing but speed.
        const uintptr_t page = 4096, start = (uintptr_t(a) + page - 1) & ~(page - 1),
                        end = (uintptr_t(a) + bytes) & ~(page - 1);
        if (end > start) madvise(reinterpret_cast<void *>(start), end - start, MADV_HUGEPAGE);
    }
#endif
    return a;
}

// Returns every kept block to the allocator; the number of them.
Py_ssize_t clear_free_lists() {
    Py_ssize_t freed = 0;
    for (size_t words = 0; words < free_list_sizes; ++words) {
        while (Free_block *block = free_lists.head[words]) {
            free_lists.head[words] = block->next;
            --free_lists.length[words];
            PyObject_Free(block);
            ++freed;
        }
    }
    return freed;
}

// Run by atexit, before the interpreter releases what modules hold (it never
// frees a module of this kind of definition, so m_free would not run): the
// kept blocks go back to the allocator, and every list reads as full from
// then on, so that arrays released later go there too.
static PyObject *close_free_lists(PyObject *, PyObject *) {
    clear_free_lists();
    for (int &length : free_lists.length) length = free_list_length;
    Py_RETURN_NONE;
}

static PyMethodDef close_free_lists_def = {"_close_free_lists", close_free_lists, METH_NOARGS, nullptr};

// The kept blocks go back to the allocator, so that every allocation an
// operation makes can be seen (or made to fail).
PyObject *clear_free_lists_py(PyObject *, PyObject *) { return PyLong_FromSsize_t(clear_free_lists()); }

bool open_free_lists() {
    // Reopened in an interpreter started again, when every list is empty.
    for (size_t words = 0; words < free_list_sizes; ++words)
        if (!free_lists.head[words]) free_lists.length[words] = 0;
    Ref atexit(PyImport_ImportModule("atexit"));
    Ref closer(atexit ? PyCFunction_New(&close_free_lists_def, nullptr) : nullptr);
    Ref registered(closer ? PyObject_CallMethod(atexit.get(), "register", "O", closer.get()) : nullptr);
    return bool(registered);
}

#define RELEASE_OF(T) INSTANTIATE(array_dealloc<T>) INSTANTIATE(array_free<T>)
FOR_EACH_ELEMENT_TYPE(RELEASE_OF)
#undef RELEASE_OF
