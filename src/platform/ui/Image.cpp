#include "Image.h"

#include "PictureDecoder.h"
#include "Screen.h"

#include <foundation/Paths.h>
#include <foundation/Strings.h>

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <jpeglib.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <csetjmp>
#include <deque>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <tuple>
#include <vector>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace UI {

namespace {

std::string& resourceFolderOverride()
{
    static std::string folder;
    return folder;
}

// Writes a cairo bitmap as an 8-bit RGB or RGBA PNG file: the fastest zlib level and one fixed
// row filter (each byte less the same byte of the pixel before it). Screenshots are written all the
// time (every screen test, the start bench, a headless run's last step) and this is several times
// faster than cairo's encoder, for the same pixels in a somewhat larger file. The rows are cut into
// bands, each turned into straight bytes, filtered and deflated on a thread of its own as a stream
// that ends byte-aligned and not final (the last band ends the data): the bands' deflated data laid
// end to end is one zlib stream, whose check sum is made from the bands' own.
class BandedPNG {
public:
    BandedPNG(unsigned char const* data, int stride, int width, int height, bool alpha)
        : m_data(data)
        , m_stride(stride)
        , m_width(width)
        , m_height(height)
        , m_channels(alpha ? 4 : 3)
    {
    }

    bool write(FILE* file)
    {
        constexpr int RowsPerBand = 96;
        int count = std::clamp(std::min(int(std::thread::hardware_concurrency()), (m_height + RowsPerBand - 1) / RowsPerBand), 1, 8);
        std::vector<Band> bands(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            bands[size_t(i)].first = int(int64_t(m_height) * i / count);
            bands[size_t(i)].last = int(int64_t(m_height) * (i + 1) / count);
            bands[size_t(i)].final = i == count - 1;
        }
        std::vector<std::thread> workers;
        for (size_t i = 1; i < bands.size(); ++i) {
            try {
                workers.emplace_back([this, &band = bands[i]] { deflateBand(band); });
            } catch (std::system_error const&) {
                deflateBand(bands[i]);
            }
        }
        deflateBand(bands[0]);
        for (auto& worker : workers)
            worker.join();

        uLong adler = adler32(0, nullptr, 0);
        for (auto const& band : bands) {
            if (!band.ok)
                return false;
            adler = adler32_combine(adler, band.adler, z_off_t(band.rawLength));
        }
        unsigned char header[13];
        put32(header, uint32_t(m_width));
        put32(header + 4, uint32_t(m_height));
        header[8] = 8;
        header[9] = m_channels == 4 ? 6 : 2;
        header[10] = header[11] = header[12] = 0;
        static unsigned char const signature[8] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
        if (std::fwrite(signature, 1, sizeof signature, file) != sizeof signature || !chunk(file, "IHDR", { { header, sizeof header } }))
            return false;
        // The zlib header: deflate with a 32 KB window, the fastest level.
        static unsigned char const zlibHeader[2] = { 0x78, 0x01 };
        unsigned char check[4];
        put32(check, uint32_t(adler));
        std::vector<Piece> pieces { { zlibHeader, 2 } };
        uint64_t total = 6;
        for (auto const& band : bands) {
            pieces.push_back({ band.out.data(), band.out.size() });
            total += band.out.size();
        }
        pieces.push_back({ check, 4 });
        if (total > 0x7fffffffu)
            return false;
        return chunk(file, "IDAT", pieces) && chunk(file, "IEND", {});
    }

private:
    struct Band {
        int first { 0 };
        int last { 0 };
        bool final { false };
        std::vector<unsigned char> out;
        uLong adler { 0 };
        size_t rawLength { 0 };
        bool ok { false };
    };
    struct Piece {
        unsigned char const* bytes;
        size_t size;
    };

    static void put32(unsigned char* at, uint32_t value)
    {
        at[0] = static_cast<unsigned char>(value >> 24);
        at[1] = static_cast<unsigned char>(value >> 16);
        at[2] = static_cast<unsigned char>(value >> 8);
        at[3] = static_cast<unsigned char>(value);
    }

