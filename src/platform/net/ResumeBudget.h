#pragma once

#include <cstdint>
#include <limits>

namespace Net {

// What one resumable transfer may spend, in all, on getting its file: retries after failed
// attempts and body bytes received. Progress never refills it, so a server that breaks every
// stream, or answers every resume with the whole file again, ends the transfer after a bounded
// number of attempts and bytes instead of keeping it going for as long as it likes.
class ResumeBudget {
public:
    static constexpr int MaximumRetries = 8;

    // `sizeCap` is the largest file the transfer may bring (0 when it has none).
    explicit ResumeBudget(uint64_t sizeCap = 0, int maximumRetries = MaximumRetries)
        : m_sizeCap(sizeCap)
        , m_maximumRetries(maximumRetries)
    {
    }

    // A response told the whole file's size. The bytes allowed in all are twice the smallest size
    // told (or twice the cap while none was told).
    void noteWholeSize(uint64_t size)
    {
        if (size < m_wholeSize)
            m_wholeSize = size;
    }
    // Counts received body bytes; false (and nothing counted) when they would take the bytes
    // received in all past the allowance.
    bool receive(uint64_t bytes)
    {
        if (m_received > allowance() || bytes > allowance() - m_received)
            return false;
        m_received += bytes;
        return true;
    }
    // Takes one retry for a failed attempt; false when none is left.
    bool takeRetry()
    {
        if (m_retries >= m_maximumRetries)
            return false;
        ++m_retries;
        return true;
    }

    int retries() const { return m_retries; }
    uint64_t received() const { return m_received; }
    uint64_t allowance() const
    {
        uint64_t size = m_wholeSize;
        if (m_sizeCap > 0 && m_sizeCap < size)
            size = m_sizeCap;
        if (size == Unknown)
            return Unknown;
        return size > Unknown / 2 ? Unknown : 2 * size;
    }

private:
    static constexpr uint64_t Unknown = std::numeric_limits<uint64_t>::max();

    uint64_t m_sizeCap { 0 };
    int m_maximumRetries { MaximumRetries };
    uint64_t m_wholeSize { Unknown };
    int m_retries { 0 };
    uint64_t m_received { 0 };
};

}
