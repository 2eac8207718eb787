#pragma once

#include <store/ManagedObject.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class Program;
class Track;

// A program's music: a built-in playlist with a downloaded track, or a playlist of device-library songs.
// Every attribute reads as nothing until it is set; a missing boolean counts as NO, a missing number as 0.
class Playlist : public Store::ManagedObject {
public:
    static constexpr char const* EntityName = "Playlist";

    std::optional<int64_t> identifier() const { return integer("identifier"); }
    void setIdentifier(std::optional<int64_t> const& value) { setValue("identifier", Foundation::Value(value)); }
    std::optional<std::string> title() const { return string("title"); }
    void setTitle(std::optional<std::string> const& value) { setValue("title", Foundation::Value(value)); }
    // The title shown. A built-in playlist keeps its English title in the store, where the title tells
    // it apart, and shows the text of "Playlist_<identifier>" in "Localizable_Programs" (the like
    // bonus, which has no identifier: "Playlist_<title>"); the stored title when the table has none,
    // and always for the user's own playlists.
    std::string localizedTitle() const;
    std::optional<bool> isInternal() const { return boolean("isInternal"); }
    void setIsInternal(std::optional<bool> const& value) { setValue("isInternal", Foundation::Value(value)); }
    std::vector<std::shared_ptr<Track>> tracks() const;
    void addTracksObject(std::shared_ptr<Track> const& object);
    void removeTracksObject(std::shared_ptr<Track> const& object);
    std::vector<std::shared_ptr<Program>> program() const;
    void addProgramObject(std::shared_ptr<Program> const& object);
    void removeProgramObject(std::shared_ptr<Program> const& object);
};
