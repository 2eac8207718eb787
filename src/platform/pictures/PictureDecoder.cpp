#include "PictureDecoder.h"

#include "JpegScans.h"
#include "RowShrinker.h"

#include <jpeglib.h>
#include <jerror.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <malloc.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <new>
#include <unistd.h>
#include <utility>
#include <vector>

namespace Pictures {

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
    // Sent in several scans: progressive, or a first scan of fewer components than the frame's.
    bool severalScans { false };
    int components { 0 };
    int orientation { 1 };
    bool sawExif { false };
};

// Nothing, with the reason, when the segments are malformed or the file ends before its first scan.
std::optional<JpegLayout> jpegLayout(uint8_t const* d, size_t size, Error& error)
{
    JpegLayout layout;
    error = Error::Undecodable;
    size_t p = 2;
    while (p + 4 <= size) {
        // Stray bytes between segments are passed over, as libjpeg passes them.
        if (d[p] != 0xff) {
            ++p;
            continue;
        }
        uint8_t marker = d[p + 1];
        if (marker == 0xff) {
            ++p;
            continue;
        }
        if (marker == 0x00 || marker == 0xd8 || marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) {
            p += 2;
            continue;
        }
        if (marker == 0xd9)
            return std::nullopt;
        if (marker == 0xda) {
            if (!layout.sawFrame)
                return std::nullopt;
            layout.firstScan = p;
            if (p + 4 < size && d[p + 4] < layout.components)
                layout.severalScans = true;
            return layout;
        }
        size_t length = be16(d + p + 2);
        if (length < 2)
            return std::nullopt;
        if (length > size - p - 2)
            break;
        bool frame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
        if (marker == 0xe1 && !layout.sawExif && JpegScans::isExif(d + p + 4, length - 2)) {
            layout.sawExif = true;
            layout.orientation = JpegScans::exifOrientation(d + p + 4, length - 2).value_or(1);
        }
        if (frame && !layout.sawFrame) {
            if (length < 8)
                return std::nullopt;
            layout.height = be16(d + p + 5);
            layout.width = be16(d + p + 7);
            layout.components = d[p + 9];
            layout.severalScans = marker == 0xc2 || marker == 0xc6 || marker == 0xca || marker == 0xce;
            layout.sawFrame = true;
        }
        p += 2 + length;
    }
    error = Error::Incomplete;
    return std::nullopt;
}

// Walks a PNG's chunks in order while each lies within the bytes, handing `chunk` the offset of
// each one's length field and its data's length; the chunk answers false to stop there.
template <typename Chunk>
void eachPngChunk(uint8_t const* d, size_t size, Chunk const& chunk)
{
    for (size_t position = 8; position + 12 <= size;) {
        uint32_t length = be32(d + position);
        if (length > size - position - 12 || !chunk(position, length))
            return;
        position += 12 + size_t(length);
    }
}

bool isChunk(uint8_t const* d, size_t position, char const* type)
{
    return std::memcmp(d + position + 4, type, 4) == 0;
}

// A PNG is a chain of chunks that ends with IEND after at least one IDAT; with `sums`, each chunk
// must also carry the check sum of its type and data.
bool pngIsComplete(uint8_t const* d, size_t size, bool sums = false)
{
    bool sawData = false, whole = false;
    eachPngChunk(d, size, [&](size_t position, uint32_t length) {
        if (sums && uint32_t(crc32(crc32(0, nullptr, 0), d + position + 4, uInt(size_t(length) + 4))) != be32(d + position + 8 + length))
            return false;
        sawData = sawData || isChunk(d, position, "IDAT");
        whole = isChunk(d, position, "IEND") && sawData;
        return !isChunk(d, position, "IEND");
    });
    return whole;
}

// Decodes that hold much memory besides their picture (libjpeg's coefficients of a JPEG in
// several scans, the sums of an interlaced PNG being made small) take their share of
// MaximumDecodeMemory first, and wait while others hold it: two such pictures decoded at once on
// two workers would otherwise hold twice the bound.
class DecodeMemory {
public:
    explicit DecodeMemory(uint64_t bytes)
        : m_bytes(bytes < Small ? 0 : std::min(bytes, PictureDecoder::MaximumDecodeMemory))
    {
        if (!m_bytes)
            return;
        auto& pool = shared();
        std::unique_lock lock(pool.mutex);
        pool.freed.wait(lock, [&] { return pool.held + m_bytes <= PictureDecoder::MaximumDecodeMemory; });
        pool.held += m_bytes;
    }
    ~DecodeMemory()
    {
        if (!m_bytes)
            return;
        // What the decode freed goes back to the system: each worker thread has a heap of its own
        // that would otherwise keep it, and a few such decodes on a few workers held it all at once.
        malloc_trim(0);
        auto& pool = shared();
        {
            std::lock_guard lock(pool.mutex);
            pool.held -= m_bytes;
        }
        pool.freed.notify_all();
    }
    DecodeMemory(DecodeMemory const&) = delete;
    DecodeMemory& operator=(DecodeMemory const&) = delete;
    // Whether a decode that holds this much besides its picture takes its turn.
    static bool takesTurn(uint64_t bytes) { return bytes >= Small; }

private:
    static constexpr uint64_t Small = 8ull * 1024 * 1024;
    struct Pool {
        std::mutex mutex;
        std::condition_variable freed;
        uint64_t held { 0 };
    };
    static Pool& shared()
    {
        static auto* pool = new Pool;
        return *pool;
    }
    uint64_t m_bytes;
};

// Where decoded rows of 32-bit premultiplied ARGB go: straight into a bitmap, or into a Shrinker.
// Called between the decoders' calls, never from inside them, and never throws.
class RowTarget {
public:
    virtual ~RowTarget() = default;
    // The picture about to come; false gives up.
    virtual bool start(uint32_t width, uint32_t height) = 0;
    // Room for row y, at least `width` pixels.
    virtual uint32_t* rowAt(uint32_t y) = 0;
    virtual void rowDone(uint32_t y) = 0;
};

class BitmapTarget final : public RowTarget {
public:
    ~BitmapTarget() override { Pixels::release(m_pixels); }
    bool start(uint32_t width, uint32_t height) override
    {
        if (width == 0 || height == 0 || width > 32767 || height > 32767)
            return false;
        m_width = int(width);
        m_height = int(height);
        m_stride = Pixels::strideFor(m_width);
        m_pixels = m_stride > 0 ? Pixels::allocate(size_t(m_stride) * size_t(m_height)) : nullptr;
        return m_pixels != nullptr;
    }
    uint32_t* rowAt(uint32_t y) override { return reinterpret_cast<uint32_t*>(m_pixels + size_t(y) * size_t(m_stride)); }
    void rowDone(uint32_t) override { }
    PixelsRef finish() { return Pixels::adopt(std::exchange(m_pixels, nullptr), m_width, m_height, m_stride); }

private:
    unsigned char* m_pixels { nullptr };
    int m_width { 0 };
    int m_height { 0 };
    int m_stride { 0 };
};

// Where a part of a picture goes: rows of the picture (or of libjpeg's cropped output, which
// starts at `firstColumn`) come in; only the part's rows and columns go on to the target behind.
struct PictureCrop {
    uint32_t x { 0 };
    uint32_t y { 0 };
    uint32_t width { 0 };
    uint32_t height { 0 };
    // The picture's column that the rows handed in begin with.
    uint32_t firstColumn { 0 };
};

class CropTarget final : public RowTarget {
public:
    CropTarget(PictureCrop const& crop, RowTarget& inner)
        : m_crop(crop)
        , m_inner(inner)
    {
    }
    bool start(uint32_t width, uint32_t height) override
    {
        if (m_crop.width == 0 || m_crop.height == 0 || m_crop.x < m_crop.firstColumn || m_crop.x - m_crop.firstColumn + m_crop.width > width
            || m_crop.y + m_crop.height > height)
            return false;
        try {
            m_row.assign(size_t(width) + 1, 0);
        } catch (std::bad_alloc const&) {
            return false;
        }
        return m_inner.start(m_crop.width, m_crop.height);
    }
    uint32_t* rowAt(uint32_t) override { return m_row.data(); }
    void rowDone(uint32_t y) override
    {
        if (y < m_crop.y || y >= m_crop.y + m_crop.height)
            return;
        std::memcpy(m_inner.rowAt(y - m_crop.y), m_row.data() + (m_crop.x - m_crop.firstColumn), size_t(m_crop.width) * 4);
        m_inner.rowDone(y - m_crop.y);
    }

private:
    PictureCrop const& m_crop;
    RowTarget& m_inner;
    std::vector<uint32_t> m_row;
};

// A side of a JPEG at `eighths` eighths of its size, rounded up as libjpeg rounds it.
uint32_t scaledSide(uint32_t side, unsigned eighths) { return uint32_t((uint64_t(side) * eighths + 7) / 8); }

// The fewest eighths whose picture still covers `width` x `height`.
unsigned eighthsFor(uint32_t w, uint32_t h, int width, int height)
{
    for (unsigned eighths = 1; eighths < 8; ++eighths) {
        if (scaledSide(w, eighths) >= uint32_t(width) && scaledSide(h, eighths) >= uint32_t(height))
            return eighths;
    }
    return 8;
}

// What libjpeg reads a JPEG through: the file's bytes as they stand, and for a picture that must be
// whole, where each scan's data ends. libjpeg fills data that ends early with zeros and goes on,
// which a checked picture must not: a Huffman-coded scan that needs bits past its data draws a
// warning, but an arithmetic-coded one may (the format gives its decoder zeros past the end, and an
// encoder leaves out the zero bytes that end its data), so the source stops at the end of each
// such scan's data and gives those zeros itself while the scan still has blocks to decode,
// counting them: a scan that needs more than a few was cut.
struct JpegSource {
    jpeg_source_mgr manager;
    uint8_t const* bytes { nullptr };
    size_t size { 0 };
    // Where each scan's data ends (the 0xFF of the marker after it), in order; for a checked
    // picture only.
    std::vector<size_t> const* scanEnds { nullptr };
    bool stopsAtScanEnds { false };
    // How far the file was handed to libjpeg.
    size_t handed { 0 };
    // The zeros given past the end of the scan being decoded.
    uint64_t zeros { 0 };
};

