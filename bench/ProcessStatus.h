#pragma once

// Figures of this process from /proc/self/status, for benchmarks that measure memory.

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace ProcessStatus {

// A field in kilobytes ("VmRSS:" now, "VmHWM:" the peak since the last reset); -1 when not found.
inline long kilobytes(char const* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0)
            return std::atol(line.c_str() + std::strlen(field));
    }
    return -1;
}

}