    static bool chunk(FILE* file, char const* type, std::vector<Piece> const& pieces)
    {
        size_t length = 0;
        for (auto const& piece : pieces)
            length += piece.size;
        unsigned char head[8];
        put32(head, uint32_t(length));
        std::memcpy(head + 4, type, 4);
        uLong crc = crc32(0, head + 4, 4);
        bool ok = std::fwrite(head, 1, 8, file) == 8;
        for (auto const& piece : pieces) {
            for (size_t done = 0; ok && done < piece.size;) {
                // crc32 takes at most a uInt at once.
                auto step = uInt(std::min<size_t>(piece.size - done, 1u << 30));
                crc = crc32(crc, piece.bytes + done, step);
                ok = std::fwrite(piece.bytes + done, 1, step, file) == step;
                done += step;
            }
        }
        unsigned char tail[4];
        put32(tail, uint32_t(crc));
        return ok && std::fwrite(tail, 1, 4, file) == 4;
    }

    // The band's rows as the PNG holds them before they are deflated: a filter byte, then each byte
    // less the one a pixel before it. Cairo keeps premultiplied native-endian words; PNG wants
    // straight RGB(A) bytes, rounded as cairo's own writer rounds them.
    void filterRow(int y, unsigned char* out) const
    {
        auto const* src = reinterpret_cast<uint32_t const*>(m_data + size_t(y) * size_t(m_stride));
        out[0] = 1;
        unsigned char* dst = out + 1;
        unsigned char before[4] = { 0, 0, 0, 0 };
        for (int x = 0; x < m_width; ++x) {
            uint32_t p = src[x];
            unsigned r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
            unsigned char pixel[4];
            if (m_channels == 4) {
                unsigned a = p >> 24;
                if (a == 0) {
                    r = g = b = 0;
                } else if (a != 255) {
                    r = (r * 255 + a / 2) / a;
                    g = (g * 255 + a / 2) / a;
                    b = (b * 255 + a / 2) / a;
                }
                pixel[3] = static_cast<unsigned char>(a);
            }
            pixel[0] = static_cast<unsigned char>(r);
            pixel[1] = static_cast<unsigned char>(g);
            pixel[2] = static_cast<unsigned char>(b);
            for (int c = 0; c < m_channels; ++c) {
                dst[c] = static_cast<unsigned char>(pixel[c] - before[c]);
                before[c] = pixel[c];
            }
            dst += m_channels;
        }
    }

    void deflateBand(Band& band) const
    {
        try {
            size_t rowBytes = 1 + size_t(m_width) * size_t(m_channels);
            std::vector<unsigned char> raw(rowBytes * size_t(band.last - band.first));
            for (int y = band.first; y < band.last; ++y)
                filterRow(y, raw.data() + size_t(y - band.first) * rowBytes);
            band.rawLength = raw.size();
            band.adler = adler32_z(adler32(0, nullptr, 0), raw.data(), raw.size());
            z_stream stream {};
            if (deflateInit2(&stream, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
                return;
            band.out.resize(deflateBound(&stream, uLong(raw.size())) + 64);
            stream.next_in = raw.data();
            stream.avail_in = uInt(raw.size());
            stream.next_out = band.out.data();
            stream.avail_out = uInt(band.out.size());
            // A band that is not the last ends on a byte with an empty stored block, not final.
            int result = deflate(&stream, band.final ? Z_FINISH : Z_SYNC_FLUSH);
            bool whole = band.final ? result == Z_STREAM_END : (result == Z_OK && stream.avail_in == 0);
            band.out.resize(stream.total_out);
            deflateEnd(&stream);
            band.ok = whole;
        } catch (std::exception const&) {
            band.ok = false;
        }
    }

    unsigned char const* m_data;
    int m_stride;
    int m_width;
    int m_height;
    int m_channels;
};

// The pictures kept for the views (below).
void forgetShownPictures();

std::map<std::string, std::shared_ptr<Image const>>& cache()
{
    static auto* c = new std::map<std::string, std::shared_ptr<Image const>>;
    return *c;
}

}

// Bitmaps of a megabyte or more start on a huge-page boundary and are marked for transparent huge
// pages: a full-screen bitmap then costs two page faults instead of some 750, which on this kind
// of machine (each fault and TLB flush a trip through the hypervisor) was a third of a start.
// Freed with std::free like any other block.
unsigned char* Image::allocatePixels(size_t bytes)
{
    constexpr size_t kHugePage = 2 * 1024 * 1024;
    if (bytes < kHugePage / 2)
        return static_cast<unsigned char*>(std::malloc(bytes));
    size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* block = nullptr;
    if (posix_memalign(&block, kHugePage, rounded) != 0)
        return nullptr;
#ifdef MADV_HUGEPAGE
    madvise(block, rounded, MADV_HUGEPAGE);
#endif
    return static_cast<unsigned char*>(block);
}


Image::Image(cairo_surface_t* surface, double scale)
    : m_surface(surface)
    , m_width(cairo_image_surface_get_width(surface))
    , m_height(cairo_image_surface_get_height(surface))
    , m_scale(scale > 0 ? scale : 1)
{
}

Image::~Image()
{
    if (m_surface)
        cairo_surface_destroy(m_surface);
}

void Image::setResourceFolder(std::string folder)
{
    resourceFolderOverride() = std::move(folder);
    clearCache();
}

std::string Image::resourceFolder()
{
    if (!resourceFolderOverride().empty())
        return resourceFolderOverride();
    return Foundation::Paths::bundle();
}

// Names found only in the bundle's language folders (pictures that carry a text); their images are
// kept per language, so a change of language shows the other language's picture.
static std::map<std::string, bool>& localizedNames()
{
    static std::map<std::string, bool> names;
    return names;
}

static std::vector<std::string> pictureLanguages()
{
    std::vector<std::string> languages;
    for (auto const& language : Foundation::Strings::preferredLanguages()) {
        languages.push_back(language);
        if (auto dash = language.find_first_of("-_"); dash != std::string::npos)
            languages.push_back(language.substr(0, dash));
    }
    languages.push_back("en");
    return languages;
}

void Image::clearCache()
{
    cache().clear();
    localizedNames().clear();
    forgetShownPictures();
}

std::shared_ptr<Image> Image::create(int pixelWidth, int pixelHeight, double scale)
{
    int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, pixelWidth);
    if (pixelWidth > 0 && pixelHeight > 0 && stride > 0) {
        size_t bytes = size_t(stride) * size_t(pixelHeight);
        unsigned char* pixels = allocatePixels(bytes);
        if (!pixels)
            return nullptr;
        std::memset(pixels, 0, bytes);
        return std::const_pointer_cast<Image>(fromPixels(pixels, pixelWidth, pixelHeight, stride, scale));
    }
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(pixelWidth, 0), std::max(pixelHeight, 0));
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    return std::shared_ptr<Image>(new Image(s, scale));
}

