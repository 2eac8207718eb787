// The one checked decode every picture goes through: JPEG and PNG only, judged by their bytes,
// the declared pixel count capped before any pixel is decoded, cut-off files refused, and the same
// answer whichever way a picture is asked for (bytes, file, fitted).
#include "PictureTestSupport.h"

#include <support/JpegWriter.h>
#include <support/PictureFixtures.h>
#include <pictures/KeptDecodes.h>
#include <pictures/PictureDecoder.h>

#include <foundation/Digest.h>
#include <foundation/FileSystem.h>
#include <foundation/Paths.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

using Pictures::KeptDecodes;
using Pictures::PictureDecoder;
using PictureTest::colourAt;
using PictureTest::near;
using PictureTest::rgb;
using Error = Pictures::PictureDecoder::Error;

namespace {

// Red on the left half, blue on the right.
Foundation::Data picture(int width, int height, std::string const& format)
{
    auto halves = [width](int x, int, int c) { return uint8_t((x < width / 2 ? c == 0 : c == 2) ? 255 : 0); };
    if (format == "png")
        return PictureTest::rgbPng(width, height, halves);
    return PictureTest::jpeg({}, width, height, halves);
}

PictureDecoder::Options box(int width, int height)
{
    PictureDecoder::Options options;
    options.maxPixelWidth = width;
    options.maxPixelHeight = height;
    return options;
}

// The same JPEG with its frame header saying another size: the rest of the file is untouched, so
// only the header lies.
Foundation::Data jpegDeclaring(uint16_t width, uint16_t height)
{
    auto jpeg = picture(16, 16, "jpeg");
    for (size_t i = 2; i + 9 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xff && jpeg[i + 1] == 0xc0) {
            jpeg[i + 5] = uint8_t(height >> 8);
            jpeg[i + 6] = uint8_t(height);
            jpeg[i + 7] = uint8_t(width >> 8);
            jpeg[i + 8] = uint8_t(width);
            return jpeg;
        }
    }
    ADD_FAILURE() << "no baseline frame header";
    return jpeg;
}

Foundation::Data text(std::string const& bytes) { return Foundation::Data(bytes.begin(), bytes.end()); }

class PictureDecoderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = Foundation::Paths::join(std::filesystem::temp_directory_path().string(), "zelvo-pictures-" + Foundation::Digest::uuidString());
        ASSERT_TRUE(Foundation::FileSystem::createDirectories(folder));
    }
    void TearDown() override
    {
        KeptDecodes::forgetShownPictures();
        Foundation::FileSystem::remove(folder);
    }
    std::string write(std::string const& name, Foundation::Data const& bytes)
    {
        auto path = Foundation::Paths::join(folder, name);
        EXPECT_TRUE(Foundation::FileSystem::writeFileAtomically(path, bytes));
        return path;
    }
    std::string folder;
};

