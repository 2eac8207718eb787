// How long the catalogue takes to compile, to read back, and to map to its content files.
#include <Asana.h>
#include <CatalogueCompiler.h>
#include <ContentModels.h>
#include <data/HXDataBaseManager.h>
#include <foundation/Paths.h>
#include <foundation/Settings.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace {

// A temporary directory owned by one object and removed with everything in it when that object
// goes out of scope. The benchmarks declare it before any database manager, so the managers are
// destroyed before their files are deleted.
struct Folder {
    Folder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "zelvo-bench-XXXXXX").string();
        // mkdtemp writes the unique name over the X's in place, hence the writable string, and
        // returns null on failure, which leaves path empty.
        if (char* made = mkdtemp(pattern.data()))
            path = made;
    }
    ~Folder()
    {
        // With an error code remove_all reports failure instead of throwing, since an exception
        // leaving a destructor would end the process.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

CatalogueSource::Catalogue const& catalogue()
{
    // Loaded by the first call and kept for the whole process, so the benchmarks share one copy.
    static auto const loaded = CatalogueSource::load(std::string(ZELVO_BENCH_SOURCE_DIR) + "/resources/catalogue").value();
    return loaded;
}

void BM_CompileCatalogue(benchmark::State& state)
{
    Folder folder;
    for (auto _ : state) {
        std::string error;
        // Every pass is given the same two paths.
        bool compiled = CatalogueCompiler::compile(catalogue(), folder.path + "/Asanas.sqlite", folder.path + "/QRPrograms.sqlite", &error);
        benchmark::DoNotOptimize(compiled);
    }
}
BENCHMARK(BM_CompileCatalogue)->Unit(benchmark::kMillisecond);

// Opening the asana catalogue and reading every asana with its levels and position types.
void BM_ReadAsanaCatalogue(benchmark::State& state)
{
    Folder folder;
    // Compiled before the loop, so only opening and reading are timed.
    CatalogueCompiler::compile(catalogue(), folder.path + "/Asanas.sqlite", folder.path + "/QRPrograms.sqlite", nullptr);
    for (auto _ : state) {
        // Constructed inside the loop so that each pass pays for opening the store again.
        HXDataBaseManager manager(folder.path + "/Asanas.sqlite", ContentModels::AsanasModelName);
        manager.setIsReadOnly(true);
        size_t links = 0;
        for (auto const& asana : Store::objectsOfClass<Asana>(manager.objectsWithName(Asana::EntityName).value_or(Store::ObjectList {})))
            links += asana->levels().size() + asana->asanaPositionTypesStringArray().size();
        benchmark::DoNotOptimize(links);
    }
}
BENCHMARK(BM_ReadAsanaCatalogue)->Unit(benchmark::kMillisecond);

// Every local path and server address of every catalogue asana, with the missing-picture test,
// against an empty content folder (the worst case: every picture is missing).
void BM_AsanaContentPaths(benchmark::State& state)
{
    Folder folder;
    Foundation::Paths::setHome(folder.path);
    Foundation::Settings::setOverride("ContentServerBaseURL", std::string("http://content.test/zelvo"));
    CatalogueCompiler::compile(catalogue(), folder.path + "/Asanas.sqlite", folder.path + "/QRPrograms.sqlite", nullptr);
    HXDataBaseManager manager(folder.path + "/Asanas.sqlite", ContentModels::AsanasModelName);
    manager.setIsReadOnly(true);
    // Read once outside the loop, so the timing covers only the path calls.
    auto asanas = Store::objectsOfClass<Asana>(manager.objectsWithName(Asana::EntityName).value_or(Store::ObjectList {}));
    for (auto _ : state) {
        size_t count = 0;
        for (auto const& asana : asanas) {
            count += asana->imagesToDownload().value_or(std::vector<std::string> {}).size();
            count += asana->voiceAllLocalizationsPathes().size();
            // Each has_value adds 0 or 1, so these six calls add at most 6 per asana.
            count += asana->sanskritVoicePath().has_value() + asana->englishVoicePath().has_value()
                + asana->videoPath().has_value() + asana->voiceServerPath().has_value()
                + asana->englishVoiceServerPath().has_value() + asana->videoServerPath().has_value();
        }
        benchmark::DoNotOptimize(count);
    }
    // Reports a rate per asana: 10 passes over 200 asanas count as 2,000 items.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(asanas.size()));
    // The override and the home outlive this function unless undone, and would reach benchmarks
    // run later.
    Foundation::Settings::removeOverride("ContentServerBaseURL");
    Foundation::Paths::setHome({});
}
BENCHMARK(BM_AsanaContentPaths)->Unit(benchmark::kMicrosecond);

}
