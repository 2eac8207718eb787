#pragma once

#include <foundation/Value.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace TestSupport {

// A small PNG file whose header declares the given size (of `depth` bits a sample, RGB or another
// colour type): a tiny compressed body and an end chunk, so only a decoder that trusts the header
// would try to allocate the whole picture.
inline Foundation::Data pngWithRows(uint32_t width, uint32_t height, uint8_t depth, uint8_t colour, Foundation::Data const& compressed);

inline Foundation::Data pngDeclaring(uint32_t width, uint32_t height, uint8_t depth = 8, uint8_t colour = 2)
{
    return pngWithRows(width, height, depth, colour, { 0x78, 0x9c, 0x63, 0, 0, 0, 1, 0, 1 });
}

// A whole 8-bit RGB PNG of the given samples (0 red, 1 green, 2 blue), its rows unfiltered and
// stored uncompressed, so that its data is as large as its rows whatever they hold.
template <typename Sample>
Foundation::Data storedPng(uint32_t width, uint32_t height, Sample const& sample)
{
    Foundation::Data rows;
    rows.reserve(size_t(height) * (1 + size_t(width) * 3));
    for (uint32_t y = 0; y < height; ++y) {
        rows.push_back(0);
        for (uint32_t x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                rows.push_back(sample(int(x), int(y), c));
    }
    // A zlib stream of stored blocks, and the Adler-32 of the rows.
    Foundation::Data stream = { 0x78, 0x01 };
    for (size_t at = 0; at < rows.size() || at == 0;) {
        size_t length = std::min<size_t>(rows.size() - at, 65535);
        bool last = at + length == rows.size();
        stream.insert(stream.end(), { uint8_t(last ? 1 : 0), uint8_t(length), uint8_t(length >> 8), uint8_t(~length), uint8_t(~length >> 8) });
        stream.insert(stream.end(), rows.begin() + long(at), rows.begin() + long(at + length));
        at += length;
        if (last)
            break;
    }
    uint32_t a = 1, b = 0;
    for (uint8_t byte : rows) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    uint32_t adler = (b << 16) | a;
    stream.insert(stream.end(), { uint8_t(adler >> 24), uint8_t(adler >> 16), uint8_t(adler >> 8), uint8_t(adler) });
    return pngWithRows(width, height, 8, 2, stream);
}

// The chunks of a PNG of that header around `compressed` as its one IDAT.
inline Foundation::Data pngWithRows(uint32_t width, uint32_t height, uint8_t depth, uint8_t colour, Foundation::Data const& compressed)
{
    auto crcOf = [](Foundation::Data const& bytes) {
        uint32_t crc = 0xffffffff;
        for (uint8_t b : bytes) {
            crc ^= b;
            for (int k = 0; k < 8; ++k)
                crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1)));
        }
        return ~crc;
    };
    auto be32 = [](Foundation::Data& out, uint32_t n) { out.insert(out.end(), { uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n) }); };
    Foundation::Data out = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    auto chunk = [&](char const* type, Foundation::Data const& body) {
        be32(out, uint32_t(body.size()));
        Foundation::Data typed(type, type + 4);
        typed.insert(typed.end(), body.begin(), body.end());
        out.insert(out.end(), typed.begin(), typed.end());
        be32(out, crcOf(typed));
    };
    Foundation::Data header;
    be32(header, width);
    be32(header, height);
    header.insert(header.end(), { depth, colour, 0, 0, 0 });
    chunk("IHDR", header);
    chunk("IDAT", compressed);
    chunk("IEND", {});
    return out;
}

