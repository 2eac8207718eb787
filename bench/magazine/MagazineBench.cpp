// The magazine store: merging a feed reply of 1,000 articles (each looked up, inserted with its links,
// all saved in one transaction, as an update does) against raw SQLite statements doing the same (a
// look-up and an insert of each article and its links, one transaction), and a search over the 1,000.
// Also a whole update from a feed of 10,000 articles served on 127.0.0.1: the requests it makes, the
// bytes it stores and its time.

#include <magazine/HXMZArticle.h>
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

#include <filesystem>
#include <unistd.h>

namespace {

constexpr int Articles = 1000;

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

void BM_MergeFeedIntoStore(benchmark::State& state)
{
    Foundation::Paths::setBundle(ZELVO_BENCH_BUNDLE);
    Foundation::RunLoop::resetMain();
    for (auto _ : state) {
        state.PauseTiming();
        auto home = freshHome("merge");
        HXMZManager::reset();
        auto& manager = HXMZManager::manager();
        Foundation::Array feed;
        for (int id = 1; id <= Articles; ++id)
            feed.push_back(entry(id));
        state.ResumeTiming();
        manager.mergeArticles(feed);
        state.PauseTiming();
        if (HXMZArticle::articlesCount(0) != Articles)
            state.SkipWithError("not every article was stored");
        HXMZManager::reset();
        std::filesystem::remove_all(home);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * Articles);
}
BENCHMARK(BM_MergeFeedIntoStore)->Unit(benchmark::kMillisecond);

void BM_RawSQLiteInserts(benchmark::State& state)
{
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
        for (int id = 1; id <= Articles; ++id) {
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
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        state.PauseTiming();
        sqlite3_finalize(find);
        sqlite3_finalize(insert);
        sqlite3_finalize(link);
        sqlite3_close(db);
        std::filesystem::remove_all(home);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * Articles);
}
BENCHMARK(BM_RawSQLiteInserts)->Unit(benchmark::kMillisecond);

// A search reads each article's localized title from its folder, as the list does.
void BM_SearchOverArticles(benchmark::State& state)
{
    Foundation::Paths::setBundle(ZELVO_BENCH_BUNDLE);
    Foundation::Strings::setPreferredLanguages({ "en" });
    auto home = freshHome("search");
    HXMZManager::reset();
    auto& manager = HXMZManager::manager();
    Foundation::Array feed;
    for (int id = 1; id <= Articles; ++id)
        feed.push_back(entry(id));
    manager.mergeArticles(feed);
    for (int id = 1; id <= Articles; ++id) {
        auto article = HXMZArticle::articleWithId(id);
        Foundation::FileSystem::createDirectories(article->localPath());
        Foundation::FileSystem::writeFileAtomically(article->localPath() + "/variables_en.json",
            std::string(R"({"title":"Article )") + std::to_string(id) + (id % 10 == 0 ? " with tea" : "") + R"("})");
    }
    size_t found = 0;
    for (auto _ : state) {
        auto list = HXMZArticle::articlesWithType(0, std::string(" TEA "), std::nullopt, std::nullopt, false);
        found = list.size();
        benchmark::DoNotOptimize(found);
    }
    if (found != Articles / 10)
        state.SkipWithError("the search found the wrong articles");
    HXMZManager::reset();
    std::filesystem::remove_all(home);
    state.SetItemsProcessed(state.iterations() * Articles);
}
BENCHMARK(BM_SearchOverArticles)->Unit(benchmark::kMillisecond);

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
    constexpr int FeedArticles = 10000;
    Foundation::Paths::setBundle(ZELVO_BENCH_BUNDLE);
    Foundation::Log::setSink([](std::string_view) { });
    TestSupport::TestServer server;
    Foundation::Array articles;
    for (int id = 1; id <= FeedArticles; ++id) {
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
        if (!ended)
            state.SkipWithError("the update did not end");
        requests = server.requests().size();
        recorded = HXMZArticle::articlesCount(0);
        HXMZManager::reset();
        stored = folderBytes(home);
        std::filesystem::remove_all(home);
        state.ResumeTiming();
    }
    state.counters["feed_MB"] = double(feed.size()) / (1024.0 * 1024.0);
    state.counters["requests"] = double(requests);
    state.counters["articles"] = double(recorded);
    state.counters["stored_MB"] = double(stored) / (1024.0 * 1024.0);
    Foundation::Settings::removeOverride("MagazineFeedURL");
    Foundation::Log::setSink(nullptr);
}
BENCHMARK(BM_UpdateFromATenThousandArticleFeed)->Unit(benchmark::kMillisecond)->Iterations(3);

}

BENCHMARK_MAIN();
