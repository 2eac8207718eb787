/*
 * Plays the sound of a practice through one shared object: music, three voices and two short
 * sounds. Music comes either from one looping file, held in m_musicPlayer, or from the device's
 * music library when that pointer is null. A setup method opens a voice and a play method starts
 * it, so setup must come first. The program and Sanskrit voices lower or pause the music when they
 * start and bring it back when they pause, stop or end. Delayed starts and fades run on the main
 * run loop and must be withdrawn before what they act on goes away.
 */
#include "ZelvoMediaPlayer.h"

#include <OptionsManager.h>
#include <Playlist.h>
#include <ProgramsManager.h>
#include <Track.h>
#include <foundation/Bundle.h>
#include <foundation/FileSystem.h>
#include <foundation/Log.h>
#include <foundation/NotificationCenter.h>
#include <foundation/Paths.h>
#include <media/Backend.h>
#include <media/MediaInfo.h>
#include <media/MoviePlayer.h>
#include <media/MusicLibrary.h>
#include <media/MusicPlayer.h>

#include <algorithm>
#include <cmath>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace {

// Seconds between two steps of a music fade. With steps of 0.05, going between 1.0 and 0.1 takes
// about 18 ticks, or 1.8 seconds.
constexpr double MusicFadeInterval = 0.1;
constexpr double FadeStep = 0.05;
// The floor of both the music fade and the program voice fade, so a faded sound stays faintly
// audible.
constexpr float DuckedVolume = 0.1f;
constexpr float ShortSoundVolume = 0.6f;

// Never destroyed: the player lives for the whole run, and destroying it at exit would reach a run
// loop that may already be gone.
std::shared_ptr<ZelvoMediaPlayer>& sharedSlot()
{
    static auto* slot = new std::shared_ptr<ZelvoMediaPlayer>();
    return *slot;
}

// No path and an empty path both count as no file, so callers can dereference the path once this
// returns true.
bool fileExists(std::optional<std::string> const& path)
{
    return path && !path->empty() && Foundation::FileSystem::isFile(*path);
}

// The file a voice was opened from as it stands on the disk (path, identity, size, time of change),
// so that a file put in its place since (a download that ended) is opened anew.
std::string fileIdentity(std::string const& path)
{
    struct stat info { };
    // An empty result means the file could not be examined. The setup methods refuse to match an
    // empty identity, so such a voice is opened again.
    if (::stat(path.c_str(), &info) != 0)
        return {};
    return path + '\n' + std::to_string(info.st_dev) + ':' + std::to_string(info.st_ino) + ':' + std::to_string(info.st_size) + ':'
        + std::to_string(info.st_mtim.tv_sec) + '.' + std::to_string(info.st_mtim.tv_nsec);
}

// A short sound starts over from the top. One that is still where it was loaded, or where it was put
// back when it last came to its end, only needs to play: the seek and the stop wait on the media
// engine and would hold up the turn that plays it (a tap, a pose boundary) by milliseconds.
void restartShortSound(Media::AudioPlayer& sound)
{
    if (sound.isPlaying() || sound.currentTime() > 0) {
        sound.setCurrentTime(0);
        sound.stop();
    }
    sound.play();
}

}

// Builds the player on first use and returns the same one until reset() drops it; the next call
// then builds another.
ZelvoMediaPlayer& ZelvoMediaPlayer::player()
{
    auto& slot = sharedSlot();
    if (!slot) {
        // The slot must own the object before hiddenInit runs, because hiddenInit takes a weak
        // pointer from that slot.
        slot.reset(hiddenAlloc());
        slot->hiddenInit();
        TapSoundPlayer::install(slot);
    }
    return *slot;
}

// Logs a hint and returns null, as does newPlayer; player() is the way to get an object.
ZelvoMediaPlayer* ZelvoMediaPlayer::alloc()
{
    Foundation::Log::message("%@ use +player instead.", "ZelvoMediaPlayer");
    return nullptr;
}

ZelvoMediaPlayer* ZelvoMediaPlayer::newPlayer()
{
    return alloc();
}

void ZelvoMediaPlayer::reset()
{
    auto& slot = sharedSlot();
    // Another tap player may have been installed since, and that one is left in place.
    if (slot && TapSoundPlayer::installed() == slot)
        TapSoundPlayer::install(nullptr);
    slot.reset();
}