TEST_F(PictureDecoderTest, EveryWayOfAskingGivesTheSameCheckedAnswer)
{
    auto cutJpeg = picture(60, 40, "jpeg");
    cutJpeg.resize(cutJpeg.size() * 2 / 3);
    auto cutPng = picture(60, 40, "png");
    cutPng.resize(cutPng.size() - 20);
    // A PNG whose first chunk is not its header.
    auto headerless = picture(8, 8, "png");
    headerless.erase(headerless.begin() + 8, headerless.begin() + 8 + 25);

    struct Case {
        char const* what;
        Foundation::Data bytes;
        std::optional<Error> error;
    };
    std::vector<Case> cases {
        { "a JPEG", picture(60, 40, "jpeg"), std::nullopt },
        { "a PNG", picture(60, 40, "png"), std::nullopt },
        { "a PNG declaring 100,000 x 100,000 pixels", TestSupport::pngDeclaring(100000, 100000), Error::TooManyPixels },
        { "a PNG declaring 2^31 pixels a side", TestSupport::pngDeclaring(0x80000000u, 1), Error::TooManyPixels },
        { "a JPEG declaring 60,000 x 60,000 pixels", jpegDeclaring(60000, 60000), Error::TooManyPixels },
        { "a JPEG declaring no height", jpegDeclaring(16, 0), Error::Undecodable },
        { "a cut-off JPEG", cutJpeg, Error::Incomplete },
        { "a cut-off PNG", cutPng, Error::Incomplete },
        { "a PNG without its header chunk", headerless, Error::Undecodable },
        { "an SVG", text("<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'/>"), Error::NotAPicture },
        { "a GIF", text("GIF89a\x01\x00\x01\x00\x00\x00\x00;"), Error::NotAPicture },
        { "a BMP", text("BM\x3a\0\0\0\0\0\0\0\x36\0\0\0"), Error::NotAPicture },
        { "nothing", {}, Error::NotAPicture },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        auto decoded = PictureDecoder::decode(c.bytes);
        EXPECT_EQ(decoded.error, c.error) << (decoded.error ? PictureDecoder::describe(*decoded.error) : "decoded");
        EXPECT_EQ(bool(decoded), !c.error);
        auto path = write("picture", c.bytes);
        EXPECT_EQ(PictureDecoder::decodeFile(path).error, c.error);
        EXPECT_EQ(PictureDecoder::decodeFile(path, box(30, 30)).error, c.error);
        // What is told without decoding a pixel agrees on every one of these.
        EXPECT_EQ(PictureDecoder::check(c.bytes), c.error);
        if (!c.error) {
            EXPECT_EQ(decoded.pixels->width(), 60);
            EXPECT_EQ(decoded.pixels->height(), 40);
            EXPECT_TRUE(near(colourAt(*decoded.pixels, 5, 20), rgb(1, 0, 0), 0.1));
        }
    }
}

TEST_F(PictureDecoderTest, HeadersAreReadWithoutDecodingAndFittingKeepsProportions)
{
    auto header = PictureDecoder::header(TestSupport::pngDeclaring(100000, 3));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->format, PictureDecoder::Format::PNG);
    EXPECT_EQ(header->pixelWidth, 100000);
    header = PictureDecoder::header(jpegDeclaring(640, 480));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->format, PictureDecoder::Format::JPEG);
    EXPECT_EQ(header->pixelWidth, 640);
    EXPECT_EQ(header->pixelHeight, 480);

    auto path = write("wide.jpg", picture(600, 400, "jpeg"));
    auto fitted = PictureDecoder::decodeFile(path, box(150, 150));
    ASSERT_TRUE(fitted);
    EXPECT_EQ(fitted.pixels->width(), 150);
    EXPECT_EQ(fitted.pixels->height(), 100);

    // Only regular files, never through a link at the path.
    auto link = Foundation::Paths::join(folder, "link.jpg");
    std::filesystem::create_symlink(path, link);
    EXPECT_EQ(PictureDecoder::decodeFile(link).error, Error::NotARegularFile);
    EXPECT_EQ(PictureDecoder::decodeFile(folder).error, Error::NotARegularFile);
}

