// Downloads a 200 MB file from a loopback server through HXItemLoader and with the curl
// command-line tool in the same run; the goal is a throughput ratio (loader / curl) of at least 0.9.
// Also: how long HXItemLoader takes to give up on a server that breaks every stream after 256 KB
// and answers every resume with the whole file again (the requests it made, the bytes it took).

#include <BenchMode.h>

#include <loading/HXItemLoader.h>
#include <support/TestServer.h>

#include <foundation/FileSystem.h>
#include <foundation/Paths.h>
#include <foundation/RunLoop.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// The program has to declare environ itself under POSIX. curlSeconds passes it on so that curl
// runs with this process's environment.
extern char** environ;

namespace {

// The served content, both downloads' size checks and the byte rates all use this one value, so
// they stay in step when BenchMode picks another size.
uint64_t const FileSize = BenchMode::size<uint64_t>(200ull * 1024 * 1024, 1024 * 1024);

// State shared by the loader and curl downloads: a home folder named after the process id, and one
// server holding the content.
struct Setup {
    Setup()
    {
        home = (std::filesystem::temp_directory_path() / ("zelvo-net-bench-" + std::to_string(::getpid()))).string();
        Foundation::Paths::setHome(home);
        Foundation::RunLoop::resetMain();
        server.serveFile("/big.bin", TestSupport::TestServer::generatedContent(FileSize));
    }
    ~Setup()
    {
        Foundation::Paths::setHome({});
        std::filesystem::remove_all(home);
    }
    std::string target(char const* name) const { return home + "/Library/Caches/" + name; }

    std::string home;
    TestSupport::TestServer server;
};

// Built on the first call. Both timing functions call it before they start their clock, so
// generating the content is never counted.
Setup& setup()
{
    static Setup s_setup;
    return s_setup;
}

// Keeps success and failure apart, so that a wait can end on either and the caller can still tell
// which it was.
struct Done : HXFileLoaderDelegate {
    bool finished { false };
    bool failed { false };
    void loaderDidFinishLoading(HXFileLoader*) override { finished = true; }
    void loader(HXFileLoader*, std::optional<Net::Error> const&) override { failed = true; }
};

double loaderSeconds(benchmark::State& state)
{
    auto& s = setup();
    std::string path = s.target("loader.bin");
    auto start = std::chrono::steady_clock::now();
    // Declared outside the block so that it outlives the loader that holds its address. The
    // loader's destruction at the end of the block falls within the measured time.
    Done done;
    {
        HXItemLoader loader("", path, s.server.url("/big.bin"), &done, true);
        Foundation::RunLoop::main().runUntil([&] { return done.finished || done.failed; }, 600);
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A missing file counts as 0 bytes, so a reported finish without the full file on disk is an
    // error too, as is a wait that runs out.
    if (!done.finished || Foundation::FileSystem::fileSize(path).value_or(0) != FileSize)
        state.SkipWithError("loader download failed");
    std::filesystem::remove(path);
    return seconds;
}

double curlSeconds(benchmark::State& state)
{
    auto& s = setup();
    std::string path = s.target("curl.bin");
    std::string url = s.server.url("/big.bin");
    std::string program = "curl";
    std::string silent = "-s";
    std::string output = "-o";
    // posix_spawnp takes mutable, null-terminated arguments, hence the named strings, which must
    // live until the call.
    char* argv[] = { program.data(), silent.data(), output.data(), path.data(), url.data(), nullptr };
    auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    // Starts non-zero so that a failed spawn, which skips waitpid, is reported as a failed
    // download.
    int status = -1;
    if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv, environ) == 0)
        waitpid(pid, &status, 0);
    // Includes starting the curl process and its exit, not just the transfer.
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Without its fail option curl exits with 0 even for an HTTP error page, which the size
    // comparison catches.
    if (status != 0 || Foundation::FileSystem::fileSize(path).value_or(0) != FileSize)
        state.SkipWithError("curl download failed");
    std::filesystem::remove(path);
    return seconds;
}

