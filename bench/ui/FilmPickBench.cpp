// A film tapped in the photo library, timed on the window's thread and weighed in memory: a film too
// large for its receiver (900 MB, sparse) is refused by its size; a film that passes (186 MB) is
// copied on a worker while the window goes on. Beside them, in the same run, what the tap did before:
// the copy made on the window's thread, and the film then read whole.
#include <BenchMode.h>
#include <Median.h>
#include <ProcessStatus.h>

#include <ui/AlertView.h>
#include <ui/Application.h>
#include <ui/ImagePickerController.h>
#include <ui/PhotoLibrary.h>

#include <foundation/Digest.h>
#include <foundation/FileSystem.h>
#include <foundation/Paths.h>
#include <foundation/RunLoop.h>
#include <foundation/Settings.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The own-asana form's judgement of a film's size, and a receiver that lets the film go.
class Receiver final : public UI::ImagePickerControllerDelegate {
public:
    static constexpr uint64_t Largest = 200ull << 20;
    bool shouldPickFilm(UI::ImagePickerController&, std::string const&, uint64_t size) override { return size <= Largest; }
    void didFinishPickingMediaWithInfo(UI::ImagePickerController&, UI::ImagePickerInfo const& info) override
    {
        ++picks;
        Foundation::FileSystem::remove(info.mediaURL);
    }
    int picks { 0 };
};

struct Setup {
    std::filesystem::path root;
    std::string large;
    std::string film;
    Receiver receiver;
    std::shared_ptr<UI::ImagePickerController> picker;

    Setup()
    {
        root = std::filesystem::temp_directory_path() / ("zelvo-bench-films-" + Foundation::Digest::uuidString());
        auto library = root / "Pictures";
        std::filesystem::create_directories(library);
        Foundation::Paths::setHome((root / "home").string());
        Foundation::Settings::setOverride(UI::PhotoLibrary::PathSetting, library.string());
        large = (library / "a-large.mp4").string();
        { std::ofstream sparse(large, std::ios::binary); }
        std::filesystem::resize_file(large, BenchMode::size<uint64_t>(900ull << 20, Receiver::Largest + 1));
        // Bytes that are not zeros, written once: a real film's bytes to copy and read.
        film = (library / "b-film.mp4").string();
        std::ofstream out(film, std::ios::binary);
        std::mt19937_64 random(7);
        std::vector<uint64_t> block(1 << 17);
        for (uint64_t written = 0, size = BenchMode::size<uint64_t>(186ull << 20, 4ull << 20); written < size; written += block.size() * 8) {
            for (auto& word : block)
                word = random();
            out.write(reinterpret_cast<char const*>(block.data()), std::streamsize(block.size() * 8));
        }
        Foundation::RunLoop::resetMain();
        UI::Application::reset();
        picker = std::make_shared<UI::ImagePickerController>();
        picker->setMediaTypes({ UI::ImagePickerController::MovieType });
        picker->setDelegate(&receiver);
    }
    ~Setup()
    {
        picker.reset();
        std::filesystem::remove_all(root);
    }
};

Setup& setup()
{
    static Setup s;
    return s;
}

// The tap on a film too large: judged by its size and refused, nothing copied or read.
void BM_TapOnAFilmTooLarge(benchmark::State& state)
{
    auto& s = setup();
    std::vector<double> taps;
    for (auto _ : state) {
        auto start = Clock::now();
        s.picker->pickLibraryItem(0);
        double tap = seconds(start);
        state.SetIterationTime(tap);
        taps.push_back(tap);
        for (auto const& alert : UI::Application::shared().visibleAlerts())
            alert->dismissWithClickedButtonIndex(0, false);
        if (s.picker->isCheckingFilm() || !Foundation::FileSystem::list(Foundation::Paths::tmp()).empty())
            state.SkipWithError("the film was taken");
    }
    state.counters["tap_ms"] = 1000 * median(taps);
}
BENCHMARK(BM_TapOnAFilmTooLarge)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(BenchMode::count(20));

// The tap on a film that passes: the window's thread is back at once; the copy ends on a worker
// while the run loop turns. The memory the copy needs beyond the process as it was is its pieces'.
void BM_TapOnAFilm(benchmark::State& state)
{
    auto& s = setup();
    auto& loop = Foundation::RunLoop::main();
    std::vector<double> taps, copies;
    double growth = 0;
    for (auto _ : state) {
        long before = ProcessStatus::kilobytes("VmRSS:");
        std::ofstream("/proc/self/clear_refs") << "5";
        int picks = s.receiver.picks;
        auto start = Clock::now();
        s.picker->pickLibraryItem(1);
        taps.push_back(seconds(start));
        while (s.picker->isCheckingFilm())
            loop.runOnce(0.01);
        copies.push_back(seconds(start));
        state.SetIterationTime(taps.back());
        growth = std::max(growth, double(ProcessStatus::kilobytes("VmHWM:") - before) / 1024.0);
        if (s.receiver.picks != picks + 1)
            state.SkipWithError("the film was not handed over");
        s.picker->popToRootViewControllerAnimated(false);
    }
    state.counters["tap_ms"] = 1000 * median(taps);
    state.counters["copied_ms"] = 1000 * median(copies);
    state.counters["peak_growth_MB"] = growth;
}
BENCHMARK(BM_TapOnAFilm)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(BenchMode::count(5));

// What the tap did before, on the window's thread: the whole copy, then the film read whole.
void BM_CopyAndReadOnTheCaller(benchmark::State& state)
{
    auto& s = setup();
    std::vector<double> copies;
    double growth = 0;
    for (auto _ : state) {
        long before = ProcessStatus::kilobytes("VmRSS:");
        std::ofstream("/proc/self/clear_refs") << "5";
        auto copy = Foundation::Paths::join(Foundation::Paths::tmp(), "copy.mp4");
        auto start = Clock::now();
        UI::PhotoLibrary::copyRegularFile(s.film, copy, UI::PhotoLibrary::MaximumMovieFileSize);
        double copied = seconds(start);
        copies.push_back(copied);
        state.SetIterationTime(copied);
        benchmark::DoNotOptimize(Foundation::FileSystem::readFile(copy));
        growth = std::max(growth, double(ProcessStatus::kilobytes("VmHWM:") - before) / 1024.0);
        Foundation::FileSystem::remove(copy);
    }
    state.counters["copy_ms"] = 1000 * median(copies);
    state.counters["peak_growth_MB"] = growth;
}
BENCHMARK(BM_CopyAndReadOnTheCaller)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(BenchMode::count(5));

}
