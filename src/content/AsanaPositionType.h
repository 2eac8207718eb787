#pragma once

#include <store/ManagedObject.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class Asana;

// A position type of asanas (1 to 9).
// Every attribute reads as nothing until it is set; a missing boolean counts as NO, a missing number as 0.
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
