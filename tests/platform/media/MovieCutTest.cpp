// Cutting a part of a film with GStreamer: small films made here, cut, and read back.
#include "MediaTestSupport.h"

#include <media/FilmHeader.h>
#include <media/GStreamerBackend.h>
#include <media/MediaInfo.h>
#include <media/MovieCut.h>
#include <media/MovieTrimController.h>
#include <media/MoviePlayer.h>

#include <foundation/NotificationCenter.h>
#include <foundation/Paths.h>
#include <foundation/RunLoop.h>
#include <ui/Application.h>
#include <ui/NavigationController.h>

#include <support/GStreamerFixtures.h>

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace Media;

namespace {

class MovieCutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (auto missing = TestSupport::gstreamerMissing({ "videotestsrc", "audiotestsrc", "x264enc", "avenc_aac", "mp4mux", "qtdemux", "decodebin", "avdec_h264" }))
            GTEST_SKIP() << *missing;
        Foundation::RunLoop::resetMain();
        Backend::install(std::make_shared<GStreamerBackend>());
        previousLogHandler = g_log_set_default_handler(countCritical, &criticals);
    }
    void TearDown() override
    {
        // A CRITICAL is a call GStreamer refused: no cut, made or refused, may cause one.
        g_log_set_default_handler(previousLogHandler, nullptr);
        EXPECT_EQ(criticals.load(), 0);
        Backend::install(nullptr);
        Foundation::RunLoop::resetMain();
        Foundation::NotificationCenter::defaultCenter().removeAllObservers();
    }

    // Three seconds at 30 frames a second with a key frame each second, and a tone unless `silent`;
    // `bFrames` reorders pictures as cameras do. `toneFrom` starts the tone that many seconds late.
    std::string makeFilm(std::string const& name, int bFrames = 0, bool silent = false, double toneFrom = 0)
    {
        std::string path = folder.file(name);
        std::string video = "videotestsrc num-buffers=90 ! video/x-raw,width=160,height=120,framerate=30/1 ! x264enc key-int-max=30 bframes="
            + std::to_string(bFrames) + " ! queue ! mp4mux name=mux ! filesink location=\"" + path + "\"";
        std::string audio = silent ? ""
                                   : " audiotestsrc num-buffers=130 timestamp-offset=" + std::to_string(std::llround(toneFrom * 1e9))
                + " ! audio/x-raw,rate=44100 ! audioconvert ! avenc_aac ! queue ! mux.";
        return TestSupport::runPipeline(video + audio) ? path : std::string();
    }

    MovieCutOutcome cut(std::string const& source, std::string const& destination, double start, double end, std::vector<double>* progress = nullptr)
    {
        std::atomic<bool> cancelled { false };
        return cutMovieWithGStreamer({ source, destination, start, end }, [progress](double done) {
            if (progress)
                progress->push_back(done);
        }, cancelled);
    }

    static void countCritical(gchar const* domain, GLogLevelFlags level, gchar const* message, gpointer data)
    {
        g_log_default_handler(domain, level, message, nullptr);
        if (level & G_LOG_LEVEL_CRITICAL)
            ++*static_cast<std::atomic<int>*>(data);
    }

    MediaTest::TemporaryFolder folder;
    std::atomic<int> criticals { 0 };
    GLogFunc previousLogHandler { nullptr };
};

// The part kept is as long as asked; a start on a key frame (the film's own start among them) copies
// the streams, any other start encodes the part again; either way the result plays from a picture.
TEST_F(MovieCutTest, KeptPartHasTheLengthAskedFor)
{
    std::string plain = makeFilm("plain.mp4");
    std::string reordered = makeFilm("reordered.mp4", 2);
    std::string mute = makeFilm("mute.mp4", 0, true);
    std::string lateTone = makeFilm("late-tone.mp4", 0, false, 1.0);
    ASSERT_FALSE(plain.empty() || reordered.empty() || mute.empty() || lateTone.empty());
    struct Case {
        char const* what;
        std::string const& source;
        double start;
        double end;
        bool copied;
        bool audio;
    };
    Case const cases[] = {
        { "the end cut off", plain, 0, 2.0, true, true },
        { "from a key frame", plain, 1.0, 2.5, true, true },
        { "from between key frames", plain, 0.5, 2.0, false, true },
        { "to the very end", plain, 2.0, 3.0, true, true },
        { "reordered pictures from a key frame", reordered, 1.0, 2.0, true, true },
        { "reordered pictures between key frames", reordered, 1.4, 2.6, false, true },
        { "without sound", mute, 0.7, 1.7, false, false },
        // The sound's first second is a gap, which the part keeps.
        { "sound starting late, from the start", lateTone, 0, 2.0, true, true },
        { "sound starting late, between key frames", lateTone, 0.5, 2.0, false, true },
    };
    int index = 0;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        std::string out = folder.file("cut-" + std::to_string(index++) + ".mp4");
        std::vector<double> progress;
        auto outcome = cut(c.source, out, c.start, c.end, &progress);
        ASSERT_FALSE(outcome.failure);
        EXPECT_EQ(outcome.copied, c.copied);
        EXPECT_FALSE(std::filesystem::exists(out + ".partial"));
        auto info = MediaInfo::of(out);
        ASSERT_TRUE(info);
        EXPECT_TRUE(info->hasVideo);
        EXPECT_EQ(info->hasAudio, c.audio);
        EXPECT_NEAR(info->duration, c.end - c.start, 0.1);
        EXPECT_EQ(info->width, 160);
        ASSERT_FALSE(progress.empty());
        EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
        EXPECT_GE(progress.back(), 0.8);
        auto player = MoviePlayer::create(out);
        ASSERT_TRUE(player);
        EXPECT_TRUE(player->currentFrame() || Foundation::RunLoop::main().runUntil([&] { return player->currentFrame() != nullptr; }, 30));
    }
}

