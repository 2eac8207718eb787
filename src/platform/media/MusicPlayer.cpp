/*
 * Plays a queue of songs one after another, with an AudioPlayer for the current song only. m_queue
 * keeps the songs as given, m_order holds indices into it in playing order, and m_position is a
 * place in m_order, or none. Changes of song go through moveTo(), which drops the player, and
 * startCurrent() then opens and plays the new one. When a song ends, audioPlayerDidFinishPlaying()
 * picks the next by the repeat mode. Listeners hear of a new song from moveTo() and of a new state
 * from setState().
 */
#include "MusicPlayer.h"

#include <foundation/NotificationCenter.h>

#include <algorithm>
#include <numeric>
#include <random>

namespace Media {

MusicPlayer& MusicPlayer::applicationMusicPlayer()
{
    static MusicPlayer player;
    return player;
}

MusicPlayer::~MusicPlayer() = default;

void MusicPlayer::setQueue(MediaItemCollection const& collection)
{
    m_player.reset();
    m_queue = collection.items();
    makeOrder();
    setState(MusicPlaybackState::Stopped);
    moveTo(m_queue.empty() ? none : 0);
}

void MusicPlayer::makeOrder()
{
    m_order.resize(m_queue.size());
    // Starts from the queue's own order, 0, 1, 2 and so on, which is also the result when shuffle
    // is off.
    std::iota(m_order.begin(), m_order.end(), size_t(0));
    if (m_shuffleMode == MusicShuffleMode::Songs) {
        static std::mt19937 random { std::random_device {}() };
        std::shuffle(m_order.begin(), m_order.end(), random);
    }
}

void MusicPlayer::setShuffleMode(MusicShuffleMode mode)
{
    if (mode == m_shuffleMode)
        return;
    m_shuffleMode = mode;
    // The song that plays stays; the rest of the order is made anew after it.
    std::optional<size_t> current;
    if (m_position != none)
        current = m_order[m_position];
    makeOrder();
    if (current) {
        auto it = std::find(m_order.begin(), m_order.end(), *current);
        // Brings the current song to the front and shifts those before it back by one: with song 0
        // current, the order 3 1 0 2 becomes 0 3 1 2. The player is not touched, so the sound goes
        // on.
        std::rotate(m_order.begin(), it, it + 1);
        m_position = 0;
    }
}

std::optional<MediaItem> MusicPlayer::nowPlayingItem() const
{
    // The position can lie past the end while setQueue() puts in a shorter queue; that reads as no
    // song.
    if (m_position == none || m_position >= m_order.size())
        return std::nullopt;
    return m_queue[m_order[m_position]];
}

void MusicPlayer::moveTo(size_t position)
{
    auto before = nowPlayingItem();
    // Dropped even when the position stays the same, so the song is opened anew and starts from
    // its beginning.
    m_player.reset();
    m_position = position;
    // Compares the songs and not the positions, so moving between two equal entries posts nothing.
    if (before != nowPlayingItem())
        Foundation::NotificationCenter::defaultCenter().post(MusicPlayerNowPlayingItemDidChangeNotification, this);
}

bool MusicPlayer::openCurrent()
{
    if (m_player)
        return true;
    if (m_position == none)
        return false;
    // Files that cannot be opened are passed over, each place being tried at most once. From
    // position 1 of 3 it tries 1, 2 and 0, wrapping whatever the repeat mode, and then gives up
    // with the position back at 1.
    for (size_t attempts = 0; attempts < m_order.size(); ++attempts) {
        m_player = AudioPlayer::create(m_queue[m_order[m_position]].assetPath);
        if (m_player) {
            m_player->setDelegate(this);
            m_player->setVolume(m_volume);
            m_player->prepareToPlay();
            return true;
        }
        size_t next = m_position + 1;
        if (next >= m_order.size())
            next = 0;
        moveTo(next);
    }
    return false;
}

void MusicPlayer::startCurrent()
{
    // A player kept from a pause is used again by openCurrent(), so the song goes on where it was.
    if (!openCurrent() || !m_player->play()) {
        m_player.reset();
        setState(MusicPlaybackState::Stopped);
        return;
    }
    // Posts nothing when the state is already Playing, so going from song to song shows only as a
    // change of song.
    setState(MusicPlaybackState::Playing);
}

void MusicPlayer::play()
{
    if (m_state == MusicPlaybackState::Playing)
        return;
    // After the queue has run out there is no position, and playing starts again with the first
    // song of the order.
    if (m_position == none) {
        if (m_queue.empty())
            return;
        moveTo(0);
    }
    startCurrent();
}

void MusicPlayer::pause()
{
    if (m_state != MusicPlaybackState::Playing)
        return;
    if (m_player)
        m_player->pause();
    setState(MusicPlaybackState::Paused);
}

void MusicPlayer::stop()
{
    m_player.reset();
    setState(MusicPlaybackState::Stopped);
    moveTo(m_queue.empty() ? none : 0);
}

void MusicPlayer::setNowPlayingItem(MediaItem const& item)
{
    // Takes the first match in playing order; a song that is not in the queue changes nothing.
    for (size_t position = 0; position < m_order.size(); ++position) {
        if (m_queue[m_order[position]].persistentID != item.persistentID)
            continue;
        // moveTo() drops the player but leaves the state, so a playing queue must be started
        // again; a paused one waits for play().
        bool playing = m_state == MusicPlaybackState::Playing;
        moveTo(position);
        if (playing)
            startCurrent();
        return;
    }
}

void MusicPlayer::skipToNextItem()
{
    if (m_order.empty())
        return;
    bool playing = m_state == MusicPlaybackState::Playing;
    size_t next = m_position == none ? 0 : m_position + 1;
    if (next >= m_order.size()) {
        // Repeating one song has no effect on a skip: past the last song, only repeating all wraps
        // around.
        if (m_repeatMode != MusicRepeatMode::All) {
            moveTo(none);
            setState(MusicPlaybackState::Stopped);
            return;
        }
        next = 0;
    }
    moveTo(next);
    if (playing)
        startCurrent();
}

void MusicPlayer::skipToPreviousItem()
{
    if (m_order.empty())
        return;
    bool playing = m_state == MusicPlaybackState::Playing;
    // Without a position, or at the first song when not repeating all, this stays 0 and the first
    // song starts over. Repeating all, 0 of 3 songs goes to 2.
    size_t previous = 0;
    if (m_position != none && m_position > 0)
        previous = m_position - 1;
    else if (m_position == 0 && m_repeatMode == MusicRepeatMode::All)
        previous = m_order.size() - 1;
    moveTo(previous);
    if (playing)
        startCurrent();
}

void MusicPlayer::skipToBeginning()
{
    if (m_player)
        m_player->setCurrentTime(0);
}

double MusicPlayer::currentPlaybackTime() const
{
    return m_player ? m_player->currentTime() : 0.0;
}

void MusicPlayer::setCurrentPlaybackTime(double seconds)
{
    // Opens the song if need be, so a time set before play() holds: startCurrent() then uses this
    // same player.
    if (openCurrent())
        m_player->setCurrentTime(seconds);
}

void MusicPlayer::setVolume(float volume)
{
    // Kept for the players opened later too; 1.5 becomes 1.
    m_volume = std::clamp(volume, 0.0f, 1.0f);
    if (m_player)
        m_player->setVolume(m_volume);
}

void MusicPlayer::setState(MusicPlaybackState state)
{
    if (m_state == state)
        return;
    // Set before posting, so a listener that asks for the state gets the new one.
    m_state = state;
    Foundation::NotificationCenter::defaultCenter().post(MusicPlayerPlaybackStateDidChangeNotification, this);
}

void MusicPlayer::audioPlayerDidFinishPlaying(AudioPlayer&, bool)
{
    // The finished player may be dropped here: it makes no use of itself after telling us.
    if (m_repeatMode == MusicRepeatMode::One) {
        // The finished player is still held, so openCurrent() keeps it and it is told to play
        // again.
        startCurrent();
        return;
    }
    size_t next = m_position + 1;
    if (next >= m_order.size()) {
        if (m_repeatMode != MusicRepeatMode::All) {
            moveTo(none);
            setState(MusicPlaybackState::Stopped);
            return;
        }
        // Each new round of a shuffled queue gets its own order.
        if (m_shuffleMode == MusicShuffleMode::Songs)
            makeOrder();
        next = 0;
    }
    moveTo(next);
    startCurrent();
}

}
