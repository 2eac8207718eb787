// A long practice on the real clock with the GStreamer backend (sound to a null sink): how far the
// pose boundaries drift from the program's planned times. Each slot of N seconds lasts N + 1 ticks
// (it shows 00:00 for one tick before it advances), so slot k is planned to end at the sum of
// (N_i + 1) over the slots up to k. ZELVO_PRACTICE_MINUTES sets the program's length (default 60).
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
    for (int i = 0; total < minutes() * 60; ++i) {
        int length = 30 + (i % 3) * 30;
        EditItem item;
        item.setAsana(AsanasManager::manager().asanaWithIdentifier(std::string("1")));
        item.setDuration(length);
        items.push_back(item);
        lengths.push_back(length);
        total += length;
    }
    auto program = ProgramsManager::manager().addMyProgramWithName("Bench", items, std::nullopt);

    double worstLate = 0, worstEarly = 0, last = 0;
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
            loop.runOnce(0.005);
            int now = controller->currentPoseIndex();
            if (now == seen && controller->state() == ProgramController::Running)
                continue;
            planned += lengths[size_t(slot)] + 1;
            double drift = (loop.now() - start) - planned;
            worstLate = std::max(worstLate, drift);
            worstEarly = std::min(worstEarly, drift);
            last = drift;
            ++slot;
        }
    }
    state.counters["slots"] = double(lengths.size());
    state.counters["planned_s"] = double(total + int(lengths.size()));
    state.counters["max_late_ms"] = worstLate * 1000;
    state.counters["max_early_ms"] = -worstEarly * 1000;
    state.counters["final_drift_ms"] = last * 1000;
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
