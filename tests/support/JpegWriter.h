#pragma once

#include <foundation/Value.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <jpeglib.h>
#include <vector>

namespace TestSupport {

// How a test JPEG is written: its colour spaces, progression, restart intervals, sampling of its
// first component, quality and coding.
struct JpegKind {
    J_COLOR_SPACE input { JCS_RGB };
    J_COLOR_SPACE stored { JCS_YCbCr };
    bool progressive { false };
    int restartRows { 0 };
    // Sampling of the first component (the others 1 x 1).
    int h { 2 };
    int v { 2 };
    int quality { 90 };
    bool arithmetic { false };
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
    info.arith_code = kind.arithmetic;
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

// The JPEG with an EXIF segment after its start saying how its picture is turned upright
// (orientation 1 to 8), in the byte order a camera of either kind writes.
inline Foundation::Data withOrientation(Foundation::Data jpeg, uint8_t orientation, bool littleEndian = false)
{
    Foundation::Data tiff = littleEndian ? Foundation::Data { 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, orientation, 0, 0, 0, 0, 0, 0, 0 }
                                         : Foundation::Data { 'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, orientation, 0, 0, 0, 0, 0, 0 };
    Foundation::Data segment = { 0xff, 0xe1, 0, uint8_t(2 + 6 + tiff.size()), 'E', 'x', 'i', 'f', 0, 0 };
    segment.insert(segment.end(), tiff.begin(), tiff.end());
    jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
    return jpeg;
}

}
