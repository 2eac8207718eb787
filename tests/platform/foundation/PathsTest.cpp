/*
 * Path strings are checked by tables of input and expected result, file operations by acting on a
 * temporary home and looking at what is then on disk. The bundle override, the ZELVO_BUNDLE
 * variable and the change observer belong to the whole process, so a test that sets one puts it
 * back or clears it before it ends. Folder listings are compared whole in several tests, which
 * also catches stray temporary files.
 */
#include "TempHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using namespace Foundation;

TEST(PathsTest, HomeFoldersAreMadeOnDemand)
{
    TempHome home;
    EXPECT_EQ(Paths::home(), home.path);
    // Checked before the first call to documents(), as otherwise the folder found later could have
    // been there from the start.
    EXPECT_FALSE(FileSystem::exists(home.path + "/Documents"));
    EXPECT_EQ(Paths::documents(), home.path + "/Documents");
    EXPECT_EQ(Paths::caches(), home.path + "/Library/Caches");
    EXPECT_EQ(Paths::preferences(), home.path + "/Library/Preferences");
    EXPECT_EQ(Paths::tmp(), home.path + "/tmp");
    // "Library" is never asked for by itself: it has to appear as the parent of the two folders
    // inside it.
    for (auto folder : { "Documents", "Library", "Library/Caches", "Library/Preferences", "tmp" })
        EXPECT_TRUE(FileSystem::isDirectory(home.path + "/" + folder)) << folder;
}

TEST(PathsTest, BundleSetterOverridesEnvironment)
{
    Paths::setBundle("/some/where/");
    EXPECT_EQ(Paths::bundle(), "/some/where");
    // An empty text takes the override away again, and bundle() must then still find a value
    // elsewhere.
    Paths::setBundle({});
    EXPECT_FALSE(Paths::bundle().empty());
}

// A bundle named by the environment is taken in its plain absolute form, whatever way it is
// written; one already plain is taken as it stands.
TEST(PathsTest, TheEnvironmentsBundleInItsPlainAbsoluteForm)
{
    char const* before = std::getenv("ZELVO_BUNDLE");
    // Copied because setenv may invalidate the text getenv returned; afterwards the old pointer is
    // only tested for null.
    std::string kept = before ? before : "";
    auto here = std::filesystem::current_path().string();
    struct Case {
        std::string named;
        std::string taken;
    } cases[] = {
        { "/opt/zelvo/bundle", "/opt/zelvo/bundle" },
        { "/opt/zelvo/bundle/", "/opt/zelvo/bundle" },
        { "/opt//zelvo/./bundle", "/opt/zelvo/bundle" },
        { "/opt/zelvo/x/../bundle", "/opt/zelvo/bundle" },
        { "/opt/zelvo/.bundle", "/opt/zelvo/.bundle" },
        { "/opt/zelvo/..bundle", "/opt/zelvo/..bundle" },
        { "/", "/" },
        { "bundle", here + "/bundle" },
        { "./bundle", here + "/bundle" },
    };
    // An override left in place would win over the environment and hide each case below.
    Paths::setBundle({});
    for (auto const& c : cases) {
        setenv("ZELVO_BUNDLE", c.named.c_str(), 1);
        EXPECT_EQ(Paths::bundle(), c.taken) << c.named;
    }
    // A variable that was unset is removed again, since setting it to an empty text would be a
    // different state.
    if (before)
        setenv("ZELVO_BUNDLE", kept.c_str(), 1);
    else
        unsetenv("ZELVO_BUNDLE");
}

TEST(PathsTest, ComponentsAndExtensions)
{
    // Only a dot inside the last component starts an extension, and not one that leads the name:
    // "a.b/c" and "dir/.hidden" have none, while "z.tar.gz" loses just "gz". The parent of "/file"
    // stays "/", but that of "name" is empty.
    struct Case {
        char const* path;
        char const* last;
        char const* parent;
        char const* extension;
        char const* withoutExtension;
    } cases[] = {
        { "a/b.txt", "b.txt", "a", "txt", "a/b" },
        { "/x/y/z.tar.gz", "z.tar.gz", "/x/y", "gz", "/x/y/z.tar" },
        { "name", "name", "", "", "name" },
        { "dir/.hidden", ".hidden", "dir", "", "dir/.hidden" },
        { "/file", "file", "/", "", "/file" },
        { "a.b/c", "c", "a.b", "", "a.b/c" },
    };
    for (auto& c : cases) {
        EXPECT_EQ(Paths::lastComponent(c.path), c.last) << c.path;
        EXPECT_EQ(Paths::deletingLastComponent(c.path), c.parent) << c.path;
        EXPECT_EQ(Paths::extension(c.path), c.extension) << c.path;
        EXPECT_EQ(Paths::deletingExtension(c.path), c.withoutExtension) << c.path;
    }
    // One slash joins the parts whatever slashes they bring, and an empty first part adds none, so
    // "b" does not turn into the absolute "/b".
    EXPECT_EQ(Paths::join("a/", "/b"), "a/b");
    EXPECT_EQ(Paths::join("/", "b"), "/b");
    EXPECT_EQ(Paths::join("", "b"), "b");
}

