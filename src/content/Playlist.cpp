/*
 * Connects a playlist to its tracks and programs through the stored relationships, and works out
 * the title to show for built-in playlists.
 */
#include "Playlist.h"

#include "Program.h"
#include "Track.h"

#include <foundation/Strings.h>

std::vector<std::shared_ptr<Track>> Playlist::tracks() const
{
    return Store::objectsOfClass<Track>(objects("tracks"));
}

std::string Playlist::localizedTitle() const
{
    auto stored = title().value_or(std::string());
    if (!isInternal().value_or(false))
        return stored;
    auto number = identifier();
    // With identifier 3 the key is "Playlist_3", whatever the stored title says; the title is used
    // only when there is no identifier.
    auto key = number ? "Playlist_" + std::to_string(*number) : "Playlist_" + stored;
    auto shown = Foundation::Strings::localized(key, "Localizable_Programs");
    // Getting the key itself back is taken to mean that the table has no entry.
    return shown == key ? stored : shown;
}

std::vector<std::shared_ptr<Program>> Playlist::program() const
{
    return Store::objectsOfClass<Program>(objects("program"));
}

void Playlist::addTracksObject(std::shared_ptr<Track> const& object)
{
    addObject("tracks", object);
}

void Playlist::removeTracksObject(std::shared_ptr<Track> const& object)
{
    removeObject("tracks", object);
}

void Playlist::addProgramObject(std::shared_ptr<Program> const& object)
{
    addObject("program", object);
}

void Playlist::removeProgramObject(std::shared_ptr<Program> const& object)
{
    removeObject("program", object);
}
