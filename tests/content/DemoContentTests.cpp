// The demo content generator lays out every catalogue file where the content paths look for it; its
// music is music and its breathing videos are one breath of a guide at each exercise's pace, as the
// application's own media layer reads them.
#include "ContentTestSupport.h"

#include <CatalogueSource.h>
#include <foundation/FileSystem.h>
#include <foundation/RunLoop.h>
#include <media/AudioPlayer.h>
#include <media/Backend.h>
#include <media/GStreamerBackend.h>
#include <media/MoviePlayer.h>

#include <support/GStreamerFixtures.h>

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <sstream>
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

// One generator run for the part of the catalogue the tests below look at: an ordinary asana, two
// breathing exercises of different paces, and a program that brings its music.
class DemoContentPart : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!haveTools())
            return;
        s_folder = new ContentTest::TemporaryFolder;
        s_generated = std::system(command().c_str()) == 0;
    }
    static void TearDownTestSuite()
    {
        delete s_folder;
        s_folder = nullptr;
    }
    void SetUp() override
    {
        if (!haveTools())
            GTEST_SKIP() << "python3, espeak-ng or gst-launch-1.0 is missing";
        ASSERT_TRUE(s_generated) << command();
    }

    static std::string command()
    {
        return "python3 '" + ContentTest::sourceDir() + "/scripts/make-demo-content' '" + server()
            + "' --asanas 6,46,48 --programs 11 --langs de --image-tool '" ZELVO_TEST_DEMO_IMAGE "' --music-tool '" ZELVO_TEST_DEMO_MUSIC
              "' --breathing-tool '" ZELVO_TEST_DEMO_BREATHING "' --voice-tool '" ZELVO_TEST_DEMO_VOICE "' > /dev/null";
    }
    static std::string server() { return s_folder->path() + "/server"; }

    static inline ContentTest::TemporaryFolder* s_folder = nullptr;
    static inline bool s_generated = false;
};

TEST_F(DemoContentPart, GeneratorWritesEveryFileOfItsPart)
{
    auto catalogue = loadCatalogue();
    auto expected = expectedFiles(catalogue, { "6", "46", "48" }, { 11 }, { "de" }, false);
    for (auto const& file : expected) {
        auto size = FileSystem::fileSize(server() + "/" + file);
        EXPECT_TRUE(size && *size > 0) << file;
    }
    EXPECT_FALSE(FileSystem::exists(server() + "/iphone_voice/en")) << "only the languages asked for";

    // A second run keeps what is there.
    auto photo = server() + "/ipad_image/photo_6.jpg";
    FileSystem::writeFileAtomically(photo, std::string_view("kept"));
    ASSERT_EQ(std::system(command().c_str()), 0);
    EXPECT_EQ(FileSystem::readText(photo), "kept");
}

// The voices are spoken many to a process, yet each is what espeak-ng's own command and GStreamer's
// make of its text alone: the synthesizer carries state from one text to the next, which would
// change every voice after the first of a batch.
TEST_F(DemoContentPart, EachVoiceIsTheSameAsSpokenAlone)
{
    auto catalogue = loadCatalogue();
    auto asana = std::find_if(catalogue.asanas.begin(), catalogue.asanas.end(), [](auto const& a) { return a.identifier == "48"; });
    ASSERT_NE(asana, catalogue.asanas.end());
    // The generator speaks a text's line breaks as spaces.
    auto oneLine = [](std::string const& text) {
        std::string line;
        std::istringstream words(text);
        for (std::string word; words >> word;)
            line += (line.empty() ? "" : " ") + word;
        return line;
    };
    struct Case {
        std::string file;
        std::string text;
    };
    // Asana 48's voices come after those of asanas 6 and 46 in the same batch.
    for (auto const& c : { Case { "asana_english_48.mp3", oneLine(asana->name.at("de")) }, Case { "asana_voice_48.mp3", oneLine(asana->info.at("de")) } }) {
        SCOPED_TRACE(c.file);
        std::string wav = s_folder->path() + "/alone.wav", mp3 = s_folder->path() + "/alone.mp3";
        std::string quoted;
        for (char ch : c.text)
            quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
        std::string command = "espeak-ng -v de -s 150 -w '" + wav + "' '" + quoted + "' && gst-launch-1.0 -q filesrc location='" + wav
            + "' ! wavparse ! audioconvert ! audioresample ! audio/x-raw,rate=44100 ! lamemp3enc target=bitrate bitrate=64 cbr=true"
              " encoding-engine-quality=fast ! id3v2mux ! filesink location='"
            + mp3 + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        auto alone = FileSystem::readText(mp3);
        auto batched = FileSystem::readText(server() + "/iphone_voice/de/" + c.file);
        ASSERT_TRUE(alone && batched);
        EXPECT_GT(batched->size(), 1000u);
        EXPECT_TRUE(*alone == *batched) << "sizes " << alone->size() << " and " << batched->size();
    }
}

