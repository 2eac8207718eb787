#include "JpegScans.h"

#include <algorithm>
#include <cmath>
#include <array>
#include <cstring>
#include <exception>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

namespace Pictures {

namespace {

using Problem = JpegScans::Problem;

// Thrown inside this file only, and turned into the entry points' answer.
struct Refusal {
    Problem problem;
};

[[noreturn]] void refuse(Problem problem) { throw Refusal { problem }; }

// Runs `decode`; what looked damaged once bits past the end of the data were taken is that the
// data ran out.
template<typename Reader, typename Decode>
void telling(Reader const& reader, Decode&& decode)
{
    try {
        decode();
    } catch (Refusal const& refusal) {
        if (refusal.problem == Problem::Damaged && reader.ranPastEnd())
            refuse(Problem::Incomplete);
        throw;
    }
}

uint32_t be16(uint8_t const* p) { return uint32_t(p[0]) << 8 | p[1]; }

constexpr uint64_t ArithmeticZeroBytes = JpegScans::ArithmeticZeroBytes;

// Without a CPU's own instruction, which the build does not assume.
uint32_t bitCount(uint64_t v)
{
    v = v - ((v >> 1) & 0x5555555555555555ull);
    v = (v & 0x3333333333333333ull) + ((v >> 2) & 0x3333333333333333ull);
    v = (v + (v >> 4)) & 0x0f0f0f0f0f0f0f0full;
    return uint32_t((v * 0x0101010101010101ull) >> 56);
}

// The zig-zag position of each coefficient's place in the block is not needed: masks and progress
// are kept in zig-zag order, as the scans count them.

struct HuffmanTable {
    // Canonical decoding: the largest code of each length (-1 when none) and where the symbols
    // of that length begin, less the first code of the length.
    std::array<int32_t, 18> maxCode {};
    std::array<int32_t, 17> valueOffset {};
    std::array<uint8_t, 256> values {};
    // The first LookupBits bits of a code: its length in the high byte (0 when longer) and symbol.
    static constexpr int LookupBits = 9;
    std::array<uint16_t, 1 << LookupBits> lookup {};
};

// The tables a scan may name, each shared by the scans that use it: a table given again by a later
// segment replaces it for the scans after that segment only.
using HuffmanTables = std::array<std::shared_ptr<HuffmanTable const>, 8>;

// Reads one table of a DHT segment at `p` (which holds at least `length` bytes); answers the bytes
// it took.
size_t readHuffmanTable(uint8_t const* p, size_t length, HuffmanTables& tables)
{
    if (length < 17)
        refuse(Problem::Damaged);
    int kind = p[0] >> 4, slot = p[0] & 0x0f;
    if (kind > 1 || slot > 3)
        refuse(Problem::Damaged);
    std::array<int, 17> counts {};
    size_t total = 0;
    for (int l = 1; l <= 16; ++l) {
        counts[size_t(l)] = p[l];
        total += p[l];
    }
    if (total > 256 || length < 17 + total)
        refuse(Problem::Damaged);
    auto made = std::make_shared<HuffmanTable>();
    auto& table = *made;
    std::memcpy(table.values.data(), p + 17, total);
    // A DC table's symbols are bit counts of a difference (libjpeg refuses more than 15).
    if (kind == 0 && std::any_of(table.values.begin(), table.values.begin() + long(total), [](uint8_t v) { return v > 15; }))
        refuse(Problem::Damaged);
    int32_t code = 0;
    size_t index = 0;
    for (int l = 1; l <= 16; ++l) {
        table.valueOffset[size_t(l)] = int32_t(index) - code;
        if (counts[size_t(l)] > 0) {
            for (int i = 0; i < counts[size_t(l)]; ++i, ++index, ++code) {
                if (code >= (int32_t(1) << l))
                    refuse(Problem::Damaged);
                if (l <= HuffmanTable::LookupBits) {
                    int spread = HuffmanTable::LookupBits - l;
                    for (int fill = 0; fill < (1 << spread); ++fill)
                        table.lookup[size_t((code << spread) | fill)] = uint16_t(l << 8 | table.values[index]);
                }
            }
            table.maxCode[size_t(l)] = code - 1;
        } else {
            table.maxCode[size_t(l)] = -1;
        }
        // The codes of one length must fit in it, and none may be all ones.
        if (code >= (int32_t(1) << l) && counts[size_t(l)] > 0)
            refuse(Problem::Damaged);
        code <<= 1;
    }
    table.maxCode[17] = INT32_MAX;
    tables[size_t(kind * 4 + slot)] = std::move(made);
    return 17 + total;
}

// The bits of a scan's data: 0xFF 0x00 is a data byte of 0xFF, any other marker ends the data.
// Reading past the end gives zero bits, as libjpeg gives them, but taking any of them refuses the
// picture: the data ended before the frame was filled.
class BitReader {
public:
    BitReader(uint8_t const* bytes, size_t size, size_t start)
        : m_bytes(bytes)
        , m_size(size)
        , m_position(start)
    {
    }

    [[gnu::always_inline]] uint32_t peek(int count)
    {
        if (m_count < count)
            fill();
        return uint32_t(m_buffer >> (64 - count));
    }

    // Whether the data held out is told only at its end (end()): a bit taken past the end of the
    // data is one of the zeros given there, and those are counted.
    [[gnu::always_inline]] void skip(int count)
    {
        if (m_count < count)
            fill();
        m_buffer <<= count;
        m_count -= count;
    }

    [[gnu::always_inline]] uint32_t bits(int count)
    {
        if (count == 0)
            return 0;
        uint32_t value = peek(count);
        skip(count);
        return value;
    }

    // Any number of bits, taken in pieces.
    void skipMany(uint64_t count)
    {
        while (count > 0) {
            int piece = int(std::min<uint64_t>(count, 56));
            skip(piece);
            count -= uint64_t(piece);
        }
    }

    // A symbol of the table, with at least 16 bits left held for what follows it (a difference, a
    // run's length, a correction bit), which extended() then takes without looking.
    [[gnu::always_inline]] int symbol(HuffmanTable const& table)
    {
        if (m_count < 32)
            fill();
        uint32_t look = uint32_t(m_buffer >> 48);
        uint16_t entry = table.lookup[look >> (16 - HuffmanTable::LookupBits)];
        if (entry >> 8) [[likely]] {
            drop(entry >> 8);
            return entry & 0xff;
        }
        uint32_t length = 0;
        int symbol = longSymbol(table, look, length);
        drop(int(length));
        return symbol;
    }

    // Whether a bit was taken past the end of the data: what went wrong after it is that the data
    // ran out.
    bool ranPastEnd() const { return m_count < m_zeros; }

    // One bit.
    [[gnu::always_inline]] uint32_t bit()
    {
        if (m_count < 1)
            fill();
        uint32_t value = uint32_t(m_buffer >> 63);
        drop(1);
        return value;
    }

    // A difference of `size` bits (at most 16), as the format signs it, after symbol().
    [[gnu::always_inline]] int32_t extended(int size)
    {
        if (size == 0)
            return 0;
        int32_t value = int32_t(m_buffer >> (64 - size));
        drop(size);
        return value < (int32_t(1) << (size - 1)) ? value - (int32_t(1) << size) + 1 : value;
    }

    // `count` bits (at most 16) after symbol().
    [[gnu::always_inline]] uint32_t bitsAfterSymbol(int count)
    {
        if (count == 0)
            return 0;
        uint32_t value = uint32_t(m_buffer >> (64 - count));
        drop(count);
        return value;
    }

    // The data of an interval ends here: only the last byte's padding may be left, and a marker
    // must follow (0xFF fill bytes before it allowed), as bytes left within a scan are data whose
    // codes ran out of step. Answers where the marker is.
    size_t end()
    {
        Count left = m_count - m_zeros;
        if (left < 0)
            refuse(Problem::Incomplete);
        if (left >= 8)
            refuse(Problem::Damaged);
        size_t p = m_position;
        if (!m_atMarker) {
            if (p >= m_size)
                refuse(Problem::Incomplete);
            if (m_bytes[p] != 0xff || p + 1 >= m_size || m_bytes[p + 1] == 0x00)
                refuse(Problem::Damaged);
        }
        while (p + 1 < m_size && m_bytes[p] == 0xff && m_bytes[p + 1] == 0xff)
            ++p;
        if (p + 1 >= m_size)
            refuse(Problem::Incomplete);
        return p;
    }

    // The scan's data ends here, every block of it decoded: a writer's padding after them (at most
    // ScanPaddingBytes before the marker that ends the scan) loses nothing and is let be, as libjpeg
    // passes over it; more is data the codes ran ahead of, and a restart marker after it would
    // begin an interval the frame has no blocks for. Answers where the marker is.
    size_t scanEnd()
    {
        Count left = m_count - m_zeros;
        if (left < 0)
            refuse(Problem::Incomplete);
        bool padded = left >= 8
            || (!m_atMarker && m_position < m_size && (m_bytes[m_position] != 0xff || (m_position + 1 < m_size && m_bytes[m_position + 1] == 0x00)));
        if (!padded)
            return end();
        // The whole bytes held, then those up to the marker.
        uint64_t padding = uint64_t(left / 8);
        size_t p = m_position;
        while (!m_atMarker) {
            auto const* found = p < m_size ? static_cast<uint8_t const*>(std::memchr(m_bytes + p, 0xff, m_size - p)) : nullptr;
            if (!found)
                refuse(Problem::Incomplete);
            padding += uint64_t(found - (m_bytes + p));
            p = size_t(found - m_bytes);
            if (p + 1 >= m_size)
                refuse(Problem::Incomplete);
            if (m_bytes[p + 1] != 0x00)
                break;
            padding += 2;
            p += 2;
            if (padding > JpegScans::ScanPaddingBytes)
                break;
        }
        if (padding > JpegScans::ScanPaddingBytes)
            refuse(Problem::Damaged);
        while (p + 1 < m_size && m_bytes[p] == 0xff && m_bytes[p + 1] == 0xff)
            ++p;
        if (p + 1 >= m_size)
            refuse(Problem::Incomplete);
        if (m_bytes[p + 1] >= 0xd0 && m_bytes[p + 1] <= 0xd7)
            refuse(Problem::Damaged);
        return p;
    }

    // After a restart marker at `marker`: the data goes on after it, with nothing held.
    void restartAfter(size_t marker)
    {
        m_position = marker + 2;
        m_buffer = 0;
        m_count = 0;
        m_zeros = 0;
        m_atMarker = false;
    }

private:
    // A code longer than the lookup's bits, out of the loops that decode the short ones.
    [[gnu::noinline]] static int longSymbol(HuffmanTable const& table, uint32_t look, uint32_t& length)
    {
        for (int l = HuffmanTable::LookupBits + 1; l <= 16; ++l) {
            int32_t code = int32_t(look >> (16 - l));
            if (code <= table.maxCode[size_t(l)]) {
                length = uint32_t(l);
                int32_t index = table.valueOffset[size_t(l)] + code;
                if (index < 0 || index > 255)
                    refuse(Problem::Damaged);
                return table.values[size_t(index)];
            }
        }
        // No code of up to 16 bits: bits that were not written by any encoder.
        refuse(Problem::Damaged);
    }

    // Inline everywhere, so that a reader copied into a loop's own variable never has its address
    // taken and its bits stay in registers.
    [[gnu::always_inline]] void drop(int count)
    {
        m_buffer <<= count;
        m_count -= count;
    }

