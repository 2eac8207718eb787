#pragma once

#include <memory>

class MusicController;
class Playlist;

// Told the music chooser's choice when the chooser is closed: a playlist, or null for no music.
class MusicControllerDelegate {
public:
    virtual ~MusicControllerDelegate() = default;
    virtual void musicControllerDidSelectPlaylist(MusicController&, std::shared_ptr<Playlist> const&) { }
};