ZelvoMediaPlayer* ZelvoMediaPlayer::hiddenAlloc()
{
    return new ZelvoMediaPlayer();
}

ZelvoMediaPlayer::ZelvoMediaPlayer() = default;

ZelvoMediaPlayer::~ZelvoMediaPlayer()
{
    // The delayed start and both fade timers hold a raw pointer to this object, so they have to be
    // withdrawn before it is gone.
    withdrawMusicStart();
    cancelFadeTimer();
    cancelProgramVoiceFadeTimer();
    auto& session = Media::AudioSession::sharedInstance();
    // The session is shared, so the delegate is cleared only while it is still this object.
    if (session.delegate() == this)
        session.setDelegate(nullptr);
}

void ZelvoMediaPlayer::hiddenInit()
{
    // Points at the application's shared music player and does not own it. Other methods use the
    // pointer without a check, so this has to run before them.
    m_mediaLibraryPlayerController = &Media::MusicPlayer::applicationMusicPlayer();
    m_mediaLibraryPlayerController->setShuffleMode(Media::MusicShuffleMode::Off);
    m_mediaLibraryPlayerController->setRepeatMode(Media::MusicRepeatMode::All);

    // Session failures change nothing we could act on.
    auto& session = Media::AudioSession::sharedInstance();
    session.setDelegate(this);
    session.setCategory(Media::AudioSession::Category::Ambient);
    session.setActive(true);

    // Opening them waits on the media engine; while it starts in the background the window goes on.
    std::weak_ptr<ZelvoMediaPlayer> weak = sharedSlot();
    // The callback may come after reset(); the weak pointer then fails to lock and nothing is
    // made.
    Media::Backend::current().whenStarted([weak] {
        if (auto self = weak.lock())
            self->makeShortSounds();
    });
}

void ZelvoMediaPlayer::makeShortSounds()
{
    if (m_shortSoundsMade)
        return;
    // Set before loading, so a sound whose file is missing or cannot be opened stays null and is
    // not tried again.
    m_shortSoundsMade = true;
    auto makeShortSound = [this](char const* name, char const* type) -> std::unique_ptr<Media::AudioPlayer> {
        auto path = Foundation::Bundle::pathForResource(name, type);
        if (!path)
            return nullptr;
        auto sound = Media::AudioPlayer::create(*path);
        if (!sound)
            return nullptr;
        sound->prepareToPlay();
        sound->setVolume(ShortSoundVolume);
        sound->setDelegate(this);
        return sound;
    };
    m_tapPlayer = makeShortSound("tap", "wav");
    m_timerSygnalPlayer = makeShortSound("timerSygnal", "mp3");
    // Plays a tap that was asked for before the sounds were ready. The flag is cleared in the same
    // step, and several early taps give one sound.
    if (std::exchange(m_tapWanted, false) && m_tapPlayer)
        restartShortSound(*m_tapPlayer);
    if (std::exchange(m_timerSygnalWanted, false) && m_timerSygnalPlayer)
        restartShortSound(*m_timerSygnalPlayer);
}

// Hands the bundled sounds that can be found to the backend. If the backend agrees to start in the
// background, the shared player is requested once it is up.
void ZelvoMediaPlayer::startInBackground()
{
    std::vector<std::string> samples;
    for (auto [name, type] : { std::pair { "tap", "wav" }, { "timerSygnal", "mp3" }, { "next_pose", "mp3" } }) {
        if (auto path = Foundation::Bundle::pathForResource(name, type))
            samples.push_back(*path);
    }
    auto& backend = Media::Backend::current();
    if (backend.startInBackground(samples))
        backend.whenStarted([] { player(); });
}

// MARK: Music