    [[gnu::always_inline]] void fill()
    {
        // Bits past the end of the data were taken: the data is short of what the frame says, and
        // decoding the rest from zeros would only cost time.
        if (m_count < m_zeros)
            refuse(Problem::Incomplete);
        while (m_count <= 56) {
            uint8_t byte = 0;
            if (!m_atMarker) {
                if (m_position < m_size && m_bytes[m_position] != 0xff) {
                    byte = m_bytes[m_position++];
                } else if (m_position + 1 < m_size && m_bytes[m_position] == 0xff && m_bytes[m_position + 1] == 0x00) {
                    byte = 0xff;
                    m_position += 2;
                } else {
                    m_atMarker = true;
                }
            }
            if (m_atMarker)
                m_zeros += 8;
            m_buffer |= uint64_t(byte) << (56 - m_count);
            m_count += 8;
        }
    }

    // Counts of a type the decoding stores nothing else in, so that its stores need not be taken
    // for changes to them.
    using Count = int64_t;
    uint8_t const* m_bytes;
    size_t m_size;
    size_t m_position;
    uint64_t m_buffer { 0 };
    Count m_count { 0 };
    // How many of the last bits held are the zeros given past the end of the data.
    Count m_zeros { 0 };
    bool m_atMarker { false };
};

// The probability estimation of the format's arithmetic coder (the QM coder), one entry for each
// state: its LPS probability estimate Qe, the state after an LPS and after an MPS, and whether an
// LPS swaps the MPS's sense. The last entry is the fixed estimate of one half, for the bits coded
// without adapting (signs of AC coefficients, DC refinement bits).
struct ProbabilityState {
    uint16_t qe;
    uint8_t nextLps;
    uint8_t nextMps;
    bool switchMps;
};

constexpr std::array<ProbabilityState, 114> Probabilities { {
    { 0x5a1d, 1, 1, true }, { 0x2586, 14, 2, false }, { 0x1114, 16, 3, false }, { 0x080b, 18, 4, false },
    { 0x03d8, 20, 5, false }, { 0x01da, 23, 6, false }, { 0x00e5, 25, 7, false }, { 0x006f, 28, 8, false },
    { 0x0036, 30, 9, false }, { 0x001a, 33, 10, false }, { 0x000d, 35, 11, false }, { 0x0006, 9, 12, false },
    { 0x0003, 10, 13, false }, { 0x0001, 12, 13, false }, { 0x5a7f, 15, 15, true }, { 0x3f25, 36, 16, false },
    { 0x2cf2, 38, 17, false }, { 0x207c, 39, 18, false }, { 0x17b9, 40, 19, false }, { 0x1182, 42, 20, false },
    { 0x0cef, 43, 21, false }, { 0x09a1, 45, 22, false }, { 0x072f, 46, 23, false }, { 0x055c, 48, 24, false },
    { 0x0406, 49, 25, false }, { 0x0303, 51, 26, false }, { 0x0240, 52, 27, false }, { 0x01b1, 54, 28, false },
    { 0x0144, 56, 29, false }, { 0x00f5, 57, 30, false }, { 0x00b7, 59, 31, false }, { 0x008a, 60, 32, false },
    { 0x0068, 62, 33, false }, { 0x004e, 63, 34, false }, { 0x003b, 32, 35, false }, { 0x002c, 33, 9, false },
    { 0x5ae1, 37, 37, true }, { 0x484c, 64, 38, false }, { 0x3a0d, 65, 39, false }, { 0x2ef1, 67, 40, false },
    { 0x261f, 68, 41, false }, { 0x1f33, 69, 42, false }, { 0x19a8, 70, 43, false }, { 0x1518, 72, 44, false },
    { 0x1177, 73, 45, false }, { 0x0e74, 74, 46, false }, { 0x0bfb, 75, 47, false }, { 0x09f8, 77, 48, false },
    { 0x0861, 78, 49, false }, { 0x0706, 79, 50, false }, { 0x05cd, 48, 51, false }, { 0x04de, 50, 52, false },
    { 0x040f, 50, 53, false }, { 0x0363, 51, 54, false }, { 0x02d4, 52, 55, false }, { 0x025c, 53, 56, false },
    { 0x01f8, 54, 57, false }, { 0x01a4, 55, 58, false }, { 0x0160, 56, 59, false }, { 0x0125, 57, 60, false },
    { 0x00f6, 58, 61, false }, { 0x00cb, 59, 62, false }, { 0x00ab, 61, 63, false }, { 0x008f, 61, 32, false },
    { 0x5b12, 65, 65, true }, { 0x4d04, 80, 66, false }, { 0x412c, 81, 67, false }, { 0x37d8, 82, 68, false },
    { 0x2fe8, 83, 69, false }, { 0x293c, 84, 70, false }, { 0x2379, 86, 71, false }, { 0x1edf, 87, 72, false },
    { 0x1aa9, 87, 73, false }, { 0x174e, 72, 74, false }, { 0x1424, 72, 75, false }, { 0x119c, 74, 76, false },
    { 0x0f6b, 74, 77, false }, { 0x0d51, 75, 78, false }, { 0x0bb6, 77, 79, false }, { 0x0a40, 77, 48, false },
    { 0x5832, 80, 81, true }, { 0x4d1c, 88, 82, false }, { 0x438e, 89, 83, false }, { 0x3bdd, 90, 84, false },
    { 0x34ee, 91, 85, false }, { 0x2eae, 92, 86, false }, { 0x299a, 93, 87, false }, { 0x2516, 86, 71, false },
    { 0x5570, 88, 89, true }, { 0x4ca9, 95, 90, false }, { 0x44d9, 96, 91, false }, { 0x3e22, 97, 92, false },
    { 0x3824, 99, 93, false }, { 0x32b4, 99, 94, false }, { 0x2e17, 93, 86, false }, { 0x56a8, 95, 96, true },
    { 0x4f46, 101, 97, false }, { 0x47e5, 102, 98, false }, { 0x41cf, 103, 99, false }, { 0x3c3d, 104, 100, false },
    { 0x375e, 99, 93, false }, { 0x5231, 105, 102, false }, { 0x4c0f, 106, 103, false }, { 0x4639, 107, 104, false },
    { 0x415e, 103, 99, false }, { 0x5627, 105, 106, true }, { 0x50e7, 108, 107, false }, { 0x4b85, 109, 103, false },
    { 0x5597, 110, 109, false }, { 0x504f, 111, 107, false }, { 0x5a10, 110, 111, true }, { 0x5522, 112, 109, false },
    { 0x59eb, 112, 111, true }, { 0x5a1d, 113, 113, false },
} };

// A context's state: its index in Probabilities in the low seven bits, the MPS's sense in the high.
using Context = uint8_t;
constexpr Context FixedHalf = 113;

// The data of an arithmetic-coded scan or interval, decoded a decision at a time as the format's
// decoder does. The coder may meet the marker after the data before it is done: the format gives it
// zeros from there on, and an encoder leaves out the zero bytes that end its data. A few such bytes
// stand for what the encoder left out; many of them mean the data was cut (a cut file given an end
// marker, a frame that declares more than the data holds), which a checked scan refuses once more
// than ArithmeticZeroBytes are taken.
class ArithmeticReader {
public:
    ArithmeticReader(uint8_t const* bytes, size_t size, size_t start, bool strict)
        : m_bytes(bytes)
        , m_size(size)
        , m_position(start)
        , m_strict(strict)
    {
    }

    int decode(Context& context)
    {
        while (m_a < 0x8000) {
            if (--m_ct < 0) {
                m_c = (m_c << 8) | nextByte();
                m_ct += 8;
                // The first two bytes after a start fill the register.
                if (m_ct < 0 && ++m_ct == 0)
                    m_a = 0x8000;
            }
            m_a <<= 1;
        }
        int state = context & 0x7f;
        int mps = context >> 7;
        auto const& estimate = Probabilities[size_t(state)];
        int64_t qe = estimate.qe;
        m_a -= qe;
        int64_t boundary = m_a << m_ct;
        if (m_c >= boundary) {
            m_c -= boundary;
            // The LPS's interval, exchanged with the MPS's when that is the larger.
            if (m_a < qe) {
                m_a = qe;
                context = Context(mps << 7 | estimate.nextMps);
                return mps;
            }
            m_a = qe;
            int shown = mps ^ 1;
            context = Context((estimate.switchMps ? shown : mps) << 7 | estimate.nextLps);
            return shown;
        }
        if (m_a < 0x8000) {
            if (m_a < qe) {
                context = Context((estimate.switchMps ? mps ^ 1 : mps) << 7 | estimate.nextLps);
                return mps ^ 1;
            }
            context = Context(mps << 7 | estimate.nextMps);
        }
        return mps;
    }

    // The data ends here, as an interval or the scan ends: bytes the coder did not need before the
    // marker are let be. Answers where the marker is.
    size_t end()
    {
        if (m_atMarker)
            return m_marker;
        for (size_t p = m_position;;) {
            auto const* found = p < m_size ? static_cast<uint8_t const*>(std::memchr(m_bytes + p, 0xff, m_size - p)) : nullptr;
            if (!found)
                refuse(Problem::Incomplete);
            p = size_t(found - m_bytes);
            while (p + 1 < m_size && m_bytes[p + 1] == 0xff)
                ++p;
            if (p + 1 >= m_size)
                refuse(Problem::Incomplete);
            if (m_bytes[p + 1] != 0x00)
                return p;
            p += 2;
        }
    }

    // After a restart marker at `marker`: the coder starts afresh on the data after it.
    void restartAfter(size_t marker)
    {
        m_position = marker + 2;
        m_c = 0;
        m_a = 0;
        m_ct = -16;
        m_atMarker = false;
        m_zeros = 0;
    }

    // Whether zeros were taken past the end of the data: a spectrum or a magnitude that then overflows
    // is data that ran out, not data changed.
    bool ranPastEnd() const { return m_zeros > 0; }

private:
    uint32_t nextByte()
    {
        if (!m_atMarker && m_position < m_size) {
            uint8_t byte = m_bytes[m_position++];
            if (byte != 0xff)
                return byte;
            while (m_position < m_size && m_bytes[m_position] == 0xff)
                ++m_position;
            if (m_position < m_size && m_bytes[m_position] == 0x00) {
                ++m_position;
                return 0xff;
            }
            if (m_position < m_size) {
                m_atMarker = true;
                m_marker = m_position - 1;
            }
        }
        // At the marker (or the file's end, which end() finds): zeros, no more than an encoder
        // leaves out when the data is checked.
        if (++m_zeros > ArithmeticZeroBytes && m_strict)
            refuse(Problem::Incomplete);
        return 0;
    }

