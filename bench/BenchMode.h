#pragma once

// The short mode of the benchmarks: with ZELVO_BENCH_SHORT set (to anything but "0" or nothing) each
// benchmark runs once on small sizes, so that a check can run them all and notice one that breaks,
// without taking the time a measurement needs. The figures of a short run mean nothing.

#include <cstdlib>
#include <cstring>

namespace BenchMode {

inline bool isShort()
{
    static bool const value = [] {
        char const* text = std::getenv("ZELVO_BENCH_SHORT");
        return text && *text && std::strcmp(text, "0") != 0;
    }();
    return value;
}

// `full` for a measurement, `small` in the short mode.
template<typename T>
T size(T full, T small)
{
    return isShort() ? small : full;
}

// Fixed iteration and repetition counts drop to one in the short mode.
inline int count(int full)
{
    return isShort() ? 1 : full;
}

}
