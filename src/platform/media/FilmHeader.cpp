#include "FilmHeader.h"

#include <gst/gst.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <string_view>
#include <sys/stat.h>
#include <utility>

namespace Media {

namespace {

// A box of an ISO media file held in memory: where its content begins and ends.
struct IsoBox {
    size_t begin { 0 };
    size_t end { 0 };
};

uint32_t bigEndian32(std::string_view data, size_t at)
{
    return uint32_t(uint8_t(data[at])) << 24 | uint32_t(uint8_t(data[at + 1])) << 16 | uint32_t(uint8_t(data[at + 2])) << 8 | uint32_t(uint8_t(data[at + 3]));
}

// Calls `found` with each child box of the parent, in order, until it returns false; false when the
// parent's content does not divide into whole boxes.
template<typename Found>
bool eachChildBox(std::string_view data, IsoBox parent, Found const& found)
{
    size_t at = parent.begin;
    while (at < parent.end) {
        if (parent.end - at < 8)
            return false;
        uint64_t size = bigEndian32(data, at);
        size_t header = 8;
        if (size == 1) {
            if (parent.end - at < 16)
                return false;
            size = uint64_t(bigEndian32(data, at + 8)) << 32 | bigEndian32(data, at + 12);
            header = 16;
        } else if (size == 0) {
            size = parent.end - at;
        }
        if (size < header || size > parent.end - at)
            return false;
        if (!found(data.substr(at + 4, 4), IsoBox { at + header, at + size }))
            return true;
        at += size;
    }
    return true;
}

std::optional<IsoBox> childBox(std::string_view data, IsoBox parent, std::string_view type)
{
    std::optional<IsoBox> child;
    eachChildBox(data, parent, [&](std::string_view name, IsoBox box) {
        if (name != type)
            return true;
        child = box;
        return false;
    });
    return child;
}

std::optional<IsoBox> boxAt(std::string_view data, IsoBox parent, std::initializer_list<std::string_view> path)
{
    std::optional<IsoBox> box = parent;
    for (auto const& type : path) {
        box = childBox(data, *box, type);
        if (!box)
            return std::nullopt;
    }
    return box;
}

// The caps of a picture coding an ISO file names by its sample entry, for the decoders' choice.
char const* capsOfCoding(std::string_view coding)
{
    static constexpr std::pair<std::string_view, char const*> codings[] = {
        { "avc1", "video/x-h264" }, { "avc3", "video/x-h264" }, { "hvc1", "video/x-h265" }, { "hev1", "video/x-h265" },
        { "mp4v", "video/mpeg, mpegversion=(int)4" }, { "av01", "video/x-av1" }, { "vp09", "video/x-vp9" }, { "jpeg", "image/jpeg" },
        { "s263", "video/x-h263" }, { "h263", "video/x-h263" },
    };
    for (auto const& [name, caps] : codings) {
        if (name == coding)
            return caps;
    }
    return nullptr;
}

// An ISO media file's header is read whole only up to this size: a ten-minute film's is a few MB.
constexpr uint64_t largestMovieHeader = 64ull * 1024 * 1024;

// Where the header's content (the "moov" box without its head) lies in a file of `length` bytes,
// its top-level boxes' heads read through `read` (`count` bytes at `at` into `into`, false when
// they cannot be had). Nothing when a read fails, the boxes on the way do not add up, or the header
// is missing, empty or larger than is read.
template<typename Read>
std::optional<std::pair<uint64_t, uint64_t>> movieHeader(uint64_t length, Read const& read)
{
    uint64_t at = 0;
    while (at + 8 <= length) {
        char head[16];
        if (!read(at, 8, head))
            return std::nullopt;
        uint64_t size = bigEndian32({ head, 8 }, 0);
        uint64_t skip = 8;
        if (size == 1) {
            if (!read(at + 8, 8, head + 8))
                return std::nullopt;
            size = uint64_t(bigEndian32({ head, 16 }, 8)) << 32 | bigEndian32({ head, 16 }, 12);
            skip = 16;
        } else if (size == 0) {
            size = length - at;
        }
        if (size < skip || size > length - at)
            return std::nullopt;
        if (std::string_view(head + 4, 4) == "moov") {
            if (size - skip > largestMovieHeader || size == skip)
                return std::nullopt;
            return std::pair { at + skip, size - skip };
        }
        at += size;
    }
    return std::nullopt;
}

// A header box's time scale and duration ("mvhd", "mdhd": both lay them out alike), and where its
// duration lies in the box and how wide it is.
struct TimedBox {
    uint64_t scale { 0 };
    uint64_t duration { 0 };
    size_t durationAt { 0 };
    size_t durationWidth { 0 };
};

std::optional<TimedBox> timedBox(std::string_view data, IsoBox box)
{
    if (box.end - box.begin < 20)
        return std::nullopt;
    TimedBox read;
    bool wide = data[box.begin] == 1;
    if (wide && box.end - box.begin < 32)
        return std::nullopt;
    read.scale = bigEndian32(data, box.begin + (wide ? 20 : 12));
    read.durationAt = box.begin + (wide ? 24 : 16);
    read.durationWidth = wide ? 8 : 4;
    read.duration = wide ? uint64_t(bigEndian32(data, read.durationAt)) << 32 | bigEndian32(data, read.durationAt + 4) : bigEndian32(data, read.durationAt);
    return read;
}

// Whether the MP4 demuxer skips a track of this length in a film of that one, as its own sum reckons
// it (in 64 bits, wrapping as its does): shorter than a fifth of the film, in a film that is not
// written in fragments (whose header may hold no true length) and whose lengths are known.
bool demuxerSkips(TimedBox const& film, TimedBox const& track)
{
    if (film.duration == uint64_t(INT64_MAX) || track.duration == uint64_t(INT32_MAX))
        return false;
    uint64_t filmSpan = track.scale * film.duration;
    uint64_t trackSpan = film.scale * track.duration;
    return filmSpan != 0 && trackSpan * 10 / filmSpan < 2;
}

// The mend of a header whose content begins `offset` bytes into its file.
std::optional<HeaderMend> mendOfHeader(std::string_view data, uint64_t offset)
{
    IsoBox root { 0, data.size() };
    auto filmHeader = childBox(data, root, "mvhd");
    auto film = filmHeader ? timedBox(data, *filmHeader) : std::nullopt;
    if (!film || childBox(data, root, "mvex"))
        return std::nullopt;
    std::optional<HeaderMend> mend;
    // The first picture track with samples, as the film's probe takes it.
    eachChildBox(data, root, [&](std::string_view type, IsoBox track) {
        if (type != "trak")
            return true;
        auto handler = boxAt(data, track, { "mdia", "hdlr" });
        if (!handler || handler->end - handler->begin < 12 || data.substr(handler->begin + 8, 4) != "vide")
            return true;
        auto sizes = boxAt(data, track, { "mdia", "minf", "stbl", "stsz" });
        if (!sizes)
            sizes = boxAt(data, track, { "mdia", "minf", "stbl", "stz2" });
        if (!sizes || sizes->end - sizes->begin < 12 || bigEndian32(data, sizes->begin + 8) == 0)
            return true;
        auto mediaHeader = boxAt(data, track, { "mdia", "mdhd" });
        auto timed = mediaHeader ? timedBox(data, *mediaHeader) : std::nullopt;
        if (!timed || !demuxerSkips(*film, *timed))
            return false;
        // The film's length in the track's time scale; the demuxer places the track's samples by its
        // edit list and sample times, which stay as they are.
        long double length = film->scale ? (long double)(film->duration) * (long double)(timed->scale) / (long double)(film->scale) : 0;
        uint64_t widest = timed->durationWidth == 8 ? uint64_t(INT64_MAX) - 1 : uint64_t(UINT32_MAX) - 1;
        TimedBox mended = *timed;
        mended.duration = length >= (long double)(widest) ? widest : uint64_t(length);
        if (mended.duration == uint64_t(INT32_MAX))
            --mended.duration;
        if (demuxerSkips(*film, mended))
            return false;
        std::string bytes(timed->durationWidth, '\0');
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = char(uint8_t(mended.duration >> (8 * (bytes.size() - 1 - i))));
        mend = HeaderMend { offset + timed->durationAt, std::move(bytes) };
        return false;
    });
    return mend;
}

std::optional<HeaderPicture> pictureOfHeader(std::string_view data)
{
    std::optional<HeaderPicture> picture;
    eachChildBox(data, IsoBox { 0, data.size() }, [&](std::string_view type, IsoBox track) {
        if (type != "trak")
            return true;
        auto handler = boxAt(data, track, { "mdia", "hdlr" });
        if (!handler || handler->end - handler->begin < 12 || data.substr(handler->begin + 8, 4) != "vide")
            return true;
        auto table = boxAt(data, track, { "mdia", "minf", "stbl" });
        if (!table)
            return true;
        auto sizes = childBox(data, *table, "stsz");
        if (!sizes)
            sizes = childBox(data, *table, "stz2");
        auto entries = childBox(data, *table, "stsd");
        // The sample count, and the first sample entry's coding, width and height.
        if (!sizes || sizes->end - sizes->begin < 12 || bigEndian32(data, sizes->begin + 8) == 0)
            return true;
        if (!entries || entries->end - entries->begin < 8 + 8 + 28)
            return true;
        size_t entry = entries->begin + 8;
        HeaderPicture read;
        read.width = int(uint8_t(data[entry + 32])) << 8 | uint8_t(data[entry + 33]);
        read.height = int(uint8_t(data[entry + 34])) << 8 | uint8_t(data[entry + 35]);
        if (char const* caps = capsOfCoding(data.substr(entry + 4, 4))) {
            GstCaps* coding = gst_caps_from_string(caps);
            GList* decoders = gst_element_factory_list_get_elements(GST_ELEMENT_FACTORY_TYPE_DECODER, GST_RANK_MARGINAL);
            GList* taking = coding ? gst_element_factory_list_filter(decoders, coding, GST_PAD_SINK, FALSE) : nullptr;
            read.decodable = taking != nullptr;
            gst_plugin_feature_list_free(taking);
            gst_plugin_feature_list_free(decoders);
            if (coding)
                gst_caps_unref(coding);
        }
        picture = read;
        return false;
    });
    return picture;
}

// The header's content and where in the file it begins: the content is held while it is read.
struct FoundHeader {
    uint64_t offset { 0 };
    std::string bytes;
};

// Of a regular file at `path` (never through a link): only its top-level boxes' heads and its header
// are read.
std::optional<FoundHeader> fileHeader(std::string const& path)
{
    struct stat found { };
    if (::lstat(path.c_str(), &found) != 0 || !S_ISREG(found.st_mode))
        return std::nullopt;
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    auto read = [&](uint64_t at, size_t count, char* into) {
        return bool(file.seekg(std::streamoff(at))) && bool(file.read(into, std::streamsize(count)));
    };
    auto where = movieHeader(uint64_t(found.st_size), read);
    if (!where)
        return std::nullopt;
    FoundHeader header { where->first, std::string(size_t(where->second), '\0') };
    if (!read(where->first, header.bytes.size(), header.bytes.data()))
        return std::nullopt;
    return header;
}

std::optional<FoundHeader> bytesHeader(uint8_t const* bytes, size_t size)
{
    auto where = movieHeader(uint64_t(size), [&](uint64_t at, size_t count, char* into) {
        if (at > size || count > size - at)
            return false;
        std::memcpy(into, bytes + at, count);
        return true;
    });
    if (!where)
        return std::nullopt;
    return FoundHeader { where->first, std::string(reinterpret_cast<char const*>(bytes) + where->first, size_t(where->second)) };
}

}

std::optional<HeaderPicture> headerPicture(std::string const& path)
{
    auto header = fileHeader(path);
    return header ? pictureOfHeader(header->bytes) : std::nullopt;
}

std::optional<HeaderPicture> headerPictureInBytes(uint8_t const* bytes, size_t size)
{
    auto header = bytesHeader(bytes, size);
    return header ? pictureOfHeader(header->bytes) : std::nullopt;
}

std::optional<HeaderMend> filmHeaderMend(std::string const& path)
{
    auto header = fileHeader(path);
    return header ? mendOfHeader(header->bytes, header->offset) : std::nullopt;
}

std::optional<HeaderMend> filmHeaderMendInBytes(uint8_t const* bytes, size_t size)
{
    auto header = bytesHeader(bytes, size);
    return header ? mendOfHeader(header->bytes, header->offset) : std::nullopt;
}

}
