#pragma once

#include <memory>
#include <string>
#include <vector>

namespace Media {

class AudioPlayer;

class AudioPlayerDelegate {
public:
    virtual ~AudioPlayerDelegate() = default;
    // Playback reached the end of its last loop by itself; never sent for stop() or pause().
    // `successfully` is false when decoding broke off before the end. Sent on the main run loop;
    // the delegate may destroy the player inside this call.
    virtual void audioPlayerDidFinishPlaying(AudioPlayer& player, bool successfully) = 0;
};

// Plays one sound file. All calls and callbacks belong to the main thread.
//
// After the last loop ends by itself the player is no longer playing and its current time is back
// at 0, so play() starts the file again. stop() and pause() both keep the position.
class AudioPlayer {
public:
    // Null when the file is missing or cannot be decoded.
    static std::unique_ptr<AudioPlayer> create(std::string const& path);

    virtual ~AudioPlayer();
    AudioPlayer(AudioPlayer const&) = delete;
    AudioPlayer& operator=(AudioPlayer const&) = delete;

    std::string const& path() const { return m_path; }

    // The players of any backend that are playing now, for a scripted run to tell what sounds.
    static std::vector<AudioPlayer const*> playingPlayers();

    bool prepareToPlay();
    // Starts or resumes from the current time. True when playback runs.
    bool play();
    void pause();
    void stop();
    bool isPlaying() const { return m_playing; }

    double currentTime() const;
    // Clamped to the file's length; keeps playing when playing.
    void setCurrentTime(double seconds);
    double duration() const { return engineDuration(); }

    // Linear gain, clamped to 0...1.
    float volume() const { return m_volume; }
    void setVolume(float volume);

    // How many times the file plays again after the first pass; -1 repeats until stopped.
    int numberOfLoops() const { return m_numberOfLoops; }
    void setNumberOfLoops(int loops);

    AudioPlayerDelegate* delegate() const { return m_delegate; }
    void setDelegate(AudioPlayerDelegate* delegate) { m_delegate = delegate; }

protected:
    explicit AudioPlayer(std::string path);

    virtual bool enginePrepare() { return true; }
    // Runs from the current position.
    virtual bool enginePlay() = 0;
    // Holds the current position.
    virtual void enginePause() = 0;
    virtual double enginePosition() const = 0;
    virtual void engineSeek(double seconds) = 0;
    virtual double engineDuration() const = 0;
    virtual void engineVolume(float volume) = 0;
    // Every public call, for backends that record them.
    virtual void noteCall(char const*, std::string const& = {}) { }

    // The backend saw the end of one pass: loops again or finishes. Callers make this their last
    // use of the player, since the delegate may destroy it.
    void passDidEnd();
    // Decoding failed while playing; the delegate hears an unsuccessful finish. Same rule.
    void playbackDidFail();

private:
    void finish(bool successfully);

    std::string m_path;
    bool m_playing { false };
    float m_volume { 1.0f };
    int m_numberOfLoops { 0 };
    int m_loopsPlayed { 0 };
    AudioPlayerDelegate* m_delegate { nullptr };
};

}