std::shared_ptr<Image const> Image::fromPixels(unsigned char* pixels, int width, int height, int stride, double scale)
{
    cairo_surface_t* surface = cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_ARGB32, width, height, stride);
    static cairo_user_data_key_t ownedPixels;
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS
        || cairo_surface_set_user_data(surface, &ownedPixels, pixels, std::free) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        std::free(pixels);
        return nullptr;
    }
    return std::shared_ptr<Image const>(new Image(surface, scale));
}

std::shared_ptr<Image const> Image::fromPixbuf(void* raw, double scale)
{
    auto* pixbuf = static_cast<GdkPixbuf*>(raw);
    if (!pixbuf)
        return nullptr;
    int w = gdk_pixbuf_get_width(pixbuf), h = gdk_pixbuf_get_height(pixbuf);
    int channels = gdk_pixbuf_get_n_channels(pixbuf);
    bool hasAlpha = gdk_pixbuf_get_has_alpha(pixbuf);
    int rowstride = gdk_pixbuf_get_rowstride(pixbuf);
    guchar const* pixels = gdk_pixbuf_read_pixels(pixbuf);
    // Every pixel is written below, so the bitmap is not cleared first as cairo clears its own.
    int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, w);
    auto* data = channels >= 3 && w > 0 && h > 0 && stride > 0 ? allocatePixels(size_t(stride) * size_t(h)) : nullptr;
    if (!data) {
        g_object_unref(pixbuf);
        return nullptr;
    }
    auto image = fromPixels(data, w, h, stride, scale);
    if (!image) {
        g_object_unref(pixbuf);
        return nullptr;
    }
    for (int y = 0; y < h; ++y) {
        guchar const* src = pixels + y * rowstride;
        auto* dst = reinterpret_cast<uint32_t*>(data + y * stride);
        if (!hasAlpha) {
            for (int x = 0; x < w; ++x, src += channels)
                dst[x] = 0xff000000u | (unsigned(src[0]) << 16) | (unsigned(src[1]) << 8) | src[2];
            continue;
        }
        for (int x = 0; x < w; ++x) {
            unsigned r = src[0], g = src[1], b = src[2], a = src[3];
            if (a != 255) {
                r = r * a / 255;
                g = g * a / 255;
                b = b * a / 255;
            }
            dst[x] = (a << 24) | (r << 16) | (g << 8) | b;
            src += channels;
        }
    }
    cairo_surface_mark_dirty(image->m_surface);
    g_object_unref(pixbuf);
    return image;
}

