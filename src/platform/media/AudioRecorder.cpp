/*
 * Holds the recording state and length cap for a backend's recorder, which supplies engineRecord()
 * and engineStop(). record() starts the engine and arms the cap timer; stop(), engineDidFail() and
 * finishOnTeardown() each return early unless m_recording is set, so one recording ends once.
 */
#include "AudioRecorder.h"

#include "Backend.h"

#include <foundation/RunLoop.h>

namespace Media {

std::unique_ptr<AudioRecorder> AudioRecorder::create(std::string const& path, RecordingSettings const& settings)
{
    if (path.empty() || !supports(settings))
        return nullptr;
    return Backend::current().makeAudioRecorder(path, settings);
}

bool AudioRecorder::supports(RecordingSettings const& settings)
{
    return settings.bitDepth == 16 && !settings.isBigEndian && !settings.isFloat && settings.numberOfChannels >= 1
        && settings.numberOfChannels <= 8 && settings.sampleRate >= 8000 && settings.sampleRate <= 192000;
}

AudioRecorder::AudioRecorder(std::string path, RecordingSettings const& settings)
    : m_path(std::move(path))
    , m_settings(settings)
{
}

AudioRecorder::~AudioRecorder()
{
    cancelCap();
}

bool AudioRecorder::isInputAvailable()
{
    return Backend::current().hasCaptureDevice();
}

bool AudioRecorder::record()
{
    if (m_recording)
        return true;
    m_recording = engineRecord();
    if (m_recording && m_maximumDuration > 0) {
        m_cap = Foundation::RunLoop::main().scheduleTimer(m_maximumDuration, false, [this](Foundation::Timer&) {
            // The one-shot timer is already firing, so it is let go first and cancelCap() inside
            // stop() finds nothing to invalidate.
            m_cap.reset();
            stop();
        });
    }
    return m_recording;
}

void AudioRecorder::stop()
{
    if (!m_recording)
        return;
    cancelCap();
    // Cleared before engineStop(), so an engineDidFail() raised from within it returns early and
    // the delegate hears one end.
    m_recording = false;
    bool complete = engineStop();
    if (m_delegate)
        m_delegate->audioRecorderDidFinishRecording(*this, complete);
}

void AudioRecorder::engineDidFail()
{
    if (!m_recording)
        return;
    cancelCap();
    m_recording = false;
    if (m_delegate)
        m_delegate->audioRecorderDidFinishRecording(*this, false);
}

// Has to run in the derived destructor: by the time ~AudioRecorder() runs, the override of
// engineStop() is gone.
void AudioRecorder::finishOnTeardown()
{
    if (!m_recording)
        return;
    cancelCap();
    m_recording = false;
    engineStop();
}

void AudioRecorder::cancelCap()
{
    if (m_cap)
        m_cap->invalidate();
    m_cap.reset();
}

}
