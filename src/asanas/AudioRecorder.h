#pragma once

#include "AudioRecorderDelegate.h"

#include <foundation/Value.h>
#include <media/AudioPlayer.h>
#include <media/AudioRecorder.h>

#include <memory>
#include <optional>
#include <string>

// One voice clip in one fixed file: recorded from the capture device (44.1 kHz stereo 16-bit
// linear PCM), played back, or started from a copy of an existing voice. A recording runs at most
// ten minutes. Only a finished recording counts: one that could not start or broke off leaves no
// file, and one still running is finished (its file complete) when the recorder goes away.
// Main thread only.
class AudioRecorder final : private Media::AudioPlayerDelegate, private Media::AudioRecorderDelegate {
public:
    static constexpr double MaximumDuration = 600;

    // Deletes a file left at the path, so each recorder starts without a recording.
    explicit AudioRecorder(std::string filePath);
    ~AudioRecorder() override;
    AudioRecorder(AudioRecorder const&) = delete;
    AudioRecorder& operator=(AudioRecorder const&) = delete;

    // Starts a recording when none runs (false when it cannot: no capture device, unwritable
    // file), else ends it and prepares playback (true).
    bool startOrStopRecording();
    void startOrPausePlaying();
    void stopPlaying();
    // Replaces the recording by a copy of the source file and prepares playback; the source is
    // never changed.
    void resetupWithURL(std::string const& sourcePath);
    void setupAudioPlayer();
    // The finished recording's bytes; nothing while recording or without a recording.
    std::optional<Foundation::Data> recordedAudio() const;

    std::string const& fileURL() const { return m_fileURL; }
    bool isRecording() const { return m_isRecording; }
    bool isPlaying() const { return m_isPlaying; }
    // A finished recording is there and ready to play.
    bool hasRecording() const { return m_soundPlayer != nullptr; }
    Media::AudioRecorder* soundRecorder() const { return m_isRecording ? m_soundRecorder.get() : nullptr; }
    Media::AudioPlayer* soundPlayer() const { return m_soundPlayer.get(); }
    static bool isInputAvailable() { return Media::AudioRecorder::isInputAvailable(); }

    ::AudioRecorderDelegate* delegate() const { return m_delegate; }
    void setDelegate(::AudioRecorderDelegate* delegate) { m_delegate = delegate; }

private:
    void audioPlayerDidFinishPlaying(Media::AudioPlayer& player, bool successfully) override;
    void audioRecorderDidFinishRecording(Media::AudioRecorder& recorder, bool successfully) override;
    void recordingEnded(bool complete);
    void releasePlayer();

    std::string m_fileURL;
    bool m_isRecording { false };
    bool m_isPlaying { false };
    bool m_stopping { false };
    std::unique_ptr<Media::AudioRecorder> m_soundRecorder;
    std::unique_ptr<Media::AudioPlayer> m_soundPlayer;
    ::AudioRecorderDelegate* m_delegate { nullptr };
};
