#include <pictures/JpegScans.h>
#include <pictures/PictureDecoder.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include <sys/mman.h>
#include <unistd.h>

namespace {

using Pictures::PictureDecoder;

// The same bytes as a file, read as a page's pictures are (a PNG read as it is decoded).
Pictures::PictureDecoder::Result decodeAsFile(uint8_t const* data, size_t size, PictureDecoder::Options const& options)
{
    int fd = memfd_create("picture", MFD_CLOEXEC);
    if (fd < 0)
        return {};
    size_t written = 0;
    while (written < size) {
        ssize_t n = ::write(fd, data + written, size - written);
        if (n <= 0)
            break;
        written += size_t(n);
    }
    auto result = written == size ? PictureDecoder::decodeOpenFile(fd, options) : PictureDecoder::Result();
    ::close(fd);
    return result;
}

bool samePixels(Pictures::Pixels const& a, Pictures::Pixels const& b, int x, int y)
{
    for (int row = 0; row < a.height(); ++row) {
        for (int column = 0; column < a.width(); ++column) {
            if (a.row(row)[column] != b.at(x + column, y + row))
                return false;
        }
    }
    return true;
}

void decodeParts(uint8_t const* data, size_t size, PictureDecoder::Header const& header)
{
    uint8_t kind = data[size - 7], a = data[size - 3], b = data[size - 4], c = data[size - 5], d = data[size - 6];
    PictureDecoder::Options part;
    part.upright = size % 2 == 1;
    int width = part.upright ? header.uprightWidth() : header.pixelWidth;
    int height = part.upright ? header.uprightHeight() : header.pixelHeight;
    // Worked out in 64 bits (a header may declare sides up to 2^31 - 1) and put in an int's range as a
    // page would hand them over.
    int64_t x = int64_t(a) * width / 256, y = int64_t(b) * height / 256;
    int64_t sideX = 1 + c * 4, sideY = 1 + d * 4;
    switch (kind % 8) {
    case 0: break;
    case 1: // Against the far edges, or past them by a little.
        x = std::max<int64_t>(0, width - sideX + c % 3);
        y = std::max<int64_t>(0, height - sideY + d % 3);
        break;
    case 2: // Empty, or of a negative side.
        sideX = kind & 8 ? 0 : -sideX;
        sideY = kind & 16 ? sideY : -sideY;
        break;
    case 3: // Wholly beyond the picture, or before it.
        x = kind & 8 ? width + a : -sideX - a;
        y = kind & 16 ? height + b : -sideY - b;
        break;
    case 4: // Starting before the picture and reaching into it.
        x = -int64_t(a);
        y = -int64_t(b);
        break;
    case 5: // The whole picture, or more.
        x = kind & 8 ? -int64_t(a) : 0;
        y = kind & 16 ? -int64_t(b) : 0;
        sideX = width - x + (kind & 32 ? c : 0);
        sideY = height - y + (kind & 64 ? d : 0);
        break;
    case 6: // Sides whose ends overflow an int.
        x = kind & 8 ? INT32_MAX - a : INT32_MIN + a;
        y = kind & 16 ? INT32_MAX - b : x;
        sideX = INT32_MAX - c;
        sideY = INT32_MAX - d;
        break;
    default: // On multiples of eight, as a page asks for its part in sight.
        x = x / 8 * 8;
        y = y / 8 * 8;
        sideX = (sideX + 7) / 8 * 8;
        sideY = (sideY + 7) / 8 * 8;
        break;
    }
    auto toInt = [](int64_t v) { return int(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    part.region = { toInt(x), toInt(y), toInt(sideX), toInt(sideY) };
    x = part.region.x, y = part.region.y, sideX = part.region.width, sideY = part.region.height;
    bool ownSize = data[size - 1] % 4 == 0;
    part.maxPixelWidth = ownSize ? 0 : 1 + data[size - 1] % 97;
    part.maxPixelHeight = ownSize ? 0 : 1 + data[size - 2] % 89;
    auto made = PictureDecoder::decode(data, size, part);
    // What the part covers of the picture; all of it when it covers nothing or all.
    int64_t x0 = std::clamp<int64_t>(x, 0, width), y0 = std::clamp<int64_t>(y, 0, height);
    int64_t x1 = std::clamp<int64_t>(x + sideX, 0, width), y1 = std::clamp<int64_t>(y + sideY, 0, height);
    bool whole = sideX <= 0 || sideY <= 0 || x1 <= x0 || y1 <= y0;
    if (whole)
        x0 = y0 = 0, x1 = width, y1 = height;
    if (made
        && ((part.maxPixelWidth && made.pixels->width() > part.maxPixelWidth) || (part.maxPixelHeight && made.pixels->height() > part.maxPixelHeight)
            || made.pixels->width() > x1 - x0 || made.pixels->height() > y1 - y0))
        __builtin_trap();
    // A PNG read from its file gives the part it gives from memory.
    if (header.format == PictureDecoder::Format::PNG) {
        auto read = decodeAsFile(data, size, part);
        if (made && read
            && (read.pixels->width() != made.pixels->width() || read.pixels->height() != made.pixels->height()
                || !samePixels(*read.pixels, *made.pixels, 0, 0)))
            __builtin_trap();
    }
    // At its own pixels, a part of a whole picture (one that passes the check) on multiples of eight
    // or the picture's edges is the whole decode's pixels there.
    if (made && ownSize && !part.upright && !whole && x0 % 8 == 0 && y0 % 8 == 0 && (x1 % 8 == 0 || x1 == width) && (y1 % 8 == 0 || y1 == height)
        && !PictureDecoder::check(data, size)) {
        PictureDecoder::Options all;
        auto full = PictureDecoder::decode(data, size, all);
        if (full && full.pixels->width() == width && full.pixels->height() == height
            && (made.pixels->width() != x1 - x0 || made.pixels->height() != y1 - y0 || !samePixels(*made.pixels, *full.pixels, int(x0), int(y0))))
            __builtin_trap();
    }
}

}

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
    // A part from the last bytes, of any kind a view may ask for: inside the picture (anywhere, of any
    // size, to its far edges or past them), empty, wholly beyond it, before its start, the whole
    // picture or more, at sides that overflow an int; turned upright or not, made within a box or at
    // its own pixels. A part is made within its box and no larger than what it covers of the picture;
    // one that covers nothing of it, or all of it, is the whole picture.
    if (size >= 8 && header)
        decodeParts(data, size, *header);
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
