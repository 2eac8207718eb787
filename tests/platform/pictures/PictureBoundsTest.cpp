// What a picture costs to check and decode does not depend on its kind, and a JPEG is judged by its
// data: every colour space and coding libjpeg reads shows its colours; a JPEG whose scans' data was
// cut, changed or falls short of its frame is refused by the check (which decodes every scan's data
// and keeps no coefficient) and by the decode; a JPEG in several scans too costly to decode whole
// comes at an eighth from its DC coefficients, or not at all at its own size; a PNG with more rows
// of data than the bound is refused before any is inflated.
#include "PictureTestSupport.h"

#include <support/PictureFixtures.h>
#include <pictures/PictureDecoder.h>

#include <array>
#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <vector>

using Pictures::PictureDecoder;
using PictureTest::jpeg;
using PictureTest::JpegKind;
using Error = Pictures::PictureDecoder::Error;

namespace {

// Grain over a few bands: plenty of data in every scan.
uint8_t grainy(int x, int y, int c)
{
    uint32_t h = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u ^ uint32_t(c) * 83492791u;
    return uint8_t(((x / 40 + y / 30 + c) % 2 ? 180 : 60) + int(h % 41) - 20);
}

// Where each scan's header starts.
std::vector<size_t> scanStarts(Foundation::Data const& bytes)
{
    std::vector<size_t> starts;
    for (size_t i = 2; i + 1 < bytes.size(); ++i) {
        if (bytes[i] == 0xff && bytes[i + 1] == 0xda)
            starts.push_back(i);
    }
    return starts;
}

Foundation::Data cutWithEnd(Foundation::Data bytes, size_t at)
{
    bytes.resize(at);
    bytes.insert(bytes.end(), { 0xff, 0xd9 });
    return bytes;
}

// Random bytes over a stretch of the first scan's data, none of them a marker.
Foundation::Data scrambled(Foundation::Data bytes, size_t from, size_t count)
{
    std::mt19937 random(7);
    for (size_t i = from; i < from + count && i < bytes.size(); ++i)
        bytes[i] = uint8_t(random() % 0xff);
    return bytes;
}

PictureDecoder::Options box(int width, int height)
{
    PictureDecoder::Options options;
    options.maxPixelWidth = width;
    options.maxPixelHeight = height;
    return options;
}

PictureTest::Colour colourAt(Pictures::PixelsRef const& pixels, int x, int y) { return PictureTest::colourAt(*pixels, x, y); }

void expectColour(PictureTest::Colour const& seen, int r, int g, int b, int tolerance, std::string const& what)
{
    EXPECT_NEAR(seen.red * 255, r, tolerance) << what;
    EXPECT_NEAR(seen.green * 255, g, tolerance) << what;
    EXPECT_NEAR(seen.blue * 255, b, tolerance) << what;
}

}

TEST(PictureBoundsTest, AJpegWhoseScansAreCutChangedOrShortOfItsFrameIsRefused)
{
    JpegKind baseline, progressive, restarts;
    progressive.progressive = true;
    restarts.restartRows = 2;
    auto plain = jpeg(baseline, 640, 480, grainy);
    auto steps = jpeg(progressive, 640, 480, grainy);
    auto intervals = jpeg(restarts, 640, 480, grainy);
    auto scans = scanStarts(steps);
    ASSERT_GE(scans.size(), 6u);
    auto firstData = scanStarts(plain).front() + 14;
    ASSERT_GT(steps.size(), scans.back() + 3200);

    // Restart markers numbered out of order: the second and third swapped.
    auto swapped = intervals;
    std::vector<size_t> restartsAt;
    for (size_t i = scanStarts(swapped).front(); i + 1 < swapped.size(); ++i) {
        if (swapped[i] == 0xff && swapped[i + 1] >= 0xd0 && swapped[i + 1] <= 0xd7)
            restartsAt.push_back(i + 1);
    }
    ASSERT_GE(restartsAt.size(), 3u);
    std::swap(swapped[restartsAt[1]], swapped[restartsAt[2]]);

    // A small picture whose frame says it is much larger.
    auto small = jpeg(baseline, 100, 100, grainy);
    auto lying = small;
    for (size_t i = 2; i + 9 < lying.size(); ++i) {
        if (lying[i] == 0xff && lying[i + 1] == 0xc0) {
            lying[i + 5] = lying[i + 7] = 6000 >> 8;
            lying[i + 6] = lying[i + 8] = 6000 & 0xff;
            break;
        }
    }

    struct Case {
        char const* what;
        Foundation::Data bytes;
        std::optional<Error> error;
    };
    std::vector<Case> cases = {
        { "a whole baseline JPEG", plain, std::nullopt },
        { "a whole progressive JPEG", steps, std::nullopt },
        { "a whole JPEG with restart markers", intervals, std::nullopt },
        { "cut at two thirds, an end marker after it", cutWithEnd(plain, plain.size() * 2 / 3), Error::Incomplete },
        { "a progressive one cut in half, an end marker after it", cutWithEnd(steps, steps.size() / 2), Error::Incomplete },
        { "a progressive one without its last scans", cutWithEnd(steps, scans[scans.size() - 2]), Error::Incomplete },
        { "random bytes in its scan", scrambled(plain, firstData + 3000, 200), Error::Undecodable },
        { "random bytes in a progressive scan", scrambled(steps, scans.back() + 3000, 200), Error::Undecodable },
        { "restart markers out of order", swapped, Error::Undecodable },
        { "a frame of 6000 x 6000 over 100 x 100 of data", lying, Error::Incomplete },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PictureDecoder::check(c.bytes), c.error);
        // libjpeg's own decode finds the same, at the picture's size and made smaller.
        auto whole = PictureDecoder::decode(c.bytes);
        auto fitted = PictureDecoder::decode(c.bytes, box(300, 300));
        EXPECT_EQ(bool(whole), !c.error);
        EXPECT_EQ(bool(fitted), !c.error);
    }
}

