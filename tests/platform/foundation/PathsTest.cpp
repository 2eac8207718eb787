#include "TempHome.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace Foundation;

TEST(PathsTest, HomeFoldersAreMadeOnDemand)
{
    TempHome home;
    EXPECT_EQ(Paths::home(), home.path);
    EXPECT_FALSE(FileSystem::exists(home.path + "/Documents"));
    EXPECT_EQ(Paths::documents(), home.path + "/Documents");
    EXPECT_EQ(Paths::caches(), home.path + "/Library/Caches");
    EXPECT_EQ(Paths::preferences(), home.path + "/Library/Preferences");
    EXPECT_EQ(Paths::tmp(), home.path + "/tmp");
    for (auto folder : { "Documents", "Library", "Library/Caches", "Library/Preferences", "tmp" })
        EXPECT_TRUE(FileSystem::isDirectory(home.path + "/" + folder)) << folder;
}

TEST(PathsTest, BundleSetterOverridesEnvironment)
{
    Paths::setBundle("/some/where/");
    EXPECT_EQ(Paths::bundle(), "/some/where");
    Paths::setBundle({});
    EXPECT_FALSE(Paths::bundle().empty());
}

TEST(PathsTest, ComponentsAndExtensions)
{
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
    EXPECT_EQ(Paths::join("a/", "/b"), "a/b");
    EXPECT_EQ(Paths::join("/", "b"), "/b");
    EXPECT_EQ(Paths::join("", "b"), "b");
}

TEST(PathsTest, PlainNames)
{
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
    ASSERT_TRUE(FileSystem::writeFileAtomically(file, std::string_view("world!")));
    EXPECT_EQ(FileSystem::readText(file), "world!");
    EXPECT_EQ(FileSystem::fileSize(file), 6u);
    // No temporary files are left behind.
    EXPECT_EQ(FileSystem::list(dir), std::vector<std::string> { "f.bin" });

    auto moved = Paths::join(home.path, "x/g.bin");
    EXPECT_TRUE(FileSystem::move(file, moved));
    EXPECT_FALSE(FileSystem::exists(file));
    EXPECT_EQ(FileSystem::list(Paths::join(home.path, "x")), (std::vector<std::string> { "g.bin", "y" }));
    EXPECT_FALSE(FileSystem::move(file, moved));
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
    EXPECT_FALSE(FileSystem::isDirectory(dir + "/link"));
    EXPECT_TRUE(FileSystem::remove(dir));
    EXPECT_TRUE(FileSystem::isFile(Paths::join(outside, "keep")));
}