void ZelvoMediaPlayer::setupMusicPlayerWithPlaylist(std::shared_ptr<Playlist> const& playlist, bool play)
{
    // A start still waiting from the previous playlist would otherwise fire for the new one, even
    // when play is false.
    withdrawMusicStart();
    if (m_musicPlayer)
        m_musicPlayer->stop();
    // Both sources are stopped before one is chosen, so the old music cannot go on beneath the
    // new.
    m_mediaLibraryPlayerController->stop();

    m_playlist = playlist;

    std::vector<std::shared_ptr<Track>> tracks;
    if (playlist)
        tracks = playlist->tracks();
    // Exactly one track with a file name is played from its file. No tracks, several tracks or a
    // single one without a file name go to the library queue below.
    if (tracks.size() == 1 && tracks.front()->fileName()) {
        // A fade belongs to the music it was started for, not to the next track.
        cancelFadeTimer();
        if (m_musicPlayer)
            m_musicPlayer->stop();
        m_musicPlayer.reset();
        auto path = tracks.front()->filePath();
        if (!fileExists(path))
            return;
        m_musicPlayer = Media::AudioPlayer::create(*path);
        if (!m_musicPlayer)
            return;
        m_musicPlayer->prepareToPlay();
        // A count of -1 repeats the file without end.
        m_musicPlayer->setNumberOfLoops(-1);
        m_musicPlayer->setDelegate(this);
        if (play)
            scheduleMusicStart(0.5);
        return;
    }

    cancelFadeTimer();
    m_musicPlayer.reset();
    std::optional<Media::MediaItemCollection> collection;
    if (playlist && playlist->identifier())
        collection = ProgramsManager::manager().itemCollectionWithPlaylistID(*playlist->identifier());
    // With no playlist, no identifier or no matching collection the queue is set to an empty one,
    // which drops the songs of the previous playlist.
    m_mediaLibraryPlayerController->setQueue(collection.value_or(Media::MediaItemCollection {}));
    if (play)
        scheduleMusicStart(1.0);
}

void ZelvoMediaPlayer::scheduleMusicStart(double delay)
{
    // The address of m_musicStartTarget serves as a tag, so withdrawMusicStart can cancel these
    // starts without touching other delayed work on the run loop.
    Foundation::RunLoop::main().performAfterDelay(delay, [this] { playMusic(); }, &m_musicStartTarget);
}

void ZelvoMediaPlayer::withdrawMusicStart()
{
    Foundation::RunLoop::main().cancelPerforms(&m_musicStartTarget);
}

void ZelvoMediaPlayer::playMusic()
{
    // With no playlist set up there is nothing to start, whichever source is current.
    if (!m_playlist)
        return;
    if (m_musicPlayer)
        m_musicPlayer->play();
    else
        m_mediaLibraryPlayerController->play();
}

void ZelvoMediaPlayer::stopMusic()
{
    // Without this a start still waiting from setup would begin the music shortly after it was
    // stopped.
    withdrawMusicStart();
    if (m_musicPlayer)
        m_musicPlayer->stop();
    else
        m_mediaLibraryPlayerController->stop();
}

void ZelvoMediaPlayer::pauseMusic()
{
    // As in stopMusic, a waiting start would otherwise undo the pause.
    withdrawMusicStart();
    if (m_musicPlayer)
        m_musicPlayer->pause();
    else
        m_mediaLibraryPlayerController->pause();
}

// True when either source plays; the library is also asked when a file is loaded but silent.
bool ZelvoMediaPlayer::isMusicPlaying() const
{
    if (m_musicPlayer && m_musicPlayer->isPlaying())
        return true;
    return m_mediaLibraryPlayerController->playbackState() == Media::MusicPlaybackState::Playing;
}

// Only file music has a volume here. Library music reads as 0, and setMusicVolume does nothing for
// it.
float ZelvoMediaPlayer::musicVolume() const
{
    return m_musicPlayer ? m_musicPlayer->volume() : 0.0f;
}

void ZelvoMediaPlayer::setMusicVolume(float volume)
{
    if (m_musicPlayer)
        m_musicPlayer->setVolume(volume);
}

// Raises the volume step by step while music plays; otherwise there is nothing to hear fading and
// full volume is set at once.
void ZelvoMediaPlayer::fadeInMusic()
{
    if (!isMusicPlaying()) {
        setMusicVolume(1.0f);
        return;
    }
    // Both fade directions share one timer, so starting one ends the other and they cannot pull
    // the volume both ways.
    cancelFadeTimer();
    m_fadeTimer = Foundation::RunLoop::main().scheduleTimer(MusicFadeInterval, true, [this](Foundation::Timer& timer) { fadeInTimerFire(timer); });
}

// Lowers playing music to DuckedVolume in steps. Music that is not playing goes straight to 0, not
// to that floor.
void ZelvoMediaPlayer::fadeOutMusic()
{
    if (!isMusicPlaying()) {
        setMusicVolume(0.0f);
        return;
    }
    cancelFadeTimer();
    m_fadeTimer = Foundation::RunLoop::main().scheduleTimer(MusicFadeInterval, true, [this](Foundation::Timer& timer) { fadeOutTimerFire(timer); });
}