TEST_F(DemoContentPart, FolderOfAnOlderGeneratorIsMadeAgain)
{
    auto stampPath = server() + "/.generator-stamp";
    auto stamp = FileSystem::readText(stampPath).value_or("");
    ASSERT_FALSE(stamp.empty()) << "a run leaves its generator's stamp";

    // As an older generator left the folder: its own picture of this part, one of another part of the
    // catalogue, the first set's mark, and a file the generator never makes.
    auto photo = server() + "/ipad_image/photo_6.jpg";
    auto otherPart = server() + "/ipad_image/photo_1.jpg";
    auto foreign = server() + "/ipad_image/notes.txt";
    for (auto const& [path, text] : { std::pair { photo, "old" }, std::pair { otherPart, "old" }, std::pair { foreign, "mine" },
             std::pair { server() + "/.first-set", "" }, std::pair { stampPath, "0123456789abcdef0123\n" } })
        ASSERT_TRUE(FileSystem::writeFileAtomically(path, std::string_view(text))) << path;

    ASSERT_EQ(std::system(command().c_str()), 0);
    EXPECT_EQ(FileSystem::readText(stampPath).value_or(""), stamp);
    auto remade = FileSystem::readText(photo).value_or("");
    EXPECT_TRUE(remade.starts_with("\xFF\xD8")) << "the picture is drawn again";
    EXPECT_FALSE(FileSystem::exists(otherPart)) << "what the older generator made outside this part goes too";
    EXPECT_FALSE(FileSystem::exists(server() + "/.first-set"));
    EXPECT_EQ(FileSystem::readText(foreign).value_or(""), "mine");
}

// A generated folder (the first run's content, or the whole catalogue in more languages) holds
// every file of every asana, program and track, with the voices of each language it was made for.
// Run on the folder ZELVO_DEMO_CONTENT_DIR names (ctest gives it the first run's content).
TEST(DemoContent, GeneratedFolderHoldsTheWholeCatalogue)
{
    char const* configured = std::getenv("ZELVO_DEMO_CONTENT_DIR");
    if (!configured || !*configured)
        GTEST_SKIP() << "ZELVO_DEMO_CONTENT_DIR names no folder of demo content";
    std::string folder = configured;
    std::vector<std::string> languages;
    for (auto const& language : { "en", "ru", "de", "es", "it", "fr" }) {
        if (FileSystem::isDirectory(folder + "/iphone_voice/" + language))
            languages.push_back(language);
    }
    ASSERT_FALSE(languages.empty() || languages.front() != "en") << "English voices in " << folder;
    auto catalogue = loadCatalogue();
    auto expected = expectedFiles(catalogue, {}, {}, languages, true);
    EXPECT_GT(expected.size(), 500u);
    size_t missing = 0;
    for (auto const& file : expected) {
        if (!FileSystem::isFile(folder + "/" + file) && ++missing <= 10)
            ADD_FAILURE() << "missing " << file;
    }
    EXPECT_EQ(missing, 0u);
}