std::shared_ptr<Image const> Image::imageWithContentsOfFile(std::string const& path)
{
    return path.empty() ? nullptr : PictureDecoder::decodeFile(path).image;
}

std::shared_ptr<Image const> Image::imageWithContentsOfFile(std::string const& path, int maxPixelWidth, int maxPixelHeight)
{
    if (path.empty() || maxPixelWidth <= 0 || maxPixelHeight <= 0)
        return nullptr;
    PictureDecoder::Options options;
    options.maxPixelWidth = maxPixelWidth;
    options.maxPixelHeight = maxPixelHeight;
    return PictureDecoder::decodeFile(path, options).image;
}

namespace {

// A picture stored larger than any screen shows a picture costs its whole decode (inflating or
// reading every row) however small the view, and a start shows the same picture in more than one
// view (an asana's tile, then the practice's pose photo): such a picture is decoded once into the
// largest box a screen shows pictures in (the practice's pose frame at two pixels a point, either
// way up) and kept among the last few, and each view gets it made small from that. Two views asking
// at once wait for the one decode.
constexpr int SharedPictureSide = 1400;
constexpr size_t SharedPictureCount = 4;

struct SharedPictures {
    std::mutex mutex;
    struct Entry {
        // The file's path and identity on disk.
        std::string key;
        // The size the picture has in the file.
        int width { 0 };
        int height { 0 };
        std::shared_future<ImageRef> picture;
    };
    // The most recently asked first.
    std::list<Entry> recent;
};

SharedPictures& sharedPictures()
{
    static auto* pictures = new SharedPictures;
    return *pictures;
}

void forgetShownPictures()
{
    auto& shared = sharedPictures();
    std::lock_guard lock(shared.mutex);
    shared.recent.clear();
}

std::optional<SharedPictures::Entry> sharedPicture(SharedPictures& shared, std::string const& key)
{
    auto found = std::find_if(shared.recent.begin(), shared.recent.end(), [&](auto const& entry) { return entry.key == key; });
    if (found == shared.recent.end())
        return std::nullopt;
    shared.recent.splice(shared.recent.begin(), shared.recent, found);
    return *found;
}

// The decode for the largest box is also kept on disk beside the file, as ".<name>.kept.jpg", so
// that a later start, a later pose or a view after the last few pictures read a small JPEG instead
// of paying the whole decode again (most of a second for a PNG at the pixel cap, a JPEG in several
// scans as long). The kept file names what it was made from (the file's size, time of change and
// inode, and its picture's size) in a comment segment, and is used only while all of that still
// holds; it is read through the checked decode like any picture. Only opaque pictures are kept (a
// JPEG holds no transparency), and only where the file's folder may be written.
struct KeptOnDisk {
    ImageRef picture;
    int width { 0 };
    int height { 0 };
};

char const* const KeptMark = "zelvo kept picture 1";

std::string keptPath(std::string const& path)
{
    auto slash = path.find_last_of('/');
    std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    return folder + "." + path.substr(slash == std::string::npos ? 0 : slash + 1) + ".kept.jpg";
}

std::string keptIdentity(struct stat const& info, int width, int height)
{
    return std::string(KeptMark) + ' ' + std::to_string(info.st_size) + ' ' + std::to_string(info.st_mtim.tv_sec) + '.'
        + std::to_string(info.st_mtim.tv_nsec) + ' ' + std::to_string(info.st_ino) + ' ' + std::to_string(width) + ' ' + std::to_string(height);
}

std::optional<KeptOnDisk> readKept(std::string const& path, struct stat const& info)
{
    // A kept picture is at most the largest box: a few megabytes at most.
    auto bytes = PictureDecoder::readRegularFile(keptPath(path), 16 * 1024 * 1024);
    if (!bytes)
        return std::nullopt;
    // The comment is among the segments before the first scan.
    std::string comment;
    for (size_t p = 2; p + 4 <= bytes->size() && (*bytes)[p] == 0xff;) {
        uint8_t marker = (*bytes)[p + 1];
        size_t length = size_t((*bytes)[p + 2]) << 8 | (*bytes)[p + 3];
        if (marker == 0xda || length < 2 || length > bytes->size() - p - 2)
            break;
        if (marker == 0xfe) {
            comment.assign(reinterpret_cast<char const*>(bytes->data() + p + 4), length - 2);
            break;
        }
        p += 2 + length;
    }
    if (comment.rfind(KeptMark, 0) != 0)
        return std::nullopt;
    size_t sizes = comment.find_last_of(' ');
    size_t widthAt = comment.find_last_of(' ', sizes == std::string::npos || sizes == 0 ? 0 : sizes - 1);
    if (sizes == std::string::npos || widthAt == std::string::npos || widthAt == 0)
        return std::nullopt;
    int width = std::atoi(comment.c_str() + widthAt + 1), height = std::atoi(comment.c_str() + sizes + 1);
    if (width <= 0 || height <= 0 || comment != keptIdentity(info, width, height))
        return std::nullopt;
    auto decoded = PictureDecoder::decode(*bytes);
    if (!decoded || decoded.image->pixelWidth() > width || decoded.image->pixelHeight() > height)
        return std::nullopt;
    return KeptOnDisk { decoded.image, width, height };
}

struct KeptErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void keptFail(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<KeptErrors*>(info->err)->jump, 1);
}

