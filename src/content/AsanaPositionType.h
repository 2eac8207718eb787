#pragma once

#include <store/ManagedObject.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class Asana;

// A position type of asanas (1 to 9).
// Every attribute may be nil (never set); booleans read nil as NO and numbers as 0 where callers test them.
class AsanaPositionType : public Store::ManagedObject {
public:
    static constexpr char const* EntityName = "AsanaPositionType";

    std::optional<int64_t> identifier() const { return integer("identifier"); }
    void setIdentifier(std::optional<int64_t> const& value) { setValue("identifier", Foundation::Value(value)); }
    std::optional<std::string> title() const { return string("title"); }
    void setTitle(std::optional<std::string> const& value) { setValue("title", Foundation::Value(value)); }
    std::vector<std::shared_ptr<Asana>> asanas() const;
    void addAsanasObject(std::shared_ptr<Asana> const& object);
    void removeAsanasObject(std::shared_ptr<Asana> const& object);
};