namespace {

// A 16-bit PCM WAV as one mono signal (the channels averaged).
struct Sound {
    int rate = 0;
    int channels = 0;
    std::vector<float> mono;
};

std::optional<Sound> readWave(std::string const& path)
{
    auto bytes = FileSystem::readText(path);
    if (!bytes || bytes->size() < 44 || bytes->compare(0, 4, "RIFF") != 0 || bytes->compare(8, 4, "WAVE") != 0)
        return std::nullopt;
    auto const* data = reinterpret_cast<unsigned char const*>(bytes->data());
    auto u16 = [&](size_t at) { return unsigned(data[at] | data[at + 1] << 8); };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    Sound sound;
    size_t at = 12;
    while (at + 8 <= bytes->size()) {
        size_t size = u32(at + 4);
        if (bytes->compare(at, 4, "fmt ") == 0) {
            if (u16(at + 8) != 1 || u16(at + 22) != 16)
                return std::nullopt;
            sound.channels = int(u16(at + 10));
            sound.rate = int(u32(at + 12));
        } else if (bytes->compare(at, 4, "data") == 0 && sound.channels > 0) {
            size_t frames = std::min(size, bytes->size() - at - 8) / (2 * size_t(sound.channels));
            for (size_t i = 0; i < frames; ++i) {
                float sum = 0;
                for (int c = 0; c < sound.channels; ++c)
                    sum += float(int16_t(u16(at + 8 + (i * size_t(sound.channels) + size_t(c)) * 2))) / 32768.0f;
                sound.mono.push_back(sum / float(sound.channels));
            }
            return sound;
        }
        at += 8 + size + (size & 1);
    }
    return std::nullopt;
}

// What a listener would notice, measured over windows of the sound: how many pitch classes sound
// together, how many different leading chords there are, and how much the loudness moves.
struct Character {
    size_t medianVoices = 0;
    size_t distinctChords = 0;
    double loudnessRange = 1;
};

Character characterOf(Sound const& sound)
{
    // Quarter rate is plenty for notes up to the sixth octave and keeps the analysis quick.
    std::vector<float> signal;
    for (size_t i = 0; i + 4 <= sound.mono.size(); i += 4)
        signal.push_back(0.25f * (sound.mono[i] + sound.mono[i + 1] + sound.mono[i + 2] + sound.mono[i + 3]));
    double rate = sound.rate / 4.0;
    size_t window = size_t(2 * rate);
    std::vector<size_t> voices;
    std::set<std::vector<int>> chords;
    for (size_t start = size_t(rate); start + window <= signal.size() - size_t(rate); start += window) {
        std::array<double, 12> classes {};
        for (int midi = 40; midi <= 88; ++midi) {
            double frequency = 440.0 * std::pow(2.0, (midi - 69) / 12.0);
            double coefficient = 2 * std::cos(2 * M_PI * frequency / rate);
            double previous = 0, older = 0;
            for (size_t i = start; i < start + window; ++i) {
                double value = signal[i] + coefficient * previous - older;
                older = previous;
                previous = value;
            }
            classes[size_t(midi % 12)] += previous * previous + older * older - coefficient * previous * older;
        }
        double strongest = *std::max_element(classes.begin(), classes.end());
        // Within 12 dB of the strongest class counts as sounding.
        voices.push_back(size_t(std::count_if(classes.begin(), classes.end(), [&](double p) { return p > strongest / 16; })));
        std::vector<int> order(12);
        for (int i = 0; i < 12; ++i)
            order[size_t(i)] = i;
        std::sort(order.begin(), order.end(), [&](int a, int b) { return classes[size_t(a)] > classes[size_t(b)]; });
        std::vector<int> chord(order.begin(), order.begin() + 3);
        std::sort(chord.begin(), chord.end());
        chords.insert(chord);
    }
    std::vector<double> loudness;
    for (size_t start = size_t(rate); start + size_t(rate) <= signal.size() - size_t(rate); start += size_t(rate)) {
        double sum = 0;
        for (size_t i = start; i < start + size_t(rate); ++i)
            sum += double(signal[i]) * signal[i];
        loudness.push_back(std::sqrt(sum / rate));
    }
    Character character;
    if (!voices.empty()) {
        std::nth_element(voices.begin(), voices.begin() + long(voices.size() / 2), voices.end());
        character.medianVoices = voices[voices.size() / 2];
    }
    character.distinctChords = chords.size();
    auto [quietest, loudest] = std::minmax_element(loudness.begin(), loudness.end());
    if (!loudness.empty() && *quietest > 0)
        character.loudnessRange = *loudest / *quietest;
    return character;
}

std::optional<Sound> compose(ContentTest::TemporaryFolder const& folder, std::string const& kind, std::string const& name,
    int seconds)
{
    std::string path = folder.path() + "/" + name + ".wav";
    std::string command = "'" ZELVO_TEST_DEMO_MUSIC "' " + kind + " '" + name + "' " + std::to_string(seconds) + " '" + path + "'";
    if (std::system(command.c_str()) != 0)
        return std::nullopt;
    return readWave(path);
}

}