    uint8_t const* m_bytes;
    size_t m_size;
    size_t m_position;
    bool m_strict;
    int64_t m_c { 0 };
    int64_t m_a { 0 };
    int m_ct { -16 };
    bool m_atMarker { false };
    size_t m_marker { 0 };
    uint64_t m_zeros { 0 };
};

struct Component {
    int id { 0 };
    int h { 1 };
    int v { 1 };
    int table { 0 };
    // The blocks the picture covers, and the blocks kept for it: whole MCUs, as an interleaved scan
    // sends them and as libjpeg keeps them.
    uint32_t blocksWide { 0 };
    uint32_t blocksHigh { 0 };
    uint32_t paddedWide { 0 };
    uint32_t paddedHigh { 0 };
    // For each coefficient, in the order the scans count them: -1 before its first scan, then the
    // bit its last scan ended at (0 when it is whole).
    std::array<int8_t, 64> progress {};
    bool scanned { false };
    // The first entry of its quantization table, taken at its first scan (as libjpeg takes it).
    int quantizer { -1 };
    // Which coefficients of each block are not zero (bit k for coefficient k), kept for the
    // refining scans of a progressive picture.
    std::vector<uint64_t> nonZero;
    // Each block's DC coefficient, for the eighth, and the bits below it its first scan left out.
    std::vector<int16_t> dc;
    int dcShift { 0 };
    // For a picture made at two or four eighths (JpegScans::scaled): each block's coefficients of
    // the frequencies that scaling shows (keptCount of them, in the order of slotOf), and its
    // quantization table, in the order the scans count coefficients, taken at its first scan.
    std::vector<int16_t> kept;
    std::array<uint16_t, 64> quantization {};
    // The frequencies kept: how many a side across and down (libjpeg's scaled size for the
    // component: twice the picture's for one sampled half as much, at most 8), where each
    // coefficient goes among them (-1 for one not kept), which ones are, and how many.
    int keptSide { 0 };
    std::array<int8_t, 64> slotOf {};
    uint64_t keptMask { 0 };
    int keptCount { 0 };
};

// The place of each coefficient in the order the scans count them (zig-zag) in its 8 x 8 block, row
// by row.
constexpr std::array<uint8_t, 64> NaturalOrder = {
    0, 1, 8, 16, 9, 2, 3, 10, 17, 24, 32, 25, 18, 11, 4, 5,
    12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6, 7, 14, 21, 28,
    35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
    58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};

// How many coefficients of the band the blocks have between them.
[[gnu::noinline]] uint64_t corrections64(uint64_t const* masks, uint32_t count, uint64_t band)
{
    uint64_t total = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // Most blocks of a run have nothing in the band.
        if (uint64_t bits = masks[i] & band)
            total += bitCount(bits);
    }
    return total;
}

// Where a DC scan puts one component's coefficients, for dcMcus().
struct DcPlace {
    HuffmanTable const* table;
    int16_t* dc;
    size_t wide;
    size_t h;
    size_t v;
};

// `mcus` MCUs of a progressive DC scan from (mx, my) on, which it moves on. The reader is taken into
// this function's own variable for the loop, where its bits stay in registers (the loop most of an
// eighth's time goes to); a coefficient keeps its low 16 bits, as libjpeg keeps them. Each block of
// an MCU has its place in its component's coefficients, moved along as the MCUs go.
template<bool First, bool Keep>
[[gnu::noinline]] void dcMcus(BitReader& shared, DcPlace const* places, size_t count, unsigned al, size_t mcusWide, size_t& mx, size_t& my,
    uint64_t mcus, uint32_t* sums)
{
    struct Block {
        HuffmanTable const* table;
        int16_t* at;
        size_t step;
        size_t component;
    };
    std::array<Block, 10> blocks {};
    size_t inMcu = 0;
    auto place = [&](size_t x, size_t y) {
        inMcu = 0;
        for (size_t i = 0; i < count; ++i) {
            for (size_t by = 0; by < places[i].v; ++by) {
                for (size_t bx = 0; bx < places[i].h && inMcu < blocks.size(); ++bx) {
                    int16_t* at = Keep ? places[i].dc + (y * places[i].v + by) * places[i].wide + x * places[i].h + bx : nullptr;
                    blocks[inMcu++] = { places[i].table, at, places[i].h, i };
                }
            }
        }
    };
    BitReader bits = shared;
    std::array<uint32_t, 4> sum { sums[0], sums[1], sums[2], sums[3] };
    size_t x = mx, y = my;
    place(x, y);
    telling(bits, [&] {
        for (uint64_t n = 0; n < mcus; ++n) {
            for (size_t b = 0; b < inMcu; ++b) {
                Block& block = blocks[b];
                if constexpr (First) {
                    int size = bits.symbol(*block.table);
                    if (size > 11)
                        refuse(Problem::Damaged);
                    uint32_t value = sum[block.component] += uint32_t(bits.extended(size));
                    if constexpr (Keep)
                        *block.at = int16_t(uint16_t(value << al));
                } else {
                    uint32_t bit = bits.bit();
                    if constexpr (Keep)
                        *block.at = int16_t(uint16_t(uint16_t(*block.at) | (bit << al)));
                }
                if constexpr (Keep)
                    block.at += block.step;
            }
            if (++x == mcusWide) {
                x = 0;
                ++y;
                place(x, y);
            }
        }
    });
    shared = bits;
    mx = x;
    my = y;
    std::copy(sum.begin(), sum.end(), sums);
}

// dcMcus() for a scan whose components are all sampled 1 x 1 (four inks, 4:4:4, grey): block n of
// each component is MCU n, so there is nothing to place.
template<bool Keep>
[[gnu::noinline]] void dcUnsampled(BitReader& shared, DcPlace const* places, size_t count, unsigned al, uint64_t first, uint64_t mcus, uint32_t* sums)
{
    std::array<HuffmanTable const*, 4> tables {};
    std::array<int16_t*, 4> dc {};
    for (size_t i = 0; i < count; ++i) {
        tables[i] = places[i].table;
        dc[i] = places[i].dc;
    }
    BitReader bits = shared;
    std::array<uint32_t, 4> sum { sums[0], sums[1], sums[2], sums[3] };
    telling(bits, [&] {
        for (uint64_t n = first; n < first + mcus; ++n) {
            for (size_t i = 0; i < count; ++i) {
                int size = bits.symbol(*tables[i]);
                if (size > 11)
                    refuse(Problem::Damaged);
                sum[i] += uint32_t(bits.extended(size));
                if constexpr (Keep)
                    dc[i][n] = int16_t(uint16_t(sum[i] << al));
            }
        }
    });
    shared = bits;
    std::copy(sum.begin(), sum.end(), sums);
}

enum class Mode {
    // Segments only: the scans' data is skipped.
    Layout,
    // Every scan's data decoded.
    Check,
    // The DC coefficients decoded and kept; scans of other coefficients skipped.
    Eighth,
    // Every scan's data decoded, as a check decodes it, and the coefficients of the lowest
    // frequencies kept (JpegScans::scaled).
    Scaled,
    // The segments up to the first scan: the frame alone (JpegScans::frame).
    Frame,
};

class Walker {
public:
    // A picture to be shown is read as libjpeg shows it: what its data gives, however much of it
    // there is; a checked one must have all of it.
    Walker(uint8_t const* bytes, size_t size, Mode mode, bool shown, int keptSide = 0)
        : m_bytes(bytes)
        , m_size(size)
        , m_mode(mode)
        , m_shown(shown)
        , m_keptSide(keptSide)
    {
    }

    int keptSide() const { return m_keptSide; }

    // Each component's frequencies kept, once the frame has told its sampling: libjpeg decodes a
    // component sampled k times less than the most (a power of two) at k times the picture's scaled
    // size, up to a whole block, and spreads it no further.
    static int keptSideOf(Component const& component, int maxH, int maxV, int eighths)
    {
        int side = eighths;
        while (side < 8 && (maxH * eighths) % (component.h * side * 2) == 0 && (maxV * eighths) % (component.v * side * 2) == 0)
            side *= 2;
        return side;
    }

    void chooseKept()
    {
        for (int c = 0; c < m_layout.components; ++c) {
            auto& component = m_components[size_t(c)];
            int side = keptSideOf(component, m_maxH, m_maxV, m_keptSide);
            component.keptSide = side;
            component.slotOf.fill(-1);
            component.keptMask = 0;
            for (int k = 0; k < 64; ++k) {
                int row = NaturalOrder[size_t(k)] / 8, column = NaturalOrder[size_t(k)] % 8;
                if (row < side && column < side) {
                    component.slotOf[size_t(k)] = int8_t(row * side + column);
                    component.keptMask |= uint64_t(1) << k;
                }
            }
            component.keptCount = side * side;
        }
    }

    JpegScans::Layout walk()
    {
        if (m_size < 4 || m_bytes[0] != 0xff || m_bytes[1] != 0xd8)
            refuse(Problem::Damaged);
        size_t p = 2;
        for (;;) {
            p = nextMarker(p);
            uint8_t marker = m_bytes[p + 1];
            p += 2;
            if (marker == 0xd9)
                break;
            if (marker == 0xd8)
                refuse(Problem::Damaged);
            if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7))
                continue;
            if (p + 2 > m_size)
                refuse(Problem::Incomplete);
            size_t length = be16(m_bytes + p);
            if (length < 2)
                refuse(Problem::Damaged);
            if (length > m_size - p)
                refuse(Problem::Incomplete);
            uint8_t const* body = m_bytes + p + 2;
            size_t bodyLength = length - 2;
            p += length;
            if (marker == 0xda && m_mode == Mode::Frame) {
                if (m_layout.components == 0)
                    refuse(Problem::Damaged);
                Scan first {};
                first.count = m_layout.components;
                firstScan(first);
                return m_layout;
            }
            if (marker == 0xda) {
                size_t data = p;
                p = scan(body, bodyLength, p);
                m_layout.scanBytes += p - data;
                m_layout.scanEnds.push_back(p);
                continue;
            }
            if (marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc) {
                frame(marker, body, bodyLength);
            } else if (marker == 0xc4) {
                for (size_t at = 0; at < bodyLength;)
                    at += readHuffmanTable(body + at, bodyLength - at, m_tables);
            } else if (marker == 0xdb) {
                quantization(body, bodyLength);
            } else if (marker == 0xcc) {
                conditioning(body, bodyLength);
            } else if (marker == 0xdd) {
                if (bodyLength != 2)
                    refuse(Problem::Damaged);
                m_restartInterval = be16(body);
            } else if (marker == 0xe1) {
                exif(body, bodyLength);
            } else if (!((marker >= 0xe0 && marker <= 0xef) || marker == 0xfe || marker == 0xdc)) {
                // Markers of codings libjpeg does not read (or none at all).
                refuse(Problem::Damaged);
            }
        }
        if (m_scans == 0)
            refuse(Problem::Incomplete);
        // Every coefficient of every component sent: a progressive picture may leave out the scans
        // that would refine them (libjpeg shows it without a word), but not one that sends them.
        for (int c = 0; c < m_layout.components && !m_shown; ++c) {
            auto const& component = m_components[size_t(c)];
            bool whole = m_layout.progressive ? std::none_of(component.progress.begin(), component.progress.end(), [](int8_t bit) { return bit < 0; })
                                              : component.scanned;
            if (!whole)
                refuse(Problem::Incomplete);
        }
        if (!m_jobs.empty()) {
            // The chains decoded at once write into these, each its own part: made before any runs.
            for (int c = 0; c < m_layout.components && m_mode == Mode::Scaled; ++c) {
                auto& component = m_components[size_t(c)];
                size_t blocks = size_t(component.paddedWide) * component.paddedHigh;
                component.dc.assign(blocks, 0);
                component.nonZero.assign(blocks, 0);
                component.kept.assign(blocks * size_t(component.keptCount), 0);
            }
            decodeJobs();
        }
        m_layout.scans = m_scans;
        return m_layout;
    }

    std::array<Component, 4> const& components() const { return m_components; }
    std::array<Component, 4>& components() { return m_components; }
    int maxH() const { return m_maxH; }
    int maxV() const { return m_maxV; }