void BM_ItemLoaderDownload(benchmark::State& state)
{
    // With manual time only the returned seconds count, which leaves out the size check and the
    // file's removal.
    for (auto _ : state)
        state.SetIterationTime(loaderSeconds(state));
    state.SetBytesProcessed(int64_t(state.iterations() * FileSize));
}
BENCHMARK(BM_ItemLoaderDownload)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(BenchMode::count(5));

void BM_CurlToolDownload(benchmark::State& state)
{
    for (auto _ : state)
        state.SetIterationTime(curlSeconds(state));
    state.SetBytesProcessed(int64_t(state.iterations() * FileSize));
}
BENCHMARK(BM_CurlToolDownload)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(BenchMode::count(5));

// Both downloads in each iteration, alternating, so that the ratio compares like with like.
void BM_LoaderToCurlRatio(benchmark::State& state)
{
    double loaderTotal = 0;
    double curlTotal = 0;
    for (auto _ : state) {
        double loader = loaderSeconds(state);
        double curl = curlSeconds(state);
        loaderTotal += loader;
        curlTotal += curl;
        state.SetIterationTime(loader + curl);
    }
    double megabytes = double(FileSize) * double(state.iterations()) / (1024.0 * 1024.0);
    state.counters["loader_MBps"] = megabytes / loaderTotal;
    state.counters["curl_MBps"] = megabytes / curlTotal;
    // Throughput is inverse to time, so curl's total goes on top: 2.0 s for the loader and 1.8 s
    // for curl give 0.9.
    state.counters["ratio"] = curlTotal / loaderTotal;
}
BENCHMARK(BM_LoaderToCurlRatio)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(BenchMode::count(5));

// A magazine archive (32 MB cap) of 4 MB whose every stream breaks after 256 KB, every resume answered 200.
void BM_GiveUpOnABreakingServer(benchmark::State& state)
{
    TestSupport::TestServer server;
    constexpr uint64_t Size = 4ull << 20;
    server.serveGeneratedFile("/archive.zip", Size, { TestSupport::Reply::droppingAtIgnoringRange(256 * 1024) });
    auto home = (std::filesystem::temp_directory_path() / ("zelvo-net-bench-breaking-" + std::to_string(::getpid()))).string();
    // Home and main run loop are process-wide, so these replace the ones Setup installed; the
    // benchmarks using setup() are registered before this one.
    Foundation::Paths::setHome(home);
    Foundation::RunLoop::resetMain();
    size_t requests = 0;
    uint64_t bytes = 0;
    for (auto _ : state) {
        // Limits the count below to one iteration; the counters then report the last iteration,
        // not a sum.
        server.clearRequests();
        Done done;
        // Passing false holds the loader back until start(), so the cap is in place before any
        // request. It would take 128 streams of 256 KB to fill 32 MB.
        HXItemLoader loader("", home + "/Library/Caches/archive.zip", server.url("/archive.zip"), &done, false);
        loader.setMaxBytes(32ull << 20);
        loader.start();
        Foundation::RunLoop::main().runUntil([&] { return done.finished || done.failed; }, 60);
        // Failure is the expected outcome here: finishing, timing out or leaving anything in the
        // temporary folder is the error. The folder is checked while the loader still exists, so
        // its destructor cannot do the tidying.
        if (!done.failed || !Foundation::FileSystem::list(Foundation::Paths::tmp()).empty())
            state.SkipWithError("the loader did not give up cleanly");
        requests = server.requests("/archive.zip").size();
        bytes = loader.budget().received();
    }
    state.counters["requests"] = double(requests);
    state.counters["MB_taken"] = double(bytes) / (1024.0 * 1024.0);
    Foundation::Paths::setHome({});
    std::filesystem::remove_all(home);
}
BENCHMARK(BM_GiveUpOnABreakingServer)->Unit(benchmark::kMillisecond)->Iterations(BenchMode::count(5));

}

BENCHMARK_MAIN();
