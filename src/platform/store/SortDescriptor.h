#pragma once

#include <string>

namespace Store {

// One sort key: an attribute key path (to-one steps allowed), the direction, and how strings compare.
struct SortDescriptor {
    enum class Comparison {
        Binary,                   // plain comparison of the text
        CaseInsensitive,          // letter case ignored
        LocalizedCaseInsensitive, // letter case ignored, in the order of the user's language
    };

    std::string key;
    bool ascending { true };
    Comparison comparison { Comparison::Binary };

    SortDescriptor() = default;
    SortDescriptor(std::string k, bool asc = true, Comparison c = Comparison::Binary)
        : key(std::move(k))
        , ascending(asc)
        , comparison(c)
    {
    }
};

}
