// The walk over the dimensions of a block in row-major order, which every
// walker of the module takes: the text and the hash of an array, a
// transpose, the broadcast operations, the items of nested sequences and
// tuples, the strided views of buffers and of selections.
#pragma once

#include <cstddef>

#include "array.h"

// Walks the blocks of a shape of ndim >= 1 dimensions: enter(d, i) as the
// i-th block of level d begins (1 <= d < ndim; level 0 is the whole),
// row() for each block of the innermost level, and leave(d, last) as a
// block of level d ends, last telling whether it was the last one of its
// parent (always at level 0).  A hook that returns false ends the walk,
// which then gives false.  Inlined, so that a hook that does nothing costs
// nothing.
template <typename Enter, typename Row, typename Leave>
[[gnu::always_inline]] inline bool walk_nested(int ndim, const size_t *shape, Enter &&enter, Row &&row,
                                               Leave &&leave) {
    size_t remaining[max_ndim];
    const int innermost = ndim - 1;
    int d = 0;
    remaining[0] = shape[0];
    for (;;) {
        if (d < innermost) {
            if (remaining[d] > 0) {
                --remaining[d];
                ++d;
                remaining[d] = shape[d];
                if (!enter(d, shape[d - 1] - 1 - remaining[d - 1])) return false;
                continue;
            }
        } else if (!row()) {
            return false;
        }
        if (!leave(d, d == 0 || remaining[d - 1] == 0)) return false;
        if (d == 0) return true;
        --d;
    }
}

// Calls step() at every position of a shape of ndim >= 1 dimensions in
// row-major order, and after it moves each of the count cursors p
// (pointers or offsets) by its hop: hops[k][d] is the move of cursor k
// after a step along dimension d, once the dimensions inside have run
// through (its stride less the extent walked inside).  A cursor runs at most
// one hop past its last position, and is never read there.  A step that
// returns false ends the walk, which then gives false.
template <int count, typename P, typename H, typename Step>
[[gnu::always_inline]] inline bool walk_hops(int ndim, const size_t *shape, P *p, const H *const *hops,
                                             Step &&step) {
    const int innermost = ndim - 1;
    return walk_nested(
        ndim, shape, [](int, size_t) { return true; },
        [&] {
            for (size_t i = 0; i < shape[innermost]; ++i) {
                if (!step()) return false;
                for (int k = 0; k < count; ++k) p[k] += hops[k][innermost];
            }
            return true;
        },
        [&](int d, bool) {
            if (d > 0)
                for (int k = 0; k < count; ++k) p[k] += hops[k][d - 1];
            return true;
        });
}

// The hops of a walk from the strides of its dimensions (ndim >= 1).
template <typename S>
inline void hops_from_strides(int ndim, const size_t *shape, const S *stride, S *hop) {
    for (int d = 0; d + 1 < ndim; ++d) hop[d] = stride[d] - S(shape[d + 1]) * stride[d + 1];
    hop[ndim - 1] = stride[ndim - 1];
}
