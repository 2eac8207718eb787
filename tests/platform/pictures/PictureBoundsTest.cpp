// What a picture costs to check and decode does not depend on its kind, and a JPEG is judged by its
// data: every colour space and coding libjpeg reads shows its colours; a JPEG whose scans' data was
// cut, changed or falls short of its frame is refused by the check (which decodes every scan's data
// and keeps no coefficient) and by the decode; a JPEG in several scans too costly to decode whole
// comes at an eighth from its DC coefficients, or not at all at its own size; a PNG with more rows
// of data than the bound is refused before any is inflated.
#include "PictureTestSupport.h"

#include <support/PictureFixtures.h>
#include <pictures/JpegScans.h>
#include <pictures/PictureDecoder.h>

#include <jerror.h>

#include <array>
#include <cmath>
#include <algorithm>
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

// A small picture whose frame says it is much larger.
Foundation::Data framedAs(Foundation::Data bytes, uint16_t side)
{
    for (size_t i = 2; i + 9 < bytes.size(); ++i) {
        uint8_t marker = bytes[i + 1];
        if (bytes[i] == 0xff && marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc) {
            bytes[i + 5] = bytes[i + 7] = uint8_t(side >> 8);
            bytes[i + 6] = bytes[i + 8] = uint8_t(side);
            return bytes;
        }
    }
    ADD_FAILURE() << "no frame";
    return bytes;
}

// Bytes no segment holds, before the first quantization table (some writers leave such).
Foundation::Data strayBeforeTables(Foundation::Data bytes)
{
    for (size_t i = 2; i + 1 < bytes.size(); ++i) {
        if (bytes[i] == 0xff && bytes[i + 1] == 0xdb) {
            bytes.insert(bytes.begin() + long(i), { 0x12, 0x34 });
            return bytes;
        }
    }
    ADD_FAILURE() << "no quantization table";
    return bytes;
}


// Where the data of the scan whose header starts at `scan` ends: the 0xFF of the marker after it
// (restart markers and stuffed bytes are part of the data).
size_t scanDataEnd(Foundation::Data const& bytes, size_t scan)
{
    size_t p = scan + 2 + (size_t(bytes[scan + 2]) << 8 | bytes[scan + 3]);
    for (; p + 1 < bytes.size(); ++p) {
        uint8_t next = bytes[p + 1];
        if (bytes[p] == 0xff && next != 0x00 && !(next >= 0xd0 && next <= 0xd7))
            return p;
    }
    ADD_FAILURE() << "no end of the scan's data";
    return bytes.size();
}

Foundation::Data insertedAt(Foundation::Data bytes, size_t at, std::vector<uint8_t> const& inserted)
{
    bytes.insert(bytes.begin() + long(at), inserted.begin(), inserted.end());
    return bytes;
}