// libjpeg's error manager, which leaves the decoding functions by longjmp: no C++ object lives in
// those functions. A picture checked is refused for a warning that data was lost; one shown is not.
struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    bool checked { false };
    // Set when a checked picture was refused for lost data (rather than an error libjpeg raised),
    // and whether that data ended before the picture did.
    bool lostData { false };
    bool ended { false };
    JpegSource* source { nullptr };
};

void jpegFail(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}

// `ended`: the data ended before the picture did (a cut file, a frame larger than its data).
void refuseLostData(j_common_ptr info, bool ended)
{
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    errors->lostData = true;
    errors->ended = ended;
    std::longjmp(errors->jump, 1);
}

// Whether bytes libjpeg passed over to find a marker were data of a scan that its decoder did not
// need: before a restart marker, or more than a writer's padding (JpegScans::ScanPaddingBytes)
// before the marker that ends a scan's data. Such data was changed on the way (its codes then run
// out of step and end early, leaving the data of the blocks they ran ahead by), where a few bytes
// after a scan's last block, or bytes between other segments, lose nothing.
bool skippedScanData(j_common_ptr info, JpegSource const* source)
{
    int marker = info->err->msg_parm.i[1];
    if (marker >= 0xd0 && marker <= 0xd7)
        return true;
    if (!source || !source->scanEnds || !info->is_decompressor)
        return false;
    auto const* read = reinterpret_cast<j_decompress_ptr>(info)->src->next_input_byte;
    if (read < source->bytes || read > source->bytes + source->size)
        return false;
    // libjpeg has read up to the marker's first 0xFF; the scan's end is the last one before its code.
    size_t at = size_t(read - source->bytes);
    while (at + 1 < source->size && source->bytes[at + 1] == 0xff)
        ++at;
    auto const& ends = *source->scanEnds;
    if (!std::binary_search(ends.begin(), ends.end(), at))
        return false;
    return uint64_t(info->err->msg_parm.i[0]) > JpegScans::ScanPaddingBytes;
}

// Only a warning that data was lost or is out of place (the data ended before the picture did, a
// code no table has, a restart marker out of order, a progression out of order, scan data its
// decoder did not need) refuses a picture checked, as libjpeg goes on and fills the missing part
// with grey; a picture shown is shown with what decodes, as it always was. A warning that loses
// nothing (stray bytes between segments, an unknown colour transform or JFIF version, a colour
// profile it cannot read, scan parameters a sequential JPEG ignores) refuses nothing.
void jpegMessage(j_common_ptr info, int level)
{
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    if (level >= 0 || !errors->checked)
        return;
    switch (info->err->msg_code) {
    case JWRN_HIT_MARKER:
    case JWRN_JPEG_EOF:
        refuseLostData(info, true);
        break;
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_BOGUS_PROGRESSION:
        refuseLostData(info, false);
        break;
    case JWRN_EXTRANEOUS_DATA:
        if (skippedScanData(info, errors->source))
            refuseLostData(info, false);
        break;
    default:
        return;
    }
}

void jpegSourceStart(j_decompress_ptr) { }
void jpegSourceEnd(j_decompress_ptr) { }

boolean jpegSourceFill(j_decompress_ptr info)
{
    static JOCTET const zero[1] = { 0 };
    static JOCTET const end[2] = { 0xff, JPEG_EOI };
    auto* source = reinterpret_cast<JpegSource*>(info->src);
    if (source->stopsAtScanEnds && source->scanEnds) {
        auto const& ends = *source->scanEnds;
        auto next = std::upper_bound(ends.begin(), ends.end(), source->handed);
        size_t scan = size_t(next - ends.begin());
        // At the end of the data of the scan being decoded (scans count from 1), with blocks left.
        bool atEnd = scan > 0 && ends[scan - 1] == source->handed;
        if (atEnd && info->input_scan_number == int(scan) && info->input_iMCU_row < info->total_iMCU_rows) {
            if (++source->zeros > JpegScans::ArithmeticZeroBytes) {
                refuseLostData(reinterpret_cast<j_common_ptr>(info), true);
            }
            source->manager.next_input_byte = zero;
            source->manager.bytes_in_buffer = 1;
            return TRUE;
        }
        if (source->handed < source->size) {
            size_t until = next == ends.end() ? source->size : *next;
            source->manager.next_input_byte = source->bytes + source->handed;
            source->manager.bytes_in_buffer = until - source->handed;
            source->handed = until;
            source->zeros = 0;
            return TRUE;
        }
    } else if (source->handed < source->size) {
        source->manager.next_input_byte = source->bytes + source->handed;
        source->manager.bytes_in_buffer = source->size - source->handed;
        source->handed = source->size;
        return TRUE;
    }
    // The file ended before its end marker: libjpeg's own memory source gives one after a warning.
    WARNMS(info, JWRN_JPEG_EOF);
    source->manager.next_input_byte = end;
    source->manager.bytes_in_buffer = 2;
    return TRUE;
}

void jpegSourceSkip(j_decompress_ptr info, long count)
{
    auto* source = reinterpret_cast<JpegSource*>(info->src);
    while (count > 0) {
        if (source->manager.bytes_in_buffer == 0)
            jpegSourceFill(info);
        size_t step = std::min(size_t(count), source->manager.bytes_in_buffer);
        source->manager.next_input_byte += step;
        source->manager.bytes_in_buffer -= step;
        count -= long(step);
    }
}

void useSource(jpeg_decompress_struct& info, JpegSource& source, uint8_t const* bytes, size_t size)
{
    source.bytes = bytes;
    source.size = size;
    source.manager.init_source = jpegSourceStart;
    source.manager.fill_input_buffer = jpegSourceFill;
    source.manager.skip_input_data = jpegSourceSkip;
    source.manager.resync_to_restart = jpeg_resync_to_restart;
    source.manager.term_source = jpegSourceEnd;
    source.manager.bytes_in_buffer = 0;
    source.manager.next_input_byte = nullptr;
    info.src = &source.manager;
}

// Asks the decode's `cancelled` as libjpeg goes (once an iMCU row of each scan read, once a row
// made) and leaves as an error does when it says stop.
struct JpegProgress {
    jpeg_progress_mgr manager;
    std::function<bool()> const* cancelled;
};

void jpegProgress(j_common_ptr info)
{
    auto const* progress = reinterpret_cast<JpegProgress const*>(info->progress);
    if (progress->cancelled && *progress->cancelled && (*progress->cancelled)())
        std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}

void startJpeg(jpeg_decompress_struct& info, JpegErrors& errors, bool checked)
{
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jpegFail;
    errors.manager.emit_message = jpegMessage;
    errors.checked = checked;
}

// libjpeg's reading of the colour space (a J_COLOR_SPACE), -1 when it refuses the header.
int jpegColorSpace(uint8_t const* bytes, size_t size)
{
    jpeg_decompress_struct info;
    JpegErrors errors;
    startJpeg(info, errors, false);
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return -1;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    int space = info.jpeg_color_space;
    jpeg_destroy_decompress(&info);
    return space;
}

// Inverted CMYK (as Adobe's programs write it, and as libjpeg gives YCCK) to opaque RGB, in place.
void inksToRGB(uint32_t* row, uint32_t count)
{
    auto const* bytes = reinterpret_cast<unsigned char const*>(row);
    for (uint32_t x = 0; x < count; ++x, bytes += 4) {
        unsigned c = bytes[0], m = bytes[1], y = bytes[2], k = bytes[3];
        row[x] = 0xff000000u | (c * k / 255) << 16 | (m * k / 255) << 8 | (y * k / 255);
    }
}

// How a JPEG decode ended.
enum class JpegEnd { Decoded, Failed, LostData, Cut };

// Any JPEG libjpeg reads (grey, RGB, YCbCr, CMYK, YCCK; baseline, progressive or arithmetic)
// decoded at `eighths` eighths of its size into the target. libjpeg may hold a little more than
// MaximumDecodeMemory and no more (it has nowhere else to put coefficients). With `scanEnds` (where
// each scan's data ends, in order) the picture is checked: data that ended before the picture did
// ends it as Cut, any other warning of lost data as LostData. `cancelled` saying stop ends it as
// Failed.
// With `crop`, only its part of the scaled picture is made: libjpeg decodes the columns of its
// blocks that hold it and skips the rows above it, and the decode ends after its last row (the
// target is a CropTarget on it).
constexpr JDIMENSION CropMargin = 16;

JpegEnd decodeJPEG(uint8_t const* bytes, size_t size, unsigned eighths, RowTarget* target, std::vector<size_t> const* scanEnds,
    bool arithmetic, std::function<bool()> const* cancelled = nullptr, PictureCrop* crop = nullptr)
{
    jpeg_decompress_struct info;
    JpegErrors errors;
    JpegSource source;
    JpegProgress progress {};
    progress.manager.progress_monitor = jpegProgress;
    progress.cancelled = cancelled;
    startJpeg(info, errors, scanEnds != nullptr);
    source.scanEnds = scanEnds;
    source.stopsAtScanEnds = scanEnds && arithmetic;
    errors.source = &source;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return !errors.lostData ? JpegEnd::Failed : errors.ended ? JpegEnd::Cut : JpegEnd::LostData;
    }
    jpeg_create_decompress(&info);
    if (cancelled && *cancelled)
        info.progress = &progress.manager;
    info.mem->max_memory_to_use = long(PictureDecoder::MaximumDecodeMemory + 16 * 1024 * 1024);
    useSource(info, source, bytes, size);
    jpeg_read_header(&info, TRUE);
    J_COLOR_SPACE space = info.jpeg_color_space;
    if (!withinPixelCap(info.image_width, info.image_height)
        || !(space == JCS_YCbCr || space == JCS_GRAYSCALE || space == JCS_RGB || space == JCS_CMYK || space == JCS_YCCK)) {
        jpeg_destroy_decompress(&info);
        return JpegEnd::Failed;
    }
    info.out_color_space = space == JCS_CMYK || space == JCS_YCCK ? JCS_CMYK : JCS_EXT_BGRX;
    info.scale_num = eighths;
    info.scale_denom = 8;
    jpeg_start_decompress(&info);
    JDIMENSION lastRow = info.output_height;
    if (crop && info.output_components == 4) {
        if (crop->x + crop->width > info.output_width || crop->y + crop->height > info.output_height || !crop->width || !crop->height) {
            jpeg_destroy_decompress(&info);
            return JpegEnd::Failed;
        }
        // Widened by a block or two each way, so that the part's colours are upsampled from the
        // samples beside it as in the whole picture (at the crop's edges libjpeg takes the edge's
        // own), and to whole blocks by libjpeg: the rows then begin at the first block's column.
        JDIMENSION first = crop->x > CropMargin ? crop->x - CropMargin : 0;
        JDIMENSION width = std::min<JDIMENSION>(info.output_width, crop->x + crop->width + CropMargin) - first;
        jpeg_crop_scanline(&info, &first, &width);
        crop->firstColumn = first;
        lastRow = crop->y + crop->height;
    }
    if (info.output_components != 4 || !target->start(info.output_width, info.output_height)) {
        jpeg_destroy_decompress(&info);
        return JpegEnd::Failed;
    }
    JDIMENSION skipped = crop && crop->y > CropMargin ? crop->y - CropMargin : 0;
    if (skipped && jpeg_skip_scanlines(&info, skipped) != skipped) {
        jpeg_destroy_decompress(&info);
        return JpegEnd::Failed;
    }
    while (info.output_scanline < lastRow) {
        JDIMENSION y = info.output_scanline;
        uint32_t* row = target->rowAt(y);
        JSAMPROW rows[] = { reinterpret_cast<JSAMPROW>(row) };
        if (jpeg_read_scanlines(&info, rows, 1) != 1) {
            jpeg_destroy_decompress(&info);
            return JpegEnd::Failed;
        }
        // BGRX rows read as 32-bit pixels are opaque premultiplied ARGB (the filler is 0xff).
        if (info.out_color_space == JCS_CMYK)
            inksToRGB(row, info.output_width);
        target->rowDone(y);
    }
    // The rows below a part are never made (a part is never checked).
    if (lastRow < info.output_height) {
        jpeg_destroy_decompress(&info);
        return JpegEnd::Decoded;
    }
    // A checked picture's last scan ends with the end marker, read here.
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return JpegEnd::Decoded;
}

