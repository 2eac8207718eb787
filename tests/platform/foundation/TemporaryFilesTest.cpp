/*
 * Checks the names of temporary files, made of a word, a hyphen, a UUID and an optional ending,
 * and the sweep that deletes leftovers by such words. The match has to be exact, since whatever
 * passes for a leftover is deleted. Each test works in a temporary home of its own.
 */
#include "TempHome.h"

#include <foundation/Digest.h>
#include <foundation/TemporaryFiles.h>

#include <gtest/gtest.h>

#include <algorithm>

#include <unistd.h>

using namespace Foundation;

TEST(TemporaryFilesTest, NamesAreAWordAUUIDAndAnEnding)
{
    TempHome home;
    auto path = TemporaryFiles::newPath("picked", ".mp4");
    EXPECT_EQ(Paths::deletingLastComponent(path), Paths::tmp());
    auto name = Paths::lastComponent(path);
    EXPECT_TRUE(TemporaryFiles::isNameOf(name, "picked")) << name;
    EXPECT_NE(path, TemporaryFiles::newPath("picked", ".mp4"));

    auto uuid = Digest::uuidString();
    struct Case {
        std::string name;
        bool isName;
    };
    // An ending may be missing or doubled, but must begin with a dot right after the UUID and hold
    // no space. Dropping one character leaves 35 instead of 36, and 36 letters "a" have the length
    // but not the hyphens. The word must stand at the very start, so "untrimmed-" does not count
    // as "trimmed-".
    Case const cases[] = {
        { "trimmed-" + uuid + ".mp4", true },
        { "trimmed-" + uuid + ".mp4.partial", true },
        { "trimmed-" + uuid, true },
        { "trimmed-" + uuid + "x", false },
        { "trimmed-" + uuid + ".mp4 copy", false },
        { "trimmed-" + uuid.substr(1) + ".mp4", false },
        { "trimmed-" + std::string(36, 'a') + ".mp4", false },
        { "trimmed" + uuid + ".mp4", false },
        { "untrimmed-" + uuid + ".mp4", false },
        { "other-" + uuid + ".mp4", false },
        { uuid + ".tmp", false },
    };
    for (auto const& c : cases)
        EXPECT_EQ(TemporaryFiles::isNameOf(c.name, "trimmed"), c.isName) << c.name;
}

// What stopped runs left under the words named goes, whatever it is (a folder with what it holds; a
// link, never what it points to); anything else in the folder stays.
TEST(TemporaryFilesTest, LeftoversOfTheWordsNamedAreRemoved)
{
    TempHome home;
    auto tmp = Paths::tmp();
    // Returns the name, so that the files expected to stay can be collected as they are written.
    auto put = [&](std::string const& name) {
        EXPECT_TRUE(FileSystem::writeFileAtomically(Paths::join(tmp, name), std::string_view("x")));
        return name;
    };
    auto uuid = [] { return Digest::uuidString(); };
    put("picked-" + uuid() + ".mov");
    put("trimmed-" + uuid() + ".mp4.partial");
    auto folder = "own-asana-" + uuid();
    ASSERT_TRUE(FileSystem::createDirectories(Paths::join(tmp, folder)));
    put(folder + "/test_video.mp4");
    auto outside = Paths::join(home.path, "kept.mp4");
    ASSERT_TRUE(FileSystem::writeFileAtomically(outside, std::string_view("kept")));
    ASSERT_EQ(::symlink(outside.c_str(), Paths::join(tmp, "trimmed-" + uuid() + ".mp4").c_str()), 0);
    // One has no word, two have no UUID, and the last has a word that is not asked for.
    std::vector<std::string> kept { put(uuid() + ".tmp"), put("notes.mp4"), put("rewards-1"), put("other-" + uuid() + ".mp4") };
    // The list is compared in order, and names beginning with a UUID sort differently on each run.
    std::sort(kept.begin(), kept.end());

    // Four: the .mov, the .partial, the folder counted once together with its file, and the link.
    EXPECT_EQ(TemporaryFiles::removeLeftovers({ "picked", "trimmed", "own-asana" }), 4u);
    EXPECT_EQ(FileSystem::list(tmp), kept);
    EXPECT_TRUE(FileSystem::isFile(outside));
}