TEST(PictureBoundsTest, EveryColourSpaceAndCodingShowsItsColours)
{
    struct Case {
        char const* what;
        JpegKind kind;
        std::array<uint8_t, 4> stored;
        std::array<int, 3> shown;
    };
    // Inks are stored inverted (Adobe's way): no black ink is 255, and colour shows as its inverse.
    std::vector<Case> cases = {
        { "grey", { JCS_GRAYSCALE, JCS_GRAYSCALE }, { 90, 0, 0, 0 }, { 90, 90, 90 } },
        { "YCbCr 4:2:0", { JCS_RGB, JCS_YCbCr }, { 200, 120, 40, 0 }, { 200, 120, 40 } },
        { "YCbCr 4:4:4", { JCS_RGB, JCS_YCbCr, false, 0, 1, 1 }, { 30, 160, 220, 0 }, { 30, 160, 220 } },
        { "RGB", { JCS_RGB, JCS_RGB, false, 0, 1, 1 }, { 10, 200, 90, 0 }, { 10, 200, 90 } },
        { "CMYK", { JCS_CMYK, JCS_CMYK, false, 0, 1, 1 }, { 200, 100, 50, 255 }, { 200, 100, 50 } },
        { "CMYK with black ink", { JCS_CMYK, JCS_CMYK, false, 0, 1, 1 }, { 200, 100, 50, 128 }, { 100, 50, 25 } },
        { "YCCK", { JCS_CMYK, JCS_YCCK, false, 0, 1, 1 }, { 60, 180, 240, 255 }, { 60, 180, 240 } },
    };
    for (auto c : cases) {
        for (bool progressive : { false, true }) {
            c.kind.progressive = progressive;
            std::string what = std::string(c.what) + (progressive ? ", progressive" : "");
            SCOPED_TRACE(what);
            auto bytes = jpeg(c.kind, 200, 120, [&](int, int, int component) { return c.stored[size_t(component)]; });
            EXPECT_EQ(PictureDecoder::check(bytes), std::nullopt);
            // At its own size, scaled by libjpeg (1/2), and at an eighth (from the DC coefficients
            // alone, for a progressive one).
            for (auto const& [width, height] : { std::pair { 0, 0 }, std::pair { 100, 60 }, std::pair { 25, 15 } }) {
                auto decoded = PictureDecoder::decode(bytes, box(width, height));
                ASSERT_TRUE(decoded) << width;
                EXPECT_EQ(decoded.pixels->width(), width ? width : 200);
                expectColour(colourAt(decoded.pixels, decoded.pixels->width() / 2, decoded.pixels->height() / 2), c.shown[0],
                    c.shown[1], c.shown[2], 3, what + " at " + std::to_string(width));
            }
        }
    }
}

