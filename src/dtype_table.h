// Tables indexed by element type, and explicit instantiations over the
// element types, each written once from a template over T.
#pragma once

#include "array.h"

#include <cstddef>

// A dispatch table: one entry for each element type, indexed by Dtype.  A
// plain array, not std::array: GCC reads the entry of a known index out of a
// plain array at compile time, which the fast paths of the binary operations
// count on, but not out of std::array.
template <typename Entry>
struct Dtype_table {
    Entry entries[3];
    constexpr const Entry &operator[](size_t dtype) const { return entries[dtype]; }
};

// The table {pick<long>(), pick<double>(), pick<Complex>()} of a lambda
// templated on the element type, as in
//     dtype_table([]<typename T>() { return filled<T>; })
// built at compile time, so that a table is constant data as a literal one is.
template <typename Pick>
constexpr auto dtype_table(Pick pick) {
    using Entry = decltype(pick.template operator()<long>());
    return Dtype_table<Entry>{{pick.template operator()<long>(), pick.template operator()<double>(),
                               pick.template operator()<Complex>()}};
}

// The table of pairs of element types, table[dtype of T][dtype of U] being
// pick<T, U>(); pick gives a null entry where the pair has none.
template <typename Pick>
constexpr auto dtype_table_2d(Pick pick) {
    return dtype_table([&]<typename T>() {
        return dtype_table([&]<typename U>() { return pick.template operator()<T, U>(); });
    });
}

// Explicit instantiations, for the files that use a template defined in
// another: FOR_EACH_ELEMENT_TYPE(X) writes X(long) X(double) X(Complex), and
// INSTANTIATE(f<T>) instantiates a function or static member by its own
// declaration, e.g.
//     #define METHODS_OF(T) INSTANTIATE(tolist<T>) INSTANTIATE(reshape<T>)
//     FOR_EACH_ELEMENT_TYPE(METHODS_OF)
#define FOR_EACH_ELEMENT_TYPE(X) X(long) X(double) X(Complex)
#define INSTANTIATE(...) template decltype(__VA_ARGS__) __VA_ARGS__;
