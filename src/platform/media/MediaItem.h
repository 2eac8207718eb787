#pragma once

#include <cstdint>
#include <string>

namespace Media {

// One song of the device's music library. The persistent identifier stays the same across runs
// as long as the song keeps its place in the library folder; it is never 0 and fits in 63 bits, so
// it survives stores and property lists that hold signed 64-bit numbers.
struct MediaItem {
    uint64_t persistentID { 0 };
    std::string title;
    std::string artist;
    std::string albumTitle;
    // The song's file.
    std::string assetPath;

    bool operator==(MediaItem const&) const = default;
};

}