// A film whose picture starts long after its sound (a picture track too short for the MP4 demuxer,
// which skips it as a preview) keeps its picture: its pictures are made, and a part cut of it holds
// both tracks, read back by the film's probe. Only such a film is read with its header mended.
TEST_F(MovieCutTest, AFilmWhosePictureStartsLateKeepsItsPicture)
{
    std::string late = folder.file("late.mp4");
    ASSERT_TRUE(TestSupport::makeLatePictureFilm(late));
    std::string plain = makeFilm("plain.mp4");
    ASSERT_FALSE(plain.empty());
    EXPECT_FALSE(filmHeaderMend(plain)) << "an ordinary film is read as it is";
    EXPECT_FALSE(filmHeaderMend(folder.write("sound.m4a", std::string(64, 's'))));
    ASSERT_TRUE(filmHeaderMend(late));

    auto& backend = Backend::current();
    auto probed = backend.probeFilm(late);
    ASSERT_TRUE(probed.holdsFilm());
    EXPECT_NEAR(probed.info.duration, 30, 0.1);
    EXPECT_TRUE(probed.info.hasAudio);
    ASSERT_TRUE(probed.info.headerMend);
    EXPECT_EQ(probed.info.headerMend->offset, filmHeaderMend(late)->offset);

    // Read as the probe says: before its picture starts the film shows its first picture; within it,
    // the picture of the time.
    std::atomic<bool> going { false };
    for (double at : { 0.0, 26.0 }) {
        SCOPED_TRACE(at);
        auto frame = backend.mendedMovieFrame(late, at, 0, going, *probed.info.headerMend);
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->width, 160);
        EXPECT_EQ(frame->height, 120);
    }

    struct Case {
        char const* what;
        double start;
        double end;
    };
    Case const cases[] = {
        { "the sound before the picture and the picture", 20, 30 },
        { "from a key frame of the picture", 25, 28 },
        { "from between key frames", 25.5, 28 },
        { "the whole film", 0, 30 },
    };
    int index = 0;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        std::string out = folder.file("late-cut-" + std::to_string(index++) + ".mp4");
        auto outcome = cut(late, out, c.start, c.end);
        ASSERT_FALSE(outcome.failure);
        auto part = backend.probeFilm(out);
        ASSERT_TRUE(part.holdsFilm()) << "the part keeps its picture";
        EXPECT_TRUE(part.info.hasAudio);
        EXPECT_NEAR(part.info.duration, c.end - c.start, 0.2);
        EXPECT_EQ(part.info.width, 160);
        double at = std::max(0.0, 26 - c.start);
        auto const& mend = part.info.headerMend;
        EXPECT_TRUE(mend ? backend.mendedMovieFrame(out, at, 0, going, *mend) : backend.movieFrame(out, at, 0, going)) << "its picture decodes";
    }
}

// An ISO box: its size, type and content.
std::string isoBox(std::string const& type, std::string const& content)
{
    uint32_t size = uint32_t(8 + content.size());
    std::string box { char(size >> 24), char(size >> 16), char(size >> 8), char(size) };
    return box + type + content;
}

std::string bigEndian(uint64_t value, int bytes)
{
    std::string out;
    for (int i = bytes - 1; i >= 0; --i)
        out += char(uint8_t(value >> (8 * i)));
    return out;
}

