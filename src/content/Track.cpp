/*
 * Turns a track's stored file name into its local path and its path under "music" on the server,
 * and keeps the link to its playlist. The lookups by name need no track; filePath and
 * fileServerPath feed them their own file name.
 */
#include "Track.h"

#include "ContentPaths.h"
#include "Playlist.h"

std::shared_ptr<Playlist> Track::playlist() const
{
    return objectAs<Playlist>("playlist");
}

void Track::setPlaylist(std::shared_ptr<Playlist> const& object)
{
    setObject("playlist", object);
}

std::optional<std::string> Track::localPathForTrackWithName(std::optional<std::string> const& name)
{
    return ContentPaths::contentFile(name);
}

std::optional<std::string> Track::serverPathForTrackWithName(std::optional<std::string> const& name)
{
    return ContentPaths::serverPath("music", name);
}

std::optional<std::string> Track::filePath() const
{
    return localPathForTrackWithName(fileName());
}

std::optional<std::string> Track::fileServerPath() const
{
    return serverPathForTrackWithName(fileName());
}