// The picture as a JPEG of good quality with the comment, into `out` (from libjpeg's own buffer,
// freed here). No C++ object lives in this function, as libjpeg leaves it by longjmp.
bool encodeKept(unsigned char const* pixels, int width, int height, int stride, char const* comment, unsigned char** out, unsigned long* size)
{
    jpeg_compress_struct info;
    KeptErrors errors;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = keptFail;
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, out, size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = 4;
    info.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 92, TRUE);
    jpeg_start_compress(&info, TRUE);
    jpeg_write_marker(&info, JPEG_COM, reinterpret_cast<JOCTET const*>(comment), unsigned(std::strlen(comment)));
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(pixels + size_t(info.next_scanline) * size_t(stride));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

void writeKept(std::string const& path, struct stat const& info, int width, int height, ImageRef const& picture)
{
    if (!picture)
        return;
    cairo_surface_t* surface = picture->surface();
    cairo_surface_flush(surface);
    auto const* pixels = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    int w = picture->pixelWidth(), h = picture->pixelHeight();
    if (!pixels)
        return;
    for (int y = 0; y < h; ++y) {
        auto const* row = reinterpret_cast<uint32_t const*>(pixels + size_t(y) * size_t(stride));
        for (int x = 0; x < w; ++x) {
            if ((row[x] >> 24) != 0xff)
                return;
        }
    }
    std::string comment = keptIdentity(info, width, height);
    unsigned char* encoded = nullptr;
    unsigned long size = 0;
    bool made = encodeKept(pixels, w, h, stride, comment.c_str(), &encoded, &size);
    if (made) {
        // Written whole under a name of its own and then put in place, so that a view never reads
        // half a kept picture (and one that does refuses it as cut off).
        std::string target = keptPath(path);
        std::string partial = target + "." + std::to_string(::getpid()) + "-" + std::to_string(std::hash<std::thread::id>()(std::this_thread::get_id())) + ".tmp";
        int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        bool written = fd >= 0 && ::write(fd, encoded, size) == ssize_t(size);
        if (fd >= 0)
            written = ::close(fd) == 0 && written;
        if (!written || ::rename(partial.c_str(), target.c_str()) != 0)
            ::unlink(partial.c_str());
    }
    std::free(encoded);
}

// The view's picture made from the kept one, at the size a decode for the view would give it; a
// picture too costly to decode at the kept size came smaller, and is fitted as it is.
ImageRef madeSmall(SharedPictures::Entry const& entry, PictureDecoder::Options const& box)
{
    auto kept = entry.picture.get();
    if (!kept)
        return nullptr;
    auto [width, height] = PictureDecoder::fittedSize(entry.width, entry.height, box);
    if (width > kept->pixelWidth() || height > kept->pixelHeight())
        std::tie(width, height) = PictureDecoder::fittedSize(kept->pixelWidth(), kept->pixelHeight(), box);
    return PictureDecoder::shrink(kept, width, height);
}

}

