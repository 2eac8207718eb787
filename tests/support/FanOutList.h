#pragma once

// A binary property list that names one object many times: [[text x inner] x outer]. The root names
// one array `outer` times, and that array names one text of `textBytes` bytes `inner` times; three
// objects in a few kilobytes, whatever the counts, that stand for outer x inner texts once expanded.

#include <cstdint>
#include <string>
#include <vector>

namespace TestSupport {

inline std::string fanOutBinaryList(uint16_t outer, uint16_t inner, uint16_t textBytes)
{
    auto u16 = [](std::string& out, uint64_t value) {
        out += char((value >> 8) & 0xff);
        out += char(value & 0xff);
    };
    auto array = [&](uint16_t count, uint16_t target) {
        std::string object("\xaf\x11", 2);
        u16(object, count);
        for (uint16_t i = 0; i < count; ++i)
            u16(object, target);
        return object;
    };
    std::string bin = "bplist00";
    std::vector<size_t> offsets;
    offsets.push_back(bin.size());
    bin += array(outer, 1);
    offsets.push_back(bin.size());
    bin += array(inner, 2);
    offsets.push_back(bin.size());
    bin += std::string("\x5f\x11", 2);
    u16(bin, textBytes);
    bin += std::string(textBytes, 'a');
    size_t table = bin.size();
    for (auto offset : offsets)
        u16(bin, offset);
    // The trailer: 2-byte offsets and references, three objects, the root first, the table's offset.
    std::string trailer(32, '\0');
    trailer[6] = 2;
    trailer[7] = 2;
    trailer[15] = 3;
    trailer[30] = char((table >> 8) & 0xff);
    trailer[31] = char(table & 0xff);
    return bin + trailer;
}

}
