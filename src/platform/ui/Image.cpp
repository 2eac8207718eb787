/*
 * Makes, loads, caches and writes pictures kept as cairo image surfaces. Files, data and pixbufs
 * are turned into shared pixel blocks, and fromPixels wraps such a block in a surface without
 * copying it. imageNamed and preloadNamed search the resource folder and its language folders
 * through findNamed, and store what they find in one process-wide cache, beside a record of which
 * names are localized. Those maps have no lock: the helper threads of preloadNamed just read them,
 * and the calling thread writes after joining the helpers. Writing a PNG goes the other way, from
 * premultiplied words to straight bytes compressed in parallel.
 */
#include "Image.h"

#include "Screen.h"
#include "ShownPictures.h"

#include <foundation/Paths.h>
#include <foundation/RealWork.h>
#include <foundation/RunLoop.h>
#include <foundation/Strings.h>
#include <pictures/DecodeQueue.h>
#include <pictures/KeptDecodes.h>
#include <pictures/PictureDecoder.h>

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>
#include <system_error>
#include <thread>

namespace UI {

namespace {

// An empty string means that no folder was set, and resourceFolder then answers with the bundle.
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
    // The rows are borrowed, so they must stay alive and unchanged until write returns.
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
        // A band for each started 96 rows, but no more than the processor's threads and at most 8:
        // 1000 rows give 11, cut to 8, and 50 rows give one. hardware_concurrency may answer 0,
        // which the clamp raises to 1.
        int count = std::clamp(std::min(int(std::thread::hardware_concurrency()), (m_height + RowsPerBand - 1) / RowsPerBand), 1, 8);
        std::vector<Band> bands(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            // Each band ends where the next begins, so no row is lost or doubled: 250 rows in
            // three bands split at 83 and 166. The product is made in 64 bits to keep it from
            // overflowing.
            bands[size_t(i)].first = int(int64_t(m_height) * i / count);
            bands[size_t(i)].last = int(int64_t(m_height) * (i + 1) / count);
            bands[size_t(i)].final = i == count - 1;
        }
        std::vector<std::thread> workers;
        for (size_t i = 1; i < bands.size(); ++i) {
            try {
                // The capture binds to the band itself and not to the loop's changing index. The
                // vector must not grow while the workers run, or their references would dangle.
                workers.emplace_back([this, &band = bands[i]] { deflateBand(band); });
            } catch (std::system_error const&) {
                // When no further thread can be started, the band is done here, so the file comes
                // out the same, just later.
                deflateBand(bands[i]);
            }
        }
        // The calling thread takes the first band, so a small picture with one band starts no
        // thread at all.
        deflateBand(bands[0]);
        for (auto& worker : workers)
            worker.join();

        // With a null buffer adler32 returns its starting value, which the bands' sums are then
        // joined to in row order.
        uLong adler = adler32(0, nullptr, 0);
        for (auto const& band : bands) {
            if (!band.ok)
                return false;
            // The length is that of the uncompressed bytes, filter bytes included, since the check
            // sum covers the data before compression.
            adler = adler32_combine(adler, band.adler, z_off_t(band.rawLength));
        }
        unsigned char header[13];
        put32(header, uint32_t(m_width));
        put32(header + 4, uint32_t(m_height));
        // Eight bits a channel; then colour type 6 for RGBA or 2 for RGB; then the standard
        // compression and filter methods and no interlacing.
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
        // Two bytes of zlib header and four of check sum enclose the bands.
        uint64_t total = 6;
        for (auto const& band : bands) {
            pieces.push_back({ band.out.data(), band.out.size() });
            total += band.out.size();
        }
        pieces.push_back({ check, 4 });
        // A PNG chunk's length may not exceed 2^31 - 1, and all bands go into a single IDAT chunk.
        if (total > 0x7fffffffu)
            return false;
        return chunk(file, "IDAT", pieces) && chunk(file, "IEND", {});
    }

private:
    // One run of rows, from first up to but not including last, with its compressed result. Each
    // band is written by one thread and read after the join. ok starts out false, so a band that
    // gives up early counts as failed.
    struct Band {
        int first { 0 };
        int last { 0 };
        bool final { false };
        std::vector<unsigned char> out;
        uLong adler { 0 };
        size_t rawLength { 0 };
        bool ok { false };
    };
    // A borrowed stretch of bytes; its owner must outlive the call to chunk.
    struct Piece {
        unsigned char const* bytes;
        size_t size;
    };

