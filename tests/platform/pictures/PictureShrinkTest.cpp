// Pictures shown smaller than they are stored are made small as their rows are decoded: every kind
// of PNG and JPEG gives the mean of the area each pixel covers (as if the whole picture had been
// decoded and shrunk), the sums neither wrap nor lose a step at the extremes, and damage found on
// the way is refused as before.
#include "PictureTestSupport.h"

#include <pictures/PictureDecoder.h>

#include <png.h>
#include <zlib.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>

using Pictures::PictureDecoder;
using Error = Pictures::PictureDecoder::Error;

namespace {

struct Rgba {
    int r, g, b, a;
};

// What the test pictures hold at each pixel, as 8-bit values; each PNG kind stores what it can of it.
using Pattern = std::function<Rgba(int x, int y)>;

struct PngKind {
    char const* what;
    int colour;
    int depth;
    bool interlaced;
};

void appendTo(png_structp png, png_bytep bytes, png_size_t length)
{
    auto* out = static_cast<Foundation::Data*>(png_get_io_ptr(png));
    out->insert(out->end(), bytes, bytes + length);
}

// The PNG of the kind, and what a decoder must read from it (8-bit, before premultiplying).
std::pair<Foundation::Data, Pattern> png(PngKind const& kind, int width, int height, Pattern const& pattern)
{
    Pattern stored = pattern;
    switch (kind.colour) {
    case PNG_COLOR_TYPE_GRAY:
        if (kind.depth == 1)
            stored = [pattern](int x, int y) { int v = pattern(x, y).r >= 128 ? 255 : 0; return Rgba { v, v, v, 255 }; };
        else
            stored = [pattern](int x, int y) { int v = pattern(x, y).r; return Rgba { v, v, v, 255 }; };
        break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        stored = [pattern](int x, int y) { auto p = pattern(x, y); return Rgba { p.r, p.r, p.r, p.a }; };
        break;
    case PNG_COLOR_TYPE_RGB:
        stored = [pattern](int x, int y) { auto p = pattern(x, y); return Rgba { p.r, p.g, p.b, 255 }; };
        break;
    case PNG_COLOR_TYPE_PALETTE:
        // Sixteen entries, each with its own transparency.
        stored = [](int x, int y) {
            int i = (x / 7 + y / 5) % 16;
            return Rgba { i * 16, 255 - i * 16, (i * 40) % 256, i * 17 };
        };
        break;
    default:
        break;
    }

    Foundation::Data out;
    png_structp writer = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(writer);
    if (setjmp(png_jmpbuf(writer))) {
        ADD_FAILURE() << "the test PNG could not be written";
        png_destroy_write_struct(&writer, &info);
        return { {}, stored };
    }
    png_set_write_fn(writer, &out, appendTo, nullptr);
    png_set_IHDR(writer, info, png_uint_32(width), png_uint_32(height), kind.depth, kind.colour,
        kind.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[16];
    png_byte alphas[16];
    if (kind.colour == PNG_COLOR_TYPE_PALETTE) {
        for (int i = 0; i < 16; ++i) {
            auto p = stored(i * 7, 0);
            palette[i] = { png_byte(p.r), png_byte(p.g), png_byte(p.b) };
            alphas[i] = png_byte(p.a);
        }
        png_set_PLTE(writer, info, palette, 16);
        png_set_tRNS(writer, info, alphas, 16, nullptr);
    }
    png_write_info(writer, info);
    int channels = png_get_channels(writer, info);
    int bytesPerSample = kind.depth == 16 ? 2 : 1;
    std::vector<std::vector<png_byte>> rows(size_t(height), std::vector<png_byte>(size_t(width) * size_t(channels) * 2 + 8));
    for (int y = 0; y < height; ++y) {
        auto& row = rows[size_t(y)];
        for (int x = 0; x < width; ++x) {
            auto p = stored(x, y);
            int samples[4] = { p.r, p.g, p.b, p.a };
            if (kind.colour == PNG_COLOR_TYPE_GRAY || kind.colour == PNG_COLOR_TYPE_GRAY_ALPHA)
                samples[1] = p.a;
            if (kind.colour == PNG_COLOR_TYPE_PALETTE)
                samples[0] = (x / 7 + y / 5) % 16;
            if (kind.depth == 1) {
                if (p.r)
                    row[size_t(x / 8)] |= png_byte(0x80 >> (x % 8));
                continue;
            }
            for (int c = 0; c < channels; ++c) {
                size_t at = (size_t(x) * size_t(channels) + size_t(c)) * size_t(bytesPerSample);
                if (bytesPerSample == 2) {
                    // The low byte is noise a decoder drops.
                    row[at] = png_byte(samples[c]);
                    row[at + 1] = png_byte((x * 31 + y) & 0xff);
                } else {
                    row[at] = png_byte(samples[c]);
                }
            }
        }
    }
    std::vector<png_bytep> pointers;
    for (auto& row : rows)
        pointers.push_back(row.data());
    if (kind.interlaced)
        png_set_interlace_handling(writer);
    png_write_image(writer, pointers.data());
    png_write_end(writer, info);
    png_destroy_write_struct(&writer, &info);
    return { out, stored };
}

Foundation::Data jpeg(int width, int height, Pattern const& pattern)
{
    PictureTest::JpegKind kind;
    kind.quality = 95;
    return PictureTest::jpeg(kind, width, height, [&](int x, int y, int c) {
        auto p = pattern(x, y);
        return static_cast<uint8_t>(c == 0 ? p.r : c == 1 ? p.g : p.b);
    });
}

// Premultiplied channels of a pixel of a picture, as stored (b, g, r, a).
std::array<int, 4> stored(Pictures::Pixels const& image, int x, int y)
{
    uint32_t p = image.at(x, y);
    return { int(p & 0xff), int((p >> 8) & 0xff), int((p >> 16) & 0xff), int(p >> 24) };
}

// The mean of the premultiplied pixels the area of result pixel (x, y) covers, each pixel counted
// by the part of it covered, worked out in floating point.
std::array<double, 4> areaMean(std::function<std::array<int, 4>(int, int)> const& source, int sw, int sh, int w, int h, int x, int y)
{
    double fx = double(sw) / w, fy = double(sh) / h;
    double x0 = x * fx, x1 = (x + 1) * fx, y0 = y * fy, y1 = (y + 1) * fy;
    std::array<double, 4> sum {};
    for (int sy = int(std::floor(y0)); sy < int(std::ceil(y1)); ++sy) {
        double wy = std::min(y1, sy + 1.0) - std::max(y0, double(sy));
        for (int sx = int(std::floor(x0)); sx < int(std::ceil(x1)); ++sx) {
            double wx = std::min(x1, sx + 1.0) - std::max(x0, double(sx));
            auto p = source(sx, sy);
            for (int c = 0; c < 4; ++c)
                sum[size_t(c)] += p[size_t(c)] * wx * wy;
        }
    }
    for (auto& s : sum)
        s /= fx * fy;
    return sum;
}

// The largest difference of any channel of any pixel between the image and the area means.
double largestDifference(Pictures::Pixels const& image, std::function<std::array<int, 4>(int, int)> const& source, int sw, int sh)
{
    double worst = 0;
    int w = image.width(), h = image.height();
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            auto expected = areaMean(source, sw, sh, w, h, x, y);
            auto got = stored(image, x, y);
            for (int c = 0; c < 4; ++c)
                worst = std::max(worst, std::abs(got[size_t(c)] - expected[size_t(c)]));
        }
    }
    return worst;
}

