#pragma once

#include <memory>
#include <string>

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
// samples whatever the file's extension. Without a capture device it records silence at the same
// pace. Main thread only.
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

    AudioRecorderDelegate* delegate() const { return m_delegate; }
    void setDelegate(AudioRecorderDelegate* delegate) { m_delegate = delegate; }

    static bool supports(RecordingSettings const& settings);

protected:
    AudioRecorder(std::string path, RecordingSettings const& settings);
    virtual bool engineRecord() = 0;
    // True when the file was completed.
    virtual bool engineStop() = 0;

private:
    std::string m_path;
    RecordingSettings m_settings;
    bool m_recording { false };
    AudioRecorderDelegate* m_delegate { nullptr };
};

}