// Whether libjpeg, decoding the bytes, warns that it passed over bytes before a marker.
bool libjpegPassesOverBytes(Foundation::Data const& bytes)
{
    struct Warned {
        jpeg_error_mgr manager;
        bool passedOver { false };
    } warned;
    jpeg_decompress_struct info;
    info.err = jpeg_std_error(&warned.manager);
    warned.manager.emit_message = [](j_common_ptr common, int level) {
        if (level < 0 && common->err->msg_code == JWRN_EXTRANEOUS_DATA)
            reinterpret_cast<Warned*>(common->err)->passedOver = true;
    };
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    jpeg_start_decompress(&info);
    std::vector<uint8_t> row(size_t(info.output_width) * size_t(info.output_components));
    while (info.output_scanline < info.output_height) {
        JSAMPROW rows[] = { row.data() };
        jpeg_read_scanlines(&info, rows, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return warned.passedOver;
}

bool samePixels(Pictures::Pixels const& a, Pictures::Pixels const& b)
{
    if (a.width() != b.width() || a.height() != b.height())
        return false;
    for (int y = 0; y < a.height(); ++y) {
        if (std::memcmp(a.row(y), b.row(y), size_t(a.width()) * 4) != 0)
            return false;
    }
    return true;
}
}

// A download must be whole: the check refuses a JPEG whose data was lost (cut and given an end
// marker, bytes changed in a scan, restarts out of order, a frame larger than its data), Huffman or
// arithmetic coded. A picture shown is shown with what decodes, as libjpeg shows it, at any size
// (libjpeg's scaled decode, our own eighth). What loses nothing refuses nothing anywhere: stray
// bytes between segments, a progressive picture without the scans that would refine it.
TEST(PictureBoundsTest, AJpegThatLostDataIsRefusedWhenCheckedAndShownWithWhatDecodes)
{
    JpegKind baseline, progressive, restarts, arithmetic, arithmeticSteps;
    progressive.progressive = true;
    restarts.restartRows = 2;
    arithmetic.arithmetic = true;
    arithmeticSteps.arithmetic = arithmeticSteps.progressive = true;
    auto plain = jpeg(baseline, 640, 480, grainy);
    auto steps = jpeg(progressive, 640, 480, grainy);
    auto intervals = jpeg(restarts, 640, 480, grainy);
    auto coded = jpeg(arithmetic, 640, 480, grainy);
    auto codedSteps = jpeg(arithmeticSteps, 640, 480, grainy);
    // libjpeg's progression: the DC scan, five scans that send the AC coefficients (the fifth
    // sends the luminance's 6 to 63), then the four that refine what was sent.
    auto scans = scanStarts(steps);
    ASSERT_EQ(scans.size(), 10u);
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

    struct Case {
        char const* what;
        Foundation::Data bytes;
        std::optional<Error> checked;
        // The picture it was made from, whose first row it shows as it is.
        Foundation::Data const* from { nullptr };
    };
    std::vector<Case> cases = {
        { "a whole baseline JPEG", plain, std::nullopt, &plain },
        { "a whole progressive JPEG", steps, std::nullopt, &steps },
        { "a whole JPEG with restart markers", intervals, std::nullopt, &intervals },
        { "a whole arithmetic-coded JPEG", coded, std::nullopt, &coded },
        { "a whole progressive arithmetic-coded JPEG", codedSteps, std::nullopt, &codedSteps },
        { "two stray bytes before its tables", strayBeforeTables(plain), std::nullopt, &plain },
        { "a progressive one with two stray bytes before its tables", strayBeforeTables(steps), std::nullopt, &steps },
        { "a progressive one without the scans that refine", cutWithEnd(steps, scans[6]), std::nullopt, &steps },
        { "a progressive one without a scan that sends coefficients", cutWithEnd(steps, scans[4]), Error::Incomplete, &steps },
        { "cut at two thirds, an end marker after it", cutWithEnd(plain, plain.size() * 2 / 3), Error::Incomplete, &plain },
        { "a progressive one cut in half, an end marker after it", cutWithEnd(steps, steps.size() / 2), Error::Incomplete, &steps },
        { "an arithmetic one cut at two thirds, an end marker after it", cutWithEnd(coded, coded.size() * 2 / 3), Error::Incomplete, &coded },
        { "a progressive arithmetic one cut at 95%, an end marker after it", cutWithEnd(codedSteps, codedSteps.size() * 95 / 100),
            Error::Incomplete, &codedSteps },
        { "random bytes in its scan", scrambled(plain, firstData + 3000, 200), Error::Undecodable, &plain },
        { "random bytes in a progressive scan", scrambled(steps, scans.back() + 3000, 200), Error::Undecodable, &steps },
        { "restart markers out of order", swapped, Error::Undecodable, &intervals },
        { "a frame of 6000 x 6000 over 100 x 100 of data", framedAs(jpeg(baseline, 100, 100, grainy), 6000), Error::Incomplete },
        { "an arithmetic one's frame of 6000 x 6000 over 100 x 100", framedAs(jpeg(arithmetic, 100, 100, grainy), 6000), Error::Incomplete },
        { "a progressive arithmetic one's frame of 6000 x 6000 over 100 x 100", framedAs(jpeg(arithmeticSteps, 100, 100, grainy), 6000),
            Error::Incomplete },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PictureDecoder::check(c.bytes), c.checked);
        auto header = PictureDecoder::header(c.bytes);
        ASSERT_TRUE(header);
        // A download is checked in the pass that decodes it, at any scaling, with the same answer.
        for (int side : { 8000, 320, 60 }) {
            auto options = box(side, side);
            options.checked = true;
            auto decoded = PictureDecoder::decode(c.bytes, options);
            EXPECT_EQ(decoded.error, c.checked) << side;
            EXPECT_EQ(bool(decoded), !c.checked) << side;
        }
        // Shown: made smaller by libjpeg, and at an eighth (our own reading of a picture in several
        // scans), the part decoded before the loss as in the whole picture.
        for (int denominator : { 2, 8 }) {
            int width = (header->pixelWidth + denominator - 1) / denominator, height = (header->pixelHeight + denominator - 1) / denominator;
            auto shown = PictureDecoder::decode(c.bytes, box(width, height));
            ASSERT_TRUE(shown) << denominator;
            EXPECT_EQ(shown.pixels->width(), width);
            if (c.from) {
                auto whole = PictureDecoder::decode(*c.from, box(width, height));
                EXPECT_TRUE(PictureTest::near(colourAt(shown.pixels, 3, 0), colourAt(whole.pixels, 3, 0), 0.02)) << denominator;
            }
        }
    }
    // Cut with no end at all, a file is refused shown or checked.
    auto cut = plain;
    cut.resize(cut.size() / 2);
    EXPECT_EQ(PictureDecoder::check(cut), Error::Incomplete);
    EXPECT_EQ(PictureDecoder::decode(cut, box(80, 60)).error, Error::Incomplete);
    auto checkedBox = box(80, 60);
    checkedBox.checked = true;
    EXPECT_EQ(PictureDecoder::decode(cut, checkedBox).error, Error::Incomplete);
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
        for (int kind = 0; kind < 4; ++kind) {
            c.kind.progressive = kind % 2;
            c.kind.arithmetic = kind / 2;
            std::string what = std::string(c.what) + (c.kind.progressive ? ", progressive" : "") + (c.kind.arithmetic ? ", arithmetic" : "");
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

TEST(PictureBoundsTest, AJpegTooCostlyToDecodeWholeComesFromItsLowFrequenciesOrNotAtAll)
{
    // 4100 x 4100 pixels of four inks in several scans: libjpeg would keep 135 MB of coefficients.
    auto costly = TestSupport::flatProgressiveJpeg(4100, 4100, { 200, 100, 50, 255 });
    ASSERT_LT(costly.size(), 1u << 20);
    EXPECT_EQ(PictureDecoder::check(costly), std::nullopt);
    // Made from the low frequencies its box shows (our own reading of its scans, a quarter of
    // libjpeg's coefficients kept), shown and checked alike.
    auto shown = PictureDecoder::decode(costly, box(1400, 1400));
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown.pixels->width(), 1400);
    EXPECT_EQ(shown.pixels->height(), 1400);
    expectColour(colourAt(shown.pixels, 700, 700), 200, 100, 50, 1, "four eighths");
    auto checkedBox = box(1400, 1400);
    checkedBox.checked = true;
    auto checked = PictureDecoder::decode(costly, checkedBox);
    ASSERT_TRUE(checked);
    EXPECT_EQ(checked.pixels->width(), 1400);
    // Larger than four eighths cover, it comes at an eighth from its DC coefficients.
    auto eighth = PictureDecoder::decode(costly, box(2200, 2200));
    ASSERT_TRUE(eighth);
    EXPECT_EQ(eighth.pixels->width(), 513);
    expectColour(colourAt(eighth.pixels, 256, 256), 200, 100, 50, 1, "an eighth");
    auto small = PictureDecoder::decode(costly, box(64, 64));
    ASSERT_TRUE(small);
    EXPECT_EQ(small.pixels->width(), 64);
    EXPECT_EQ(PictureDecoder::decode(costly).error, Error::TooLargeToDecode);

    // A picture cheap to decode whole is not made an eighth: a 1000 x 1000 one of the same kind.
    auto cheap = TestSupport::flatProgressiveJpeg(1000, 1000, { 200, 100, 50, 255 });
    auto full = PictureDecoder::decode(cheap, box(600, 600));
    ASSERT_TRUE(full);
    EXPECT_EQ(full.pixels->width(), 600);

    // Each scan is a pass over its blocks: what is bounded is the passes, not the scans. 67 scans
    // of 1600 x 1200 pixels and 97 of 4000 x 3000 pass; 190 scans of 4000 x 4000 pass over more
    // than 48 million blocks and are refused unread.
    struct Case {
        char const* what;
        Foundation::Data bytes;
        std::optional<Error> error;
    };
    std::vector<Case> cases {
        { "91 scans of 64 x 64", TestSupport::flatProgressiveJpeg(64, 64, { 100, 128, 128 }, 30), std::nullopt },
        { "67 scans of 1600 x 1200", TestSupport::flatProgressiveJpeg(1600, 1200, { 100, 128, 128 }, 22), std::nullopt },
        { "97 scans of 4000 x 3000", TestSupport::flatProgressiveJpeg(4000, 3000, { 100, 128, 128 }, 32), std::nullopt },
        { "190 scans of 4000 x 4000", TestSupport::flatProgressiveJpeg(4000, 4000, { 100, 128, 128 }, 63), Error::TooLargeToDecode },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PictureDecoder::check(c.bytes), c.error);
        auto header = PictureDecoder::header(c.bytes);
        ASSERT_TRUE(header);
        auto shown = PictureDecoder::decode(c.bytes, box(header->pixelWidth / 2, header->pixelHeight / 2));
        EXPECT_EQ(shown.error, c.error);
        if (shown)
            expectColour(colourAt(shown.pixels, 10, 10), 100, 100, 100, 1, c.what);
    }
}

