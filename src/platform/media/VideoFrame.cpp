/*
 * Shrinks a picture by painting it through cairo into a smaller buffer, after checking its sizes
 * against its bytes; one that already fits is returned without a copy.
 */
#include "VideoFrame.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace Media {

std::shared_ptr<VideoFrame const> fittedFrame(std::shared_ptr<VideoFrame const> frame, int maximumSide)
{
    // Cairo needs a stride that is a multiple of 4 for this format. The product is taken in
    // size_t, where int could overflow.
    if (!frame || frame->width <= 0 || frame->height <= 0 || frame->stride < frame->width * 4
        || frame->stride % 4 != 0 || frame->pixels.size() < size_t(frame->stride) * size_t(frame->height))
        return nullptr;
    int longer = std::max(frame->width, frame->height);
    if (maximumSide <= 0 || longer <= maximumSide)
        return frame;
    double factor = double(maximumSide) / longer;
    auto fitted = std::make_shared<VideoFrame>();
    // 1920 by 1080 within 320 becomes 320 by 180. The lower bound matters for thin pictures: 2000
    // by 3 within 100 would round to a height of 0.
    fitted->width = std::clamp(int(std::lround(frame->width * factor)), 1, maximumSide);
    fitted->height = std::clamp(int(std::lround(frame->height * factor)), 1, maximumSide);
    fitted->stride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, fitted->width);
    fitted->time = frame->time;
    fitted->pixels.assign(size_t(fitted->stride) * size_t(fitted->height), 0);
    // BGRx rows are cairo's RGB24 on this machine's byte order; cairo's good filter averages the
    // pixels each one covers.
    cairo_surface_t* source = cairo_image_surface_create_for_data(const_cast<unsigned char*>(frame->pixels.data()), CAIRO_FORMAT_RGB24,
        frame->width, frame->height, frame->stride);
    cairo_surface_t* target = cairo_image_surface_create_for_data(fitted->pixels.data(), CAIRO_FORMAT_RGB24, fitted->width,
        fitted->height, fitted->stride);
    bool drawn = false;
    if (cairo_surface_status(source) == CAIRO_STATUS_SUCCESS && cairo_surface_status(target) == CAIRO_STATUS_SUCCESS) {
        cairo_t* cr = cairo_create(target);
        // Scaled by the rounded sizes, not by factor, so that the picture fills the target
        // exactly.
        cairo_scale(cr, double(fitted->width) / frame->width, double(fitted->height) / frame->height);
        cairo_set_source_surface(cr, source, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        // Repeats the edge pixels outward, so that the filter does not blend the borders with
        // emptiness.
        cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr);
        drawn = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
        cairo_destroy(cr);
        cairo_surface_flush(target);
    }
    cairo_surface_destroy(source);
    cairo_surface_destroy(target);
    if (!drawn)
        return nullptr;
    return fitted;
}

}