private:
    // The marker at or after `p`, past 0xFF fill bytes; the file must not end first. Stray bytes
    // before it (some writers leave a few between segments) are passed over as libjpeg passes them,
    // as they lose nothing.
    size_t nextMarker(size_t p) const
    {
        for (;;) {
            auto const* found = p < m_size ? static_cast<uint8_t const*>(std::memchr(m_bytes + p, 0xff, m_size - p)) : nullptr;
            if (!found)
                refuse(Problem::Incomplete);
            p = size_t(found - m_bytes);
            while (p + 1 < m_size && m_bytes[p + 1] == 0xff)
                ++p;
            if (p + 1 >= m_size)
                refuse(Problem::Incomplete);
            if (m_bytes[p + 1] != 0x00)
                return p;
            p += 2;
        }
    }

    void frame(uint8_t marker, uint8_t const* body, size_t length)
    {
        if (m_sawFrame)
            refuse(Problem::Damaged);
        m_sawFrame = true;
        if (length < 6)
            refuse(Problem::Damaged);
        int precision = body[0];
        m_layout.height = be16(body + 1);
        m_layout.width = be16(body + 3);
        int count = body[5];
        if (length != size_t(6 + 3 * count) || m_layout.width == 0 || m_layout.height == 0)
            refuse(Problem::Damaged);
        // Grey, colour or four inks: what libjpeg turns into RGB.
        if (count != 1 && count != 3 && count != 4)
            refuse(Problem::Damaged);
        m_layout.components = count;
        m_layout.arithmetic = marker >= 0xc9;
        m_layout.progressive = marker == 0xc2 || marker == 0xca;
        m_supported = precision == 8 && (marker == 0xc0 || marker == 0xc1 || marker == 0xc2 || marker == 0xc9 || marker == 0xca);
        if (!m_supported)
            refuse(Problem::Unsupported);
        for (int c = 0; c < count; ++c) {
            auto& component = m_components[size_t(c)];
            component.id = body[6 + 3 * c];
            component.h = body[7 + 3 * c] >> 4;
            component.v = body[7 + 3 * c] & 0x0f;
            component.table = body[8 + 3 * c];
            if (component.h < 1 || component.h > 4 || component.v < 1 || component.v > 4 || component.table > 3)
                refuse(Problem::Damaged);
            for (int other = 0; other < c; ++other) {
                if (m_components[size_t(other)].id == component.id)
                    refuse(Problem::Damaged);
            }
            component.progress.fill(-1);
            m_maxH = std::max(m_maxH, component.h);
            m_maxV = std::max(m_maxV, component.v);
        }
        uint32_t unitWide = uint32_t(8 * m_maxH), unitHigh = uint32_t(8 * m_maxV);
        m_mcusWide = (m_layout.width + unitWide - 1) / unitWide;
        m_mcusHigh = (m_layout.height + unitHigh - 1) / unitHigh;
        for (int c = 0; c < count; ++c) {
            auto& component = m_components[size_t(c)];
            component.blocksWide = uint32_t((uint64_t(m_layout.width) * uint64_t(component.h) + uint64_t(8 * m_maxH) - 1) / uint64_t(8 * m_maxH));
            component.blocksHigh = uint32_t((uint64_t(m_layout.height) * uint64_t(component.v) + uint64_t(8 * m_maxV) - 1) / uint64_t(8 * m_maxV));
            component.paddedWide = m_mcusWide * uint32_t(component.h);
            component.paddedHigh = m_mcusHigh * uint32_t(component.v);
        }
        for (int eighths : { 2, 4 }) {
            uint64_t bytes = 0;
            for (int c = 0; c < count; ++c) {
                auto const& component = m_components[size_t(c)];
                int side = keptSideOf(component, m_maxH, m_maxV, eighths);
                bytes += uint64_t(component.paddedWide) * component.paddedHigh * uint64_t(side * side * 2 + 2 + 8);
            }
            (eighths == 2 ? m_layout.scaledBytes2 : m_layout.scaledBytes4) = bytes;
        }
        if (m_mode == Mode::Scaled)
            chooseKept();
    }

    void quantization(uint8_t const* body, size_t length)
    {
        for (size_t at = 0; at < length;) {
            int wide = body[at] >> 4, slot = body[at] & 0x0f;
            size_t entries = wide ? 128 : 64;
            if (wide > 1 || slot > 3 || length - at < 1 + entries)
                refuse(Problem::Damaged);
            m_quantizers[size_t(slot)] = wide ? int(be16(body + at + 1)) : int(body[at + 1]);
            for (size_t k = 0; k < 64; ++k)
                m_quantizationTables[size_t(slot)][k] = uint16_t(wide ? be16(body + at + 1 + 2 * k) : body[at + 1 + k]);
            at += 1 + entries;
        }
    }

    // The conditioning of arithmetic coding's tables: for a DC table the bounds of small differences
    // (L and U), for an AC table where its magnitudes change contexts (K).
    void conditioning(uint8_t const* body, size_t length)
    {
        if (length % 2)
            refuse(Problem::Damaged);
        for (size_t at = 0; at < length; at += 2) {
            int kind = body[at] >> 4, slot = body[at] & 0x0f;
            uint8_t value = body[at + 1];
            if (kind > 1)
                refuse(Problem::Damaged);
            if (kind == 1) {
                m_acK[size_t(slot)] = value;
            } else {
                if ((value & 0x0f) > (value >> 4))
                    refuse(Problem::Damaged);
                m_dcL[size_t(slot)] = value & 0x0f;
                m_dcU[size_t(slot)] = value >> 4;
            }
        }
    }

    // The orientation in IFD0 of the first EXIF segment before the first scan, where a camera
    // writes it (the header reads no further).
    void exif(uint8_t const* body, size_t length)
    {
        if (m_sawExif || m_scans > 0 || !JpegScans::isExif(body, length))
            return;
        m_sawExif = true;
        if (auto orientation = JpegScans::exifOrientation(body, length))
            m_layout.orientation = *orientation;
    }

    struct Scan {
        int count { 0 };
        std::array<Component*, 4> components {};
        std::array<int, 4> dcTable {};
        std::array<int, 4> acTable {};
        int ss { 0 };
        int se { 63 };
        int ah { 0 };
        int al { 0 };
    };

    // A scan's data to decode, with what it needs of the segments before it (a later table of the
    // same number may replace one before the next scan).
    struct Job {
        Scan scan;
        size_t data { 0 };
        uint32_t restartInterval { 0 };
        std::array<std::shared_ptr<HuffmanTable const>, 4> dc {};
        std::array<std::shared_ptr<HuffmanTable const>, 4> ac {};
        // Arithmetic coding's conditioning of each component's tables.
        std::array<uint8_t, 4> dcL {};
        std::array<uint8_t, 4> dcU {};
        std::array<uint8_t, 4> acK {};
    };

    Job job(Scan const& scan, size_t data) const
    {
        Job made;
        made.scan = scan;
        made.data = data;
        made.restartInterval = m_restartInterval;
        bool dcScan = scan.ss == 0;
        for (int i = 0; i < scan.count; ++i) {
            if (m_layout.arithmetic) {
                made.dcL[size_t(i)] = m_dcL[size_t(scan.dcTable[size_t(i)])];
                made.dcU[size_t(i)] = m_dcU[size_t(scan.dcTable[size_t(i)])];
                made.acK[size_t(i)] = m_acK[size_t(scan.acTable[size_t(i)])];
                continue;
            }
            if (!m_layout.progressive || (dcScan && scan.ah == 0))
                made.dc[size_t(i)] = table(0, scan.dcTable[size_t(i)]);
            if (!m_layout.progressive || !dcScan)
                made.ac[size_t(i)] = table(1, scan.acTable[size_t(i)]);
        }
        return made;
    }

    // The scan header, then its data from `data`; answers where the marker after the data is.
    size_t scan(uint8_t const* body, size_t length, size_t data)
    {
        if (!m_sawFrame)
            refuse(Problem::Damaged);
        ++m_scans;
        Scan scan;
        if (length < 1)
            refuse(Problem::Damaged);
        scan.count = body[0];
        if (scan.count < 1 || scan.count > m_layout.components || length != size_t(4 + 2 * scan.count))
            refuse(Problem::Damaged);
        int blocksInMcu = 0;
        for (int i = 0; i < scan.count; ++i) {
            int id = body[1 + 2 * i];
            Component* found = nullptr;
            for (int c = 0; c < m_layout.components; ++c) {
                if (m_components[size_t(c)].id == id)
                    found = &m_components[size_t(c)];
            }
            if (!found || std::find(scan.components.begin(), scan.components.begin() + i, found) != scan.components.begin() + i)
                refuse(Problem::Damaged);
            scan.components[size_t(i)] = found;
            scan.dcTable[size_t(i)] = body[2 + 2 * i] >> 4;
            scan.acTable[size_t(i)] = body[2 + 2 * i] & 0x0f;
            // Huffman coding has four tables of each kind, arithmetic coding sixteen.
            int tables = m_layout.arithmetic ? 15 : 3;
            if (scan.dcTable[size_t(i)] > tables || scan.acTable[size_t(i)] > tables)
                refuse(Problem::Damaged);
            blocksInMcu += found->h * found->v;
        }
        if (scan.count > 1 && blocksInMcu > 10)
            refuse(Problem::Damaged);
        // Each scan is a pass over its blocks, whatever data it holds: a scan of one component goes
        // over that component's blocks, one of several over whole MCUs.
        auto const* only = scan.components[0];
        m_blockPasses += scan.count == 1 ? uint64_t(only->blocksWide) * only->blocksHigh : uint64_t(m_mcusWide) * m_mcusHigh * uint64_t(blocksInMcu);
        if (m_blockPasses > JpegScans::MaximumBlockPasses)
            refuse(Problem::TooCostly);
        scan.ss = body[1 + 2 * scan.count];
        scan.se = body[2 + 2 * scan.count];
        scan.ah = body[3 + 2 * scan.count] >> 4;
        scan.al = body[3 + 2 * scan.count] & 0x0f;
        if (m_scans == 1)
            firstScan(scan);
        if (m_layout.progressive)
            progress(scan);
        else
            sequential(scan);
        for (int i = 0; i < scan.count; ++i) {
            auto* component = scan.components[size_t(i)];
            if (component->quantizer < 0) {
                component->quantizer = m_quantizers[size_t(component->table)];
                if (component->quantizer < 0)
                    refuse(Problem::Damaged);
                component->quantization = m_quantizationTables[size_t(component->table)];
            }
        }
        // An eighth needs the DC coefficients alone, and not their last bits either: a refining scan
        // adds at most a fraction of a level to a mean of 64 samples (see eighth()).
        bool skip = m_mode == Mode::Layout || (m_mode == Mode::Eighth && m_layout.progressive && (scan.ss > 0 || scan.ah > 0));
        if (skip)
            return skipData(data);
        if (!m_supported)
            refuse(Problem::Unsupported);
        if (m_layout.progressive && (m_mode == Mode::Check || (m_mode == Mode::Scaled && !m_shown))) {
            // Decoded once every segment has been read, the scans that do not depend on one another
            // at once (see decodeJobs()).
            m_jobs.push_back(job(scan, data));
            return skipData(data);
        }
        if (!m_shown)
            return decode(job(scan, data));
        // Data cut short or changed gives what decoded before it, the rest as nothing was sent, as
        // libjpeg shows such a picture.
        try {
            return decode(job(scan, data));
        } catch (Refusal const& refusal) {
            if (refusal.problem != Problem::Damaged && refusal.problem != Problem::Incomplete)
                throw;
            return skipData(data);
        }
    }

    // A progressive picture's scans make chains that depend on nothing outside them: its DC scans,
    // and each component's AC scans (each refines the ones before it). The chains are decoded at
    // once, one on this thread and each other on a thread of its own; the first refusal in the
    // file's order is the answer.
    void decodeJobs()
    {
        std::vector<std::vector<Job const*>> chains(size_t(1 + m_layout.components));
        for (auto const& job : m_jobs) {
            size_t chain = 0;
            if (job.scan.ss > 0)
                chain = size_t(1 + (job.scan.components[0] - m_components.data()));
            chains[chain].push_back(&job);
        }
        chains.erase(std::remove_if(chains.begin(), chains.end(), [](auto const& chain) { return chain.empty(); }), chains.end());
        struct Outcome {
            size_t at { SIZE_MAX };
            std::optional<Problem> problem;
            std::exception_ptr error;
        };
        std::vector<Outcome> outcomes(chains.size());
        auto run = [&](size_t c) {
            for (auto const* job : chains[c]) {
                try {
                    decode(*job);
                } catch (Refusal const& refusal) {
                    outcomes[c] = { job->data, refusal.problem, nullptr };
                    return;
                } catch (...) {
                    outcomes[c] = { job->data, std::nullopt, std::current_exception() };
                    return;
                }
            }
        };
        std::vector<std::thread> helpers;
        for (size_t c = 1; c < chains.size(); ++c) {
            try {
                helpers.emplace_back(run, c);
            } catch (std::system_error const&) {
                // No thread to be had: decoded here after the first chain.
                run(c);
            }
        }
        if (!chains.empty())
            run(0);
        for (auto& helper : helpers)
            helper.join();
        auto first = std::min_element(outcomes.begin(), outcomes.end(), [](Outcome const& a, Outcome const& b) { return a.at < b.at; });
        if (first != outcomes.end() && first->error)
            std::rethrow_exception(first->error);
        if (first != outcomes.end() && first->problem)
            refuse(*first->problem);
    }

    void firstScan(Scan const& scan)
    {
        m_layout.multipleScans = m_layout.progressive || scan.count < m_layout.components;
        if (!m_layout.multipleScans)
            return;
        for (int c = 0; c < m_layout.components; ++c) {
            auto const& component = m_components[size_t(c)];
            m_layout.coefficientBytes += uint64_t(component.paddedWide) * component.paddedHigh * 128;
        }
    }

    // The order a progressive picture's scans must come in: DC before AC, AC one component at a
    // time, each coefficient first sent once and then refined a bit at a time down to bit 0.
    void progress(Scan const& scan)
    {
        if (scan.ss == 0 ? scan.se != 0 : (scan.se < scan.ss || scan.se > 63 || scan.count != 1))
            refuse(Problem::Damaged);
        if ((scan.ah != 0 && scan.al != scan.ah - 1) || scan.al > 13)
            refuse(Problem::Damaged);
        for (int i = 0; i < scan.count; ++i) {
            auto& component = *scan.components[size_t(i)];
            if (scan.ss > 0 && component.progress[0] < 0)
                refuse(Problem::Damaged);
            for (int k = scan.ss; k <= scan.se; ++k) {
                if (component.progress[size_t(k)] != (scan.ah == 0 ? -1 : scan.ah))
                    refuse(Problem::Damaged);
                component.progress[size_t(k)] = int8_t(scan.al);
            }
            if (scan.ss == 0 && scan.ah == 0)
                component.dcShift = scan.al;
        }
    }

    // A sequential picture sends each component in exactly one scan.
    void sequential(Scan const& scan)
    {
        for (int i = 0; i < scan.count; ++i) {
            if (scan.components[size_t(i)]->scanned)
                refuse(Problem::Damaged);
            scan.components[size_t(i)]->scanned = true;
        }
    }

    // Past the data (restart markers are part of it) to the marker after it.
    size_t skipData(size_t p) const
    {
        for (;;) {
            auto const* found = static_cast<uint8_t const*>(std::memchr(m_bytes + p, 0xff, m_size - p));
            if (!found)
                refuse(Problem::Incomplete);
            p = size_t(found - m_bytes);
            if (p + 1 >= m_size)
                refuse(Problem::Incomplete);
            uint8_t next = m_bytes[p + 1];
            if (next == 0x00 || (next >= 0xd0 && next <= 0xd7)) {
                p += 2;
                continue;
            }
            while (p + 1 < m_size && m_bytes[p + 1] == 0xff)
                ++p;
            return p;
        }
    }

    std::shared_ptr<HuffmanTable const> const& table(int kind, int slot) const
    {
        auto const& found = m_tables[size_t(kind * 4 + slot)];
        if (!found)
            refuse(Problem::Damaged);
        return found;
    }

    size_t decode(Job const& job)
    {
        if (m_layout.arithmetic)
            return decodeArithmetic(job);
        BitReader reader(m_bytes, m_size, job.data);
        size_t end = 0;
        telling(reader, [&] { end = decodeWith(job, reader); });
        return end;
    }

    size_t decodeWith(Job const& job, BitReader& reader)
    {
        Scan const& scan = job.scan;
        bool dcScan = scan.ss == 0;
        std::array<HuffmanTable const*, 4> dc {}, ac {};
        for (int i = 0; i < scan.count; ++i) {
            auto& component = *scan.components[size_t(i)];
            dc[size_t(i)] = job.dc[size_t(i)].get();
            ac[size_t(i)] = job.ac[size_t(i)].get();
            size_t blocks = size_t(component.paddedWide) * component.paddedHigh;
            if ((m_mode == Mode::Eighth || m_mode == Mode::Scaled) && component.dc.empty())
                component.dc.assign(blocks, 0);
            if ((m_mode == Mode::Check || m_mode == Mode::Scaled) && m_layout.progressive && !dcScan && component.nonZero.empty())
                component.nonZero.assign(blocks, 0);
            if (m_mode == Mode::Scaled && (!dcScan || !m_layout.progressive) && component.kept.empty())
                component.kept.assign(blocks * size_t(component.keptCount), 0);
        }
        bool const keeping = m_mode == Mode::Scaled;

        std::array<int32_t, 4> predictions {};
        uint32_t eobRun = 0;
        uint32_t const interval = job.restartInterval;
        // MCUs left in the restart interval (a block is an MCU in a scan of one component).
        uint64_t restartsLeft = interval ? interval : UINT64_MAX;
        int nextRestart = 0;
        // Between intervals: the data so far must end at the expected restart marker.
        auto restart = [&] {
            size_t marker = reader.end();
            if (m_bytes[marker + 1] != 0xd0 + nextRestart || eobRun != 0)
                refuse(Problem::Damaged);
            nextRestart = (nextRestart + 1) % 8;
            reader.restartAfter(marker);
            predictions.fill(0);
            restartsLeft = interval;
        };

        auto dcFirst = [&](int i, size_t index) {
            int size = reader.symbol(*dc[size_t(i)]);
            if (size > 11)
                refuse(Problem::Damaged);
            auto& prediction = predictions[size_t(i)];
            prediction = std::clamp(prediction + reader.extended(size), -65536, 65535);
            auto& component = *scan.components[size_t(i)];
            if (!component.dc.empty())
                component.dc[index] = int16_t(std::clamp(prediction * (1 << scan.al), -32768, 32767));
        };
        auto block = [&](int i, size_t index) {
            if (!m_layout.progressive) {
                dcFirst(i, index);
                auto& component = *scan.components[size_t(i)];
                if (keeping && !component.kept.empty())
                    sequentialAcKept(reader, *ac[size_t(i)], component, component.kept.data() + index * size_t(component.keptCount));
                else
                    sequentialAc(reader, *ac[size_t(i)]);
            } else if (scan.ah == 0) {
                dcFirst(i, index);
            } else {
                auto& component = *scan.components[size_t(i)];
                if (reader.bits(1) && !component.dc.empty())
                    component.dc[index] = int16_t(component.dc[index] | (1 << scan.al));
            }
        };

        if (m_layout.progressive && !dcScan) {
            // A band of AC coefficients of one component, block by block in rows; runs of blocks
            // whose band holds nothing (more) are passed over at once.
            auto& component = *scan.components[0];
            uint64_t total = uint64_t(component.blocksWide) * component.blocksHigh;
            uint32_t const wide = component.blocksWide;
            uint64_t band = (scan.se == 63 ? ~uint64_t(0) : (uint64_t(1) << (scan.se + 1)) - 1) & ~((uint64_t(1) << scan.ss) - 1);
            // The block at (x, row): rows of the kept blocks are paddedWide apart.
            uint64_t* row = component.nonZero.data();
            uint32_t x = 0;
            auto advance = [&] {
                if (++x == wide) {
                    x = 0;
                    row += component.paddedWide;
                }
            };
            for (uint64_t i = 0; i < total;) {
                if (restartsLeft == 0)
                    restart();
                if (eobRun > 0) {
                    uint64_t run = std::min({ uint64_t(eobRun), total - i, restartsLeft });
                    if (scan.ah != 0 && keeping && (band & component.keptMask)) {
                        // The correction bits of the frequencies kept are taken one by one.
                        for (uint64_t left = run; left > 0; --left) {
                            size_t index = size_t(row - component.nonZero.data()) + x;
                            correct(reader, row[x] & band, component, component.kept.data() + index * size_t(component.keptCount), scan.al);
                            advance();
                        }
                    } else if (scan.ah != 0) {
                        // A correction bit for each coefficient the run's blocks have in the band,
                        // counted a row's stretch at a time.
                        uint64_t corrections = 0;
                        for (uint64_t left = run; left > 0;) {
                            uint32_t stretch = uint32_t(std::min<uint64_t>(left, wide - x));
                            corrections += corrections64(row + x, stretch, band);
                            left -= stretch;
                            x += stretch;
                            if (x == wide) {
                                x = 0;
                                row += component.paddedWide;
                            }
                        }
                        reader.skipMany(corrections);
                    } else {
                        uint64_t along = x + run;
                        row += size_t(along / wide) * component.paddedWide;
                        x = uint32_t(along % wide);
                    }
                    eobRun -= uint32_t(run);
                    restartsLeft -= run;
                    i += run;
                    continue;
                }
                if (keeping) {
                    size_t index = size_t(row - component.nonZero.data()) + x;
                    int16_t* kept = component.kept.data() + index * size_t(component.keptCount);
                    if (scan.ah == 0)
                        acFirstKept(reader, *ac[0], scan, component, row[x], eobRun, kept);
                    else
                        acRefineKept(reader, *ac[0], scan, component, row[x], eobRun, kept);
                } else if (scan.ah == 0) {
                    acFirst(reader, *ac[0], scan, row[x], eobRun);
                } else {
                    acRefine(reader, *ac[0], scan, row[x], eobRun);
                }
                advance();
                --restartsLeft;
                ++i;
            }
        } else if (scan.count == 1) {
            eachBlockOfOne(*scan.components[0], restartsLeft, restart, block);
        } else if (m_layout.progressive) {
            // The DC coefficients of several components, MCU by MCU: the loop most of an eighth's
            // time goes to, written out without the general block.
            std::array<DcPlace, 4> places {};
            for (int i = 0; i < scan.count; ++i) {
                auto& component = *scan.components[size_t(i)];
                places[size_t(i)] = { dc[size_t(i)], component.dc.empty() ? nullptr : component.dc.data(), component.paddedWide,
                    size_t(component.h), size_t(component.v) };
            }
            size_t const count = size_t(scan.count);
            unsigned const al = unsigned(scan.al);
            bool const first = scan.ah == 0;
            size_t const mcusWide = m_mcusWide, mcusHigh = m_mcusHigh;
            if (!first && m_mode == Mode::Check) {
                // A bit a block, none of them kept: passed over an interval at a time.
                uint64_t perMcu = 0;
                for (size_t i = 0; i < count; ++i)
                    perMcu += places[i].h * places[i].v;
                for (uint64_t left = uint64_t(mcusWide) * mcusHigh; left > 0;) {
                    if (restartsLeft == 0)
                        restart();
                    uint64_t mcus = std::min(left, restartsLeft);
                    reader.skipMany(mcus * perMcu);
                    left -= mcus;
                    restartsLeft -= mcus;
                }
                return finishScan(reader, eobRun);
            }
            // Predictions add as the format's arithmetic does, wrapping rather than overflowing.
            std::array<uint32_t, 4> sums {};
            size_t mx = 0, my = 0;
            for (uint64_t left = uint64_t(mcusWide) * mcusHigh; left > 0;) {
                if (restartsLeft == 0) {
                    restart();
                    sums.fill(0);
                }
                uint64_t mcus = std::min(left, restartsLeft);
                bool keep = places[0].dc != nullptr;
                bool unsampled = std::all_of(places.begin(), places.begin() + long(count), [](DcPlace const& place) { return place.h == 1 && place.v == 1; });
                if (first && unsampled) {
                    // Block n of each component is MCU n.
                    uint64_t done = uint64_t(my) * mcusWide + mx;
                    (keep ? dcUnsampled<true> : dcUnsampled<false>)(reader, places.data(), count, al, done, mcus, sums.data());
                    done += mcus;
                    my = size_t(done / mcusWide);
                    mx = size_t(done % mcusWide);
                } else {
                    auto run = first ? (keep ? dcMcus<true, true> : dcMcus<true, false>) : (keep ? dcMcus<false, true> : dcMcus<false, false>);
                    run(reader, places.data(), count, al, mcusWide, mx, my, mcus, sums.data());
                }
                left -= mcus;
                restartsLeft -= mcus;
            }
        } else {
            eachBlockInterleaved(scan, restartsLeft, restart, block);
        }
        return finishScan(reader, eobRun);
    }

    // Every block of a scan of one component, row by row, a restart taken before a block wherever
    // the frame's interval has run out.
    template <typename Restart, typename Block>
    static void eachBlockOfOne(Component const& component, uint64_t& restartsLeft, Restart&& restart, Block&& block)
    {
        for (uint32_t y = 0; y < component.blocksHigh; ++y) {
            size_t row = size_t(y) * component.paddedWide;
            for (uint32_t x = 0; x < component.blocksWide; ++x) {
                if (restartsLeft == 0)
                    restart();
                block(0, row + x);
                --restartsLeft;
            }
        }
    }

    // Every block of an interleaved scan, MCU by MCU and each component's blocks of an MCU in rows,
    // a restart taken before an MCU wherever the frame's interval has run out.
    template <typename Restart, typename Block>
    void eachBlockInterleaved(Scan const& scan, uint64_t& restartsLeft, Restart&& restart, Block&& block) const
    {
        for (uint32_t my = 0; my < m_mcusHigh; ++my) {
            for (uint32_t mx = 0; mx < m_mcusWide; ++mx) {
                if (restartsLeft == 0)
                    restart();
                for (int i = 0; i < scan.count; ++i) {
                    auto const& component = *scan.components[size_t(i)];
                    for (int by = 0; by < component.v; ++by) {
                        size_t row = size_t(my * uint32_t(component.v) + uint32_t(by)) * component.paddedWide + mx * uint32_t(component.h);
                        for (int bx = 0; bx < component.h; ++bx)
                            block(i, row + size_t(bx));
                    }
                }
                --restartsLeft;
            }
        }
    }

    // The data of an arithmetic-coded scan, as decodeWith() reads a Huffman-coded one: each
    // coefficient's decisions in the contexts the format gives them, every coefficient within its
    // block's spectrum and every magnitude within 15 bits, restart markers in their order.
    size_t decodeArithmetic(Job const& job)
    {
        Scan const& scan = job.scan;
        bool const progressive = m_layout.progressive;
        bool const dcScan = scan.ss == 0;
        bool const first = scan.ah == 0;
        for (int i = 0; i < scan.count; ++i) {
            auto& component = *scan.components[size_t(i)];
            size_t blocks = size_t(component.paddedWide) * component.paddedHigh;
            if ((m_mode == Mode::Eighth || m_mode == Mode::Scaled) && component.dc.empty())
                component.dc.assign(blocks, 0);
            if ((m_mode == Mode::Check || m_mode == Mode::Scaled) && progressive && !dcScan && component.nonZero.empty())
                component.nonZero.assign(blocks, 0);
            if (m_mode == Mode::Scaled && (!dcScan || !progressive) && component.kept.empty())
                component.kept.assign(blocks * size_t(component.keptCount), 0);
        }
        bool const keeping = m_mode == Mode::Scaled;
        ArithmeticReader reader(m_bytes, m_size, job.data, !m_shown);
        // Each table's contexts, started afresh with the scan and at each restart. Every table
        // starts at the first state, so a table the scan's header does not start afresh (damaged
        // data may use one) reads as a fresh one rather than as whatever the stack held.
        std::array<std::array<Context, 64>, 16> dcStats {};
        std::array<std::array<Context, 256>, 16> acStats {};
        std::array<int32_t, 4> last {};
        std::array<int, 4> dcContext {};
        Context fixed = FixedHalf;
        auto afresh = [&] {
            for (int i = 0; i < scan.count; ++i) {
                if (dcScan && first)
                    dcStats[size_t(scan.dcTable[size_t(i)])].fill(0);
                if (!progressive || !dcScan)
                    acStats[size_t(scan.acTable[size_t(i)])].fill(0);
            }
            last.fill(0);
            dcContext.fill(0);
        };
        afresh();
        uint32_t const interval = job.restartInterval;
        uint64_t restartsLeft = interval ? interval : UINT64_MAX;
        int nextRestart = 0;
        auto restart = [&] {
            size_t marker = reader.end();
            if (m_bytes[marker + 1] != 0xd0 + nextRestart)
                refuse(Problem::Damaged);
            nextRestart = (nextRestart + 1) % 8;
            reader.restartAfter(marker);
            afresh();
            restartsLeft = interval;
        };

        // A DC difference: whether it is zero, its sign, its magnitude's category and bits, in
        // contexts chosen by the size of the component's difference before it.
        auto difference = [&](int i) {
            size_t c = size_t(i);
            auto& stats = dcStats[size_t(scan.dcTable[c])];
            Context* st = &stats[size_t(dcContext[c])];
            if (reader.decode(*st) == 0) {
                dcContext[c] = 0;
                return int32_t(0);
            }
            int sign = reader.decode(st[1]);
            st += 2 + sign;
            int m = reader.decode(*st);
            if (m) {
                st = &stats[20];
                while (reader.decode(*st)) {
                    if ((m <<= 1) == 0x8000)
                        refuse(Problem::Damaged);
                    ++st;
                }
            }
            if (m < (1 << job.dcL[c]) >> 1)
                dcContext[c] = 0;
            else if (m > (1 << job.dcU[c]) >> 1)
                dcContext[c] = 12 + sign * 4;
            else
                dcContext[c] = 4 + sign * 4;
            int32_t v = m;
            st += 14;
            while (m >>= 1) {
                if (reader.decode(*st))
                    v |= m;
            }
            v += 1;
            return sign ? -v : v;
        };
        auto dcFirst = [&](int i, size_t index) {
            size_t c = size_t(i);
            last[c] += difference(i);
            auto& component = *scan.components[c];
            if (!component.dc.empty())
                component.dc[index] = int16_t(uint16_t(uint32_t(last[c]) << scan.al));
        };
        // A band of AC coefficients sent for the first time: for each, whether the band ends, how
        // many zeros come before it, and its sign and magnitude.
        auto acFirst = [&](int i, uint64_t* mask, int ss, int se, int16_t* kept) {
            auto& stats = acStats[size_t(scan.acTable[size_t(i)])];
            int const k0 = job.acK[size_t(i)];
            for (int k = ss; k <= se; ++k) {
                Context* st = &stats[size_t(3 * (k - 1))];
                if (reader.decode(*st))
                    return;
                while (reader.decode(st[1]) == 0) {
                    st += 3;
                    if (++k > se)
                        refuse(Problem::Damaged);
                }
                int sign = reader.decode(fixed);
                st += 2;
                int m = reader.decode(*st);
                if (m && reader.decode(*st)) {
                    m <<= 1;
                    st = &stats[k <= k0 ? 189 : 217];
                    while (reader.decode(*st)) {
                        if ((m <<= 1) == 0x8000)
                            refuse(Problem::Damaged);
                        ++st;
                    }
                }
                st += 14;
                int32_t v = m;
                while (m >>= 1) {
                    if (reader.decode(*st))
                        v |= m;
                }
                if (kept) {
                    if (int slot = scan.components[size_t(i)]->slotOf[size_t(k)]; slot >= 0) {
                        v += 1;
                        kept[slot] = int16_t(uint16_t(uint32_t(sign ? -v : v) << scan.al));
                    }
                }
                if (mask)
                    *mask |= uint64_t(1) << k;
            }
        };
        // One more bit of a band: a correction bit for each coefficient sent before, and the ones
        // that become one now, placed among the zeros; the band's end is told only past the last
        // coefficient sent before.
        auto acRefine = [&](uint64_t& mask, int16_t* kept) {
            auto& stats = acStats[size_t(scan.acTable[0])];
            int const p1 = 1 << scan.al;
            int last = scan.se;
            while (last > 0 && !(mask >> last & 1))
                --last;
            for (int k = scan.ss; k <= scan.se; ++k) {
                Context* st = &stats[size_t(3 * (k - 1))];
                if (k > last && reader.decode(*st))
                    return;
                for (;;) {
                    if (mask >> k & 1) {
                        // Arithmetic coding's correction: the bit added away from zero, as libjpeg
                        // adds it.
                        if (reader.decode(st[2]) && kept) {
                            if (int slot = scan.components[0]->slotOf[size_t(k)]; slot >= 0)
                                kept[slot] = int16_t(kept[slot] + (kept[slot] < 0 ? -p1 : p1));
                        }
                        break;
                    }
                    if (reader.decode(st[1])) {
                        int negative = reader.decode(fixed);
                        mask |= uint64_t(1) << k;
                        if (kept) {
                            if (int slot = scan.components[0]->slotOf[size_t(k)]; slot >= 0)
                                kept[slot] = int16_t(negative ? -p1 : p1);
                        }
                        break;
                    }
                    st += 3;
                    if (++k > scan.se)
                        refuse(Problem::Damaged);
                }
            }
        };
        auto block = [&](int i, size_t index) {
            auto& component = *scan.components[size_t(i)];
            int16_t* kept = keeping && !component.kept.empty() ? component.kept.data() + index * size_t(component.keptCount) : nullptr;
            if (!progressive) {
                dcFirst(i, index);
                acFirst(i, nullptr, 1, 63, kept);
            } else if (!dcScan) {
                uint64_t ignored = 0;
                uint64_t& mask = component.nonZero.empty() ? ignored : component.nonZero[index];
                if (first)
                    acFirst(i, &mask, scan.ss, scan.se, kept);
                else
                    acRefine(mask, kept);
            } else if (first) {
                dcFirst(i, index);
            } else if (reader.decode(fixed) && !component.dc.empty()) {
                component.dc[index] = int16_t(component.dc[index] | (1 << scan.al));
            }
        };

        size_t end = 0;
        telling(reader, [&] {
            if (scan.count == 1)
                eachBlockOfOne(*scan.components[0], restartsLeft, restart, block);
            else
                eachBlockInterleaved(scan, restartsLeft, restart, block);
            end = reader.end();
        });
        return end;
    }

    // An end-of-band run may not reach past the scan.
    static size_t finishScan(BitReader& reader, uint32_t eobRun)
    {
        if (eobRun != 0)
            refuse(Problem::Damaged);
        return reader.scanEnd();
    }

    // The AC coefficients of a sequential block: only where they end matters here.
    static void sequentialAc(BitReader& reader, HuffmanTable const& table)
    {
        for (int k = 1; k <= 63; ++k) {
            int rs = reader.symbol(table);
            int run = rs >> 4, bits = rs & 15;
            if (bits == 0) {
                if (run != 15)
                    return;
                k += 15;
                if (k >= 63)
                    refuse(Problem::Damaged);
                continue;
            }
            k += run;
            if (k > 63 || bits > 10)
                refuse(Problem::Damaged);
            reader.bitsAfterSymbol(bits);
        }
    }

    // The first bits of a band of AC coefficients: runs of zeros, coefficients, and runs of blocks
    // whose band holds nothing more.
    static void acFirst(BitReader& reader, HuffmanTable const& table, Scan const& scan, uint64_t& mask, uint32_t& eobRun)
    {
        for (int k = scan.ss; k <= scan.se; ++k) {
            int rs = reader.symbol(table);
            int run = rs >> 4, bits = rs & 15;
            if (bits == 0) {
                if (run == 15) {
                    k += 15;
                    if (k >= scan.se)
                        refuse(Problem::Damaged);
                    continue;
                }
                eobRun = (uint32_t(1) << run) - 1 + reader.bitsAfterSymbol(run);
                return;
            }
            k += run;
            if (k > scan.se || bits > 10)
                refuse(Problem::Damaged);
            reader.bitsAfterSymbol(bits);
            mask |= uint64_t(1) << k;
        }
    }

    // One more bit of a band: a correction bit for every coefficient already sent, and the
    // coefficients that become one now, placed among the zeros.
    static void acRefine(BitReader& reader, HuffmanTable const& table, Scan const& scan, uint64_t& mask, uint32_t& eobRun)
    {
        int k = scan.ss;
        if (eobRun == 0) {
            for (; k <= scan.se; ++k) {
                int rs = reader.symbol(table);
                int run = rs >> 4, bits = rs & 15;
                bool placed = false;
                if (bits) {
                    if (bits != 1)
                        refuse(Problem::Damaged);
                    reader.bitsAfterSymbol(1);
                    placed = true;
                } else if (run != 15) {
                    eobRun = (uint32_t(1) << run) + reader.bitsAfterSymbol(run);
                    break;
                }
                // Past `run` zeros, with a correction bit for each coefficient sent before.
                for (; k <= scan.se; ++k) {
                    if (mask >> k & 1) {
                        reader.skip(1);
                    } else {
                        if (run == 0)
                            break;
                        --run;
                    }
                }
                if (placed) {
                    if (k > scan.se)
                        refuse(Problem::Damaged);
                    mask |= uint64_t(1) << k;
                } else if (k > scan.se) {
                    refuse(Problem::Damaged);
                }
            }
        }
        if (eobRun > 0) {
            // The rest of the band holds nothing new: a correction bit for each coefficient sent.
            if (k <= scan.se) {
                uint64_t band = (scan.se == 63 ? ~uint64_t(0) : (uint64_t(1) << (scan.se + 1)) - 1) & ~((uint64_t(1) << k) - 1);
                reader.skipMany(uint32_t(bitCount(mask & band)));
            }
            --eobRun;
        }
    }

    // The functions above that keep the coefficients of the frequencies kept (Mode::Scaled), each
    // at its place among them; the checks are the same.
    void sequentialAcKept(BitReader& reader, HuffmanTable const& table, Component const& component, int16_t* kept) const
    {
        for (int k = 1; k <= 63; ++k) {
            int rs = reader.symbol(table);
            int run = rs >> 4, bits = rs & 15;
            if (bits == 0) {
                if (run != 15)
                    return;
                k += 15;
                if (k >= 63)
                    refuse(Problem::Damaged);
                continue;
            }
            k += run;
            if (k > 63 || bits > 10)
                refuse(Problem::Damaged);
            int32_t value = reader.extended(bits);
            if (int slot = component.slotOf[size_t(k)]; slot >= 0)
                kept[slot] = int16_t(value);
        }
    }

    void acFirstKept(BitReader& reader, HuffmanTable const& table, Scan const& scan, Component const& component, uint64_t& mask, uint32_t& eobRun,
        int16_t* kept) const
    {
        for (int k = scan.ss; k <= scan.se; ++k) {
            int rs = reader.symbol(table);
            int run = rs >> 4, bits = rs & 15;
            if (bits == 0) {
                if (run == 15) {
                    k += 15;
                    if (k >= scan.se)
                        refuse(Problem::Damaged);
                    continue;
                }
                eobRun = (uint32_t(1) << run) - 1 + reader.bitsAfterSymbol(run);
                return;
            }
            k += run;
            if (k > scan.se || bits > 10)
                refuse(Problem::Damaged);
            int32_t value = reader.extended(bits);
            if (int slot = component.slotOf[size_t(k)]; slot >= 0)
                kept[slot] = int16_t(uint16_t(uint32_t(value) << scan.al));
            mask |= uint64_t(1) << k;
        }
    }

    // A correction bit for each coefficient of `corrected` (bit k for coefficient k), in order: one
    // kept gains the scan's bit away from zero where it lacks it, as libjpeg adds it.
    void correct(BitReader& reader, uint64_t corrected, Component const& component, int16_t* kept, int al) const
    {
        while (corrected) {
            int k = __builtin_ctzll(corrected);
            corrected &= corrected - 1;
            uint32_t bit = reader.bit();
            int slot = component.slotOf[size_t(k)];
            if (bit && slot >= 0 && (kept[slot] & (1 << al)) == 0)
                kept[slot] = int16_t(kept[slot] + (kept[slot] >= 0 ? (1 << al) : -(1 << al)));
        }
    }

    void acRefineKept(BitReader& reader, HuffmanTable const& table, Scan const& scan, Component const& component, uint64_t& mask, uint32_t& eobRun,
        int16_t* kept) const
    {
        int k = scan.ss;
        int const al = scan.al;
        if (eobRun == 0) {
            for (; k <= scan.se; ++k) {
                int rs = reader.symbol(table);
                int run = rs >> 4, bits = rs & 15;
                bool placed = false;
                int32_t value = 0;
                if (bits) {
                    if (bits != 1)
                        refuse(Problem::Damaged);
                    value = reader.bitsAfterSymbol(1) ? (1 << al) : -(1 << al);
                    placed = true;
                } else if (run != 15) {
                    eobRun = (uint32_t(1) << run) + reader.bitsAfterSymbol(run);
                    break;
                }
                // Past `run` zeros, with a correction bit for each coefficient sent before.
                for (; k <= scan.se; ++k) {
                    if (mask >> k & 1) {
                        correct(reader, uint64_t(1) << k, component, kept, al);
                    } else {
                        if (run == 0)
                            break;
                        --run;
                    }
                }
                if (placed) {
                    if (k > scan.se)
                        refuse(Problem::Damaged);
                    mask |= uint64_t(1) << k;
                    if (int slot = component.slotOf[size_t(k)]; slot >= 0)
                        kept[slot] = int16_t(value);
                } else if (k > scan.se) {
                    refuse(Problem::Damaged);
                }
            }
        }
        if (eobRun > 0) {
            // The rest of the band holds nothing new: a correction bit for each coefficient sent.
            if (k <= scan.se) {
                uint64_t band = (scan.se == 63 ? ~uint64_t(0) : (uint64_t(1) << (scan.se + 1)) - 1) & ~((uint64_t(1) << k) - 1);
                if (mask & band & component.keptMask)
                    correct(reader, mask & band, component, kept, al);
                else
                    reader.skipMany(uint32_t(bitCount(mask & band)));
            }
            --eobRun;
        }
    }

    uint8_t const* m_bytes;
    size_t m_size;
    Mode m_mode;
    bool m_shown;
    // For Mode::Scaled: the picture's scaled size in eighths, the frequencies kept of a component
    // sampled as much as any.
    int m_keptSide { 0 };
    // Each quantization table whole, in the order the scans count coefficients.
    std::array<std::array<uint16_t, 64>, 4> m_quantizationTables {};
    JpegScans::Layout m_layout;
    bool m_sawFrame { false };
    bool m_sawExif { false };
    bool m_supported { false };
    size_t m_scans { 0 };
    uint64_t m_blockPasses { 0 };
    std::array<Component, 4> m_components {};
    int m_maxH { 1 };
    int m_maxV { 1 };
    uint32_t m_mcusWide { 0 };
    uint32_t m_mcusHigh { 0 };
    uint32_t m_restartInterval { 0 };
    // -1 for a table not defined.
    std::array<int, 4> m_quantizers { -1, -1, -1, -1 };
    // Arithmetic coding's conditioning of each table, as the format has it until a segment says.
    std::array<uint8_t, 16> m_dcL {};
    std::array<uint8_t, 16> m_dcU { 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1 };
    std::array<uint8_t, 16> m_acK { 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5 };
    HuffmanTables m_tables {};
    std::vector<Job> m_jobs;
};

