// The asana lists and the program finder over the bundle's catalogue: the first call of a new
// manager (which opens its stores) and later calls.
#include <AsanasManager.h>
#include <OptionsManager.h>
#include <Program.h>
#include <ProgramLevel.h>
#include <ProgramTarget.h>
#include <ProgramsManager.h>
#include <foundation/Digest.h>
#include <foundation/Paths.h>
#include <foundation/Strings.h>

#include <support/FreshHome.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

namespace {

// One temporary home with one user for the whole run.
struct Setup {
    Setup()
    {
        home = TestSupport::makeFreshHome("zelvo-managers-bench", ZELVO_BENCH_BUNDLE);
        OptionsManager::manager().createProfileWithUserUUID(Foundation::Digest::uuidString(), "Bench", "", "", 1, "30", 70, 170, 1);
    }
    // Runs at exit, after the managers' own singletons (made later) are gone: those close their
    // stores themselves, so only the folder is left to remove.
    ~Setup()
    {
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
    }
    std::string home;
};

Setup& setup()
{
    static Setup instance;
    return instance;
}

void AsanasWithLevelFirstCall(benchmark::State& state)
{
    setup();
    for (auto _ : state) {
        state.PauseTiming();
        AsanasManager::update();
        state.ResumeTiming();
        benchmark::DoNotOptimize(AsanasManager::manager().asanasWithLevel(int(state.range(0))));
    }
}
BENCHMARK(AsanasWithLevelFirstCall)->Arg(2)->Unit(benchmark::kMicrosecond);

void AsanasWithLevelWarm(benchmark::State& state)
{
    setup();
    AsanasManager::manager().asanasWithLevel(2);
    for (auto _ : state)
        benchmark::DoNotOptimize(AsanasManager::manager().asanasWithLevel(int(state.range(0))));
}
BENCHMARK(AsanasWithLevelWarm)->Arg(2)->Unit(benchmark::kMicrosecond);

// The grouped list the pickers show: level 5 fetches both stores and sorts on its first call.
void GroupedAsanasFirstCall(benchmark::State& state)
{
    setup();
    for (auto _ : state) {
        state.PauseTiming();
        AsanasManager::update();
        state.ResumeTiming();
        benchmark::DoNotOptimize(AsanasManager::manager().asanasPositionTypeCountWithLevel(int(state.range(0))));
    }
}
BENCHMARK(GroupedAsanasFirstCall)->Arg(2)->Arg(5)->Unit(benchmark::kMicrosecond);

void GroupedAsanasRebuiltAfterReset(benchmark::State& state)
{
    setup();
    auto& manager = AsanasManager::manager();
    for (auto _ : state) {
        manager.resetAsanas();
        benchmark::DoNotOptimize(manager.asanasPositionTypeCountWithLevel(int(state.range(0))));
    }
}
BENCHMARK(GroupedAsanasRebuiltAfterReset)->Arg(2)->Arg(5)->Unit(benchmark::kMicrosecond);

std::shared_ptr<Program> find(ProgramsManager& manager)
{
    return manager.findProgramWithAge(35, 70, { manager.programTarget(1), manager.programTarget(3) }, manager.programLevel(2), nullptr,
        10, 60, true);
}

void ProgramFinderFirstCall(benchmark::State& state)
{
    setup();
    for (auto _ : state) {
        state.PauseTiming();
        ProgramsManager::update();
        state.ResumeTiming();
        benchmark::DoNotOptimize(find(ProgramsManager::manager()));
    }
}
BENCHMARK(ProgramFinderFirstCall)->Unit(benchmark::kMicrosecond);

void ProgramFinderWarm(benchmark::State& state)
{
    setup();
    auto& manager = ProgramsManager::manager();
    find(manager);
    for (auto _ : state)
        benchmark::DoNotOptimize(find(manager));
}
BENCHMARK(ProgramFinderWarm)->Unit(benchmark::kMicrosecond);

}
