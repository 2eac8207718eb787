// The photo library's grid of twelve phone films (1920 x 1080 H.264 with AAC sound, two to three
// seconds each, a test pattern of its own each) as a user meets it: timed from the grid shown (the
// picker made, given the films' kind and made the window's root) to the first frame shown with all
// twelve tiles' pictures in it, on the real clock. Three ways in turn, in the same run, each round
// with a grid of its own, the order turning round by round:
// - "here": the pictures made in this process, on the decode workers;
// - "kept ahead": made in the kept picture processes, started before the grid shows and ready (as
//   the own-asana form's film sheet starts them while the user chooses the photo library);
// - "kept, started": the same processes started as the grid shows (nothing kept ahead).
// Between rounds the grid and the tokens are let go and the loop turns until the processes are gone.
// The first round is a fresh process's first grid (the "here" way goes first and pays the film
// decoders' loading in this process): its figures are counted apart (first_*), and the medians are
// of the rounds after it. With a display (DISPLAY set, and a window opened on it) the grid is in a
// window and timed to the first frame shown after the last picture came (in_a_window); else the
// window is drawn once the last has come. ZELVO_BENCH_ROUNDS sets the rounds (7).
#include <BenchMode.h>
#include <support/GStreamerFixtures.h>
#include <Median.h>

#include <media/GStreamerBackend.h>
#include <media/MovieCutProcess.h>
#include <media/MovieFrameMaker.h>
#include <render/WindowHost.h>
#include <ui/Application.h>
#include <ui/ImagePickerController.h>
#include <ui/MovieFrames.h>
#include <ui/Painter.h>
#include <ui/PhotoLibrary.h>
#include <ui/Window.h>

#include <foundation/Digest.h>
#include <foundation/Paths.h>
#include <foundation/RunLoop.h>
#include <foundation/Settings.h>

#include <benchmark/benchmark.h>
#include <gst/gst.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr size_t Films = 12;

// One film written by a GStreamer pipeline, as a phone writes one: false where it could not be.
bool writeFilm(std::string const& path, char const* pattern, int frames)
{
    int width = BenchMode::size(1920, 320), height = BenchMode::size(1080, 180);
    // audiotestsrc gives 1024 samples a buffer at 44.1 kHz.
    int soundBuffers = frames * 44100 / 30 / 1024 + 1;
    std::string description = "videotestsrc num-buffers=" + std::to_string(frames) + " pattern=" + pattern + " ! video/x-raw,width=" + std::to_string(width)
        + ",height=" + std::to_string(height) + ",framerate=30/1 ! x264enc speed-preset=veryfast bitrate=" + std::to_string(BenchMode::size(12000, 500))
        + " key-int-max=30 ! video/x-h264,profile=high ! queue ! mp4mux name=mux ! filesink location=\"" + path + "\" audiotestsrc num-buffers="
        + std::to_string(soundBuffers) + " ! audioconvert ! avenc_aac ! queue ! mux.";
    return TestSupport::runPipeline(description);
}

