#pragma once

#include <foundation/Value.h>

#include <cstdint>

namespace TestSupport {

// A small PNG file whose header declares the given size: a tiny compressed body and an end chunk,
// so only a decoder that trusts the header would try to allocate the whole picture.
inline Foundation::Data pngDeclaring(uint32_t width, uint32_t height)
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
    header.insert(header.end(), { 8, 2, 0, 0, 0 });
    chunk("IHDR", header);
    chunk("IDAT", { 0x78, 0x9c, 0x63, 0, 0, 0, 1, 0, 1 });
    chunk("IEND", {});
    return out;
}

}
