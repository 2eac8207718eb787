#pragma once

#include <store/ManagedObject.h>

#include <cstdint>
#include <optional>

// One link from an article to another article of the feed, by the other article's identifier.
class HXMZLink : public Store::ManagedObject {
public:
    static constexpr char const* EntityName = "HXMZLink";

    std::optional<int64_t> identifier() const { return integer("identifier"); }
    void setIdentifier(std::optional<int64_t> value) { setValue("identifier", Foundation::Value(value)); }
    std::optional<int64_t> position() const { return integer("position"); }
    void setPosition(std::optional<int64_t> value) { setValue("position", Foundation::Value(value)); }
};