// A JPEG is decoded by libjpeg at the fewest eighths of its size whose picture still covers the box
// (as `djpeg -scale N/8` decodes it), not whole and then shrunk; the picture comes at the fitted
// size, and the answer tells what the header declares and whether a smaller decode costs less.
TEST_F(PictureDecoderTest, AJpegIsDecodedAtTheFewestEighthsThatCoverItsBox)
{
    struct Case {
        int width, height, boxWidth, boxHeight, eighths;
    };
    for (auto const& c : std::vector<Case> {
             { 6028, 3391, 704, 1056, 1 }, // a photograph for an asana's tile
             { 6028, 3391, 1060, 1400, 2 }, // the same for the practice's pose frame
             { 2048, 2048, 1060, 1400, 5 },
             { 2048, 1536, 1400, 1400, 6 },
             { 4000, 3000, 500, 500, 1 },
             { 1000, 800, 999, 799, 8 },
             { 100, 100, 1400, 1400, 8 }, // no larger than the box: its own size
         }) {
        PictureDecoder::Options box;
        box.maxPixelWidth = c.boxWidth;
        box.maxPixelHeight = c.boxHeight;
        EXPECT_EQ(PictureDecoder::jpegEighths(c.width, c.height, box), c.eighths) << c.width << "x" << c.height << " in " << c.boxWidth << "x" << c.boxHeight;
    }

    auto grey = [](int x, int y, int) { return uint8_t((x * 7 + y * 13) % 256); };
    TestSupport::JpegKind baseline, progressive;
    progressive.progressive = true;
    struct Kind {
        char const* what;
        Foundation::Data bytes;
        PictureDecoder::Format format;
        bool smallerCostsLess;
    };
    for (auto const& kind : std::vector<Kind> {
             { "baseline JPEG", TestSupport::jpeg(baseline, 320, 200, grey), PictureDecoder::Format::JPEG, true },
             { "progressive JPEG", TestSupport::jpeg(progressive, 320, 200, grey), PictureDecoder::Format::JPEG, false },
             { "PNG", TestSupport::storedPng(320, 200, grey), PictureDecoder::Format::PNG, false },
         }) {
        SCOPED_TRACE(kind.what);
        for (bool checked : { false, true }) {
            PictureDecoder::Options box;
            box.maxPixelWidth = 150;
            box.maxPixelHeight = 150;
            box.checked = checked;
            auto decoded = PictureDecoder::decode(kind.bytes, box);
            ASSERT_TRUE(decoded);
            EXPECT_EQ(decoded.pixels->width(), 150);
            EXPECT_EQ(decoded.pixels->height(), 94);
            EXPECT_EQ(decoded.header.format, kind.format);
            EXPECT_EQ(decoded.header.pixelWidth, 320);
            EXPECT_EQ(decoded.header.pixelHeight, 200);
            EXPECT_EQ(decoded.header.smallerCostsLess, kind.smallerCostsLess);
            EXPECT_EQ(PictureDecoder::header(kind.bytes)->smallerCostsLess, kind.smallerCostsLess);
        }
    }
}
}

namespace {

// The file written again in place with other bytes of the same length, its time of write put back
// as a restore or `rsync --inplace -t` puts it: only the inode's time of change tells it apart.
void writeInPlace(std::string const& path, Foundation::Data const& bytes)
{
    struct stat before { };
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    auto written = std::filesystem::last_write_time(path);
    struct stat after { };
    // The times of change tick coarsely: written again until the tick has moved on.
    do {
        std::ofstream over(path, std::ios::binary | std::ios::in | std::ios::out);
        over.write(reinterpret_cast<char const*>(bytes.data()), std::streamsize(bytes.size()));
        over.close();
        std::filesystem::last_write_time(path, written);
        ASSERT_EQ(::stat(path.c_str(), &after), 0);
    } while (after.st_ctim.tv_sec == before.st_ctim.tv_sec && after.st_ctim.tv_nsec == before.st_ctim.tv_nsec);
    ASSERT_EQ(after.st_ino, before.st_ino);
    ASSERT_EQ(after.st_size, before.st_size);
    ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

ino_t inodeOf(std::string const& path)
{
    struct stat info { };
    return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// A picture stored larger than any screen shows one is decoded once for every view of it while its
// file stays the same file: another view, of another size, is made from that decode. A view larger
// than the kept decode decodes the file itself. A file written again, even in place with its time
// of write put back, is another picture.
TEST_F(PictureDecoderTest, APictureStoredLargeIsDecodedOnceForEveryViewOfIt)
{
    auto red = PictureTest::rgbPng(1800, 1500, PictureTest::flat(255, 0, 0)), blue = PictureTest::rgbPng(1800, 1500, PictureTest::flat(0, 0, 255));
    // Bytes after the end chunk are let be: both files get one length.
    red.resize(std::max(red.size(), blue.size()));
    blue.resize(red.size());
    auto path = write("large.png", red);

    auto tile = KeptDecodes::toShow(path, 180, 180);
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->width(), 180);
    EXPECT_EQ(tile->height(), 150);
    EXPECT_TRUE(near(colourAt(*tile, 90, 75), rgb(1, 0, 0), 0.02));
    // Every view within the largest box has its picture from the one decode.
    auto largest = KeptDecodes::toShow(path, 1400, 1400);
    ASSERT_TRUE(largest);
    EXPECT_EQ(largest->width(), 1400);
    EXPECT_EQ(KeptDecodes::toShow(path, 1400, 1400), largest);
    auto pose = KeptDecodes::toShow(path, 1060, 1400);
    ASSERT_TRUE(pose);
    EXPECT_EQ(pose->width(), 1060);
    EXPECT_EQ(pose->height(), 883);
    EXPECT_TRUE(near(colourAt(*pose, 500, 400), rgb(1, 0, 0), 0.02));
    auto whole = KeptDecodes::toShow(path, 2000, 2000);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->width(), 1800);

    writeInPlace(path, blue);
    auto replaced = KeptDecodes::toShow(path, 180, 180);
    ASSERT_TRUE(replaced);
    EXPECT_TRUE(near(colourAt(*replaced, 90, 75), rgb(0, 0, 1), 0.02));
    EXPECT_NE(KeptDecodes::toShow(path, 1400, 1400), largest);

    // A file whose time of write changes is another picture too.
    writeInPlace(path, red);
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(5));
    auto again = KeptDecodes::toShow(path, 180, 180);
    ASSERT_TRUE(again);
    EXPECT_TRUE(near(colourAt(*again, 90, 75), rgb(1, 0, 0), 0.02));
}

