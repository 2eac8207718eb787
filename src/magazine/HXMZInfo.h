#pragma once

#include <store/ManagedObject.h>

#include <cstdint>
#include <optional>

// The magazine's state record. Nothing stores one yet, so the feed is always asked for version 0.
class HXMZInfo : public Store::ManagedObject {
public:
    static constexpr char const* EntityName = "HXMZInfo";

    std::optional<int64_t> versionValue() const { return integer("version"); }
    // The version of the first stored record, 0 when there is none.
    static int64_t version();
};
