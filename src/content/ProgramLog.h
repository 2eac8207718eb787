/*
 * Gives a practice record typed optional accessors over the string keys of a managed object. Name,
 * level title and duration are attributes of the log itself and are not read through the linked
 * program, so the getters work without one.
 */
#pragma once

#include <store/ManagedObject.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class Program;

// One finished practice of a program.
// Every attribute reads as nothing until it is set; a missing boolean counts as NO, a missing number as 0.
class ProgramLog : public Store::ManagedObject {
public:
    static constexpr char const* EntityName = "ProgramLog";

    std::optional<std::string> name() const { return string("name"); }
    void setName(std::optional<std::string> const& value) { setValue("name", Foundation::Value(value)); }
    std::optional<std::string> levelTitle() const { return string("levelTitle"); }
    void setLevelTitle(std::optional<std::string> const& value) { setValue("levelTitle", Foundation::Value(value)); }
    std::optional<int64_t> duration() const { return integer("duration"); }
    void setDuration(std::optional<int64_t> const& value) { setValue("duration", Foundation::Value(value)); }
    // The base method is named in full because this date() hides it; a plain date("date") would
    // find only the version without arguments and not compile.
    std::optional<Foundation::Date> date() const { return Store::ManagedObject::date("date"); }
    void setDate(std::optional<Foundation::Date> const& value) { setValue("date", Foundation::Value(value)); }
    std::optional<bool> isFinished() const { return boolean("isFinished"); }
    void setIsFinished(std::optional<bool> const& value) { setValue("isFinished", Foundation::Value(value)); }
    std::shared_ptr<Program> program() const;
    void setProgram(std::shared_ptr<Program> const& object);
};
