#pragma once

#include <foundation/RunLoop.h>
#include <foundation/Value.h>
#include <media/AudioPlayer.h>
#include <media/AudioSession.h>
#include <screens/TapSoundPlayer.h>

#include <memory>
#include <optional>
#include <string>

class Playlist;

namespace Media {
class MusicPlayer;
}

// Posted (object none) only when that voice reaches its end by itself, never on stop or pause.
inline constexpr char const* ZelvoMediaPlayerSanskritVoiceDidFinishPlaying = "ZelvoMediaPlayerSanskritVoiceDidFinishPlaying";
inline constexpr char const* ZelvoMediaPlayerAsanaVoiceDidFinishPlaying = "ZelvoMediaPlayerAsanaVoiceDidFinishPlaying";

// The application's one audio player: the program's music (a built-in playlist's downloaded track,
// or device-library songs), the teacher's program voice, the pose-name voice, the asana voice, the
// tap and the timer signal. While the program voice or the pose-name voice plays the music is
// ducked; it comes back when that voice pauses, stops or ends. Main thread only.
class ZelvoMediaPlayer final : public TapSoundPlayer,
                               private Media::AudioPlayerDelegate,
                               private Media::AudioSessionDelegate {
public:
    // The one instance, made on the first call; it also becomes the base screens' tap sound.
    static ZelvoMediaPlayer& player();
    // Direct allocation is refused: both log and give nothing.
    static ZelvoMediaPlayer* alloc();
    static ZelvoMediaPlayer* newPlayer();
    // Drops the one instance so that the next player() builds it again on the current media
    // backend and run loop. Only for tests; the application keeps its player for the whole run.
    static void reset();
    // Starts the media engine on a worker ahead of the first sound, warmed with the short sounds
    // and a voice as samples, and makes the player once it has started (the short sounds are
    // opened on the main thread then). Nothing when the backend has nothing to start.
    static void startInBackground();

    ~ZelvoMediaPlayer() override;
    ZelvoMediaPlayer(ZelvoMediaPlayer const&) = delete;
    ZelvoMediaPlayer& operator=(ZelvoMediaPlayer const&) = delete;

    // Music.
    void setupMusicPlayerWithPlaylist(std::shared_ptr<Playlist> const& playlist, bool play);
    void playMusic();
    void stopMusic();
    void pauseMusic();
    bool isMusicPlaying() const;
    float musicVolume() const;
    void setMusicVolume(float volume);
    void fadeInMusic();
    void fadeOutMusic();

    // Program voice.
    void setupProgramVoicePlayerWithFilePath(std::optional<std::string> const& path, bool repeats);
    void playProgramVoice();
    void pauseProgramVoice();
    void stopProgramVoice();
    void setProgramVoiceVolume(float volume);
    void fadeOutProgramVoiceInterval(int seconds);

    // Pose-name voice.
    void setupSanskritVoicePlayerWithFilePath(std::optional<std::string> const& path);
    void playSanskritVoice();
    void pauseSanskritVoice();
    void stopSanskritVoice();
    void setSanskritVoiceVolume(float volume);

    // Asana voice: never ducks the music.
    void setupAsanaVoicePlayerWithFilePath(std::optional<std::string> const& path);
    void playAsanaVoice();
    void pauseAsanaVoice();
    void stopAsanaVoice();
    void setAsanaVoiceVolume(float volume);

    // Short sounds, each obeying the current user's option. While the media engine is still
    // starting they are opened once it has, and one asked for meanwhile plays then.
    void playTap() override;
    void playTimerSygnal();

    // File lengths in seconds; 0 when the file cannot be read.
    static double durationOfTrackWithFilePath(std::string const& path);
    static double durationOfVideoWithPath(std::string const& path);
    static double durationOfVideoWithFilePath(std::string const& path);

    // Saved music state: "PlaylistID", "PersistentID" (device-library music only), "PlaybackTime".
    std::optional<Foundation::Dictionary> mediaState() const;
    void setMediaState(Foundation::Dictionary const& state);

    std::string const& documentDirectory();

    // The players as they stand; null where there is none.
    std::shared_ptr<Playlist> const& playlist() const { return m_playlist; }
    Media::MusicPlayer& mediaLibraryPlayerController() const { return *m_mediaLibraryPlayerController; }
    Media::AudioPlayer* musicPlayer() const { return m_musicPlayer.get(); }
    Media::AudioPlayer* programVoicePlayer() const { return m_programVoicePlayer.get(); }
    Media::AudioPlayer* asanaVoicePlayer() const { return m_asanaVoicePlayer.get(); }
    Media::AudioPlayer* sanskritVoicePlayer() const { return m_sanskritVoicePlayer.get(); }
    Media::AudioPlayer* tapPlayer() const { return m_tapPlayer.get(); }
    Media::AudioPlayer* timerSygnalPlayer() const { return m_timerSygnalPlayer.get(); }
    Foundation::Timer* fadeTimer() const { return m_fadeTimer.get(); }
    Foundation::Timer* programVoiceFadeTimer() const { return m_programVoiceFadeTimer.get(); }

private:
    ZelvoMediaPlayer();
    static ZelvoMediaPlayer* hiddenAlloc();
    void hiddenInit();

    void audioPlayerDidFinishPlaying(Media::AudioPlayer& player, bool successfully) override;
    void makeShortSounds();

    void duckMusic();
    void bringMusicBack();
    bool deviceMusicHasNowPlayingItem() const;
    void scheduleMusicStart(double delay);
    void withdrawMusicStart();
    void cancelFadeTimer();
    void cancelProgramVoiceFadeTimer();
    void fadeInTimerFire(Foundation::Timer& timer);
    void fadeOutTimerFire(Foundation::Timer& timer);
    std::unique_ptr<Media::AudioPlayer> makeVoicePlayer(std::string const& path, float volume);

    std::shared_ptr<Playlist> m_playlist;
    Media::MusicPlayer* m_mediaLibraryPlayerController { nullptr };
    std::unique_ptr<Media::AudioPlayer> m_musicPlayer;
    std::unique_ptr<Media::AudioPlayer> m_programVoicePlayer;
    std::unique_ptr<Media::AudioPlayer> m_asanaVoicePlayer;
    std::unique_ptr<Media::AudioPlayer> m_tapPlayer;
    std::unique_ptr<Media::AudioPlayer> m_timerSygnalPlayer;
    std::unique_ptr<Media::AudioPlayer> m_sanskritVoicePlayer;
    std::shared_ptr<Foundation::Timer> m_fadeTimer;
    std::shared_ptr<Foundation::Timer> m_programVoiceFadeTimer;
    std::optional<std::string> m_documentDirectory;
    // The volume the caller gave the program voice; a fade lowers only the playing voice.
    float m_programVoiceVolume { 1.0f };
    // Identity of the pending delayed music start, so that a stop, pause or new setup withdraws it.
    char m_musicStartTarget { 0 };
    // A voice prepared and not played since stands as a new one of the same file would; preparing
    // that file again keeps it (the practice screen prepares its slot before it is shown and again
    // as it appears). What its file was then; empty once it has played.
    std::string m_unplayedSanskritVoice;
    std::string m_unplayedProgramVoice;
    bool m_programVoiceRepeats { false };
    // The short sounds wait for the media engine's start; what was asked of them meanwhile.
    bool m_shortSoundsMade { false };
    bool m_tapWanted { false };
    bool m_timerSygnalWanted { false };
};
