#pragma once

#include "Pixels.h"

#include <foundation/Value.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace Pictures {

// The one way a picture's bytes become a bitmap. Every picture goes through it: the bundle's own,
// and everything that comes from outside (content and magazine files, adverts and banners, web
// pages, shared files, the photo library and the camera).
//
// Nothing in the bytes is trusted: the format is taken from the first bytes and must be JPEG or PNG
// (no other image loader ever sees the bytes), the pixel count the header declares is checked before
// any pixel is decoded, and a file that was cut off (no end) is refused. Files are read only when
// they are regular files, never through a link at their path, and within a size cap. A picture
// decoded is shown with what its data gives, as libjpeg and libpng show it (a JPEG whose data was
// cut short and given an end marker comes grey where the data is missing); check() is what tells
// that data was lost, for the pictures that must be whole (downloads, which are fetched again).
//
// What a decode costs is bounded whatever the kind of picture, and no more than its library takes
// to decode it at the size shown: a JPEG is decoded by libjpeg at the smallest of its scalings (an
// eighth, two eighths ... its own size) that still covers the box it is shown in (where that is
// three, five, six or seven eighths and the picture is made smaller anyway, at four or eight, which
// libjpeg decodes in less time), a PNG's rows one at a time (whatever their depth, within the pixel
// cap) into an area average. A JPEG sent in
// several scans (progressive, or its colours in scans of their own), which libjpeg decodes only by
// holding every coefficient of it, holds at most MaximumDecodeMemory of them, and such decodes
// together no more than that at any time; a larger one is made from the mean of each 8 x 8 block
// instead (an eighth of its size, with two bytes a block), and asked for at its own size is
// refused. A JPEG's scans pass over at most JpegScans::MaximumBlockPasses blocks.
class PictureDecoder {
public:
    static constexpr uint64_t MaximumFileSize = 50ull * 1024 * 1024;
    static constexpr uint64_t MaximumPixelCount = 40'000'000;
    // The coefficients libjpeg keeps of a JPEG in several scans: a progressive 4:2:0 picture at
    // the pixel cap needs 114 MiB, a CMYK one 303 MiB.
    static constexpr uint64_t MaximumDecodeMemory = 128ull * 1024 * 1024;

    enum class Format { JPEG, PNG };
    enum class Error { NotARegularFile, TooLarge, NotAPicture, TooManyPixels, Incomplete, Undecodable, TooLargeToDecode, Cancelled };

    // What the header declares.
    struct Header {
        Format format { Format::JPEG };
        int pixelWidth { 0 };
        int pixelHeight { 0 };
        // Whether a smaller decode of it costs less: a JPEG in one scan, which libjpeg scales as it
        // decodes; not a PNG, nor a JPEG in several scans (progressive, or its colours in scans of
        // their own), whose every row or coefficient a decode of any size works through.
        bool smallerCostsLess { false };
        // The EXIF orientation of a JPEG (1 to 8: 1 as stored, 5 to 8 on its side), 1 for a PNG.
        int orientation { 1 };
        // The sides of the picture turned upright by its orientation.
        int uprightWidth() const { return orientation >= 5 ? pixelHeight : pixelWidth; }
        int uprightHeight() const { return orientation >= 5 ? pixelWidth : pixelHeight; }
    };

    struct Options {
        // The picture is made to fit this many pixels, keeping its proportions, when it is larger;
        // 0 leaves that side free. A JPEG too costly to decode at that size comes at an eighth of
        // its own size (see above), which may be smaller.
        int maxPixelWidth { 0 };
        int maxPixelHeight { 0 };
        // The box of the view a picture is decoded for first, when smaller than the box above: a
        // picture whose smaller decode costs less (a JPEG in one scan, which libjpeg scales as it
        // decodes) is made for this box instead; any other for the box above. 0 leaves it unset.
        int firstViewWidth { 0 };
        int firstViewHeight { 0 };
        // Turned upright by its EXIF orientation (photos from cameras), and made to fit the box
        // as it stands then (a portrait photo stored on its side fits the box upright).
        bool upright { false };
        // A decode made ahead of need: one that would take its turn for MaximumDecodeMemory (libjpeg
        // holding the coefficients of a JPEG in several scans, an interlaced PNG's sums) is refused
        // as too large to decode instead, so that it never makes a view's decode wait.
        bool withoutTurn { false };
        // Asked between rows and scans: true stops the decode, which then fails as Cancelled (the
        // view it was for has moved on).
        std::function<bool()> cancelled;
        // A JPEG is left at the fewest eighths of its size that cover the box, as libjpeg makes it,
        // rather than made to the box (a decode that views make smaller again each for its own
        // size); a PNG is made to the box all the same.
        bool unshrunk { false };
        // The picture must be whole (a download, which is fetched again when it is not): it is
        // refused, in the same pass that decodes it, for what check() refuses of a cut, lying or
        // changed file (see checkedDecode in PictureDecoder.cpp for how libjpeg is asked).
        bool checked { false };
        // Only this part of the picture, in its own pixels (upright when `upright`), made to fit the
        // box as the whole would be: each pixel the mean of its share of the part. A JPEG has only
        // the rows and columns of the part made (at the eighths that cover the box); a PNG's rows
        // are all read and only the part kept. Exact where its sides lie on multiples of eight
        // pixels or at the picture's edges; an empty one (or one that covers the picture) is the
        // whole picture. Not for a checked decode, which makes the whole.
        struct Region {
            int x { 0 };
            int y { 0 };
            int width { 0 };
            int height { 0 };
        } region;
    };