void ZelvoMediaPlayer::cancelFadeTimer()
{
    if (m_fadeTimer)
        m_fadeTimer->invalidate();
    // Clearing the pointer also makes a late tick of the old timer fail the identity check in the
    // fire methods.
    m_fadeTimer.reset();
}

void ZelvoMediaPlayer::cancelProgramVoiceFadeTimer()
{
    if (m_programVoiceFadeTimer)
        m_programVoiceFadeTimer->invalidate();
    m_programVoiceFadeTimer.reset();
}

void ZelvoMediaPlayer::fadeInTimerFire(Foundation::Timer& timer)
{
    // Ignores a tick from a timer that has since been replaced or cancelled.
    if (&timer != m_fadeTimer.get())
        return;
    float volume = float(double(musicVolume()) + FadeStep);
    // The last step is cut to exactly 1.0 and ends the timer; from 0.1 the first step goes to
    // 0.15.
    if (volume >= 1.0f) {
        setMusicVolume(1.0f);
        cancelFadeTimer();
    } else {
        setMusicVolume(volume);
    }
}

// Serves both the music fade and the program voice fade, and tells them apart by which stored
// timer fired. A tick from neither is ignored.
void ZelvoMediaPlayer::fadeOutTimerFire(Foundation::Timer& timer)
{
    bool isMusic = &timer == m_fadeTimer.get();
    // The player is checked too, because its volume is read and set below.
    bool isProgramVoice = !isMusic && &timer == m_programVoiceFadeTimer.get() && m_programVoicePlayer;
    if (!isMusic && !isProgramVoice)
        return;
    float current = isMusic ? musicVolume() : m_programVoicePlayer->volume();
    float volume = float(double(current) - FadeStep);
    bool reachedFloor = volume <= DuckedVolume;
    // A step below the floor is raised to it: 0.12 would become 0.07 and is set to 0.1, after
    // which the timer is cancelled.
    if (reachedFloor)
        volume = DuckedVolume;
    if (isMusic) {
        setMusicVolume(volume);
        if (reachedFloor)
            cancelFadeTimer();
    } else {
        m_programVoicePlayer->setVolume(volume);
        if (reachedFloor)
            cancelProgramVoiceFadeTimer();
    }
}

bool ZelvoMediaPlayer::deviceMusicHasNowPlayingItem() const
{
    return m_mediaLibraryPlayerController->nowPlayingItem().has_value();
}

// File music is faded down and goes on playing. Library music is paused instead, as this class
// sets no volume for it.
void ZelvoMediaPlayer::duckMusic()
{
    if (m_musicPlayer)
        fadeOutMusic();
    else if (deviceMusicHasNowPlayingItem())
        m_mediaLibraryPlayerController->pause();
}

// The counterpart of duckMusic: file music fades back to full volume, and library music with a
// current item is told to play.
void ZelvoMediaPlayer::bringMusicBack()
{
    if (m_musicPlayer)
        fadeInMusic();
    else if (deviceMusicHasNowPlayingItem())
        m_mediaLibraryPlayerController->play();
}

// MARK: Voices

std::unique_ptr<Media::AudioPlayer> ZelvoMediaPlayer::makeVoicePlayer(std::string const& path, float volume)
{
    // Null when the file cannot be opened. The callers store that result as it is, and the play,
    // pause and stop methods then do nothing.
    auto voice = Media::AudioPlayer::create(path);
    if (!voice)
        return nullptr;
    voice->prepareToPlay();
    voice->setVolume(volume);
    voice->setDelegate(this);
    return voice;
}