// That decode is kept on disk beside the file, so a later run (here: the pictures in memory
// forgotten) reads it instead of decoding the file, while the file is the same file; a file written
// again (even in place, its time of write put back), or a kept picture that is not whole, is decoded
// again. What is kept of a picture goes when the picture is removed or replaced.
TEST_F(PictureDecoderTest, TheDecodeOfAPictureStoredLargeIsKeptBesideItForLaterRuns)
{
    auto red = PictureTest::rgbPng(3000, 2000, PictureTest::flat(255, 0, 0)), blue = PictureTest::rgbPng(3000, 2000, PictureTest::flat(0, 0, 255));
    red.resize(std::max(red.size(), blue.size()));
    blue.resize(red.size());
    auto path = write("photo.png", red);
    auto kept = Foundation::Paths::join(folder, ".photo.png.kept.jpg");

    auto first = KeptDecodes::toShow(path, 1060, 1400);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->width(), 1060);
    // Written on a worker once the view has its picture.
    KeptDecodes::waitForKeptPictures();
    ASSERT_TRUE(Foundation::FileSystem::isFile(kept));
    auto header = PictureDecoder::header(*Foundation::FileSystem::readFile(kept));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->pixelWidth, 1400);

    // A later run reads the kept picture: it is not made again.
    auto keptFile = inodeOf(kept);
    KeptDecodes::forgetShownPictures();
    auto later = KeptDecodes::toShow(path, 180, 180);
    ASSERT_TRUE(later);
    EXPECT_EQ(later->width(), 180);
    EXPECT_EQ(later->height(), 120);
    EXPECT_TRUE(near(colourAt(*later, 90, 60), rgb(1, 0, 0), 0.02));
    EXPECT_EQ(inodeOf(kept), keptFile);

    // The file written again in place: decoded again, and kept anew.
    writeInPlace(path, blue);
    KeptDecodes::forgetShownPictures();
    auto replaced = KeptDecodes::toShow(path, 180, 180);
    ASSERT_TRUE(replaced);
    EXPECT_TRUE(near(colourAt(*replaced, 90, 60), rgb(0, 0, 1), 0.02));
    KeptDecodes::waitForKeptPictures();
    EXPECT_NE(inodeOf(kept), keptFile);

    // A kept picture cut short is not used.
    auto keptBytes = *Foundation::FileSystem::readFile(kept);
    keptBytes.resize(keptBytes.size() / 2);
    ASSERT_TRUE(Foundation::FileSystem::writeFileAtomically(kept, keptBytes));
    KeptDecodes::forgetShownPictures();
    auto cut = KeptDecodes::toShow(path, 180, 180);
    ASSERT_TRUE(cut);
    EXPECT_TRUE(near(colourAt(*cut, 90, 60), rgb(0, 0, 1), 0.02));
    KeptDecodes::waitForKeptPictures();
    EXPECT_EQ(PictureDecoder::check(*Foundation::FileSystem::readFile(kept)), std::nullopt);

    // The picture removed: what was kept of it goes, in memory and on disk.
    std::filesystem::remove(path);
    KeptDecodes::forget(path);
    EXPECT_FALSE(Foundation::FileSystem::exists(kept));
    write("photo.png", red);
    auto fresh = KeptDecodes::toShow(path, 180, 180);
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(near(colourAt(*fresh, 90, 60), rgb(1, 0, 0), 0.02));
}

