#pragma once

#include <store/ManagedObject.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class Playlist;

// One music track of a playlist.
// Every attribute reads as nothing until it is set; a missing boolean counts as NO, a missing number as 0.
class Track : public Store::ManagedObject {
public:
    static constexpr char const* EntityName = "Track";

    std::optional<std::string> title() const { return string("title"); }
    void setTitle(std::optional<std::string> const& value) { setValue("title", Foundation::Value(value)); }
    std::optional<std::string> fileName() const { return string("fileName"); }
    void setFileName(std::optional<std::string> const& value) { setValue("fileName", Foundation::Value(value)); }
    std::optional<int64_t> position() const { return integer("position"); }
    void setPosition(std::optional<int64_t> const& value) { setValue("position", Foundation::Value(value)); }
    std::optional<int64_t> persistentID() const { return integer("persistentID"); }
    void setPersistentID(std::optional<int64_t> const& value) { setValue("persistentID", Foundation::Value(value)); }
    std::shared_ptr<Playlist> playlist() const;
    void setPlaylist(std::shared_ptr<Playlist> const& object);

    // The music file in the content folder and on the content server.
    static std::optional<std::string> localPathForTrackWithName(std::optional<std::string> const& name);
    static std::optional<std::string> serverPathForTrackWithName(std::optional<std::string> const& name);
    std::optional<std::string> filePath() const;
    std::optional<std::string> fileServerPath() const;
};
