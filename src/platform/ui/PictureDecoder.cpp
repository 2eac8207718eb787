#include "PictureDecoder.h"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace UI {

namespace {

using Format = PictureDecoder::Format;
using Error = PictureDecoder::Error;

uint32_t be16(uint8_t const* p) { return uint32_t(p[0]) << 8 | p[1]; }
uint32_t be32(uint8_t const* p) { return be16(p) << 16 | be16(p + 2); }

bool withinPixelCap(uint64_t width, uint64_t height)
{
    return width > 0 && height > 0 && width * height <= PictureDecoder::MaximumPixelCount;
}

// What the marker segments before the first scan say: the frame's size and where the first scan
// starts. A start-of-frame marker is any of C0-CF but C4 (Huffman tables), C8 (reserved) and CC
// (arithmetic conditioning).
struct JpegLayout {
    uint32_t width { 0 };
    uint32_t height { 0 };
    bool sawFrame { false };
    size_t firstScan { 0 };
};

// Nothing, with the reason, when the segments are malformed or the file ends before its first scan.
std::optional<JpegLayout> jpegLayout(uint8_t const* d, size_t size, Error& error)
{
    JpegLayout layout;
    error = Error::Undecodable;
    size_t p = 2;
    while (p + 4 <= size) {
        if (d[p] != 0xff)
            return std::nullopt;
        uint8_t marker = d[p + 1];
        if (marker == 0xff) {
            ++p;
            continue;
        }
        if (marker == 0xd8 || marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) {
            p += 2;
            continue;
        }
        if (marker == 0xd9)
            return std::nullopt;
        if (marker == 0xda) {
            if (!layout.sawFrame)
                return std::nullopt;
            layout.firstScan = p;
            return layout;
        }
        size_t length = be16(d + p + 2);
        if (length < 2)
            return std::nullopt;
        if (length > size - p - 2)
            break;
        bool frame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
        if (frame && !layout.sawFrame) {
            if (length < 8)
                return std::nullopt;
            layout.height = be16(d + p + 5);
            layout.width = be16(d + p + 7);
            layout.sawFrame = true;
        }
        p += 2 + length;
    }
    error = Error::Incomplete;
    return std::nullopt;
}

// A JPEG ends its last scan with the end-of-image marker. Marker bytes cannot occur inside the
// entropy-coded data of a scan (a 0xFF there is always followed by 0 or a restart marker), so the
// last start-of-scan or end-of-image marker in the file tells whether the last scan was cut off;
// looking from the end finds it within the file's last bytes.
bool jpegIsComplete(uint8_t const* d, size_t size, size_t firstScan)
{
    for (size_t i = size; i >= 2 && i - 2 > firstScan; --i) {
        if (d[i - 2] != 0xff)
            continue;
        if (d[i - 1] == 0xd9)
            return true;
        if (d[i - 1] == 0xda)
            return false;
    }
    return false;
}

// A PNG is a chain of chunks that ends with IEND after at least one IDAT.
bool pngIsComplete(uint8_t const* d, size_t size)
{
    size_t position = 8;
    bool sawData = false;
    while (position + 12 <= size) {
        uint32_t length = be32(d + position);
        char const* type = reinterpret_cast<char const*>(d + position + 4);
        if (length > size - position - 12)
            return false;
        if (std::memcmp(type, "IDAT", 4) == 0)
            sawData = true;
        if (std::memcmp(type, "IEND", 4) == 0)
            return sawData;
        position += 12 + size_t(length);
    }
    return false;
}

// Decodes a baseline or progressive JPEG (colour or grey) straight into a bitmap, with the same
// decoder and settings the pixbuf loader uses, so the pixels are the same without the pixbuf's
// buffer and the pass that converts it. Anything unusual (CMYK, a warning such as damaged data, an
// error) gives false and the caller decodes through the pixbuf loader. No C++ object lives in this
// function, as libjpeg leaves it by longjmp on an error.
struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void jpegFail(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}

void jpegMessage(j_common_ptr info, int level)
{
    if (level < 0)
        std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}

bool decodeJPEG(uint8_t const* bytes, size_t size, unsigned char** pixels, int* width, int* height, int* stride)
{
    jpeg_decompress_struct info;
    JpegErrors errors;
    *pixels = nullptr;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jpegFail;
    errors.manager.emit_message = jpegMessage;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        std::free(*pixels);
        *pixels = nullptr;
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    if ((info.jpeg_color_space != JCS_YCbCr && info.jpeg_color_space != JCS_GRAYSCALE && info.jpeg_color_space != JCS_RGB)
        || !withinPixelCap(info.image_width, info.image_height)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    info.out_color_space = JCS_EXT_BGRX;
    jpeg_start_decompress(&info);
    *width = int(info.output_width);
    *height = int(info.output_height);
    *stride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, *width);
    if (*width <= 0 || *height <= 0 || *stride <= 0 || info.output_components != 4) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    *pixels = Image::allocatePixels(size_t(*stride) * size_t(*height));
    if (!*pixels) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = *pixels + size_t(info.output_scanline) * size_t(*stride);
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

// Decodes a plain PNG (8-bit RGB or RGBA, not interlaced: what the bundle's pictures are) straight
// into a premultiplied bitmap, rounding as the pixbuf path does, so the pixels are the ones the
// pixbuf loader gives without its buffer and its conversion pass. Anything else, a warning or an
// error gives false and the caller decodes through the pixbuf loader. No C++ object lives in this
// function, as libpng leaves it by longjmp.
struct PngSource {
    uint8_t const* bytes;
    size_t size;
    size_t position;
};

void pngStop(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void pngRead(png_structp png, png_bytep out, png_size_t length)
{
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (length > source->size - source->position)
        png_longjmp(png, 1);
    std::memcpy(out, source->bytes + source->position, length);
    source->position += length;
}

bool decodePlainPNG(PngSource* source, unsigned char** pixels, int* width, int* height, int* stride)
{
    *pixels = nullptr;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngStop, pngStop);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        std::free(*pixels);
        *pixels = nullptr;
        return false;
    }
    png_set_read_fn(png, source, pngRead);
    png_read_info(png, info);
    png_uint_32 w = 0, h = 0;
    int depth = 0, colour = 0, interlace = 0;
    png_get_IHDR(png, info, &w, &h, &depth, &colour, &interlace, nullptr, nullptr);
    bool plain = depth == 8 && interlace == PNG_INTERLACE_NONE && (colour == PNG_COLOR_TYPE_RGB || colour == PNG_COLOR_TYPE_RGB_ALPHA)
        && !png_get_valid(png, info, PNG_INFO_tRNS) && withinPixelCap(w, h) && w < 32768 && h < 32768;
    if (!plain) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    *width = int(w);
    *height = int(h);
    *stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, *width);
    *pixels = Image::allocatePixels(size_t(*stride) * size_t(*height));
    if (!*pixels) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    bool alpha = colour == PNG_COLOR_TYPE_RGB_ALPHA;
    int channels = alpha ? 4 : 3;
    // Each row is read into the end of its own bitmap row and widened in place from the front.
    for (int y = 0; y < *height; ++y) {
        unsigned char* row = *pixels + size_t(y) * size_t(*stride);
        unsigned char* src = row + size_t(*stride) - size_t(*width) * size_t(channels);
        png_read_row(png, src, nullptr);
        auto* dst = reinterpret_cast<uint32_t*>(row);
        for (int x = 0; x < *width; ++x, src += channels) {
            unsigned r = src[0], g = src[1], b = src[2], a = alpha ? src[3] : 255;
            if (a != 255) {
                r = r * a / 255;
                g = g * a / 255;
                b = b * a / 255;
            }
            dst[x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

struct SizeCheck {
    int width { 0 };
    int height { 0 };
    bool tooManyPixels { false };
};

// Runs once the loader knows the picture's size and before it decodes any pixel: a size of zero
// makes the loader give up without allocating the picture.
void sizePrepared(GdkPixbufLoader* loader, int width, int height, gpointer data)
{
    auto* check = static_cast<SizeCheck*>(data);
    if (width <= 0 || height <= 0 || !withinPixelCap(uint64_t(width), uint64_t(height))) {
        check->tooManyPixels = true;
        gdk_pixbuf_loader_set_size(loader, 0, 0);
        return;
    }
    if (check->width > 0 && check->height > 0 && (check->width != width || check->height != height))
        gdk_pixbuf_loader_set_size(loader, check->width, check->height);
}

// The size a picture is shown at within the box, keeping its proportions.
std::pair<int, int> fitted(int width, int height, PictureDecoder::Options const& options)
{
    double factor = 1;
    if (options.maxPixelWidth > 0 && width > options.maxPixelWidth)
        factor = double(options.maxPixelWidth) / width;
    if (options.maxPixelHeight > 0 && height > options.maxPixelHeight)
        factor = std::min(factor, double(options.maxPixelHeight) / height);
    if (factor >= 1)
        return { width, height };
    return { std::max(1, int(std::lround(width * factor))), std::max(1, int(std::lround(height * factor))) };
}

// The pixbuf loader of exactly the picture's own format: the bytes never reach any other loader.
PictureDecoder::Result decodeWithLoader(PictureDecoder::Header const& header, uint8_t const* bytes, size_t size,
    PictureDecoder::Options const& options)
{
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(header.format == Format::JPEG ? "jpeg" : "png", nullptr);
    if (!loader)
        return { nullptr, Error::Undecodable };
    SizeCheck check;
    std::tie(check.width, check.height) = fitted(header.pixelWidth, header.pixelHeight, options);
    g_signal_connect(loader, "size-prepared", G_CALLBACK(sizePrepared), &check);
    GError* gerror = nullptr;
    bool ok = gdk_pixbuf_loader_write(loader, bytes, size, &gerror);
    if (gerror) {
        g_error_free(gerror);
        gerror = nullptr;
    }
    ok = gdk_pixbuf_loader_close(loader, &gerror) && ok;
    if (gerror)
        g_error_free(gerror);
    GdkPixbuf* pixbuf = ok && !check.tooManyPixels ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    GdkPixbuf* result = nullptr;
    if (pixbuf)
        result = options.upright ? gdk_pixbuf_apply_embedded_orientation(pixbuf) : GDK_PIXBUF(g_object_ref(pixbuf));
    g_object_unref(loader);
    if (check.tooManyPixels) {
        if (result)
            g_object_unref(result);
        return { nullptr, Error::TooManyPixels };
    }
    if (!result)
        return { nullptr, Error::Undecodable };
    auto image = Image::fromPixbuf(result, options.scale);
    if (!image)
        return { nullptr, Error::Undecodable };
    return { image, std::nullopt };
}

}

namespace {

// The header, and for a JPEG where its first scan starts.
struct Inspected {
    PictureDecoder::Header header;
    size_t firstScan { 0 };
};

std::optional<Inspected> inspect(uint8_t const* bytes, size_t size, Error& error)
{
    static uint8_t const pngSignature[8] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    Inspected found;
    auto& header = found.header;
    if (size >= 3 && bytes[0] == 0xff && bytes[1] == 0xd8 && bytes[2] == 0xff) {
        auto layout = jpegLayout(bytes, size, error);
        if (!layout)
            return std::nullopt;
        header.format = Format::JPEG;
        header.pixelWidth = int(layout->width);
        header.pixelHeight = int(layout->height);
        found.firstScan = layout->firstScan;
    } else if (size >= 8 && std::memcmp(bytes, pngSignature, 8) == 0) {
        // The image header is the first chunk, always 13 bytes long.
        if (size < 8 + 8 + 13) {
            error = Error::Incomplete;
            return std::nullopt;
        }
        if (be32(bytes + 8) != 13 || std::memcmp(bytes + 12, "IHDR", 4) != 0) {
            error = Error::Undecodable;
            return std::nullopt;
        }
        uint32_t width = be32(bytes + 16), height = be32(bytes + 20);
        if (width > 0x7fffffffu || height > 0x7fffffffu) {
            error = Error::TooManyPixels;
            return std::nullopt;
        }
        header.format = Format::PNG;
        header.pixelWidth = int(width);
        header.pixelHeight = int(height);
    } else {
        error = Error::NotAPicture;
        return std::nullopt;
    }
    if (header.pixelWidth <= 0 || header.pixelHeight <= 0) {
        error = Error::Undecodable;
        return std::nullopt;
    }
    return found;
}

}

std::optional<PictureDecoder::Header> PictureDecoder::header(uint8_t const* bytes, size_t size, Error* error)
{
    Error reason {};
    auto found = inspect(bytes, size, reason);
    if (!found) {
        if (error)
            *error = reason;
        return std::nullopt;
    }
    return found->header;
}

namespace {

PictureDecoder::Result decodeBytes(uint8_t const* bytes, size_t size, PictureDecoder::Options const& options)
{
    if (size > PictureDecoder::MaximumFileSize)
        return { nullptr, Error::TooLarge };
    Error error {};
    auto inspected = inspect(bytes, size, error);
    if (!inspected)
        return { nullptr, error };
    auto const* found = &inspected->header;
    if (!withinPixelCap(uint64_t(found->pixelWidth), uint64_t(found->pixelHeight)))
        return { nullptr, Error::TooManyPixels };
    bool complete = found->format == Format::JPEG ? jpegIsComplete(bytes, size, inspected->firstScan) : pngIsComplete(bytes, size);
    if (!complete)
        return { nullptr, Error::Incomplete };

    // At its own size and as stored, the decoders write straight into the bitmap; fitting and
    // turning go through the pixbuf loader of the picture's format.
    if (fitted(found->pixelWidth, found->pixelHeight, options) == std::make_pair(found->pixelWidth, found->pixelHeight) && !options.upright) {
        unsigned char* pixels = nullptr;
        int width = 0, height = 0, stride = 0;
        bool direct = false;
        if (found->format == Format::JPEG) {
            direct = decodeJPEG(bytes, size, &pixels, &width, &height, &stride);
        } else {
            PngSource source { bytes, size, 0 };
            direct = decodePlainPNG(&source, &pixels, &width, &height, &stride);
        }
        if (direct) {
            if (auto image = Image::fromPixels(pixels, width, height, stride, options.scale))
                return { image, std::nullopt };
            return { nullptr, Error::Undecodable };
        }
    }
    return decodeWithLoader(*found, bytes, size, options);
}

}

PictureDecoder::Result PictureDecoder::decode(uint8_t const* bytes, size_t size, Options const& options)
{
    // Whatever throws on the way (no memory left for the picture's object, say) makes the picture
    // undecodable, as any other refusal.
    try {
        return decodeBytes(bytes, size, options);
    } catch (std::exception const&) {
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
        // Under the fuzzer a throw is a finding, not a refusal.
        throw;
#endif
        return { nullptr, Error::Undecodable };
    }
}

PictureDecoder::Result PictureDecoder::decodeFile(std::string const& path, Options const& options)
{
    Error error {};
    auto data = readRegularFile(path, MaximumFileSize, &error);
    if (!data)
        return { nullptr, error };
    return decode(*data, options);
}

std::optional<PictureDecoder::Error> PictureDecoder::readPieces(std::string const& path, uint64_t limit, Sink const& sink, size_t* sizeHint)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return Error::NotARegularFile;
    struct stat st;
    std::optional<Error> failure;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        failure = Error::NotARegularFile;
    else if (uint64_t(st.st_size) > limit)
        failure = Error::TooLarge;
    else if (sizeHint)
        *sizeHint = size_t(st.st_size);
    unsigned char buffer[65536];
    uint64_t total = 0;
    while (!failure) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n < 0)
                failure = Error::NotARegularFile;
            break;
        }
        // The file may grow while it is read.
        total += uint64_t(n);
        if (total > limit)
            failure = Error::TooLarge;
        else if (!sink(buffer, size_t(n)))
            failure = Error::NotARegularFile;
    }
    ::close(fd);
    return failure;
}

std::optional<Foundation::Data> PictureDecoder::readRegularFile(std::string const& path, uint64_t limit, Error* error)
{
    Foundation::Data data;
    size_t size = 0;
    auto failure = readPieces(path, limit, [&](unsigned char const* bytes, size_t length) {
        if (data.empty() && size)
            data.reserve(size);
        data.insert(data.end(), bytes, bytes + length);
        return true;
    }, &size);
    if (failure) {
        if (error)
            *error = *failure;
        return std::nullopt;
    }
    return data;
}

std::string PictureDecoder::describe(Error error)
{
    switch (error) {
    case Error::NotARegularFile:
        return "The file cannot be read.";
    case Error::TooLarge:
        return "The file is too large.";
    case Error::NotAPicture:
        return "The file is not a JPEG or PNG picture.";
    case Error::TooManyPixels:
        return "The picture has too many pixels.";
    case Error::Incomplete:
        return "The picture file is incomplete.";
    case Error::Undecodable:
        return "The picture is damaged.";
    }
    return {};
}

}