// The decode a download's check made of a picture is kept for its views, which are made from it
// rather than from the file decoded again; it is kept on disk too where the picture is larger than
// the views' box and a smaller decode of it costs no less (a PNG, a JPEG in several scans), or it is
// four times the decode's pixels or more, but not for a JPEG in one scan nearer the box's size,
// which libjpeg decodes at a view's size for about what reading a kept decode would cost. A decode
// of another size is let be.
TEST_F(PictureDecoderTest, TheDecodeADownloadsCheckMadeIsKeptForItsViews)
{
    struct Case {
        char const* name;
        Foundation::Data bytes;
        bool keptOnDisk;
    };
    TestSupport::JpegKind baseline;
    std::vector<Case> cases {
        { "large.png", PictureTest::rgbPng(3000, 2000, PictureTest::flat(0, 255, 0)), true },
        { "small.png", PictureTest::rgbPng(600, 400, PictureTest::flat(0, 255, 0)), false },
        { "progressive.jpg", TestSupport::flatProgressiveJpeg(3000, 2000, { 120, 140, 90 }), true },
        { "baseline.jpg", TestSupport::jpeg(baseline, 3000, 2000, PictureTest::flat(0, 255, 0)), true },
        { "nearer.jpg", TestSupport::jpeg(baseline, 1800, 1200, PictureTest::flat(0, 255, 0)), false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto path = write(c.name, c.bytes);
        auto options = KeptDecodes::keptBox();
        options.checked = true;
        auto decoded = PictureDecoder::decode(c.bytes, options);
        ASSERT_TRUE(decoded);
        EXPECT_FALSE(KeptDecodes::has(path));
        KeptDecodes::keep(path, decoded);
        EXPECT_TRUE(KeptDecodes::has(path));
        // A view is made from it: the same decode, made small.
        auto tile = KeptDecodes::toShow(path, 180, 180);
        ASSERT_TRUE(tile);
        EXPECT_EQ(tile->width(), 180);
        KeptDecodes::waitForKeptPictures();
        EXPECT_EQ(Foundation::FileSystem::isFile(Foundation::Paths::join(folder, "." + std::string(c.name) + ".kept.jpg")), c.keptOnDisk);
        // A later run has it only where it was kept on disk.
        KeptDecodes::forgetShownPictures();
        EXPECT_EQ(KeptDecodes::has(path), c.keptOnDisk);
    }
    // A decode smaller than the box serves no view of the box: let be.
    auto path = write("thumb.png", PictureTest::rgbPng(3000, 2000, PictureTest::flat(0, 0, 255)));
    PictureDecoder::Options small;
    small.maxPixelWidth = small.maxPixelHeight = 64;
    KeptDecodes::keep(path, PictureDecoder::decodeFile(path, small));
    EXPECT_FALSE(KeptDecodes::has(path));
}

}

