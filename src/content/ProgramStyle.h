#pragma once

#include <store/ManagedObject.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class Program;

// A style of programs.
// Every attribute reads as nothing until it is set; a missing boolean counts as NO, a missing number as 0.
class ProgramStyle : public Store::ManagedObject {
public:
    static constexpr char const* EntityName = "ProgramStyle";

    std::optional<int64_t> identifier() const { return integer("identifier"); }
    void setIdentifier(std::optional<int64_t> const& value) { setValue("identifier", Foundation::Value(value)); }
    std::optional<std::string> title() const { return string("title"); }
    void setTitle(std::optional<std::string> const& value) { setValue("title", Foundation::Value(value)); }
    std::vector<std::shared_ptr<Program>> programs() const;
    void addProgramsObject(std::shared_ptr<Program> const& object);
    void removeProgramsObject(std::shared_ptr<Program> const& object);

    // The title of the identifier in "Localizable_Programs"; nothing without identifier.
    std::optional<std::string> localizedTitle() const;
};
