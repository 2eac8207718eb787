#pragma once

#include "MediaInfo.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace Media {

// A picture track as an ISO media file's header names it: its size, and whether a decoder here
// takes its coding.
struct HeaderPicture {
    int width { 0 };
    int height { 0 };
    bool decodable { false };
};

// The first picture track with samples that an ISO media file's header (its "moov" box) names, read
// here rather than through GStreamer's MP4 demuxer: the demuxer skips a picture track shorter than a
// fifth of the film as a preview image, so a film whose picture starts long after its sound was taken
// for a sound (the media discoverer reads through that demuxer). Nothing for a file whose boxes do
// not add up to the header, or whose header names no such track. Whether it is decodable is asked of
// GStreamer's registry: GStreamer must be started.
// Of a regular file at `path` (never through a link): only its top-level boxes' heads and its header
// are read.
std::optional<HeaderPicture> headerPicture(std::string const& path);
// Of a file's bytes held in memory, read as the file's would be.
std::optional<HeaderPicture> headerPictureInBytes(uint8_t const* bytes, size_t size);

// Where a film's header must be read otherwise for the MP4 demuxer to keep its picture track: only
// for a film whose first picture track with samples the demuxer would skip as a preview (shorter
// than a fifth of the film, in a film not written in fragments, its lengths known), the track's
// length field with the film's length in the track's time scale. Nothing for any other file.
std::optional<HeaderMend> filmHeaderMend(std::string const& path);
std::optional<HeaderMend> filmHeaderMendInBytes(uint8_t const* bytes, size_t size);

}