// A "mvhd" or "mdhd" box of the version: its time scale and duration, the rest zeros.
std::string timedBox(char const* type, int version, uint32_t scale, uint64_t duration, size_t trailing)
{
    std::string content = std::string(1, char(version)) + std::string(3, '\0');
    content += std::string(version == 1 ? 16 : 8, '\0') + bigEndian(scale, 4) + bigEndian(duration, version == 1 ? 8 : 4);
    return isoBox(type, content + std::string(trailing, '\0'));
}

// The header is read bounds-checked and mended only where the MP4 demuxer's own test skips the first
// picture track with samples: shorter than a fifth of a film not written in fragments. The mend gives
// the track the film's length in its own time scale, in its length field's own width.
TEST(FilmHeaderMend, OnlyAPictureTrackTheDemuxerSkipsIsMended)
{
    MediaTest::TemporaryFolder folder;
    struct Track {
        char const* handler;
        int version;
        uint32_t scale;
        uint64_t duration;
        uint32_t samples;
    };
    auto track = [](Track const& t) {
        std::string handler = isoBox("hdlr", std::string(8, '\0') + t.handler + std::string(12, '\0'));
        std::string sizes = isoBox("stsz", std::string(8, '\0') + bigEndian(t.samples, 4));
        std::string media = timedBox("mdhd", t.version, t.scale, t.duration, 4);
        return isoBox("trak", isoBox("mdia", media + handler + isoBox("minf", isoBox("stbl", sizes))));
    };
    // A film of 30 s (time scale 1000) and its tracks, after a first box of 24 bytes.
    auto film = [&](std::string const& name, std::vector<Track> const& tracks, std::string const& more = {}) {
        std::string movie = timedBox("mvhd", 0, 1000, 30000, 80) + more;
        for (auto const& t : tracks)
            movie += track(t);
        return folder.write(name, isoBox("ftyp", std::string(16, 'f')) + isoBox("moov", movie));
    };
    Track sound { "soun", 0, 44100, 30 * 44100, 1292 };
    // Where the first track's media header's content begins: after the first box, the moov's header,
    // the film's header and the headers of the track, its media and its media header.
    uint64_t field = 24 + 8 + 108 + 8 + 8 + 8;
    struct Case {
        char const* what;
        std::string path;
        std::optional<std::string> bytes;
    };
    Case const cases[] = {
        { "5 s of picture in 30 s", film("short.mp4", { { "vide", 0, 1500, 7500, 75 }, sound }), bigEndian(45000, 4) },
        { "a 64-bit length field", film("wide.mp4", { { "vide", 1, 1000, 5000, 5 } }), bigEndian(30000, 8) },
        { "a fifth of the film", film("fifth.mp4", { { "vide", 0, 1000, 6000, 5 } }), std::nullopt },
        { "a picture track without samples", film("empty.mp4", { { "vide", 0, 1000, 5000, 0 } }), std::nullopt },
        { "a sound alone", film("sound.mp4", { sound }), std::nullopt },
        { "a film in fragments", film("fragments.mp4", { { "vide", 0, 1000, 5000, 5 } }, isoBox("mvex", "")), std::nullopt },
        { "a length the demuxer takes as unknown", film("unknown.mp4", { { "vide", 0, 1000, 0x7fffffff, 5 } }), std::nullopt },
        { "no file", folder.file("missing.mp4"), std::nullopt },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        auto mend = filmHeaderMend(c.path);
        ASSERT_EQ(mend.has_value(), c.bytes.has_value());
        if (mend) {
            EXPECT_EQ(mend->offset, field + (mend->bytes.size() == 8 ? 24 : 16));
            EXPECT_EQ(mend->bytes, *c.bytes);
        }
    }

    // A header cut short anywhere, the file or its boxes within a whole "moov", is read without
    // reading past it; none of it holds a whole track to mend.
    std::string movie = timedBox("mvhd", 0, 1000, 30000, 80) + track({ "vide", 1, 1000, 5000, 5 });
    std::string start = isoBox("ftyp", std::string(16, 'f'));
    for (size_t length = 0; length < movie.size(); ++length) {
        SCOPED_TRACE(length);
        std::string whole = start + isoBox("moov", movie);
        EXPECT_FALSE(filmHeaderMend(folder.write("cut.mp4", whole.substr(0, start.size() + 8 + length))));
        EXPECT_FALSE(filmHeaderMend(folder.write("short.mp4", start + isoBox("moov", movie.substr(0, length)))));
    }
}

