// The first opening of the asana base and of a ready-made program's practice after a start, side by
// side with the main menu's first frame. Each run starts the zelvo executable headless on a copy of a
// home whose user has been to both screens before (their pictures and voices are on the disk), runs
// a script that ends with a screenshot, and exits. Sound goes through GStreamer into a null sink, as a
// window plays it, not through the virtual clock's stand-in players. The kinds of run:
//   menu            the main menu's first frame (start, frame, exit): the baseline
//   menu_waited     the same after a wait of a second on the main menu
//   asana           menu_waited, then a tap on the "Asana base" tile
//   asana_at_once   menu, then that tap at once
//   preview         menu_waited, My programs, Quick recipes and a ready-made program's preview
//   practice        preview, then Start
// A screen's opening is the median run that taps into it less the median run that stops one step
// short: "asana_ms" is asana less menu_waited, "asana_at_once_ms" asana_at_once less menu,
// "practice_ms" practice less preview, each from the tap to the screen drawn (and written, as the
// baseline's is). The wait lets the run's own start-up work beside the window end, as it has by the
// time a person taps; the tap at once shows what a tap during it costs. The kinds alternate within
// each round, so a change in the machine's load falls on all of them.
// ZELVO_BENCH_EXECUTABLE names the zelvo to measure; ZELVO_BENCH_BEFORE names another (an earlier
// build) measured in the same rounds, its figures ending in "_before". ZELVO_BENCH_ROUNDS sets the
// rounds (10). ZELVO_DEMO_CONTENT_DIR names the demo content folder (made when missing).

#include <BenchMode.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

char const* const kProgram = "Gentle Back Care";

fs::path g_root;
fs::path g_templateHome;
std::string g_contentURL;

struct Executable {
    std::string suffix;
    std::string path;
};

std::vector<Executable> executables()
{
    char const* named = std::getenv("ZELVO_BENCH_EXECUTABLE");
    std::vector<Executable> list { { "", named && *named ? named : ZELVO_EXECUTABLE } };
    if (char const* before = std::getenv("ZELVO_BENCH_BEFORE"); before && *before)
        list.push_back({ "_before", before });
    return list;
}

// The wall time of one run, or a negative number when it failed.
double runZelvo(std::string const& executable, fs::path const& home, fs::path const& script)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        for (char const* ours : { "ZELVO_HOME=", "ZELVO_ContentServerBaseURL=", "ZELVO_MEDIA_BACKEND=", "ZELVO_AUDIO_SINK=" }) {
            if (entry.rfind(ours, 0) == 0)
                entry.clear();
        }
        if (!entry.empty())
            env.push_back(entry);
    }
    env.push_back("ZELVO_HOME=" + home.string());
    env.push_back("ZELVO_ContentServerBaseURL=" + g_contentURL);
    env.push_back("ZELVO_MEDIA_BACKEND=gstreamer");
    env.push_back("ZELVO_AUDIO_SINK=null");
    std::vector<char*> envp;
    for (auto& entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string scriptPath = script.string();
    char const* argv[] = { executable.c_str(), "--headless", "--script", scriptPath.c_str(), nullptr };

    auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, executable.c_str(), nullptr, nullptr, const_cast<char**>(argv), envp.data()) != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void fail(char const* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::exit(1);
}

std::string const kToPreview = "wait 1\ntap #301\nwait 1\nexpect \"Quick recipes\"\ntap \"Quick recipes\"\nwait 1\ntap \"" + std::string(kProgram)
    + "\"\nwait 2\nexpect \"Start\"\n";

// Each kind's steps before its screenshot.
std::map<std::string, std::string> const& kinds()
{
    static std::map<std::string, std::string> const steps {
        { "menu", "" },
        { "menu_waited", "wait 1\n" },
        { "asana", "wait 1\ntap #302\n" },
        { "asana_at_once", "tap #302\n" },
        { "preview", kToPreview },
        { "practice", kToPreview + "tap \"Start\"\n" },
    };
    return steps;
}

void prepare()
{
    char pattern[] = "/tmp/zelvo-bench-openings-XXXXXX";
    char* made = mkdtemp(pattern);
    if (!made)
        fail("no temporary folder");
    g_root = made;
    if (!std::getenv("ZELVO_BUNDLE"))
        setenv("ZELVO_BUNDLE", ZELVO_BUNDLE_DIR, 1);

    // The demo content, made by the generator when the folder lacks it.
    char const* named = std::getenv("ZELVO_DEMO_CONTENT_DIR");
    fs::path folder = named && *named ? fs::path(named) : fs::path(ZELVO_BUILD_DIR) / "demo-content";
    std::string command = "ZELVO_BUILD_DIR='" ZELVO_BUILD_DIR "' bash '" ZELVO_SOURCE_DIR "/scripts/first-demo-content' '" + folder.string()
        + "' > '" + (g_root / "content-folder").string() + "'";
    if (std::system(command.c_str()) != 0)
        fail("the demo content could not be made");
    std::string line;
    std::ifstream(g_root / "content-folder") >> line;
    g_contentURL = "file://" + (line.empty() ? folder : fs::path(line)).string() + "/";

    // A user who has opened both screens before: the first asana's and the program's files are here.
    g_templateHome = g_root / "home";
    fs::create_directories(g_templateHome);
    auto setUp = g_root / "set-up.script";
    std::ofstream(setUp) << "tap \"Add a new profile\"\nwait 1\ntap \"Name\"\ntype \"Bench\"\ntap \"Next\"\nwait 3\nexpect \"Calendar\"\n"
                         << "tap #302\nwait 5\ntap \"Back\"\nwait 1\n"
                         << kToPreview << "tap \"Start\"\nwait 30\nexpect \"" << kProgram << "\"\n";
    if (runZelvo(executables().front().path, g_templateHome, setUp) < 0)
        fail("the set-up run failed");
    for (auto const& [kind, steps] : kinds()) {
        std::ofstream(g_root / (kind + ".script")) << steps << "screenshot " << (g_root / (kind + ".png")).string() << "\n";
    }
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void BM_FirstOpenings(benchmark::State& state)
{
    char const* named = std::getenv("ZELVO_BENCH_ROUNDS");
    int rounds = BenchMode::count(named && std::atoi(named) > 0 ? std::atoi(named) : 10);
    auto const list = executables();
    std::map<std::string, std::vector<double>> times;
    int run = 0;
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            for (auto const& executable : list) {
                for (auto const& [kind, steps] : kinds()) {
                    auto home = g_root / ("run-" + std::to_string(run++));
                    fs::copy(g_templateHome, home, fs::copy_options::recursive);
                    double ms = runZelvo(executable.path, home, g_root / (kind + ".script"));
                    std::error_code ignored;
                    fs::remove_all(home, ignored);
                    if (ms < 0) {
                        state.SkipWithError(("the run " + kind + executable.suffix + " failed").c_str());
                        return;
                    }
                    times[kind + executable.suffix].push_back(ms);
                }
            }
        }
    }
    for (auto const& executable : list) {
        auto const& s = executable.suffix;
        auto at = [&](char const* kind) { return median(times[kind + s]); };
        state.counters["menu_ms" + s] = at("menu");
        state.counters["asana_ms" + s] = at("asana") - at("menu_waited");
        state.counters["asana_at_once_ms" + s] = at("asana_at_once") - at("menu");
        state.counters["practice_ms" + s] = at("practice") - at("preview");
    }
}
BENCHMARK(BM_FirstOpenings)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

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
