// The magazine store and feed.
// Merging: a feed reply of what a reply may bring (HXMZManager::MaxArticlesPerReply articles, two
// links each: looked up, inserted, saved in one transaction, as an update does) into an empty store,
// and the merge rule itself at 1,000 records with the reply and store bounds lifted, each beside raw
// SQLite statements doing the same (a look-up and an insert of each article and its links, one
// transaction). Also a reply of newer articles into a store that is already full, which deletes as
// many old articles with their folders, and a search over a full store.
// Updates: a feed of 10,000 articles served on 127.0.0.1 (the requests it makes, the bytes it stores,
// its time), and a feed whose one article carries 1.9 million links (3.8 MB, under the feed's cap):
// its time and the peak resident memory the update adds.
//
// ZELVO_BENCH_SHORT runs everything once on small sizes (see BenchMode.h).

#include <BenchMode.h>
#include <ProcessStatus.h>

#include <magazine/HXMZArticle.h>
#include <magazine/HXMZArticleFiles.h>
#include <magazine/HXMZManager.h>

#include <foundation/FileSystem.h>
#include <foundation/Json.h>
#include <foundation/Log.h>
#include <foundation/Paths.h>
#include <foundation/RunLoop.h>
#include <foundation/Settings.h>
#include <foundation/Strings.h>
#include <support/TestServer.h>
#include <support/ZipBuilder.h>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

std::string freshHome(char const* name)
{
    auto home = (std::filesystem::temp_directory_path() / ("zelvo-magazine-bench-" + std::to_string(::getpid()) + "-" + name)).string();
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    Foundation::Paths::setHome(home);
    return home;
}

Foundation::Value entry(int id)
{
    return Foundation::Dictionary { { "id", id }, { "type", id % 3 == 0 ? "recipe" : "article" }, { "title", "Article " + std::to_string(id) },
        { "timestamp", 1700000000 + id * 3600 }, { "data", "Ingredients" }, { "links", Foundation::Array { id + 1, id + 2 } } };
}

Foundation::Array feedOf(int first, int count)
{
    Foundation::Array feed;
    for (int id = first; id < first + count; ++id)
        feed.push_back(entry(id));
    return feed;
}

// The sizes merged: what a reply may bring, and 1,000 records for the merge rule itself.
void mergeSizes(benchmark::internal::Benchmark* bench)
{
    if (BenchMode::isShort()) {
        bench->Arg(10);
        return;
    }
    bench->Arg(int(HXMZManager::MaxArticlesPerReply))->Arg(1000);
}

// A reply of `count` new articles merged into an empty store. Beyond a reply's cap the bounds are
// lifted, so the same code merges every record.
void BM_MergeReplyIntoStore(benchmark::State& state)
{
    int const count = int(state.range(0));
    Foundation::Paths::setBundle(ZELVO_BENCH_BUNDLE);
    Foundation::RunLoop::resetMain();
    Foundation::Settings::setOverride("MagazineArticlesKept", Foundation::Value(int64_t(std::max<int64_t>(count, HXMZManager::DefaultArticlesKept))));
    for (auto _ : state) {
        state.PauseTiming();
        auto home = freshHome("merge");
        HXMZManager::reset();
        auto& manager = HXMZManager::manager();
        // The store opens (and makes its tables) outside the timing, as the raw side's does.
        HXMZArticle::articlesCount(0);
        auto feed = feedOf(1, count);
        state.ResumeTiming();
        manager.mergeArticles(feed, size_t(count));
        state.PauseTiming();
        bool stored = HXMZArticle::articlesCount(0) == count;
        HXMZManager::reset();
        std::filesystem::remove_all(home);
        if (!stored) {
            state.SkipWithError("not every article was stored");
            break;
        }
        state.ResumeTiming();
    }
    Foundation::Settings::removeOverride("MagazineArticlesKept");
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_MergeReplyIntoStore)->Apply(mergeSizes)->Unit(benchmark::kMillisecond);

