// The magazine's readers of outside files: a feed reply of 1, 4 and 16 MB (the feed's cap is 4 MB;
// the reader itself has none) against nlohmann's own parse of the same bytes, and the titles of
// articles whose page variables are 1 or 4 MB (their cap), read once per file.
//
// The program keeps the memory it frees (BenchMode::keepFreedMemory): the trees of the largest
// inputs would otherwise be mapped afresh by the kernel in every round.
//
// ZELVO_BENCH_SHORT runs everything once on small sizes (see BenchMode.h).

#include <BenchMode.h>

#include <magazine/HXMZArticle.h>
#include <magazine/HXMZArticleFiles.h>
#include <magazine/HXMZManager.h>

#include <foundation/FileSystem.h>
#include <foundation/Json.h>
#include <foundation/Paths.h>
#include <foundation/Strings.h>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <unistd.h>

namespace {

std::string freshHome(char const* name)
{
    auto home = (std::filesystem::temp_directory_path() / ("zelvo-magazine-readers-bench-" + std::to_string(::getpid()) + "-" + name)).string();
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    Foundation::Paths::setHome(home);
    return home;
}

Foundation::Array feedOf(int first, int count)
{
    Foundation::Array feed;
    for (int id = first; id < first + count; ++id) {
        feed.push_back(Foundation::Dictionary { { "id", id }, { "type", "article" }, { "title", "Article " + std::to_string(id) },
            { "timestamp", 1700000000 + id * 3600 }, { "links", Foundation::Array { id + 1, id + 2 } } });
    }
    return feed;
}

double seconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A feed reply of 1, 4 or 16 MB (the feed's cap is 4 MB; the reader itself has none): the articles
// and one object of unique keys filling the rest, read as the update's worker reads it, against
// nlohmann's own parse of the same bytes. "ratio" stays flat when the reading grows as a plain
// parse does.
void BM_ReadFeedReply(benchmark::State& state)
{
    size_t const bytes = BenchMode::isShort() ? size_t(64) << 10 : size_t(state.range(0)) << 20;
    std::string feed = R"({"status":200,"articles":)" + Foundation::Json::write(feedOf(1, 150)) + R"(,"extra":{)";
    for (size_t i = 0; feed.size() < bytes; ++i)
        feed += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":\"caf\u00e9 " + std::to_string(i) + "\"";
    feed += "}}";
    double reading = 0, yardstick = 0;
    int64_t rounds = 0;
    for (auto _ : state) {
        double start = seconds();
        auto reply = HXMZManager::entriesOfReply(feed);
        if (!reply.entries || reply.entries->size() != 150)
            state.SkipWithError("the reply was not read");
        reply.entries.reset();
        double middle = seconds();
        benchmark::DoNotOptimize(nlohmann::json::parse(feed, nullptr, false).is_discarded());
        double end = seconds();
        reading += middle - start;
        yardstick += end - middle;
        ++rounds;
        state.SetIterationTime(middle - start);
    }
    state.SetBytesProcessed(int64_t(feed.size()) * rounds);
    state.counters["MB"] = double(feed.size()) / 1e6;
    state.counters["reader_ms"] = reading / double(rounds) * 1e3;
    state.counters["yardstick_ms"] = yardstick / double(rounds) * 1e3;
    state.counters["ratio"] = reading / yardstick;
}
BENCHMARK(BM_ReadFeedReply)->ArgName("MB")->Arg(1)->Arg(4)->Arg(16)->UseManualTime()->Unit(benchmark::kMillisecond);

// The magazine corner's titles: 20 articles whose "variables_en.json" is 1 or 4 MB (the cap), each
// asked for its title. The first pass reads every file on the worker (the window's thread only asks
// and waits here); "again_ms" is a second pass, which reads nothing.
void BM_ArticleTitlesReadOncePerFile(benchmark::State& state)
{
    int const count = BenchMode::size(20, 2);
    size_t const bytes = BenchMode::isShort() ? size_t(64) << 10 : size_t(state.range(0)) << 20;
    Foundation::Paths::setBundle(ZELVO_BENCH_BUNDLE);
    Foundation::Strings::setPreferredLanguages({ "en" });
    auto home = freshHome("titles");
    HXMZManager::reset();
    HXMZManager::manager().mergeArticles(feedOf(1, count), size_t(count));
    std::string variables = R"({"title":"A long page")";
    for (size_t i = 0; variables.size() + 32 < bytes; ++i)
        variables += ",\"variable-" + std::to_string(i) + "\":\"value " + std::to_string(i) + "\"";
    variables += "}";
    auto articles = HXMZArticle::articlesWithType(0, false);
    for (auto const& article : articles) {
        Foundation::FileSystem::createDirectories(article->localPath());
        Foundation::FileSystem::writeFileAtomically(article->localPath() + "/variables_en.json", variables);
    }
    double again = 0;
    for (auto _ : state) {
        state.PauseTiming();
        HXMZArticleFiles::reset();
        state.ResumeTiming();
        for (auto const& article : articles)
            benchmark::DoNotOptimize(article->localizedTitle());
        HXMZArticleFiles::shared().waitUntilRead();
        state.PauseTiming();
        double start = seconds();
        size_t titled = 0;
        for (auto const& article : articles)
            titled += article->localizedTitle() == std::optional<std::string>("A long page");
        again += seconds() - start;
        if (titled != articles.size())
            state.SkipWithError("a title was not read");
        state.ResumeTiming();
    }
    state.counters["file_MB"] = double(variables.size()) / 1e6;
    state.counters["again_ms"] = again / double(state.iterations()) * 1e3;
    HXMZArticleFiles::reset();
    HXMZManager::reset();
    std::filesystem::remove_all(home);
}
BENCHMARK(BM_ArticleTitlesReadOncePerFile)->ArgName("MB")->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

}

int main(int argc, char** argv)
{
    BenchMode::keepFreedMemory(argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
