// A window's first frame against the floor under it, side by side in one run. Each round starts the
// zelvo executable as a person does (a window on the display DISPLAY names, no script; it quits once
// its loop first turns, --quit-after 0) on a home whose last user goes straight to the main menu, and
// the bare SDL program bench_window_floor, which shows one filled frame in a window of the same size
// and nothing else. Both say when their first frame was on the screen (ZELVO_FIRST_FRAME_TIME=1), on
// the monotonic clock this program reads just before starting them:
//   zelvo_ms     from the start of the process to its first frame shown (the main menu, drawn at the
//                window's scale)
//   floor_ms     the same for the bare SDL window
//   ratio        zelvo_ms over floor_ms
// Each figure is a median over the rounds; which of the two goes first alternates from round to
// round, so a change in the machine's load falls on both. A first run of zelvo, not counted, makes
// the home and tells the frame's size. ZELVO_BENCH_ROUNDS sets the rounds (15); ZELVO_BENCH_EXECUTABLE
// names another zelvo to measure; ZELVO_BENCH_BEFORE names one more (an earlier build that says when
// its first frame was shown) run in the same rounds, its figures "before_ms" and "before_ratio".
// The desktop's scale and work area are the X server's: an Xvfb of
// 1366 x 768 whose _NET_WORKAREA leaves 741 rows opens the window at 0.965; one of 3840 x 2160 with
// Xft.dpi 192 opens it at 2.

#include <BenchMode.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <Median.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

fs::path g_home;

double now()
{
    timespec at {};
    clock_gettime(CLOCK_MONOTONIC, &at);
    return double(at.tv_sec) * 1e3 + double(at.tv_nsec) / 1e6;
}

std::string zelvoExecutable()
{
    char const* named = std::getenv("ZELVO_BENCH_EXECUTABLE");
    return named && *named ? named : ZELVO_EXECUTABLE;
}

struct Frame {
    // From the start of the process to its first frame shown, in milliseconds.
    double ms { 0 };
    int width { 0 };
    int height { 0 };
};

// Runs the program to its end; its first frame, when it said when that was.
std::optional<Frame> firstFrame(std::vector<std::string> args)
{
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    pid_t pid = 0;
    double started = now();
    int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string said;
    char buffer[4096];
    for (ssize_t n; spawned == 0 && (n = read(out[0], buffer, sizeof buffer)) != 0;) {
        if (n > 0)
            said.append(buffer, size_t(n));
    }
    close(out[0]);
    if (spawned != 0)
        return std::nullopt;
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed:\n%s\n", args[0].c_str(), said.c_str());
        return std::nullopt;
    }
    auto at = said.find("first frame ");
    Frame frame;
    double shown = 0;
    if (at == std::string::npos || std::sscanf(said.c_str() + at, "first frame %lf %dx%d", &shown, &frame.width, &frame.height) != 3)
        return std::nullopt;
    frame.ms = shown - started;
    return frame;
}

std::optional<Frame> zelvoFrame(std::string const& executable = zelvoExecutable()) { return firstFrame({ executable, "--quit-after", "0" }); }

int runHeadless(std::string const& script)
{
    std::vector<std::string> args { zelvoExecutable(), "--headless", "--script", script };
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, argv[0], &quiet, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void prepareHome()
{
    char pattern[] = "/tmp/zelvo-bench-window-XXXXXX";
    g_home = mkdtemp(pattern);
    setenv("ZELVO_HOME", g_home.c_str(), 1);
    if (!std::getenv("ZELVO_BUNDLE"))
        setenv("ZELVO_BUNDLE", ZELVO_BUNDLE_DIR, 1);
    setenv("ZELVO_FIRST_FRAME_TIME", "1", 1);
    // zelvo gives a session bus of no known kind to a desktop without one (no autolaunch); the
    // floor's window gets the same, so that neither pays for a fork the other does not.
    char const* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat bus {};
    if (!runtime || stat((std::string(runtime) + "/bus").c_str(), &bus) != 0 || !S_ISSOCK(bus.st_mode))
        setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
    auto login = (g_home / "login.script").string();
    std::ofstream(login) << "tap \"Add a new profile\"\nwait 1\ntap \"Name\"\ntype \"Bench\"\ntap \"Next\"\nwait 3\n"
                         << "expect \"Calendar\"\n";
    // Without a user every start would show the user list over the main menu instead.
    if (runHeadless(login) != 0) {
        std::fprintf(stderr, "the login run failed\n");
        std::exit(1);
    }
}

void BM_WindowFirstFrameSideBySide(benchmark::State& state)
{
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no DISPLAY");
        return;
    }
    int rounds = BenchMode::count(15);
    if (char const* named = std::getenv("ZELVO_BENCH_ROUNDS"); named && std::atoi(named) > 0 && !BenchMode::isShort())
        rounds = std::atoi(named);
    for (auto _ : state) {
        auto first = zelvoFrame();
        if (!first) {
            state.SkipWithError("zelvo showed no frame");
            return;
        }
        std::string width = std::to_string(first->width), height = std::to_string(first->height);
        char const* before = std::getenv("ZELVO_BENCH_BEFORE");
        // The programs of a round, in the order of even rounds; odd rounds take them backwards.
        enum Program { Zelvo, Floor, Before };
        std::vector<Program> programs { Zelvo, Floor };
        if (before && *before)
            programs.push_back(Before);
        std::vector<double> times[3];
        for (int round = 0; round < rounds; ++round) {
            for (size_t turn = 0; turn < programs.size(); ++turn) {
                Program program = programs[round % 2 == 0 ? turn : programs.size() - 1 - turn];
                auto frame = program == Floor ? firstFrame({ ZELVO_WINDOW_FLOOR, width, height }) : zelvoFrame(program == Before ? before : zelvoExecutable());
                if (!frame) {
                    state.SkipWithError(program == Floor ? "the floor showed no frame" : "zelvo showed no frame");
                    return;
                }
                times[program].push_back(frame->ms);
            }
        }
        state.counters["zelvo_ms"] = median(times[Zelvo]);
        state.counters["floor_ms"] = median(times[Floor]);
        state.counters["ratio"] = median(times[Zelvo]) / median(times[Floor]);
        if (!times[Before].empty()) {
            state.counters["before_ms"] = median(times[Before]);
            state.counters["before_ratio"] = median(times[Before]) / median(times[Floor]);
        }
        state.counters["width"] = first->width;
        state.counters["height"] = first->height;
    }
}
BENCHMARK(BM_WindowFirstFrameSideBySide)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}

int main(int argc, char** argv)
{
    prepareHome();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    fs::remove_all(g_home, ignored);
    return 0;
}
