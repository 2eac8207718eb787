/*
 * Keeps the playback state and turns commands into engine calls, while the engine itself comes
 * from a subclass made by the current backend. Commands flow down through the engine hooks; ends
 * of passes, failures and pictures come back through passDidEnd, playbackDidFail and deliverFrame.
 * State changes go through setState, whose observers may command or destroy the player before it
 * returns, so code that goes on afterwards first checks its result.
 */
#include "MoviePlayer.h"

#include "Backend.h"

#include <foundation/NotificationCenter.h>
#include <foundation/RunLoop.h>

#include <algorithm>
#include <cstdio>

namespace Media {

std::unique_ptr<MoviePlayer> MoviePlayer::create(std::string const& path)
{
    if (path.empty())
        return nullptr;
    return Backend::current().makeMoviePlayer(path);
}

std::unique_ptr<MoviePlayer> MoviePlayer::create(std::string const& path, MediaInfo const& read)
{
    if (path.empty())
        return nullptr;
    return Backend::current().makeCheckedMoviePlayer(path, read);
}

MoviePlayer::MoviePlayer(std::string path, int width, int height)
    : m_path(std::move(path))
    , m_naturalWidth(width)
    , m_naturalHeight(height)
{
    // The platform learns these while loading; here they are known once the player exists, and
    // are announced on the next turn to whoever started observing meanwhile.
    Foundation::RunLoop::main().performLater([this] {
        Foundation::NotificationCenter::defaultCenter().post(MoviePlayerDurationAvailableNotification, this);
        Foundation::NotificationCenter::defaultCenter().post(MoviePlayerNaturalSizeAvailableNotification, this);
    }, this);
}

MoviePlayer::~MoviePlayer()
{
    // The announcement queued by the constructor holds a bare pointer to this player and must not
    // run once it is gone.
    Foundation::RunLoop::main().cancelPerforms(this);
}

void MoviePlayer::play()
{
    noteCall("play");
    ++m_commands;
    if (m_state == MoviePlaybackState::Playing)
        return;
    if (!enginePlay()) {
        playbackDidFail();
        return;
    }
    (void)setState(MoviePlaybackState::Playing);
}

void MoviePlayer::pause()
{
    noteCall("pause");
    // Counted before the early return: pausing during a loop's short pause changes no state, yet
    // must keep passDidEnd from restarting.
    ++m_commands;
    if (m_state != MoviePlaybackState::Playing)
        return;
    enginePause();
    (void)setState(MoviePlaybackState::Paused);
}

void MoviePlayer::stop()
{
    noteCall("stop");
    ++m_commands;
    if (m_state == MoviePlaybackState::Stopped)
        return;
    // The engine is halted and rewound before the notice, so observers of Stopped already read
    // time 0.
    enginePause();
    engineSeek(0);
    (void)setState(MoviePlaybackState::Stopped);
}

double MoviePlayer::currentPlaybackTime() const
{
    double position = std::max(0.0, enginePosition());
    double length = engineDuration();
    // A stream whose length is unknown still reports how far it has played.
    return length > 0 ? std::min(position, length) : position;
}

void MoviePlayer::setCurrentPlaybackTime(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", seconds);
    noteCall("seek", text);
    ++m_commands;
    // Written as a negation so that NaN, which fails every comparison, becomes 0 like a negative
    // time.
    if (!(seconds >= 0))
        seconds = 0;
    double length = engineDuration();
    // With a length of 10, a seek to 12 goes to 10; with length 0 (unknown) it is passed on as 12.
    if (length > 0 && seconds > length)
        seconds = length;
    engineSeek(seconds);
}

void MoviePlayer::passDidEnd()
{
    if (m_state != MoviePlaybackState::Playing)
        return;
    if (m_repeatMode == MovieRepeatMode::One) {
        uint64_t commands = m_commands;
        enginePause();
        engineSeek(0);
        if (!setState(MoviePlaybackState::Paused))
            return;
        // Reached only if the player survived the notice. A changed count means an observer gave a
        // command, even one that left the state Paused.
        if (commands != m_commands || m_state != MoviePlaybackState::Paused)
            return;
        if (!enginePlay()) {
            playbackDidFail();
            return;
        }
        (void)setState(MoviePlaybackState::Playing);
        return;
    }
    enginePause();
    engineSeek(0);
    noteCall("finish");
    if (setState(MoviePlaybackState::Stopped))
        postFinish(MovieFinishReason::PlaybackEnded);
}

void MoviePlayer::playbackDidFail()
{
    enginePause();
    noteCall("fail");
    // A failed play() from Stopped changes no state, so only the finish notice is posted.
    if (m_state != MoviePlaybackState::Stopped && !setState(MoviePlaybackState::Stopped))
        return;
    postFinish(MovieFinishReason::PlaybackError);
}

void MoviePlayer::deliverFrame(std::shared_ptr<VideoFrame const> frame)
{
    if (!frame)
        return;
    m_frame = std::move(frame);
    if (m_frameCallback) {
        // Local copies keep the function and the picture alive if the callback replaces itself or
        // destroys the player.
        auto callback = m_frameCallback;
        auto keep = m_frame;
        callback(*keep);
    }
}

bool MoviePlayer::setState(MoviePlaybackState state)
{
    if (m_state == state)
        return true;
    m_state = state;
    // Expires with the player's only strong reference, so it can be tested after the post without
    // touching a member.
    std::weak_ptr<int> alive = m_lifetime;
    Foundation::NotificationCenter::defaultCenter().post(MoviePlayerPlaybackStateDidChangeNotification, this);
    return !alive.expired();
}

void MoviePlayer::postFinish(MovieFinishReason reason)
{
    Foundation::Dictionary info;
    info.set(MoviePlayerPlaybackDidFinishReasonUserInfoKey, int(reason));
    Foundation::NotificationCenter::defaultCenter().post(MoviePlayerPlaybackDidFinishNotification, this, {}, std::move(info));
}

}
