// The first opening of the asana base and of a ready-made program's practice after a start, side by
// side with the main menu's first frame. Each run starts the zelvo executable headless on a copy of a
// home whose user has been to both screens before (their pictures and voices are on the disk) and runs
// a script that ends with a screenshot. Sound goes through GStreamer into a null sink, as a window
// plays it, not through the virtual clock's stand-in players. The run says when each step of its
// script begins (ZELVO_SCRIPT_STEP_TIMES), on the monotonic clock this program reads too:
//   menu_ms           the main menu's first frame: from the start of the process to the frame drawn
//                     and written (the step after the screenshot begins)
//   asana_ms          from the tap on the "Asana base" tile to its frame drawn and written, after a
//                     second on the main menu
//   asana_at_once_ms  the same with the tap as soon as the main menu is there
//   practice_ms       from Start in a ready-made program's preview (main menu, My programs, Quick
//                     recipes, the program) to the practice screen's frame drawn and written
//   *_frame_ms        the screenshot step alone of the main menu and of the preview: what drawing and
//                     writing a frame costs in the figures above
// The second on the main menu lets the run's own start-up work beside the window end, as it has by the
// time a person taps; the tap at once shows what a tap during it costs. Each figure is a median over
// the rounds, the kinds of run alternating within each round so a change in the machine's load falls
// on all of them. ZELVO_BENCH_EXECUTABLE names the zelvo to measure; ZELVO_BENCH_BEFORE names another
// (an earlier build) measured in the same rounds, its figures ending in "_before". ZELVO_BENCH_ROUNDS
// sets the rounds (10). ZELVO_DEMO_CONTENT_DIR names the demo content folder (made when missing).

#include <BenchMode.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <Median.h>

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

double now()
{
    timespec at {};
    clock_gettime(CLOCK_MONOTONIC, &at);
    return double(at.tv_sec) * 1e3 + double(at.tv_nsec) / 1e6;
}

struct Run {
    bool ok { false };
    double started { 0 };
    // When each step of the script began, in order.
    std::vector<std::pair<double, std::string>> steps;
};

Run runZelvo(std::string const& executable, fs::path const& home, fs::path const& script)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        for (char const* ours : { "ZELVO_HOME=", "ZELVO_ContentServerBaseURL=", "ZELVO_MEDIA_BACKEND=", "ZELVO_AUDIO_SINK=", "ZELVO_SCRIPT_STEP_TIMES=" }) {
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
    env.push_back("ZELVO_SCRIPT_STEP_TIMES=1");
    std::vector<char*> envp;
    for (auto& entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string scriptPath = script.string();
    char const* argv[] = { executable.c_str(), "--headless", "--script", scriptPath.c_str(), nullptr };
    auto log = (home / "steps.log").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

    Run run;
    run.started = now();
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, executable.c_str(), &actions, nullptr, const_cast<char**>(argv), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return run;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return run;
    std::ifstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("step ", 0) != 0)
            continue;
        size_t space = line.find(' ', 5);
        if (space == std::string::npos)
            continue;
        run.steps.emplace_back(std::strtod(line.c_str() + 5, nullptr), line.substr(space + 1));
    }
    run.ok = true;
    return run;
}

// When the first step that begins with `command` began, after `from`; negative when there is none.
double stepTime(Run const& run, std::string const& command, size_t from = 0)
{
    for (size_t i = from; i < run.steps.size(); ++i) {
        if (run.steps[i].second.rfind(command, 0) == 0)
            return run.steps[i].first;
    }
    return -1;
}

void fail(char const* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::exit(1);
}

std::string const kToPreview = "wait 1\ntap #301\nwait 1\nexpect \"Quick recipes\"\ntap \"Quick recipes\"\nwait 1\ntap \"" + std::string(kProgram)
    + "\"\nwait 2\nexpect \"Start\"\n";

// Each kind's steps before its screenshot; "wait 0" after it marks the frame's end.
std::map<std::string, std::string> const& kinds()
{
    static std::map<std::string, std::string> const steps {
        { "menu", "" },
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
    if (!runZelvo(executables().front().path, g_templateHome, setUp).ok)
        fail("the set-up run failed");
    for (auto const& [kind, steps] : kinds()) {
        std::ofstream(g_root / (kind + ".script")) << steps << "screenshot " << (g_root / (kind + ".png")).string() << "\nwait 0\n";
    }
}

void BM_FirstOpenings(benchmark::State& state)
{
    char const* named = std::getenv("ZELVO_BENCH_ROUNDS");
    int rounds = BenchMode::count(named && std::atoi(named) > 0 ? std::atoi(named) : 10);
    auto const list = executables();
    // Per kind and executable: from the step measured (or the process's start) to the frame's end.
    std::map<std::string, std::vector<double>> times;
    int count = 0;
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            for (auto const& executable : list) {
                for (auto const& [kind, steps] : kinds()) {
                    auto home = g_root / ("run-" + std::to_string(count++));
                    fs::copy(g_templateHome, home, fs::copy_options::recursive);
                    auto run = runZelvo(executable.path, home, g_root / (kind + ".script"));
                    std::error_code ignored;
                    fs::remove_all(home, ignored);
                    double shot = stepTime(run, "screenshot"), end = stepTime(run, "wait 0");
                    double tap = kind == "practice" ? stepTime(run, "tap \"Start\"") : stepTime(run, "tap #302");
                    if (!run.ok || shot < 0 || end < 0) {
                        state.SkipWithError(("the run " + kind + executable.suffix + " failed").c_str());
                        return;
                    }
                    auto key = kind + executable.suffix;
                    times[key].push_back(end - (tap >= 0 ? tap : shot));
                    if (kind == "menu")
                        times["start" + executable.suffix].push_back(end - run.started);
                }
            }
        }
    }
    for (auto const& executable : list) {
        auto const& s = executable.suffix;
        auto at = [&](char const* kind) { return median(times[kind + s]); };
        state.counters["menu_ms" + s] = at("start");
        state.counters["menu_frame_ms" + s] = at("menu");
        state.counters["asana_ms" + s] = at("asana");
        state.counters["asana_at_once_ms" + s] = at("asana_at_once");
        state.counters["preview_frame_ms" + s] = at("preview");
        state.counters["practice_ms" + s] = at("practice");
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