std::shared_ptr<Image const> Image::imageToShowFromFile(std::string const& path, Size points)
{
    constexpr double PixelsPerPoint = 2;
    auto side = [](double length) { return int(std::clamp(std::ceil(length * PixelsPerPoint), 1.0, 65535.0)); };
    PictureDecoder::Options box;
    box.maxPixelWidth = side(points.width);
    box.maxPixelHeight = side(points.height);
    if (path.empty())
        return nullptr;
    struct stat info { };
    if (box.maxPixelWidth > SharedPictureSide || box.maxPixelHeight > SharedPictureSide || ::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return PictureDecoder::decodeFile(path, box).image;

    std::string key = path + '\n' + std::to_string(info.st_dev) + ':' + std::to_string(info.st_ino) + ':' + std::to_string(info.st_size) + ':'
        + std::to_string(info.st_mtim.tv_sec) + '.' + std::to_string(info.st_mtim.tv_nsec);
    auto& shared = sharedPictures();
    std::optional<SharedPictures::Entry> kept;
    {
        std::lock_guard lock(shared.mutex);
        kept = sharedPicture(shared, key);
    }
    if (kept)
        return madeSmall(*kept, box);
    if (auto onDisk = readKept(path, info)) {
        std::promise<ImageRef> ready;
        ready.set_value(onDisk->picture);
        SharedPictures::Entry entry { key, onDisk->width, onDisk->height, ready.get_future().share() };
        {
            std::lock_guard lock(shared.mutex);
            if (!sharedPicture(shared, key)) {
                shared.recent.push_front(entry);
                if (shared.recent.size() > SharedPictureCount)
                    shared.recent.pop_back();
            }
        }
        return madeSmall(entry, box);
    }
    auto bytes = PictureDecoder::readRegularFile(path, PictureDecoder::MaximumFileSize);
    if (!bytes)
        return nullptr;
    auto header = PictureDecoder::header(*bytes);
    if (!header || (header->pixelWidth <= SharedPictureSide && header->pixelHeight <= SharedPictureSide))
        return PictureDecoder::decode(*bytes, box).image;

    std::promise<ImageRef> promise;
    SharedPictures::Entry entry { key, header->pixelWidth, header->pixelHeight, promise.get_future().share() };
    {
        std::lock_guard lock(shared.mutex);
        kept = sharedPicture(shared, key);
        if (!kept) {
            shared.recent.push_front(entry);
            if (shared.recent.size() > SharedPictureCount)
                shared.recent.pop_back();
        }
    }
    if (kept)
        return madeSmall(*kept, box);
    PictureDecoder::Options largest;
    largest.maxPixelWidth = SharedPictureSide;
    largest.maxPixelHeight = SharedPictureSide;
    ImageRef picture;
    try {
        picture = PictureDecoder::decode(*bytes, largest).image;
    } catch (...) {
    }
    promise.set_value(picture);
    try {
        writeKept(path, info, header->pixelWidth, header->pixelHeight, picture);
    } catch (...) {
    }
    return madeSmall(entry, box);
}

namespace {

// The pictures waiting to have their decode kept, and the workers making them: a few at once, so
// that a practice's pictures fetched one after another are made beside the fetching, on cores it
// leaves idle, without one worker per picture.
struct KeepQueue {
    static constexpr int Workers = 3;
    std::mutex mutex;
    std::condition_variable idle;
    std::deque<std::string> waiting;
    int running { 0 };
};

KeepQueue& keepQueue()
{
    static auto* queue = new KeepQueue;
    return *queue;
}

void keepNow(std::string const& path)
{
    struct stat info { };
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || readKept(path, info))
        return;
    auto bytes = PictureDecoder::readRegularFile(path, PictureDecoder::MaximumFileSize);
    if (!bytes)
        return;
    auto header = PictureDecoder::header(*bytes);
    if (!header || (header->pixelWidth <= SharedPictureSide && header->pixelHeight <= SharedPictureSide))
        return;
    // One whose decode waits its turn for the decode memory (a progressive JPEG libjpeg decodes, an
    // interlaced PNG) is left to its first view, which would otherwise wait behind the pictures
    // made ahead.
    PictureDecoder::Options largest;
    largest.maxPixelWidth = SharedPictureSide;
    largest.maxPixelHeight = SharedPictureSide;
    largest.withoutTurn = true;
    auto picture = PictureDecoder::decode(*bytes, largest).image;
    bytes.reset();
    // The file may have been replaced while it was decoded: the kept picture names what it read.
    struct stat now { };
    if (picture && ::lstat(path.c_str(), &now) == 0 && now.st_ino == info.st_ino && now.st_size == info.st_size
        && now.st_mtim.tv_sec == info.st_mtim.tv_sec && now.st_mtim.tv_nsec == info.st_mtim.tv_nsec)
        writeKept(path, info, header->pixelWidth, header->pixelHeight, picture);
}

void keepWorker()
{
    auto& queue = keepQueue();
    std::unique_lock lock(queue.mutex);
    while (!queue.waiting.empty()) {
        std::string path = std::move(queue.waiting.front());
        queue.waiting.pop_front();
        lock.unlock();
        try {
            keepNow(path);
        } catch (...) {
        }
        lock.lock();
    }
    --queue.running;
    queue.idle.notify_all();
}

}

