#pragma once

#include "MediaInfo.h"
#include "VideoFrame.h"

#include <functional>
#include <memory>
#include <string>

namespace Media {

// Posted by a movie player (sender: the player) on the main run loop.
inline constexpr char const* MoviePlayerPlaybackStateDidChangeNotification = "MoviePlayerPlaybackStateDidChangeNotification";
// userInfo MoviePlayerPlaybackDidFinishReasonUserInfoKey: a MovieFinishReason as a number.
inline constexpr char const* MoviePlayerPlaybackDidFinishNotification = "MoviePlayerPlaybackDidFinishNotification";
inline constexpr char const* MoviePlayerPlaybackDidFinishReasonUserInfoKey = "MoviePlayerPlaybackDidFinishReasonUserInfoKey";
// Posted once, on the turn after the player was made.
inline constexpr char const* MoviePlayerDurationAvailableNotification = "MoviePlayerDurationAvailableNotification";
inline constexpr char const* MoviePlayerNaturalSizeAvailableNotification = "MoviePlayerNaturalSizeAvailableNotification";

enum class MoviePlaybackState { Stopped = 0, Playing = 1, Paused = 2, Interrupted = 3 };
enum class MovieRepeatMode { None = 0, One = 1 };
enum class MovieFinishReason { PlaybackEnded = 0, PlaybackError = 1 };

// Plays one movie file and hands its decoded pictures to whoever draws them. Main thread only.
//
// In repeat-one mode each completed pass is reported as a short pause (state Paused, then Playing
// again) before the movie starts over, so that observers can count the loops; an observer that
// pauses or stops the player while it is told of that pause keeps it there.
// At the natural end (no repeat) the state becomes Stopped, the time goes back to 0 and the
// did-finish notice is posted; stop() and pause() post no did-finish notice.
class MoviePlayer {
public:
    // Null when the file is missing or holds no picture that can be decoded.
    static std::unique_ptr<MoviePlayer> create(std::string const& path);
    // The same for a film whose streams a probe has read (FilmProbe): nothing of it is read here
    // before it plays.
    static std::unique_ptr<MoviePlayer> create(std::string const& path, MediaInfo const& read);

    virtual ~MoviePlayer();
    MoviePlayer(MoviePlayer const&) = delete;
    MoviePlayer& operator=(MoviePlayer const&) = delete;

    std::string const& path() const { return m_path; }

    void play();
    void pause();
    void stop();
    MoviePlaybackState playbackState() const { return m_state; }

    double currentPlaybackTime() const;
    void setCurrentPlaybackTime(double seconds);
    double duration() const { return engineDuration(); }
    int naturalWidth() const { return m_naturalWidth; }
    int naturalHeight() const { return m_naturalHeight; }

    MovieRepeatMode repeatMode() const { return m_repeatMode; }
    void setRepeatMode(MovieRepeatMode mode) { m_repeatMode = mode; }

    // The latest decoded picture (the first one as soon as the movie is loaded), or null when the
    // backend decodes no pictures.
    std::shared_ptr<VideoFrame const> currentFrame() const { return m_frame; }
    // Called on the main run loop with each new picture.
    void setFrameCallback(std::function<void(VideoFrame const&)> callback) { m_frameCallback = std::move(callback); }
    // A picture of the movie at the given time, decoded on the spot; null when none can be made.
    virtual std::shared_ptr<VideoFrame const> thumbnailImageAtTime(double seconds) = 0;

protected:
    MoviePlayer(std::string path, int width, int height);

    virtual bool enginePlay() = 0;
    virtual void enginePause() = 0;
    virtual double enginePosition() const = 0;
    virtual void engineSeek(double seconds) = 0;
    virtual double engineDuration() const = 0;
    virtual void noteCall(char const*, std::string const& = {}) { }

    // Backend hooks, each the caller's last use of the player (observers may destroy it).
    void passDidEnd();
    void playbackDidFail();
    void deliverFrame(std::shared_ptr<VideoFrame const> frame);

private:
    // Posts the change; false when an observer destroyed the player meanwhile.
    [[nodiscard]] bool setState(MoviePlaybackState state);
    void postFinish(MovieFinishReason reason);

    std::string m_path;
    MoviePlaybackState m_state { MoviePlaybackState::Stopped };
    MovieRepeatMode m_repeatMode { MovieRepeatMode::None };
    int m_naturalWidth { 0 };
    int m_naturalHeight { 0 };
    // Counts the caller's commands, so that a loop's pause is left alone when an observer acted on it.
    uint64_t m_commands { 0 };
    std::shared_ptr<VideoFrame const> m_frame;
    std::function<void(VideoFrame const&)> m_frameCallback;
    std::shared_ptr<int> m_lifetime { std::make_shared<int>(0) };
};

}