TEST(PictureBoundsTest, AJpegTooCostlyToDecodeWholeComesAtAnEighthOrNotAtAll)
{
    // 4100 x 4100 pixels of four inks in several scans: libjpeg would keep 135 MB of coefficients.
    auto costly = TestSupport::flatProgressiveJpeg(4100, 4100, { 200, 100, 50, 255 });
    ASSERT_LT(costly.size(), 1u << 20);
    EXPECT_EQ(PictureDecoder::check(costly), std::nullopt);
    auto shown = PictureDecoder::decode(costly, box(1400, 1400));
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown.pixels->width(), 513);
    EXPECT_EQ(shown.pixels->height(), 513);
    expectColour(colourAt(shown.pixels, 256, 256), 200, 100, 50, 1, "an eighth");
    auto small = PictureDecoder::decode(costly, box(64, 64));
    ASSERT_TRUE(small);
    EXPECT_EQ(small.pixels->width(), 64);
    EXPECT_EQ(PictureDecoder::decode(costly).error, Error::TooLargeToDecode);

    // A picture cheap to decode whole is not made an eighth: a 1000 x 1000 one of the same kind.
    auto cheap = TestSupport::flatProgressiveJpeg(1000, 1000, { 200, 100, 50, 255 });
    auto full = PictureDecoder::decode(cheap, box(600, 600));
    ASSERT_TRUE(full);
    EXPECT_EQ(full.pixels->width(), 600);

    // Each scan is a pass over the picture: more than the bound of them is refused unread.
    auto manyScans = TestSupport::flatProgressiveJpeg(64, 64, { 10, 20, 30 }, 30);
    EXPECT_EQ(PictureDecoder::check(manyScans), Error::TooLargeToDecode);
    EXPECT_EQ(PictureDecoder::decode(manyScans, box(32, 32)).error, Error::TooLargeToDecode);
    EXPECT_EQ(PictureDecoder::check(TestSupport::flatProgressiveJpeg(64, 64, { 10, 20, 30 }, 20)), std::nullopt);
}

// Views ask at two pixels a point; a picture in several scans whose eighth gives at least one pixel
// a point is shown from its DC scans alone, where decoding every scan would cost ten times as much.
TEST(PictureBoundsTest, AJpegInSeveralScansWhoseEighthGivesHalfTheBoxComesAtThatEighth)
{
    // Four inks, as the fixture writes them: (200, 100, 50) in RGB.
    auto progressive = TestSupport::flatProgressiveJpeg(3200, 2400, { 200, 100, 50, 255 });
    auto baseline = jpeg({}, 3200, 2400, PictureTest::flat(200, 100, 50));
    struct Case {
        char const* what;
        Foundation::Data const& bytes;
        int box;
        int width;
        int height;
    };
    for (auto const& c : std::vector<Case> {
             { "progressive, eighth of 400 for a box of 700", progressive, 700, 400, 300 },
             { "progressive, eighth of 400 for a box of 800", progressive, 800, 400, 300 },
             { "progressive, eighth of 400 for a box of 900", progressive, 900, 900, 675 },
             { "baseline, in one scan", baseline, 700, 700, 525 },
         }) {
        auto shown = PictureDecoder::decode(c.bytes, box(c.box, c.box));
        ASSERT_TRUE(shown) << c.what;
        EXPECT_EQ(shown.pixels->width(), c.width) << c.what;
        EXPECT_EQ(shown.pixels->height(), c.height) << c.what;
        expectColour(colourAt(shown.pixels, c.width / 2, c.height / 2), 200, 100, 50, 2, c.what);
    }
}

TEST(PictureBoundsTest, APngWithMoreRowsOfDataThanTheBoundIsRefusedBeforeInflatingThem)
{
    // 16-bit RGB: six bytes a pixel. At 6300 x 6300 that is 238 MB of rows (an 8-bit picture of the
    // same size, 119 MB); at 5000 x 5000, 150 MB, within the bound (and then found to lack its rows).
    EXPECT_EQ(PictureDecoder::check(TestSupport::pngDeclaring(6300, 6300, 16)), Error::TooLargeToDecode);
    EXPECT_EQ(PictureDecoder::decode(TestSupport::pngDeclaring(6300, 6300, 16), box(100, 100)).error, Error::TooLargeToDecode);
    EXPECT_NE(PictureDecoder::decode(TestSupport::pngDeclaring(5000, 5000, 16), box(100, 100)).error, Error::TooLargeToDecode);
    EXPECT_NE(PictureDecoder::check(TestSupport::pngDeclaring(6300, 6300, 8)), Error::TooLargeToDecode);
}
