#pragma once

// The libraries' own decodes of a picture file, as `djpeg -scale N/8` and libpng's reading of every
// row do them, for the benchmarks that measure the application's decodes against them: the floor
// of what showing a picture may cost.

#include <pictures/PictureDecoder.h>

#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <csetjmp>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <malloc.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace PictureLibraries {

// The whole file in one read, as djpeg's reading and the application's cost (a stream read a
// character at a time had added several milliseconds to the floor of a photograph).
inline std::vector<unsigned char> readAll(std::filesystem::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::error_code error;
    auto size = std::filesystem::file_size(path, error);
    std::vector<unsigned char> bytes(error ? 0 : size_t(size));
    if (!in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size())))
        bytes.resize(size_t(in.gcount()));
    return bytes;
}

// libjpeg's own decode at `eighths` eighths of the size, every row into one row's room, as djpeg
// decodes: four bytes a pixel (CMYK as libjpeg gives it), no other work; or, given a bitmap, every
// row into it, `stride` bytes apart.
struct JpegFailure {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

inline void jpegLeave(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegFailure*>(info->err)->jump, 1); }
inline void jpegQuiet(j_common_ptr, int) { }

inline bool libraryJpeg(std::vector<unsigned char> const& bytes, int eighths, unsigned char* bitmap = nullptr, size_t stride = 0)
{
    jpeg_decompress_struct info;
    JpegFailure failure;
    info.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = jpegLeave;
    failure.manager.emit_message = jpegQuiet;
    if (setjmp(failure.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    bool inks = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = inks ? JCS_CMYK : JCS_EXT_BGRX;
    info.scale_num = unsigned(eighths);
    info.scale_denom = 8;
    jpeg_start_decompress(&info);
    std::vector<unsigned char> row(bitmap ? 0 : size_t(info.output_width) * 4);
    while (info.output_scanline < info.output_height) {
        JSAMPROW rows[] = { bitmap ? bitmap + stride * info.output_scanline : row.data() };
        jpeg_read_scanlines(&info, rows, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

// libpng's own decode of every row to 8-bit RGB or RGBA (an interlaced picture into a whole bitmap,
// as its passes need).
struct PngBytes {
    std::vector<unsigned char> const* bytes;
    size_t at;
};

inline void pngFeed(png_structp png, png_bytep out, png_size_t length)
{
    auto* source = static_cast<PngBytes*>(png_get_io_ptr(png));
    if (length > source->bytes->size() - source->at)
        png_error(png, "short");
    std::copy_n(source->bytes->data() + source->at, length, out);
    source->at += length;
}

inline bool libraryPng(std::vector<unsigned char> const& bytes)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    PngBytes source { &bytes, 0 };
    std::vector<unsigned char> pixels;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(png ? &png : nullptr, info ? &info : nullptr, nullptr);
        return false;
    }
    png_set_read_fn(png, &source, pngFeed);
    png_read_info(png, info);
    png_set_expand(png);
    png_set_strip_16(png);
    int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    size_t rowBytes = png_get_rowbytes(png, info);
    png_uint_32 height = png_get_image_height(png, info);
    pixels.resize(passes > 1 ? rowBytes * height : rowBytes);
    for (int pass = 0; pass < passes; ++pass) {
        for (png_uint_32 y = 0; y < height; ++y)
            png_read_row(png, pixels.data() + (passes > 1 ? rowBytes * y : 0), nullptr);
    }
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// The library's own program, `djpeg`, on the PATH (the benchmarks time it beside the application
// when it is installed), or nothing.
inline std::string djpegPath()
{
    char const* paths = std::getenv("PATH");
    std::string list = paths ? paths : "";
    for (size_t start = 0; start <= list.size();) {
        size_t colon = std::min(list.find(':', start), list.size());
        auto candidate = std::filesystem::path(list.substr(start, colon - start)) / "djpeg";
        if (colon > start && ::access(candidate.c_str(), X_OK) == 0)
            return candidate.string();
        start = colon + 1;
    }
    return {};
}

// The library's decode of the file for a box, at the scale the application decodes it at. What
// it freed goes back to the system after it, as it does when `djpeg` ends: each decode then pays
// for its memory as the first one does (a progressive photo's coefficients are tens of megabytes),
// as the application's decodes do.
inline bool library(std::filesystem::path const& path, bool isPNG, int width, int height, int boxWidth, int boxHeight)
{
    auto bytes = readAll(path);
    bool decoded = false;
    if (isPNG) {
        decoded = libraryPng(bytes);
    } else {
        Pictures::PictureDecoder::Options box;
        box.maxPixelWidth = boxWidth;
        box.maxPixelHeight = boxHeight;
        decoded = libraryJpeg(bytes, Pictures::PictureDecoder::jpegEighths(width, height, box));
    }
    bytes = {};
    malloc_trim(0);
    return decoded;
}

}
