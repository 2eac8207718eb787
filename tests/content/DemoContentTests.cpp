// The demo content generator lays out every catalogue file where the content paths look for it.
#include "ContentTestSupport.h"

#include <CatalogueSource.h>
#include <foundation/FileSystem.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

using namespace CatalogueSource;
using Foundation::FileSystem;

namespace {

bool haveTools()
{
    return std::system("python3 --version > /dev/null 2>&1") == 0 && std::system("espeak-ng --version > /dev/null 2>&1") == 0
        && std::system("gst-launch-1.0 --version > /dev/null 2>&1") == 0;
}

// The server-relative paths of every content file of the chosen part of the catalogue, as the
// content paths build them ("ipad_image/...", "iphone_voice/<lang>/...", ...).
std::set<std::string> expectedFiles(Catalogue const& c, std::set<std::string> const& asanas, std::set<int> const& programs,
    std::vector<std::string> const& languages, bool music)
{
    std::set<std::string> files;
    for (auto const& asana : c.asanas) {
        if (!asanas.empty() && !asanas.count(asana.identifier))
            continue;
        auto id = asana.identifier;
        files.insert("ipad_image/" + fill(c.media.photo, id));
        if (asana.isBreathing) {
            files.insert("ipad_video/" + fill(c.media.breathingVideo, id));
        } else {
            files.insert("ipad_image/" + fill(c.media.muscle, id));
            files.insert("ipad_image/" + name2x(fill(c.media.muscle, id)));
            files.insert("ipad_video/" + fill(c.media.video, id));
        }
        files.insert("ipad_image/" + name2x(fill(c.media.photo, id)));
        for (auto const& language : languages) {
            for (auto const* pattern : { &c.media.voice, &c.media.sanskritVoice, &c.media.englishVoice })
                files.insert("iphone_voice/" + language + "/" + fill(*pattern, id));
        }
    }
    for (auto const& program : c.programs) {
        if (!programs.empty() && !programs.count(program.identifier))
            continue;
        for (size_t position = 0; position < program.poses.size(); ++position) {
            for (auto const& language : languages)
                files.insert("iphone_voice/" + language + "/" + poseVoiceName(c, program.identifier, int(position)));
        }
    }
    if (music) {
        for (auto const& playlist : c.playlists) {
            for (auto const& track : playlist.tracks)
                files.insert("music/" + track.fileName);
        }
        for (auto const& track : c.relaxTracks)
            files.insert("relax/relax_" + track.identifier + ".mp3");
        // The like bonus's track, which no built-in playlist holds.
        files.insert("music/sunrise_song.mp3");
    }
    return files;
}

Catalogue loadCatalogue()
{
    std::string error;
    auto catalogue = load(ContentTest::catalogueDir(), &error);
    EXPECT_TRUE(catalogue) << error;
    return catalogue.value_or(Catalogue {});
}

}

TEST(DemoContent, GeneratorWritesEveryFileOfItsPart)
{
    if (!haveTools())
        GTEST_SKIP() << "python3, espeak-ng or gst-launch-1.0 is missing";
    auto catalogue = loadCatalogue();
    ContentTest::TemporaryFolder folder;
    std::string command = "python3 '" + ContentTest::sourceDir() + "/scripts/make-demo-content' '" + folder.path()
        + "/server' --asanas 6,46 --programs 11 --langs de --image-tool '" ZELVO_TEST_DEMO_IMAGE "' > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);

    auto expected = expectedFiles(catalogue, { "6", "46" }, { 11 }, { "de" }, false);
    for (auto const& file : expected) {
        auto size = FileSystem::fileSize(folder.path() + "/server/" + file);
        EXPECT_TRUE(size && *size > 0) << file;
    }
    EXPECT_FALSE(FileSystem::exists(folder.path() + "/server/iphone_voice/en")) << "only the languages asked for";

    // A second run keeps what is there.
    auto photo = folder.path() + "/server/ipad_image/photo_6.jpg";
    FileSystem::writeFileAtomically(photo, std::string_view("kept"));
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(FileSystem::readText(photo), "kept");
}

TEST(DemoContent, GeneratedFolderHoldsTheWholeCatalogue)
{
    char const* configured = std::getenv("ZELVO_DEMO_CONTENT_DIR");
    std::string folder = configured ? configured : ContentTest::sourceDir() + "/demo-content";
    if (!FileSystem::isDirectory(folder + "/ipad_image"))
        GTEST_SKIP() << "no demo content in " << folder << " (run scripts/make-demo-content)";
    auto catalogue = loadCatalogue();
    auto expected = expectedFiles(catalogue, {}, {}, { "en", "ru", "de", "es", "it", "fr" }, true);
    EXPECT_GT(expected.size(), 1000u);
    size_t missing = 0;
    for (auto const& file : expected) {
        if (!FileSystem::isFile(folder + "/" + file) && ++missing <= 10)
            ADD_FAILURE() << "missing " << file;
    }
    EXPECT_EQ(missing, 0u);
}
