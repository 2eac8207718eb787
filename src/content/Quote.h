#pragma once

#include <store/ManagedObject.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A quote seeded into the options store.
// Every attribute reads as nothing until it is set; a missing boolean counts as NO, a missing number as 0.
class Quote : public Store::ManagedObject {
public:
    static constexpr char const* EntityName = "Quote";

    std::optional<std::string> text() const { return string("text"); }
    void setText(std::optional<std::string> const& value) { setValue("text", Foundation::Value(value)); }
    std::optional<std::string> author() const { return string("author"); }
    void setAuthor(std::optional<std::string> const& value) { setValue("author", Foundation::Value(value)); }
    std::optional<int64_t> position() const { return integer("position"); }
    void setPosition(std::optional<int64_t> const& value) { setValue("position", Foundation::Value(value)); }
};
