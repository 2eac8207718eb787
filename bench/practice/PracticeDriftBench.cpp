// A long practice on the real clock with the GStreamer backend (sound to a null sink): how far the
// pose boundaries drift from the program's planned times. Each slot of N seconds lasts N + 1 ticks
// (it shows 00:00 for one tick before it advances), so slot k is planned to end at the sum of
// (N_i + 1) over the slots up to k. ZELVO_PRACTICE_MINUTES sets the program's length (default 60).
// Besides the worst and the last lateness it reports the p50/p99 of the boundaries' lateness and the
// slope of lateness against the pose number (least squares, ms per pose): a slope near zero means each
// boundary is only as late as its own wake-up, with nothing added from slot to slot. grid_spread_ms is
// how far the new slots' timer grids move against the plan over the run (their common offset is the
// time the first slot took to start): anything but zero is time added from slot to slot.
#include <BenchMode.h>

#include <AsanasManager.h>
#include <ContentEnvironment.h>
#include <EditItem.h>
#include <OptionsManager.h>
#include <Options.h>
#include <ProgramController.h>
#include <ProgramsManager.h>
#include <ZelvoMediaPlayer.h>
#include <foundation/Digest.h>
#include <foundation/Paths.h>
#include <foundation/RunLoop.h>
#include <foundation/UserDefaults.h>
#include <media/Backend.h>
#include <ui/Application.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace {

int minutes()
{
    char const* text = std::getenv("ZELVO_PRACTICE_MINUTES");
    int value = text ? std::atoi(text) : 60;
    return std::max(1, value);
}

// The short mode plays two poses of 2 s instead.
int poseSeconds(int i)
{
    return BenchMode::isShort() ? 2 : 30 + (i % 3) * 30;
}

// Nearest-rank percentile of a sorted list.
double percentile(std::vector<double> const& sorted, double p)
{
    if (sorted.empty())
        return 0;
    size_t rank = size_t(std::ceil(p / 100.0 * double(sorted.size())));
    return sorted[std::min(sorted.size(), std::max<size_t>(rank, 1)) - 1];
}

// Least-squares slope of y against its index.
double slope(std::vector<double> const& y)
{
    size_t n = y.size();
    if (n < 2)
        return 0;
    double meanX = double(n - 1) / 2, meanY = 0;
    for (double v : y)
        meanY += v;
    meanY /= double(n);
    double num = 0, den = 0;
    for (size_t i = 0; i < n; ++i) {
        num += (double(i) - meanX) * (y[i] - meanY);
        den += (double(i) - meanX) * (double(i) - meanX);
    }
    return num / den;
}

void BM_PracticeBoundaryDrift(benchmark::State& state)
{
    setenv("ZELVO_AUDIO_SINK", "null", 0);
    std::string pattern = (std::filesystem::temp_directory_path() / "zelvo-practice-bench-XXXXXX").string();
    char* home = mkdtemp(pattern.data());
    if (!home) {
        state.SkipWithError("no temporary folder");
        return;
    }
    Foundation::Paths::setHome(home);
    if (char const* bundle = std::getenv("ZELVO_BUNDLE"))
        Foundation::Paths::setBundle(bundle);
    auto uuid = Foundation::Digest::uuidString();
    OptionsManager::manager().createProfileWithUserUUID(uuid, "Bench", "bench@example.org", {}, 1, "30", 60, 170, 1);
    AsanasManager::update();
    ProgramsManager::update();
    auto& options = OptionsManager::manager();
    options.setAsanaNameLanguage(2);
    options.setTimerPeriod(1);
    options.profile()->setRelaxPoseEnabled(false);
    options.saveProfile();

    // Poses of 30 to 90 s, cycling, until the program is as long as asked.
    std::vector<EditItem> items;
    std::vector<int> lengths;
    int total = 0;
    int const planned = BenchMode::isShort() ? 2 * poseSeconds(0) : minutes() * 60;
    for (int i = 0; total < planned; ++i) {
        int length = poseSeconds(i);
        EditItem item;
        item.setAsana(AsanasManager::manager().asanaWithIdentifier(std::string("1")));
        item.setDuration(length);
        items.push_back(item);
        lengths.push_back(length);
        total += length;
    }
    auto program = ProgramsManager::manager().addMyProgramWithName("Bench", items, std::nullopt);

    std::vector<double> lateness;
    std::vector<double> grid;
    for (auto _ : state) {
        auto controller = ProgramController::create();
        controller->setProgram(program);
        controller->setDataProgram(program);
        controller->view();
        controller->reset();
        auto& loop = Foundation::RunLoop::main();
        double start = loop.now();
        controller->start();
        double planned = 0;
        int slot = 0;
        size_t slots = lengths.size();
        while (slot < int(slots)) {
            int seen = controller->currentPoseIndex();
            loop.runOnce(1.0);
            int now = controller->currentPoseIndex();
            if (now == seen && controller->state() == ProgramController::Running)
                continue;
            planned += lengths[size_t(slot)] + 1;
            lateness.push_back(((loop.now() - start) - planned) * 1000);
            // The new slot's first tick is due one second after its start on the timer's grid.
            auto* timer = controller->timer();
            grid.push_back(timer ? ((timer->fireTime() - 1.0 - start) - planned) * 1000 : NAN);
            ++slot;
        }
    }
    state.counters["slots"] = double(lengths.size());
    state.counters["planned_s"] = double(total + int(lengths.size()));
    // ZELVO_PRACTICE_CSV names a file for each boundary's lateness, to plot a run.
    if (char const* csv = std::getenv("ZELVO_PRACTICE_CSV")) {
        if (FILE* file = std::fopen(csv, "w")) {
            std::fprintf(file, "pose,late_ms,grid_ms\n");
            for (size_t i = 0; i < lateness.size(); ++i)
                std::fprintf(file, "%zu,%.3f,%.3f\n", i + 1, lateness[i], grid[i]);
            std::fclose(file);
        }
    }
    auto sorted = lateness;
    std::sort(sorted.begin(), sorted.end());
    state.counters["max_late_ms"] = sorted.empty() ? 0 : std::max(0.0, sorted.back());
    state.counters["max_early_ms"] = sorted.empty() ? 0 : std::max(0.0, -sorted.front());
    state.counters["final_drift_ms"] = lateness.empty() ? 0 : lateness.back();
    state.counters["p50_ms"] = percentile(sorted, 50);
    state.counters["p99_ms"] = percentile(sorted, 99);
    state.counters["slope_ms_per_pose"] = slope(lateness);
    // The last boundary ends the practice and starts no timer.
    double low = INFINITY, high = -INFINITY;
    for (double g : grid) {
        if (!std::isnan(g)) {
            low = std::min(low, g);
            high = std::max(high, g);
        }
    }
    state.counters["grid_spread_ms"] = high >= low ? high - low : 0;
    UI::Application::reset();
    ZelvoMediaPlayer::reset();
    ProgramsManager::update();
    AsanasManager::update();
    OptionsManager::update();
    ContentEnvironment::reset();
    std::filesystem::remove_all(home);
}

BENCHMARK(BM_PracticeBoundaryDrift)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}

BENCHMARK_MAIN();
