#pragma once

// The middle of a set of timings and their other shares, and the clock they are read from.

#include <algorithm>
#include <ctime>
#include <vector>

// The monotonic clock, in milliseconds.
inline double nowMs()
{
    timespec at {};
    clock_gettime(CLOCK_MONOTONIC, &at);
    return double(at.tv_sec) * 1e3 + double(at.tv_nsec) / 1e6;
}

// The value below which `share` of the set lies (the largest for a share of 1), 0 for none.
inline double percentile(std::vector<double> values, double share)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(share * double(values.size())))];
}

// The middle: the mean of the two middle ones for an even count, 0 for none.
inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}