    struct Result {
        Result() = default;
        Result(PixelsRef pixels, std::optional<Error> error)
            : pixels(std::move(pixels))
            , error(error)
        {
        }
        PixelsRef pixels;
        std::optional<Error> error;
        // Of a picture decoded: what its header declares (its sides as stored; the picture turned
        // upright has Header::uprightWidth() x uprightHeight()).
        Header header;
        explicit operator bool() const { return pixels != nullptr; }
    };

    static Result decode(uint8_t const* bytes, size_t size, Options const& options);
    static Result decode(Foundation::Data const& data, Options const& options) { return decode(data.data(), data.size(), options); }
    static Result decode(Foundation::Data const& data) { return decode(data.data(), data.size(), Options()); }
    static Result decodeFile(std::string const& path, Options const& options);
    static Result decodeFile(std::string const& path) { return decodeFile(path, Options()); }
    // The same for a file already open, read from its start (the descriptor stays open): one opened
    // by a confined walk of its folder, say. A PNG is read as it is decoded, never held whole.
    static Result decodeOpenFile(int fd, Options const& options);

    // The size a picture of `width` x `height` pixels is made to within the options' box.
    static std::pair<int, int> fittedSize(int width, int height, Options const& options);
    // The fewest eighths of its size (1 to 8) whose picture of a JPEG of `width` x `height` still
    // covers the size it is made to for the options' box: the scale `djpeg -scale N/8` shows it at,
    // and libjpeg decodes it at (but four for three, and eight for five to seven, when the picture
    // is then made smaller).
    static int jpegEighths(int width, int height, Options const& options);
    // What a decode of the picture whose file begins with these bytes (its first few hundred
    // kilobytes do) holds besides the file and its picture, made for the options' box: the
    // coefficients a JPEG in several scans is made from, an interlaced PNG's bitmap or sums. 0 for
    // what is decoded row by row (a JPEG in one scan, a PNG of rows in order) and for bytes whose
    // frame is not among them.
    static uint64_t memoryToDecode(uint8_t const* start, size_t size, Options const& options);
    // A decoded picture made `width` x `height` pixels, no larger than it is (area averaged, as a
    // picture shrunk while it is decoded), or the picture itself at its own size. Null when the size
    // is larger or the memory cannot be had.
    static PixelsRef shrink(PixelsRef const& picture, int width, int height);

    // The format by the first bytes and the size the header declares, read without decoding; the
    // error says why there is none (not JPEG or PNG, no readable header, a declared size of zero).
    static std::optional<Header> header(uint8_t const* bytes, size_t size, Error* error = nullptr);
    static std::optional<Header> header(Foundation::Data const& data, Error* error = nullptr) { return header(data.data(), data.size(), error); }

    // What can be told of a picture without making its pixels: JPEG or PNG by its bytes, a declared
    // size within the cap, a decode within its bounds, a file that is whole, for a PNG every
    // chunk's check sum right (so a transfer that changed a byte of the compressed pixels shows),
    // and for a JPEG every scan's data decoded (no coefficient kept) and agreeing with the frame (a
    // JPEG has no check sums; a cut, changed or lying one shows in its data). Nothing when all
    // holds. A PNG this passes may still fail to decode, when it was made wrong rather than
    // damaged on the way.
    static std::optional<Error> check(uint8_t const* bytes, size_t size, Header* header = nullptr);
    static std::optional<Error> check(Foundation::Data const& data, Header* header = nullptr) { return check(data.data(), data.size(), header); }

    // Reads a regular file (never through a link, never waiting on a pipe) of at most `limit` bytes,
    // handing its bytes to `sink` piece by piece; the sink answers false to give up. Nothing on
    // success.
    using Sink = std::function<bool(unsigned char const* bytes, size_t length)>;
    static std::optional<Error> readPieces(std::string const& path, uint64_t limit, Sink const& sink, size_t* sizeHint = nullptr);
    // The whole file when readPieces would read it.
    static std::optional<Foundation::Data> readRegularFile(std::string const& path, uint64_t limit, Error* error = nullptr);

    // A short sentence for an alert.
    static std::string describe(Error error);
};

}
