/*
 * Builds tiny MP4 films in memory out of nested boxes and compares what the two header readers
 * make of them. The small functions nest: numbers go into boxes, boxes into a track, tracks into a
 * header, and the cases join headers with data or damage them. Each case is read once from memory
 * and once from a file, and both answers must agree.
 */
#include "MediaTestSupport.h"

#include <media/FilmHeader.h>

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

using namespace Media;

namespace {

// Most significant byte first, as MP4 stores its numbers. Only the low 32 bits are kept: 160 << 16
// | 120 becomes the bytes 00 A0 00 78.
std::string be32(uint64_t n)
{
    return { char(n >> 24), char(n >> 16), char(n >> 8), char(n) };
}

// The size counts its own four bytes and the four of the type, so 100 bytes of content give a box
// of size 108.
std::string box(std::string const& type, std::string const& content) { return be32(8 + content.size()) + type + content; }

// A track as far as the reader goes: its handler, and its sample table's count and first entry.
std::string track(std::string const& handler, std::string const& coding, int width, int height, uint32_t samples)
{
    // The picture entry's fixed 78 bytes, with width and height as two 16-bit numbers after the
    // first 24. The explicit length 2 matters: a literal starting with a zero byte would otherwise
    // give an empty string.
    std::string visual = std::string(6, '\0') + std::string("\0\1", 2) + std::string(16, '\0') + be32(uint32_t(width) << 16 | uint32_t(height)) + std::string(50, '\0');
    std::string stsd = box("stsd", be32(0) + be32(1) + box(coding, visual));
    // A sample size of 0 means that sizes are listed one by one; here only the count is given and
    // no list follows.
    std::string stsz = box("stsz", be32(0) + be32(0) + be32(samples));
    std::string hdlr = box("hdlr", be32(0) + be32(0) + handler + std::string(12, '\0'));
    return box("trak", box("mdia", hdlr + box("minf", box("stbl", stsd + stsz))));
}

std::string const ftyp = box("ftyp", "isom" + be32(512));
std::string header(std::string const& tracks) { return box("moov", box("mvhd", std::string(100, '\0')) + tracks); }

class FilmHeaderTest : public ::testing::Test {
protected:
    void SetUp() override { gst_init(nullptr, nullptr); }
    MediaTest::TemporaryFolder folder;
};

// The header's first picture track with samples, read alike from a file and from its bytes; a film
// whose boxes do not add up (cut short, a size past the end or below its own head) gives nothing,
// whatever of it was read before.
TEST_F(FilmHeaderTest, ReadsThePictureTrackItsHeaderNamesOrNothing)
{
    std::string sound = track("soun", "mp4a", 0, 0, 5);
    std::string picture = track("vide", "abcd", 160, 120, 3);
    std::string whole = ftyp + header(sound + picture) + box("mdat", std::string(32, 'x'));
    struct Case {
        char const* what;
        std::string bytes;
        std::optional<std::pair<int, int>> size;
    };
    // A size field of 1 puts the real size in 64 bits after the type, so the head takes 16 bytes
    // instead of 8; a size of 0 means the box reaches to the end of the file. The damaged cases
    // replace the first box's size by dropping its four bytes with substr(4): one size ends a byte
    // past the film, the other, 4, cannot even hold the 8-byte head.
    std::vector<Case> cases = {
        { "a picture after a sound", whole, std::pair { 160, 120 } },
        { "the data first, the header last", ftyp + box("mdat", std::string(32, 'x')) + header(picture), std::pair { 160, 120 } },
        { "a picture track without samples passed over", ftyp + header(track("vide", "abcd", 32, 24, 0) + picture), std::pair { 160, 120 } },
        { "the header of 64-bit size", ftyp + be32(1) + "moov" + be32(0) + be32(16 + header(picture).size() - 8) + header(picture).substr(8),
            std::pair { 160, 120 } },
        { "the header last, of size 0", ftyp + be32(0) + header(picture).substr(4), std::pair { 160, 120 } },
        { "sound alone", ftyp + header(sound), std::nullopt },
        { "no header", ftyp + box("mdat", std::string(32, 'x')), std::nullopt },
        { "the header cut short", whole.substr(0, ftyp.size() + header(sound + picture).size() / 2), std::nullopt },
        { "a box before the header runs past the end", be32(whole.size() + 1) + whole.substr(4), std::nullopt },
        { "a box of a size below its head", be32(4) + whole.substr(4), std::nullopt },
        { "nothing at all", "", std::nullopt },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        auto read = headerPictureInBytes(reinterpret_cast<uint8_t const*>(c.bytes.data()), c.bytes.size());
        auto fromFile = headerPicture(folder.write("film.mp4", c.bytes));
        ASSERT_EQ(read.has_value(), c.size.has_value());
        ASSERT_EQ(fromFile.has_value(), c.size.has_value());
        if (!c.size)
            continue;
        EXPECT_EQ(read->width, c.size->first);
        EXPECT_EQ(read->height, c.size->second);
        // The size is reported even though no decoder reads the coding "abcd".
        EXPECT_FALSE(read->decodable);
        EXPECT_EQ(fromFile->width, read->width);
        EXPECT_EQ(fromFile->height, read->height);
        EXPECT_EQ(fromFile->decodable, read->decodable);
    }
    // A file is read only as itself, never through a link.
    std::filesystem::create_symlink(folder.write("real.mp4", whole), folder.file("link.mp4"));
    // The target itself must read well first, so that the refusal below can only come from the
    // link.
    EXPECT_TRUE(headerPicture(folder.file("real.mp4")));
    EXPECT_FALSE(headerPicture(folder.file("link.mp4")));
}

}
