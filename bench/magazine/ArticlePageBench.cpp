// An article page shown on the tablet with a photograph of 7680 x 4320, side by side with the demo
// article's page, each opening in a process of its own so that its peak memory is its own.
// The article is the demo content's first (its page shows its photo in a box of 300 x 200 points);
// the kinds put another file in place of its photo:
//   demo         the demo article as it is (a 600 x 400 JPEG), or one like it when the demo content
//                folder is not there;
//   photo        a 7680 x 4320 baseline JPEG of a camera's detail (PhotoPicture.h), about 9.4 MB;
//   progressive  a progressive JPEG photograph of 7200 x 4800, about 9 MB (larger than the page's
//                stylesheets may be);
//   photo_wide   the 7680 x 4320 photo shown across the page's whole width;
//   photos8      eight 7680 x 4320 photos (the photo's file under eight names), with no size in the
//                page's style: each laid out at its own size, the page 35,000 points long;
//   pngs20       twenty zero-filled PNGs of 6000 x 6600 (each under the pixel cap, about 115 KB), with
//                no size in the style either: the page 132,000 points long.
// Once its pictures in sight are drawn, the page is scrolled through, down and back up, a window's
// height a step, as a reader's wheel scrolls the list that holds it; each step draws the window,
// waits for the pictures on their way and counts those in sight that are not drawn.
// Figures, the medians of the rounds (ZELVO_BENCH_ROUNDS, 5), and their differences to the demo's:
//   open_ms        from the article's choice until the page is laid out and the window answers;
//   window_cpu_ms  the window's thread's processor time until every picture in sight is drawn (what
//                  the window is kept from answering: a decode on its thread shows here);
//   shown_ms       until every picture in sight is drawn;
//   scroll_window_cpu_ms  the window's thread's processor time over the whole scroll (frames drawn,
//                  the pictures chosen), and scroll_frames the frames it drew;
//   missing        the pictures in sight not drawn at the end of a step (never more than 0);
//   peak_MB        the process's peak resident memory at the end, after the scroll.
// ZELVO_DEMO_CONTENT_DIR names the demo content folder.

#include <BenchMode.h>
#include <PhotoPicture.h>
#include <ProcessStatus.h>

#include <magazine/HXMZArticle.h>
#include <magazine/HXMZArticleFiles.h>
#include <magazine/HXMZManager.h>
#include <magazine/screens/MagazineArticlesViewController_iPad.h>

#include <archive/ConfinedUnpack.h>
#include <foundation/DateSource.h>
#include <foundation/FileSystem.h>
#include <foundation/Log.h>
#include <foundation/Paths.h>
#include <foundation/RunLoop.h>
#include <foundation/Settings.h>
#include <foundation/Strings.h>
#include <pictures/DecodeQueue.h>
#include <support/TestServer.h>
#include <ui/Application.h>
#include <ui/Image.h>
#include <ui/NavigationController.h>
#include <ui/Painter.h>
#include <ui/TableView.h>
#include <ui/WebView.h>
#include <ui/Window.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>
#include <Median.h>

namespace fs = std::filesystem;

