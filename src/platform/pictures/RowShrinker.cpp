#include "RowShrinker.h"

#include "Pixels.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Pictures {

namespace {

constexpr int WeightBits = 14;
constexpr int32_t WholeWeight = 1 << WeightBits;
// The row made narrow keeps 7 bits below a level: at most 255 x 128, within a signed 16-bit lane.
constexpr int AcrossShift = WeightBits - 7;
constexpr int SumShift = 7 + WeightBits;

// The pixels of the larger picture one pixel of the smaller one may reach over, along a side.
uint64_t tapsAlong(uint64_t source, uint64_t result)
{
    return (source + result - 1) / result + 1;
}

}

bool RowShrinker::suits(uint32_t sourceWidth, uint32_t sourceHeight, int width, int height)
{
    return width > 0 && height > 0 && width <= 65535 && height <= 65535 && sourceWidth >= uint32_t(width) && sourceHeight >= uint32_t(height)
        && tapsAlong(sourceWidth, uint64_t(width)) <= uint64_t(MaximumTaps) && tapsAlong(sourceHeight, uint64_t(height)) <= uint64_t(MaximumTaps);
}

RowShrinker::~RowShrinker()
{
    Pixels::release(m_pixels);
}

bool RowShrinker::start(uint32_t sourceWidth, uint32_t sourceHeight, int width, int height)
{
    if (!suits(sourceWidth, sourceHeight, width, height))
        return false;
    m_sourceWidth = sourceWidth;
    m_sourceHeight = sourceHeight;
    m_width = uint32_t(width);
    m_height = uint32_t(height);
    m_stride = Pixels::strideFor(width);
    if (m_stride <= 0)
        return false;
    // Column c covers [c x sourceWidth, (c + 1) x sourceWidth) in units of 1/width of a source
    // pixel, pixel x covers [x x width, (x + 1) x width); each pixel's weight is the part it
    // covers, and the weights of a column are made from their running total, so that they add up
    // to exactly WholeWeight whatever the rounding.
    uint64_t const unit = m_width, column = m_sourceWidth;
    int taps = int(tapsAlong(m_sourceWidth, m_width));
    m_taps = taps + taps % 2;
    try {
        m_first.assign(m_width, 0);
        m_pairsOf.assign(m_width, 0);
        m_weights.assign(size_t(m_width) * size_t(m_taps) * 4, 0);
        m_row.assign(size_t(m_sourceWidth) + size_t(m_taps) + 2, 0);
        m_acrossStride = size_t(m_width) * 4 + 8;
        m_ringRows = uint32_t(tapsAlong(m_sourceHeight, m_height)) + 1;
        m_across.assign(m_acrossStride * m_ringRows, 0);
        m_zeroRow.assign(m_acrossStride, 0);
        m_firstDown.assign(m_height, 0);
        m_tapsDown.assign(m_height, 0);
        m_weightsDown.assign(size_t(m_height) * MaximumTaps, 0);
    } catch (std::bad_alloc const&) {
        return false;
    }
    for (uint32_t c = 0; c < m_width; ++c) {
        uint64_t left = uint64_t(c) * column, right = left + column;
        uint32_t first = uint32_t(left / unit);
        m_first[c] = first;
        uint64_t total = 0;
        int32_t given = 0;
        for (int t = 0; t < m_taps; ++t) {
            uint64_t from = uint64_t(first + uint32_t(t)) * unit, to = from + unit;
            uint64_t covered = to <= left || from >= right ? 0 : std::min(to, right) - std::max(from, left);
            total += covered;
            if (covered)
                m_pairsOf[c] = uint8_t(t / 2 + 1);
            int32_t upTo = int32_t((total << WeightBits) / column);
            int16_t weight = int16_t(upTo - given);
            given = upTo;
            // Stored for the pair the tap is in, once for each channel: [w0 w1 w0 w1 w0 w1 w0 w1].
            int16_t* pair = &m_weights[(size_t(c) * size_t(m_taps) + size_t(t - t % 2)) * 4];
            for (int channel = 0; channel < 4; ++channel)
                pair[2 * channel + t % 2] = weight;
        }
    }
    // Down the same way: row r covers [r x sourceHeight, (r + 1) x sourceHeight) in units of
    // 1/height of a source row.
    for (uint32_t r = 0; r < m_height; ++r) {
        uint64_t top = uint64_t(r) * m_sourceHeight, bottom = top + m_sourceHeight;
        uint32_t first = uint32_t(top / m_height);
        m_firstDown[r] = first;
        uint64_t total = 0;
        int32_t given = 0;
        int taps = 0;
        for (int t = 0; t < MaximumTaps && first + uint32_t(t) < m_sourceHeight; ++t) {
            uint64_t from = uint64_t(first + uint32_t(t)) * m_height, to = from + m_height;
            if (from >= bottom)
                break;
            total += std::min(to, bottom) - std::max(from, top);
            int32_t upTo = int32_t((total << WeightBits) / m_sourceHeight);
            m_weightsDown[size_t(r) * MaximumTaps + size_t(t)] = int16_t(upTo - given);
            given = upTo;
            taps = t + 1;
        }
        m_tapsDown[r] = uint8_t(taps);
    }
    m_pixels = Pixels::allocate(size_t(m_stride) * size_t(m_height));
    return m_pixels != nullptr;
}