void ZelvoMediaPlayer::setupProgramVoicePlayerWithFilePath(std::optional<std::string> const& path, bool repeats)
{
    // A fade belongs to the voice it was started for: the next instruction starts at the caller's
    // volume, never at the floor a relax track faded down to.
    cancelProgramVoiceFadeTimer();
    if (m_programVoicePlayer)
        m_programVoicePlayer->stop();
    // Taking the mark out first means that every early return below leaves none behind; it is put
    // back only when the open voice is kept.
    std::string unplayed = std::exchange(m_unplayedProgramVoice, {});
    // An open voice is kept only if it has not been played since it was opened, has the same
    // repeat setting and comes from the same unchanged file. This saves opening the file a second
    // time when setup is called twice.
    if (fileExists(path) && m_programVoicePlayer && !unplayed.empty() && repeats == m_programVoiceRepeats && unplayed == fileIdentity(*path)) {
        // The kept voice may have been faded since it was opened, so the caller's volume is
        // applied again.
        m_programVoicePlayer->setVolume(m_programVoiceVolume);
        m_unplayedProgramVoice = std::move(unplayed);
        return;
    }
    m_programVoicePlayer.reset();
    if (!fileExists(path))
        return;
    auto voice = Media::AudioPlayer::create(*path);
    if (!voice)
        return;
    if (repeats)
        voice->setNumberOfLoops(-1);
    voice->prepareToPlay();
    voice->setVolume(m_programVoiceVolume);
    voice->setDelegate(this);
    m_programVoicePlayer = std::move(voice);
    m_programVoiceRepeats = repeats;
    // Marks the voice as unplayed, which lets the next setup keep it; playProgramVoice clears the
    // mark.
    m_unplayedProgramVoice = fileIdentity(*path);
}

void ZelvoMediaPlayer::playProgramVoice()
{
    if (!m_programVoicePlayer)
        return;
    // Once started, the voice is no longer at its beginning, so a later setup has to open it anew.
    m_unplayedProgramVoice.clear();
    m_programVoicePlayer->play();
    duckMusic();
}

void ZelvoMediaPlayer::pauseProgramVoice()
{
    if (!m_programVoicePlayer)
        return;
    m_programVoicePlayer->pause();
    bringMusicBack();
}

// The stopped voice stays loaded, so it can be played again without another setup.
void ZelvoMediaPlayer::stopProgramVoice()
{
    if (!m_programVoicePlayer)
        return;
    m_programVoicePlayer->stop();
    bringMusicBack();
}

void ZelvoMediaPlayer::setProgramVoiceVolume(float volume)
{
    // Kept apart from the player, so voices opened or kept by a later setup start at this volume.
    m_programVoiceVolume = std::clamp(volume, 0.0f, 1.0f);
    if (m_programVoicePlayer)
        m_programVoicePlayer->setVolume(volume);
}

// Spreads the fade over steps of 0.05, each lasting a twentieth of the given time. For 10 seconds
// a step comes every 0.5 seconds, and from full volume the floor of 0.1 is reached after about 9
// seconds.
void ZelvoMediaPlayer::fadeOutProgramVoiceInterval(int seconds)
{
    if (!m_programVoicePlayer)
        return;
    cancelProgramVoiceFadeTimer();
    if (seconds <= 0) {
        // A fade over no time is the floor at once; a timer of no interval would never let go.
        m_programVoicePlayer->setVolume(DuckedVolume);
        return;
    }
    double interval = float(double(seconds) / 20.0);
    m_programVoiceFadeTimer = Foundation::RunLoop::main().scheduleTimer(interval, true, [this](Foundation::Timer& timer) { fadeOutTimerFire(timer); });
}

void ZelvoMediaPlayer::setupSanskritVoicePlayerWithFilePath(std::optional<std::string> const& path)
{
    // The volume is carried over from the voice being replaced; with none loaded it is 1.0.
    float volume = m_sanskritVoicePlayer ? m_sanskritVoicePlayer->volume() : 1.0f;
    if (m_sanskritVoicePlayer)
        m_sanskritVoicePlayer->stop();
    std::string unplayed = std::exchange(m_unplayedSanskritVoice, {});
    std::string file = path ? *path : std::string();
    // A path to a missing file falls back to the bundled "next_pose" sound, while no path or an
    // empty one means no voice at all.
    if (!file.empty() && !fileExists(file)) {
        auto fallback = Foundation::Bundle::pathForResource("next_pose", "mp3");
        file = fallback ? *fallback : std::string();
    }
    // Works like the check for the program voice, but compares the file after the fallback, so the
    // bundled sound can be kept open as well.
    if (!file.empty() && m_sanskritVoicePlayer && !unplayed.empty() && unplayed == fileIdentity(file)) {
        m_unplayedSanskritVoice = std::move(unplayed);
        return;
    }
    m_sanskritVoicePlayer.reset();
    if (file.empty())
        return;
    m_sanskritVoicePlayer = makeVoicePlayer(file, volume);
    if (m_sanskritVoicePlayer)
        m_unplayedSanskritVoice = fileIdentity(file);
}

