// The magazine opened on the tablet with its articles' thumbnails of every kind at the pixel cap,
// side by side with the demo content's thumbnails, in one run.
// Each round stores eight articles whose thumbnails are fresh copies of one picture (so no decode
// kept from an earlier round helps), then opens the magazine as the main menu does and lays out the
// window: "open" is the time until the window has drawn its rows (what the user waits for before
// the window answers again), "shown" the time until every row shows its thumbnail (decoded on the
// decode workers). The kinds:
//   demo   the demo content's thumbnails (160 x 120 JPEGs), or one of that size when the demo
//          content folder is not there;
//   png, png16, pngi, jpeg, jpegp, cmyk, arith, arithp   6300 x 6300 pictures of a photograph's
//          detail (PhotoPicture.h), as the picture start bench names them.
// The counters are the medians of the rounds (ZELVO_BENCH_ROUNDS, 5) and the ratios to the demo's.
// ZELVO_BENCH_KINDS names the kinds besides demo (comma-separated, all by default);
// ZELVO_DEMO_CONTENT_DIR the demo content folder.

#include <BenchMode.h>
#include <PhotoPicture.h>

#include <magazine/HXMZArticle.h>
#include <magazine/HXMZArticleFiles.h>
#include <magazine/HXMZManager.h>
#include <magazine/screens/MagazineArticleCell.h>
#include <magazine/screens/MagazineArticlesViewController_iPad.h>

#include <foundation/DateSource.h>
#include <foundation/FileSystem.h>
#include <foundation/Json.h>
#include <foundation/Log.h>
#include <foundation/Paths.h>
#include <foundation/RunLoop.h>
#include <foundation/Settings.h>
#include <foundation/Strings.h>
#include <pictures/DecodeQueue.h>
#include <support/TestServer.h>
#include <ui/Application.h>
#include <ui/Image.h>
#include <ui/ImageView.h>
#include <ui/NavigationController.h>
#include <ui/TableView.h>
#include <ui/Window.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sys/wait.h>
#include <unistd.h>
#include <Median.h>

namespace fs = std::filesystem;

