/*
 * Builds RGB PNGs in memory and reads decoded pixels back as plain colours for the picture tests.
 * A sample function, such as one from flat(), feeds rgbPng(); the test decodes the bytes, takes a
 * pixel with colourAt(), which undoes the premultiplying, and compares it with an rgb() value
 * through near().
 */
#pragma once

#include <pictures/Pixels.h>
#include <support/JpegWriter.h>

#include <foundation/Value.h>

#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <vector>

namespace PictureTest {

// A pixel's colour, not premultiplied, each channel 0 to 1.
struct Colour {
    double red { 0 };
    double green { 0 };
    double blue { 0 };
    double alpha { 0 };
};

inline Colour rgb(double red, double green, double blue, double alpha = 1) { return { red, green, blue, alpha }; }

// The colour at a pixel of decoded pixels (premultiplied ARGB); clear outside the picture.
inline Colour colourAt(Pictures::Pixels const& pixels, int x, int y)
{
    uint32_t p = pixels.at(x, y);
    double a = ((p >> 24) & 0xff) / 255.0;
    // Alpha is the divisor below, so a clear pixel returns early. For 0x80400000 alpha is 128/255
    // and red 64/255, which divides out to 0.5.
    if (a == 0)
        return {};
    return { ((p >> 16) & 0xff) / 255.0 / a, ((p >> 8) & 0xff) / 255.0 / a, (p & 0xff) / 255.0 / a, a };
}

// The tolerance holds for each channel by itself; 0.02 is about 5 steps of 255. A low alpha
// magnifies rounding: at alpha 26/255 one step of red becomes 1/26, about 0.04.
inline bool near(Colour const& a, Colour const& b, double tolerance = 0.02)
{
    return std::abs(a.red - b.red) <= tolerance && std::abs(a.green - b.green) <= tolerance && std::abs(a.blue - b.blue) <= tolerance
        && std::abs(a.alpha - b.alpha) <= tolerance;
}

using TestSupport::jpeg;
using TestSupport::JpegKind;

// An RGB PNG written by libpng, its samples from `sample(x, y, component)` (at 16 bits, each
// sample's low byte is noise a decoder drops).
inline Foundation::Data rgbPng(int width, int height, std::function<uint8_t(int, int, int)> const& sample, int depth = 8, bool interlaced = false)
{
    Foundation::Data out;
    png_structp writer = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(writer);
    // libpng reports an error by jumping back here, so the writer is freed and empty data
    // returned.
    if (setjmp(png_jmpbuf(writer))) {
        ADD_FAILURE() << "the test PNG could not be written";
        png_destroy_write_struct(&writer, &info);
        return {};
    }
    png_set_write_fn(
        writer, &out,
        [](png_structp png, png_bytep bytes, png_size_t length) {
            auto* to = static_cast<Foundation::Data*>(png_get_io_ptr(png));
            to->insert(to->end(), bytes, bytes + length);
        },
        nullptr);
    png_set_IHDR(writer, info, png_uint_32(width), png_uint_32(height), depth, PNG_COLOR_TYPE_RGB, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
        PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(writer, info);
    // Gives 7 for Adam7 and 1 otherwise. libpng picks each pass's pixels itself but wants every
    // full row again in every pass, hence height * passes rows and y % height.
    int passes = png_set_interlace_handling(writer);
    size_t bytes = depth == 16 ? 2 : 1;
    std::vector<png_byte> row(size_t(width) * 3 * bytes);
    for (int y = 0; y < height * passes; ++y) {
        for (int x = 0; x < width; ++x) {
            for (size_t c = 0; c < 3; ++c) {
                // PNG puts a 16-bit sample's high byte first: x = 2, c = 1 goes to byte 14, its
                // noise to 15.
                row[(size_t(x) * 3 + c) * bytes] = sample(x, y % height, int(c));
                if (bytes == 2)
                    row[(size_t(x) * 3 + c) * 2 + 1] = png_byte((x * 31 + y % height) & 0xff);
            }
        }
        png_write_row(writer, row.data());
    }
    png_write_end(writer, info);
    png_destroy_write_struct(&writer, &info);
    return out;
}

// One colour (0 to 255 a channel) all over.
inline std::function<uint8_t(int, int, int)> flat(uint8_t red, uint8_t green, uint8_t blue)
{
    return [=](int, int, int c) { return c == 0 ? red : c == 1 ? green : blue; };
}

}
