#pragma once

#include <cstdint>
#include <string>

namespace TestSupport {

// Bytes that a content download takes for the kind of file its name names (by its extension), with
// `payload` inside so that files stay told apart: a picture is a one-pixel PNG carrying the payload
// in a private chunk (whatever the extension says, the decode goes by the bytes), a sound one MP3
// frame (of at least 72 bytes) holding it, a film an ISO media file whose movie box holds it. Any
// other name gets the payload as it is.
inline std::string contentFile(std::string const& name, std::string const& payload)
{
    auto be32 = [](uint32_t n) { return std::string { char(n >> 24), char(n >> 16), char(n >> 8), char(n) }; };
    auto extension = name.substr(name.find_last_of('.') == std::string::npos ? name.size() : name.find_last_of('.') + 1);
    if (extension == "jpg" || extension == "jpeg" || extension == "png") {
        auto crc = [](std::string const& bytes) {
            uint32_t value = 0xffffffff;
            for (unsigned char b : bytes) {
                value ^= b;
                for (int k = 0; k < 8; ++k)
                    value = (value >> 1) ^ (0xedb88320u & (0u - (value & 1)));
            }
            return ~value;
        };
        auto chunk = [&](char const* type, std::string const& body) {
            std::string typed = type + body;
            return be32(uint32_t(body.size())) + typed + be32(crc(typed));
        };
        // One black pixel: a filter byte and three colour bytes in a stored zlib block.
        std::string header = be32(1) + be32(1) + std::string("\x08\x02\x00\x00\x00", 5);
        std::string pixels("\x78\x01\x01\x04\x00\xfb\xff\x00\x00\x00\x00\x00\x04\x00\x01", 15);
        return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", pixels) + chunk("prVt", payload) + chunk("IEND", "");
    }
    if (extension == "mp3") {
        // MPEG 2.5 layer III at 8 kbit/s and 8 kHz: a frame is 72 bytes.
        std::string frame = std::string("\xff\xe3\x18\x00", 4) + payload;
        if (frame.size() < 72)
            frame.resize(72, '\0');
        return frame;
    }
    if (extension == "mp4" || extension == "mov" || extension == "m4v") {
        auto box = [&](char const* type, std::string const& body) { return be32(uint32_t(8 + body.size())) + type + body; };
        return box("ftyp", "isom" + std::string(4, '\0')) + box("moov", payload);
    }
    return payload;
}

}