namespace {

// Red, green, blue and white quarters (top left, top right, bottom left, bottom right), each a
// whole number of the blocks a JPEG is coded in, so that each quarter's middle is its own colour.
uint8_t quarters(int x, int y, int c, int width, int height)
{
    static uint8_t const colours[4][3] = { { 255, 0, 0 }, { 0, 255, 0 }, { 0, 0, 255 }, { 255, 255, 255 } };
    return colours[(y >= height / 2 ? 2 : 0) + (x >= width / 2 ? 1 : 0)][c];
}

Foundation::Data quarteredJpeg(int width, int height, bool progressive = false)
{
    TestSupport::JpegKind kind;
    kind.progressive = progressive;
    return TestSupport::jpeg(kind, width, height, [=](int x, int y, int c) { return quarters(x, y, c, width, height); });
}

enum Corner { TopLeft, TopRight, BottomLeft, BottomRight };

// The corners of the upright picture: the stored picture's corner each comes from.
using Corners = std::array<Corner, 4>;

void expectCorners(Pictures::Pixels const& pixels, Corners const& corners, std::string const& what)
{
    static PictureTest::Colour const colours[4] = { rgb(1, 0, 0), rgb(0, 1, 0), rgb(0, 0, 1), rgb(1, 1, 1) };
    int w = pixels.width(), h = pixels.height();
    std::pair<int, int> const middles[4] = { { w / 4, h / 4 }, { w * 3 / 4, h / 4 }, { w / 4, h * 3 / 4 }, { w * 3 / 4, h * 3 / 4 } };
    for (int corner = 0; corner < 4; ++corner) {
        auto [x, y] = middles[corner];
        EXPECT_TRUE(near(colourAt(pixels, x, y), colours[corners[size_t(corner)]], 0.1)) << what << ", corner " << corner;
    }
}

}

// A photo is shown as the camera meant it: each of the eight EXIF orientations turns or mirrors it
// upright, and the box it is made to fit is the box as the picture then stands (a photo stored on
// its side fills a portrait box); a picture asked for as stored stays as stored. The header tells
// the orientation without decoding.
TEST_F(PictureDecoderTest, EveryOrientationIsShownUprightInItsBox)
{
    struct Case {
        uint8_t orientation;
        Corners upright;
    };
    for (auto const& c : std::vector<Case> {
             { 1, { TopLeft, TopRight, BottomLeft, BottomRight } },
             { 2, { TopRight, TopLeft, BottomRight, BottomLeft } },
             { 3, { BottomRight, BottomLeft, TopRight, TopLeft } },
             { 4, { BottomLeft, BottomRight, TopLeft, TopRight } },
             { 5, { TopLeft, BottomLeft, TopRight, BottomRight } },
             { 6, { BottomLeft, TopLeft, BottomRight, TopRight } },
             { 7, { BottomRight, TopRight, BottomLeft, TopLeft } },
             { 8, { TopRight, BottomRight, TopLeft, BottomLeft } },
         }) {
        std::string what = "orientation " + std::to_string(c.orientation);
        SCOPED_TRACE(what);
        bool onItsSide = c.orientation >= 5;
        auto bytes = TestSupport::withOrientation(quarteredJpeg(128, 64), c.orientation, c.orientation % 2);
        auto header = PictureDecoder::header(bytes);
        ASSERT_TRUE(header);
        EXPECT_EQ(header->orientation, c.orientation);
        EXPECT_EQ(header->uprightWidth(), onItsSide ? 64 : 128);

        PictureDecoder::Options upright;
        upright.upright = true;
        auto whole = PictureDecoder::decode(bytes, upright);
        ASSERT_TRUE(whole);
        EXPECT_EQ(whole.pixels->width(), onItsSide ? 64 : 128);
        expectCorners(*whole.pixels, c.upright, what);

        // A portrait box: filled by a photo that stands upright in it, from the file as from its
        // bytes, checked or not.
        upright.maxPixelWidth = 32;
        upright.maxPixelHeight = 64;
        auto path = write("photo.jpg", bytes);
        for (bool checked : { false, true }) {
            upright.checked = checked;
            for (auto const& fitted : { PictureDecoder::decode(bytes, upright), PictureDecoder::decodeFile(path, upright) }) {
                ASSERT_TRUE(fitted);
                EXPECT_EQ(fitted.pixels->width(), 32);
                EXPECT_EQ(fitted.pixels->height(), onItsSide ? 64 : 16);
                expectCorners(*fitted.pixels, c.upright, what + " in the box");
            }
        }

        auto stored = PictureDecoder::decode(bytes);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored.pixels->width(), 128);
        expectCorners(*stored.pixels, { TopLeft, TopRight, BottomLeft, BottomRight }, what + " as stored");
    }
}