TEST(PathsTest, PlainNames)
{
    // Dots are refused only when they are the whole name, so "..x" passes; either kind of slash or
    // a newline is refused anywhere.
    for (auto good : { "A1B2-C3", "file.txt", "..x" })
        EXPECT_TRUE(Paths::isPlainName(good)) << good;
    for (auto bad : { "", ".", "..", "../x", "a/b", "a\\b", "a\nb" })
        EXPECT_FALSE(Paths::isPlainName(bad)) << bad;
}

TEST(FileSystemTest, AtomicWriteReadMoveListRemove)
{
    TempHome home;
    auto dir = Paths::join(home.path, "x/y");
    ASSERT_TRUE(FileSystem::createDirectories(dir));
    auto file = Paths::join(dir, "f.bin");
    EXPECT_FALSE(FileSystem::readFile(file));
    ASSERT_TRUE(FileSystem::writeFileAtomically(file, std::string_view("hello")));
    // The second write replaces the file whole: six bytes of "world!", with nothing left of
    // "hello".
    ASSERT_TRUE(FileSystem::writeFileAtomically(file, std::string_view("world!")));
    EXPECT_EQ(FileSystem::readText(file), "world!");
    EXPECT_EQ(FileSystem::fileSize(file), 6u);
    // No temporary files are left behind.
    EXPECT_EQ(FileSystem::list(dir), std::vector<std::string> { "f.bin" });

    auto moved = Paths::join(home.path, "x/g.bin");
    EXPECT_TRUE(FileSystem::move(file, moved));
    EXPECT_FALSE(FileSystem::exists(file));
    // The listing is in name order, holds folders as well as files, and does not descend into "y".
    EXPECT_EQ(FileSystem::list(Paths::join(home.path, "x")), (std::vector<std::string> { "g.bin", "y" }));
    // The source is gone and the target is taken by now, so repeating the move has to fail.
    EXPECT_FALSE(FileSystem::move(file, moved));
    // Writing does not make the missing parent folder.
    EXPECT_FALSE(FileSystem::writeFileAtomically(Paths::join(home.path, "missing/z"), std::string_view("z")));

    EXPECT_TRUE(FileSystem::remove(Paths::join(home.path, "x")));
    EXPECT_FALSE(FileSystem::exists(moved));
}

TEST(FileSystemTest, RemoveNeverFollowsLinks)
{
    TempHome home;
    auto outside = Paths::join(home.path, "outside");
    ASSERT_TRUE(FileSystem::createDirectories(outside));
    ASSERT_TRUE(FileSystem::writeFileAtomically(Paths::join(outside, "keep"), std::string_view("k")));
    auto dir = Paths::join(home.path, "dir");
    ASSERT_TRUE(FileSystem::createDirectories(dir));
    ASSERT_EQ(::symlink(outside.c_str(), (dir + "/link").c_str()), 0);
    EXPECT_TRUE(FileSystem::isSymlink(dir + "/link"));
    // The link points to a folder but must not count as one, or a recursive removal could descend
    // through it and delete "keep".
    EXPECT_FALSE(FileSystem::isDirectory(dir + "/link"));
    EXPECT_TRUE(FileSystem::remove(dir));
    EXPECT_TRUE(FileSystem::isFile(Paths::join(outside, "keep")));
}