// A progressive JPEG of one flat colour written by hand, so that a picture of any size costs no
// encoder its memory: each 8 x 8 block's DC coefficient gives the colour and every AC coefficient
// is zero, sent as one DC scan of all components and then `acBands` scans of each component's AC
// coefficients (1 to 63 split evenly), without subsampling, all quantizers 1. `samples` holds one
// value for each component: grey, YCbCr, or four inverted inks (with Adobe's marker).
inline Foundation::Data flatProgressiveJpeg(uint16_t width, uint16_t height, std::vector<uint8_t> const& samples, int acBands = 1)
{
    Foundation::Data out;
    auto byte = [&](unsigned b) { out.push_back(uint8_t(b)); };
    auto be16 = [&](unsigned n) { byte(n >> 8); byte(n & 0xff); };
    auto segment = [&](unsigned marker, std::vector<uint8_t> const& body) {
        byte(0xff);
        byte(marker);
        be16(unsigned(body.size() + 2));
        out.insert(out.end(), body.begin(), body.end());
    };
    // Bits of entropy-coded data, 0xFF stuffed, the last byte padded with ones.
    uint32_t pending = 0;
    int count = 0;
    auto put = [&](uint32_t value, int bits) {
        for (int i = bits - 1; i >= 0; --i) {
            pending = pending << 1 | ((value >> i) & 1);
            if (++count == 8) {
                byte(pending);
                if (pending == 0xff)
                    byte(0);
                pending = 0;
                count = 0;
            }
        }
    };
    auto flush = [&] {
        if (count)
            put(0xff, 8 - count);
    };
    size_t components = samples.size();
    byte(0xff);
    byte(0xd8);
    if (components == 4)
        segment(0xee, { 'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, 0 });
    else
        segment(0xe0, { 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0 });
    std::vector<uint8_t> quantizers(65, 1);
    quantizers[0] = 0;
    segment(0xdb, quantizers);
    std::vector<uint8_t> frame { 8, uint8_t(height >> 8), uint8_t(height), uint8_t(width >> 8), uint8_t(width), uint8_t(components) };
    for (size_t c = 0; c < components; ++c)
        frame.insert(frame.end(), { uint8_t(c + 1), 0x11, 0 });
    segment(0xc2, frame);
    // The DC table of the format's example (difference sizes 0 to 11); an AC table of the
    // end-of-band runs alone (EOB0 to EOB14), each four bits long.
    std::vector<uint8_t> dc { 0x00, 0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0 };
    for (uint8_t v = 0; v <= 11; ++v)
        dc.push_back(v);
    segment(0xc4, dc);
    std::vector<uint8_t> ac { 0x10, 0, 0, 0, 15, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 };
    for (uint8_t r = 0; r <= 14; ++r)
        ac.push_back(uint8_t(r << 4));
    segment(0xc4, ac);
    static uint16_t const dcCodes[12] = { 0x0, 0x2, 0x3, 0x4, 0x5, 0x6, 0xe, 0x1e, 0x3e, 0x7e, 0xfe, 0x1fe };
    static int const dcLengths[12] = { 2, 3, 3, 3, 3, 3, 4, 5, 6, 7, 8, 9 };
    uint32_t blocks = uint32_t((width + 7) / 8) * uint32_t((height + 7) / 8);

    std::vector<uint8_t> scan { uint8_t(components) };
    for (size_t c = 0; c < components; ++c)
        scan.insert(scan.end(), { uint8_t(c + 1), 0x00 });
    scan.insert(scan.end(), { 0, 0, 0 });
    segment(0xda, scan);
    for (uint32_t b = 0; b < blocks; ++b) {
        for (size_t c = 0; c < components; ++c) {
            int value = b == 0 ? 8 * (int(samples[c]) - 128) : 0;
            int size = 0;
            while ((std::abs(value) >> size) != 0)
                ++size;
            put(dcCodes[size], dcLengths[size]);
            if (size)
                put(uint32_t(value < 0 ? value - 1 : value), size);
        }
    }
    flush();
    for (size_t c = 0; c < components; ++c) {
        for (int band = 0; band < acBands; ++band) {
            int first = 1 + 63 * band / acBands, last = 63 * (band + 1) / acBands;
            segment(0xda, { 1, uint8_t(c + 1), 0x00, uint8_t(first), uint8_t(last), 0 });
            for (uint32_t left = blocks; left > 0;) {
                uint32_t run = std::min<uint32_t>(left, 32767);
                int r = 0;
                while ((run >> (r + 1)) != 0)
                    ++r;
                put(uint32_t(r), 4);
                put(run - (uint32_t(1) << r), r);
                left -= run;
            }
            flush();
        }
    }
    byte(0xff);
    byte(0xd9);
    return out;
}

}