uint8_t clampSample(int value) { return uint8_t(std::clamp(value, 0, 255)); }

// libjpeg's YCbCr to RGB in 16-bit fixed point, rounded as it rounds.
struct YCbCr {
    static constexpr int Bits = 16;
    static constexpr int32_t Half = int32_t(1) << (Bits - 1);
    static constexpr int32_t fixed(double x) { return int32_t(x * (1 << Bits) + 0.5); }
    static void toRGB(int y, int cb, int cr, int& r, int& g, int& b)
    {
        cb -= 128;
        cr -= 128;
        r = y + ((fixed(1.40200) * cr + Half) >> Bits);
        g = y + ((-fixed(0.34414) * cb - fixed(0.71414) * cr + Half) >> Bits);
        b = y + ((fixed(1.77200) * cb + Half) >> Bits);
    }
};

// A row of samples of one to four components as opaque pixels, in the colour space libjpeg reads
// from the markers (a J_COLOR_SPACE: 1 grey, 2 RGB, 3 YCbCr, 4 CMYK, 5 YCCK; CMYK as Adobe's
// inverted ink).
void samplesToPixels(int colorSpace, uint8_t const* s0, uint8_t const* s1, uint8_t const* s2, uint8_t const* s3, uint32_t width, uint32_t* pixels)
{
    auto opaque = [](unsigned r, unsigned g, unsigned b) { return 0xff000000u | r << 16 | g << 8 | b; };
    switch (colorSpace) {
    case 1:
        for (uint32_t x = 0; x < width; ++x)
            pixels[x] = opaque(s0[x], s0[x], s0[x]);
        break;
    case 2:
        for (uint32_t x = 0; x < width; ++x)
            pixels[x] = opaque(s0[x], s1[x], s2[x]);
        break;
    case 3:
        for (uint32_t x = 0; x < width; ++x) {
            int r = 0, g = 0, b = 0;
            YCbCr::toRGB(s0[x], s1[x], s2[x], r, g, b);
            pixels[x] = opaque(clampSample(r), clampSample(g), clampSample(b));
        }
        break;
    default:
        for (uint32_t x = 0; x < width; ++x) {
            unsigned c = s0[x], m = s1[x], yellow = s2[x], k = s3[x];
            if (colorSpace == 5) {
                // YCCK: the first three are the inverted inks as YCbCr.
                int r = 0, g = 0, b = 0;
                YCbCr::toRGB(s0[x], s1[x], s2[x], r, g, b);
                c = 255u - clampSample(r);
                m = 255u - clampSample(g);
                yellow = 255u - clampSample(b);
            }
            // Inverted ink, as Adobe's programs write it.
            pixels[x] = opaque(c * k / 255, m * k / 255, yellow * k / 255);
        }
        break;
    }
}

}