std::array<int, 4> premultiplied(Rgba p)
{
    return { p.b * p.a / 255, p.g * p.a / 255, p.r * p.a / 255, p.a };
}

Rgba busy(int x, int y)
{
    return { (x * 255) / 96, (y * 255) / 60, (x * 37 + y * 11) % 256, (x * 3 + y * 5) % 256 };
}

PictureDecoder::Options box(int width, int height)
{
    PictureDecoder::Options options;
    options.maxPixelWidth = width;
    options.maxPixelHeight = height;
    return options;
}

TEST(PictureShrinkTest, EveryKindOfPngShrinksToTheMeanOfTheAreaEachPixelCovers)
{
    std::vector<PngKind> const kinds {
        { "RGB", PNG_COLOR_TYPE_RGB, 8, false },
        { "RGBA", PNG_COLOR_TYPE_RGB_ALPHA, 8, false },
        { "grey", PNG_COLOR_TYPE_GRAY, 8, false },
        { "grey, 1 bit", PNG_COLOR_TYPE_GRAY, 1, false },
        { "grey and alpha", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false },
        { "palette with transparency", PNG_COLOR_TYPE_PALETTE, 8, false },
        { "RGB, 16 bits", PNG_COLOR_TYPE_RGB, 16, false },
        { "RGBA, 16 bits, interlaced", PNG_COLOR_TYPE_RGB_ALPHA, 16, true },
        { "RGB, interlaced", PNG_COLOR_TYPE_RGB, 8, true },
        { "palette, interlaced", PNG_COLOR_TYPE_PALETTE, 8, true },
    };
    // 97 x 61 into 40 x 40 gives 40 x 25: neither side a whole factor, so pixels are split at most
    // edges; into 1 x 1, the whole picture is one pixel.
    for (auto const& kind : kinds) {
        SCOPED_TRACE(kind.what);
        auto made = png(kind, 97, 61, busy);
        auto const& bytes = made.first;
        auto source = [&](int x, int y) { return premultiplied(made.second(x, y)); };
        for (auto [w, h, ew, eh] : std::vector<std::array<int, 4>> { { 40, 40, 40, 25 }, { 1, 1, 1, 1 }, { 96, 100, 96, 60 } }) {
            auto shrunk = PictureDecoder::decode(bytes, box(w, h));
            ASSERT_TRUE(shrunk) << PictureDecoder::describe(*shrunk.error);
            ASSERT_EQ(shrunk.pixels->width(), ew);
            ASSERT_EQ(shrunk.pixels->height(), eh);
            EXPECT_LE(largestDifference(*shrunk.pixels, source, 97, 61), 1.0) << w << " x " << h;
        }
    }
}

