// The photo library's pictures of a folder of twelve small films (320 x 240, two seconds, picture and
// sound), at a tile's size: made in this process on the decode workers, as the grid had them made,
// beside the film's own process for each, a few at a time, as the grid has them made now. Timed from
// the grid's asking to its first picture and to its last, on the real clock.
#include <BenchMode.h>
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
        GError* error = nullptr;
        GstElement* pipeline = gst_parse_launch(("videotestsrc num-buffers=60 pattern=ball ! video/x-raw,width=320,height=240,framerate=30/1 ! x264enc"
                                                 " ! queue ! mp4mux name=mux ! filesink location=\"" + first + "\" audiotestsrc num-buffers=90 ! audioconvert"
                                                 " ! avenc_aac ! queue ! mux.").c_str(), &error);
        if (error)
            g_error_free(error);
        if (!pipeline)
            return;
        gst_element_set_state(pipeline, GST_STATE_PLAYING);
        GstBus* bus = gst_element_get_bus(pipeline);
        GstMessage* message = gst_bus_timed_pop_filtered(bus, GST_CLOCK_TIME_NONE, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
        bool made = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
        if (message)
            gst_message_unref(message);
        gst_object_unref(bus);
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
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

// Asks for every film's picture as the grid does, and runs the loop until the last has come.
void picturesOfTheFolder(benchmark::State& state, Maker maker, std::string const& program)
{
    auto const& films = folder().films;
    if (films.empty()) {
        state.SkipWithError("the films could not be made");
        return;
    }
    Foundation::RunLoop::resetMain();
    Media::Backend::install(std::make_shared<Media::GStreamerBackend>());
    Media::MovieCutProcess::setProgram(program);
    auto& loop = Foundation::RunLoop::main();
    std::vector<double> firsts, lasts;
    for (auto _ : state) {
        size_t made = 0, told = 0;
        double first = 0;
        std::vector<std::shared_ptr<void>> tokens;
        auto start = Clock::now();
        for (auto const& film : films) {
            tokens.push_back(maker(film, 0, TileSide, [&](UI::ImageRef const& picture) {
                made += picture != nullptr;
                if (told++ == 0)
                    first = std::chrono::duration<double>(Clock::now() - start).count();
            }));
        }
        while (told < films.size())
            loop.runOnce(0.01);
        double last = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(last);
        firsts.push_back(first);
        lasts.push_back(last);
        if (made != films.size())
            state.SkipWithError("a film gave no picture");
    }
    Media::MovieCutProcess::setProgram({});
    Media::Backend::install(nullptr);
    state.counters["films"] = double(films.size());
    state.counters["first_ms"] = 1000 * median(firsts);
    state.counters["all_ms"] = 1000 * median(lasts);
}

// Before: in this process, on the decode workers.
void BM_PicturesHere(benchmark::State& state)
{
    picturesOfTheFolder(state, &Media::MovieFrameMaker::make, {});
}
BENCHMARK(BM_PicturesHere)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(BenchMode::count(7));

// Now: each film in a process of its own, a few at a time.
void BM_PicturesApart(benchmark::State& state)
{
    picturesOfTheFolder(state, &Media::MovieFrameMaker::makeApart, ZELVO_EXECUTABLE);
}
BENCHMARK(BM_PicturesApart)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(BenchMode::count(7));

}

BENCHMARK_MAIN();
