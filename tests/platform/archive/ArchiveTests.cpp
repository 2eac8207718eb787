/*
 * Tests the archive code through real files: archives are written with ZipWriter or assembled with
 * a builder that can lie in its headers, then read back with ZipReader or unpacked with
 * ConfinedUnpack. The tests check the returned errors and also what is on disk afterwards, since a
 * failed write or unpack must leave nothing behind. The fixture gives every test its own temporary
 * root, with an "unpacked" folder inside it as the parent for unpacking. Tables of cases run one
 * after another against that same parent, so leftovers from one case would show up in the next.
 */
#include <archive/ConfinedUnpack.h>
#include <archive/ZipReader.h>
#include <archive/ZipWriter.h>
#include <foundation/FileSystem.h>
#include <foundation/Paths.h>
#include <support/ZipBuilder.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

using Archive::ConfinedUnpack;
using Archive::ZipReader;
using Archive::ZipWriter;
using Foundation::FileSystem;
using Foundation::Paths;
using TestSupport::ZipEntry;

namespace {

// Since the "unpacked" folder is created before each test, it appears in every expected listing of
// root.
class ArchiveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place and returns null on failure, so the pattern
        // has to be a writable array and is copied into root only after the check.
        char pattern[] = "/tmp/zelvo-archive-XXXXXX";
        ASSERT_TRUE(mkdtemp(pattern));
        root = pattern;
        parent = Paths::join(root, "unpacked");
        ASSERT_TRUE(FileSystem::createDirectories(parent));
    }
    void TearDown() override { FileSystem::remove(root); }

    // Uses EXPECT because gtest's ASSERT macros return without a value and so cannot be used in a
    // function that returns a string.
    std::string write(std::string const& name, std::string const& bytes)
    {
        auto path = Paths::join(root, name);
        EXPECT_TRUE(TestSupport::writeBytes(path, bytes));
        return path;
    }
    // The name is fixed, so a second call in one test replaces the archive that an earlier
    // returned path points to.
    std::string zip(std::vector<ZipEntry> const& entries) { return write("in.zip", TestSupport::buildZip(entries)); }
    // A missing file yields a marker text, so a comparison fails with a readable value instead of
    // reading an empty result.
    std::string text(std::string const& path) { return FileSystem::readText(path).value_or("<missing>"); }

    std::string root;
    std::string parent;
};

TEST_F(ArchiveTest, WriterAddsFilesAndBytesOnceAndTheToolsReadTheArchive)
{
    auto source = write("photo.jpg", std::string(100000, 'p'));
    auto path = Paths::join(root, "out.zip");
    auto writer = ZipWriter::create(path);
    ASSERT_TRUE(writer);
    EXPECT_TRUE(writer->addFile("photo.jpg", source));
    // The three refused additions must not spoil the writer: finish() still succeeds below and the
    // archive holds exactly the two accepted entries.
    EXPECT_FALSE(writer->addFile("photo.jpg", source)) << "a name goes in once";
    EXPECT_FALSE(writer->addFile("../photo.jpg", source));
    EXPECT_FALSE(writer->addFile("missing.mp4", Paths::join(root, "missing.mp4")));
    EXPECT_TRUE(writer->addData("list.plist", { 'a', 'b' }));
    EXPECT_FALSE(FileSystem::exists(path)) << "nothing at the path before the archive is finished";
    ASSERT_TRUE(writer->finish());
    EXPECT_EQ(FileSystem::list(root), (std::vector<std::string> { "out.zip", "photo.jpg", "unpacked" })) << "no temporary file left";

    auto reader = ZipReader::open(path, 1 << 20);
    ASSERT_TRUE(reader);
    ASSERT_EQ(reader->entries().size(), 2u);
    EXPECT_EQ(reader->entries()[0].name, "photo.jpg");
    EXPECT_LT(reader->entries()[0].compressedSize, 1000u) << "entries are deflated";
    EXPECT_EQ(reader->readData(1, 100), (Foundation::Data { 'a', 'b' }));
    // Entry 0 holds 100000 bytes, far above the cap of 1000, whereas the two bytes of entry 1 fit
    // within 100.
    EXPECT_FALSE(reader->readData(0, 1000)) << "an entry beyond the cap is not read";

    // The outside check runs only where unzip is installed. The path goes into the shell command
    // unquoted, which works because the temporary root and "out.zip" contain no spaces or special
    // characters.
    if (std::system("command -v unzip > /dev/null") == 0) {
        EXPECT_EQ(std::system(("unzip -tqq " + path).c_str()), 0);
    }
}

