// The demo content generator lays out every catalogue file where the content paths look for it.
#include "ContentTestSupport.h"

#include <CatalogueSource.h>
#include <foundation/FileSystem.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <sys/wait.h>
#include <utility>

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

namespace {

// Runs the picture tool and returns what it wrote to standard output and its exit status.
std::pair<std::string, int> runTool(std::string const& arguments)
{
    std::string command = "'" ZELVO_TEST_DEMO_IMAGE "' --catalogue '" + ContentTest::catalogueDir() + "' " + arguments
        + " 2> /dev/null";
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return { {}, -1 };
    char buffer[65536];
    size_t read;
    while ((read = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, read);
    int status = pclose(pipe);
    return { output, WIFEXITED(status) ? WEXITSTATUS(status) : -1 };
}

}

TEST(DemoContent, AsanaFilmMovesIntoThePoseAndBack)
{
    constexpr int Width = 32, Height = 24, Rate = 15;
    constexpr size_t Frame = Width * Height * 4;
    auto [film, status] = runTool("--frames 32 " + std::to_string(Width) + " " + std::to_string(Height) + " " + std::to_string(Rate));
    ASSERT_EQ(status, 0);
    ASSERT_EQ(film.size() % Frame, 0u) << "whole frames only";
    size_t frames = film.size() / Frame;
    EXPECT_GE(frames, size_t(3 * Rate)) << "a few seconds";
    EXPECT_LE(frames, size_t(10 * Rate));
    auto frame = [&](size_t index) { return film.substr(index * Frame, Frame); };
    EXPECT_TRUE(frame(0) == frame(frames - 1)) << "it ends where it started";
    EXPECT_FALSE(frame(0) == frame(frames / 2)) << "the figure moved";

    struct Refused {
        char const* why;
        char const* arguments;
    };
    Refused const refused[] = {
        { "unknown asana", "--frames 999 32 24 15" },
        { "no size", "--frames 32 0 24 15" },
        { "no frame rate", "--frames 32 32 24 0" },
    };
    for (auto const& [why, arguments] : refused) {
        auto [output, failed] = runTool(arguments);
        EXPECT_EQ(failed, 1) << why;
        EXPECT_TRUE(output.empty()) << why;
    }
}

TEST(DemoContent, PicturesOfUnknownAsanasAreRefusedAndTheOthersWritten)
{
    ContentTest::TemporaryFolder folder;
    std::string listing = folder.path() + "/listing.txt";
    std::string good = folder.path() + "/photo_5.png", muscles = folder.path() + "/muscle_5.jpg",
                tile = folder.path() + "/program.png", bad = folder.path() + "/photo_999.png",
                badTile = folder.path() + "/article.png";
    FileSystem::writeFileAtomically(listing,
        good + "\t64\t96\tphoto:5\n" + bad + "\t64\t96\tphoto:999\n" + muscles + "\t64\t96\tmuscles:5\n" + tile
            + "\t60\t60\tposes:1,32,110\tD1495B\n" + badTile + "\t60\t60\tposes:1,999\tD1495B\n");
    auto [output, status] = runTool("'" + listing + "'");
    EXPECT_EQ(status, 1);
    for (auto const& written : { good, muscles, tile }) {
        auto size = FileSystem::fileSize(written);
        EXPECT_TRUE(size && *size > 0) << written;
    }
    EXPECT_FALSE(FileSystem::exists(bad));
    EXPECT_FALSE(FileSystem::exists(badTile));
}
