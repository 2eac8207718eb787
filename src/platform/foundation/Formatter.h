#pragma once

#include <foundation/Value.h>

#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace Foundation {

// The safe formatter: fills printf-style formats that come from strings tables, property lists or
// servers. It never hands the format to printf, so no format can read or write memory it was not given.
//
// Directives: %[n$][flags][width][.precision][length]conversion with
//   flags "-", "+", " ", "0", "#"; width and precision as digits or "*" (taken from the arguments);
//   length modifiers h, hh, l, ll, q, z, t, j, L (accepted and ignored: arguments are Values);
//   conversions @ and s (the argument's text), d i (signed), u, x, X, o (unsigned), f F e E g G (real),
//   c (a character from its code), and %% for "%".
// Every argument converts leniently (a text gives its leading number for %d, a number its text for %@,
// a null value "(null)" for %@). A directive whose argument is missing gives an empty text; an unknown
// conversion (such as %n or %p) is copied as it stands and takes no argument. Widths are capped at
// 1024 and precisions at 64.
class Formatter {
public:
    static std::string format(std::string_view format, Array const& arguments);

    template<typename... Args>
        requires(!(sizeof...(Args) == 1 && (std::is_same_v<std::decay_t<Args>, Array> && ...)))
    static std::string format(std::string_view fmt, Args&&... args)
    {
        return format(fmt, Array { Value(std::forward<Args>(args))... });
    }

    // The number of arguments the format takes (the highest position used).
    static size_t argumentCount(std::string_view format);
};

}