// What libpng reads a PNG from: bytes in memory, or a file read piece by piece as it goes (so a
// picture of tens of megabytes is never held whole). `ended`: the file ended before libpng was
// done with it.
struct PngSource {
    uint8_t const* bytes { nullptr };
    size_t size { 0 };
    size_t position { 0 };
    int fd { -1 };
    // A picture that must be whole: every chunk's check sum is checked, the ancillary ones too.
    bool checked { false };
    bool ended { false };
    uint64_t fileRead { 0 };
    unsigned char buffer[64 * 1024];
};

void pngStop(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void pngIgnore(png_structp, png_const_charp)
{
}

void pngRead(png_structp png, png_bytep out, png_size_t length)
{
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (source->fd < 0) {
        if (length > source->size - source->position)
            png_longjmp(png, 1);
        std::memcpy(out, source->bytes + source->position, length);
        source->position += length;
        return;
    }
    while (length > 0) {
        if (source->position == source->size) {
            ssize_t n = ::read(source->fd, source->buffer, sizeof source->buffer);
            if (n < 0 && errno == EINTR)
                continue;
            source->fileRead += n > 0 ? uint64_t(n) : 0;
            // The file grew past the cap while it was read, ended, or could not be read.
            if (n <= 0 || source->fileRead > PictureDecoder::MaximumFileSize) {
                source->ended = n == 0;
                png_longjmp(png, 1);
            }
            source->bytes = source->buffer;
            source->size = size_t(n);
            source->position = 0;
        }
        size_t step = std::min(length, source->size - source->position);
        std::memcpy(out, source->bytes + source->position, step);
        source->position += step;
        out += step;
        length -= step;
    }
}

void pngFollow(png_structp png, PngSource* source)
{
    png_set_read_fn(png, source, pngRead);
    if (source->checked)
        png_set_crc_action(png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
}

// Any PNG (every colour type and depth, transparency, interlacing) at its own size, straight into
// a premultiplied bitmap, rounding as the pixbuf loader rounds. Each row is read as 8-bit RGBA
// into its own place in the bitmap (an interlaced picture's passes fill it in) and made ARGB once
// whole. Warnings are let pass, as the pixbuf loader lets them; errors give false. No C++ object
// lives in this function, as libpng leaves it by longjmp.
bool decodePNG(PngSource* source, unsigned char** pixels, int* width, int* height, int* stride, std::function<bool()> const* cancelled)
{
    *pixels = nullptr;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngStop, pngIgnore);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        Pixels::release(*pixels);
        *pixels = nullptr;
        return false;
    }
    pngFollow(png, source);
    png_read_info(png, info);
    png_uint_32 w = 0, h = 0;
    int depth = 0, colour = 0, interlace = 0;
    png_get_IHDR(png, info, &w, &h, &depth, &colour, &interlace, nullptr, nullptr);
    if (!withinPixelCap(w, h) || w > 32767 || h > 32767) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_expand(png);
    png_set_strip_16(png);
    if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    if (!(colour & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    *width = int(w);
    *height = int(h);
    *stride = Pixels::strideFor(*width);
    if (png_get_rowbytes(png, info) != size_t(w) * 4 || *stride <= 0) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    *pixels = Pixels::allocate(size_t(*stride) * size_t(*height));
    if (!*pixels) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    for (int pass = 0; pass < passes; ++pass) {
        for (int y = 0; y < *height; ++y) {
            if (y % 32 == 0 && cancelled && *cancelled && (*cancelled)())
                png_longjmp(png, 1);
            png_read_row(png, *pixels + size_t(y) * size_t(*stride), nullptr);
        }
    }
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    for (int y = 0; y < *height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(*pixels + size_t(y) * size_t(*stride));
        auto const* bytes = reinterpret_cast<unsigned char const*>(row);
        for (int x = 0; x < *width; ++x, bytes += 4) {
            unsigned r = bytes[0], g = bytes[1], b = bytes[2], a = bytes[3];
            if (a != 255) {
                r = r * a / 255;
                g = g * a / 255;
                b = b * a / 255;
            }
            row[x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    return true;
}

// Makes a smaller picture while the rows of a larger one arrive, so that the larger one's bitmap is
// never held. Each pixel of the smaller picture is the mean of the area it covers in the larger one,
// the pixels at that area's edges counted by the part of them it covers (as cairo's good filter
// draws a picture shrunk), over premultiplied colours. Rows come in order and two rows of sums are
// kept; an interlaced picture, whose rows come in several passes, keeps the sums of every row.
//
// The arithmetic stays in whole numbers that cannot wrap: positions are counted in units of
// 1/width of a source pixel across (1/height down), so every boundary falls on a whole unit. A row's
// sum for one column is at most 255 x sourceWidth units, brought to 16 bits with a reciprocal of
// sourceWidth taken once (2^40 / sourceWidth, so the product stays under 2^48 and the result at
// most 255 x 2^8); the
// weights of the rows that make up one row of the result add up to exactly 2^16, so a sum is at
// most 2^16 x 255 x 2^8, which a 32-bit number holds.
class Shrinker {
public:
    static constexpr int RowWeightBits = 16;

    // Nothing when the memory cannot be had. `rowWidth` is how many pixels a row handed to addRow
    // may hold.
    bool start(uint32_t sourceWidth, uint32_t sourceHeight, int width, int height, bool anyRowOrder)
    {
        if (width <= 0 || height <= 0 || width > 65535 || height > 65535 || sourceWidth < uint32_t(width)
            || sourceHeight < uint32_t(height))
            return false;
        m_sourceWidth = sourceWidth;
        m_sourceHeight = sourceHeight;
        m_width = uint32_t(width);
        m_height = uint32_t(height);
        m_anyRowOrder = anyRowOrder;
        m_reciprocal = (uint64_t(1) << 40) / sourceWidth;
        m_stride = Pixels::strideFor(width);
        if (m_stride <= 0)
            return false;
        size_t rows = anyRowOrder ? m_height : 2;
        try {
            m_row.assign(sourceWidth, 0);
            m_full.assign(size_t(m_width) * 4, 0);
            m_part.assign(size_t(m_width) * 4, 0);
            m_sums.assign(rows * size_t(m_width) * 4, 0);
        } catch (std::bad_alloc const&) {
            return false;
        }
        m_pixels = Pixels::allocate(size_t(m_stride) * size_t(m_height));
        return m_pixels != nullptr;
    }

    ~Shrinker() { Pixels::release(m_pixels); }

    // Room for one row of the larger picture, as 32-bit pixels.
    uint32_t* row() { return m_row.data(); }

    // `count` premultiplied pixels of row `y` of the larger picture, at columns x0, x0 + step, ...
    void addRow(uint32_t y, uint32_t x0, uint32_t step, uint32_t count, uint32_t const* pixels)
    {
        if (y >= m_sourceHeight || count == 0 || x0 >= m_sourceWidth)
            return;
        count = uint32_t(std::min<uint64_t>(count, (uint64_t(m_sourceWidth) - x0 + step - 1) / step));
        spreadAcross(x0, step, count, pixels);

        // Down: the row covers [y, y + 1) x height units; result row r covers [r, r + 1) x sourceHeight.
        uint64_t top = uint64_t(y) * m_height, bottom = top + m_height;
        uint32_t r = uint32_t(top / m_sourceHeight);
        if (!m_anyRowOrder) {
            while (m_flushed < r)
                flush(m_flushed++);
        }
        uint64_t end = uint64_t(r + 1) * m_sourceHeight;
        if (bottom <= end) {
            addTo(r, rowWeight(r, top, bottom));
        } else {
            addTo(r, rowWeight(r, top, end));
            addTo(r + 1, rowWeight(r + 1, end, bottom));
        }
    }

    // The smaller picture's pixels (from Pixels::allocate), which the caller then owns.
    unsigned char* finish()
    {
        if (m_anyRowOrder) {
            for (uint32_t r = 0; r < m_height; ++r)
                flush(r);
        } else {
            while (m_flushed < m_height)
                flush(m_flushed++);
        }
        return std::exchange(m_pixels, nullptr);
    }

    int stride() const { return m_stride; }

private:
    // The part of result row r that [from, to) covers, out of 2^16: the parts of the rows that make
    // up one result row add up to exactly 2^16, whatever the rounding.
    uint32_t rowWeight(uint32_t r, uint64_t from, uint64_t to) const
    {
        uint64_t base = uint64_t(r) * m_sourceHeight;
        return uint32_t((((to - base) << RowWeightBits) / m_sourceHeight) - (((from - base) << RowWeightBits) / m_sourceHeight));
    }

    // Sums the row's pixels into the result's columns (in m_full, pixels wholly inside a column,
    // each weighing `width` units, and m_part, pixels split between two columns, by their units).
    void spreadAcross(uint32_t x0, uint32_t step, uint32_t count, uint32_t const* pixels)
    {
        std::fill(m_full.begin(), m_full.end(), 0);
        std::fill(m_part.begin(), m_part.end(), 0);
        uint64_t const unit = m_width, columnWidth = m_sourceWidth;
        uint64_t left = uint64_t(x0) * unit;
        uint64_t const advance = uint64_t(step) * unit;
        uint32_t column = uint32_t(left / columnWidth);
        uint64_t boundary = uint64_t(column + 1) * columnWidth;
        uint64_t s0 = 0, s1 = 0, s2 = 0, s3 = 0;
        auto keep = [&] {
            uint64_t* full = &m_full[size_t(column) * 4];
            full[0] += s0;
            full[1] += s1;
            full[2] += s2;
            full[3] += s3;
            s0 = s1 = s2 = s3 = 0;
        };
        for (uint32_t i = 0; i < count; ++i, left += advance) {
            uint32_t p = pixels[i];
            if (left >= boundary) {
                keep();
                do {
                    ++column;
                    boundary += columnWidth;
                } while (left >= boundary);
            }
            if (left + unit <= boundary) {
                s0 += p & 0xff;
                s1 += (p >> 8) & 0xff;
                s2 += (p >> 16) & 0xff;
                s3 += p >> 24;
                continue;
            }
            // A pixel is never wider than a column, so it reaches into the next one at most.
            uint64_t before = boundary - left, after = unit - before;
            uint64_t* here = &m_part[size_t(column) * 4];
            uint64_t* next = here + 4;
            for (int c = 0; c < 4; ++c) {
                uint64_t v = (p >> (8 * c)) & 0xff;
                here[c] += v * before;
                next[c] += v * after;
            }
        }
        keep();
    }

    void addTo(uint32_t r, uint32_t weight)
    {
        if (r >= m_height || weight == 0)
            return;
        uint32_t* sums = &m_sums[(m_anyRowOrder ? size_t(r) : size_t(r % 2)) * size_t(m_width) * 4];
        size_t n = size_t(m_width) * 4;
        for (size_t i = 0; i < n; ++i) {
            // The column's mean in 1/256ths (at most 255 x 256).
            uint64_t across = ((m_full[i] * m_width + m_part[i]) * m_reciprocal) >> 32;
            sums[i] += uint32_t(across) * weight;
        }
    }

    void flush(uint32_t r)
    {
        uint32_t* sums = &m_sums[(m_anyRowOrder ? size_t(r) : size_t(r % 2)) * size_t(m_width) * 4];
        auto* out = reinterpret_cast<uint32_t*>(m_pixels + size_t(r) * size_t(m_stride));
        constexpr uint32_t half = uint32_t(1) << (RowWeightBits + 8 - 1);
        for (uint32_t x = 0; x < m_width; ++x) {
            uint32_t* s = sums + size_t(x) * 4;
            uint32_t pixel = 0;
            for (int c = 0; c < 4; ++c) {
                // s[c] + half stays under 2^32: s[c] is at most 255 x 2^24.
                pixel |= ((s[c] + half) >> (RowWeightBits + 8)) << (8 * c);
                s[c] = 0;
            }
            out[x] = pixel;
        }
    }

    uint32_t m_sourceWidth { 0 };
    uint32_t m_sourceHeight { 0 };
    uint32_t m_width { 0 };
    uint32_t m_height { 0 };
    bool m_anyRowOrder { false };
    uint64_t m_reciprocal { 0 };
    int m_stride { 0 };
    uint32_t m_flushed { 0 };
    std::vector<uint32_t> m_row;
    std::vector<uint64_t> m_full;
    std::vector<uint64_t> m_part;
    std::vector<uint32_t> m_sums;
    unsigned char* m_pixels { nullptr };
};

// A picture made smaller as its rows arrive: by the RowShrinker where it suits (rows in order, and
// no side shrunk by more than its taps allow), which takes about the time the rows take to read;
// else by the exact Shrinker above (an interlaced PNG's passes, a picture made very much smaller).
// Rows in order are handed in whole, in row().
class Shrinking {
public:
    bool start(uint32_t sourceWidth, uint32_t sourceHeight, int width, int height, bool anyRowOrder)
    {
        m_fast = !anyRowOrder && RowShrinker::suits(sourceWidth, sourceHeight, width, height);
        return m_fast ? m_rows.start(sourceWidth, sourceHeight, width, height) : m_exact.start(sourceWidth, sourceHeight, width, height, anyRowOrder);
    }
    uint32_t* row() { return m_fast ? m_rows.row() : m_exact.row(); }
    // Row y, held in row(): every pixel of it, in order.
    void addWholeRow(uint32_t y, uint32_t width)
    {
        if (m_fast)
            m_rows.addRow(y);
        else
            m_exact.addRow(y, 0, 1, width, m_exact.row());
    }
    // Some pixels of row y (an interlaced pass's), at x0, x0 + step, ...: the exact Shrinker only.
    void addRow(uint32_t y, uint32_t x0, uint32_t step, uint32_t count, uint32_t const* pixels) { m_exact.addRow(y, x0, step, count, pixels); }
    unsigned char* finish() { return m_fast ? m_rows.finish() : m_exact.finish(); }
    int stride() const { return m_fast ? m_rows.stride() : m_exact.stride(); }

private:
    bool m_fast { false };
    RowShrinker m_rows;
    Shrinker m_exact;
};

class ShrinkTarget final : public RowTarget {
public:
    ShrinkTarget(int width, int height)
        : m_width(width)
        , m_height(height)
    {
    }
    bool start(uint32_t width, uint32_t height) override
    {
        m_sourceWidth = width;
        try {
            return m_shrinker.start(width, height, m_width, m_height, false);
        } catch (std::exception const&) {
            return false;
        }
    }
    uint32_t* rowAt(uint32_t) override { return m_shrinker.row(); }
    void rowDone(uint32_t y) override { m_shrinker.addWholeRow(y, m_sourceWidth); }
    PixelsRef finish()
    {
        int stride = m_shrinker.stride();
        return Pixels::adopt(m_shrinker.finish(), m_width, m_height, stride);
    }

private:
    Shrinking m_shrinker;
    int m_width;
    int m_height;
    uint32_t m_sourceWidth { 0 };
};

// Premultiplies a row of 8-bit RGBA in place into 32-bit ARGB pixels, rounding as the pixbuf path
// does.
void premultiplyRow(uint32_t* row, uint32_t count)
{
    uint32_t x = 0;
#if defined(__SSE2__)
    // Four pixels at a time in 16-bit lanes: each colour times its alpha (alpha times 255, which
    // keeps it), divided by 255 as (v + (v >> 8) + 1) >> 8, which is v / 255 for every product of
    // two bytes; red and blue swapped into ARGB's order in memory.
    __m128i const zero = _mm_setzero_si128();
    __m128i const alphaLanes = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
    __m128i const keepAlpha = _mm_set_epi16(255, 0, 0, 0, 255, 0, 0, 0);
    __m128i const one = _mm_set1_epi16(1);
    auto half = [&](__m128i pixels) {
        __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(pixels, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
        __m128i factor = _mm_or_si128(_mm_andnot_si128(alphaLanes, alpha), keepAlpha);
        __m128i v = _mm_mullo_epi16(pixels, factor);
        v = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(v, _mm_srli_epi16(v, 8)), one), 8);
        return _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, _MM_SHUFFLE(3, 0, 1, 2)), _MM_SHUFFLE(3, 0, 1, 2));
    };
    for (; x + 4 <= count; x += 4) {
        __m128i pixels = _mm_loadu_si128(reinterpret_cast<__m128i const*>(row + x));
        __m128i low = half(_mm_unpacklo_epi8(pixels, zero)), high = half(_mm_unpackhi_epi8(pixels, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), _mm_packus_epi16(low, high));
    }
#endif
    auto* bytes = reinterpret_cast<unsigned char const*>(row + x);
    for (; x < count; ++x, bytes += 4) {
        unsigned r = bytes[0], g = bytes[1], b = bytes[2], a = bytes[3];
        if (a != 255) {
            r = r * a / 255;
            g = g * a / 255;
            b = b * a / 255;
        }
        row[x] = (a << 24) | (r << 16) | (g << 8) | b;
    }
}

// Widens a row of 8-bit RGB, read into the last three quarters of the row's room, in place into
// opaque 32-bit ARGB pixels. Going forward, pixel x is written over bytes no later pixel is read
// from (4x + 4 <= count + 3x + 3 while x < count).
void widenRow(uint32_t* row, uint32_t count)
{
    auto const* bytes = reinterpret_cast<unsigned char const*>(row) + count;
    for (uint32_t x = 0; x < count; ++x, bytes += 3)
        row[x] = 0xff000000u | (uint32_t(bytes[0]) << 16) | (uint32_t(bytes[1]) << 8) | bytes[2];
}

// What a row-by-row read of a PNG needs of its header.
struct PngRows {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    bool interlaced = false;
    bool opaque = false;
};

// Reads a PNG's header and sets libpng to give whatever is stored as 8-bit RGBA rows, or RGB where
// nothing in it is transparent (widened by the caller, in the same pass that makes the pixels,
// rather than by libpng in one of its own). False over the pixel cap or where the rows are not what
// was asked. Called behind the caller's setjmp, which libpng's errors leave to.
bool readPngRows(png_structp png, png_infop info, PngSource* source, PngRows& rows)
{
    pngFollow(png, source);
    png_read_info(png, info);
    int depth = 0, colour = 0, interlace = 0;
    png_get_IHDR(png, info, &rows.width, &rows.height, &depth, &colour, &interlace, nullptr, nullptr);
    if (!withinPixelCap(rows.width, rows.height))
        return false;
    png_set_expand(png);
    png_set_strip_16(png);
    if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    rows.opaque = !(colour & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS);
    png_read_update_info(png, info);
    rows.interlaced = interlace != PNG_INTERLACE_NONE;
    return png_get_rowbytes(png, info) == size_t(rows.width) * (rows.opaque ? 3 : 4);
}

// Any PNG (every colour type and depth, transparency, interlacing), read row by row into the
// Shrinker. Warnings are let pass, as the pixbuf loader lets them; errors give false. No C++ object
// lives in this function, as libpng leaves it by longjmp.
bool decodeShrunkPNG(PngSource* source, int width, int height, Shrinking* shrinker, std::function<bool()> const* cancelled)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngStop, pngIgnore);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        return false;
    }
    PngRows layout;
    if (!readPngRows(png, info, source, layout) || !shrinker->start(layout.width, layout.height, width, height, layout.interlaced)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_uint_32 const w = layout.width, h = layout.height;
    bool const opaque = layout.opaque, interlaced = layout.interlaced;
    // Without libpng's interlace handling each pass comes as a small picture of its own, whose
    // pixels lie on a grid of the whole one; passes without pixels are skipped, as libpng skips them.
    int passes = interlaced ? PNG_INTERLACE_ADAM7_PASSES : 1;
    for (int pass = 0; pass < passes; ++pass) {
        uint32_t columns = interlaced ? PNG_PASS_COLS(w, pass) : w;
        uint32_t rows = interlaced ? PNG_PASS_ROWS(h, pass) : h;
        if (columns == 0 || rows == 0)
            continue;
        for (uint32_t r = 0; r < rows; ++r) {
            if (r % 32 == 0 && cancelled && *cancelled && (*cancelled)())
                png_longjmp(png, 1);
            if (opaque) {
                png_read_row(png, reinterpret_cast<png_bytep>(shrinker->row()) + columns, nullptr);
                widenRow(shrinker->row(), columns);
            } else {
                png_read_row(png, reinterpret_cast<png_bytep>(shrinker->row()), nullptr);
                premultiplyRow(shrinker->row(), columns);
            }
            if (interlaced)
                shrinker->addRow(PNG_ROW_FROM_PASS_ROW(r, pass), PNG_COL_FROM_PASS_COL(0, pass), 1u << PNG_PASS_COL_SHIFT(pass), columns,
                    shrinker->row());
            else
                shrinker->addWholeRow(r, columns);
        }
    }
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// A part of any PNG (`crop`, in its pixels) read row by row into the Shrinker: every row is
// inflated, as the format has it, and only the part's rows and columns are made into pixels and
// kept. `wide` has room for a whole row of the picture and one pixel more. Warnings are let pass;
// errors give false. No C++ object lives in this function, as libpng leaves it by longjmp.
bool decodeRegionPNG(PngSource* source, PictureCrop const* crop, int width, int height, Shrinking* shrinker, uint32_t* wide,
    std::function<bool()> const* cancelled)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngStop, pngIgnore);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        return false;
    }
    PngRows layout;
    if (!readPngRows(png, info, source, layout) || crop->x + crop->width > layout.width || crop->y + crop->height > layout.height
        || !shrinker->start(crop->width, crop->height, width, height, layout.interlaced)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_uint_32 const w = layout.width, h = layout.height;
    bool const opaque = layout.opaque, interlaced = layout.interlaced;
    int passes = interlaced ? PNG_INTERLACE_ADAM7_PASSES : 1;
    for (int pass = 0; pass < passes; ++pass) {
        uint32_t columns = interlaced ? PNG_PASS_COLS(w, pass) : w;
        uint32_t rows = interlaced ? PNG_PASS_ROWS(h, pass) : h;
        if (columns == 0 || rows == 0)
            continue;
        uint32_t x0 = interlaced ? PNG_COL_FROM_PASS_COL(0, pass) : 0;
        uint32_t step = interlaced ? 1u << PNG_PASS_COL_SHIFT(pass) : 1;
        // The pass's columns within the part: [first, last).
        uint32_t first = crop->x > x0 ? (crop->x - x0 + step - 1) / step : 0;
        uint32_t last = crop->x + crop->width > x0 ? std::min(columns, (crop->x + crop->width - x0 + step - 1) / step) : 0;
        for (uint32_t r = 0; r < rows; ++r) {
            if (r % 32 == 0 && cancelled && *cancelled && (*cancelled)())
                png_longjmp(png, 1);
            uint32_t y = interlaced ? PNG_ROW_FROM_PASS_ROW(r, pass) : r;
            bool kept = y >= crop->y && y < crop->y + crop->height && first < last;
            if (opaque) {
                png_read_row(png, reinterpret_cast<png_bytep>(wide) + columns, nullptr);
                if (kept)
                    widenRow(wide, columns);
            } else {
                png_read_row(png, reinterpret_cast<png_bytep>(wide), nullptr);
                if (kept)
                    premultiplyRow(wide + first, last - first);
            }
            if (!kept)
                continue;
            if (interlaced) {
                shrinker->addRow(y - crop->y, x0 + first * step - crop->x, step, last - first, wide + first);
            } else {
                std::memcpy(shrinker->row(), wide + crop->x, size_t(crop->width) * 4);
                shrinker->addWholeRow(y - crop->y, crop->width);
            }
        }
    }
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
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

// The picture turned upright by its EXIF orientation (2 to 8: mirrored, turned, or both), as the
// pixbuf loader turns it.
PixelsRef turnedUpright(PixelsRef const& image, int orientation)
{
    if (!image || orientation < 2 || orientation > 8)
        return image;
    int w = image->width(), h = image->height();
    bool across = orientation >= 5;
    int width = across ? h : w, height = across ? w : h;
    auto const* source = image->data();
    size_t sourceStride = size_t(image->stride());
    int stride = Pixels::strideFor(width);
    unsigned char* pixels = source && stride > 0 ? Pixels::allocate(size_t(stride) * size_t(height)) : nullptr;
    if (!pixels)
        return nullptr;
    auto at = [&](int x, int y) { return reinterpret_cast<uint32_t const*>(source + size_t(y) * sourceStride)[x]; };
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(pixels + size_t(y) * size_t(stride));
        for (int x = 0; x < width; ++x) {
            switch (orientation) {
            case 2: row[x] = at(w - 1 - x, y); break;
            case 3: row[x] = at(w - 1 - x, h - 1 - y); break;
            case 4: row[x] = at(x, h - 1 - y); break;
            case 5: row[x] = at(y, x); break;
            case 6: row[x] = at(y, h - 1 - x); break;
            case 7: row[x] = at(w - 1 - y, h - 1 - x); break;
            default: row[x] = at(w - 1 - y, x); break;
            }
        }
    }
    return Pixels::adopt(pixels, width, height, stride);
}