std::optional<JpegScans::Layout> JpegScans::layout(uint8_t const* bytes, size_t size, Problem* problem, Reading reading)
{
    try {
        return Walker(bytes, size, Mode::Layout, reading == Reading::Shown).walk();
    } catch (Refusal const& refusal) {
        if (problem)
            *problem = refusal.problem;
        return std::nullopt;
    }
}

std::optional<JpegScans::Layout> JpegScans::frame(uint8_t const* bytes, size_t size)
{
    try {
        return Walker(bytes, size, Mode::Frame, true).walk();
    } catch (Refusal const&) {
        return std::nullopt;
    }
}

std::optional<JpegScans::Problem> JpegScans::check(uint8_t const* bytes, size_t size)
{
    try {
        Walker(bytes, size, Mode::Check, false).walk();
        return std::nullopt;
    } catch (Refusal const& refusal) {
        return refusal.problem;
    }
}

std::optional<JpegScans::Problem> JpegScans::eighth(uint8_t const* bytes, size_t size, int colorSpace, RowSink const& row)
{
    try {
        Walker walker(bytes, size, Mode::Eighth, true);
        auto found = walker.walk();
        auto const& components = walker.components();
        int count = found.components;
        bool expected = (count == 1 && colorSpace == 1) || (count == 3 && (colorSpace == 2 || colorSpace == 3))
            || (count == 4 && (colorSpace == 4 || colorSpace == 5));
        if (!expected)
            refuse(Problem::Unsupported);
        for (int c = 0; c < count; ++c) {
            // libjpeg makes a picture only of whole ratios between the components' samplings.
            if (walker.maxH() % components[size_t(c)].h || walker.maxV() % components[size_t(c)].v)
                refuse(Problem::Unsupported);
            // A component that no scan covers has no coefficients to show.
            if (components[size_t(c)].dc.empty())
                refuse(Problem::Incomplete);
        }
        uint32_t width = (found.width + 7) / 8, height = (found.height + 7) / 8;
        std::vector<uint32_t> pixels(width);
        std::array<std::vector<uint8_t>, 4> samples;
        for (auto& line : samples)
            line.resize(width);
        // Each component's sample for each value a DC coefficient may have: libjpeg's 1 x 1 inverse
        // transform (the coefficient dequantized, divided by eight with rounding, and centred), the
        // bits the refining scans would have added taken as half their most (never a whole level
        // off for the quantizers encoders use).
        std::array<std::vector<uint8_t>, 4> sampleOf;
        for (int c = 0; c < count; ++c) {
            auto const& component = components[size_t(c)];
            int64_t missing = component.dcShift > 0 ? int64_t(1) << (component.dcShift - 1) : 0;
            auto& table = sampleOf[size_t(c)];
            table.resize(65536);
            for (int value = -32768; value < 32768; ++value)
                table[size_t(uint16_t(value))] = clampSample(int(((value + missing) * component.quantizer + 4) >> 3) + 128);
        }
        for (uint32_t y = 0; y < height; ++y) {
            for (int c = 0; c < count; ++c) {
                auto const& component = components[size_t(c)];
                uint32_t blockRow = y * uint32_t(component.v) / uint32_t(walker.maxV());
                int16_t const* dc = component.dc.data() + size_t(blockRow) * component.paddedWide;
                auto& line = samples[size_t(c)];
                // A component sampled less than the most has each block under several pixels.
                uint32_t shared = uint32_t(walker.maxH() / component.h);
                uint8_t const* table = sampleOf[size_t(c)].data();
                auto sample = [&](uint32_t column) { return table[uint16_t(dc[column])]; };
                if (shared == 1) {
                    for (uint32_t x = 0; x < width; ++x)
                        line[x] = sample(x);
                } else {
                    for (uint32_t x = 0; x < width; ++x)
                        line[x] = sample(x / shared);
                }
            }
            samplesToPixels(colorSpace, samples[0].data(), samples[1].data(), samples[2].data(), samples[3].data(), width, pixels.data());
            row(y, pixels.data());
        }
        return std::nullopt;
    } catch (Refusal const& refusal) {
        return refusal.problem;
    }
}

