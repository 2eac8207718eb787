#pragma once

#include <store/ManagedObject.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class AsanaLevel;
class AsanaPositionType;

// A pose of the asana catalogue or one of the user's own asanas (isOwn YES).
// Every attribute reads as nothing until it is set; a missing boolean counts as NO, a missing number as 0.
class Asana : public Store::ManagedObject {
public:
    static constexpr char const* EntityName = "Asana";

    std::optional<std::string> identifier() const { return string("identifier"); }
    void setIdentifier(std::optional<std::string> const& value) { setValue("identifier", Foundation::Value(value)); }
    std::optional<std::string> name() const { return string("name"); }
    void setName(std::optional<std::string> const& value) { setValue("name", Foundation::Value(value)); }
    std::optional<std::string> sanskritName() const { return string("sanskritName"); }
    void setSanskritName(std::optional<std::string> const& value) { setValue("sanskritName", Foundation::Value(value)); }
    std::optional<std::string> information() const { return string("information"); }
    void setInformation(std::optional<std::string> const& value) { setValue("information", Foundation::Value(value)); }
    std::optional<std::string> photo() const { return string("photo"); }
    void setPhoto(std::optional<std::string> const& value) { setValue("photo", Foundation::Value(value)); }
    std::optional<std::string> fullscreenPhoto() const { return string("fullscreenPhoto"); }
    void setFullscreenPhoto(std::optional<std::string> const& value) { setValue("fullscreenPhoto", Foundation::Value(value)); }
    std::optional<std::string> thumb() const { return string("thumb"); }
    void setThumb(std::optional<std::string> const& value) { setValue("thumb", Foundation::Value(value)); }
    std::optional<std::string> muscle() const { return string("muscle"); }
    void setMuscle(std::optional<std::string> const& value) { setValue("muscle", Foundation::Value(value)); }
    std::optional<std::string> video() const { return string("video"); }
    void setVideo(std::optional<std::string> const& value) { setValue("video", Foundation::Value(value)); }
    std::optional<std::string> breathingVideo() const { return string("breathingVideo"); }
    void setBreathingVideo(std::optional<std::string> const& value) { setValue("breathingVideo", Foundation::Value(value)); }
    std::optional<std::string> voice() const { return string("voice"); }
    void setVoice(std::optional<std::string> const& value) { setValue("voice", Foundation::Value(value)); }
    std::optional<int64_t> duration() const { return integer("duration"); }
    void setDuration(std::optional<int64_t> const& value) { setValue("duration", Foundation::Value(value)); }
    std::optional<int64_t> breathCount() const { return integer("breathCount"); }
    void setBreathCount(std::optional<int64_t> const& value) { setValue("breathCount", Foundation::Value(value)); }
    std::optional<bool> isBreathing() const { return boolean("isBreathing"); }
    void setIsBreathing(std::optional<bool> const& value) { setValue("isBreathing", Foundation::Value(value)); }
    std::optional<bool> isOwn() const { return boolean("isOwn"); }
    void setIsOwn(std::optional<bool> const& value) { setValue("isOwn", Foundation::Value(value)); }
    std::vector<std::shared_ptr<AsanaLevel>> levels() const;
    void addLevelsObject(std::shared_ptr<AsanaLevel> const& object);
    void removeLevelsObject(std::shared_ptr<AsanaLevel> const& object);
    std::vector<std::shared_ptr<AsanaPositionType>> positionTypes() const;
    void addPositionTypesObject(std::shared_ptr<AsanaPositionType> const& object);
    void removePositionTypesObject(std::shared_ptr<AsanaPositionType> const& object);

    // Content paths, server addresses and localized texts. An own asana is one whose isOwn holds YES.
    bool isOwnAsana() const { return isOwn().value_or(false); }

    // The current user's folder followed by "/OwnAsanas".
    static std::string directoryPathToOwnAsanasResources();

    std::optional<std::string> sanskritVoiceName() const;
    std::optional<std::string> englishVoiceName() const;
    std::optional<std::string> voiceName() const;
    std::optional<std::string> videoName() const;
    std::optional<std::string> muscleName() const;

    std::optional<std::string> localPathForImageWithName(std::optional<std::string> const& name) const;
    std::optional<std::string> photoPath() const;
    std::optional<std::string> musclePath() const;
    std::optional<std::string> fullscreenPhotoPath() const;
    std::optional<std::string> thumbPath() const;
    std::optional<std::string> videoPath() const;
    std::optional<std::string> breathingVideoPath() const;
    std::optional<std::string> voicePath() const;
    std::optional<std::string> englishVoicePath() const;
    std::optional<std::string> sanskritVoicePath() const;
    // One path per content language, in the order of the language list; never nothing.
    std::vector<std::string> voiceAllLocalizationsPathes() const;

    std::optional<std::string> serverPathForImageWithName(std::optional<std::string> const& name) const;
    std::optional<std::string> videoServerPath() const;
    std::optional<std::string> breathingVideoServerPath() const;
    std::optional<std::string> voiceServerPath() const;
    std::optional<std::string> englishVoiceServerPath() const;
    std::optional<std::string> sanskritVoiceServerPath() const;

    // The names of the asana's pictures missing from the content folder; nothing for an own asana.
    std::optional<std::vector<std::string>> imagesToDownload() const;
    // The identifiers of the asana's position types, each once.
    std::vector<int64_t> asanaPositionTypesStringArray() const;
    // duration when set and positive, else 40.
    int64_t defaultDuration() const;
    // duration / breathCount for a breath-counted breathing asana, else 0.
    double breathingVideoDuration() const;
    // Every asana of both asana stores, by localized Sanskrit name, case-insensitively.
    static std::vector<std::shared_ptr<Asana>> sortedBySanskritNameAsanas();

    std::string localizedName() const;
    std::string localizedSanskritName() const;
    std::string localizedInformation() const;
};