void ZelvoMediaPlayer::playSanskritVoice()
{
    if (!m_sanskritVoicePlayer)
        return;
    // A voice that has been started must not be taken for a fresh one by the next setup.
    m_unplayedSanskritVoice.clear();
    duckMusic();
    m_sanskritVoicePlayer->play();
}

void ZelvoMediaPlayer::pauseSanskritVoice()
{
    if (!m_sanskritVoicePlayer)
        return;
    m_sanskritVoicePlayer->pause();
    bringMusicBack();
}

void ZelvoMediaPlayer::stopSanskritVoice()
{
    if (!m_sanskritVoicePlayer)
        return;
    m_sanskritVoicePlayer->stop();
    bringMusicBack();
}

void ZelvoMediaPlayer::setSanskritVoiceVolume(float volume)
{
    if (m_sanskritVoicePlayer)
        m_sanskritVoicePlayer->setVolume(volume);
}

// Opens the file on each call, with no substitute for a missing one and no reuse of an unplayed
// voice. The volume of the replaced voice is carried over.
void ZelvoMediaPlayer::setupAsanaVoicePlayerWithFilePath(std::optional<std::string> const& path)
{
    float volume = m_asanaVoicePlayer ? m_asanaVoicePlayer->volume() : 1.0f;
    if (m_asanaVoicePlayer)
        m_asanaVoicePlayer->stop();
    m_asanaVoicePlayer.reset();
    if (!fileExists(path))
        return;
    m_asanaVoicePlayer = makeVoicePlayer(*path, volume);
}

// Plays over the music: unlike the other two voices, this one neither lowers nor restores it.
void ZelvoMediaPlayer::playAsanaVoice()
{
    if (m_asanaVoicePlayer)
        m_asanaVoicePlayer->play();
}

void ZelvoMediaPlayer::pauseAsanaVoice()
{
    if (m_asanaVoicePlayer)
        m_asanaVoicePlayer->pause();
}

void ZelvoMediaPlayer::stopAsanaVoice()
{
    if (m_asanaVoicePlayer)
        m_asanaVoicePlayer->stop();
}

void ZelvoMediaPlayer::setAsanaVoiceVolume(float volume)
{
    if (m_asanaVoicePlayer)
        m_asanaVoicePlayer->setVolume(volume);
}

// MARK: Short sounds

void ZelvoMediaPlayer::playTap()
{
    if (!OptionsManager::manager().tapSounds())
        return;
    // Before the sounds are loaded the request is only noted, and makeShortSounds plays it when
    // they are ready.
    if (!m_shortSoundsMade)
        m_tapWanted = true;
    else if (m_tapPlayer)
        restartShortSound(*m_tapPlayer);
}

void ZelvoMediaPlayer::playTimerSygnal()
{
    // A timer period of 0 turns the signal off.
    if (OptionsManager::manager().timerPeriod() == 0)
        return;
    if (!m_shortSoundsMade)
        m_timerSygnalWanted = true;
    else if (m_timerSygnalPlayer)
        restartShortSound(*m_timerSygnalPlayer);
}

// MARK: Lengths

double ZelvoMediaPlayer::durationOfTrackWithFilePath(std::string const& path)
{
    // Opens a temporary player only to read the length; a file that cannot be opened counts as 0.
    auto probe = Media::AudioPlayer::create(path);
    return probe ? probe->duration() : 0;
}

double ZelvoMediaPlayer::durationOfVideoWithPath(std::string const& path)
{
    auto movie = Media::MoviePlayer::create(path);
    if (!movie)
        return 0;
    movie->play();
    movie->stop();
    double duration = movie->duration();
    // An infinite, undefined or negative length is reported as 0, so callers can add the result up
    // without checking it.
    return std::isfinite(duration) && duration > 0 ? duration : 0;
}

double ZelvoMediaPlayer::durationOfVideoWithFilePath(std::string const& path)
{
    if (!Foundation::FileSystem::exists(path))
        return 0;
    return durationOfVideoWithPath(path);
}

// MARK: Saved music state