std::optional<JpegScans::Problem> JpegScans::scaled(uint8_t const* bytes, size_t size, int colorSpace, int eighths, Reading reading, RowSink const& row)
{
    if (eighths != 2 && eighths != 4)
        return Problem::Unsupported;
    try {
        int const n = eighths;
        Walker walker(bytes, size, Mode::Scaled, reading == Reading::Shown, n);
        auto found = walker.walk();
        auto& components = walker.components();
        int count = found.components;
        bool expected = (count == 1 && colorSpace == 1) || (count == 3 && (colorSpace == 2 || colorSpace == 3))
            || (count == 4 && (colorSpace == 4 || colorSpace == 5));
        if (!expected)
            refuse(Problem::Unsupported);
        // Each sample of a side x side block: (1/4) sum over the frequencies (u across, v down) of
        // C(u) C(v) F(v, u) Q cos((2x + 1) u pi / 2 side) cos((2y + 1) v pi / 2 side),
        // C(0) = 1/sqrt 2, as libjpeg's scaled inverse transform makes it (the block's detail at the
        // side x side places of the block), plus 128.
        auto basisOf = [](int side) {
            std::vector<float> basis(size_t(side * side));
            for (int x = 0; x < side; ++x) {
                for (int u = 0; u < side; ++u)
                    basis[size_t(x * side + u)] = float((u == 0 ? std::sqrt(0.5) : 1.0) * std::cos((2 * x + 1) * u * M_PI / (2 * side)) / 2);
            }
            return basis;
        };
        // The picture is made a row of MCUs at a time: each component's blocks of the row turned
        // into samples, then the rows of pixels they cover.
        struct Plane {
            std::vector<float> basis;
            std::vector<float> quantization;
            std::vector<uint8_t> strip;
            uint32_t wide { 0 };
            uint32_t rows { 0 };
        };
        std::array<Plane, 4> planes;
        for (int c = 0; c < count; ++c) {
            auto& component = components[size_t(c)];
            if (walker.maxH() % component.h || walker.maxV() % component.v)
                refuse(Problem::Unsupported);
            if (component.dc.empty())
                refuse(Problem::Incomplete);
            int const side = component.keptSide, kept = component.keptCount;
            size_t blocks = size_t(component.paddedWide) * component.paddedHigh;
            if (component.kept.empty())
                component.kept.assign(blocks * size_t(kept), 0);
            auto& plane = planes[size_t(c)];
            plane.basis = basisOf(side);
            plane.quantization.assign(size_t(kept), 0);
            for (int k = 0; k < 64; ++k) {
                if (int slot = component.slotOf[size_t(k)]; slot >= 0)
                    plane.quantization[size_t(slot)] = float(component.quantization[size_t(k)]);
            }
            plane.wide = component.blocksWide * uint32_t(side);
            plane.rows = uint32_t(component.v * side);
            plane.strip.assign(size_t(plane.wide) * plane.rows, 0);
        }
        // Each component's blocks of MCU row `my` into its strip.
        auto makeStrip = [&](int c, uint32_t my) {
            auto& component = components[size_t(c)];
            auto& plane = planes[size_t(c)];
            int const side = component.keptSide, kept = component.keptCount;
            std::vector<float> f(static_cast<size_t>(kept)), across(static_cast<size_t>(side * side));
            std::fill(plane.strip.begin(), plane.strip.end(), uint8_t(128));
            for (int r = 0; r < component.v; ++r) {
                uint32_t by = my * uint32_t(component.v) + uint32_t(r);
                if (by >= component.blocksHigh)
                    break;
                for (uint32_t bx = 0; bx < component.blocksWide; ++bx) {
                    size_t index = size_t(by) * component.paddedWide + bx;
                    int16_t* coefficients = component.kept.data() + index * size_t(kept);
                    coefficients[0] = component.dc[index];
                    for (int i = 0; i < kept; ++i)
                        f[size_t(i)] = float(coefficients[i]) * plane.quantization[size_t(i)];
                    // Across first, for each frequency down; then down.
                    for (int v = 0; v < side; ++v) {
                        for (int x = 0; x < side; ++x) {
                            float sum = 0;
                            for (int u = 0; u < side; ++u)
                                sum += plane.basis[size_t(x * side + u)] * f[size_t(v * side + u)];
                            across[size_t(v * side + x)] = sum;
                        }
                    }
                    for (int y = 0; y < side; ++y) {
                        uint8_t* out = plane.strip.data() + size_t(r * side + y) * plane.wide + bx * uint32_t(side);
                        for (int x = 0; x < side; ++x) {
                            float sum = 0;
                            for (int v = 0; v < side; ++v)
                                sum += plane.basis[size_t(y * side + v)] * across[size_t(v * side + x)];
                            out[x] = clampSample(int(std::lround(sum)) + 128);
                        }
                    }
                }
            }
        };
        uint32_t width = uint32_t((uint64_t(found.width) * uint64_t(n) + 7) / 8), height = uint32_t((uint64_t(found.height) * uint64_t(n) + 7) / 8);
        std::vector<uint32_t> pixels(width);
        std::array<std::vector<uint8_t>, 4> samples;
        for (auto& line : samples)
            line.resize(width);
        uint32_t const mcuRows = uint32_t(walker.maxV() * n);
        for (uint32_t my = 0; uint64_t(my) * mcuRows < height; ++my) {
            for (int c = 0; c < count; ++c)
                makeStrip(c, my);
            uint32_t top = my * mcuRows, bottom = std::min(height, top + mcuRows);
            for (uint32_t y = top; y < bottom; ++y) {
                for (int c = 0; c < count; ++c) {
                    auto const& component = components[size_t(c)];
                    auto const& plane = planes[size_t(c)];
                    // A sample of the component covers (the most sampling x n) / (its sampling x
                    // its side) pixels each way: one, or more where libjpeg would spread it.
                    uint64_t acrossOver = uint64_t(component.h) * uint64_t(component.keptSide), acrossUnder = uint64_t(walker.maxH()) * uint64_t(n);
                    uint64_t downOver = uint64_t(component.v) * uint64_t(component.keptSide), downUnder = uint64_t(walker.maxV()) * uint64_t(n);
                    uint32_t sy = std::min(uint32_t(uint64_t(y - top) * downOver / downUnder), plane.rows - 1);
                    uint8_t const* source = plane.strip.data() + size_t(sy) * plane.wide;
                    auto& line = samples[size_t(c)];
                    for (uint32_t x = 0; x < width; ++x)
                        line[x] = source[std::min(uint32_t(uint64_t(x) * acrossOver / acrossUnder), plane.wide - 1)];
                }
                samplesToPixels(colorSpace, samples[0].data(), samples[1].data(), samples[2].data(), samples[3].data(), width, pixels.data());
                row(y, pixels.data());
            }
        }
        return std::nullopt;
    } catch (Refusal const& refusal) {
        return refusal.problem;
    }
}