namespace {

constexpr int Articles = 8;

fs::path g_root;
std::map<std::string, fs::path> g_thumbs;
std::vector<std::string> g_kinds;

void fail(char const* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::exit(1);
}

void prepare()
{
    g_kinds = PhotoPicture::kinds();
    if (char const* named = std::getenv("ZELVO_BENCH_KINDS"); named && *named) {
        g_kinds.clear();
        std::string list = named;
        for (size_t start = 0; start <= list.size();) {
            size_t comma = std::min(list.find(',', start), list.size());
            if (comma > start)
                g_kinds.push_back(list.substr(start, comma - start));
            start = comma + 1;
        }
    }
    g_root = fs::temp_directory_path() / ("zelvo-thumbnails-bench-" + std::to_string(::getpid()));
    fs::remove_all(g_root);
    fs::create_directories(g_root);

    char const* named = std::getenv("ZELVO_DEMO_CONTENT_DIR");
    fs::path demo = fs::path(named && *named ? named : ZELVO_BENCH_DEMO_CONTENT) / "magazine" / "thumbs" / "101.jpg";
    if (fs::is_regular_file(demo)) {
        g_thumbs["demo"] = demo;
    } else {
        g_thumbs["demo"] = g_root / "demo.jpg";
        if (!PhotoPicture::write(g_thumbs["demo"], "jpeg", PhotoPicture::Photo(160)))
            fail("the demo thumbnail could not be written");
    }

    PhotoPicture::Photo photo(BenchMode::size(6300, 630));
    // Written by child processes side by side, as the picture start bench writes them.
    std::map<pid_t, std::string> writers;
    for (auto const& kind : g_kinds) {
        auto picture = g_root / ("cap-" + kind + (kind.rfind("png", 0) == 0 ? ".png" : ".jpg"));
        pid_t writer = fork();
        if (writer == 0)
            _exit(PhotoPicture::write(picture, kind, photo) ? 0 : 1);
        if (writer < 0)
            fail("the pictures could not be written");
        writers[writer] = kind;
        g_thumbs[kind] = picture;
    }
    for (auto const& [writer, kind] : writers) {
        int status = 0;
        if (waitpid(writer, &status, 0) != writer || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            fail("the pictures could not be written");
    }
}

struct Opening {
    double open { 0 };
    double shown { 0 };
    bool ok { false };
};

Opening openWith(fs::path const& thumb, int round)
{
    auto home = g_root / ("home-" + std::to_string(round));
    fs::remove_all(home);
    fs::create_directories(home);
    Foundation::Paths::setHome(home.string());
    HXMZManager::reset();
    HXMZArticleFiles::reset();
    UI::Image::clearCache();
    auto& db = HXMZManager::manager().dbManager();
    for (int id = 1; id <= Articles; ++id) {
        auto article = std::dynamic_pointer_cast<HXMZArticle>(db.insertObjectWithName(HXMZArticle::EntityName));
        article->setIdentifier(id);
        article->setType(HXMZArticle::ArticleType);
        article->setDate(Foundation::Date { 1778414400.0 - id * 86400.0 });
        article->setIsLoaded(true);
        db.saveObject(article);
        auto folder = article->localPath();
        Foundation::FileSystem::createDirectories(folder);
        Foundation::FileSystem::writeFileAtomically(folder + "/variables_en.json",
            Foundation::Json::write(Foundation::Dictionary { { "title", "Article " + std::to_string(id) }, { "body", "Text" } }));
        Foundation::FileSystem::writeFileAtomically(folder + "/attributes.json", R"(["title","date","body"])");
        Foundation::FileSystem::writeFileAtomically(folder + "/index.tpl", "<html><body><h1>%@</h1><p>%@</p><p>%@</p></body></html>");
        fs::copy_file(thumb, article->thumbLocalPath(), fs::copy_options::overwrite_existing);
    }
    HXMZArticleFiles::shared().waitUntilRead();

    Opening opening;
    UI::Application::reset(UI::InterfaceOrientation::LandscapeLeft);
    auto menu = std::make_shared<UI::ViewController>();
    UI::Application::shared().setRootViewController(menu);
    auto start = std::chrono::steady_clock::now();
    auto magazine = std::make_shared<MagazineArticlesViewController_iPad>();
    menu->presentModalViewController(std::make_shared<UI::NavigationController>(magazine), false);
    UI::Application::shared().window().layoutIfNeeded();
    opening.open = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    auto& table = *magazine->articlesTableView();
    auto allShown = [&] {
        UI::Application::shared().window().layoutIfNeeded();
        for (int row = 0; row < Articles; ++row) {
            auto* cell = dynamic_cast<MagazineArticleCell*>(table.cellForRowAtIndexPath({ 0, row }));
            if (cell && !cell->thumbImageView()->image())
                return false;
        }
        return true;
    };
    opening.ok = Foundation::RunLoop::main().runUntil(allShown, 600);
    opening.shown = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    Pictures::DecodeQueue::waitUntilIdle();
    UI::Application::reset();
    HXMZManager::reset();
    HXMZArticleFiles::reset();
    fs::remove_all(home);
    return opening;
}

// The kinds alternate within each round, so that a change in the machine's load falls on all.
void BM_MagazineOpensSideBySide(benchmark::State& state)
{
    Foundation::Paths::setBundle(ZELVO_BENCH_BUNDLE);
    Foundation::Log::setSink([](std::string_view) { });
    Foundation::Strings::setPreferredLanguages({ "en" });
    Foundation::DateSource::setFixed(Foundation::Date { 1778414400.0 });
    // The feed answers that nothing is new, so the list is what the store holds.
    TestSupport::TestServer server;
    server.respond("/feed", 200, R"({"status":200,"articles":[]})", "application/json");
    Foundation::Settings::setOverride("MagazineFeedURL", Foundation::Value(server.url("/feed")));
    Foundation::RunLoop::resetMain();
    std::vector<std::string> kinds { "demo" };
    kinds.insert(kinds.end(), g_kinds.begin(), g_kinds.end());
    char const* named = std::getenv("ZELVO_BENCH_ROUNDS");
    int rounds = BenchMode::count(named && std::atoi(named) > 0 ? std::atoi(named) : 5);
    std::map<std::string, std::vector<double>> open, shown;
    // The first opening loads the fonts and the screen's pictures, which no later one pays.
    openWith(g_thumbs["demo"], -1);
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            for (auto const& kind : kinds) {
                auto opening = openWith(g_thumbs[kind], round);
                if (!opening.ok) {
                    state.SkipWithError(("the thumbnails never showed: " + kind).c_str());
                    return;
                }
                open[kind].push_back(opening.open * 1000);
                shown[kind].push_back(opening.shown * 1000);
            }
        }
    }
    for (auto const& kind : kinds) {
        state.counters[kind + "_open_ms"] = median(open[kind]);
        state.counters[kind + "_shown_ms"] = median(shown[kind]);
        if (kind != "demo") {
            state.counters[kind + "_open_ratio"] = median(open[kind]) / median(open["demo"]);
            state.counters[kind + "_shown_ratio"] = median(shown[kind]) / median(shown["demo"]);
        }
    }
    Foundation::Settings::removeOverride("MagazineFeedURL");
    Foundation::DateSource::reset();
    Foundation::Log::setSink(nullptr);
}
BENCHMARK(BM_MagazineOpensSideBySide)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}

int main(int argc, char** argv)
{
    prepare();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    fs::remove_all(g_root, ignored);
    return 0;
}
