/*
 * Finds the playable sound files below a root folder, turns them into songs and looks songs up by
 * identifier. The look-ups go through items(), which asks rootPath() for the folder and walks the
 * disk only when m_scannedRoot does not hold that same folder. Whatever makes the kept list stale
 * therefore just clears m_scannedRoot, and the cost of the walk falls on the next look-up.
 * Identifiers come from the path below the root, so they survive a move of the whole folder but
 * not the renaming of a file.
 */
#include "MusicLibrary.h"

#include "Backend.h"
#include "MediaInfo.h"

#include <foundation/Settings.h>

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>

namespace Media {

std::optional<MediaItem> MediaItemCollection::representativeItem() const
{
    if (m_items.empty())
        return std::nullopt;
    return m_items.front();
}

std::vector<uint64_t> MediaItemCollection::persistentIDs() const
{
    std::vector<uint64_t> ids;
    ids.reserve(m_items.size());
    for (auto const& item : m_items)
        ids.push_back(item.persistentID);
    return ids;
}

MusicLibrary& MusicLibrary::defaultLibrary()
{
    static MusicLibrary library;
    return library;
}

void MusicLibrary::setRootPath(std::string path)
{
    // Clearing the scanned root makes even the same path, set again, be read anew.
    m_explicitRoot = std::move(path);
    m_scannedRoot.reset();
}

std::string MusicLibrary::rootPath() const
{
    if (!m_explicitRoot.empty())
        return m_explicitRoot;
    // The setting is read at each call, so items() notices a changed value without a reload().
    std::string configured = Foundation::Settings::string("MusicLibraryPath");
    if (!configured.empty())
        return configured;
    // Finding it reads the desktop's file of user folders: once, not at every look-up of a song.
    if (!m_userFolder)
        m_userFolder = userMusicFolder();
    return *m_userFolder;
}

std::string MusicLibrary::userMusicFolder()
{
    // GLib keeps the user folders it has read; without this a folder changed while the program
    // runs would not be seen.
    g_reload_user_special_dirs_cache();
    // A music folder set to the home folder itself is the desktop's way of having none; the whole
    // home is no library of songs.
    char const* music = g_get_user_special_dir(G_USER_DIRECTORY_MUSIC);
    char const* home = g_get_home_dir();
    if (music && *music && (!home || std::filesystem::path(music) != std::filesystem::path(home)))
        return music;
    return (std::filesystem::path(home && *home ? home : "/") / "Music").string();
}

void MusicLibrary::setReadsTags(bool reads)
{
    // Only a real change drops the kept list, since titles, artists and albums may then differ;
    // setting the same value again costs no new scan.
    if (reads != m_readsTags)
        m_scannedRoot.reset();
    m_readsTags = reads;
}

void MusicLibrary::reload()
{
    m_scannedRoot.reset();
    m_userFolder.reset();
}

uint64_t MusicLibrary::persistentIDForRelativePath(std::string const& relativePath)
{
    // FNV-1a: fixed by definition, so identifiers stored by an earlier run still match.
    uint64_t hash = 14695981039346656037ull;
    // The bytes are taken as unsigned, since a negative char would spread its sign over the upper
    // bits and change the identifier of names outside ASCII.
    for (unsigned char c : relativePath) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    // The top bit is cleared so that the value also fits a signed 64-bit integer, and a hash of 0
    // becomes 1, so 0 is never a song's identifier.
    hash &= 0x7fffffffffffffffull;
    return hash ? hash : 1;
}

bool MusicLibrary::isSoundFileName(std::string const& name)
{
    auto dot = name.rfind('.');
    // A name that only starts with a dot, such as ".mp3", is a hidden file without an extension.
    if (dot == std::string::npos || dot == 0)
        return false;
    std::string extension = name.substr(dot + 1);
    for (auto& c : extension)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    static char const* const known[] = { "mp3", "m4a", "aac", "wav", "caf", "aif", "aiff", "flac", "ogg", "oga", "opus" };
    return std::any_of(std::begin(known), std::end(known), [&](char const* k) { return extension == k; });
}

std::vector<MediaItem> const& MusicLibrary::items()
{
    std::string root = rootPath();
    if (m_scannedRoot && *m_scannedRoot == root)
        return m_items;
    // Noted before the walk, so a folder that is missing or cannot be read counts as scanned and
    // gives an empty list until reload() or a change of folder.
    m_scannedRoot = root;
    m_items.clear();
    if (root.empty())
        return m_items;
    namespace fs = std::filesystem;
    std::error_code error;
    fs::path base(root);
    // Remembers the backend's answer for each extension during this scan, so a thousand mp3 files
    // ask it once.
    std::map<std::string, bool> playable;
    auto plays = [&playable](std::string const& name) {
        std::string extension = name.substr(name.rfind('.') + 1);
        for (auto& c : extension)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        auto found = playable.find(extension);
        if (found == playable.end())
            found = playable.emplace(extension, Backend::current().playsSoundFileExtension(extension)).first;
        return found->second;
    };
    // Linked folders are not followed, so a link cannot pull outside files in or loop.
    fs::recursive_directory_iterator it(base, fs::directory_options::skip_permission_denied, error);
    // An error while stepping ends the walk without throwing; the songs found up to there are
    // kept.
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        auto const& entry = *it;
        std::error_code statusError;
        // Linked files are left out as well, and a file whose status cannot be read counts as not
        // regular.
        if (entry.is_symlink(statusError) || !entry.is_regular_file(statusError))
            continue;
        std::string name = entry.path().filename().string();
        // The order matters: plays() takes what follows the last dot, and isSoundFileName() has
        // made sure that there is one.
        if (!isSoundFileName(name) || !plays(name))
            continue;
        std::string relative = entry.path().lexically_relative(base).generic_string();
        MediaItem item;
        item.persistentID = persistentIDForRelativePath(relative);
        item.assetPath = entry.path().string();
        std::string stem = entry.path().stem().string();
        // Splits at the first " - " and needs text on both sides: "A - B - C" gives the artist "A"
        // and the title "B - C", while "Abba - " stays whole as the title.
        if (auto dash = stem.find(" - "); dash != std::string::npos && dash > 0 && dash + 3 < stem.size()) {
            item.artist = stem.substr(0, dash);
            item.title = stem.substr(dash + 3);
        } else {
            item.title = stem;
        }
        // For "Rock/Live/song.mp3" the album is "Live"; a file directly in the root gets none.
        fs::path parent = fs::path(relative).parent_path();
        if (!parent.empty())
            item.albumTitle = parent.filename().string();
        if (m_readsTags) {
            // A tag that is empty leaves what the file name or folder gave.
            if (auto info = MediaInfo::of(item.assetPath)) {
                if (!info->title.empty())
                    item.title = info->title;
                if (!info->artist.empty())
                    item.artist = info->artist;
                if (!info->albumTitle.empty())
                    item.albumTitle = info->albumTitle;
            }
        }
        m_items.push_back(std::move(item));
    }
    // A directory walk has no defined order, so sorting keeps the list the same from scan to scan.
    std::sort(m_items.begin(), m_items.end(), [](MediaItem const& a, MediaItem const& b) { return a.assetPath < b.assetPath; });
    return m_items;
}

std::vector<MediaItem> MusicLibrary::itemsWithPersistentID(uint64_t persistentID)
{
    // Goes through the whole list and returns copies, which stay valid when a later scan refills
    // it.
    std::vector<MediaItem> found;
    for (auto const& item : items()) {
        if (item.persistentID == persistentID)
            found.push_back(item);
    }
    return found;
}

std::optional<MediaItem> MusicLibrary::itemWithPersistentID(uint64_t persistentID)
{
    auto found = itemsWithPersistentID(persistentID);
    if (found.empty())
        return std::nullopt;
    return found.front();
}

MediaItemCollection MusicLibrary::collectionWithPersistentIDs(std::vector<uint64_t> const& persistentIDs)
{
    std::vector<MediaItem> found;
    // An identifier given twice puts its song in twice.
    for (uint64_t id : persistentIDs) {
        if (auto item = itemWithPersistentID(id))
            found.push_back(*item);
    }
    return MediaItemCollection(std::move(found));
}

}
