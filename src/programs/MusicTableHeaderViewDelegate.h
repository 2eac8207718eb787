#pragma once

class MusicTableHeaderView;

// Taps on the header of the user's playlists. Both methods are optional.
class MusicTableHeaderViewDelegate {
public:
    virtual ~MusicTableHeaderViewDelegate() = default;
    virtual void addButtonTappedInMusicTableHeaderView(MusicTableHeaderView&) { }
    virtual void editButtonTappedInMusicTableHeaderView(MusicTableHeaderView&) { }
};