// Every view's picture is upright, and so is the decode kept for the views, in memory and on disk:
// a view made from a kept decode is not turned again.
TEST_F(PictureDecoderTest, ViewsAndTheirKeptDecodesAreUpright)
{
    Corners const six { BottomLeft, TopLeft, BottomRight, TopRight };
    // Decoded for its view.
    auto small = write("small.jpg", TestSupport::withOrientation(quarteredJpeg(128, 64), 6));
    auto tile = KeptDecodes::toShow(small, 40, 80);
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->width(), 40);
    EXPECT_EQ(tile->height(), 80);
    expectCorners(*tile, six, "a view's own decode");

    // The decode a download's check made, larger than the box and kept on disk too (several scans).
    auto bytes = TestSupport::withOrientation(quarteredJpeg(1600, 1024, true), 6);
    auto path = write("large.jpg", bytes);
    auto options = KeptDecodes::keptBox();
    options.checked = true;
    auto checked = PictureDecoder::decode(bytes, options);
    ASSERT_TRUE(checked);
    EXPECT_EQ(checked.pixels->width(), 1024 * 7 / 8);
    EXPECT_EQ(checked.pixels->height(), 1400);
    KeptDecodes::keep(path, checked);
    auto pose = KeptDecodes::toShow(path, 640, 1000);
    ASSERT_TRUE(pose);
    EXPECT_EQ(pose->width(), 640);
    EXPECT_EQ(pose->height(), 1000);
    expectCorners(*pose, six, "made from the check's decode");

    KeptDecodes::waitForKeptPictures();
    auto kept = Foundation::FileSystem::readFile(Foundation::Paths::join(folder, ".large.jpg.kept.jpg"));
    ASSERT_TRUE(kept);
    auto keptHeader = PictureDecoder::header(*kept);
    ASSERT_TRUE(keptHeader);
    EXPECT_EQ(keptHeader->pixelWidth, 1024 * 7 / 8);
    EXPECT_EQ(keptHeader->orientation, 1);
    KeptDecodes::forgetShownPictures();
    auto later = KeptDecodes::toShow(path, 640, 1000);
    ASSERT_TRUE(later);
    EXPECT_EQ(later->width(), 640);
    EXPECT_EQ(later->height(), 1000);
    expectCorners(*later, six, "read from the decode kept on disk");
}

// A view waiting for a picture being fetched has the download's check decode a JPEG in one scan for
// its box, where that is smaller than the largest box, so that the picture's first showing is made
// from that one decode (libjpeg decodes such a picture at the scale asked for less); a later view
// larger than that decode decodes the file at its own scale, never from a picture made larger. The
// box is the largest of the views still waiting; a picture whose smaller decode costs no less is
// checked into the largest box all the same.
TEST_F(PictureDecoderTest, APictureIsCheckedForTheViewWaitingForIt)
{
    auto path = Foundation::Paths::join(folder, "photo.jpg");
    EXPECT_EQ(KeptDecodes::checkBox(path).firstViewWidth, 0);
    auto tile = KeptDecodes::awaitShown(path, 176, 264);
    {
        auto zoomed = KeptDecodes::awaitShown(path, 300, 200);
        auto box = KeptDecodes::checkBox(path);
        EXPECT_EQ(box.firstViewWidth, 300);
        EXPECT_EQ(box.firstViewHeight, 264);
    }
    auto box = KeptDecodes::checkBox(path);
    EXPECT_EQ(box.firstViewWidth, 176);
    EXPECT_EQ(box.firstViewHeight, 264);
    EXPECT_EQ(KeptDecodes::checkBox(Foundation::Paths::join(folder, "other.jpg")).firstViewWidth, 0);

    // The check of a blue photo: what the views are made from is what it kept, here a red one's
    // decode, so that a picture made from the file shows blue.
    TestSupport::JpegKind baseline;
    auto blue = TestSupport::jpeg(baseline, 1600, 1200, PictureTest::flat(0, 0, 255));
    auto red = TestSupport::jpeg(baseline, 1600, 1200, PictureTest::flat(255, 0, 0));
    box.checked = true;
    auto checked = PictureDecoder::decode(red, box);
    ASSERT_TRUE(checked);
    // An eighth covers the tile's 176 x 132.
    EXPECT_EQ(checked.pixels->width(), 200);
    EXPECT_EQ(checked.pixels->height(), 150);
    write("photo.jpg", blue);
    KeptDecodes::keep(path, checked);
    tile.reset();
    EXPECT_EQ(KeptDecodes::checkBox(path).firstViewWidth, 0);
    auto first = KeptDecodes::toShow(path, 176, 264);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->width(), 176);
    EXPECT_TRUE(near(colourAt(*first, 88, 66), rgb(1, 0, 0), 0.05));
    auto pose = KeptDecodes::toShow(path, 1060, 1400);
    ASSERT_TRUE(pose);
    EXPECT_EQ(pose->width(), 1060);
    EXPECT_EQ(pose->height(), 795);
    EXPECT_TRUE(near(colourAt(*pose, 530, 400), rgb(0, 0, 1), 0.05));
    // Kept in memory only: a later run's views decode the file at their own scale.
    KeptDecodes::waitForKeptPictures();
    EXPECT_FALSE(Foundation::FileSystem::exists(Foundation::Paths::join(folder, ".photo.jpg.kept.jpg")));

    // A progressive picture is checked into the largest box whatever view waits.
    TestSupport::JpegKind progressive;
    progressive.progressive = true;
    auto waiting = KeptDecodes::awaitShown(path, 176, 264);
    auto steps = PictureDecoder::decode(TestSupport::jpeg(progressive, 1600, 1200, PictureTest::flat(0, 0, 255)), KeptDecodes::checkBox(path));
    ASSERT_TRUE(steps);
    EXPECT_EQ(steps.pixels->width(), 1400);
}