TEST(DemoMusic, PiecesAndDronesAreMusicNotASteadyTone)
{
    ContentTest::TemporaryFolder folder;
    struct Case {
        char const* kind;
        char const* name;
        int seconds;
        size_t voices;
        size_t chords;
        double loudnessRange;
    };
    // A piece moves through chords; a drone holds one but breathes in loudness.
    for (auto const& c : { Case { "piece", "morning_light.mp3", 48, 3, 3, 1.2 }, Case { "piece", "sunrise_song.mp3", 48, 3, 3, 1.2 },
             Case { "drone", "relax_1.mp3", 30, 2, 1, 1.3 }, Case { "drone", "relax_2.mp3", 30, 2, 1, 1.3 } }) {
        SCOPED_TRACE(c.name);
        auto sound = compose(folder, c.kind, c.name, c.seconds);
        ASSERT_TRUE(sound);
        EXPECT_EQ(sound->rate, 44100);
        EXPECT_EQ(sound->channels, 2);
        // Exactly as long as asked: a relax pose lasts as long as its track.
        EXPECT_EQ(sound->mono.size(), size_t(c.seconds) * 44100);
        auto character = characterOf(*sound);
        EXPECT_GE(character.medianVoices, c.voices);
        EXPECT_GE(character.distinctChords, c.chords);
        EXPECT_GE(character.loudnessRange, c.loudnessRange);
    }

    // What the demo music used to be fails every measure: one steady sine.
    Sound tone { 44100, 1, std::vector<float>(20 * 44100) };
    for (size_t i = 0; i < tone.mono.size(); ++i)
        tone.mono[i] = float(0.3 * std::sin(2 * M_PI * 330.0 * double(i) / 44100));
    auto steady = characterOf(tone);
    EXPECT_EQ(steady.medianVoices, 1u);
    EXPECT_EQ(steady.distinctChords, 1u);
    EXPECT_LT(steady.loudnessRange, 1.05);
}

TEST(DemoMusic, TheNameDecidesThePiece)
{
    ContentTest::TemporaryFolder first, second;
    auto read = [](ContentTest::TemporaryFolder const& folder, char const* name) {
        return FileSystem::readText(folder.path() + "/" + name + ".wav").value_or("");
    };
    ASSERT_TRUE(compose(first, "piece", "river_flow.mp3", 8));
    ASSERT_TRUE(compose(second, "piece", "river_flow.mp3", 8));
    ASSERT_TRUE(compose(second, "piece", "night_calm.mp3", 8));
    EXPECT_EQ(read(first, "river_flow.mp3"), read(second, "river_flow.mp3"));
    EXPECT_NE(read(second, "river_flow.mp3"), read(second, "night_calm.mp3"));
}

