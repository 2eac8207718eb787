/*
 * Keeps the playing state, volume and loop count of a player and leaves the sound itself to the
 * engine methods. Controls first report to noteCall(), even when they then change nothing, and
 * m_playing decides whether the engine is asked. The end of a pass leads to another loop or to
 * finish(), which rewinds and tells the delegate. A shared list of live players answers
 * playingPlayers().
 */
#include "AudioPlayer.h"

#include "Backend.h"

#include <algorithm>
#include <cstdio>

namespace Media {

namespace {

std::string number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

}

std::unique_ptr<AudioPlayer> AudioPlayer::create(std::string const& path)
{
    if (path.empty())
        return nullptr;
    return Backend::current().makeAudioPlayer(path);
}

// Every player alive; main thread only, like the players. Never destroyed:
// players held by other statics (the music player) end after it at exit.
static std::vector<AudioPlayer const*>& livePlayers()
{
    static auto* players = new std::vector<AudioPlayer const*>;
    return *players;
}

AudioPlayer::AudioPlayer(std::string path)
    : m_path(std::move(path))
{
    livePlayers().push_back(this);
}

// The list holds plain pointers, so a player must leave it before its memory goes.
AudioPlayer::~AudioPlayer()
{
    auto& players = livePlayers();
    players.erase(std::remove(players.begin(), players.end(), this), players.end());
}

std::vector<AudioPlayer const*> AudioPlayer::playingPlayers()
{
    std::vector<AudioPlayer const*> playing;
    for (auto const* player : livePlayers()) {
        if (player->isPlaying())
            playing.push_back(player);
    }
    return playing;
}

bool AudioPlayer::prepareToPlay()
{
    noteCall("prepare");
    return enginePrepare();
}

bool AudioPlayer::play()
{
    noteCall("play");
    if (m_playing)
        return true;
    // A failed start leaves m_playing false, so a later play() tries the engine again.
    m_playing = enginePlay();
    return m_playing;
}

void AudioPlayer::pause()
{
    noteCall("pause");
    if (!m_playing)
        return;
    m_playing = false;
    enginePause();
}

// Does not rewind or reset the loops played, so play() goes on from there.
void AudioPlayer::stop()
{
    noteCall("stop");
    if (!m_playing)
        return;
    m_playing = false;
    enginePause();
}

double AudioPlayer::currentTime() const
{
    double position = std::max(0.0, enginePosition());
    // At the start the length cannot matter, and a stream may still have to find it.
    if (position == 0)
        return 0;
    double length = engineDuration();
    // A stream whose length is unknown still reports how far it has played.
    return length > 0 ? std::min(position, length) : position;
}

void AudioPlayer::setCurrentTime(double seconds)
{
    noteCall("seek", number(seconds));
    // Written as a negation so that NaN, like zero and negative times, seeks to the start.
    if (!(seconds > 0)) {
        engineSeek(0);
        return;
    }
    double length = engineDuration();
    if (length > 0 && seconds > length)
        seconds = length;
    engineSeek(seconds);
}

void AudioPlayer::setVolume(float volume)
{
    noteCall("volume", number(volume));
    // NaN fails this comparison too and becomes silence; 1.5 is stored as 1, though noteCall() got
    // the requested value.
    if (!(volume >= 0.0f))
        volume = 0.0f;
    m_volume = std::min(volume, 1.0f);
    engineVolume(m_volume);
}

void AudioPlayer::setNumberOfLoops(int loops)
{
    noteCall("loops", std::to_string(loops));
    m_numberOfLoops = loops < -1 ? -1 : loops;
}

void AudioPlayer::passDidEnd()
{
    if (!m_playing)
        return;
    // With two loops the sound plays three times: the count goes from 0 to 1 to 2, and the third
    // end finishes. A negative number repeats until stopped.
    if (m_numberOfLoops < 0 || m_loopsPlayed < m_numberOfLoops) {
        ++m_loopsPlayed;
        engineSeek(0);
        return;
    }
    finish(true);
}

void AudioPlayer::playbackDidFail()
{
    if (!m_playing)
        return;
    finish(false);
}

void AudioPlayer::finish(bool successfully)
{
    // State is reset before the delegate runs, so it can call play() from the callback and start
    // afresh.
    m_loopsPlayed = 0;
    m_playing = false;
    enginePause();
    engineSeek(0);
    noteCall(successfully ? "finish" : "fail");
    if (m_delegate)
        m_delegate->audioPlayerDidFinishPlaying(*this, successfully);
}

}