TEST(PictureShrinkTest, JpegIsScaledByTheDecoderThenAveraged)
{
    // A smooth picture, so that libjpeg's scaled decoding and a full decode averaged agree closely.
    auto smooth = [](int x, int y) { return Rgba { 40 + x / 4, 200 - y / 4, 128 + (x - y) / 8, 255 }; };
    auto bytes = jpeg(640, 480, smooth);
    auto whole = PictureDecoder::decode(bytes);
    ASSERT_TRUE(whole);
    auto source = [&](int x, int y) { return stored(*whole.pixels, x, y); };
    // 1/8 (80 x 60) exactly, 1/8 then averaged, 1/2 then averaged, and no scaling at all; where
    // three or six eighths would cover the box, four or eight then averaged.
    for (auto [w, h] : std::vector<std::array<int, 2>> { { 80, 60 }, { 53, 53 }, { 300, 300 }, { 639, 479 }, { 230, 230 }, { 450, 450 } }) {
        auto shrunk = PictureDecoder::decode(bytes, box(w, h));
        ASSERT_TRUE(shrunk);
        EXPECT_LE(shrunk.pixels->width(), w);
        EXPECT_LE(shrunk.pixels->height(), h);
        EXPECT_LE(largestDifference(*shrunk.pixels, source, 640, 480), 3.0) << w << " x " << h;
    }
}

TEST(PictureShrinkTest, SumsHoldAtTheExtremes)
{
    // White and opaque everywhere: any sum that wraps, or any weight lost in rounding, shows as a
    // pixel under 255.
    auto white = [](int, int) { return Rgba { 255, 255, 255, 255 }; };
    struct Case {
        char const* what;
        Foundation::Data bytes;
        int w, h;
    };
    std::vector<Case> cases {
        { "a 3000 x 3000 PNG into one pixel", png({ "", PNG_COLOR_TYPE_RGB_ALPHA, 8, false }, 3000, 3000, white).first, 1, 1 },
        { "an interlaced 3000 x 3000 PNG into one pixel", png({ "", PNG_COLOR_TYPE_RGB_ALPHA, 8, true }, 3000, 3000, white).first, 1, 1 },
        { "a 20000 x 3 PNG into 7 x 7", png({ "", PNG_COLOR_TYPE_RGB, 8, false }, 20000, 3, white).first, 7, 7 },
        { "a 2 x 15000 PNG into 1 x 999", png({ "", PNG_COLOR_TYPE_GRAY, 8, true }, 2, 15000, white).first, 1, 999 },
        { "a 3000 x 2000 JPEG into 7 x 7", jpeg(3000, 2000, white), 7, 7 },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        auto shrunk = PictureDecoder::decode(c.bytes, box(c.w, c.h));
        ASSERT_TRUE(shrunk);
        EXPECT_LE(shrunk.pixels->width(), c.w);
        EXPECT_LE(shrunk.pixels->height(), c.h);
        for (int y = 0; y < shrunk.pixels->height(); ++y) {
            for (int x = 0; x < shrunk.pixels->width(); ++x)
                ASSERT_EQ(stored(*shrunk.pixels, x, y), (std::array<int, 4> { 255, 255, 255, 255 })) << x << ", " << y;
        }
    }
}

TEST(PictureShrinkTest, DamageFoundWhileShrinkingIsRefused)
{
    auto bytes = png({ "", PNG_COLOR_TYPE_RGB, 8, false }, 200, 100, busy).first;
    // A byte of the compressed rows changed: the chunk's check sum no longer matches.
    auto damaged = bytes;
    for (size_t i = 8; i + 8 < damaged.size(); ++i) {
        if (std::memcmp(&damaged[i], "IDAT", 4) == 0) {
            damaged[i + 4 + 10] ^= 0x55;
            break;
        }
    }
    EXPECT_EQ(PictureDecoder::decode(damaged, box(50, 50)).error, Error::Undecodable);
    // Rows missing at the end of the compressed data, the file otherwise whole.
    auto shortRows = png({ "", PNG_COLOR_TYPE_RGB, 8, false }, 200, 50, busy).first;
    // The header says 100 rows; the data holds 50.
    shortRows[8 + 8 + 7] = 100;
    uint32_t crc = uint32_t(crc32(0, &shortRows[12], 17));
    for (int k = 0; k < 4; ++k)
        shortRows[29 + size_t(k)] = uint8_t(crc >> (24 - 8 * k));
    EXPECT_EQ(PictureDecoder::decode(shortRows, box(50, 50)).error, Error::Undecodable);
    // Undamaged, it shrinks.
    EXPECT_TRUE(PictureDecoder::decode(bytes, box(50, 50)));
}

}
