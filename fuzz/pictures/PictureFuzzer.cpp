#include <pictures/JpegScans.h>
#include <pictures/PictureDecoder.h>

#include <cstddef>
#include <cstdint>

// Pictures from anywhere outside: any bytes give a picture or a refusal, never a crash and never a
// picture over the pixel cap; the check without decoding reads the same header, and so does a
// checked decode, whose picture is the one shown; a fitted picture is
// never larger than asked, a shrunk one keeps its colours premultiplied, and the header read alone
// agrees with what is decoded (its orientation too).
extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    auto header = Pictures::PictureDecoder::header(data, size);
    // The check without decoding reads the same header, and passes nothing over the cap.
    Pictures::PictureDecoder::Header checked {};
    if (!Pictures::PictureDecoder::check(data, size, &checked)) {
        if (!header || checked.pixelWidth != header->pixelWidth || checked.pixelHeight != header->pixelHeight
            || uint64_t(checked.pixelWidth) * uint64_t(checked.pixelHeight) > Pictures::PictureDecoder::MaximumPixelCount)
            __builtin_trap();
    }
    // A picture that must be whole is checked in the pass that decodes it: what passes is a
    // picture the header declares, shown as well at the same size.
    Pictures::PictureDecoder::Options checkedBox;
    checkedBox.maxPixelWidth = 80;
    checkedBox.maxPixelHeight = 60;
    checkedBox.checked = true;
    auto checkedPicture = Pictures::PictureDecoder::decode(data, size, checkedBox);
    if (checkedPicture) {
        checkedBox.checked = false;
        auto shown = Pictures::PictureDecoder::decode(data, size, checkedBox);
        if (!header || !shown || checkedPicture.header.pixelWidth != header->pixelWidth || checkedPicture.header.pixelHeight != header->pixelHeight
            || shown.pixels->width() != checkedPicture.pixels->width() || shown.pixels->height() != checkedPicture.pixels->height())
            __builtin_trap();
    }
    auto whole = Pictures::PictureDecoder::decode(data, size, Pictures::PictureDecoder::Options());
    if (whole) {
        if (!header || uint64_t(whole.pixels->width()) * uint64_t(whole.pixels->height()) > Pictures::PictureDecoder::MaximumPixelCount)
            __builtin_trap();
    }
    Pictures::PictureDecoder::Options fitted;
    fitted.maxPixelWidth = 64;
    fitted.maxPixelHeight = 48;
    fitted.upright = size % 2 == 1;
    auto small = Pictures::PictureDecoder::decode(data, size, fitted);
    if (small) {
        // Turned upright, the picture is fitted to the box as it then stands.
        int w = small.pixels->width(), h = small.pixels->height();
        if (w > 64 || h > 48)
            __builtin_trap();
    }
    // A box from the last bytes, so that every ratio of shrinking is tried, including one pixel;
    // the shrunk colours stay premultiplied (no channel above its alpha), which a sum that wrapped
    // would break.
    if (size >= 2) {
        Pictures::PictureDecoder::Options box;
        box.maxPixelWidth = 1 + data[size - 1] % 97;
        box.maxPixelHeight = 1 + data[size - 2] % 89;
        auto shrunk = Pictures::PictureDecoder::decode(data, size, box);
        if (shrunk) {
            int w = shrunk.pixels->width(), h = shrunk.pixels->height();
            if (w > box.maxPixelWidth || h > box.maxPixelHeight)
                __builtin_trap();
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    uint32_t p = shrunk.pixels->row(y)[x];
                    uint32_t a = p >> 24;
                    if (((p >> 16) & 0xff) > a || ((p >> 8) & 0xff) > a || (p & 0xff) > a)
                        __builtin_trap();
                }
            }
        }
    }
    // A part from the last bytes (anywhere, of any size, turned upright or not), made within its box
    // and no larger than the part: libjpeg's crop and skip of rows, a PNG's rows kept in part.
    if (size >= 6 && header) {
        Pictures::PictureDecoder::Options part;
        part.upright = size % 2 == 1;
        int width = part.upright ? header->uprightWidth() : header->pixelWidth;
        int height = part.upright ? header->uprightHeight() : header->pixelHeight;
        part.region = { int(int64_t(data[size - 3]) * width / 256), int(int64_t(data[size - 4]) * height / 256), 1 + data[size - 5] * 4,
            1 + data[size - 6] * 4 };
        part.maxPixelWidth = 1 + data[size - 1] % 97;
        part.maxPixelHeight = 1 + data[size - 2] % 89;
        auto made = Pictures::PictureDecoder::decode(data, size, part);
        if (made
            && (made.pixels->width() > part.maxPixelWidth || made.pixels->height() > part.maxPixelHeight || made.pixels->width() > part.region.width
                || made.pixels->height() > part.region.height))
            __builtin_trap();
    }
    // What a decode will hold, from the first bytes alone (any of them): within the decode memory.
    Pictures::PictureDecoder::Options keptBox;
    keptBox.maxPixelWidth = keptBox.maxPixelHeight = 1400;
    keptBox.checked = true;
    if (Pictures::PictureDecoder::memoryToDecode(data, size, keptBox) > Pictures::PictureDecoder::MaximumDecodeMemory
        || Pictures::PictureDecoder::memoryToDecode(data, size / 2, keptBox) > Pictures::PictureDecoder::MaximumDecodeMemory)
        __builtin_trap();
    // A download no view waits for checks as for a first view of a pixel (a JPEG in one scan at an
    // eighth): it takes a picture as whole exactly when the check at the views' box does.
    {
        Pictures::PictureDecoder::Options kept;
        kept.maxPixelWidth = kept.maxPixelHeight = 1400;
        kept.unshrunk = true;
        kept.upright = true;
        kept.checked = true;
        Pictures::PictureDecoder::Options least = kept;
        least.firstViewWidth = least.firstViewHeight = 1;
        if (bool(Pictures::PictureDecoder::decode(data, size, least)) != bool(Pictures::PictureDecoder::decode(data, size, kept)))
            __builtin_trap();
    }
    // Our own reading of a JPEG's scans at two or four eighths: its rows come in order, each once,
    // as many as the scaled picture has; what it takes as whole, check() takes too.
    if (size >= 3) {
        using Pictures::JpegScans;
        // As the decode calls it: within the pixel cap and the decode memory.
        auto layout = JpegScans::layout(data, size, nullptr, JpegScans::Reading::Shown);
        // The header reads the orientation the scans' reading does.
        if (layout && header && header->orientation != layout->orientation)
            __builtin_trap();
        int eighths = data[size - 3] % 2 ? 4 : 2;
        if (layout && layout->width && layout->height
            && uint64_t(layout->width) * layout->height <= Pictures::PictureDecoder::MaximumPixelCount
            && JpegScans::scaledBytes(*layout, eighths) <= Pictures::PictureDecoder::MaximumDecodeMemory) {
            int space = layout->components == 1 ? 1 : layout->components == 4 ? (data[size - 3] % 4 < 2 ? 4 : 5) : 3;
            uint32_t height = (layout->height * uint32_t(eighths) + 7) / 8;
            for (auto reading : { JpegScans::Reading::Shown, JpegScans::Reading::Checked }) {
                uint32_t next = 0;
                auto problem = JpegScans::scaled(data, size, space, eighths, reading, [&](uint32_t y, uint32_t const*) {
                    if (y != next || y >= height)
                        __builtin_trap();
                    ++next;
                });
                if (!problem && next != height)
                    __builtin_trap();
                if (!problem && reading == JpegScans::Reading::Checked && JpegScans::check(data, size))
                    __builtin_trap();
            }
        }
    }
    return 0;
}
