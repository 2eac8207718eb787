#pragma once

#include <pictures/Pixels.h>

#include <foundation/Value.h>

#include <gtest/gtest.h>
#include <jpeglib.h>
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
    if (a == 0)
        return {};
    return { ((p >> 16) & 0xff) / 255.0 / a, ((p >> 8) & 0xff) / 255.0 / a, (p & 0xff) / 255.0 / a, a };
}

inline bool near(Colour const& a, Colour const& b, double tolerance = 0.02)
{
    return std::abs(a.red - b.red) <= tolerance && std::abs(a.green - b.green) <= tolerance && std::abs(a.blue - b.blue) <= tolerance
        && std::abs(a.alpha - b.alpha) <= tolerance;
}

struct JpegKind {
    J_COLOR_SPACE input { JCS_RGB };
    J_COLOR_SPACE stored { JCS_YCbCr };
    bool progressive { false };
    int restartRows { 0 };
    // Sampling of the first component (the others 1 x 1).
    int h { 2 };
    int v { 2 };
    int quality { 90 };
};

// A JPEG written by libjpeg, its samples from `sample(x, y, component)`.
inline Foundation::Data jpeg(JpegKind const& kind, int width, int height, std::function<uint8_t(int, int, int)> const& sample)
{
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = kind.input == JCS_GRAYSCALE ? 1 : kind.input == JCS_CMYK ? 4 : 3;
    info.in_color_space = kind.input;
    jpeg_set_defaults(&info);
    jpeg_set_colorspace(&info, kind.stored);
    jpeg_set_quality(&info, kind.quality, TRUE);
    if (info.num_components > 1) {
        info.comp_info[0].h_samp_factor = kind.h;
        info.comp_info[0].v_samp_factor = kind.v;
    }
    info.restart_in_rows = kind.restartRows;
    if (kind.progressive)
        jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    std::vector<uint8_t> row(size_t(width) * size_t(info.input_components));
    while (info.next_scanline < info.image_height) {
        int y = int(info.next_scanline);
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < info.input_components; ++c)
                row[size_t(x * info.input_components + c)] = sample(x, y, c);
        }
        JSAMPROW rows[] = { row.data() };
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    Foundation::Data out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

// An 8-bit RGB PNG written by libpng, its samples from `sample(x, y, component)`.
inline Foundation::Data rgbPng(int width, int height, std::function<uint8_t(int, int, int)> const& sample)
{
    Foundation::Data out;
    png_structp writer = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(writer);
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
    png_set_IHDR(writer, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
        PNG_FILTER_TYPE_DEFAULT);
    png_write_info(writer, info);
    std::vector<png_byte> row(size_t(width) * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < 3; ++c)
                row[size_t(x) * 3 + size_t(c)] = sample(x, y, c);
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
