// Time from process start to the main menu's first rendered frame, headless: each run spawns the
// zelvo executable with a one-step script that draws the window to a PNG (the run ends right after
// that frame, so the figure includes the exit as well). The home holds a last user, so the start
// goes straight to the main menu. Median of 10 runs. ZELVO_BENCH_EXECUTABLE names another executable
// to measure (an older build, for a before-and-after figure).

#include <BenchMode.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

std::filesystem::path g_home;

int runZelvo(std::vector<std::string> args);
int runZelvo(std::string const& script) { return runZelvo({ "--headless", "--script", script }); }

int runZelvo(std::vector<std::string> args)
{
    char const* other = std::getenv("ZELVO_BENCH_EXECUTABLE");
    std::string exe = other && *other ? other : ZELVO_EXECUTABLE;
    std::vector<char*> argv { exe.data() };
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // What the runs print would interleave with the figures.
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    int spawned = posix_spawn(&pid, exe.c_str(), &quiet, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void prepareHome()
{
    char pattern[] = "/tmp/zelvo-bench-shell-XXXXXX";
    g_home = mkdtemp(pattern);
    setenv("ZELVO_HOME", g_home.c_str(), 1);
    if (!std::getenv("ZELVO_BUNDLE"))
        setenv("ZELVO_BUNDLE", ZELVO_BUNDLE_DIR, 1);
    auto login = (g_home / "login.script").string();
    std::ofstream(login) << "tap \"Add a new profile\"\nwait 1\ntap \"Name\"\ntype \"Bench\"\ntap \"Next\"\nwait 3\n"
                         << "expect \"Calendar\"\n";
    // Without a user every start would show the user list over the main menu instead.
    if (runZelvo(login) != 0) {
        std::fprintf(stderr, "the login run failed\n");
        std::exit(1);
    }
}

void BM_StartToMainMenuFrame(benchmark::State& state)
{
    auto script = (g_home / "frame.script").string();
    std::ofstream(script) << "screenshot " << (g_home / "frame.png").string() << "\n";
    for (auto _ : state) {
        if (runZelvo(script) != 0)
            state.SkipWithError("zelvo failed");
    }
}
BENCHMARK(BM_StartToMainMenuFrame)->Iterations(1)->Repetitions(BenchMode::count(10))->Unit(benchmark::kMillisecond)->UseRealTime();

// The same first frame in a window on the display DISPLAY names, at the desktop's scale (an X server
// of 3840 x 2160 with Xft.dpi 192 draws it at 2048 x 1536), beside the executable's start alone.
void BM_StartToWindowFrame(benchmark::State& state)
{
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no DISPLAY");
        return;
    }
    auto shot = (g_home / "window.png").string();
    for (auto _ : state) {
        if (runZelvo(std::vector<std::string> { "--screenshot", shot }) != 0)
            state.SkipWithError("zelvo failed");
    }
}
BENCHMARK(BM_StartToWindowFrame)->Iterations(1)->Repetitions(BenchMode::count(10))->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VersionOnly(benchmark::State& state)
{
    for (auto _ : state) {
        if (runZelvo(std::vector<std::string> { "--version" }) != 0)
            state.SkipWithError("zelvo failed");
    }
}
BENCHMARK(BM_VersionOnly)->Iterations(1)->Repetitions(BenchMode::count(10))->Unit(benchmark::kMillisecond)->UseRealTime();

}

int main(int argc, char** argv)
{
    prepareHome();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(g_home, ignored);
    return 0;
}
