#pragma once

#include "AudioPlayer.h"
#include "MediaItemCollection.h"

#include <memory>
#include <optional>
#include <vector>

namespace Media {

// Posted by a music player (sender: the player) on the main run loop.
inline constexpr char const* MusicPlayerPlaybackStateDidChangeNotification = "MusicPlayerPlaybackStateDidChangeNotification";
inline constexpr char const* MusicPlayerNowPlayingItemDidChangeNotification = "MusicPlayerNowPlayingItemDidChangeNotification";

enum class MusicPlaybackState { Stopped = 0, Playing = 1, Paused = 2, Interrupted = 3 };
enum class MusicShuffleMode { Off = 1, Songs = 2 };
enum class MusicRepeatMode { None = 1, One = 2, All = 3 };

// Plays a queue of music-library songs one after the other through the audio players of the
// current backend. Main thread only.
//
// The now-playing item is the queue's current song (the first one after the queue is set or the
// player is stopped); it is none once a queue without repeat has played to its end. Songs whose
// files cannot be opened are passed over.
class MusicPlayer final : private AudioPlayerDelegate {
public:
    // The one player of the application's own music.
    static MusicPlayer& applicationMusicPlayer();

    MusicPlayer() = default;
    ~MusicPlayer() override;
    MusicPlayer(MusicPlayer const&) = delete;
    MusicPlayer& operator=(MusicPlayer const&) = delete;

    // Stops what plays and starts over at the first song of the new queue.
    void setQueue(MediaItemCollection const& collection);
    std::vector<MediaItem> const& queue() const { return m_queue; }

    void play();
    void pause();
    // Stops and goes back to the start of the queue.
    void stop();
    MusicPlaybackState playbackState() const { return m_state; }

    std::optional<MediaItem> nowPlayingItem() const;
    // Moves to the song when it is in the queue; keeps playing when playing.
    void setNowPlayingItem(MediaItem const& item);
    void skipToNextItem();
    void skipToPreviousItem();
    void skipToBeginning();

    double currentPlaybackTime() const;
    void setCurrentPlaybackTime(double seconds);

    float volume() const { return m_volume; }
    void setVolume(float volume);

    MusicShuffleMode shuffleMode() const { return m_shuffleMode; }
    void setShuffleMode(MusicShuffleMode mode);
    MusicRepeatMode repeatMode() const { return m_repeatMode; }
    void setRepeatMode(MusicRepeatMode mode) { m_repeatMode = mode; }

private:
    static constexpr size_t none = size_t(-1);

    void audioPlayerDidFinishPlaying(AudioPlayer& player, bool successfully) override;
    void makeOrder();
    // Moves to a place in the play order (none for past the end) and tells observers of a new song.
    void moveTo(size_t position);
    // Opens the current song, passing over songs that cannot be opened; false when none can.
    bool openCurrent();
    void startCurrent();
    void setState(MusicPlaybackState state);

    std::vector<MediaItem> m_queue;
    std::vector<size_t> m_order;
    size_t m_position { none };
    std::unique_ptr<AudioPlayer> m_player;
    MusicPlaybackState m_state { MusicPlaybackState::Stopped };
    MusicShuffleMode m_shuffleMode { MusicShuffleMode::Off };
    MusicRepeatMode m_repeatMode { MusicRepeatMode::None };
    float m_volume { 1.0f };
};

}