    // Most significant byte first, as PNG wants its lengths, sizes and check sums and zlib its
    // closing sum.
    static void put32(unsigned char* at, uint32_t value)
    {
        at[0] = static_cast<unsigned char>(value >> 24);
        at[1] = static_cast<unsigned char>(value >> 16);
        at[2] = static_cast<unsigned char>(value >> 8);
        at[3] = static_cast<unsigned char>(value);
    }

    // Writes the pieces one after another as a single chunk, so the bands need not be copied
    // together first. Once a write falls short, ok stays false and the remaining writes are
    // skipped.
    static bool chunk(FILE* file, char const* type, std::vector<Piece> const& pieces)
    {
        size_t length = 0;
        for (auto const& piece : pieces)
            length += piece.size;
        unsigned char head[8];
        put32(head, uint32_t(length));
        std::memcpy(head + 4, type, 4);
        // The chunk's check sum covers the type and the data but not the length.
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
        // Filter type 1 in PNG is Sub, the difference to the pixel on the left.
        out[0] = 1;
        unsigned char* dst = out + 1;
        // The first pixel has no left neighbour; PNG takes zeros for it. Starting each row afresh
        // also lets bands be filtered independently.
        unsigned char before[4] = { 0, 0, 0, 0 };
        for (int x = 0; x < m_width; ++x) {
            uint32_t p = src[x];
            unsigned r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
            unsigned char pixel[4];
            if (m_channels == 4) {
                unsigned a = p >> 24;
                // A fully transparent pixel has no colour to recover, and dividing by its alpha
                // would be a division by zero.
                if (a == 0) {
                    r = g = b = 0;
                } else if (a != 255) {
                    // Adding half the alpha rounds to the nearest value: a stored 64 at alpha 128
                    // gives (16320 + 64) / 128 = 128.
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
                // The difference wraps modulo 256, as the reader's addition does: 10 after 250 is
                // stored as 16, and 250 + 16 wraps back to 10.
                dst[c] = static_cast<unsigned char>(pixel[c] - before[c]);
                before[c] = pixel[c];
            }
            dst += m_channels;
        }
    }

    // Filters and compresses one band into its own buffers. It runs on worker threads, where an
    // escaping exception would end the process, so every failure is reported through ok instead.
    void deflateBand(Band& band) const
    {
        try {
            // One byte for the filter type comes before the pixels of each row.
            size_t rowBytes = 1 + size_t(m_width) * size_t(m_channels);
            std::vector<unsigned char> raw(rowBytes * size_t(band.last - band.first));
            for (int y = band.first; y < band.last; ++y)
                filterRow(y, raw.data() + size_t(y - band.first) * rowBytes);
            band.rawLength = raw.size();
            band.adler = adler32_z(adler32(0, nullptr, 0), raw.data(), raw.size());
            z_stream stream {};
            // The negative window size asks for bare deflate data without zlib's header and check
            // sum, which write adds once for the whole picture. Each band starts with an empty
            // window, so it never refers back to bytes of another band and can be compressed on
            // its own.
            if (deflateInit2(&stream, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
                return;
            // The bound is meant for a single finishing call; the extra bytes leave room for the
            // empty block that a flush adds.
            band.out.resize(deflateBound(&stream, uLong(raw.size())) + 64);
            stream.next_in = raw.data();
            stream.avail_in = uInt(raw.size());
            stream.next_out = band.out.data();
            stream.avail_out = uInt(band.out.size());
            // A band that is not the last ends on a byte with an empty stored block, not final.
            int result = deflate(&stream, band.final ? Z_FINISH : Z_SYNC_FLUSH);
            // The last band must reach the end of the stream; the others have to have taken all
            // their input.
            bool whole = band.final ? result == Z_STREAM_END : (result == Z_OK && stream.avail_in == 0);
            // Cuts the buffer to the bytes really produced, because write lays the buffers end to
            // end and any rest would corrupt the stream.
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

std::map<std::string, std::shared_ptr<Image const>>& cache()
{
    // The map is allocated once and not destroyed, so the images in it are not torn down during
    // the program's exit.
    static auto* c = new std::map<std::string, std::shared_ptr<Image const>>;
    return *c;
}

}


// Takes over the caller's reference to the surface, which the destructor gives back. Whoever
// passes a surface that another Image also uses must add a reference first. A scale of zero or
// less becomes 1.
Image::Image(cairo_surface_t* surface, double scale, Pictures::PixelsRef pixels)
    : m_surface(surface)
    , m_pixels(std::move(pixels))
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
    // The cache keys do not include the folder, so pictures from the old folder would otherwise
    // still be found under the same names.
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
    // Just the presence of a name counts; the stored value is not read.
    static std::map<std::string, bool> names;
    return names;
}

static std::vector<std::string> pictureLanguages()
{
    std::vector<std::string> languages;
    for (auto const& language : Foundation::Strings::preferredLanguages()) {
        languages.push_back(language);
        // A regional language is followed at once by its plain form: "de-AT" adds "de-AT" and then
        // "de", before the next preferred language.
        if (auto dash = language.find_first_of("-_"); dash != std::string::npos)
            languages.push_back(language.substr(0, dash));
    }
    // English comes last as the fallback, even if it is already in the list.
    languages.push_back("en");
    return languages;
}

// Images already handed out live on through their shared pointers; they are just no longer found
// here. The localized names go too, as they were learned from the folder used until now.
void Image::clearCache()
{
    cache().clear();
    localizedNames().clear();
    Pictures::KeptDecodes::forgetShownPictures();
    ShownPictures::forget();
}

std::shared_ptr<Image> Image::create(int pixelWidth, int pixelHeight, double scale)
{
    int stride = Pictures::Pixels::strideFor(pixelWidth);
    // The normal way: shared rows that pixels() can hand out. Other sizes fall to the cairo
    // surface below, which owns its rows, so such an image has no shared pixels.
    if (pixelWidth > 0 && pixelHeight > 0 && stride > 0) {
        size_t bytes = size_t(stride) * size_t(pixelHeight);
        unsigned char* rows = Pictures::Pixels::allocate(bytes);
        if (!rows)
            return nullptr;
        // Zero in every byte is transparent black, the state a new picture starts in.
        std::memset(rows, 0, bytes);
        // fromPixels creates the object itself as non-const, so taking the const away again is
        // allowed.
        return std::const_pointer_cast<Image>(fromPixels(Pictures::Pixels::adopt(rows, pixelWidth, pixelHeight, stride), scale));
    }
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(pixelWidth, 0), std::max(pixelHeight, 0));
    // cairo reports a failure through the surface's status and not with a null pointer, and the
    // error surface is released like any other.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    return std::shared_ptr<Image>(new Image(s, scale));
}

std::shared_ptr<Image const> Image::fromPixels(Pictures::PixelsRef pixels, double scale)
{
    if (!pixels)
        return nullptr;
    // The surface draws the rows where they lie; it holds the pixels until it goes.
    cairo_surface_t* surface = cairo_image_surface_create_for_data(const_cast<unsigned char*>(pixels->data()), CAIRO_FORMAT_ARGB32,
        pixels->width(), pixels->height(), pixels->stride());
    // cairo tells user data apart by the key's address, so the key has to be static.
    static cairo_user_data_key_t heldPixels;
    // A reference of its own on the heap, which the surface deletes when its last user lets go.
    // The rows therefore stay valid even if the surface outlives the Image.
    auto* held = new Pictures::PixelsRef(pixels);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS
        || cairo_surface_set_user_data(surface, &heldPixels, held, [](void* p) { delete static_cast<Pictures::PixelsRef*>(p); })
            != CAIRO_STATUS_SUCCESS) {
        // The callback is not attached when either check fails, so the held reference has to be
        // deleted by hand.
        cairo_surface_destroy(surface);
        delete held;
        return nullptr;
    }
    return std::shared_ptr<Image const>(new Image(surface, scale, std::move(pixels)));
}

// Takes over the caller's reference to the pixbuf and releases it on success and on failure alike.
// The pixels are copied into cairo's premultiplied words, so nothing points into the pixbuf
// afterwards.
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
    int stride = Pictures::Pixels::strideFor(w);
    // The size is multiplied as size_t, since a large picture's byte count can exceed an int.
    auto* rows = channels >= 3 && w > 0 && h > 0 && stride > 0 ? Pictures::Pixels::allocate(size_t(stride) * size_t(h)) : nullptr;
    auto bitmap = Pictures::Pixels::adopt(rows, w, h, stride);
    if (!bitmap) {
        g_object_unref(pixbuf);
        return nullptr;
    }
    unsigned char* data = bitmap->data();
    for (int y = 0; y < h; ++y) {
        guchar const* src = pixels + y * rowstride;
        auto* dst = reinterpret_cast<uint32_t*>(data + y * stride);
        // Without alpha each pixel is made fully opaque and needs no multiplication. The step is
        // the pixbuf's own channel count.
        if (!hasAlpha) {
            for (int x = 0; x < w; ++x, src += channels)
                dst[x] = 0xff000000u | (unsigned(src[0]) << 16) | (unsigned(src[1]) << 8) | src[2];
            continue;
        }
        for (int x = 0; x < w; ++x) {
            unsigned r = src[0], g = src[1], b = src[2], a = src[3];
            // Premultiplies, rounding down: 200 at alpha 128 becomes 25600 / 255 = 100. Opaque
            // pixels would come out unchanged, so they skip the divisions.
            if (a != 255) {
                r = r * a / 255;
                g = g * a / 255;
                b = b * a / 255;
            }
            dst[x] = (a << 24) | (r << 16) | (g << 8) | b;
            src += channels;
        }
    }
    // The source rows belong to the pixbuf, so it may go no earlier than here.
    g_object_unref(pixbuf);
    return fromPixels(std::move(bitmap), scale);
}

// A picture from a file or from data is shown as the camera meant it.
static Pictures::PictureDecoder::Options upright()
{
    Pictures::PictureDecoder::Options options;
    options.upright = true;
    return options;
}

// An empty path and a failed decode both give null, since fromPixels passes missing pixels on as
// null.
std::shared_ptr<Image const> Image::imageWithContentsOfFile(std::string const& path)
{
    return path.empty() ? nullptr : fromPixels(Pictures::PictureDecoder::decodeFile(path, upright()).pixels, 1);
}

std::shared_ptr<Image const> Image::imageWithContentsOfFile(std::string const& path, int maxPixelWidth, int maxPixelHeight)
{
    // Limits of zero or less are refused here and do not reach the decoder.
    if (path.empty() || maxPixelWidth <= 0 || maxPixelHeight <= 0)
        return nullptr;
    auto options = upright();
    options.maxPixelWidth = maxPixelWidth;
    options.maxPixelHeight = maxPixelHeight;
    return fromPixels(Pictures::PictureDecoder::decodeFile(path, options).pixels, 1);
}

// A view's side in pixels: two a point, the densest screen the layouts are made for.
static int pixelSide(double points)
{
    constexpr double PixelsPerPoint = 2;
    // Rounds up so that the picture is not smaller than the view: 100.3 points are 200.6 pixels,
    // so 201. A view without a size still asks for one pixel, and the upper bound keeps the value
    // well within an int.
    return int(std::clamp(std::ceil(points * PixelsPerPoint), 1.0, 65535.0));
}

std::shared_ptr<Image const> Image::imageToShowFromFile(std::string const& path, Size points, std::atomic<bool> const* cancelled)
{
    return fromPixels(Pictures::KeptDecodes::toShow(path, pixelSide(points.width), pixelSide(points.height), cancelled), 1);
}

// Rounds the size exactly as imageToShowFromFile does, so both ask for the same picture; the two
// must change together.
std::shared_ptr<void> Image::awaitFromFile(std::string const& path, Size points)
{
    return Pictures::KeptDecodes::awaitShown(path, pixelSide(points.width), pixelSide(points.height));
}

// Decodes on the queue and calls done on the main thread, with null if the picture could not be
// read. Without a done function nothing is decoded.
void Image::loadFromFile(std::string const& path, std::function<void(std::shared_ptr<Image const>)> done)
{
    if (!done)
        return;
    // While it runs, a headless run on a virtual clock gives the decode real time.
    auto work = Foundation::RealWork::begin();
    // The work token is copied into this job and from there into the main thread's call, so it is
    // held until done has been called and not just until the decode ends.
    Pictures::DecodeQueue::add(Pictures::DecodeQueue::Urgency::Shown, [path, done = std::move(done), work](std::atomic<bool> const&) mutable {
        auto image = imageWithContentsOfFile(path);
        Foundation::RunLoop::main().performOnMain([done = std::move(done), image, work] { done(image); });
    });
}

std::shared_ptr<Image const> Image::imageWithData(Foundation::Data const& data, double scale)
{
    return fromPixels(Pictures::PictureDecoder::decode(data, upright()).pixels, scale);
}

namespace {

// A resource's name split as imageNamed reads it: a name without extension means ".png".
struct ResourceName {
    std::string base;
    std::string extension { "png" };
    std::string key;
};

// Only a dot after the last slash starts an extension: "icons/back" gets the key "icons/back.png",
// "photo.jpg" keeps its own, and in "v1.2/back" the dot belongs to the folder, so the key is
// "v1.2/back.png".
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

// Looks in the resource folder first, then in each language's folder in order of preference. It
// returns the key to store the image under and leaves both maps unchanged, because preloadNamed
// runs it on several threads at once. A null language list means the current preferences are asked
// for here.
Image::FoundNamed Image::findNamed(std::string const& name, std::vector<std::string> const* languages)
{
    // References rather than structured bindings: the lambdas below capture them, which clang 14
    // does not allow for a structured binding.
    auto const split = resourceName(name);
    std::string const& base = split.base;
    std::string const& extension = split.extension;
    std::string const& key = split.key;
    auto load = [](std::string const& path, double scale) -> std::shared_ptr<Image const> {
        auto loaded = imageWithContentsOfFile(path);
        if (!loaded || scale == 1)
            return loaded;
        // The scale is fixed when an Image is made, so a second one is built on the same surface.
        // Both destructors drop a reference, hence the extra one.
        cairo_surface_reference(loaded->m_surface);
        return std::shared_ptr<Image const>(new Image(loaded->m_surface, scale, loaded->m_pixels));
    };
    auto loadIn = [&](std::string const& folder) -> std::shared_ptr<Image const> {
        std::string plain = Foundation::Paths::join(folder, base + "." + extension);
        std::string doubled = Foundation::Paths::join(folder, base + "@2x." + extension);
        std::shared_ptr<Image const> image;
        // A dense screen tries the "@2x" file first. Others try the plain file and take the
        // doubled one, marked with its scale of 2, just when the plain one fails.
        if (Screen::scale() >= 2)
            image = load(doubled, 2);
        if (!image)
            image = load(plain, 1);
        if (!image)
            image = load(doubled, 2);
        return image;
    };

    std::string folder = resourceFolder();
    // A name already known to be localized skips the resource folder and the file reads that would
    // fail there.
    if (!localizedNames().count(key)) {
        if (auto image = loadIn(folder))
            return { key, image, false };
    }
    for (auto const& language : languages ? *languages : pictureLanguages()) {
        // The language becomes part of a path, so entries that are not plain names are passed
        // over.
        if (!Foundation::Paths::isPlainName(language))
            continue;
        std::string localizedKey = language + ".lproj/" + key;
        // The key carries the language, as in "de.lproj/title.png", so pictures in several
        // languages can be cached side by side.
        if (auto cached = cache().find(localizedKey); cached != cache().end())
            return { localizedKey, cached->second, true };
        if (auto image = loadIn(Foundation::Paths::join(folder, language + ".lproj")))
            return { localizedKey, image, true };
    }
    // Nothing found: the image is null, which both callers check before they store anything.
    return {};
}

std::shared_ptr<Image const> Image::imageNamed(std::string const& name)
{
    if (name.empty())
        return nullptr;
    std::string key = resourceName(name).key;
    auto it = cache().find(key);
    // This finds pictures from the resource folder. A localized one is stored under its language's
    // key, so it misses here and is found inside findNamed. Names that lead to no picture are not
    // remembered and are searched for again on each call.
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

// Fills the cache ahead of imageNamed, decoding on several threads, and returns when all names
// have been tried. Names without a picture are skipped silently.
void Image::preloadNamed(std::vector<std::string> const& names)
{
    std::vector<std::string> missing;
    for (auto const& name : names) {
        if (!name.empty() && !cache().count(resourceName(name).key))
            missing.push_back(name);
    }
    // Asked for once, on the calling thread, and then shared by all helpers as a constant list.
    auto languages = pictureLanguages();
    // One slot for each name, made before the threads start: each slot is written by a single
    // thread, so no lock is needed.
    std::vector<FoundNamed> found(missing.size());
    // A few threads take the pictures one after another, the calling thread among them: a thread
    // for each would cost more to start than most of these small pictures take to decode.
    std::atomic<size_t> next { 0 };
    auto take = [&] {
        // fetch_add hands out each index once, so no two threads take the same name, and a thread
        // with quick pictures simply takes more of them.
        for (size_t i; (i = next.fetch_add(1)) < missing.size();)
            found[i] = findNamed(missing[i], &languages);
    };
    // The calling thread counts as one: a single name needs no helper, and ten names on eight
    // processor threads give min(9, 7) = 7, cut to 3 below. An unknown processor count, reported
    // as 0, gives none.
    size_t helpers = std::min<size_t>(missing.size() > 0 ? missing.size() - 1 : 0, std::max(1u, std::thread::hardware_concurrency()) - 1);
    helpers = std::min<size_t>(helpers, 3);
    std::vector<std::thread> workers;
    for (size_t i = 0; i < helpers; ++i) {
        try {
            workers.emplace_back(take);
        } catch (std::system_error const&) {
            // Fewer helpers are enough, since the threads that did start and the calling one take
            // the remaining names.
            break;
        }
    }
    take();
    for (auto& worker : workers)
        worker.join();
    // The maps change from here on, after the join, when no helper reads them any more.
    for (size_t i = 0; i < missing.size(); ++i) {
        if (!found[i].image)
            continue;
        if (found[i].localized)
            localizedNames()[resourceName(missing[i]).key] = true;
        // emplace keeps an entry that is already there, so a name listed twice, or a localized
        // picture cached earlier, does no harm.
        cache().emplace(found[i].key, found[i].image);
    }
}

// Shares the surface and pixels with this image and differs just in its caps, so no pixels are
// copied. Negative caps become 0.
std::shared_ptr<Image const> Image::stretchableImage(int leftCapWidth, int topCapHeight) const
{
    cairo_surface_reference(m_surface);
    auto copy = std::shared_ptr<Image>(new Image(m_surface, m_scale, m_pixels));
    copy->m_leftCap = std::max(0, leftCapWidth);
    copy->m_topCap = std::max(0, topCapHeight);
    return copy;
}

Pictures::PixelsRef Image::pixels() const
{
    // Drawing that cairo still holds back must reach the rows before they are read. The result is
    // null for an image whose surface owns its rows.
    cairo_surface_flush(m_surface);
    return m_pixels;
}

Color Image::pixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return Color::clear();
    cairo_surface_flush(m_surface);
    unsigned char const* data = cairo_image_surface_get_data(m_surface);
    int stride = cairo_image_surface_get_stride(m_surface);
    // Each pixel is one native 32-bit word with alpha in the top byte, then red, green and blue.
    uint32_t p = reinterpret_cast<uint32_t const*>(data + y * stride)[x];
    double a = ((p >> 24) & 0xff) / 255.0;
    if (a == 0)
        return Color::clear();
    // Divides by alpha to get the straight colour back: a red byte of 64 at alpha 128 gives 0.251
    // / 0.502 = 0.5. Alpha 0 has returned before.
    return Color::rgb(((p >> 16) & 0xff) / 255.0 / a, ((p >> 8) & 0xff) / 255.0 / a, (p & 0xff) / 255.0 / a, a);
}

bool Image::writePNG(std::string const& path) const
{
    cairo_surface_flush(m_surface);
    auto format = cairo_image_surface_get_format(m_surface);
    // BandedPNG reads 32-bit words, so other surface types and formats, and empty pictures below,
    // go to cairo's own writer.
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
    // Stops at the first pixel that is not opaque. RGB24 leaves its top byte unused, so it is not
    // looked at and alpha stays false.
    for (int y = 0; format == CAIRO_FORMAT_ARGB32 && !alpha && y < height; ++y) {
        auto const* src = reinterpret_cast<uint32_t const*>(data + size_t(y) * size_t(stride));
        for (int x = 0; x < width && !alpha; ++x)
            alpha = (src[x] >> 24) != 0xff;
    }
    // "e" opens the file close-on-exec, so programs started meanwhile do not inherit it.
    FILE* file = std::fopen(path.c_str(), "wbe");
    if (!file)
        return false;
    bool ok = BandedPNG(data, stride, width, height, alpha).write(file);
    // fclose comes first in the condition so the file is closed even after a failed write. It can
    // also fail itself, when the last buffered bytes do not reach the disk.
    ok = std::fclose(file) == 0 && ok;
    return ok;
}

// Encodes into memory through gdk-pixbuf: "jpeg" and "jpg" give JPEG, any other format gives PNG.
// The quality matters for JPEG alone, and a failure gives empty data.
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
            // Undoes the premultiplication, as a pixbuf holds straight colour. The limit catches a
            // colour stored larger than its alpha: 200 at alpha 100 would give 510, which does not
            // fit a byte.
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
        // The JPEG saver takes its quality as text from 0 to 100, so values outside are pulled to
        // the nearer end.
        std::string q = std::to_string(std::clamp(quality, 0, 100));
        ok = flat && gdk_pixbuf_save_to_buffer(flat, &buffer, &size, "jpeg", &error, "quality", q.c_str(), nullptr);
        if (flat)
            g_object_unref(flat);
    } else {
        ok = gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", &error, nullptr);
    }
    if (error)
        g_error_free(error);
    // The bytes are copied out before the buffer, which gdk-pixbuf allocated, is freed; g_free
    // accepts the null left by a failed save.
    if (ok && buffer)
        out.assign(reinterpret_cast<uint8_t*>(buffer), reinterpret_cast<uint8_t*>(buffer) + size);
    g_free(buffer);
    g_object_unref(pixbuf);
    return out;
}

}
