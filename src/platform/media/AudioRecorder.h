#pragma once

#include <memory>
#include <string>

namespace Foundation {
class Timer;
}

namespace Media {

// Linear PCM only; the defaults are CD quality stereo.
struct RecordingSettings {
    double sampleRate { 44100.0 };
    int numberOfChannels { 2 };
    int bitDepth { 16 };
    bool isBigEndian { false };
    bool isFloat { false };
};

class AudioRecorder;

class AudioRecorderDelegate {
public:
    virtual ~AudioRecorderDelegate() = default;
    virtual void audioRecorderDidFinishRecording(AudioRecorder&, bool /*successfully*/) { }
};

// Records from the capture device into one file, as a RIFF/WAVE file of 16-bit little-endian
// samples whatever the file's extension. Without a capture device nothing records: record() fails,
// so no silent file ever stands for a recording. A recording ends by itself at its length cap or
// when the file cannot be written (the delegate hears of it), and a recorder destroyed while
// recording still finishes its file. Main thread only.
class AudioRecorder {
public:
    // Null for settings other than 16-bit little-endian integer samples, or an unusable path.
    static std::unique_ptr<AudioRecorder> create(std::string const& path, RecordingSettings const& settings = {});

    virtual ~AudioRecorder();
    AudioRecorder(AudioRecorder const&) = delete;
    AudioRecorder& operator=(AudioRecorder const&) = delete;

    std::string const& path() const { return m_path; }
    RecordingSettings const& settings() const { return m_settings; }

    virtual bool prepareToRecord() { return true; }
    // Starts a new recording, replacing the file. True when it runs.
    bool record();
    // Ends the recording; the file is complete when this returns. The delegate hears of it.
    void stop();
    bool isRecording() const { return m_recording; }
    // Seconds recorded so far (0 when not recording).
    virtual double currentTime() const = 0;

    // The longest recording in seconds; 0 (the default) sets no cap. Applies from the next record().
    double maximumDuration() const { return m_maximumDuration; }
    void setMaximumDuration(double seconds) { m_maximumDuration = seconds > 0 ? seconds : 0; }

    // Whether the installed backend has something to record from.
    static bool isInputAvailable();

    AudioRecorderDelegate* delegate() const { return m_delegate; }
    void setDelegate(AudioRecorderDelegate* delegate) { m_delegate = delegate; }

    static bool supports(RecordingSettings const& settings);

protected:
    AudioRecorder(std::string path, RecordingSettings const& settings);
    virtual bool engineRecord() = 0;
    // True when the file was completed.
    virtual bool engineStop() = 0;
    // The engine lost the recording (the file could not be written): it is over, unfinished.
    void engineDidFail();
    // For the engines' destructors: a recording still running is finished, without telling anyone.
    void finishOnTeardown();

private:
    void cancelCap();

    double m_maximumDuration { 0 };
    std::shared_ptr<Foundation::Timer> m_cap;
    std::string m_path;
    RecordingSettings m_settings;
    bool m_recording { false };
    AudioRecorderDelegate* m_delegate { nullptr };
};

}