void RowShrinker::addRow(uint32_t y)
{
    if (y >= m_sourceHeight || !m_pixels)
        return;
    // Across: each column's pixels weighed, two at a time, into the row's place in the ring.
    uint32_t const* pixels = m_row.data();
    int16_t* across = m_across.data() + size_t(y % m_ringRows) * m_acrossStride;
    int16_t const* weights = m_weights.data();
    int const pairs = m_taps / 2;
#if defined(__SSE2__)
    // Locals, as a store through an __m128i pointer may alias anything, members included.
    uint32_t const* first = m_first.data();
    uint32_t const width = m_width;
    __m128i const zero = _mm_setzero_si128();
    __m128i const half = _mm_set1_epi32(1 << (AcrossShift - 1));
    auto weighed = [&](uint32_t const* from, int16_t const* weight) {
        __m128i two = _mm_loadl_epi64(reinterpret_cast<__m128i const*>(from));
        __m128i wide = _mm_unpacklo_epi8(_mm_unpacklo_epi8(two, _mm_srli_si128(two, 4)), zero);
        return _mm_madd_epi16(wide, _mm_loadu_si128(reinterpret_cast<__m128i const*>(weight)));
    };
    auto store = [&](uint32_t c, __m128i sum) {
        __m128i narrow = _mm_srai_epi32(_mm_add_epi32(sum, half), AcrossShift);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(across + size_t(c) * 4), _mm_packs_epi32(narrow, narrow));
    };
    // Two columns at a time: each one's first two pixels in one register, interleaved by channel,
    // weighed by one multiply-add each, and both stored at once.
    auto firstPairs = [&](uint32_t c) {
        __m128i a = _mm_loadl_epi64(reinterpret_cast<__m128i const*>(pixels + first[c]));
        __m128i b = _mm_loadl_epi64(reinterpret_cast<__m128i const*>(pixels + first[c + 1]));
        // [a0 a1 b0 b1] as [a0 b0 a1 b1], then the bytes of a0 with a1 and of b0 with b1.
        __m128i both = _mm_shuffle_epi32(_mm_unpacklo_epi64(a, b), _MM_SHUFFLE(3, 1, 2, 0));
        __m128i interleaved = _mm_unpacklo_epi8(both, _mm_srli_si128(both, 8));
        return std::pair { _mm_unpacklo_epi8(interleaved, zero), _mm_unpackhi_epi8(interleaved, zero) };
    };
    auto storeTwo = [&](uint32_t c, __m128i sumA, __m128i sumB) {
        __m128i narrowA = _mm_srai_epi32(_mm_add_epi32(sumA, half), AcrossShift);
        __m128i narrowB = _mm_srai_epi32(_mm_add_epi32(sumB, half), AcrossShift);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(across + size_t(c) * 4), _mm_packs_epi32(narrowA, narrowB));
    };
    // A picture made smaller by less than half (what follows libjpeg's eighths) has two or four
    // taps a column.
    if (pairs == 1) {
        uint32_t c = 0;
        for (; c + 1 < width; c += 2) {
            auto [a, b] = firstPairs(c);
            __m128i wa = _mm_loadu_si128(reinterpret_cast<__m128i const*>(weights + size_t(c) * 8));
            __m128i wb = _mm_loadu_si128(reinterpret_cast<__m128i const*>(weights + size_t(c + 1) * 8));
            storeTwo(c, _mm_madd_epi16(a, wa), _mm_madd_epi16(b, wb));
        }
        for (; c < width; ++c)
            store(c, weighed(pixels + first[c], weights + size_t(c) * 8));
    } else if (pairs == 2) {
        // Most columns of a picture made a little smaller reach over two pixels, a few over three.
        uint8_t const* pairsOf = m_pairsOf.data();
        uint32_t c = 0;
        for (; c + 1 < width; c += 2) {
            auto [a, b] = firstPairs(c);
            int16_t const* weightA = weights + size_t(c) * 16;
            int16_t const* weightB = weightA + 16;
            __m128i sumA = _mm_madd_epi16(a, _mm_loadu_si128(reinterpret_cast<__m128i const*>(weightA)));
            __m128i sumB = _mm_madd_epi16(b, _mm_loadu_si128(reinterpret_cast<__m128i const*>(weightB)));
            if (pairsOf[c] > 1)
                sumA = _mm_add_epi32(sumA, weighed(pixels + first[c] + 2, weightA + 8));
            if (pairsOf[c + 1] > 1)
                sumB = _mm_add_epi32(sumB, weighed(pixels + first[c + 1] + 2, weightB + 8));
            storeTwo(c, sumA, sumB);
        }
        for (; c < width; ++c) {
            uint32_t const* from = pixels + first[c];
            int16_t const* weight = weights + size_t(c) * 16;
            __m128i sum = weighed(from, weight);
            if (pairsOf[c] > 1)
                sum = _mm_add_epi32(sum, weighed(from + 2, weight + 8));
            store(c, sum);
        }
    } else {
        for (uint32_t c = 0; c < width; ++c) {
            uint32_t const* from = pixels + first[c];
            int16_t const* weight = weights + size_t(c) * size_t(pairs) * 8;
            __m128i sum = _mm_setzero_si128();
            for (int p = 0; p < pairs; ++p, from += 2, weight += 8)
                sum = _mm_add_epi32(sum, weighed(from, weight));
            store(c, sum);
        }
    }