void Image::keepForViews(std::string const& path)
{
    if (path.empty())
        return;
    auto& queue = keepQueue();
    std::lock_guard lock(queue.mutex);
    queue.waiting.push_back(path);
    if (queue.running >= KeepQueue::Workers)
        return;
    ++queue.running;
    try {
        std::thread(keepWorker).detach();
    } catch (std::system_error const&) {
        // No thread to be had: with no worker left to take it, the picture is decoded when a view
        // first shows it.
        if (--queue.running == 0)
            queue.waiting.clear();
    }
}

void Image::waitForKeptPictures()
{
    auto& queue = keepQueue();
    std::unique_lock lock(queue.mutex);
    queue.idle.wait(lock, [&] { return queue.running == 0; });
}

std::shared_ptr<Image const> Image::imageWithData(Foundation::Data const& data, double scale)
{
    PictureDecoder::Options options;
    options.scale = scale;
    return PictureDecoder::decode(data, options).image;
}

namespace {

// A resource's name split as imageNamed reads it: a name without extension means ".png".
struct ResourceName {
    std::string base;
    std::string extension { "png" };
    std::string key;
};

ResourceName resourceName(std::string const& name)
{
    ResourceName split;
    split.base = name;
    auto slash = name.find_last_of('/');
    auto dot = name.find_last_of('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
        split.base = name.substr(0, dot);
        split.extension = name.substr(dot + 1);
    }
    split.key = split.base + "." + split.extension;
    return split;
}

}

Image::FoundNamed Image::findNamed(std::string const& name, std::vector<std::string> const* languages)
{
    auto const [base, extension, key] = resourceName(name);
    auto load = [](std::string const& path, double scale) -> std::shared_ptr<Image const> {
        auto loaded = imageWithContentsOfFile(path);
        if (!loaded || scale == 1)
            return loaded;
        cairo_surface_reference(loaded->m_surface);
        return std::shared_ptr<Image const>(new Image(loaded->m_surface, scale));
    };
    auto loadIn = [&](std::string const& folder) -> std::shared_ptr<Image const> {
        std::string plain = Foundation::Paths::join(folder, base + "." + extension);
        std::string doubled = Foundation::Paths::join(folder, base + "@2x." + extension);
        std::shared_ptr<Image const> image;
        if (Screen::scale() >= 2)
            image = load(doubled, 2);
        if (!image)
            image = load(plain, 1);
        if (!image)
            image = load(doubled, 2);
        return image;
    };

    std::string folder = resourceFolder();
    if (!localizedNames().count(key)) {
        if (auto image = loadIn(folder))
            return { key, image, false };
    }
    for (auto const& language : languages ? *languages : pictureLanguages()) {
        if (!Foundation::Paths::isPlainName(language))
            continue;
        std::string localizedKey = language + ".lproj/" + key;
        if (auto cached = cache().find(localizedKey); cached != cache().end())
            return { localizedKey, cached->second, true };
        if (auto image = loadIn(Foundation::Paths::join(folder, language + ".lproj")))
            return { localizedKey, image, true };
    }
    return {};
}

std::shared_ptr<Image const> Image::imageNamed(std::string const& name)
{
    if (name.empty())
        return nullptr;
    std::string key = resourceName(name).key;
    auto it = cache().find(key);
    if (it != cache().end())
        return it->second;
    auto found = findNamed(name, nullptr);
    if (!found.image)
        return nullptr;
    if (found.localized)
        localizedNames()[key] = true;
    cache().emplace(found.key, found.image);
    return found.image;
}

void Image::preloadNamed(std::vector<std::string> const& names)
{
    std::vector<std::string> missing;
    for (auto const& name : names) {
        if (!name.empty() && !cache().count(resourceName(name).key))
            missing.push_back(name);
    }
    auto languages = pictureLanguages();
    std::vector<FoundNamed> found(missing.size());
    std::vector<std::thread> workers;
    for (size_t i = 1; i < missing.size(); ++i) {
        try {
            workers.emplace_back([&, i] { found[i] = findNamed(missing[i], &languages); });
        } catch (std::system_error const&) {
            found[i] = findNamed(missing[i], &languages);
        }
    }
    if (!missing.empty())
        found[0] = findNamed(missing[0], &languages);
    for (auto& worker : workers)
        worker.join();
    for (size_t i = 0; i < missing.size(); ++i) {
        if (!found[i].image)
            continue;
        if (found[i].localized)
            localizedNames()[resourceName(missing[i]).key] = true;
        cache().emplace(found[i].key, found[i].image);
    }
}