// A picture in several scans comes at the size its box asks, as one in a single scan does: from
// its DC scans alone where an eighth of it covers the box (which libjpeg would make only after
// decoding every scan), else by libjpeg at the fewest eighths that cover it; never smaller.
TEST(PictureBoundsTest, AJpegInSeveralScansComesAtTheSizeItsBoxAsks)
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
             { "progressive, an eighth of 400 for a box of 400", progressive, 400, 400, 300 },
             { "progressive, an eighth of 400 for a box of 300", progressive, 300, 300, 225 },
             { "progressive for a box of 700", progressive, 700, 700, 525 },
             { "progressive for a box of 900", progressive, 900, 900, 675 },
             { "baseline, in one scan", baseline, 700, 700, 525 },
         }) {
        for (bool checked : { false, true }) {
            auto options = box(c.box, c.box);
            options.checked = checked;
            auto shown = PictureDecoder::decode(c.bytes, options);
            ASSERT_TRUE(shown) << c.what;
            EXPECT_EQ(shown.pixels->width(), c.width) << c.what;
            EXPECT_EQ(shown.pixels->height(), c.height) << c.what;
            expectColour(colourAt(shown.pixels, c.width / 2, c.height / 2), 200, 100, 50, 2, c.what);
        }
    }
}

// A picture in several scans made at two or four eighths from the coefficients of the frequencies
// those show (our own reading of its scans) is libjpeg's picture at that scaling, whatever its coding
// and colours, within a level or two where the two round apart.
TEST(PictureBoundsTest, APictureMadeFromItsLowFrequenciesIsLibjpegsScaledPicture)
{
    auto detail = [](int x, int y, int c) {
        double v = 128 + 60 * std::sin(x * 0.05 + c) * std::cos(y * 0.04) + 30 * std::sin((x + y) * 0.21 + c * 2);
        return uint8_t(std::clamp(int(v), 0, 255));
    };
    struct Case {
        char const* what;
        JpegKind kind;
        int space;
    };
    JpegKind progressive, arithmetic, grey, unsampled;
    progressive.progressive = true;
    arithmetic.progressive = arithmetic.arithmetic = true;
    grey.progressive = true;
    grey.input = grey.stored = JCS_GRAYSCALE;
    unsampled.progressive = true;
    unsampled.h = unsampled.v = 1;
    for (auto const& c : std::vector<Case> {
             { "progressive, 4:2:0", progressive, 3 },
             { "progressive arithmetic-coded", arithmetic, 3 },
             { "progressive grey", grey, 1 },
             { "progressive, 4:4:4", unsampled, 3 },
         }) {
        auto bytes = jpeg(c.kind, 333, 250, detail);
        for (int eighths : { 2, 4 }) {
            SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(eighths) + " eighths");
            int width = (333 * eighths + 7) / 8, height = (250 * eighths + 7) / 8;
            std::vector<uint32_t> made(size_t(width) * size_t(height));
            auto problem = Pictures::JpegScans::scaled(bytes.data(), bytes.size(), c.space, eighths, Pictures::JpegScans::Reading::Checked,
                [&](uint32_t y, uint32_t const* pixels) { std::copy_n(pixels, width, made.begin() + long(y) * width); });
            ASSERT_FALSE(problem);
            auto options = box(width, height);
            options.unshrunk = true;
            auto libjpeg = PictureDecoder::decode(bytes, options);
            ASSERT_TRUE(libjpeg);
            ASSERT_EQ(libjpeg.pixels->width(), width);
            ASSERT_EQ(libjpeg.pixels->height(), height);
            double total = 0;
            int worst = 0;
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    uint32_t a = made[size_t(y) * size_t(width) + size_t(x)], b = libjpeg.pixels->row(y)[x];
                    for (int shift : { 0, 8, 16 }) {
                        int d = std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff));
                        total += d;
                        worst = std::max(worst, d);
                    }
                }
            }
            EXPECT_LE(total / (double(width) * height * 3), 2.0);
            EXPECT_LE(worst, 40);
        }
        // The same damage as the check finds: cut at two thirds and given an end marker.
        auto cut = cutWithEnd(bytes, bytes.size() * 2 / 3);
        EXPECT_EQ(Pictures::JpegScans::scaled(cut.data(), cut.size(), c.space, 2, Pictures::JpegScans::Reading::Checked, [](uint32_t, uint32_t const*) { }),
            Pictures::JpegScans::Problem::Incomplete) << c.what;
        EXPECT_FALSE(Pictures::JpegScans::scaled(cut.data(), cut.size(), c.space, 2, Pictures::JpegScans::Reading::Shown, [](uint32_t, uint32_t const*) { }))
            << c.what;
    }
}

