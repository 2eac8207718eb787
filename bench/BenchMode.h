#pragma once

// The short mode of the benchmarks: with ZELVO_BENCH_SHORT set (to anything but "0" or nothing) each
// benchmark runs once on small sizes, so that a check can run them all and notice one that breaks,
// without taking the time a measurement needs. The figures of a short run mean nothing.

#include <cstdlib>
#include <cstring>

#include <unistd.h>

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

// glibc takes blocks over 32 MB (a value tree read from a 16 MB list holds some) straight from the
// kernel and gives them back as soon as they are freed, so every round of a benchmark would pay the
// kernel's first touch of those pages again, as a single read pays it once. A benchmark of growth
// calls this first thing: the program starts itself again with glibc keeping the memory it frees
// (unless GLIBC_TUNABLES is set already), so that its rounds measure the work, not the page faults.
inline void keepFreedMemory(char** argv)
{
    if (std::getenv("GLIBC_TUNABLES"))
        return;
    ::setenv("GLIBC_TUNABLES", "glibc.malloc.mmap_threshold=4294967295:glibc.malloc.trim_threshold=4294967295", 1);
    ::execv("/proc/self/exe", argv);
}

}
