#pragma once

// Binary property lists laid out byte by byte, for what a reader does with counts, offsets and
// references at their bounds: the objects' bytes as given, then the offset table and the trailer at
// the given sizes, any field of the trailer or the table replaced at will. fuzz/foundation/
// make-plist-corpus lays out the same lists for the fuzzer.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace TestSupport {

inline std::string bigEndian(uint64_t value, unsigned bytes)
{
    std::string out;
    for (int shift = 8 * int(bytes) - 8; shift >= 0; shift -= 8)
        out += char((value >> shift) & 0xff);
    return out;
}

// An object's marker with its count written after it as a whole number of countBytes bytes (1, 2,
// 4 or 8), as a writer does for counts of 15 and more.
inline std::string longMarker(int type, uint64_t count, unsigned countBytes)
{
    int power = countBytes == 1 ? 0 : countBytes == 2 ? 1 : countBytes == 4 ? 2 : 3;
    return std::string(1, char((type << 4) | 0xf)) + char(0x10 | power) + bigEndian(count, countBytes);
}

struct CraftedList {
    explicit CraftedList(std::vector<std::string> objects, unsigned offsetSize = 1, unsigned refSize = 1)
        : objects(std::move(objects))
        , offsetSize(offsetSize)
        , refSize(refSize)
    {
    }

    std::vector<std::string> objects;
    unsigned offsetSize { 1 };
    unsigned refSize { 1 };
    // Fields of the trailer in place of the true ones.
    std::optional<uint64_t> objectCount;
    std::optional<uint64_t> topObject;
    std::optional<uint64_t> tableOffset;
    std::optional<uint8_t> offsetSizeField;
    std::optional<uint8_t> refSizeField;
    // The last object's offset in the table in place of the true one.
    std::optional<uint64_t> lastOffset;

    std::string bytes() const
    {
        std::string bin = "bplist00";
        std::vector<uint64_t> offsets;
        for (auto const& object : objects) {
            offsets.push_back(bin.size());
            bin += object;
        }
        if (lastOffset && !offsets.empty())
            offsets.back() = *lastOffset;
        uint64_t table = bin.size();
        for (auto offset : offsets)
            bin += bigEndian(offset, offsetSize);
        bin += std::string(6, '\0');
        bin += char(offsetSizeField.value_or(uint8_t(offsetSize)));
        bin += char(refSizeField.value_or(uint8_t(refSize)));
        bin += bigEndian(objectCount.value_or(objects.size()), 8);
        bin += bigEndian(topObject.value_or(0), 8);
        bin += bigEndian(tableOffset.value_or(table), 8);
        return bin;
    }
};

// The 59-byte list that once ended the process wherever it was read: a dictionary whose count,
// written in 8 bytes, is 2^63 (twice that wraps to nothing), with one key ("k") and one value (1).
inline std::string wrappingCountList(uint64_t count = uint64_t(1) << 63)
{
    return CraftedList({ longMarker(0xD, count, 8) + char(1) + char(2), "\x51k", std::string("\x10\x01", 2) }).bytes();
}

}
