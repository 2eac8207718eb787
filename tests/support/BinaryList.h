#pragma once

// A binary property list written in one pass, for lists too large for the library's writer, which
// takes time that grows with the square of a dictionary's size: dictionaries, arrays, ASCII texts and
// whole numbers, every object written once (no sharing), with 4-byte offsets and references.

#include <foundation/Value.h>

#include <cstdint>
#include <string>
#include <vector>

namespace TestSupport {

inline std::string binaryList(Foundation::Value const& root)
{
    std::string objects;
    std::vector<uint32_t> offsets;
    auto bigEndian = [](std::string& out, uint64_t value, int bytes) {
        for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8)
            out += char((value >> shift) & 0xff);
    };
    auto marker = [&](std::string& out, int type, size_t count) {
        if (count < 15) {
            out += char((type << 4) | int(count));
            return;
        }
        out += char((type << 4) | 0xf);
        out += char(0x12);
        bigEndian(out, count, 4);
    };
    // Children are written before their container, so that each container knows their numbers.
    struct Writer {
        std::string& objects;
        std::vector<uint32_t>& offsets;
        decltype(bigEndian)& number;
        decltype(marker)& mark;
        uint32_t add(Foundation::Value const& value)
        {
            std::string object;
            if (value.isString()) {
                mark(object, 0x5, value.asString().size());
                object += value.asString();
            } else if (value.isInteger()) {
                object += char(0x13);
                number(object, uint64_t(value.toInt()), 8);
            } else {
                std::vector<uint32_t> refs;
                if (value.isArray()) {
                    for (auto const& element : value.asArray())
                        refs.push_back(add(element));
                    mark(object, 0xA, refs.size());
                } else {
                    for (auto const& entry : value.asDictionary())
                        refs.push_back(add(Foundation::Value(entry.first)));
                    for (auto const& entry : value.asDictionary())
                        refs.push_back(add(entry.second));
                    mark(object, 0xD, refs.size() / 2);
                }
                for (auto ref : refs)
                    number(object, ref, 4);
            }
            offsets.push_back(uint32_t(8 + objects.size()));
            objects += object;
            return uint32_t(offsets.size() - 1);
        }
    } writer { objects, offsets, bigEndian, marker };
    auto top = writer.add(root);
    std::string bin = "bplist00" + objects;
    size_t table = bin.size();
    for (auto offset : offsets)
        bigEndian(bin, offset, 4);
    std::string trailer(6, '\0');
    trailer += char(4);
    trailer += char(4);
    bigEndian(trailer, offsets.size(), 8);
    bigEndian(trailer, top, 8);
    bigEndian(trailer, table, 8);
    return bin + trailer;
}

}
