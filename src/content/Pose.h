#pragma once

#include <store/ManagedObject.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class Program;

// One step of a program; its place is `position`, its asana is named by identifier.
// Every attribute reads as nothing until it is set; a missing boolean counts as NO, a missing number as 0.
class Pose : public Store::ManagedObject {
public:
    static constexpr char const* EntityName = "Pose";

    std::optional<std::string> asanaIdentifier() const { return string("asanaIdentifier"); }
    void setAsanaIdentifier(std::optional<std::string> const& value) { setValue("asanaIdentifier", Foundation::Value(value)); }
    std::optional<int64_t> position() const { return integer("position"); }
    void setPosition(std::optional<int64_t> const& value) { setValue("position", Foundation::Value(value)); }
    std::optional<int64_t> duration() const { return integer("duration"); }
    void setDuration(std::optional<int64_t> const& value) { setValue("duration", Foundation::Value(value)); }
    std::optional<int64_t> breathCount() const { return integer("breathCount"); }
    void setBreathCount(std::optional<int64_t> const& value) { setValue("breathCount", Foundation::Value(value)); }
    std::optional<std::string> voice() const { return string("voice"); }
    void setVoice(std::optional<std::string> const& value) { setValue("voice", Foundation::Value(value)); }
    std::vector<std::shared_ptr<Program>> program() const;
    void addProgramObject(std::shared_ptr<Program> const& object);
    void removeProgramObject(std::shared_ptr<Program> const& object);

    // The pose's own voice (ready-made programs), in the content language's folder.
    std::optional<std::string> voicePath() const;
    std::optional<std::string> voiceServerPath() const;
    // One path per content language, in the order of the language list.
    std::vector<std::string> voiceAllLocalizationsPathes() const;
};
