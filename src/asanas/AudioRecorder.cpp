/*
 * Records one clip into a fixed file and plays it back, with a recorder and a player that take
 * turns on that file. Starting a recording drops the player and deletes the file; the finish
 * callback ends the audio session, deletes a failed file and sets up a new player. A player
 * therefore exists only for a file that could be opened.
 */
#include "AudioRecorder.h"

#include <foundation/FileSystem.h>
#include <media/AudioSession.h>

using Foundation::FileSystem;
using Media::AudioSession;

AudioRecorder::AudioRecorder(std::string filePath)
    : m_fileURL(std::move(filePath))
{
    FileSystem::remove(m_fileURL);
}

AudioRecorder::~AudioRecorder()
{
    if (m_soundRecorder) {
        m_soundRecorder->setDelegate(nullptr);
        // Stopping finishes the file, so what was said so far is a complete recording.
        m_soundRecorder->stop();
        AudioSession::sharedInstance().setActive(false);
    }
    releasePlayer();
}

bool AudioRecorder::startOrStopRecording()
{
    if (m_isRecording) {
        // The flag covers only this call, so the finish callback must arrive inside stop(): it
        // clears m_isRecording and sets up the player, while the flag keeps the delegate from
        // hearing of a stop it asked for.
        m_stopping = true;
        m_soundRecorder->stop();
        m_stopping = false;
        m_soundRecorder.reset();
        return true;
    }
    releasePlayer();
    m_isPlaying = false;
    auto& session = AudioSession::sharedInstance();
    session.setActive(true);
    session.setCategory(AudioSession::Category::Record);
    // A recording replaces the earlier one, also when it cannot start.
    FileSystem::remove(m_fileURL);
    m_soundRecorder = Media::AudioRecorder::create(m_fileURL, Media::RecordingSettings {});
    if (m_soundRecorder) {
        m_soundRecorder->setDelegate(this);
        m_soundRecorder->setMaximumDuration(MaximumDuration);
    }
    // The tests run in order and end at the first failure. The earlier clip is already gone by
    // then, so a failed start leaves nothing to play.
    if (!m_soundRecorder || !m_soundRecorder->prepareToRecord() || !m_soundRecorder->record()) {
        m_soundRecorder.reset();
        FileSystem::remove(m_fileURL);
        session.setActive(false);
        return false;
    }
    m_isRecording = true;
    return true;
}

void AudioRecorder::audioRecorderDidFinishRecording(Media::AudioRecorder&, bool successfully)
{
    recordingEnded(successfully);
    if (!m_stopping && m_delegate)
        m_delegate->recordingDidStop(successfully);
}

void AudioRecorder::recordingEnded(bool complete)
{
    m_isRecording = false;
    // A broken-off file is no recording.
    if (!complete)
        FileSystem::remove(m_fileURL);
    // The recording session ends first, because setupAudioPlayer() activates it again for
    // playback.
    AudioSession::sharedInstance().setActive(false);
    setupAudioPlayer();
}

void AudioRecorder::releasePlayer()
{
    if (!m_soundPlayer)
        return;
    // Detached before stopping, so that the stop cannot report back here.
    m_soundPlayer->setDelegate(nullptr);
    m_soundPlayer->stop();
    m_soundPlayer.reset();
}

void AudioRecorder::setupAudioPlayer()
{
    releasePlayer();
    if (!FileSystem::isFile(m_fileURL))
        return;
    m_soundPlayer = Media::AudioPlayer::create(m_fileURL);
    if (!m_soundPlayer)
        return;
    m_soundPlayer->prepareToPlay();
    m_soundPlayer->setDelegate(this);
    auto& session = AudioSession::sharedInstance();
    session.setCategory(AudioSession::Category::Ambient);
    session.setActive(true);
}

void AudioRecorder::resetupWithURL(std::string const& sourcePath)
{
    // The source must be another file than the recorder's own, which is removed before the source
    // is looked at.
    releasePlayer();
    m_isPlaying = false;
    FileSystem::remove(m_fileURL);
    if (!FileSystem::isFile(sourcePath) || !FileSystem::copyFile(sourcePath, m_fileURL))
        FileSystem::remove(m_fileURL);
    setupAudioPlayer();
}

void AudioRecorder::startOrPausePlaying()
{
    if (m_soundPlayer) {
        if (m_isPlaying)
            m_soundPlayer->pause();
        else
            m_soundPlayer->play();
    }
    m_isPlaying = !m_isPlaying;
}

void AudioRecorder::stopPlaying()
{
    if (m_soundPlayer) {
        m_soundPlayer->stop();
        // Rewinds, so the next play starts at the beginning; a pause keeps its place.
        m_soundPlayer->setCurrentTime(0);
    }
    m_isPlaying = false;
}

std::optional<Foundation::Data> AudioRecorder::recordedAudio() const
{
    if (m_isRecording || !FileSystem::isFile(m_fileURL))
        return std::nullopt;
    return FileSystem::readFile(m_fileURL);
}

void AudioRecorder::audioPlayerDidFinishPlaying(Media::AudioPlayer& player, bool)
{
    // A late report from a player already replaced must not clear the state of the present one.
    if (&player != m_soundPlayer.get())
        return;
    // Also after a playback that broke off: the panel goes back to its idle state either way.
    m_isPlaying = false;
    if (m_delegate)
        m_delegate->recordedSoundDidFinishPlaying();
}
