/*
 * Builds the header of a 16-bit PCM WAVE file and writes files of silence behind it. Numbers go
 * out lowest byte first, whatever the machine's own order. writeSilence fills a ".part" file in
 * chunks and renames it at the end, so a failed write leaves nothing under the wanted name.
 */
#include "WaveFile.h"

#include "AudioRecorder.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace Media {

namespace {

void put32(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(char((v >> (8 * i)) & 0xff));
}

void put16(std::string& out, uint16_t v)
{
    out.push_back(char(v & 0xff));
    out.push_back(char(v >> 8));
}

}

std::string WaveFile::header(RecordingSettings const& settings, uint32_t dataBytes)
{
    uint32_t rate = uint32_t(std::lround(settings.sampleRate));
    uint16_t channels = uint16_t(settings.numberOfChannels);
    uint16_t blockAlign = uint16_t(channels * 2);
    std::string out = "RIFF";
    // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36, plus the samples. One second of
    // 44100 Hz stereo has 176400 bytes and gives 176436.
    put32(out, 36 + dataBytes);
    out += "WAVEfmt ";
    put32(out, 16);
    put16(out, 1);
    put16(out, channels);
    put32(out, rate);
    put32(out, rate * blockAlign);
    put16(out, blockAlign);
    put16(out, 16);
    out += "data";
    put32(out, dataBytes);
    return out;
}

bool WaveFile::writeSilence(std::string const& path, RecordingSettings const& settings, double seconds)
{
    uint64_t frames = uint64_t(std::max(0.0, seconds) * settings.sampleRate);
    uint64_t bytes = frames * uint64_t(settings.numberOfChannels) * 2;
    if (bytes > 0xffffffffull - 36)
        return false;
    std::string temporary = path + ".part";
    std::FILE* file = std::fopen(temporary.c_str(), "wbe");
    if (!file)
        return false;
    std::string head = header(settings, uint32_t(bytes));
    bool ok = std::fwrite(head.data(), 1, head.size(), file) == head.size();
    std::vector<char> zeros(64 * 1024, 0);
    for (uint64_t left = bytes; ok && left > 0;) {
        size_t chunk = size_t(std::min<uint64_t>(left, zeros.size()));
        ok = std::fwrite(zeros.data(), 1, chunk, file) == chunk;
        left -= chunk;
    }
    // Buffered bytes may only reach the disk at the close, so its result counts too; it comes
    // first in the expression so that the file is closed even after a failed write.
    ok = std::fclose(file) == 0 && ok;
    std::error_code error;
    if (ok)
        std::filesystem::rename(temporary, path, error);
    if (!ok || error) {
        std::filesystem::remove(temporary, error);
        return false;
    }
    return true;
}

}
