// Memory of the arrays: blocks from the allocator (huge pages and aligned
// elements for large ones), and free lists of small released blocks, with
// everything that takes from them, gives back to them and empties them.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstddef>

// Released arrays of the smallest sizes are kept for reuse, one list per
// block size (the header and `words` 8-byte words), as CPython keeps its
// floats and tuples: sizes up to 4 x 4 matrices of int and float and 3 x 3
// of complex, which the allocator's lookup and return cost more than.
// Without the GIL two threads could take the same block, so a free-threaded
// build keeps none: lists per thread, as CPython's own are there, would be
// found through thread-local storage, which costs much of what they save.
#ifdef Py_GIL_DISABLED
inline constexpr bool use_free_lists = false;
#else
inline constexpr bool use_free_lists = true;
#endif
inline constexpr size_t free_list_sizes = 21;
inline constexpr int free_list_length = 100;

struct Free_block {
    Free_block *next;
};

// The heads and the lengths of the lists, by block size.  From the start of
// the interpreter's exit every list reads as full, so that arrays released
// after that go back to the allocator.
struct Free_lists {
    Free_block *head[free_list_sizes];
    int length[free_list_sizes];
};

extern Free_lists free_lists;

Py_ssize_t clear_free_lists();

// Blocks of this many bytes or more ask the system for huge pages, as
// NumPy's do: with 4 KiB pages a stream over megabytes misses the TLB and
// the prefetchers stop at every page.
constexpr size_t huge_pages_from = size_t(1) << 22;

// Blocks whose slots take this many bytes or more start their elements on
// a 64-byte boundary: a vector loop over elements at 8 past one (where the
// allocator's 16-byte alignment and the header put them) splits every other
// load and store across two cache lines, which costs 10 to 20 % of a stream
// through the caches.  The block then lies up to 64 bytes into what the
// allocator gave, and the 8 bytes before it say how far.  Below 4 KiB the
// gain would not pay for the tracemalloc bookkeeping (about 80 instructions
// an array).
constexpr size_t aligned_from = 4096;
constexpr size_t element_alignment = 64;

// A new block of `items` slots of `slot_bytes` each, the first `lead` of
// them (the shape entries) before the elements, out of line: huge pages and
// the alignment of large blocks are dealt with here, away from the inlined
// free-list path.
PyVarObject *new_block(PyTypeObject *type, Py_ssize_t items, size_t slot_bytes, Py_ssize_t lead);

// Returns a block to the allocator; `bytes` is what its slots take.
void free_block(PyObject *block, size_t bytes);

// A kept block of `words` 8-byte words beyond the header, or null.
[[gnu::always_inline]] inline Free_block *pop_free_block(size_t words) {
    if constexpr (use_free_lists) {
        if (words < free_list_sizes) {
            if (Free_block *block = free_lists.head[words]) {
                free_lists.head[words] = block->next;
                --free_lists.length[words];
                return block;
            }
        }
    }
    return nullptr;
}

// tp_dealloc and tp_free of the array types.
template <typename T> void array_dealloc(PyObject *self);
template <typename T> void array_free(void *self);

// _clear_free_lists(): returns the kept blocks to the allocator; the number
// of them.
PyObject *clear_free_lists_py(PyObject *, PyObject *);

// Makes the free lists ready for a module made anew and has them closed at
// the interpreter's exit; false with an exception set.
bool open_free_lists();
