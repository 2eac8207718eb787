#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Pictures {

// Makes a picture smaller as its rows arrive in order, each pixel of the smaller picture the mean
// of the area it covers in the larger one (the pixels at that area's edges counted by the part of
// them it covers), over premultiplied 32-bit pixels: the picture a decoder gives at a scaling near
// the size shown (libjpeg's eighths), or a PNG's rows, brought to that size in about the time it
// takes to read them. Each side is done apart, with the parts of the pixels an area covers as
// weights in 1/16384ths that add up to exactly one, so a flat picture stays exactly flat; a side
// shrunk by more than MaximumTaps pixels to one would lose precision in its weights, and is left
// to the exact (and slower) shrinking in PictureDecoder.cpp. Never throws; start() answers false
// when the sizes do not suit it or the memory cannot be had.
class RowShrinker {
public:
    static constexpr int MaximumTaps = 16;

    // Whether a picture of `sourceWidth` x `sourceHeight` can be made `width` x `height` here.
    static bool suits(uint32_t sourceWidth, uint32_t sourceHeight, int width, int height);

    bool start(uint32_t sourceWidth, uint32_t sourceHeight, int width, int height);
    ~RowShrinker();

    // Room for the next row of the larger picture (at least sourceWidth pixels, and a little more
    // that is never read as a pixel).
    uint32_t* row() { return m_row.data(); }
    // The row in row() is row `y` of the larger picture; rows come in order.
    void addRow(uint32_t y);
    // The smaller picture's rows (from Pixels::allocate), which the caller then owns.
    unsigned char* finish();
    int stride() const { return m_stride; }

private:
    void flush(uint32_t r);

    uint32_t m_sourceWidth { 0 };
    uint32_t m_sourceHeight { 0 };
    uint32_t m_width { 0 };
    uint32_t m_height { 0 };
    int m_stride { 0 };
    // Taps across, in pairs: for each column of the result, where its first source pixel is and
    // its weights (a whole number of pairs, the last ones 0).
    int m_taps { 0 };
    std::vector<uint32_t> m_first;
    // How many of a column's pairs hold a weight.
    std::vector<uint8_t> m_pairsOf;
    std::vector<int16_t> m_weights;
    std::vector<uint32_t> m_row;
    // The last rows made narrow, each channel in 1/128ths of a level, row y in place y % m_ringRows:
    // as many as a row of the result covers, and one more.
    std::vector<int16_t> m_across;
    size_t m_acrossStride { 0 };
    uint32_t m_ringRows { 0 };
    std::vector<int16_t> m_zeroRow;
    // Taps down: for each row of the result, its first source row, how many it covers and their
    // weights (MaximumTaps places each).
    std::vector<uint32_t> m_firstDown;
    std::vector<uint8_t> m_tapsDown;
    std::vector<int16_t> m_weightsDown;
    // The rows made so far, and the rows that have come.
    uint32_t m_flushed { 0 };
    uint32_t m_received { 0 };
    unsigned char* m_pixels { nullptr };
};

}