// Each writer lives in its own block so that it is destroyed before the final listing. That
// listing also shows that the older file at the target path does not survive these attempts.
TEST_F(ArchiveTest, WriterLeavesNothingWhenItCannotFinish)
{
    auto source = write("voice.caf", "voice");
    auto path = Paths::join(root, "out.zip");
    write("out.zip", "an older archive");
    {
        auto writer = ZipWriter::create(path);
        ASSERT_TRUE(writer);
        ASSERT_TRUE(writer->addFile("voice.caf", source));
        // addFile has already accepted the source, so its disappearance can only be reported by
        // finish().
        FileSystem::remove(source); // gone before the archive is written
        EXPECT_FALSE(writer->finish());
    }
    {
        auto writer = ZipWriter::create(path);
        ASSERT_TRUE(writer);
        EXPECT_FALSE(writer->finish()) << "an archive without entries is no archive";
    }
    {
        auto writer = ZipWriter::create(path);
        ASSERT_TRUE(writer);
        writer->addData("a", { 'a' }); // dropped unfinished
    }
    EXPECT_EQ(FileSystem::list(root), (std::vector<std::string> { "unpacked" }));
    EXPECT_FALSE(ZipWriter::create(Paths::join(root, "no/such/folder.zip")));
}

// result.names follows archive order, b.txt before a.txt, while the folder listing is sorted. The
// second b.txt is neither an error nor an overwrite.
TEST_F(ArchiveTest, UnpackPutsPlainEntriesIntoAPrivateFolderKeepingTheFirstOfEachName)
{
    auto path = zip({ ZipEntry::file("b.txt", "first"), ZipEntry::file("a.txt", "alpha"), ZipEntry::file("b.txt", "second"),
        ZipEntry::file("skip.me", "not wanted") });
    auto result = ConfinedUnpack::unpack(path, parent, {}, [](std::string_view name) { return name != "skip.me"; });
    ASSERT_TRUE(result) << ConfinedUnpack::describe(result.error);
    EXPECT_EQ(result.names, (std::vector<std::string> { "b.txt", "a.txt" }));
    // This copy of the path outlives the holder, which is reset before the last check.
    auto folder = result.folder->path();
    EXPECT_EQ(Paths::deletingLastComponent(folder), parent);
    EXPECT_EQ(FileSystem::list(folder), (std::vector<std::string> { "a.txt", "b.txt" }));
    EXPECT_EQ(text(result.folder->file("b.txt")), "first");
    struct stat info {};
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    // The folder must be exactly owner-only, while for the file below only the group and other
    // bits have to be clear.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(stat(result.folder->file("a.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0077, 0u);

    result.folder.reset();
    EXPECT_FALSE(FileSystem::exists(folder)) << "the folder goes with its holder";
}

TEST_F(ArchiveTest, UnpackRefusesHostileArchivesAndLeavesNothing)
{
    using Error = ConfinedUnpack::Error;
    // The content is 104857600 zero bytes, but the header will claim 1024, so a check of declared
    // sizes alone would let it through.
    auto bomb = ZipEntry::file("bomb.bin", std::string(100u << 20, '\0'));
    bomb.declaredSize = 1024;
    auto longer = ZipEntry::file("short.bin", "abc");
    longer.declaredSize = 10;
    auto encrypted = ZipEntry::file("secret.txt", "secret");
    // Bit 0 of the ZIP general purpose flags marks an entry as encrypted, so setting it is enough
    // to pose as one.
    encrypted.flags = 1;
    std::vector<ZipEntry> many;
    // The names f0 to f9999 are all different, so the refusal cannot come from repeated names.
    for (int i = 0; i < 10000; ++i)
        many.push_back(ZipEntry::file("f" + std::to_string(i), ""));
    auto valid = TestSupport::buildZip({ ZipEntry::file("a.txt", std::string(5000, 'a')) });

    struct Case {
        char const* what;
        std::string bytes;
        Error expected;
    };
    // The names with zero bytes carry explicit lengths, 12 and 3, because a plain C string would
    // end at the first zero and leave the harmless "ok.txt" or "a". In the symlink and bomb cases
    // a good entry comes first, so the archive is refused as a whole even though its start is
    // fine.
    std::vector<Case> cases {
        { "parent folder", TestSupport::buildZip({ ZipEntry::file("../x", "x") }), Error::UnsafeName },
        { "absolute path", TestSupport::buildZip({ ZipEntry::file("/abs", "x") }), Error::UnsafeName },
        { "sub-folder path", TestSupport::buildZip({ ZipEntry::file("a/b", "x") }), Error::UnsafeName },
        { "backslash", TestSupport::buildZip({ ZipEntry::file("..\\x", "x") }), Error::UnsafeName },
        { "zero byte", TestSupport::buildZip({ ZipEntry::file(std::string("ok.txt\0/../x", 12), "x") }), Error::UnsafeName },
        { "zero byte alone", TestSupport::buildZip({ ZipEntry::file(std::string("a\0b", 3), "x") }), Error::UnsafeName },
        { "dot dot", TestSupport::buildZip({ ZipEntry::file("..", "x") }), Error::UnsafeName },
        // Stored without the UTF-8 flag, these bytes decode as CP437's printable pictures.
        { "control byte", TestSupport::buildZip({ ZipEntry::file("photo\x01.jpg", "x") }), Error::UnsafeName },
        { "escape sequence", TestSupport::buildZip({ ZipEntry::file("\x1b[2Jplain.txt", "x") }), Error::UnsafeName },
        { "delete byte", TestSupport::buildZip({ ZipEntry::file("a\x7f.txt", "x") }), Error::UnsafeName },
        { "symlink", TestSupport::buildZip({ ZipEntry::file("a.txt", "a"), ZipEntry::symlink("link", "/etc/passwd") }), Error::Link },
        { "folder", TestSupport::buildZip({ ZipEntry::folder("dir/") }), Error::Folder },
        { "encrypted", TestSupport::buildZip({ encrypted }), Error::Encrypted },
        { "too many entries", TestSupport::buildZip(many), Error::TooManyEntries },
        { "inflates past its declared size", TestSupport::buildZip({ ZipEntry::file("a.txt", "a"), bomb }), Error::Damaged },
        { "shorter than declared", TestSupport::buildZip({ longer }), Error::Damaged },
        { "truncated", valid.substr(0, valid.size() / 2), Error::NotAnArchive },
        { "not a ZIP", "just some text, not an archive", Error::NotAnArchive },
        { "empty file", "", Error::NotAnArchive },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.what);
        auto path = write("in.zip", test.bytes);
        auto result = ConfinedUnpack::unpack(path, parent, {});
        EXPECT_EQ(result.error, test.expected) << ConfinedUnpack::describe(result.error);
        EXPECT_FALSE(result.folder);
        EXPECT_TRUE(result.names.empty());
        // Checked while result is still alive, so the cleanup has to be done by unpack itself.
        EXPECT_TRUE(FileSystem::list(parent).empty());
    }
}

