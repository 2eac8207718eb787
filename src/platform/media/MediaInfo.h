#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace Media {

// Bytes a film's reader is to read in place of those the file holds at that offset: how a picture
// track that the MP4 demuxer would skip as a preview is read all the same (GStreamerBackend finds
// them). The file itself is never changed.
struct HeaderMend {
    uint64_t offset { 0 };
    std::string bytes;
};

// What the current backend reads from a media file without playing it.
struct MediaInfo {
    double duration { 0 };
    bool hasAudio { false };
    bool hasVideo { false };
    int width { 0 };
    int height { 0 };
    std::string title;
    std::string artist;
    std::string albumTitle;
    // Only for a film whose picture the demuxer would skip; its players and pictures read it so.
    std::optional<HeaderMend> headerMend;

    // Nothing for a missing or undecodable file.
    static std::optional<MediaInfo> of(std::string const& path);
    // The length in seconds an audio player would read for the file; 0 when it cannot be read.
    static double durationOfFile(std::string const& path);
};

}