namespace {

class DemoMedia : public DemoContentPart {
protected:
    void SetUp() override
    {
        DemoContentPart::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        if (!::Media::GStreamerBackend::isAvailable() || !::Media::GStreamerBackend::hasElement("avdec_h264"))
            GTEST_SKIP() << "GStreamer cannot decode the videos here";
        setenv("ZELVO_AUDIO_SINK", "null", 1);
        Foundation::RunLoop::resetMain();
        ::Media::Backend::install(std::make_shared<::Media::GStreamerBackend>());
    }
    void TearDown() override
    {
        ::Media::Backend::install(nullptr);
        Foundation::RunLoop::resetMain();
        unsetenv("ZELVO_AUDIO_SINK");
    }
};

// The pictures of a video file, counted by decoding it to its end.
int framesOf(std::string const& path)
{
    std::string description = "filesrc location=\"" + path + "\" ! qtdemux name=demux demux.video_0 ! avdec_h264 ! fakesink name=sink signal-handoffs=true";
    GstElement* pipeline = gst_parse_launch(description.c_str(), nullptr);
    if (!pipeline)
        return -1;
    int frames = 0;
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    g_signal_connect(sink, "handoff", G_CALLBACK(+[](GstElement*, GstBuffer*, GstPad*, gpointer count) { ++*static_cast<int*>(count); }), &frames);
    gst_object_unref(sink);
    bool ended = TestSupport::playToEnd(pipeline);
    gst_object_unref(pipeline);
    return ended ? frames : -1;
}

// How wide the guide's disc is: the run of plainly lilac-to-plum pixels on the row through its centre.
int discWidth(::Media::VideoFrame const& frame)
{
    uint8_t const* row = frame.row(int(frame.height * 0.4));
    int width = 0;
    for (int x = 0; x < frame.width; ++x) {
        int blue = row[x * 4], green = row[x * 4 + 1];
        width += blue - green > 35 ? 1 : 0;
    }
    return width;
}

}

TEST_F(DemoMedia, BreathingVideoIsOneBreathThatGrowsAndShrinks)
{
    // 72 s of 12 breaths and 30 s of 30 breaths in the catalogue.
    for (auto [name, breath] : { std::pair { "breathing_46.mp4", 6 }, std::pair { "breathing_48.mp4", 1 } }) {
        SCOPED_TRACE(name);
        std::string path = server() + "/ipad_video/" + name;
        // The program editor takes a breath's length from the audio player, rounded up.
        auto sound = ::Media::AudioPlayer::create(path);
        ASSERT_TRUE(sound) << "the editor could not read the breath's length";
        EXPECT_EQ(std::ceil(sound->duration()), breath);
        EXPECT_GT(sound->duration(), breath - 0.05);

        auto movie = ::Media::MoviePlayer::create(path);
        ASSERT_TRUE(movie);
        EXPECT_NEAR(movie->duration(), breath, 0.01);
        EXPECT_GT(movie->naturalHeight(), movie->naturalWidth()) << "portrait, as the pose picture it stands in for";
        EXPECT_EQ(framesOf(path), breath * 25);

        // Smallest at the start and the end (it loops), largest where the inhale turns into the exhale.
        auto start = movie->thumbnailImageAtTime(0);
        auto full = movie->thumbnailImageAtTime(breath * (breath >= 3 ? 0.4 : 0.5));
        auto end = movie->thumbnailImageAtTime(breath - 0.04);
        ASSERT_TRUE(start && full && end);
        EXPECT_GT(discWidth(*full), discWidth(*start) * 18 / 10);
        EXPECT_LT(discWidth(*end), discWidth(*full) * 7 / 10);
        EXPECT_NEAR(discWidth(*end), discWidth(*start), discWidth(*full) / 10);
    }
}

TEST_F(DemoMedia, ProgramMusicIsAPieceOfItsFullLength)
{
    // Program 11 plays the "Night Calm" playlist.
    auto music = ::Media::AudioPlayer::create(server() + "/music/night_calm.mp3");
    ASSERT_TRUE(music);
    EXPECT_GE(music->duration(), 48);
    EXPECT_LT(music->duration(), 48.5);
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
    auto frame = [&film = film](size_t index) { return film.substr(index * Frame, Frame); };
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
