#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Media {

// One decoded picture, 32 bits per pixel in BGRx order (cairo's RGB24 on little-endian machines).
// Rows are `stride` bytes apart, which may be more than width * 4.
struct VideoFrame {
    int width { 0 };
    int height { 0 };
    int stride { 0 };
    double time { 0 };
    std::vector<uint8_t> pixels;

    uint8_t const* row(int y) const { return pixels.data() + std::size_t(y) * std::size_t(stride); }
};

// The picture made smaller, keeping its proportions, so that its longer side is at most
// `maximumSide` pixels (each pixel the average of those it covers); a picture already within it, or a
// side of 0 or less, is handed back as it is. Null for a frame whose sizes do not hold its pixels.
std::shared_ptr<VideoFrame const> fittedFrame(std::shared_ptr<VideoFrame const> frame, int maximumSide);

}