TEST(FileSystemTest, CopyRegularFileChecksWhatItOpened)
{
    TempHome home;
    auto source = [&](std::string const& name) { return Paths::join(home.path, name); };
    ASSERT_TRUE(FileSystem::writeFileAtomically(source("small"), std::string_view("0123456789")));
    ASSERT_EQ(::symlink(source("small").c_str(), source("link").c_str()), 0);
    // Opening a FIFO to read normally waits for a writer, so this case would also hang if the copy
    // opened it that way.
    ASSERT_EQ(::mkfifo(source("fifo").c_str(), 0600), 0);
    ASSERT_TRUE(FileSystem::createDirectories(source("folder")));
    // A sparse file far larger than the limit: refused by its size, nothing is read.
    int fd = ::open(source("sparse").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    // The cast comes before the shift because 100 x 2^30 bytes does not fit a 32-bit int.
    ASSERT_EQ(::ftruncate(fd, off_t(100) << 30), 0);
    ::close(fd);

    using Result = FileSystem::CopyResult;
    struct Case {
        char const* from;
        uint64_t limit;
        Result expected;
    };
    // The limit is inclusive: ten bytes pass with 10 and fail with 9. The link gets 100, well
    // above its target's size, so only its kind can refuse it.
    for (auto const& c : { Case { "small", 10, Result::Copied }, Case { "small", 9, Result::TooLarge }, Case { "sparse", 1 << 20, Result::TooLarge },
             Case { "link", 100, Result::NotRegularFile }, Case { "fifo", 100, Result::NotRegularFile },
             Case { "folder", 100, Result::NotRegularFile }, Case { "missing", 100, Result::Failed } }) {
        auto target = source("copy");
        // A copy left by an earlier case would make the check for a target below pass or fail
        // wrongly.
        FileSystem::remove(target);
        EXPECT_EQ(FileSystem::copyRegularFile(source(c.from), target, c.limit), c.expected) << c.from;
        EXPECT_EQ(FileSystem::isFile(target), c.expected == Result::Copied) << c.from;
    }
    // The last case copied nothing, so the target is absent until the next line makes it.
    EXPECT_EQ(FileSystem::readText(source("copy")), std::nullopt);
    EXPECT_EQ(FileSystem::copyRegularFile(source("small"), source("copy"), 10), Result::Copied);
    EXPECT_EQ(FileSystem::readText(source("copy")), "0123456789");
    // Nothing but the files made here is left: no temporary copies.
    EXPECT_EQ(FileSystem::list(home.path), (std::vector<std::string> { "copy", "fifo", "folder", "link", "small", "sparse" }));
}

TEST(FileSystemTest, LongestNamesAreWrittenAtomically)
{
    TempHome home;
    // 255 bytes is the usual limit for one name, so a temporary name built by lengthening this one
    // could not be created.
    std::string name(255, 'n');
    auto path = Paths::join(home.path, name);
    ASSERT_TRUE(FileSystem::writeFileAtomically(path, std::string_view("x")));
    EXPECT_EQ(FileSystem::copyRegularFile(path, Paths::join(home.path, std::string(254, 'c') + "2"), 1), FileSystem::CopyResult::Copied);
    EXPECT_EQ(FileSystem::list(home.path).size(), 2u);
}

namespace {
// The observer captures nothing, so it reaches the test's local variables through these pointers,
// which must be set before it is installed.
std::vector<std::string>* changesSeen = nullptr;
std::string const* watchedFolder = nullptr;
}

TEST(FileSystemTest, EveryChangeIsSeenJustBeforeItLandsAndStoppedWritesAreKnownByName)
{
    TempHome home;
    std::vector<std::string> seen;
    changesSeen = &seen;
    watchedFolder = &home.path;
    // At each change, what the folder holds just before it lands.
    FileSystem::setChangeObserver([] { changesSeen->push_back(::testing::PrintToString(FileSystem::list(*watchedFolder))); });
    auto file = Paths::join(home.path, "f");
    ASSERT_TRUE(FileSystem::writeFileAtomically(file, std::string_view("one")));
    ASSERT_TRUE(FileSystem::link(file, Paths::join(home.path, "g")));
    EXPECT_FALSE(FileSystem::link(file, Paths::join(home.path, "g"))) << "something is there";
    ASSERT_TRUE(FileSystem::move(Paths::join(home.path, "g"), Paths::join(home.path, "h")));
    ASSERT_TRUE(FileSystem::remove(file));
    // The observer goes first: a change arriving after the pointer is cleared would dereference
    // null.
    FileSystem::setChangeObserver(nullptr);
    changesSeen = nullptr;
    // Write, link, move and remove make four; the refused link changed nothing and so was not
    // reported.
    ASSERT_EQ(seen.size(), 4u);
    // The write is seen with its hidden temporary file in place, under a name known as such.
    EXPECT_NE(seen[0].find("\".") , std::string::npos) << seen[0];
    // Adding 1 skips the opening quote; 21 is the dot, 16 hexadecimal digits and ".tmp" (1 + 16 +
    // 4).
    auto temporary = seen[0].substr(seen[0].find("\".") + 1, 21);
    EXPECT_TRUE(FileSystem::isTemporaryName(temporary)) << temporary;
    EXPECT_EQ(seen[1], "{ \"f\" }");
    EXPECT_EQ(seen[2], "{ \"f\", \"g\" }");
    EXPECT_EQ(seen[3], "{ \"f\", \"h\" }");
    EXPECT_EQ(FileSystem::readText(Paths::join(home.path, "h")), "one") << "the second name outlives the first";
    // Each name misses the form by one trait: a trailing dot, no leading dot, capital digits,
    // another ending, or no digits at all.
    for (auto name : { ".0123456789abcdef.tmp.", "0123456789abcdef.tmp", ".0123456789ABCDEF.tmp", ".0123456789abcdef.new", ".tmp" })
        EXPECT_FALSE(FileSystem::isTemporaryName(name)) << name;
}
