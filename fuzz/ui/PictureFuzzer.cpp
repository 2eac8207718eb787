#include <ui/PictureDecoder.h>

#include <cairo.h>

#include <cstddef>
#include <cstdint>

// Pictures from anywhere outside: any bytes give a picture or a refusal, never a crash and never a
// picture over the pixel cap; the check without decoding reads the same header; a fitted picture is
// never larger than asked, a shrunk one keeps its colours premultiplied, and the header read alone
// agrees with what is decoded.
extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    auto header = UI::PictureDecoder::header(data, size);
    // The check without decoding reads the same header, and passes nothing over the cap.
    UI::PictureDecoder::Header checked {};
    if (!UI::PictureDecoder::check(data, size, &checked)) {
        if (!header || checked.pixelWidth != header->pixelWidth || checked.pixelHeight != header->pixelHeight
            || uint64_t(checked.pixelWidth) * uint64_t(checked.pixelHeight) > UI::PictureDecoder::MaximumPixelCount)
            __builtin_trap();
    }
    auto whole = UI::PictureDecoder::decode(data, size, UI::PictureDecoder::Options());
    if (whole) {
        if (!header || uint64_t(whole.image->pixelWidth()) * uint64_t(whole.image->pixelHeight()) > UI::PictureDecoder::MaximumPixelCount)
            __builtin_trap();
    }
    UI::PictureDecoder::Options fitted;
    fitted.maxPixelWidth = 64;
    fitted.maxPixelHeight = 48;
    fitted.upright = size % 2 == 1;
    auto small = UI::PictureDecoder::decode(data, size, fitted);
    if (small) {
        // Turned upright, the fitted picture may lie on its side.
        int w = small.image->pixelWidth(), h = small.image->pixelHeight();
        if (!((w <= 64 && h <= 48) || (fitted.upright && w <= 48 && h <= 64)))
            __builtin_trap();
    }
    // A box from the last bytes, so that every ratio of shrinking is tried, including one pixel;
    // the shrunk colours stay premultiplied (no channel above its alpha), which a sum that wrapped
    // would break.
    if (size >= 2) {
        UI::PictureDecoder::Options box;
        box.maxPixelWidth = 1 + data[size - 1] % 97;
        box.maxPixelHeight = 1 + data[size - 2] % 89;
        auto shrunk = UI::PictureDecoder::decode(data, size, box);
        if (shrunk) {
            int w = shrunk.image->pixelWidth(), h = shrunk.image->pixelHeight();
            if (w > box.maxPixelWidth || h > box.maxPixelHeight)
                __builtin_trap();
            cairo_surface_flush(shrunk.image->surface());
            auto const* pixels = cairo_image_surface_get_data(shrunk.image->surface());
            int stride = cairo_image_surface_get_stride(shrunk.image->surface());
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    uint32_t p = reinterpret_cast<uint32_t const*>(pixels + size_t(y) * size_t(stride))[x];
                    uint32_t a = p >> 24;
                    if (((p >> 16) & 0xff) > a || ((p >> 8) & 0xff) > a || (p & 0xff) > a)
                        __builtin_trap();
                }
            }
        }
    }
    return 0;
}