void BM_RawSQLiteInserts(benchmark::State& state)
{
    int const count = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto home = freshHome("raw");
        sqlite3* db = nullptr;
        sqlite3_open((home + "/raw.sqlite").c_str(), &db);
        sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                         "CREATE TABLE article (pk INTEGER PRIMARY KEY, identifier INTEGER, type INTEGER, title TEXT, date REAL,"
                         " isNew INTEGER, isLoaded INTEGER, thumbURL TEXT, archiveURL TEXT, programURL TEXT, data TEXT);"
                         "CREATE TABLE link (pk INTEGER PRIMARY KEY, identifier INTEGER, position INTEGER, article INTEGER);",
            nullptr, nullptr, nullptr);
        sqlite3_stmt* find = nullptr;
        sqlite3_stmt* insert = nullptr;
        sqlite3_stmt* link = nullptr;
        sqlite3_prepare_v2(db, "SELECT pk FROM article WHERE identifier = ? ORDER BY date", -1, &find, nullptr);
        sqlite3_prepare_v2(db, "INSERT INTO article (identifier, type, title, date, isNew, data) VALUES (?, ?, ?, ?, 1, ?)", -1, &insert, nullptr);
        sqlite3_prepare_v2(db, "INSERT INTO link (identifier, position, article) VALUES (?, ?, ?)", -1, &link, nullptr);
        state.ResumeTiming();
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        for (int id = 1; id <= count; ++id) {
            sqlite3_bind_int64(find, 1, id);
            while (sqlite3_step(find) == SQLITE_ROW) { }
            sqlite3_reset(find);
            std::string title = "Article " + std::to_string(id);
            sqlite3_bind_int64(insert, 1, id);
            sqlite3_bind_int64(insert, 2, id % 3 == 0 ? 2 : 1);
            sqlite3_bind_text(insert, 3, title.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_double(insert, 4, 1700000000.0 + id * 3600 - 978307200.0);
            sqlite3_bind_text(insert, 5, "Ingredients", -1, SQLITE_STATIC);
            sqlite3_step(insert);
            sqlite3_reset(insert);
            auto pk = sqlite3_last_insert_rowid(db);
            for (int position = 0; position < 2; ++position) {
                sqlite3_bind_int64(link, 1, id + 1 + position);
                sqlite3_bind_int64(link, 2, position);
                sqlite3_bind_int64(link, 3, pk);
                sqlite3_step(link);
                sqlite3_reset(link);
            }
        }
        bool committed = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
        state.PauseTiming();
        sqlite3_finalize(find);
        sqlite3_finalize(insert);
        sqlite3_finalize(link);
        sqlite3_close(db);
        std::filesystem::remove_all(home);
        if (!committed) {
            state.SkipWithError("the inserts were not committed");
            break;
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_RawSQLiteInserts)->Apply(mergeSizes)->Unit(benchmark::kMillisecond);

// The steady state: the store holds as many articles as it keeps, each with a folder, and a reply
// brings a reply's worth of newer ones, so as many old articles go with their folders.
void BM_MergeReplyIntoAFullStore(benchmark::State& state)
{
    int const kept = BenchMode::size(int(HXMZManager::DefaultArticlesKept), 20);
    int const reply = BenchMode::size(int(HXMZManager::MaxArticlesPerReply), 10);
    Foundation::Paths::setBundle(ZELVO_BENCH_BUNDLE);
    Foundation::Log::setSink([](std::string_view) { });
    Foundation::RunLoop::resetMain();
    Foundation::Settings::setOverride("MagazineArticlesKept", Foundation::Value(int64_t(kept)));
    for (auto _ : state) {
        state.PauseTiming();
        auto home = freshHome("full");
        HXMZManager::reset();
        auto& manager = HXMZManager::manager();
        manager.mergeArticles(feedOf(1, kept), size_t(kept));
        for (int id = 1; id <= kept; ++id) {
            auto folder = HXMZArticle::articleWithId(id)->localPath();
            Foundation::FileSystem::createDirectories(folder);
            Foundation::FileSystem::writeFileAtomically(folder + "/thumb.jpg", std::string(2048, 't'));
            Foundation::FileSystem::writeFileAtomically(folder + "/variables_en.json", std::string(R"({"title":"Page"})"));
        }
        auto feed = feedOf(kept + 1, reply);
        state.ResumeTiming();
        manager.mergeArticles(feed);
        state.PauseTiming();
        bool keptRight = HXMZArticle::articlesCount(0) == kept && !HXMZArticle::articleWithId(reply)
            && !Foundation::FileSystem::exists(Foundation::Paths::join(HXMZArticle::articlesFolderPath(), "1"));
        // The update the merge began is not run: its loaders go with the manager.
        HXMZManager::reset();
        std::filesystem::remove_all(home);
        if (!keptRight) {
            state.SkipWithError("the oldest articles were not removed");
            break;
        }
        state.ResumeTiming();
    }
    Foundation::Settings::removeOverride("MagazineArticlesKept");
    Foundation::Log::setSink(nullptr);
    state.counters["stored"] = kept;
    state.counters["reply"] = reply;
    state.SetItemsProcessed(state.iterations() * reply);
}
BENCHMARK(BM_MergeReplyIntoAFullStore)->Unit(benchmark::kMillisecond);

// A search over each article's localized title, as the list does (the titles read once from their
// folders before): over a store as full as it is kept by default, and over 1,000 articles with the
// setting raised.
void BM_SearchOverArticles(benchmark::State& state)
{
    int const count = int(state.range(0));
    Foundation::Paths::setBundle(ZELVO_BENCH_BUNDLE);
    Foundation::Strings::setPreferredLanguages({ "en" });
    Foundation::Settings::setOverride("MagazineArticlesKept", Foundation::Value(int64_t(count)));
    auto home = freshHome("search");
    HXMZManager::reset();
    HXMZManager::manager().mergeArticles(feedOf(1, count), size_t(count));
    for (int id = 1; id <= count; ++id) {
        auto article = HXMZArticle::articleWithId(id);
        if (!article)
            break;
        Foundation::FileSystem::createDirectories(article->localPath());
        Foundation::FileSystem::writeFileAtomically(article->localPath() + "/variables_en.json",
            std::string(R"({"title":"Article )") + std::to_string(id) + (id % 10 == 0 ? " with tea" : "") + R"("})");
    }
    // The titles are read on a worker the first time they are asked for; the search runs over them.
    HXMZArticleFiles::reset();
    HXMZArticle::articlesWithType(0, std::string(" TEA "), std::nullopt, std::nullopt, false);
    HXMZArticleFiles::shared().waitUntilRead();
    size_t found = 0;
    for (auto _ : state) {
        auto list = HXMZArticle::articlesWithType(0, std::string(" TEA "), std::nullopt, std::nullopt, false);
        found = list.size();
        benchmark::DoNotOptimize(found);
    }
    if (found != size_t(count / 10))
        state.SkipWithError("the search found the wrong articles");
    HXMZManager::reset();
    Foundation::Settings::removeOverride("MagazineArticlesKept");
    std::filesystem::remove_all(home);
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_SearchOverArticles)
    ->Apply([](benchmark::internal::Benchmark* bench) {
        if (BenchMode::isShort())
            bench->Arg(20);
        else
            bench->Arg(int(HXMZManager::DefaultArticlesKept))->Arg(1000);
    })
    ->Unit(benchmark::kMillisecond);

uint64_t folderBytes(std::string const& folder)
{
    uint64_t total = 0;
    for (auto const& item : std::filesystem::recursive_directory_iterator(folder)) {
        if (item.is_regular_file())
            total += item.file_size();
    }
    return total;
}

// Every article of the feed names the same thumbnail (20 KB) and page archive (a page and a 200 KB
// picture), as a feed made to fill the disk would.
void BM_UpdateFromATenThousandArticleFeed(benchmark::State& state)
{
    int const feedArticles = BenchMode::size(10000, 20);
    Foundation::Paths::setBundle(ZELVO_BENCH_BUNDLE);
    Foundation::Log::setSink([](std::string_view) { });
    TestSupport::TestServer server;
    Foundation::Array articles;
    for (int id = 1; id <= feedArticles; ++id) {
        articles.push_back(Foundation::Dictionary { { "id", id }, { "type", "article" }, { "title", "Article " + std::to_string(id) },
            { "timestamp", 1700000000 + id }, { "thumb-url", server.url("/files/thumb.jpg") },
            { "archive-url", server.url("/files/archive.zip") }, { "links", Foundation::Array { id + 1, id + 2 } } });
    }
    auto feed = Foundation::Json::write(Foundation::Dictionary { { "status", 200 }, { "articles", std::move(articles) } });
    server.respond("/feed", 200, feed, "application/json");
    server.serveFile("/files/thumb.jpg", std::string(20 * 1024, 't'));
    std::string picture(200 * 1024, '\0');
    for (size_t i = 0; i < picture.size(); ++i)
        picture[i] = char((i * 2654435761u) >> 13);
    server.serveFile("/files/archive.zip",
        TestSupport::buildZip({ TestSupport::ZipEntry::file("variables_en.json", R"({"title":"A page","body":"Text"})"),
            TestSupport::ZipEntry::file("attributes.json", R"(["title","body"])"),
            TestSupport::ZipEntry::file("index.tpl", "<html><body><h1>%@</h1><p>%@</p><img src=\"picture.jpg\"></body></html>"),
            TestSupport::ZipEntry::file("picture.jpg", picture) }));
    Foundation::Settings::setOverride("MagazineFeedURL", Foundation::Value(server.url("/feed")));
    Foundation::RunLoop::resetMain();
    size_t requests = 0;
    uint64_t stored = 0;
    int64_t recorded = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto home = freshHome("update");
        HXMZManager::reset();
        server.clearRequests();
        state.ResumeTiming();
        HXMZManager::manager().update();
        bool ended = Foundation::RunLoop::main().runUntil([] { return !HXMZManager::manager().isUpdating(); }, 600);
        state.PauseTiming();
        requests = server.requests().size();
        recorded = HXMZArticle::articlesCount(0);
        HXMZManager::reset();
        stored = folderBytes(home);
        std::filesystem::remove_all(home);
        if (!ended) {
            state.SkipWithError("the update did not end");
            break;
        }
        state.ResumeTiming();
    }
    state.counters["feed_MB"] = double(feed.size()) / (1024.0 * 1024.0);
    state.counters["requests"] = double(requests);
    state.counters["articles"] = double(recorded);
    state.counters["stored_MB"] = double(stored) / (1024.0 * 1024.0);
    Foundation::Settings::removeOverride("MagazineFeedURL");
    Foundation::Log::setSink(nullptr);
}
BENCHMARK(BM_UpdateFromATenThousandArticleFeed)->Unit(benchmark::kMillisecond)->Iterations(BenchMode::count(3));

// One article whose "links" fill the feed up to its cap: 1.9 million entries, 3.8 MB. The update
// reads the whole reply, records the article and fetches its files. Peak is the resident memory the
// update adds (the kernel's high-water mark reset before it starts).
void BM_UpdateFromAnArticleWithMillionsOfLinks(benchmark::State& state)
{
    size_t const links = BenchMode::size<size_t>(1'900'000, 1000);
    Foundation::Paths::setBundle(ZELVO_BENCH_BUNDLE);
    Foundation::Log::setSink([](std::string_view) { });
    TestSupport::TestServer server;
    std::string feed = R"({"status":200,"articles":[{"id":1,"type":"article","title":"Links","timestamp":1700000000,)"
                       R"("thumb-url":")"
        + server.url("/files/thumb.jpg") + R"(","links":[)";
    feed.reserve(feed.size() + links * 2 + 8);
    for (size_t i = 0; i < links; ++i)
        feed += i + 1 < links ? "1," : "1";
    feed += "]}]}";
    server.respond("/feed", 200, feed, "application/json");
    server.serveFile("/files/thumb.jpg", std::string(2048, 't'));
    Foundation::Settings::setOverride("MagazineFeedURL", Foundation::Value(server.url("/feed")));
    Foundation::RunLoop::resetMain();
    double peakMB = 0;
    size_t stored = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto home = freshHome("links");
        HXMZManager::reset();
        long before = ProcessStatus::kilobytes("VmRSS:");
        std::ofstream("/proc/self/clear_refs") << "5";
        state.ResumeTiming();
        HXMZManager::manager().update();
        bool ended = Foundation::RunLoop::main().runUntil([] { return !HXMZManager::manager().isUpdating(); }, 3600);
        state.PauseTiming();
        peakMB = std::max(peakMB, double(ProcessStatus::kilobytes("VmHWM:") - before) / 1024.0);
        auto article = HXMZArticle::articleWithId(1);
        stored = article ? article->objects("links").size() : 0;
        HXMZManager::reset();
        std::filesystem::remove_all(home);
        if (!ended || !article) {
            state.SkipWithError("the update did not record the article");
            break;
        }
        state.ResumeTiming();
    }
    state.counters["feed_MB"] = double(feed.size()) / (1024.0 * 1024.0);
    state.counters["links_stored"] = double(stored);
    state.counters["peak_growth_MB"] = peakMB;
    Foundation::Settings::removeOverride("MagazineFeedURL");
    Foundation::Log::setSink(nullptr);
}
BENCHMARK(BM_UpdateFromAnArticleWithMillionsOfLinks)->Unit(benchmark::kMillisecond)->Iterations(BenchMode::count(3));

}

BENCHMARK_MAIN();
