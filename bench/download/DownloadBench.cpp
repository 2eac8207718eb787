// Fetches a set of 200 content files (about 50 MB, made in a temporary folder) from a loopback server
// through the download manager, and the same list with the curl command-line tool, file after file,
// in the same run; the goal is a throughput ratio (manager / curl) of at least 0.8.
// Also: how long an item loader takes to give up on a server that breaks every stream after 256 KB
// and answers every resume with the whole file again (the requests it made, the bytes it took).

#include <BenchMode.h>

#include <download/DownloadManager.h>
#include <download/ItemLoader.h>
#include <support/TestServer.h>

#include <foundation/FileSystem.h>
#include <foundation/Paths.h>
#include <foundation/RunLoop.h>
#include <foundation/Settings.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// The second argument is the short mode's size: 5 files instead of 200.
int const FileCount = BenchMode::size(200, 5);

// Members are built before the constructor's body runs, so the server can already give its address
// when the body sets the base URL. On the way out the body of the destructor undoes the overrides
// and deletes the folder first, and only then is the server destroyed.
struct Setup {
    Setup()
    {
        root = (std::filesystem::temp_directory_path() / ("zelvo-download-bench-" + std::to_string(::getpid()))).string();
        Foundation::Paths::setHome(root + "/home");
        Foundation::RunLoop::resetMain();
        Foundation::Settings::setOverride("ContentServerBaseURL", Foundation::Value(server.url("/zelvo")));
        std::filesystem::create_directories(root + "/source");
        // Sizes from 50 to 450 KB, the spread of pictures, voices and short videos.
        std::mt19937 random(7);
        std::uniform_int_distribution<uint64_t> size(50 * 1024, 450 * 1024);
        for (int i = 0; i < FileCount; ++i) {
            std::string name = "file" + std::to_string(i) + ".bin";
            std::string content(size(random), '\0');
            for (auto& c : content)
                c = char(random());
            // The stream is a temporary: it is flushed and closed at the end of this statement, so
            // the loop below reads complete files.
            std::ofstream(root + "/source/" + name, std::ios::binary) << content;
            totalBytes += content.size();
            names.push_back(name);
        }
        for (auto const& name : names)
            server.serveFile("/zelvo/ipad_image/" + name, Foundation::FileSystem::readText(root + "/source/" + name).value_or(""));
    }
    ~Setup()
    {
        Foundation::Settings::removeOverride("ContentServerBaseURL");
        Foundation::Paths::setHome({});
        std::filesystem::remove_all(root);
    }
    std::string url(std::string const& name) const { return server.url("/zelvo/ipad_image/" + name); }
    // Compares the sum of the sizes with the sum of the generated contents, not the bytes
    // themselves. An absent file counts as 0, so one lost or truncated file makes the total fall
    // short.
    bool allArrived(std::string const& folder) const
    {
        uint64_t bytes = 0;
        for (auto const& name : names)
            bytes += Foundation::FileSystem::fileSize(folder + "/" + name).value_or(0);
        return bytes == totalBytes;
    }

    std::string root;
    TestSupport::TestServer server;
    std::vector<std::string> names;
    uint64_t totalBytes { 0 };
};

// Built at the first call and kept until the program exits, so all iterations share one server and
// one set of files. Callers fetch it before they start their clock, which keeps the generating out
// of the times.
Setup& setup()
{
    static Setup s_setup;
    return s_setup;
}

struct Done : DownloadTaskDelegate {
    bool finished { false };
    bool failed { false };
    void downloadTaskFinished(std::shared_ptr<DownloadTask> const&) override { finished = true; }
    void downloadTask(std::shared_ptr<DownloadTask> const&, std::optional<Net::Error> const&) override { failed = true; }
};

// Times one fetch of the whole list through the manager. The clock also covers building the items
// and the task, and stops as soon as the wait on the main loop returns.
double managerSeconds(benchmark::State& state)
{
    auto& s = setup();
    std::string folder = s.root + "/manager";
    // Files left by an earlier round would count in allArrived, so each round starts without the
    // folder.
    std::filesystem::remove_all(folder);
    auto start = std::chrono::steady_clock::now();
    std::vector<std::shared_ptr<DownloadItem>> items;
    for (auto const& name : s.names)
        items.push_back(DownloadItem::ItemWithLocalPath(folder + "/" + name, s.url(name)));
    auto done = std::make_shared<Done>();
    auto task = DownloadTask::taskWithItems(std::move(items), DownloadTask::BackgroundContent);
    task->setDelegate(done);
    DownloadManager::manager().addDownloadTask(task);
    Foundation::RunLoop::main().runUntil([&] { return done->finished || done->failed; }, 600);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A wait that ran out leaves both flags false and is reported here too. SkipWithError only
    // marks the run as failed and does not return, so the folder below is still removed.
    if (!done->finished || !s.allArrived(folder))
        state.SkipWithError("manager download failed");
    std::filesystem::remove_all(folder);
    return seconds;
}

// Runs a program found through PATH, waits for it and returns the raw wait status, not the exit
// code: 0 means a normal exit with code 0, while curl's exit code 22 arrives as 22 * 256 = 5632.
// The result is -1 when the program could not be started.
int spawn(std::vector<std::string> arguments)
{
    // These pointers lead into the strings of the by-value parameter, which must not change until
    // the spawn call has returned. The list has to end with a null pointer.
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int status = -1;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    waitpid(pid, &status, 0);
    return status;
}

