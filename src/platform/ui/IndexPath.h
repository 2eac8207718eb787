#pragma once

#include <compare>
#include <string>

namespace UI {

// A row of a table: its section and its row within the section.
struct IndexPath {
    int section { 0 };
    int row { 0 };
    auto operator<=>(IndexPath const&) const = default;
    std::string toString() const { return "[" + std::to_string(section) + ", " + std::to_string(row) + "]"; }
};

}