std::optional<Foundation::Dictionary> ZelvoMediaPlayer::mediaState() const
{
    // Stays without a number when no playlist is set, and setMediaState then ignores the saved
    // state.
    Foundation::Value playlistID;
    if (m_playlist)
        playlistID = Foundation::Value(m_playlist->identifier());
    if (m_musicPlayer) {
        Foundation::Dictionary state;
        state.set("PlaylistID", playlistID);
        // Whole seconds only: 83.7 is saved as 83.
        state.set("PlaybackTime", Foundation::Value(int64_t(m_musicPlayer->currentTime())));
        return state;
    }
    auto& device = *m_mediaLibraryPlayerController;
    // Stopped library music gives no state at all, whereas a loaded file gives one even while it
    // is silent.
    if (device.playbackState() == Media::MusicPlaybackState::Stopped)
        return std::nullopt;
    Foundation::Dictionary state;
    state.set("PlaylistID", playlistID);
    if (auto item = device.nowPlayingItem())
        state.set("PersistentID", Foundation::Value(item->persistentID));
    state.set("PlaybackTime", Foundation::Value(int64_t(device.currentPlaybackTime())));
    return state;
}

// Restores playlist, song and position without starting the music. A state whose playlist is
// missing or no longer known changes nothing.
void ZelvoMediaPlayer::setMediaState(Foundation::Dictionary const& state)
{
    auto const* playlistID = state.find("PlaylistID");
    if (!playlistID || !playlistID->isNumber())
        return;
    auto playlist = ProgramsManager::manager().playlistWithID(playlistID->toInt());
    if (!playlist)
        return;
    // Must come before the seeks below, because it replaces both the file player and the library
    // queue.
    setupMusicPlayerWithPlaylist(playlist, false);

    auto const* time = state.find("PlaybackTime");
    double playbackTime = time && time->isNumber() ? time->toDouble() : 0;
    // An internal playlist plays from a file, so there is no song to search for and only the
    // position is restored.
    if (playlist->isInternal().value_or(false)) {
        if (m_musicPlayer)
            m_musicPlayer->setCurrentTime(playbackTime);
        return;
    }

    auto const* persistentID = state.find("PersistentID");
    if (!persistentID || !persistentID->isNumber())
        return;
    auto items = Media::MusicLibrary::defaultLibrary().itemsWithPersistentID(uint64_t(persistentID->toInt()));
    if (items.empty())
        return;
    auto const& saved = items.front();
    auto& device = *m_mediaLibraryPlayerController;
    // The queue repeats all, so a song that left the playlist would be searched for ever: one pass
    // at most, which ends back on the song it started from.
    size_t skipsLeft = device.queue().size();
    // In a queue of three with the saved song last, two skips reach it and the loop ends with one
    // left.
    while (skipsLeft > 0) {
        auto now = device.nowPlayingItem();
        if (!now || now->persistentID == saved.persistentID)
            break;
        device.skipToNextItem();
        --skipsLeft;
    }
    device.setCurrentPlaybackTime(playbackTime);
}

std::string const& ZelvoMediaPlayer::documentDirectory()
{
    // Worked out on the first call and kept for later ones, which is why a reference can be
    // returned.
    if (!m_documentDirectory)
        m_documentDirectory = Foundation::Paths::home() + "/Documents";
    return *m_documentDirectory;
}

// MARK: Finishing by itself

void ZelvoMediaPlayer::audioPlayerDidFinishPlaying(Media::AudioPlayer& player, bool)
{
    auto& center = Foundation::NotificationCenter::defaultCenter();
    // The finished player is recognised by its address. The tap and the timer signal match no
    // branch and need no work here.
    if (&player == m_programVoicePlayer.get()) {
        cancelProgramVoiceFadeTimer();
        // This may destroy the very object that player refers to, so it must not be used after
        // this line; the Sanskrit branch follows the same rule.
        m_programVoicePlayer.reset();
        if (m_musicPlayer) {
            // Music that has stopped is started first, because fadeInMusic would jump to full
            // volume if nothing were playing.
            if (!isMusicPlaying())
                playMusic();
            fadeInMusic();
        } else if (deviceMusicHasNowPlayingItem()) {
            m_mediaLibraryPlayerController->play();
        }
        return;
    }
    if (&player == m_sanskritVoicePlayer.get()) {
        m_sanskritVoicePlayer.reset();
        bringMusicBack();
        // Posted last, so an observer that starts the next voice at once lowers the music after it
        // was brought back, not before.
        center.post(ZelvoMediaPlayerSanskritVoiceDidFinishPlaying);
        return;
    }
    // This voice stays loaded after its end and can be played again without a new setup.
    if (&player == m_asanaVoicePlayer.get()) {
        center.post(ZelvoMediaPlayerAsanaVoiceDidFinishPlaying);
        return;
    }
}
