#pragma once

#include <cstdint>
#include <string>

namespace Media {

struct RecordingSettings;

// The canonical 44-byte RIFF/WAVE header of 16-bit PCM.
class WaveFile {
public:
    static std::string header(RecordingSettings const& settings, uint32_t dataBytes);
    // Writes `seconds` of silence through a temporary file and a rename; false on failure.
    static bool writeSilence(std::string const& path, RecordingSettings const& settings, double seconds);
};

}