TEST_F(ArchiveTest, ReaderCountsInflatedBytesInsteadOfTrustingDeclaredSizes)
{
    auto lying = ZipEntry::file("lying.bin", std::string(4u << 20, '\0'));
    lying.declaredSize = 1024;
    auto reader = ZipReader::open(zip({ lying, ZipEntry::file("honest.bin", std::string(300000, 'h')) }), 1 << 20);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->entries()[0].size, 1024u);
    size_t received = 0;
    auto count = [&received](uint8_t const*, size_t length) {
        received += length;
        return true;
    };
    // The cap of 1 << 30 is far above the 4 MiB of real content, so only the declared 1024 bytes
    // can stop this read.
    EXPECT_EQ(reader->read(0, 1 << 30, count), ZipReader::Error::SizeMismatch);
    EXPECT_LE(received, 1024u) << "the sink never sees bytes past the declared size";
    received = 0;
    // 300000 declared bytes against a cap of 200000 are refused before the sink gets anything. The
    // next read shows that the cap is inclusive, as exactly 300000 passes.
    EXPECT_EQ(reader->read(1, 200000, count), ZipReader::Error::TooMuchData) << "declared beyond the cap";
    EXPECT_EQ(received, 0u);
    EXPECT_EQ(reader->read(1, 300000, count), ZipReader::Error::None);
    EXPECT_EQ(received, 300000u);
}

TEST_F(ArchiveTest, UnpackHoldsToItsLimits)
{
    using Error = ConfinedUnpack::Error;
    auto path = zip({ ZipEntry::file("a", std::string(600, 'a')), ZipEntry::file("b", std::string(600, 'b')) });
    struct Case {
        char const* what;
        ConfinedUnpack::Limits limits;
        Error expected;
    };
    // Two entries of 600 bytes make 1200 in total, so the first case sits exactly on the entry
    // count, entry size and total limits and must pass. Every later case tightens a single limit,
    // for example 1199 for the total, so its error can come from that limit alone. The values are
    // positional and depend on the field order of Limits.
    std::vector<Case> cases {
        { "within every limit", { 1 << 20, 2, 600, 1200, {} }, Error::None },
        { "archive file too large", { 100, 2, 600, 1200, {} }, Error::TooLarge },
        { "one entry too many", { 1 << 20, 1, 600, 1200, {} }, Error::TooManyEntries },
        { "entry too large", { 1 << 20, 2, 599, 1200, {} }, Error::TooMuchData },
        { "total too large", { 1 << 20, 2, 600, 1199, {} }, Error::TooMuchData },
        { "one name's own cap", { 1 << 20, 2, 600, 1200, [](std::string_view name) { return name == "b" ? 599u : 600u; } },
            Error::TooMuchData },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.what);
        auto result = ConfinedUnpack::unpack(path, parent, test.limits);
        EXPECT_EQ(result.error, test.expected) << ConfinedUnpack::describe(result.error);
        EXPECT_EQ(bool(result.folder), test.expected == Error::None);
    }
    // The one successful case leaves nothing either, because its folder goes when result is
    // destroyed at the end of that loop pass.
    EXPECT_TRUE(FileSystem::list(parent).empty());

    // A link at the archive's path is not followed.
    auto link = Paths::join(root, "link.zip");
    std::filesystem::create_symlink(path, link);
    // The target is the same archive that unpacked within the limits above, so the error comes
    // from the link and not from the content.
    EXPECT_EQ(ConfinedUnpack::unpack(link, parent, {}).error, Error::Unreadable);
}

}
