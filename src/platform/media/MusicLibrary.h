#pragma once

#include "MediaItem.h"
#include "MediaItemCollection.h"

#include <optional>
#include <string>
#include <vector>

namespace Media {

// The device's music library: the sound files under one folder that the media backend can play, in
// the order of their paths. The folder is the one set here, else the setting "MusicLibraryPath", else
// the user's music folder (XDG_MUSIC_DIR of the desktop's user folders, else ~/Music). A song's
// persistent identifier is derived from its path inside the folder. Titles and artists come from file names of the form
// "Artist - Title.mp3" (else the whole name is the title) and the album is the enclosing folder;
// with tag reading on, the files' own title, artist and album tags take precedence where present.
class MusicLibrary {
public:
    static MusicLibrary& defaultLibrary();

    MusicLibrary() = default;

    // An empty path goes back to the setting.
    void setRootPath(std::string path);
    std::string rootPath() const;
    // The desktop's music folder of the user (read again at each call).
    static std::string userMusicFolder();

    // Off by default: reading tags opens every file, about a millisecond or two each.
    void setReadsTags(bool reads);
    bool readsTags() const { return m_readsTags; }

    // Read on first use and kept until reload() or a change of folder.
    std::vector<MediaItem> const& items();
    // Reads the folder again at the next use, and finds the user's music folder again.
    void reload();

    // The songs whose persistent identifier equals the value: none or one.
    std::vector<MediaItem> itemsWithPersistentID(uint64_t persistentID);
    std::optional<MediaItem> itemWithPersistentID(uint64_t persistentID);
    // The songs still in the library, in the given order; identifiers of songs that are gone are left out.
    MediaItemCollection collectionWithPersistentIDs(std::vector<uint64_t> const& persistentIDs);

    static uint64_t persistentIDForRelativePath(std::string const& relativePath);
    static bool isSoundFileName(std::string const& name);

private:
    std::string m_explicitRoot;
    mutable std::optional<std::string> m_userFolder;
    std::optional<std::string> m_scannedRoot;
    std::vector<MediaItem> m_items;
    bool m_readsTags { false };
};

}