// One curl process per file, one after another, as a script fetching a list would.
double curlEachSeconds(benchmark::State& state)
{
    auto& s = setup();
    std::string folder = s.root + "/curl";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    auto start = std::chrono::steady_clock::now();
    bool ok = true;
    // The spawn stands left of the && so that a failed file does not stop the rest from being
    // fetched. With -f curl exits with an error on an HTTP error status instead of saving the
    // error page.
    for (auto const& name : s.names)
        ok = spawn({ "curl", "-s", "-f", "-o", folder + "/" + name, s.url(name) }) == 0 && ok;
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!ok || !s.allArrived(folder))
        state.SkipWithError("curl download failed");
    std::filesystem::remove_all(folder);
    return seconds;
}

// One curl process fetching the whole list in order: no start-up cost per file.
double curlListSeconds(benchmark::State& state)
{
    auto& s = setup();
    std::string folder = s.root + "/curl";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    // Curl pairs the first -o with the first URL, the second with the second, and so on. For 200
    // files that makes 3 + 3 * 200 = 603 arguments.
    std::vector<std::string> arguments = { "curl", "-s", "-f" };
    for (auto const& name : s.names) {
        arguments.push_back("-o");
        arguments.push_back(folder + "/" + name);
        arguments.push_back(s.url(name));
    }
    auto start = std::chrono::steady_clock::now();
    bool ok = spawn(arguments) == 0;
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // With several URLs curl's exit code depends on the last transfer, so an earlier failure may
    // show only in the byte count.
    if (!ok || !s.allArrived(folder))
        state.SkipWithError("curl download failed");
    std::filesystem::remove_all(folder);
    return seconds;
}

// The three in each iteration, alternating, so that the ratios compare like with like.
void BM_DownloadManagerToCurl(benchmark::State& state)
{
    double managerTotal = 0;
    double eachTotal = 0;
    double listTotal = 0;
    for (auto _ : state) {
        double manager = managerSeconds(state);
        double each = curlEachSeconds(state);
        double list = curlListSeconds(state);
        managerTotal += manager;
        eachTotal += each;
        listTotal += list;
        // Only the manager's seconds become the benchmark's reported time, which is why it is
        // registered with UseManualTime; the curl times appear in the counters alone.
        state.SetIterationTime(manager);
    }
    double megabytes = double(setup().totalBytes) * double(state.iterations()) / (1024.0 * 1024.0);
    state.counters["files"] = FileCount;
    state.counters["MB"] = double(setup().totalBytes) / (1024.0 * 1024.0);
    state.counters["manager_MBps"] = megabytes / managerTotal;
    state.counters["curl_each_MBps"] = megabytes / eachTotal;
    state.counters["curl_list_MBps"] = megabytes / listTotal;
    // All three move the same bytes, so the throughput ratio reduces to curl's time over the
    // manager's: 0.4 s for curl against 0.5 s for the manager gives 0.8. Above 1 the manager is
    // faster.
    state.counters["ratio_each"] = eachTotal / managerTotal;
    state.counters["ratio_list"] = listTotal / managerTotal;
}
BENCHMARK(BM_DownloadManagerToCurl)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(BenchMode::count(5));

// Lives on the stack and is handed to the loader as a plain pointer. It is declared before the
// loader in each iteration, so the local reference to the loader is released first.
struct Outcome : ItemLoaderDelegate {
    bool finished { false };
    bool failed { false };
    void loaderDidFinishLoading(ItemLoader*) override { finished = true; }
    void loader(ItemLoader*, std::optional<Net::Error> const&) override { failed = true; }
};

// A 4 MB pose video whose every stream breaks after 256 KB, every resume answered 200.
void BM_GiveUpOnABreakingServer(benchmark::State& state)
{
    TestSupport::TestServer server;
    // Had the ranges been honoured, 4 MB in pieces of 256 KB would have taken 16 requests.
    server.serveGeneratedFile("/zelvo/ipad_video/1.mp4", 4ull << 20, { TestSupport::Reply::droppingAtIgnoringRange(256 * 1024) });
    auto home = (std::filesystem::temp_directory_path() / ("zelvo-download-bench-breaking-" + std::to_string(::getpid()))).string();
    Foundation::Paths::setHome(home);
    Foundation::RunLoop::resetMain();
    Foundation::Settings::setOverride("ContentServerBaseURL", Foundation::Value(server.url("/zelvo")));
    size_t requests = 0;
    uint64_t bytes = 0;
    for (auto _ : state) {
        // Clears the log so that the count read after the wait belongs to this iteration alone.
        server.clearRequests();
        Outcome outcome;
        auto item = DownloadItem::ItemWithLocalPath(home + "/Library/Caches/content.bundle/1.mp4", server.url("/zelvo/ipad_video/1.mp4"));
        auto loader = std::make_shared<ItemLoader>(item, &outcome);
        loader->start();
        Foundation::RunLoop::main().runUntil([&] { return outcome.finished || outcome.failed; }, 60);
        // Failure is the expected result here: a finished load, a wait that ran out, or anything
        // left in the temporary folder marks the run as failed.
        if (!outcome.failed || !Foundation::FileSystem::list(Foundation::Paths::tmp()).empty())
            state.SkipWithError("the loader did not give up cleanly");
        // Overwritten in each round, so the counters below show the last iteration and not a sum
        // or a mean.
        requests = server.requests("/zelvo/ipad_video/1.mp4").size();
        bytes = loader->budget().received();
    }
    state.counters["requests"] = double(requests);
    state.counters["MB_taken"] = double(bytes) / (1024.0 * 1024.0);
    Foundation::Settings::removeOverride("ContentServerBaseURL");
    Foundation::Paths::setHome({});
    std::filesystem::remove_all(home);
}
BENCHMARK(BM_GiveUpOnABreakingServer)->Unit(benchmark::kMillisecond)->Iterations(BenchMode::count(5));

}

BENCHMARK_MAIN();
