#pragma once

#include <optional>
#include <string>

namespace Media {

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

    // Nothing for a missing or undecodable file.
    static std::optional<MediaInfo> of(std::string const& path);
    // The length in seconds an audio player would read for the file; 0 when it cannot be read.
    static double durationOfFile(std::string const& path);
};

}
