#pragma once

#include <algorithm>
#include <string>

// A ticket identifier goes into request paths, so only what this help desk hands out is taken: a
// plain run of digits, at most 20 long.
inline bool isPlainTicketIdentifier(std::string const& identifier)
{
    return !identifier.empty() && identifier.size() <= 20
        && std::all_of(identifier.begin(), identifier.end(), [](char c) { return c >= '0' && c <= '9'; });
}
