#pragma once

// Told by the voice recorder about the ends it did not ask for.
class AudioRecorderDelegate {
public:
    virtual ~AudioRecorderDelegate() = default;
    // Playback of the recording ended (reached its end, or broke off).
    virtual void recordedSoundDidFinishPlaying() = 0;
    // A recording ended by itself: its length cap (complete true) or a write error (false, no file).
    virtual void recordingDidStop(bool /*complete*/) { }
};
