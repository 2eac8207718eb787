// Foundation benchmarks.
//
//   bench_foundation [--practice-minutes=M] [benchmark flags]
//
// PracticeTimerSchedule runs a practice-like schedule of repeating 1 s timers on the real clock for
// M minutes (default 60) and reports, per tick, how late it fired against its ideal deadline
// (start + n x 1 s): p50, p99 and max lateness, the earliest firing (negative would mean early) and
// the cumulative drift of the last tick. Targets: never early, p99 under 20 ms, drift under 50 ms.
// The other benchmarks time the parsers and the formatter.

#include <BenchMode.h>

#include <foundation/Formatter.h>
#include <foundation/Json.h>
#include <foundation/Plist.h>
#include <foundation/RunLoop.h>
#include <foundation/Strings.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace Foundation;

namespace {

// Two ticks in the short mode.
double g_practiceMinutes = BenchMode::size(60.0, 2.0 / 60);

void PracticeTimerSchedule(benchmark::State& state)
{
    for (auto _ : state) {
        RunLoop::resetMain(nullptr);
        auto& loop = RunLoop::main();
        auto const ticks = size_t(g_practiceMinutes * 60);
        std::vector<double> lateness;
        lateness.reserve(ticks);
        double start = loop.now();
        // A second timer stands for the per-pose work of a practice (voice, counters) sharing the loop.
        auto busy = loop.scheduleTimer(0.1, true, [](Timer&) { benchmark::DoNotOptimize(std::rand()); });
        auto timer = loop.scheduleTimer(1.0, true, [&](Timer& t) {
            double ideal = start + double(lateness.size() + 1) * 1.0;
            lateness.push_back(loop.now() - ideal);
            if (lateness.size() >= ticks) {
                t.invalidate();
                loop.stop();
            }
        });
        loop.run();
        busy->invalidate();
        RunLoop::resetMain(nullptr);

        auto sorted = lateness;
        std::sort(sorted.begin(), sorted.end());
        auto percentile = [&](double p) { return sorted.empty() ? 0.0 : sorted[std::min(sorted.size() - 1, size_t(p * double(sorted.size())))]; };
        state.counters["ticks"] = double(lateness.size());
        state.counters["p50_ms"] = percentile(0.50) * 1000;
        state.counters["p99_ms"] = percentile(0.99) * 1000;
        state.counters["max_ms"] = sorted.empty() ? 0 : sorted.back() * 1000;
        state.counters["min_ms"] = sorted.empty() ? 0 : sorted.front() * 1000;
        state.counters["drift_ms"] = lateness.empty() ? 0 : lateness.back() * 1000;
        state.SetIterationTime(double(lateness.size()));
    }
}
BENCHMARK(PracticeTimerSchedule)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

Value sampleTree()
{
    Array poses;
    for (int i = 0; i < 200; ++i) {
        Dictionary pose;
        pose.set("identifier", std::to_string(i));
        pose.set("name", "Pose number " + std::to_string(i));
        pose.set("duration", 30 + i);
        pose.set("ratio", 0.5 * i);
        pose.set("isBreathing", i % 2 == 0);
        poses.push_back(pose);
    }
    Dictionary root;
    root.set("poses", poses);
    return root;
}

void PlistParseXML(benchmark::State& state)
{
    auto xml = Plist::toXML(sampleTree());
    for (auto _ : state)
        benchmark::DoNotOptimize(Plist::parse(xml));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(xml.size()));
}
BENCHMARK(PlistParseXML);

void PlistParseBinary(benchmark::State& state)
{
    auto bin = Plist::toBinary(sampleTree());
    for (auto _ : state)
        benchmark::DoNotOptimize(Plist::parse(bin));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bin.size()));
}
BENCHMARK(PlistParseBinary);

void JsonParse(benchmark::State& state)
{
    auto text = Json::write(sampleTree());
    for (auto _ : state)
        benchmark::DoNotOptimize(Json::parse(text));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(JsonParse);

void StringsTableParse(benchmark::State& state)
{
    std::string text;
    for (int i = 0; i < 1000; ++i)
        text += "/* entry */\n\"Key" + std::to_string(i) + "\" = \"Value with \\\"quotes\\\" " + std::to_string(i) + "\";\n";
    for (auto _ : state)
        benchmark::DoNotOptimize(Strings::parse(text));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(StringsTableParse);

void FormatterFill(benchmark::State& state)
{
    Array arguments { "Surya Namaskar", 12, 154.3235778 };
    for (auto _ : state)
        benchmark::DoNotOptimize(Formatter::format("%@ took %d min, %.2f kcal (%02X%%)", arguments));
}
BENCHMARK(FormatterFill);

}

int main(int argc, char** argv)
{
    BenchMode::keepFreedMemory(argv);
    std::vector<char*> remaining;
    for (int i = 0; i < argc; ++i) {
        constexpr char const* flag = "--practice-minutes=";
        if (std::strncmp(argv[i], flag, std::strlen(flag)) == 0)
            g_practiceMinutes = std::max(1.0 / 60, std::atof(argv[i] + std::strlen(flag)));
        else
            remaining.push_back(argv[i]);
    }
    int count = int(remaining.size());
    benchmark::Initialize(&count, remaining.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