uint64_t JpegScans::scaledBytes(Layout const& layout, int eighths)
{
    return eighths <= 2 ? layout.scaledBytes2 : layout.scaledBytes4;
}

bool JpegScans::isExif(uint8_t const* body, size_t length)
{
    return length >= 6 && std::memcmp(body, "Exif\0\0", 6) == 0;
}

std::optional<int> JpegScans::exifOrientation(uint8_t const* body, size_t length)
{
    if (length < 6 + 8 || !isExif(body, length))
        return std::nullopt;
    uint8_t const* tiff = body + 6;
    size_t size = length - 6;
    bool little = tiff[0] == 'I' && tiff[1] == 'I';
    if (!little && !(tiff[0] == 'M' && tiff[1] == 'M'))
        return std::nullopt;
    auto u16 = [&](size_t at) { return little ? uint32_t(tiff[at]) | uint32_t(tiff[at + 1]) << 8 : be16(tiff + at); };
    auto u32 = [&](size_t at) { return little ? u16(at) | u16(at + 2) << 16 : u16(at) << 16 | u16(at + 2); };
    if (u16(2) != 42)
        return std::nullopt;
    size_t directory = u32(4);
    if (directory > size || size - directory < 2)
        return std::nullopt;
    size_t entries = u16(directory);
    for (size_t i = 0; i < entries; ++i) {
        size_t at = directory + 2 + 12 * i;
        if (at > size || size - at < 12)
            return std::nullopt;
        if (u16(at) == 0x0112 && u16(at + 2) == 3 && u32(at + 4) >= 1) {
            uint32_t value = u16(at + 8);
            if (value >= 1 && value <= 8)
                return int(value);
            return std::nullopt;
        }
    }
    return std::nullopt;
}

}