// The photo library's folder of films and a home of the run's own, made once and removed at the end.
struct Library {
    fs::path root = fs::temp_directory_path() / ("zelvo-bench-tiles-" + Foundation::Digest::uuidString());
    bool made { false };
    Library()
    {
        fs::create_directories(root / "Films");
        Foundation::Paths::setHome((root / "home").string());
        Foundation::Settings::setOverride(UI::PhotoLibrary::PathSetting, (root / "Films").string());
        gst_init(nullptr, nullptr);
        static constexpr std::array<char const*, Films> Patterns { "ball", "smpte", "pinwheel", "spokes", "circular", "zone-plate", "gradient",
            "chroma-zone-plate", "colors", "checkers-8", "bar", "smpte100" };
        for (size_t i = 0; i < Films; ++i) {
            // Two, two and a half or three seconds; a second each in the short mode.
            int frames = BenchMode::size(60 + 15 * int(i % 3), 30);
            auto path = root / "Films" / ("film-" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".mp4");
            if (!writeFilm(path.string(), Patterns[i], frames))
                return;
        }
        made = true;
    }
    ~Library()
    {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

// What the grid's tiles ask for their pictures: made here or in the kept processes, with each
// picture's arrival counted once the tile has it.
class CountedFrames final : public UI::MovieFrames {
public:
    explicit CountedFrames(bool kept, Render::WindowHost* host)
        : m_kept(kept)
        , m_host(host)
    {
    }

    std::shared_ptr<void> frameOfMovie(std::string const& path, double seconds, int maximumSide, Completion completion) override
    {
        auto counted = [this, completion = std::move(completion)](UI::ImageRef const& picture) {
            completion(picture);
            ++told;
            made += picture != nullptr;
            if (m_host)
                framesBeforeLast = m_host->framesShown();
        };
        return m_kept ? Media::MovieFrameMaker::makeApart(path, seconds, maximumSide, std::move(counted))
                      : Media::MovieFrameMaker::make(path, seconds, maximumSide, std::move(counted));
    }
    std::shared_ptr<void> keepMakersReady(size_t films) override { return m_kept ? Media::MovieFrameMaker::keepReady(films) : nullptr; }

    size_t told { 0 };
    size_t made { 0 };
    // The frames shown when the last picture came.
    uint64_t framesBeforeLast { 0 };

private:
    bool m_kept;
    Render::WindowHost* m_host;
};

// Whether a process this one started has not been reaped yet: the picture processes are its only
// children.
bool childrenLeft()
{
    std::error_code error;
    for (auto const& task : fs::directory_iterator("/proc/self/task", error)) {
        std::ifstream children(task.path() / "children");
        std::string pid;
        if (children >> pid)
            return true;
    }
    return false;
}

enum class Way { Here, KeptAhead, KeptStarted };

void BM_FilmTilesShown(benchmark::State& state)
{
    static Library const library;
    if (!library.made) {
        state.SkipWithError("the films could not be made");
        return;
    }
    Foundation::RunLoop::resetMain();
    UI::Application::reset();
    Media::Backend::install(std::make_shared<Media::GStreamerBackend>());
    Media::MovieCutProcess::setProgram(ZELVO_EXECUTABLE);
    auto& loop = Foundation::RunLoop::main();
    auto& app = UI::Application::shared();
    std::unique_ptr<Render::WindowHost> host;
    if (char const* display = std::getenv("DISPLAY"); display && *display) {
        host = std::make_unique<Render::WindowHost>();
        // No window to be had: timed without one, as the counter says.
        if (host->open("Film tiles"))
            host->redraw();
        else
            host.reset();
    }
    bool const windowed = host != nullptr;
    auto turn = [&] {
        if (host)
            host->step(0.001);
        else
            loop.runOnce(0.001);
    };
    // A frame of the window drawn headless: laid out (the tiles made and asking) and painted.
    auto drawWindow = [&] {
        app.window().layoutIfNeeded();
        auto frame = UI::Painter::renderImage(app.window().bounds().size, 1, [&](UI::Painter& painter) { app.window().drawHierarchy(painter); });
        benchmark::DoNotOptimize(frame);
    };
    size_t const ready = std::min(Media::MovieFrameMaker::processesAtOnce(), Films);
    char const* named = std::getenv("ZELVO_BENCH_ROUNDS");
    int rounds = BenchMode::count(named && std::atoi(named) > 0 ? std::atoi(named) : 7);

    // One grid shown the way given, in ms, or a negative figure when it failed.
    double readyMs = 0;
    auto showGrid = [&](Way way) -> double {
        auto frames = std::make_shared<CountedFrames>(way != Way::Here, host.get());
        UI::MovieFrames::install(frames);
        std::shared_ptr<void> ahead;
        if (way == Way::KeptAhead) {
            double asked = nowMs();
            ahead = Media::MovieFrameMaker::keepReady(Films);
            while (Media::MovieFrameMaker::processesReady() < ready)
                turn();
            readyMs = nowMs() - asked;
        }
        double start = nowMs();
        auto picker = std::make_shared<UI::ImagePickerController>();
        picker->setMediaTypes({ UI::ImagePickerController::MovieType });
        app.setRootViewController(picker);
        double shown = 0;
        if (host) {
            while (frames->told < Films || host->framesShown() <= frames->framesBeforeLast)
                turn();
            shown = host->frameShownAt() * 1000 - start;
        } else {
            drawWindow();
            while (frames->told < Films)
                turn();
            drawWindow();
            shown = nowMs() - start;
        }
        bool whole = frames->made == Films && picker->libraryItems().size() == Films;
        // The grid closed and the tokens let go: the processes nobody keeps are ended.
        app.setRootViewController(nullptr);
        picker.reset();
        ahead.reset();
        UI::MovieFrames::install(nullptr);
        frames.reset();
        for (double until = nowMs() + 10000; childrenLeft() || Media::MovieFrameMaker::picturesUnderWay() > 0;) {
            if (nowMs() > until)
                return -2;
            turn();
        }
        return whole ? shown : -1;
    };

    std::vector<double> here, keptAhead, keptStarted, aheadRatios, startedRatios, readies;
    std::array<double, 3> first {};
    for (auto _ : state) {
        for (int round = 0; round < rounds && !state.error_occurred(); ++round) {
            std::array<double, 3> times {};
            for (int i = 0; i < 3; ++i) {
                int way = (round + i) % 3;
                times[size_t(way)] = showGrid(Way(way));
                if (times[size_t(way)] < 0) {
                    state.SkipWithError(times[size_t(way)] == -2 ? "the picture processes did not end" : "a tile showed no picture");
                    break;
                }
                if (Way(way) == Way::KeptAhead)
                    readies.push_back(readyMs);
            }
            if (state.error_occurred())
                break;
            if (round == 0)
                first = times;
            // The first round is counted apart unless it is the only one.
            if (round == 0 && rounds > 1)
                continue;
            here.push_back(times[0]);
            keptAhead.push_back(times[1]);
            keptStarted.push_back(times[2]);
            aheadRatios.push_back(times[1] / times[0]);
            startedRatios.push_back(times[2] / times[0]);
        }
    }
    host.reset();
    UI::Application::reset();
    Media::MovieCutProcess::setProgram({});
    Media::Backend::install(nullptr);
    state.counters["in_a_window"] = windowed ? 1 : 0;
    if (state.error_occurred() || here.empty())
        return;
    state.counters["films"] = double(Films);
    state.counters["processes"] = double(ready);
    state.counters["here_ms"] = median(here);
    state.counters["kept_ahead_ms"] = median(keptAhead);
    state.counters["kept_started_ms"] = median(keptStarted);
    state.counters["kept_ahead_over_here"] = median(aheadRatios);
    state.counters["kept_started_over_here"] = median(startedRatios);
    state.counters["ready_ahead_ms"] = median(readies);
    state.counters["first_here_ms"] = first[0];
    state.counters["first_kept_ahead_ms"] = first[1];
    state.counters["first_kept_started_ms"] = first[2];
}
BENCHMARK(BM_FilmTilesShown)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}

BENCHMARK_MAIN();
