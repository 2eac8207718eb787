#include <ui/PictureDecoder.h>

#include <cstddef>
#include <cstdint>

// Pictures from anywhere outside: any bytes give a picture or a refusal, never a crash and never a
// picture over the pixel cap; a fitted picture is never larger than asked, and the header read
// alone agrees with what is decoded.
extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    auto header = UI::PictureDecoder::header(data, size);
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
    return 0;
}
