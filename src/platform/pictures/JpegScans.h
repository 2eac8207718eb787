#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace Pictures {

// Our own reading of a JPEG's segments and of the data of its scans, for what libjpeg does not
// tell or tells only at a cost: whether every scan's data is there, decodes and agrees with the
// frame (a file cut and given an end marker, bytes changed on the way, a frame that declares more
// pixels than the data holds all decode without an error, grey where the data is missing), what
// a decode will hold (libjpeg keeps every coefficient of a picture sent in several scans, two
// bytes each, before it makes the picture any smaller), and the picture at an eighth of its size
// from the mean of each 8 x 8 block alone, which needs two bytes a block and none of the other
// coefficients. JPEGs of 8-bit samples are read through, Huffman or arithmetic coded; nothing in
// the bytes is trusted.
class JpegScans {
public:
    enum class Problem {
        // Segments or scan data that do not follow the format, or do not agree with the frame.
        Damaged,
        // The file, or the coefficients its scans give, end before the picture is whole.
        Incomplete,
        // Scans that together pass over more blocks than MaximumBlockPasses.
        TooCostly,
        // A kind of JPEG this reading does not follow (12-bit samples, lossless or hierarchical
        // coding, fractional sampling); libjpeg is asked instead.
        Unsupported,
    };

    // Each scan costs a pass over the blocks it covers (libjpeg's too, however little data the scan
    // holds), so the scans of a picture together may pass over at most as many blocks as 64 passes
    // over a picture at the pixel cap: libjpeg's own progressive pictures at the cap make about 9
    // million, and a small picture may have as many scans as it likes.
    static constexpr uint64_t MaximumBlockPasses = 64 * (40'000'000 / 64);
    // The zero bytes an arithmetic-coded interval or scan may take past the end of its data before
    // it counts as cut: its encoder leaves out the zero bytes that end its data. libjpeg's own
    // pictures take at most 3 where their data ends in detail, and up to 27 where it ends in a flat
    // part (a 6000 x 5000 photo whose lower 95% is one colour); cut anywhere, even in its last
    // thousandth, a photo of 2400 x 2400 takes more than a thousand.
    static constexpr uint64_t ArithmeticZeroBytes = 128;
    // The bytes a scan's data may carry after its last block, before the marker that ends it: a
    // writer's padding (some leave a byte or two before the end marker), which loses nothing. More
    // is the data of blocks that codes changed on the way ran ahead by (they then end early).
    static constexpr uint64_t ScanPaddingBytes = 16;

    struct Layout {
        uint32_t width { 0 };
        uint32_t height { 0 };
        int components { 0 };
        bool progressive { false };
        bool arithmetic { false };
        // Sent in more than one scan (progressive, or its components in scans of their own).
        bool multipleScans { false };
        size_t scans { 0 };
        // The bytes of every scan's coded data together (what decoding them works through).
        uint64_t scanBytes { 0 };
        // What libjpeg keeps of such a picture while it decodes it: every coefficient of every
        // block, components padded to their sampling (0 for a picture in one scan).
        uint64_t coefficientBytes { 0 };
        // The EXIF orientation (1 to 8) of the first EXIF segment before the first scan, 1 when
        // there is none.
        int orientation { 1 };
        // Where each scan's data ends: the 0xFF of the marker after it (past any fill bytes), in
        // the file's order.
        std::vector<size_t> scanEnds;
        // What scaled() keeps of the picture at two and at four eighths.
        uint64_t scaledBytes2 { 0 };
        uint64_t scaledBytes4 { 0 };
    };

    // How much of a picture must be there. A picture checked (a download) must have all its data;
    // one shown (a view, the photo library, a shared file) is taken as libjpeg shows it, with what
    // its data gives: scans that leave coefficients out, or data cut short or changed within a scan.
    enum class Reading { Checked, Shown };

    // The segments from the start to the end-of-image marker, the scan data skipped: one frame
    // before the first scan, known segments of sound lengths (stray bytes between them passed over,
    // as they lose nothing), scans within MaximumBlockPasses, and for a picture checked scans that
    // send every coefficient of every component (a progressive picture may leave out the scans
    // that refine them, as its writer may). Nothing is decoded.
    static std::optional<Layout> layout(uint8_t const* bytes, size_t size, Problem* problem = nullptr, Reading reading = Reading::Checked);

    // The layout as the segments before the first scan give it, from the start of a file (its first
    // kilobytes do): a progressive picture counts as sent in several scans with its coefficients,
    // a sequential one as sent in one (whose components in scans of their own only its scans tell).
    // No scan, segment count or end is known. Nothing when no frame comes before a scan.
    static std::optional<Layout> frame(uint8_t const* bytes, size_t size);

    // layout(), and then every scan's data decoded (no coefficient kept, only which ones are not
    // zero, a bit each, as refining them needs): every code is in its table, every block ends
    // within its 64 coefficients, every restart marker comes in its place, and each scan's data
    // ends where the frame says it does (for arithmetic coding, whose data may end before its last
    // decisions, with no more than the few zero bytes an encoder leaves out). Nothing when all
    // holds. A progressive picture's chains of scans that depend on nothing outside them (its DC
    // scans; each component's AC scans) are decoded at once on threads of their own.
    static std::optional<Problem> check(uint8_t const* bytes, size_t size);

    // The picture at an eighth of its size (each side rounded up, as libjpeg's smallest scaling),
    // each pixel the mean of its 8 x 8 block, from the first DC scans alone: rows of opaque 32-bit
    // ARGB handed to `row` in order; the colour space is libjpeg's reading of the markers
    // (`colorSpace`: a J_COLOR_SPACE of 1 grey, 2 RGB, 3 YCbCr, 4 CMYK, 5 YCCK; CMYK taken as
    // Adobe's inverted ink). The scans refining the DC coefficients (whose bits would move a
    // sample by a fraction of a level; half their most is taken) and those of other coefficients
    // are only walked over, so damage in them shows only to check(); a component sampled less
    // than the most is spread over its pixels rather than interpolated. The picture is shown:
    // damage in a DC scan leaves the rest of that scan as if nothing was sent.
    using RowSink = std::function<void(uint32_t y, uint32_t const* pixels)>;
    static std::optional<Problem> eighth(uint8_t const* bytes, size_t size, int colorSpace, RowSink const& row);

    // The picture at `eighths` eighths of its size (2 or 4; each side rounded up, as libjpeg's
    // scaling rounds it), made as libjpeg's scaled decoding makes it, from the coefficients of the
    // lowest `eighths` x `eighths` frequencies of each block alone: every scan's data is decoded, as
    // check() decodes it (a picture read Checked is refused for what check() refuses; one read
    // Shown shows what its data gives), but only those coefficients are kept, a sixteenth or a
    // quarter of what libjpeg keeps of a picture of several scans, so that such a picture costs
    // memory by the size it is shown at. A component sampled less than the most is spread over its
    // pixels; rows as eighth() hands them.
    static std::optional<Problem> scaled(uint8_t const* bytes, size_t size, int colorSpace, int eighths, Reading reading, RowSink const& row);
    // Whether an APP1 segment's body (after its length) is EXIF, and the orientation (1 to 8) of
    // its first image directory, when it gives one. Only the first EXIF segment of a file counts.
    static bool isExif(uint8_t const* body, size_t length);
    static std::optional<int> exifOrientation(uint8_t const* body, size_t length);

    // The memory scaled() keeps of a picture of that layout: two bytes a coefficient kept, a DC
    // coefficient and eight bytes a block besides.
    static uint64_t scaledBytes(Layout const& layout, int eighths);
};

}