TEST(PictureBoundsTest, APngOfAnyDepthIsTakenUpToThePixelCap)
{
    // Rows are decoded one at a time, 16 bits made 8 as they come: a 16-bit picture costs its
    // rows' inflating and no more memory than an 8-bit one, so 27 Mpx of RGB and 21 Mpx of RGBA
    // at 16 bits pass as every picture within the cap does (these declare their size over a
    // little data, and then lack their rows).
    struct Case {
        char const* what;
        Foundation::Data bytes;
    };
    std::vector<Case> cases {
        { "27 Mpx of 16-bit RGB", TestSupport::pngDeclaring(6000, 4500, 16) },
        { "21 Mpx of 16-bit RGBA", TestSupport::pngDeclaring(5300, 4000, 16, 6) },
        { "39.7 Mpx of 16-bit RGBA", TestSupport::pngDeclaring(6300, 6300, 16, 6) },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PictureDecoder::check(c.bytes), std::nullopt);
        EXPECT_EQ(PictureDecoder::decode(c.bytes, box(100, 100)).error, Error::Undecodable);
    }
    EXPECT_EQ(PictureDecoder::check(TestSupport::pngDeclaring(6400, 6400, 16, 6)), Error::TooManyPixels);

    // A whole one decodes, its high bytes taken.
    auto deep = PictureTest::rgbPng(300, 200, PictureTest::flat(40, 120, 200), 16);
    ASSERT_EQ(PictureDecoder::check(deep), std::nullopt);
    auto shown = PictureDecoder::decode(deep, box(100, 100));
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown.pixels->width(), 100);
    expectColour(colourAt(shown.pixels, 50, 30), 40, 120, 200, 1, "16 bits");
}

