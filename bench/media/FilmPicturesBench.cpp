// The photo library's pictures of a folder of twelve small films (320 x 240, two seconds, picture and
// sound), at a tile's size: made in this process on the decode workers, beside the kept picture
// processes the grid has them made by now, alternating in one run. Timed from the grid's asking to
// its first picture and to its last, on the real clock. "ahead" is the twelve asked of processes
// started before and ready, as the own-asana form's film sheet starts them while the user chooses
// the photo library: the grid a user opens. "again" is the same twelve asked once more of the
// processes then kept, as rows made again ask. The iteration's time is the twelve asked of
// processes started as the grid asks (the grid's keepReady and its tiles' pictures on the same
// turn), so their start is timed: each loads GStreamer and its decoders and makes a phone film's
// picture before it says it is ready (about 0.3 s of one core), which no user's grid waits for.
#include <BenchMode.h>
#include <support/GStreamerFixtures.h>
#include <Median.h>

#include <media/GStreamerBackend.h>
#include <media/MovieCutProcess.h>
#include <media/MovieFrameMaker.h>

#include <foundation/RunLoop.h>

#include <benchmark/benchmark.h>
#include <gst/gst.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A tile's picture at the window's first scale.
constexpr int TileSide = 150;

struct Folder {
    fs::path path = fs::temp_directory_path() / ("zelvo-film-pictures-bench-" + std::to_string(::getpid()));
    std::vector<std::string> films;
    Folder()
    {
        fs::create_directories(path);
        gst_init(nullptr, nullptr);
        std::string first = (path / "film-00.mp4").string();
        bool made = TestSupport::runPipeline("videotestsrc num-buffers=60 pattern=ball ! video/x-raw,width=320,height=240,framerate=30/1 ! x264enc"
                                             " ! queue ! mp4mux name=mux ! filesink location=\"" + first + "\" audiotestsrc num-buffers=90 ! audioconvert"
                                             " ! avenc_aac ! queue ! mux.");
        if (!made)
            return;
        films.push_back(first);
        for (int i = 1; i < BenchMode::size(12, 4); ++i) {
            films.push_back((path / ("film-" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".mp4")).string());
            fs::copy_file(first, films.back());
        }
    }
    ~Folder()
    {
        std::error_code error;
        fs::remove_all(path, error);
    }
};

Folder const& folder()
{
    static Folder const made;
    return made;
}

using Maker = std::shared_ptr<void> (*)(std::string const&, double, int, Media::MovieFrameMaker::Completion);

struct Times {
    double first { 0 };
    double last { 0 };
    size_t made { 0 };
};

// Asks for every film's picture as the grid does, and runs the loop until the last has come.
Times picturesOfTheFolder(Maker maker, std::shared_ptr<void>* kept = nullptr)
{
    auto const& films = folder().films;
    auto& loop = Foundation::RunLoop::main();
    Times times;
    size_t told = 0;
    std::vector<std::shared_ptr<void>> tokens;
    auto start = Clock::now();
    if (kept && !*kept)
        *kept = Media::MovieFrameMaker::keepReady(films.size());
    for (auto const& film : films) {
        tokens.push_back(maker(film, 0, TileSide, [&](UI::ImageRef const& picture) {
            times.made += picture != nullptr;
            if (told++ == 0)
                times.first = std::chrono::duration<double>(Clock::now() - start).count();
        }));
    }
    while (told < films.size())
        loop.runOnce(0.01);
    times.last = std::chrono::duration<double>(Clock::now() - start).count();
    return times;
}

void runFor(std::chrono::milliseconds time)
{
    auto& loop = Foundation::RunLoop::main();
    auto until = Clock::now() + time;
    while (Clock::now() < until)
        loop.runOnce(0.01);
}

// The kept processes gone, as when the grid closes, so that the next round starts them again.
void endKept(std::shared_ptr<void>& kept)
{
    kept.reset();
    runFor(std::chrono::milliseconds(300));
}

// In this process, on the decode workers (as the grid had them), then by kept processes (as it has
// them now), alternating which goes first each round.
void BM_PicturesHereAndKept(benchmark::State& state)
{
    auto const& films = folder().films;
    if (films.empty()) {
        state.SkipWithError("the films could not be made");
        return;
    }
    Foundation::RunLoop::resetMain();
    Media::Backend::install(std::make_shared<Media::GStreamerBackend>());
    Media::MovieCutProcess::setProgram(ZELVO_EXECUTABLE);
    std::vector<double> hereFirsts, hereLasts, keptFirsts, keptLasts, agains, aheads, ratios, aheadRatios;
    bool keptFirst = false;
    for (auto _ : state) {
        Times here, kept, again, ahead;
        auto runHere = [&] { here = picturesOfTheFolder(&Media::MovieFrameMaker::make); };
        auto runKept = [&] {
            std::shared_ptr<void> hold;
            kept = picturesOfTheFolder(&Media::MovieFrameMaker::makeApart, &hold);
            again = picturesOfTheFolder(&Media::MovieFrameMaker::makeApart, &hold);
            endKept(hold);
            hold = Media::MovieFrameMaker::keepReady(films.size());
            auto& loop = Foundation::RunLoop::main();
            while (Media::MovieFrameMaker::processesReady() < Media::MovieFrameMaker::processesAtOnce())
                loop.runOnce(0.01);
            ahead = picturesOfTheFolder(&Media::MovieFrameMaker::makeApart, &hold);
            endKept(hold);
        };
        if (keptFirst) {
            runKept();
            runHere();
        } else {
            runHere();
            runKept();
        }
        keptFirst = !keptFirst;
        state.SetIterationTime(kept.last);
        hereFirsts.push_back(here.first);
        hereLasts.push_back(here.last);
        keptFirsts.push_back(kept.first);
        keptLasts.push_back(kept.last);
        agains.push_back(again.last);
        aheads.push_back(ahead.last);
        ratios.push_back(kept.last / here.last);
        aheadRatios.push_back(ahead.last / here.last);
        if (here.made != films.size() || kept.made != films.size() || again.made != films.size() || ahead.made != films.size())
            state.SkipWithError("a film gave no picture");
    }
    Media::MovieCutProcess::setProgram({});
    Media::Backend::install(nullptr);
    state.counters["films"] = double(films.size());
    state.counters["processes"] = double(Media::MovieFrameMaker::processesAtOnce());
    state.counters["here_first_ms"] = 1000 * median(hereFirsts);
    state.counters["here_all_ms"] = 1000 * median(hereLasts);
    state.counters["kept_first_ms"] = 1000 * median(keptFirsts);
    state.counters["kept_all_ms"] = 1000 * median(keptLasts);
    state.counters["kept_again_ms"] = 1000 * median(agains);
    state.counters["kept_ahead_ms"] = 1000 * median(aheads);
    state.counters["kept_over_here"] = median(ratios);
    state.counters["ahead_over_here"] = median(aheadRatios);
}
BENCHMARK(BM_PicturesHereAndKept)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(BenchMode::count(9));

}

BENCHMARK_MAIN();