namespace {

char const* const ChildKind = "ZELVO_ARTICLE_PAGE_KIND";
char const* const ChildRoot = "ZELVO_ARTICLE_PAGE_ROOT";
// The demo article's page, as its archive holds it: the photo in a box of 300 x 200 points.
char const* const DemoStyle = "img { width: 300px; height: 200px; }";

std::vector<std::string> const Kinds { "demo", "photo", "progressive", "photo_wide", "photos8", "pngs20" };
// The page's picture in the demo's template, which the kinds of many pictures repeat.
char const* const DemoPicture = "<p><img src=\"photo.jpg\"></p>";

void fail(std::string const& what)
{
    std::fprintf(stderr, "%s\n", what.c_str());
    std::exit(1);
}

std::string readText(fs::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The demo article's page files in root/page, and each kind's photo in root/<kind>.jpg.
void prepare(fs::path const& root)
{
    fs::create_directories(root);
    char const* named = std::getenv("ZELVO_DEMO_CONTENT_DIR");
    fs::path archive = fs::path(named && *named ? named : ZELVO_BENCH_DEMO_CONTENT) / "magazine" / "archives" / "101.zip";
    fs::path page = root / "page";
    if (fs::is_regular_file(archive)) {
        auto unpacked = Archive::ConfinedUnpack::unpack(archive.string(), root.string(), {});
        if (!unpacked)
            fail("the demo article could not be unpacked");
        fs::rename(unpacked.folder->release(), page);
    } else {
        fs::create_directories(page);
        std::ofstream(page / "variables_en.json") << R"({"title":"Morning flow","body":"Breathe in, lengthen the spine."})";
        std::ofstream(page / "attributes.json") << R"(["title","date","body"])";
        std::ofstream(page / "index.tpl") << "<html><head><style>body { margin: 16px; } " << DemoStyle
                                          << "</style></head><body><h1>%@</h1><p>%@</p><p><img src=\"photo.jpg\"></p><p>%@</p></body></html>";
        if (!PhotoPicture::write(page / "photo.jpg", "jpeg", PhotoPicture::Photo(600, 400, 2, 12)))
            fail("the demo photo could not be written");
    }
    if (readText(page / "index.tpl").find(DemoStyle) == std::string::npos || readText(page / "index.tpl").find(DemoPicture) == std::string::npos)
        fail("the demo article's page no longer shows its photo at 300 x 200");

    // Written by child processes side by side.
    int width = BenchMode::size(7680, 768), height = BenchMode::size(4320, 432);
    struct Photo {
        char const* name;
        char const* kind;
        int width;
        int height;
        int quality;
    };
    Photo const photos[] = {
        { "photo.jpg", "jpeg", width, height, 90 },
        // A camera's photograph of about 8.9 MB, sent progressively.
        { "progressive.jpg", "jpegp", BenchMode::size(7200, 720), BenchMode::size(4800, 480), 90 },
    };
    std::vector<pid_t> writers;
    for (auto const& photo : photos) {
        pid_t writer = fork();
        if (writer == 0)
            _exit(PhotoPicture::write(root / photo.name, photo.kind, PhotoPicture::Photo(photo.width, photo.height, 2, 40), photo.quality) ? 0 : 1);
        if (writer < 0)
            fail("the photos could not be written");
        writers.push_back(writer);
    }
    // All zeros: a few kilobytes a million pixels.
    pid_t zeros = fork();
    if (zeros == 0) {
        int side = BenchMode::size(6000, 600), tall = BenchMode::size(6600, 660);
        std::vector<unsigned char> rows(size_t(side) * size_t(tall) * 3, 0);
        _exit(PhotoPicture::writePNG(root / "zeros.png", side, tall, rows) ? 0 : 1);
    }
    if (zeros < 0)
        fail("the photos could not be written");
    writers.push_back(zeros);
    for (pid_t writer : writers) {
        int status = 0;
        if (waitpid(writer, &status, 0) != writer || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            fail("the photos could not be written");
    }
}

struct Showing {
    double openMs { 0 };
    double windowCpuMs { 0 };
    double shownMs { 0 };
    double scrollWindowCpuMs { 0 };
    int scrollFrames { 0 };
    int missing { 0 };
    double peakMB { 0 };
    bool ok { false };
};

// The page's pictures of a kind: their names in the article folder and the file each is a copy of.
std::vector<std::pair<std::string, std::string>> picturesOf(std::string const& kind)
{
    if (kind == "demo")
        return { { "photo.jpg", "" } };
    if (kind == "progressive")
        return { { "photo.jpg", "progressive.jpg" } };
    if (kind == "photos8" || kind == "pngs20") {
        bool png = kind == "pngs20";
        std::vector<std::pair<std::string, std::string>> pictures;
        for (int i = 0; i < (png ? 20 : 8); ++i)
            pictures.emplace_back((i ? "photo" + std::to_string(i) : std::string("photo")) + (png ? ".png" : ".jpg"), png ? "zeros.png" : "photo.jpg");
        return pictures;
    }
    return { { "photo.jpg", "photo.jpg" } };
}

double threadCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000 + double(now.tv_nsec) / 1e6;
}

// The child: stores the article with the kind's photo and shows it as the magazine does, on a real
// clock, drawing the window as it goes.
Showing showArticle(fs::path const& root, std::string const& kind)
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
    auto home = root / ("home-" + std::to_string(::getpid()));
    fs::create_directories(home);
    Foundation::Paths::setHome(home.string());
    HXMZManager::reset();
    HXMZArticleFiles::reset();

    auto& db = HXMZManager::manager().dbManager();
    auto article = std::dynamic_pointer_cast<HXMZArticle>(db.insertObjectWithName(HXMZArticle::EntityName));
    article->setIdentifier(101);
    article->setType(HXMZArticle::ArticleType);
    article->setDate(Foundation::Date { 1778414400.0 - 86400.0 });
    article->setIsLoaded(true);
    db.saveObject(article);
    fs::path folder = article->localPath();
    fs::create_directories(folder);
    for (auto const& file : fs::directory_iterator(root / "page"))
        fs::copy_file(file.path(), folder / file.path().filename());
    auto pictures = picturesOf(kind);
    for (auto const& [name, file] : pictures) {
        if (!file.empty())
            fs::copy_file(root / file, folder / name, fs::copy_options::overwrite_existing);
    }
    if (kind == "photo_wide" || pictures.size() > 1) {
        auto page = readText(folder / "index.tpl");
        page.replace(page.find(DemoStyle), std::strlen(DemoStyle), kind == "photo_wide" ? "img { width: 100%; }" : "");
        if (pictures.size() > 1) {
            std::string tags;
            for (auto const& picture : pictures)
                tags += "<p><img src=\"" + picture.first + "\"></p>";
            page.replace(page.find(DemoPicture), std::strlen(DemoPicture), tags);
        }
        std::ofstream(folder / "index.tpl", std::ios::trunc) << page;
    }
    HXMZArticleFiles::shared().waitUntilRead();

    UI::Application::reset(UI::InterfaceOrientation::LandscapeLeft);
    auto& window = UI::Application::shared().window();
    auto frame = [&] {
        window.layoutIfNeeded();
        auto drawn = UI::Painter::renderImage(window.bounds().size, 1, [&](UI::Painter& painter) { window.drawHierarchy(painter); });
        benchmark::DoNotOptimize(drawn);
    };
    auto menu = std::make_shared<UI::ViewController>();
    UI::Application::shared().setRootViewController(menu);
    frame();

    Showing showing;
    auto start = std::chrono::steady_clock::now();
    double cpuStart = threadCpuMs();
    auto since = [&] { return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count(); };
    auto magazine = std::make_shared<MagazineArticlesViewController_iPad>();
    menu->presentModalViewController(std::make_shared<UI::NavigationController>(magazine), false);
    frame();
    auto& loop = Foundation::RunLoop::main();
    auto const& page = magazine->articleWebView();
    bool laidOut = loop.runUntil([&] { return !magazine->linkedArticlesTableView()->isHidden(); }, 600);
    frame();
    showing.openMs = since();
    bool shown = loop.runUntil([&] { return page->picturesOnTheirWay() == 0; }, 600) && page->shownPicture(pictures.front().first);
    frame();
    showing.shownMs = since();
    showing.windowCpuMs = threadCpuMs() - cpuStart;

    // Through the page and back, a window's height a step, as the wheel scrolls the list.
    auto& list = *magazine->linkedArticlesTableView();
    auto settle = [&] {
        frame();
        ++showing.scrollFrames;
        if (!loop.runUntil([&] { return page->picturesOnTheirWay() == 0; }, 600))
            return false;
        frame();
        ++showing.scrollFrames;
        // Every picture the window shows now is drawn.
        UI::Rect sight = list.convertRect(list.bounds(), page.get()).intersection(page->bounds());
        auto frames = page->elementFrames("img");
        for (size_t i = 0; i < frames.size() && i < pictures.size(); ++i) {
            if (frames[i].intersects(sight) && !page->shownPicture(pictures[i].first))
                ++showing.missing;
        }
        return true;
    };
    double scrollCpuStart = threadCpuMs();
    double step = list.bounds().height();
    bool scrolled = true;
    for (double y = step; scrolled && y < list.maximumContentOffset().y + step; y += step) {
        list.setContentOffset({ 0, std::min(y, list.maximumContentOffset().y) });
        scrolled = settle();
    }
    for (double y = list.contentOffset().y - step; scrolled && y > -step; y -= step) {
        list.setContentOffset({ 0, std::max(y, 0.0) });
        scrolled = settle();
    }
    showing.scrollWindowCpuMs = threadCpuMs() - scrollCpuStart;
    showing.peakMB = double(ProcessStatus::kilobytes("VmHWM:")) / 1024.0;
    showing.ok = laidOut && shown && scrolled;
    Pictures::DecodeQueue::waitUntilIdle();
    return showing;
}

Showing runChild(fs::path const& root, std::string const& kind)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        fail("no pipe");
    pid_t child = fork();
    if (child == 0) {
        ::dup2(pipeFds[1], STDOUT_FILENO);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        ::setenv(ChildKind, kind.c_str(), 1);
        ::setenv(ChildRoot, root.c_str(), 1);
        char self[] = "/proc/self/exe";
        char* const argv[] = { self, nullptr };
        ::execv(self, argv);
        _exit(127);
    }
    ::close(pipeFds[1]);
    std::string output;
    char buffer[256];
    for (ssize_t got; (got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        output.append(buffer, size_t(got));
    ::close(pipeFds[0]);
    int status = 0;
    Showing showing;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return showing;
    int ok = 0;
    std::istringstream(output) >> showing.openMs >> showing.windowCpuMs >> showing.shownMs >> showing.scrollWindowCpuMs >> showing.scrollFrames
        >> showing.missing >> showing.peakMB >> ok;
    showing.ok = ok == 1;
    return showing;
}

fs::path g_root;

// The kinds alternate within each round, so that a change in the machine's load falls on all.
void BM_ArticlePageSideBySide(benchmark::State& state)
{
    char const* named = std::getenv("ZELVO_BENCH_ROUNDS");
    int rounds = BenchMode::count(named && std::atoi(named) > 0 ? std::atoi(named) : 5);
    std::map<std::string, std::vector<double>> open, cpu, shown, peak, scrollCpu, frames;
    std::map<std::string, int> missing;
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            for (auto const& kind : Kinds) {
                auto showing = runChild(g_root, kind);
                if (!showing.ok) {
                    state.SkipWithError(("the page or its photo never showed: " + kind).c_str());
                    return;
                }
                open[kind].push_back(showing.openMs);
                cpu[kind].push_back(showing.windowCpuMs);
                shown[kind].push_back(showing.shownMs);
                peak[kind].push_back(showing.peakMB);
                scrollCpu[kind].push_back(showing.scrollWindowCpuMs);
                frames[kind].push_back(showing.scrollFrames);
                missing[kind] = std::max(missing[kind], showing.missing);
            }
        }
    }
    for (auto const& kind : Kinds) {
        state.counters[kind + "_open_ms"] = median(open[kind]);
        state.counters[kind + "_window_cpu_ms"] = median(cpu[kind]);
        state.counters[kind + "_shown_ms"] = median(shown[kind]);
        state.counters[kind + "_peak_MB"] = median(peak[kind]);
        state.counters[kind + "_scroll_window_cpu_ms"] = median(scrollCpu[kind]);
        state.counters[kind + "_scroll_frames"] = median(frames[kind]);
        state.counters[kind + "_missing"] = missing[kind];
        if (kind != "demo") {
            state.counters[kind + "_window_cpu_over_demo_ms"] = median(cpu[kind]) - median(cpu["demo"]);
            state.counters[kind + "_peak_over_demo_MB"] = median(peak[kind]) - median(peak["demo"]);
        }
    }
    for (auto const& [name, file] : { std::pair { "photo", "photo.jpg" }, std::pair { "progressive", "progressive.jpg" }, std::pair { "zeros", "zeros.png" } })
        state.counters[std::string(name) + "_file_MB"] = double(fs::file_size(g_root / file)) / (1024.0 * 1024.0);
}
BENCHMARK(BM_ArticlePageSideBySide)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}

int main(int argc, char** argv)
{
    if (char const* kind = std::getenv(ChildKind)) {
        char const* root = std::getenv(ChildRoot);
        auto showing = showArticle(root ? root : "", kind);
        std::printf("%.3f %.3f %.3f %.3f %d %d %.3f %d\n", showing.openMs, showing.windowCpuMs, showing.shownMs, showing.scrollWindowCpuMs,
            showing.scrollFrames, showing.missing, showing.peakMB, showing.ok ? 1 : 0);
        std::fflush(stdout);
        // The application's objects go with the process.
        _exit(0);
    }
    g_root = fs::temp_directory_path() / ("zelvo-article-page-bench-" + std::to_string(::getpid()));
    fs::remove_all(g_root);
    prepare(g_root);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    fs::remove_all(g_root, ignored);
    return 0;
}