TEST(PictureBoundsTest, WhatADecodeHoldsIsKnownFromTheFilesFirstBytes)
{
    // A download's check is let run beside others by what it will hold: the coefficients our
    // reading or libjpeg keep of a JPEG in several scans (as the whole file's layout counts them),
    // an interlaced PNG's bitmap; nothing for what is decoded row by row.
    auto flat = [](int x, int y, int c) { return uint8_t((x * 3 + y * 5 + c * 70) & 0xff); };
    JpegKind progressive, baseline;
    progressive.progressive = true;
    auto large = jpeg(progressive, 3000, 2400, flat);
    auto small = jpeg(progressive, 1000, 800, flat);
    auto layoutOf = [](Foundation::Data const& bytes) { return *Pictures::JpegScans::layout(bytes.data(), bytes.size()); };
    auto checkedBox = [] {
        auto options = box(1400, 1400);
        options.checked = true;
        return options;
    };
    auto interlaced = TestSupport::pngDeclaring(1000, 700);
    interlaced[28] = 1;
    struct Case {
        char const* what;
        Foundation::Data bytes;
        size_t prefix;
        uint64_t held;
    };
    for (auto const& c : std::vector<Case> {
             // 3000 x 2400 at four eighths covers the box: a quarter of its coefficients.
             { "a large progressive JPEG", large, 64 * 1024, layoutOf(large).scaledBytes4 },
             { "a small progressive JPEG, every coefficient", small, 64 * 1024, layoutOf(small).coefficientBytes },
             { "a baseline JPEG", jpeg(baseline, 3000, 2400, flat), 64 * 1024, 0 },
             { "a JPEG cut before its frame", large, 20, 0 },
             { "a PNG of rows in order", TestSupport::pngDeclaring(3000, 2400), 64, 0 },
             { "an interlaced PNG, decoded whole", interlaced, 64, 1000 * 700 * 4 },
         }) {
        size_t prefix = std::min(c.prefix, c.bytes.size());
        EXPECT_EQ(PictureDecoder::memoryToDecode(c.bytes.data(), prefix, checkedBox()), c.held) << c.what;
    }
    EXPECT_GT(layoutOf(large).scaledBytes4, 0u);
}

