/*
 * Copies a decoded frame into a new cairo-backed image with every pixel opaque. It gives null when
 * the sizes are not positive, the stride or buffer is too short for four bytes a pixel, or no
 * surface can be had.
 */
#include "VideoFrameImage.h"

#include <cairo.h>

#include <cstring>

namespace Media {

UI::ImageRef imageOfFrame(VideoFrame const& frame)
{
    if (frame.width <= 0 || frame.height <= 0 || frame.stride < frame.width * 4
        || frame.pixels.size() < size_t(frame.stride) * size_t(frame.height))
        return nullptr;
    auto image = UI::Image::create(frame.width, frame.height);
    if (!image || !image->surface())
        return nullptr;
    cairo_surface_t* surface = image->surface();
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    if (!data)
        return nullptr;
    // The surface may pad its rows differently from the frame, so each side steps by its own
    // stride.
    for (int y = 0; y < frame.height; ++y) {
        auto* out = data + size_t(y) * size_t(stride);
        std::memcpy(out, frame.row(y), size_t(frame.width) * 4);
        // The frame's fourth byte is padding; the picture is opaque.
        for (int x = 0; x < frame.width; ++x)
            out[x * 4 + 3] = 0xff;
    }
    cairo_surface_mark_dirty(surface);
    return image;
}

}