#else
    for (uint32_t c = 0; c < m_width; ++c) {
        uint32_t const* from = pixels + m_first[c];
        int16_t const* weight = weights + size_t(c) * size_t(m_taps) * 4;
        int32_t sum[4] = { 0, 0, 0, 0 };
        for (int t = 0; t < m_taps; ++t) {
            int32_t w = weight[(t - t % 2) * 4 + t % 2];
            uint32_t p = from[t];
            for (int channel = 0; channel < 4; ++channel)
                sum[channel] += int32_t((p >> (8 * channel)) & 0xff) * w;
        }
        for (int channel = 0; channel < 4; ++channel)
            across[size_t(c) * 4 + size_t(channel)] = int16_t((sum[channel] + (1 << (AcrossShift - 1))) >> AcrossShift);
    }
#endif

    if (y + 1 > m_received)
        m_received = y + 1;
    // Down: each row of the result is made once the last row it covers has come, from the rows of
    // the ring it covers.
    while (m_flushed < m_height && m_firstDown[m_flushed] + uint32_t(m_tapsDown[m_flushed]) <= m_received)
        flush(m_flushed++);
}

void RowShrinker::flush(uint32_t r)
{
    auto* out = m_pixels + size_t(r) * size_t(m_stride);
    size_t const n = size_t(m_width) * 4;
    uint32_t const first = m_firstDown[r];
    int const taps = m_tapsDown[r];
    int16_t const* weights = &m_weightsDown[size_t(r) * MaximumTaps];
    // A row that never came (a picture cut short) counts as nothing.
    int16_t const* rows[MaximumTaps + 1];
    for (int t = 0; t < taps; ++t) {
        uint32_t y = first + uint32_t(t);
        rows[t] = y < m_received ? m_across.data() + size_t(y % m_ringRows) * m_acrossStride : m_zeroRow.data();
    }
    rows[taps] = m_zeroRow.data();
    constexpr int32_t half = 1 << (SumShift - 1);
    size_t i = 0;
#if defined(__SSE2__)
    // Two rows at a time: their values interleaved, weighed by one multiply-add.
    __m128i const rounding = _mm_set1_epi32(half);
    __m128i pairWeights[(MaximumTaps + 1) / 2];
    for (int t = 0; t < taps; t += 2) {
        int16_t wa = weights[t], wb = t + 1 < taps ? weights[t + 1] : 0;
        pairWeights[t / 2] = _mm_set_epi16(wb, wa, wb, wa, wb, wa, wb, wa);
    }
    int const pairs = (taps + 1) / 2;
    for (; i + 8 <= n; i += 8) {
        __m128i low = _mm_setzero_si128(), high = _mm_setzero_si128();
        for (int p = 0; p < pairs; ++p) {
            __m128i a = _mm_loadu_si128(reinterpret_cast<__m128i const*>(rows[2 * p] + i));
            __m128i b = _mm_loadu_si128(reinterpret_cast<__m128i const*>(rows[2 * p + 1] + i));
            low = _mm_add_epi32(low, _mm_madd_epi16(_mm_unpacklo_epi16(a, b), pairWeights[p]));
            high = _mm_add_epi32(high, _mm_madd_epi16(_mm_unpackhi_epi16(a, b), pairWeights[p]));
        }
        low = _mm_srai_epi32(_mm_add_epi32(low, rounding), SumShift);
        high = _mm_srai_epi32(_mm_add_epi32(high, rounding), SumShift);
        __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(low, high), _mm_setzero_si128());
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), bytes);
    }
#endif
    for (; i < n; ++i) {
        int32_t sum = 0;
        for (int t = 0; t < taps; ++t)
            sum += int32_t(rows[t][i]) * weights[t];
        out[i] = static_cast<unsigned char>(std::clamp((sum + half) >> SumShift, 0, 255));
    }
}

unsigned char* RowShrinker::finish()
{
    if (!m_pixels)
        return nullptr;
    while (m_flushed < m_height)
        flush(m_flushed++);
    return std::exchange(m_pixels, nullptr);
}

}