// A part of a picture is the same as that part of the whole picture decoded at the same scale,
// whatever its kind and however it is turned.
TEST_F(PictureDecoderTest, APartIsThatPartOfTheWholePicture)
{
    auto sample = [](int x, int y, int c) { return uint8_t(c == 0 ? (x * 255) / 511 : c == 1 ? (y * 255) / 383 : ((x / 16 + y / 16) % 2) * 200 + 20); };
    TestSupport::JpegKind progressive;
    progressive.progressive = true;
    progressive.quality = 98;
    TestSupport::JpegKind baseline;
    baseline.quality = 98;
    struct Case {
        char const* name;
        Foundation::Data bytes;
    };
    Case const cases[] = {
        { "baseline JPEG", TestSupport::jpeg(baseline, 512, 384, sample) },
        { "progressive JPEG", TestSupport::jpeg(progressive, 512, 384, sample) },
        { "JPEG on its side", TestSupport::withOrientation(TestSupport::jpeg(baseline, 512, 384, sample), 6) },
        { "PNG", PictureTest::rgbPng(512, 384, sample) },
        { "interlaced PNG", PictureTest::rgbPng(512, 384, sample, 8, true) },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        for (int halves : { 2, 1 }) {
            PictureDecoder::Options whole;
            whole.upright = true;
            auto header = PictureDecoder::header(c.bytes);
            ASSERT_TRUE(header);
            whole.maxPixelWidth = header->uprightWidth() / halves;
            auto all = PictureDecoder::decode(c.bytes, whole);
            ASSERT_TRUE(all);
            PictureDecoder::Options part = whole;
            part.region = { 64, 32, 256, 192 };
            part.maxPixelWidth = 256 / halves;
            auto made = PictureDecoder::decode(c.bytes, part);
            ASSERT_TRUE(made);
            ASSERT_EQ(made.pixels->width(), 256 / halves);
            ASSERT_EQ(made.pixels->height(), 192 / halves);
            int worst = 0;
            for (int y = 0; y < made.pixels->height(); ++y) {
                for (int x = 0; x < made.pixels->width(); ++x) {
                    uint32_t a = made.pixels->at(x, y), b = all.pixels->at(x + 64 / halves, y + 32 / halves);
                    for (int shift : { 0, 8, 16 })
                        worst = std::max(worst, std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)));
                }
            }
            EXPECT_LE(worst, 3) << "at " << halves;
        }
    }
}