// A writer's padding after a scan's last block (a byte or two before the end marker, which libjpeg
// passes over with a warning) loses nothing: the picture is whole, checked or shown, and decodes
// pixel for pixel as it does without it. Data lost is still refused: padding before a restart
// marker (its interval's codes ran out of step), more than a writer's padding (the data of blocks
// that codes changed on the way ran ahead by), a padded picture cut and given an end marker.
TEST(PictureBoundsTest, PaddingAfterAScansLastBlockLosesNothing)
{
    JpegKind baseline, progressive, restarts, arithmetic;
    progressive.progressive = true;
    restarts.restartRows = 2;
    arithmetic.arithmetic = true;
    auto plain = jpeg(baseline, 100, 75, grainy);
    auto steps = jpeg(progressive, 100, 75, grainy);
    auto intervals = jpeg(restarts, 100, 75, grainy);
    auto coded = jpeg(arithmetic, 100, 75, grainy);
    auto beforeEnd = [](Foundation::Data const& bytes, std::vector<uint8_t> const& padding) { return insertedAt(bytes, bytes.size() - 2, padding); };
    // With these sizes libjpeg has not read the padding ahead with the last codes, and says so.
    ASSERT_TRUE(libjpegPassesOverBytes(beforeEnd(plain, { 0, 0 })));
    ASSERT_TRUE(libjpegPassesOverBytes(beforeEnd(coded, { 0, 0, 0 })));
    auto secondRestart = intervals;
    for (size_t i = scanStarts(intervals).front(), seen = 0; i + 1 < intervals.size(); ++i) {
        if (intervals[i] == 0xff && intervals[i + 1] >= 0xd0 && intervals[i + 1] <= 0xd7 && ++seen == 2) {
            secondRestart = insertedAt(intervals, i, std::vector<uint8_t>(12, 0));
            break;
        }
    }
    ASSERT_NE(secondRestart.size(), intervals.size());

    struct Case {
        char const* what;
        Foundation::Data bytes;
        Foundation::Data const* whole;
    };
    std::vector<Case> taken = {
        { "a byte before the end marker", beforeEnd(plain, { 0x00 }), &plain },
        { "two bytes before the end marker", beforeEnd(plain, { 0x00, 0x00 }), &plain },
        { "two bytes of another value", beforeEnd(plain, { 0x7f, 0x7f }), &plain },
        { "a progressive one's two bytes before its second scan", insertedAt(steps, scanDataEnd(steps, scanStarts(steps).front()), { 0, 0 }),
            &steps },
        { "a progressive one's two bytes before the end marker", beforeEnd(steps, { 0, 0 }), &steps },
        { "restart intervals, two bytes before the end marker", beforeEnd(intervals, { 0, 0 }), &intervals },
        { "an arithmetic one's three bytes before the end marker", beforeEnd(coded, { 0, 0, 0 }), &coded },
    };
    for (auto const& c : taken) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PictureDecoder::check(c.bytes), std::nullopt);
        for (int side : { 0, 50, 13 }) {
            for (bool checked : { true, false }) {
                auto options = box(side, side);
                options.checked = checked;
                auto decoded = PictureDecoder::decode(c.bytes, options);
                auto original = PictureDecoder::decode(*c.whole, options);
                ASSERT_TRUE(decoded) << side << (checked ? " checked" : " shown");
                ASSERT_TRUE(original);
                EXPECT_TRUE(samePixels(*decoded.pixels, *original.pixels)) << side << (checked ? " checked" : " shown");
            }
        }
    }

    auto padded = beforeEnd(plain, { 0, 0 });
    std::vector<std::pair<char const*, Foundation::Data>> refused = {
        { "a writer's padding before a restart marker", secondRestart },
        { "more bytes than a writer's padding before the end marker", beforeEnd(plain, std::vector<uint8_t>(40, 0)) },
        { "padded, then cut at two thirds and given an end marker", cutWithEnd(padded, padded.size() * 2 / 3) },
    };
    for (auto const& [what, bytes] : refused) {
        SCOPED_TRACE(what);
        auto problem = PictureDecoder::check(bytes);
        EXPECT_TRUE(problem);
        auto options = box(50, 50);
        options.checked = true;
        auto decoded = PictureDecoder::decode(bytes, options);
        EXPECT_FALSE(decoded);
        EXPECT_EQ(decoded.error, problem);
    }
    EXPECT_EQ(PictureDecoder::check(cutWithEnd(padded, padded.size() * 2 / 3)), Error::Incomplete);
}