Error errorOf(JpegScans::Problem problem)
{
    switch (problem) {
    case JpegScans::Problem::Incomplete:
        return Error::Incomplete;
    case JpegScans::Problem::TooCostly:
        return Error::TooLargeToDecode;
    case JpegScans::Problem::Damaged:
    case JpegScans::Problem::Unsupported:
        break;
    }
    return Error::Undecodable;
}

}

namespace {

struct Inspected {
    PictureDecoder::Header header;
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
        header.smallerCostsLess = !layout->severalScans;
        header.orientation = layout->orientation;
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

// A libjpeg decode at an eighth in place of the scans' check, for the kinds our reading does not
// follow.
std::optional<Error> checkByDecoding(uint8_t const* bytes, size_t size, JpegScans::Layout const& layout)
{
    if (layout.coefficientBytes > PictureDecoder::MaximumDecodeMemory)
        return Error::TooLargeToDecode;
    DecodeMemory memory(layout.coefficientBytes);
    BitmapTarget target;
    auto end = decodeJPEG(bytes, size, 1, &target, &layout.scanEnds, layout.arithmetic);
    if (end == JpegEnd::Decoded)
        return std::nullopt;
    return end == JpegEnd::Cut ? Error::Incomplete : Error::Undecodable;
}

std::optional<Error> checkBytes(uint8_t const* bytes, size_t size, PictureDecoder::Header* header)
{
    if (size > PictureDecoder::MaximumFileSize)
        return Error::TooLarge;
    Error error {};
    auto inspected = inspect(bytes, size, error);
    if (!inspected)
        return error;
    if (header)
        *header = inspected->header;
    if (!withinPixelCap(uint64_t(inspected->header.pixelWidth), uint64_t(inspected->header.pixelHeight)))
        return Error::TooManyPixels;
    if (inspected->header.format == Format::JPEG) {
        JpegScans::Problem problem {};
        auto layout = JpegScans::layout(bytes, size, &problem);
        if (!layout)
            return errorOf(problem);
        auto scans = JpegScans::check(bytes, size);
        // The check's record of which coefficients are not zero (8 bytes a block) was made on
        // threads of its own, whose heaps would keep it.
        if (layout->coefficientBytes / 16 >= 8 * 1024 * 1024)
            malloc_trim(0);
        if (scans == JpegScans::Problem::Unsupported)
            return checkByDecoding(bytes, size, *layout);
        if (scans)
            return errorOf(*scans);
        return std::nullopt;
    }
    if (!pngIsComplete(bytes, size))
        return Error::Incomplete;
    return pngIsComplete(bytes, size, true) ? std::nullopt : std::optional(Error::Undecodable);
}

}

std::optional<PictureDecoder::Error> PictureDecoder::check(uint8_t const* bytes, size_t size, Header* header)
{
    try {
        return checkBytes(bytes, size, header);
    } catch (std::exception const&) {
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
        throw;
#endif
        return Error::Undecodable;
    }
}

namespace {

PictureDecoder::Result decodedOrNot(PixelsRef image)
{
    if (image)
        return { image, std::nullopt };
    return { nullptr, Error::Undecodable };
}

// A JPEG at the size asked, made small as its rows arrive: libjpeg's smallest scaling (an eighth,
// two eighths ... its own size) that still covers that size does most of the shrinking, the
// Shrinker the rest. A picture in several scans at an eighth needs no more than its DC
// coefficients, which our own reading of the scans gives without the rest; at a larger scaling it
// takes its share of the decode memory, and one that needs more than the bound comes at an eighth
// instead (or, asked at its own size, not at all).
//
// A checked picture is refused, in the same pass, for what check() refuses: its segments must be
// whole (every coefficient of every component sent) and libjpeg's decode must draw no warning of
// lost data (see jpegMessage), nor an arithmetic-coded scan run out of data. Beyond the decode
// memory, where libjpeg cannot decode it, the scans are checked by our own reading and the eighth
// made after.
// How a JPEG of that layout (none for a kind our reading does not follow) is made for the options'
// box. A picture in several scans whose coefficients libjpeg would hold in a share of the decode
// memory, shown at two to four eighths, is made by our own reading of its scans from the
// coefficients of the frequencies those eighths show (a sixteenth or a quarter of them), so that
// it costs memory by the size it is shown at and such pictures decode side by side; at an eighth,
// or beyond the decode memory, from its DC coefficients; anything else by libjpeg.
struct JpegPlan {
    enum class Way { Scaled, Eighth, Libjpeg } way { Way::Libjpeg };
    unsigned eighths { 8 };
    int scaledEighths { 4 };
    // What the decode holds besides its picture.
    uint64_t held { 0 };
};

JpegPlan jpegPlan(JpegScans::Layout const* layout, uint32_t w, uint32_t h, PictureDecoder::Options const& options)
{
    auto [width, height] = fitted(int(w), int(h), options);
    JpegPlan plan;
    plan.eighths = eighthsFor(w, h, width, height);
    plan.scaledEighths = plan.eighths <= 2 ? 2 : 4;
    bool multipleScans = layout && layout->multipleScans;
    uint64_t coefficients = layout ? layout->coefficientBytes : 0;
    bool tooCostly = coefficients > PictureDecoder::MaximumDecodeMemory;
    bool shrink = uint32_t(width) != w || uint32_t(height) != h;
    plan.held = coefficients;
    if (multipleScans && shrink && plan.eighths >= 2 && plan.eighths <= 4 && (tooCostly || DecodeMemory::takesTurn(coefficients))
        && JpegScans::scaledBytes(*layout, plan.scaledEighths) <= PictureDecoder::MaximumDecodeMemory) {
        plan.way = JpegPlan::Way::Scaled;
        plan.held = JpegScans::scaledBytes(*layout, plan.scaledEighths);
    } else if (multipleScans && ((plan.eighths == 1 && !options.checked) || (shrink && tooCostly))) {
        plan.way = JpegPlan::Way::Eighth;
        plan.held = coefficients / 64;
    } else if (tooCostly) {
        // Refused as too large to decode: it holds nothing.
        plan.held = 0;
    }
    return plan;
}

// A picture made by our own reading of its scans (`read`, handed the sink of its rows of `sw` x
// `sh` pixels), made `width` x `height` unless `straight`.
template <typename Read>
PictureDecoder::Result fromOurReading(uint32_t sw, uint32_t sh, int width, int height, bool straight, Read const& read)
{
    BitmapTarget bitmap;
    ShrinkTarget shrinker(width, height);
    RowTarget& target = straight ? static_cast<RowTarget&>(bitmap) : shrinker;
    if (!target.start(sw, sh))
        return { nullptr, Error::Undecodable };
    auto scans = read([&](uint32_t y, uint32_t const* pixels) {
        std::memcpy(target.rowAt(y), pixels, size_t(sw) * 4);
        target.rowDone(y);
    });
    if (scans)
        return { nullptr, errorOf(*scans) };
    return decodedOrNot(straight ? bitmap.finish() : shrinker.finish());
}

// The options' box as the picture is stored: a picture to be turned upright onto its side is made
// to fit the box upright, its stored width fitting the box's height. A JPEG in one scan is made
// for its first view's box where that is the smaller.
PictureDecoder::Options storedBox(PictureDecoder::Options options, PictureDecoder::Header const& header)
{
    if (header.smallerCostsLess && options.firstViewWidth > 0 && options.firstViewHeight > 0) {
        PictureDecoder::Options view = options;
        view.maxPixelWidth = options.firstViewWidth;
        view.maxPixelHeight = options.firstViewHeight;
        auto [width, height] = fitted(header.uprightWidth(), header.uprightHeight(), view);
        auto [boxWidth, boxHeight] = fitted(header.uprightWidth(), header.uprightHeight(), options);
        if (width <= boxWidth && height <= boxHeight)
            options = view;
    }
    if (options.upright && header.orientation >= 5)
        std::swap(options.maxPixelWidth, options.maxPixelHeight);
    return options;
}

PictureDecoder::Result decodeJPEGPicture(uint8_t const* bytes, size_t size, PictureDecoder::Header const& header,
    PictureDecoder::Options const& asked)
{
    auto const options = storedBox(asked, header);
    bool checked = options.checked;
    JpegScans::Problem problem {};
    auto layout = JpegScans::layout(bytes, size, &problem, checked ? JpegScans::Reading::Checked : JpegScans::Reading::Shown);
    bool unsupported = !layout && problem == JpegScans::Problem::Unsupported;
    if (!layout && !unsupported)
        return { nullptr, errorOf(problem) };
    uint32_t w = uint32_t(header.pixelWidth), h = uint32_t(header.pixelHeight);
    auto [width, height] = fitted(header.pixelWidth, header.pixelHeight, options);
    auto plan = jpegPlan(layout ? &*layout : nullptr, w, h, options);
    unsigned eighths = plan.eighths;
    uint64_t coefficients = layout ? layout->coefficientBytes : 0;
    bool tooCostly = coefficients > PictureDecoder::MaximumDecodeMemory;
    PixelsRef image;
    if (plan.way == JpegPlan::Way::Scaled) {
        int space = jpegColorSpace(bytes, size);
        if (space < 0)
            return { nullptr, Error::Undecodable };
        uint32_t sw = scaledSide(w, unsigned(plan.scaledEighths)), sh = scaledSide(h, unsigned(plan.scaledEighths));
        if (sw < uint32_t(width) || sh < uint32_t(height))
            std::tie(width, height) = fitted(int(sw), int(sh), options);
        if (options.withoutTurn && DecodeMemory::takesTurn(plan.held))
            return { nullptr, Error::TooLargeToDecode };
        DecodeMemory memory(plan.held);
        // Made to the box even for a decode kept unshrunk: one of several such pictures checked side
        // by side is large at four eighths, and the shrinking costs little beside its scans.
        bool straight = uint32_t(width) == sw && uint32_t(height) == sh;
        auto reading = checked ? JpegScans::Reading::Checked : JpegScans::Reading::Shown;
        auto made = fromOurReading(sw, sh, width, height, straight,
            [&](JpegScans::RowSink const& row) { return JpegScans::scaled(bytes, size, space, plan.scaledEighths, reading, row); });
        if (!made)
            return made;
        image = made.pixels;
    } else if (plan.way == JpegPlan::Way::Eighth) {
        if (checked) {
            if (auto scans = JpegScans::check(bytes, size))
                return { nullptr, errorOf(*scans) };
            if (coefficients / 16 >= 8 * 1024 * 1024)
                malloc_trim(0);
        }
        uint32_t ew = scaledSide(w, 1), eh = scaledSide(h, 1);
        if (ew < uint32_t(width) || eh < uint32_t(height))
            std::tie(width, height) = fitted(int(ew), int(eh), options);
        int space = jpegColorSpace(bytes, size);
        if (space < 0)
            return { nullptr, Error::Undecodable };
        bool straight = options.unshrunk || (uint32_t(width) == ew && uint32_t(height) == eh);
        auto made = fromOurReading(ew, eh, width, height, straight,
            [&](JpegScans::RowSink const& row) { return JpegScans::eighth(bytes, size, space, row); });
        if (!made)
            return made;
        image = made.pixels;
    } else {
        if (tooCostly || (options.withoutTurn && DecodeMemory::takesTurn(coefficients)))
            return { nullptr, Error::TooLargeToDecode };
        DecodeMemory memory(coefficients);
        bool straight = options.unshrunk || (scaledSide(w, eighths) == uint32_t(width) && scaledSide(h, eighths) == uint32_t(height));
        // libjpeg decodes at three, five, six or seven eighths (in plain code, a subsampled colour
        // through a transform of twice that size) in more time than at four or eight (in the
        // processor's vector code): a picture made to its box as its rows arrive anyway is decoded
        // at the next of those, for less than the fewest eighths would take.
        if (!straight && (eighths == 3 || (eighths > 4 && eighths < 8)))
            eighths = eighths == 3 ? 4 : 8;
        BitmapTarget bitmap;
        ShrinkTarget shrinker(width, height);
        // A kind our reading of the segments does not follow (12-bit samples, lossless coding) is
        // left to libjpeg, checked by its warnings alone.
        static std::vector<size_t> const noEnds;
        auto const* ends = checked ? (layout ? &layout->scanEnds : &noEnds) : nullptr;
        auto end = decodeJPEG(bytes, size, eighths, straight ? static_cast<RowTarget*>(&bitmap) : &shrinker, ends, layout && layout->arithmetic,
            &options.cancelled);
        if (end == JpegEnd::Cut)
            return { nullptr, Error::Incomplete };
        if (end == JpegEnd::LostData)
            return { nullptr, Error::Undecodable };
        if (end != JpegEnd::Decoded)
            return { nullptr, options.cancelled && options.cancelled() ? Error::Cancelled : Error::Undecodable };
        image = straight ? bitmap.finish() : shrinker.finish();
        if (checked && coefficients >= 8 * 1024 * 1024)
            malloc_trim(0);
    }
    if (options.upright && image)
        image = turnedUpright(image, header.orientation);
    auto result = decodedOrNot(image);
    result.header = header;
    return result;
}

// The options' part of the picture as it is stored (a picture turned upright has its part
// turned back), within the picture; nothing when the part is empty or the whole picture.
std::optional<PictureCrop> storedPart(PictureDecoder::Options const& options, PictureDecoder::Header const& header)
{
    auto const& part = options.region;
    if (part.width <= 0 || part.height <= 0)
        return std::nullopt;
    bool upright = options.upright && header.orientation >= 2 && header.orientation <= 8;
    int o = upright ? header.orientation : 1;
    int64_t w = header.pixelWidth, h = header.pixelHeight;
    int64_t uw = o >= 5 ? h : w, uh = o >= 5 ? w : h;
    int64_t x0 = std::clamp<int64_t>(part.x, 0, uw), y0 = std::clamp<int64_t>(part.y, 0, uh);
    int64_t x1 = std::clamp<int64_t>(int64_t(part.x) + part.width, 0, uw), y1 = std::clamp<int64_t>(int64_t(part.y) + part.height, 0, uh);
    if (x1 <= x0 || y1 <= y0 || (x0 == 0 && y0 == 0 && x1 == uw && y1 == uh))
        return std::nullopt;
    // Where the upright part's columns [x0, x1) and rows [y0, y1) lie in the stored picture.
    int64_t sx0 = x0, sx1 = x1, sy0 = y0, sy1 = y1;
    switch (o) {
    case 2: sx0 = w - x1; sx1 = w - x0; break;
    case 3: sx0 = w - x1; sx1 = w - x0; sy0 = h - y1; sy1 = h - y0; break;
    case 4: sy0 = h - y1; sy1 = h - y0; break;
    case 5: sx0 = y0; sx1 = y1; sy0 = x0; sy1 = x1; break;
    case 6: sx0 = y0; sx1 = y1; sy0 = h - x1; sy1 = h - x0; break;
    case 7: sx0 = w - y1; sx1 = w - y0; sy0 = h - x1; sy1 = h - x0; break;
    case 8: sx0 = w - y1; sx1 = w - y0; sy0 = x0; sy1 = x1; break;
    default: break;
    }
    PictureCrop crop;
    crop.x = uint32_t(sx0);
    crop.y = uint32_t(sy0);
    crop.width = uint32_t(sx1 - sx0);
    crop.height = uint32_t(sy1 - sy0);
    return crop;
}

// A part of a JPEG at the size asked: made as the whole would be for a box as much larger as the
// picture is than its part (the same ways and the same memory turns), of which only the part's
// rows and columns are kept; libjpeg makes only those (jpeg_crop_scanline, jpeg_skip_scanlines).
PictureDecoder::Result decodeJPEGRegion(uint8_t const* bytes, size_t size, PictureDecoder::Header const& header,
    PictureDecoder::Options const& asked, PictureCrop part)
{
    PictureDecoder::Options box = asked;
    box.firstViewWidth = box.firstViewHeight = 0;
    auto const options = storedBox(box, header);
    JpegScans::Problem problem {};
    auto layout = JpegScans::layout(bytes, size, &problem, JpegScans::Reading::Shown);
    bool unsupported = !layout && problem == JpegScans::Problem::Unsupported;
    if (!layout && !unsupported)
        return { nullptr, errorOf(problem) };
    uint32_t w = uint32_t(header.pixelWidth), h = uint32_t(header.pixelHeight);
    auto [width, height] = fitted(int(part.width), int(part.height), options);
    PictureDecoder::Options whole = options;
    whole.maxPixelWidth = int(std::min<uint64_t>(w, (uint64_t(width) * w + part.width - 1) / part.width));
    whole.maxPixelHeight = int(std::min<uint64_t>(h, (uint64_t(height) * h + part.height - 1) / part.height));
    auto plan = jpegPlan(layout ? &*layout : nullptr, w, h, whole);
    uint64_t coefficients = layout ? layout->coefficientBytes : 0;
    unsigned eighths = plan.way == JpegPlan::Way::Scaled ? unsigned(plan.scaledEighths) : plan.way == JpegPlan::Way::Eighth ? 1 : plan.eighths;
    // The part at that scaling, in whole pixels of the scaled picture.
    PictureCrop crop;
    crop.x = uint32_t(uint64_t(part.x) * eighths / 8);
    crop.y = uint32_t(uint64_t(part.y) * eighths / 8);
    crop.width = std::min(scaledSide(w, eighths), scaledSide(part.x + part.width, eighths)) - crop.x;
    crop.height = std::min(scaledSide(h, eighths), scaledSide(part.y + part.height, eighths)) - crop.y;
    if (crop.width == 0 || crop.height == 0)
        return { nullptr, Error::Undecodable };
    width = std::min(width, int(crop.width));
    height = std::min(height, int(crop.height));
    bool straight = uint32_t(width) == crop.width && uint32_t(height) == crop.height;
    BitmapTarget bitmap;
    ShrinkTarget shrinker(width, height);
    RowTarget& made = straight ? static_cast<RowTarget&>(bitmap) : shrinker;
    CropTarget target(crop, made);
    if (plan.way != JpegPlan::Way::Libjpeg) {
        int space = jpegColorSpace(bytes, size);
        if (space < 0)
            return { nullptr, Error::Undecodable };
        if (plan.way == JpegPlan::Way::Scaled && options.withoutTurn && DecodeMemory::takesTurn(plan.held))
            return { nullptr, Error::TooLargeToDecode };
        DecodeMemory memory(plan.way == JpegPlan::Way::Scaled ? plan.held : 0);
        uint32_t sw = scaledSide(w, eighths), sh = scaledSide(h, eighths);
        if (!target.start(sw, sh))
            return { nullptr, Error::Undecodable };
        auto row = [&](uint32_t y, uint32_t const* pixels) {
            if (y < crop.y || y >= crop.y + crop.height)
                return;
            std::memcpy(target.rowAt(y), pixels, size_t(sw) * 4);
            target.rowDone(y);
        };
        auto scans = plan.way == JpegPlan::Way::Scaled ? JpegScans::scaled(bytes, size, space, plan.scaledEighths, JpegScans::Reading::Shown, row)
                                                       : JpegScans::eighth(bytes, size, space, row);
        if (scans)
            return { nullptr, errorOf(*scans) };
    } else {
        if (coefficients > PictureDecoder::MaximumDecodeMemory || (options.withoutTurn && DecodeMemory::takesTurn(coefficients)))
            return { nullptr, Error::TooLargeToDecode };
        DecodeMemory memory(coefficients);
        auto end = decodeJPEG(bytes, size, eighths, &target, nullptr, layout && layout->arithmetic, &options.cancelled, &crop);
        if (end != JpegEnd::Decoded)
            return { nullptr, options.cancelled && options.cancelled() ? Error::Cancelled : Error::Undecodable };
    }
    PixelsRef image = straight ? bitmap.finish() : shrinker.finish();
    if (options.upright && image)
        image = turnedUpright(image, header.orientation);
    auto result = decodedOrNot(image);
    result.header = header;
    return result;
}

// A part of a PNG at the size asked: its rows read in order and only the part kept, made small as
// they come. An interlaced one whose whole bitmap is within half the decode memory is decoded whole
// and its part taken; a larger one keeps the sums of the part's smaller picture.
PictureDecoder::Result decodePNGRegion(PngSource& source, PictureDecoder::Header const& header, bool interlaced, PictureDecoder::Options const& options,
    PictureCrop const& part)
{
    auto [width, height] = fitted(int(part.width), int(part.height), options);
    uint64_t whole = uint64_t(header.pixelWidth) * uint64_t(header.pixelHeight) * 4;
    if (interlaced && whole <= PictureDecoder::MaximumDecodeMemory / 2) {
        if (options.withoutTurn && DecodeMemory::takesTurn(whole))
            return { nullptr, Error::TooLargeToDecode };
        DecodeMemory memory(whole);
        unsigned char* pixels = nullptr;
        int wholeWidth = 0, wholeHeight = 0, stride = 0;
        if (!decodePNG(&source, &pixels, &wholeWidth, &wholeHeight, &stride, &options.cancelled))
            return { nullptr, options.cancelled && options.cancelled() ? Error::Cancelled : Error::Undecodable };
        auto picture = Pixels::adopt(pixels, wholeWidth, wholeHeight, stride);
        auto taken = picture ? picture->cropped(int(part.x), int(part.y), int(part.width), int(part.height)) : nullptr;
        picture.reset();
        return decodedOrNot(PictureDecoder::shrink(taken, width, height));
    }
    if (interlaced) {
        uint64_t sums = uint64_t(width) * uint64_t(height) * 16;
        if (sums > PictureDecoder::MaximumDecodeMemory) {
            double factor = std::sqrt(double(PictureDecoder::MaximumDecodeMemory) / double(sums));
            PictureDecoder::Options smaller;
            smaller.maxPixelWidth = std::max(1, int(width * factor));
            smaller.maxPixelHeight = std::max(1, int(height * factor));
            std::tie(width, height) = fitted(int(part.width), int(part.height), smaller);
        }
    }
    uint64_t held = interlaced ? uint64_t(width) * uint64_t(height) * 16 : 0;
    if (options.withoutTurn && DecodeMemory::takesTurn(held))
        return { nullptr, Error::TooLargeToDecode };
    DecodeMemory memory(held);
    std::vector<uint32_t> wide;
    try {
        wide.assign(size_t(header.pixelWidth) + 1, 0);
    } catch (std::bad_alloc const&) {
        return { nullptr, Error::Undecodable };
    }
    Shrinking shrinker;
    if (!decodeRegionPNG(&source, &part, width, height, &shrinker, wide.data(), &options.cancelled))
        return { nullptr, options.cancelled && options.cancelled() ? Error::Cancelled : Error::Undecodable };
    int stride = shrinker.stride();
    return decodedOrNot(Pixels::adopt(shrinker.finish(), width, height, stride));
}

PictureDecoder::Result decodePNGPicture(PngSource& source, PictureDecoder::Header const& header, bool interlaced, PictureDecoder::Options const& options)
{
    if (!options.checked) {
        if (auto part = storedPart(options, header))
            return decodePNGRegion(source, header, interlaced, options, *part);
    }
    auto [width, height] = fitted(header.pixelWidth, header.pixelHeight, options);
    source.checked = options.checked;
    if (width == header.pixelWidth && height == header.pixelHeight) {
        unsigned char* pixels = nullptr;
        int stride = 0;
        if (!decodePNG(&source, &pixels, &width, &height, &stride, &options.cancelled))
            return { nullptr, options.cancelled && options.cancelled() ? Error::Cancelled : Error::Undecodable };
        return decodedOrNot(Pixels::adopt(pixels, width, height, stride));
    }
    // An interlaced picture's rows come in passes. One whose whole bitmap is within half the decode
    // memory's bound is decoded whole, its passes put together by libpng, and then made
    // smaller row by row, as libpng itself would have it; a larger one has the Shrinker keep sums
    // for every row of the smaller one: 16 bytes a pixel, held within the decode memory (a box too
    // large for that gives a smaller picture).
    uint64_t whole = uint64_t(header.pixelWidth) * uint64_t(header.pixelHeight) * 4;
    if (interlaced && whole <= PictureDecoder::MaximumDecodeMemory / 2) {
        if (options.withoutTurn && DecodeMemory::takesTurn(whole))
            return { nullptr, Error::TooLargeToDecode };
        DecodeMemory memory(whole);
        unsigned char* pixels = nullptr;
        int wholeWidth = 0, wholeHeight = 0, stride = 0;
        if (!decodePNG(&source, &pixels, &wholeWidth, &wholeHeight, &stride, &options.cancelled))
            return { nullptr, options.cancelled && options.cancelled() ? Error::Cancelled : Error::Undecodable };
        auto picture = Pixels::adopt(pixels, wholeWidth, wholeHeight, stride);
        return decodedOrNot(PictureDecoder::shrink(picture, width, height));
    }
    if (interlaced) {
        constexpr uint64_t SumBytes = 16;
        uint64_t sums = uint64_t(width) * uint64_t(height) * SumBytes;
        if (sums > PictureDecoder::MaximumDecodeMemory) {
            double factor = std::sqrt(double(PictureDecoder::MaximumDecodeMemory) / double(sums));
            PictureDecoder::Options smaller;
            smaller.maxPixelWidth = std::max(1, int(width * factor));
            smaller.maxPixelHeight = std::max(1, int(height * factor));
            std::tie(width, height) = fitted(header.pixelWidth, header.pixelHeight, smaller);
        }
    }
    uint64_t held = interlaced ? uint64_t(width) * uint64_t(height) * 16 : 0;
    if (options.withoutTurn && DecodeMemory::takesTurn(held))
        return { nullptr, Error::TooLargeToDecode };
    DecodeMemory memory(held);
    Shrinking shrinker;
    if (!decodeShrunkPNG(&source, width, height, &shrinker, &options.cancelled))
        return { nullptr, options.cancelled && options.cancelled() ? Error::Cancelled : Error::Undecodable };
    int stride = shrinker.stride();
    return decodedOrNot(Pixels::adopt(shrinker.finish(), width, height, stride));
}

PictureDecoder::Result decodeBytes(uint8_t const* bytes, size_t size, PictureDecoder::Options const& options)
{
    if (size > PictureDecoder::MaximumFileSize)
        return { nullptr, Error::TooLarge };
    Error error {};
    auto inspected = inspect(bytes, size, error);
    if (!inspected)
        return { nullptr, error };
    auto const& found = inspected->header;
    if (!withinPixelCap(uint64_t(found.pixelWidth), uint64_t(found.pixelHeight)))
        return { nullptr, Error::TooManyPixels };
    if (found.format == Format::JPEG) {
        if (!options.checked) {
            if (auto part = storedPart(options, found))
                return decodeJPEGRegion(bytes, size, found, options, *part);
        }
        return decodeJPEGPicture(bytes, size, found, options);
    }
    if (!pngIsComplete(bytes, size))
        return { nullptr, Error::Incomplete };
    // A checked one carries the check sum of every chunk (a transfer that changed a byte of its
    // compressed rows shows), read before its rows are inflated.
    if (options.checked && !pngIsComplete(bytes, size, true))
        return { nullptr, Error::Undecodable };
    // A PNG has no turn to apply.
    auto source = std::make_unique<PngSource>();
    source->bytes = bytes;
    source->size = size;
    auto result = decodePNGPicture(*source, found, size > 28 && bytes[28] != 0, options);
    result.header = found;
    return result;
}

// A PNG read from its file as it is decoded. The header's chunk is read first, the rest through
// libpng's reading; a file that ends before libpng is done with it is incomplete.
PictureDecoder::Result decodePngFile(int fd, uint8_t const* head, size_t headSize, PictureDecoder::Options const& options)
{
    Error error {};
    auto inspected = inspect(head, headSize, error);
    if (!inspected)
        return { nullptr, error };
    auto const& found = inspected->header;
    if (!withinPixelCap(uint64_t(found.pixelWidth), uint64_t(found.pixelHeight)))
        return { nullptr, Error::TooManyPixels };
    if (::lseek(fd, 0, SEEK_SET) != 0)
        return { nullptr, Error::NotARegularFile };
    auto source = std::make_unique<PngSource>();
    source->fd = fd;
    auto result = decodePNGPicture(*source, found, headSize > 28 && head[28] != 0, options);
    if (!result && result.error == Error::Undecodable && source->ended)
        result.error = Error::Incomplete;
    result.header = found;
    return result;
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

std::pair<int, int> PictureDecoder::fittedSize(int width, int height, Options const& options)
{
    return fitted(width, height, options);
}

int PictureDecoder::jpegEighths(int width, int height, Options const& options)
{
    if (width <= 0 || height <= 0)
        return 8;
    auto [fittedWidth, fittedHeight] = fitted(width, height, options);
    return int(eighthsFor(uint32_t(width), uint32_t(height), fittedWidth, fittedHeight));
}

uint64_t PictureDecoder::memoryToDecode(uint8_t const* start, size_t size, Options const& options)
{
    static uint8_t const pngSignature[8] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    if (size >= 8 + 8 + 13 && std::memcmp(start, pngSignature, 8) == 0 && std::memcmp(start + 12, "IHDR", 4) == 0) {
        uint32_t w = be32(start + 16), h = be32(start + 20);
        bool interlaced = start[28] != 0;
        if (!interlaced || !withinPixelCap(w, h))
            return 0;
        // As decodePNGPicture holds it: the whole bitmap, or the sums of the smaller picture.
        uint64_t whole = uint64_t(w) * uint64_t(h) * 4;
        if (whole <= MaximumDecodeMemory / 2)
            return whole;
        auto [width, height] = fitted(int(w), int(h), options);
        return std::min<uint64_t>(uint64_t(width) * uint64_t(height) * 16, MaximumDecodeMemory);
    }
    auto frame = JpegScans::frame(start, size);
    if (!frame || !frame->multipleScans || !withinPixelCap(frame->width, frame->height))
        return 0;
    PictureDecoder::Header header;
    header.pixelWidth = int(frame->width);
    header.pixelHeight = int(frame->height);
    header.orientation = frame->orientation;
    return jpegPlan(&*frame, frame->width, frame->height, storedBox(options, header)).held;
}

PixelsRef PictureDecoder::shrink(PixelsRef const& image, int width, int height)
{
    if (!image)
        return nullptr;
    if (width == image->width() && height == image->height())
        return image;
    auto const* pixels = image->data();
    int sourceStride = image->stride();
    Shrinking shrinker;
    if (!pixels || !shrinker.start(uint32_t(image->width()), uint32_t(image->height()), width, height, false))
        return nullptr;
    for (int y = 0; y < image->height(); ++y) {
        std::memcpy(shrinker.row(), pixels + size_t(y) * size_t(sourceStride), size_t(image->width()) * 4);
        shrinker.addWholeRow(uint32_t(y), uint32_t(image->width()));
    }
    int stride = shrinker.stride();
    return Pixels::adopt(shrinker.finish(), width, height, stride);
}

PictureDecoder::Result PictureDecoder::decodeFile(std::string const& path, Options const& options)
{
    // A PNG is read as it is decoded, never held whole (libpng reads it in order); a JPEG, whose
    // segments are walked before its data is decoded, is read whole first.
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd >= 0) {
        struct stat st;
        uint8_t head[64];
        ssize_t got = 0;
        bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
        if (regular && uint64_t(st.st_size) <= MaximumFileSize) {
            while ((got = ::read(fd, head, sizeof head)) < 0 && errno == EINTR) { }
        }
        static uint8_t const pngSignature[8] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
        if (got >= 8 && std::memcmp(head, pngSignature, 8) == 0) {
            Result result;
            try {
                result = decodePngFile(fd, head, size_t(got), options);
            } catch (std::exception const&) {
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
                ::close(fd);
                throw;
#endif
                result = { nullptr, Error::Undecodable };
            }
            ::close(fd);
            return result;
        }
        ::close(fd);
    }
    // Read into memory of the bitmaps' own: a photo's few megabytes then come on huge pages, where
    // the heap's block of fresh 4 KB pages took a first decode longer to fault in than to read.
    struct FileBytes {
        ~FileBytes() { Pixels::release(bytes); }
        unsigned char* bytes { nullptr };
        size_t size { 0 };
        size_t capacity { 0 };
    } file;
    size_t declared = 0;
    auto failure = readPieces(path, MaximumFileSize, [&](unsigned char const* bytes, size_t length) {
        if (length > file.capacity - file.size) {
            // The file may have grown since its size was read.
            size_t capacity = std::max({ declared, file.size + length, file.capacity * 2 });
            auto* grown = Pixels::allocate(capacity);
            if (!grown)
                return false;
            if (file.size)
                std::memcpy(grown, file.bytes, file.size);
            Pixels::release(std::exchange(file.bytes, grown));
            file.capacity = capacity;
        }
        std::memcpy(file.bytes + file.size, bytes, length);
        file.size += length;
        return true;
    }, &declared);
    if (failure)
        return { nullptr, *failure };
    return decode(file.bytes, file.size, options);
}

PictureDecoder::Result PictureDecoder::decodeOpenFile(int fd, Options const& options)
{
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return { nullptr, Error::NotARegularFile };
    if (uint64_t(st.st_size) > MaximumFileSize)
        return { nullptr, Error::TooLarge };
    auto readAt = [fd](uint8_t* into, size_t length, off_t at) {
        size_t done = 0;
        while (done < length) {
            ssize_t got = ::pread(fd, into + done, length - done, at + off_t(done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            done += size_t(got);
        }
        return done;
    };
    uint8_t head[64];
    size_t got = readAt(head, sizeof head, 0);
    static uint8_t const pngSignature[8] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    if (got >= 8 && std::memcmp(head, pngSignature, 8) == 0) {
        try {
            return decodePngFile(fd, head, got, options);
        } catch (std::exception const&) {
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
            throw;
#endif
            return { nullptr, Error::Undecodable };
        }
    }
    Foundation::Data data;
    try {
        data.resize(size_t(st.st_size));
    } catch (std::exception const&) {
        return { nullptr, Error::TooLarge };
    }
    if (readAt(data.data(), data.size(), 0) != data.size())
        return { nullptr, Error::NotARegularFile };
    return decode(data, options);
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
    case Error::TooLargeToDecode:
        return "The picture is too large to open.";
    case Error::Cancelled:
        return "The picture is no longer wanted.";
    }
    return {};
}

}
