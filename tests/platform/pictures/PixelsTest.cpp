// The memory of decoded pictures: a large bitmap's memory, once freed, is kept a moment for the next
// bitmap of about its size, within a bound, and given back when none takes it; a picture decoded into
// the memory another picture held shows its own pixels and nothing of the other's, whatever its kind.
#include "PictureTestSupport.h"

#include <support/JpegWriter.h>
#include <pictures/KeptDecodes.h>
#include <pictures/PictureDecoder.h>
#include <pictures/Pixels.h>

#include <chrono>
#include <cstring>
#include <thread>

using Pictures::PictureDecoder;
using Pictures::Pixels;

namespace {

constexpr size_t MB = 1024 * 1024;

class PixelsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Nothing of another test's pictures is kept, nor still being written.
        Pictures::KeptDecodes::waitForKeptPictures();
        Pixels::releaseRecycled();
    }
    void TearDown() override
    {
        Pixels::setRecycledFor(2);
        Pixels::releaseRecycled();
    }
};

TEST_F(PixelsTest, AFreedLargeBitmapsMemoryServesTheNextOfAboutItsSize)
{
    auto* first = Pixels::allocate(20 * MB);
    ASSERT_TRUE(first);
    std::memset(first, 0xab, 20 * MB);
    Pixels::release(first);
    EXPECT_EQ(Pixels::recycledBytes(), 20 * MB);

    // A much smaller bitmap leaves it be (it would hold the rest unused); one of about its size
    // takes it.
    auto* small = Pixels::allocate(4 * MB);
    ASSERT_TRUE(small);
    EXPECT_NE(small, first);
    auto* again = Pixels::allocate(19 * MB);
    EXPECT_EQ(again, first);
    EXPECT_EQ(Pixels::recycledBytes(), 0u);
    // So does a picture's, when the picture goes.
    auto picture = Pixels::adopt(again, 2000, 2000, 8000);
    ASSERT_TRUE(picture);
    picture.reset();
    EXPECT_EQ(Pixels::recycledBytes(), 20 * MB);

    // A bitmap under a megabyte is the heap's, and freed as any block is.
    auto* tiny = Pixels::allocate(1000);
    ASSERT_TRUE(tiny);
    Pixels::release(tiny);
    Pixels::release(small);
    EXPECT_EQ(Pixels::recycledBytes(), 24 * MB);
    Pixels::releaseRecycled();
    EXPECT_EQ(Pixels::recycledBytes(), 0u);
}

TEST_F(PixelsTest, WhatIsKeptStaysWithinItsBoundAndGoesWhenNoBitmapTakesIt)
{
    // The oldest goes first beyond 64 MB; a block larger than that is never kept.
    unsigned char* blocks[3];
    for (auto& block : blocks)
        block = Pixels::allocate(30 * MB);
    for (auto* block : blocks)
        Pixels::release(block);
    EXPECT_EQ(Pixels::recycledBytes(), 60 * MB);
    // The newest two are kept.
    auto* newest = Pixels::allocate(30 * MB);
    EXPECT_TRUE(newest == blocks[1] || newest == blocks[2]);
    Pixels::release(newest);
    Pixels::release(Pixels::allocate(80 * MB));
    EXPECT_EQ(Pixels::recycledBytes(), 60 * MB);

    // Kept for no time: given back at once.
    Pixels::setRecycledFor(0);
    EXPECT_EQ(Pixels::recycledBytes(), 0u);
    Pixels::release(Pixels::allocate(10 * MB));
    EXPECT_EQ(Pixels::recycledBytes(), 0u);

    // Kept a moment: given back once that has passed with no bitmap taking it.
    Pixels::setRecycledFor(0.05);
    Pixels::release(Pixels::allocate(10 * MB));
    EXPECT_EQ(Pixels::recycledBytes(), 10 * MB);
    while (Pixels::recycledBytes() != 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// A fresh photo-sized block has its pages made beside the writer: what the writer wrote stays,
// wherever the pages were made first, and a block released while its pages are being made (at once,
// or half written) goes without waiting for the rest, another block then taking its turn.
TEST_F(PixelsTest, AFreshBlocksPagesAreMadeBesideItsWriterWithoutChangingIt)
{
    Pixels::setRecycledFor(0);
    for (int round = 0; round < 6; ++round) {
        size_t size = (24 + 8 * size_t(round % 3)) * MB;
        auto* block = Pixels::allocate(size);
        ASSERT_TRUE(block);
        if (round % 2 == 1) {
            // Given back at once, and half written.
            Pixels::release(block);
            block = Pixels::allocate(size);
            ASSERT_TRUE(block);
            std::memset(block, 0x5a, size / 2);
            Pixels::release(block);
            continue;
        }
        // Written a row at a time from the start, as a decoder writes, each row its own value.
        constexpr size_t Row = 16384;
        for (size_t at = 0; at + Row <= size; at += Row)
            std::memset(block + at, int((at / Row) % 251), Row);
        size_t wrong = 0;
        for (size_t at = 0; at + Row <= size; at += Row)
            wrong += block[at] != (at / Row) % 251 || block[at + Row - 1] != (at / Row) % 251;
        EXPECT_EQ(wrong, 0u);
        Pixels::release(block);
    }
    EXPECT_EQ(Pixels::recycledBytes(), 0u);
}

// A decoder that left a pixel unwritten would show the picture that held the memory before.
TEST_F(PixelsTest, APictureDecodedIntoAFreedPicturesMemoryShowsOnlyItsOwnPixels)
{
    int const width = 1200, height = 900;
    auto white = PictureTest::flat(255, 255, 255), black = PictureTest::flat(0, 0, 0);
    TestSupport::JpegKind baseline, progressive;
    progressive.progressive = true;
    struct Case {
        char const* what;
        std::function<Foundation::Data(std::function<uint8_t(int, int, int)> const&)> make;
    };
    std::vector<Case> cases {
        { "a JPEG", [&](auto const& sample) { return TestSupport::jpeg(baseline, width, height, sample); } },
        { "a progressive JPEG", [&](auto const& sample) { return TestSupport::jpeg(progressive, width, height, sample); } },
        { "a PNG", [&](auto const& sample) { return PictureTest::rgbPng(width, height, sample); } },
        { "an interlaced PNG", [&](auto const& sample) { return PictureTest::rgbPng(width, height, sample, 8, true); } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        Pixels::releaseRecycled();
        auto before = PictureDecoder::decode(c.make(white));
        ASSERT_TRUE(before);
        ASSERT_EQ(before.pixels->width(), width);
        before = {};
        ASSERT_GT(Pixels::recycledBytes(), 0u);
        auto after = PictureDecoder::decode(c.make(black));
        ASSERT_TRUE(after);
        // The white picture's memory is the black one's.
        EXPECT_EQ(Pixels::recycledBytes(), 0u);
        int lighter = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                uint32_t pixel = after.pixels->at(x, y);
                lighter += (pixel & 0xff) > 8 || (pixel >> 8 & 0xff) > 8 || (pixel >> 16 & 0xff) > 8;
            }
        }
        EXPECT_EQ(lighter, 0);
    }
}

}