// What cannot be cut says why and leaves nothing behind.
TEST_F(MovieCutTest, RefusalsLeaveNoFile)
{
    std::string film = makeFilm("film.mp4");
    ASSERT_FALSE(film.empty());
    std::string text = folder.write("notes.mp4", std::string(4096, 'x'));
    std::string cutOff = folder.file("cut-off.mp4");
    std::filesystem::copy_file(film, cutOff);
    std::filesystem::resize_file(cutOff, std::filesystem::file_size(film) / 2);
    // A film of the fuzzer's whose times put nothing in the part kept from its start.
    std::string nothingKept = folder.file("nothing-kept.mp4");
    {
        char const* source = std::getenv("ZELVO_SOURCE_DIR");
        ASSERT_TRUE(source);
        std::ifstream in(std::string(source) + "/fuzz/media/corpus/crash-muxer-finished-with-nothing-kept", std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_GT(bytes.size(), 1u);
        std::ofstream(nothingKept, std::ios::binary).write(bytes.data() + 1, std::streamsize(bytes.size() - 1));
    }
    struct Case {
        char const* what;
        std::string source;
        std::string destination;
        double start;
        double end;
        bool cancel;
        MovieCutFailure failure;
    };
    Case const cases[] = {
        { "not a film", text, folder.file("a.mp4"), 0, 1, false, MovieCutFailure::Unreadable },
        { "a missing film", folder.file("missing.mp4"), folder.file("b.mp4"), 0, 1, false, MovieCutFailure::Unreadable },
        { "a film cut off before its index", cutOff, folder.file("g.mp4"), 0.5, 2, false, MovieCutFailure::Unreadable },
        { "an empty part", film, folder.file("c.mp4"), 2, 2, false, MovieCutFailure::Unreadable },
        { "times that are not numbers", film, folder.file("d.mp4"), std::nan(""), 2, false, MovieCutFailure::Unreadable },
        { "a folder that is not there", film, folder.file("nowhere/e.mp4"), 0.5, 2, false, MovieCutFailure::NotWritten },
        { "cancelled", film, folder.file("f.mp4"), 0.5, 2, true, MovieCutFailure::Cancelled },
        { "a part after the film's end", film, folder.file("h.mp4"), 5, 6, false, MovieCutFailure::Unreadable },
        { "a film whose times put nothing in the part", nothingKept, folder.file("i.mp4"), 0, 1, false, MovieCutFailure::Unreadable },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        std::atomic<bool> cancelled { c.cancel };
        auto outcome = cutMovieWithGStreamer({ c.source, c.destination, c.start, c.end }, {}, cancelled);
        ASSERT_TRUE(outcome.failure);
        EXPECT_EQ(*outcome.failure, c.failure);
        EXPECT_FALSE(std::filesystem::exists(c.destination));
        EXPECT_FALSE(std::filesystem::exists(c.destination + ".partial"));
    }
}

// The trim step on GStreamer: the film's first frame shows, and the part chosen comes back cut,
// as long as it was asked.
TEST_F(MovieCutTest, TheTrimStepHandsOverTheCutFilm)
{
    std::string film = makeFilm("pose.mp4");
    ASSERT_FALSE(film.empty());
    Foundation::Paths::setHome(folder.file("home"));
    std::filesystem::create_directories(Foundation::Paths::tmp());
    UI::Application::reset(UI::InterfaceOrientation::LandscapeLeft);
    std::vector<std::optional<std::string>> results;
    auto step = MovieTrimController::create({ film, "pose.mp4" }, MediaTest::factsOf(film), [&](std::optional<std::string> const& kept) { results.push_back(kept); });
    ASSERT_TRUE(step);
    auto navigation = std::make_shared<UI::NavigationController>(step);
    UI::Application::shared().setRootViewController(navigation);
    Foundation::RunLoop::main().runUntil([] { return false; }, 0.1);
    ASSERT_TRUE(step->pictureView());
    EXPECT_TRUE(Foundation::RunLoop::main().runUntil([&] { return step->pictureView()->currentFrame() != nullptr; }, 30));
    EXPECT_NEAR(step->range().duration(), 3, 0.1);

    step->setTrim(1.0, 2.5);
    step->choose();
    EXPECT_TRUE(step->isCutting());
    ASSERT_TRUE(Foundation::RunLoop::main().runUntil([&] { return !results.empty(); }, 120));
    ASSERT_TRUE(results[0]);
    auto info = MediaInfo::of(*results[0]);
    ASSERT_TRUE(info);
    EXPECT_NEAR(info->duration, 1.5, 0.1);
    EXPECT_TRUE(info->hasVideo && info->hasAudio);
    step.reset();
    navigation.reset();
    UI::Application::reset();
    Foundation::Paths::setHome({});
}

}