std::shared_ptr<Image const> Image::stretchableImage(int leftCapWidth, int topCapHeight) const
{
    cairo_surface_reference(m_surface);
    auto copy = std::shared_ptr<Image>(new Image(m_surface, m_scale));
    copy->m_leftCap = std::max(0, leftCapWidth);
    copy->m_topCap = std::max(0, topCapHeight);
    return copy;
}

Color Image::pixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return Color::clear();
    cairo_surface_flush(m_surface);
    unsigned char const* data = cairo_image_surface_get_data(m_surface);
    int stride = cairo_image_surface_get_stride(m_surface);
    uint32_t p = reinterpret_cast<uint32_t const*>(data + y * stride)[x];
    double a = ((p >> 24) & 0xff) / 255.0;
    if (a == 0)
        return Color::clear();
    return Color::rgb(((p >> 16) & 0xff) / 255.0 / a, ((p >> 8) & 0xff) / 255.0 / a, (p & 0xff) / 255.0 / a, a);
}

bool Image::writePNG(std::string const& path) const
{
    cairo_surface_flush(m_surface);
    auto format = cairo_image_surface_get_format(m_surface);
    if (cairo_surface_get_type(m_surface) != CAIRO_SURFACE_TYPE_IMAGE || (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24))
        return cairo_surface_write_to_png(m_surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    int width = cairo_image_surface_get_width(m_surface);
    int height = cairo_image_surface_get_height(m_surface);
    if (width <= 0 || height <= 0)
        return cairo_surface_write_to_png(m_surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    unsigned char const* data = cairo_image_surface_get_data(m_surface);
    int stride = cairo_image_surface_get_stride(m_surface);
    // A picture without any transparent pixel is written without alpha, as cairo writes it.
    bool alpha = false;
    for (int y = 0; format == CAIRO_FORMAT_ARGB32 && !alpha && y < height; ++y) {
        auto const* src = reinterpret_cast<uint32_t const*>(data + size_t(y) * size_t(stride));
        for (int x = 0; x < width && !alpha; ++x)
            alpha = (src[x] >> 24) != 0xff;
    }
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    bool ok = BandedPNG(data, stride, width, height, alpha).write(file);
    ok = std::fclose(file) == 0 && ok;
    return ok;
}

Foundation::Data Image::encoded(std::string const& format, int quality) const
{
    Foundation::Data out;
    cairo_surface_flush(m_surface);
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, m_width, m_height);
    if (!pixbuf)
        return out;
    unsigned char const* data = cairo_image_surface_get_data(m_surface);
    int stride = cairo_image_surface_get_stride(m_surface);
    int rowstride = gdk_pixbuf_get_rowstride(pixbuf);
    guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    for (int y = 0; y < m_height; ++y) {
        auto const* src = reinterpret_cast<uint32_t const*>(data + y * stride);
        guchar* dst = pixels + y * rowstride;
        for (int x = 0; x < m_width; ++x) {
            uint32_t p = src[x];
            unsigned a = p >> 24;
            auto un = [a](unsigned v) { return a ? std::min(255u, v * 255 / a) : 0u; };
            dst[0] = un((p >> 16) & 0xff);
            dst[1] = un((p >> 8) & 0xff);
            dst[2] = un(p & 0xff);
            dst[3] = a;
            dst += 4;
        }
    }
    gchar* buffer = nullptr;
    gsize size = 0;
    GError* error = nullptr;
    bool ok;
    if (format == "jpeg" || format == "jpg") {
        // JPEG has no alpha: flatten onto white first, as the platform's encoder does.
        GdkPixbuf* flat = gdk_pixbuf_composite_color_simple(pixbuf, m_width, m_height, GDK_INTERP_NEAREST, 255, 8, 0xffffffff, 0xffffffff);
        std::string q = std::to_string(std::clamp(quality, 0, 100));
        ok = flat && gdk_pixbuf_save_to_buffer(flat, &buffer, &size, "jpeg", &error, "quality", q.c_str(), nullptr);
        if (flat)
            g_object_unref(flat);
    } else {
        ok = gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", &error, nullptr);
    }
    if (error)
        g_error_free(error);
    if (ok && buffer)
        out.assign(reinterpret_cast<uint8_t*>(buffer), reinterpret_cast<uint8_t*>(buffer) + size);
    g_free(buffer);
    g_object_unref(pixbuf);
    return out;
}

}
