// The full content download's gathering over a catalogue-sized snapshot: how long the worker takes
// to find the missing files when half of them are on the device.
#include <loading/FullDownloadSnapshot.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

// Fills a temporary folder and the snapshot that describes it, and deletes the folder at the end.
// An asana brings 7 files, a program one per pose, and 18 tracks are added: 110 asanas and 40
// programs of 20 poses give 770 + 800 + 18 = 1588 pairs.
struct Catalogue {
    std::filesystem::path folder;
    FullDownloadSnapshot snapshot;

    Catalogue(int asanas, int programs, int posesPerProgram)
    {
        folder = std::filesystem::temp_directory_path() / ("zelvo-gathering-bench-" + std::to_string(::getpid()));
        // An output stream does not create folders, so "en" must exist before the first voice is
        // written.
        std::filesystem::create_directories(folder / "en");
        // Shared by all calls of pair, so the alternation runs on across asanas, programs and
        // tracks: of 1588 pairs, 794 get a local file and 794 do not.
        int counter = 0;
        auto pair = [&](std::string const& name) {
            std::string local = (folder / name).string();
            // Every other file is on the device already.
            if (counter++ % 2 == 0)
                std::ofstream(local) << "x";
            return FullDownloadSnapshot::PathPair { local, "file:///server/" + name };
        };
        for (int a = 0; a < asanas; ++a) {
            std::string id = std::to_string(a);
            snapshot.asanas.push_back({ { pair("photo" + id + ".jpg"), pair("muscle" + id + ".jpg") },
                { pair("en/sanskrit" + id + ".mp3"), pair("en/english" + id + ".mp3"), pair("video" + id + ".mp4"),
                    pair("breathing" + id + ".mp4"), pair("en/voice" + id + ".mp3") } });
        }
        for (int p = 0; p < programs; ++p) {
            FullDownloadSnapshot::ProgramFiles files;
            for (int s = 0; s < posesPerProgram; ++s)
                files.voices.push_back(pair("en/pose" + std::to_string(p) + "_" + std::to_string(s) + ".mp3"));
            snapshot.programs.push_back(std::move(files));
        }
        for (int t = 0; t < 12; ++t)
            snapshot.tracks.push_back(pair("track" + std::to_string(t) + ".mp3"));
        for (int r = 0; r < 6; ++r)
            snapshot.relaxTracks.push_back(pair("relax_" + std::to_string(r) + ".mp3"));
    }
    ~Catalogue()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

// The files are created once, before the timed loop, and each iteration gathers over the same
// snapshot.
void BM_GatherMissingContent(benchmark::State& state)
{
    Catalogue catalogue(int(state.range(0)), 40, 20);
    size_t found = 0;
    for (auto _ : state) {
        auto items = gatherMissingContent(catalogue.snapshot, [] { return false; });
        // A result without a list counts as 0 files; the counter reports the last iteration.
        found = items ? items->size() : 0;
        benchmark::DoNotOptimize(items);
    }
    state.counters["files"] = double(found);
}
BENCHMARK(BM_GatherMissingContent)->Arg(110)->Arg(1000)->Unit(benchmark::kMillisecond);

}

BENCHMARK_MAIN();
