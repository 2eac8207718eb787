// The options' full content download of a new user (every file of the demo content this device lacks:
// 405 files, about 17 MB, in the order the screen lists them) three ways side by side in one run:
//   curl_ms       one curl process fetching the same files in the same order (its connection ends
//                 after each file, as the server ends every connection after one answer);
//   headless_ms   the zelvo executable, headless, from the confirming tap to the alert that all
//                 content is on the device (the script's step times);
//   window_ms     the application in this process in its desktop window on the display DISPLAY names,
//                 its loop turned as the executable turns it, from the same tap to the same alert.
// Beside them window_thread_cpu_ms, the processor time the window's thread took in window_ms.
// The ratios are window_ms and headless_ms over curl_ms (HTTP) and window_ms over headless_ms (both);
// each figure is a median over the rounds, and the order of the three changes from round to round,
// so a change in the machine's load falls on all of them. Beside them, what the window showed while
// it fetched: frames (its frames drawn in the download, a median), gap_ms (the longest time between
// two of them over all rounds) and gap_p90_ms, gap_p99_ms (the 90th and 99th percentiles of those
// times over all rounds).
// Arguments: 0 fetches from an HTTP server on 127.0.0.1 started by this program, which serves the
// demo content folder from memory; 1 from the folder itself (file://), where curl reads the files too.
// ZELVO_DEMO_CONTENT_DIR names the demo content folder (made by scripts/first-demo-content when it
// lacks it); ZELVO_BENCH_ROUNDS sets the rounds (5); ZELVO_BENCH_EXECUTABLE names another zelvo to run
// headless.

#include <BenchMode.h>
#include <Median.h>

#include <ApplicationServices.h>
#include <ZelvoAppDelegate.h>
#include <loading/FullDownloadSnapshot.h>
#include <loading/ManagersContentSource.h>
#include <support/TestServer.h>

#include <foundation/FileSystem.h>
#include <foundation/Paths.h>
#include <foundation/RunLoop.h>
#include <foundation/Settings.h>
#include <foundation/Strings.h>
#include <foundation/UserDefaults.h>
#include <foundation/Value.h>
#include <render/WindowHost.h>
#include <ui/AlertView.h>
#include <ui/Application.h>
#include <ui/TestDriver.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(std::string const& why)
{
    std::fprintf(stderr, "content download bench: %s\n", why.c_str());
    std::exit(1);
}

// The processor time this thread has taken so far.
double threadCpuMs()
{
    rusage usage {};
    getrusage(RUSAGE_THREAD, &usage);
    return (double(usage.ru_utime.tv_sec) + double(usage.ru_stime.tv_sec)) * 1e3 + (double(usage.ru_utime.tv_usec) + double(usage.ru_stime.tv_usec)) / 1e3;
}

std::string const ConfirmTitle = "Download";
std::string const AllLoadedTitle = "All content is on this device.";

struct Run {
    int status { -1 };
    std::string said;
};

// Runs a program to its end with more environment; what it wrote to its standard error.
Run spawnAndWait(std::vector<std::string> args, std::vector<std::string> const& environment = {})
{
    std::vector<std::string> variables = environment;
    for (char** entry = environ; *entry; ++entry)
        variables.emplace_back(*entry);
    std::vector<char*> envp;
    for (auto& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    Run run;
    int err[2];
    if (pipe2(err, O_CLOEXEC) != 0)
        return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    pid_t pid = 0;
    int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(err[1]);
    char buffer[4096];
    for (ssize_t n; spawned == 0 && (n = read(err[0], buffer, sizeof buffer)) != 0;) {
        if (n > 0)
            run.said.append(buffer, size_t(n));
    }
    close(err[0]);
    if (spawned != 0)
        return run;
    int status = 0;
    waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::string zelvoExecutable()
{
    char const* named = std::getenv("ZELVO_BENCH_EXECUTABLE");
    return named && *named ? named : ZELVO_EXECUTABLE;
}

std::set<std::string> filesUnder(fs::path const& folder)
{
    std::set<std::string> files;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (it->is_regular_file(error))
            files.insert(it->path().string());
    }
    return files;
}

struct Setup {
    fs::path root;
    fs::path content;
    fs::path templateHome;
    std::unique_ptr<TestSupport::TestServer> server;
    // The files the screen fetches, as paths under the content folder, in its order.
    std::vector<std::string> files;
    uint64_t bytes { 0 };

    std::string base(bool http) const { return http ? server->url("") : "file://" + content.string(); }
};

Setup* g_setup = nullptr;

void prepare(Setup& setup)
{
    char pattern[] = "/tmp/zelvo-bench-content-download-XXXXXX";
    char* made = mkdtemp(pattern);
    if (!made)
        fail("no temporary folder");
    setup.root = made;
    if (!std::getenv("ZELVO_BUNDLE"))
        setenv("ZELVO_BUNDLE", ZELVO_BUNDLE_DIR, 1);
    setenv("ZELVO_NetworkStatusOverride", "wifi", 1);

    char const* named = std::getenv("ZELVO_DEMO_CONTENT_DIR");
    fs::path folder = named && *named ? fs::path(named) : fs::path(ZELVO_BUILD_DIR) / "demo-content";
    std::string command = "ZELVO_BUILD_DIR='" ZELVO_BUILD_DIR "' bash '" ZELVO_SOURCE_DIR "/scripts/first-demo-content' '" + folder.string()
        + "' > '" + (setup.root / "content-folder").string() + "'";
    if (std::system(command.c_str()) != 0)
        fail("the demo content could not be made");
    std::string line;
    std::ifstream(setup.root / "content-folder") >> line;
    setup.content = fs::canonical(line.empty() ? folder : fs::path(line));

    // The server holds the whole folder in memory, so that it answers as fast as it can.
    setup.server = std::make_unique<TestSupport::TestServer>();
    if (!setup.server->isRunning())
        fail("the HTTP server did not start");
    for (auto const& path : filesUnder(setup.content)) {
        std::string relative = fs::relative(path, setup.content).generic_string();
        if (relative.starts_with("."))
            continue;
        std::ifstream in(path, std::ios::binary);
        setup.server->serveFile("/" + relative, std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    }

    // A new user, made by the executable as a person makes one.
    setup.templateHome = setup.root / "template";
    fs::create_directories(setup.templateHome);
    std::ofstream(setup.root / "login.script") << "tap \"Add a new profile\"\nwait 1\ntap \"Name\"\ntype \"Bench\"\ntap \"Next\"\nwait 3\n"
                                               << "expect \"Calendar\"\n";
    auto login = spawnAndWait({ zelvoExecutable(), "--headless", "--script", (setup.root / "login.script").string() },
        { "ZELVO_HOME=" + setup.templateHome.string(), "ZELVO_ContentServerBaseURL=" + setup.base(false) });
    if (login.status != 0)
        fail("the new user could not be made:\n" + login.said);
    std::ofstream(setup.root / "download.script") << "tap \"Options\"\nwait 1\ntap \"Download content\"\nwait 2\ntap \"Check for content\"\nwait 3\n"
                                                  << "alert \"" << ConfirmTitle << "\"\nwait 1\nexpect \"" << AllLoadedTitle << "\"\nalert \"OK\"\n";
}

// The application in this process, launched as the executable launches it on a copy of the new
// user's home, in its window.
struct Application {
    fs::path home;
    std::unique_ptr<ZelvoAppDelegate> delegate;
    std::unique_ptr<Render::WindowHost> host;
    UI::TestDriver driver;

    // Launched for the user, without its window yet.
    void launch(Setup const& setup)
    {
        home = setup.root / "window-home";
        fs::copy(setup.templateHome, home, fs::copy_options::recursive);
        Foundation::Paths::setHome(home.string());
        Foundation::Paths::setBundle(std::getenv("ZELVO_BUNDLE"));
        Foundation::UserDefaults::resetStandard();
        Foundation::Strings::setPreferredLanguages({ "en" });
        Foundation::Strings::clearCache();
        installContentSource();
        installApplicationServices();
        Foundation::RunLoop::resetMain();
        UI::Application::reset(UI::InterfaceOrientation::LandscapeLeft);
        UI::Application::shared().setPhysicalKeyboard(true);
        delegate = std::make_unique<ZelvoAppDelegate>();
        UI::Application::shared().setDelegate(delegate.get());
        UI::Application::shared().finishLaunching();
    }
    std::string openWindow()
    {
        host = std::make_unique<Render::WindowHost>();
        if (!host->open("Zelvo content download bench"))
            return "no window: " + host->lastError();
        if (!turnUntil([&] { return driver.findByText("Options") != nullptr; }))
            return "the main menu did not show";
        return {};
    }
    ~Application()
    {
        UI::Application::shared().setRootViewController(nullptr);
        delegate.reset();
        host.reset();
    }

    // Turns the window's loop as the executable does until the condition holds (at most a minute).
    bool turnUntil(std::function<bool()> const& condition)
    {
        auto start = std::chrono::steady_clock::now();
        while (!condition()) {
            host->step(0.01);
            if (std::chrono::steady_clock::now() - start > std::chrono::seconds(60))
                return condition();
        }
        return true;
    }

    static UI::AlertView* alertWithButton(std::string const& title)
    {
        for (auto const& alert : UI::Application::shared().visibleAlerts()) {
            if (alert->indexOfButtonWithTitle(title) >= 0)
                return alert.get();
        }
        return nullptr;
    }
    static bool alertTitled(std::string const& title)
    {
        auto const& alerts = UI::Application::shared().visibleAlerts();
        return std::any_of(alerts.begin(), alerts.end(), [&](auto const& alert) { return alert->title() == title; });
    }
    static std::string anyAlert()
    {
        auto const& alerts = UI::Application::shared().visibleAlerts();
        return alerts.empty() ? std::string() : alerts.back()->title() + " " + alerts.back()->message();
    }

    // The download screen, checked, its confirmation shown.
    std::string confirmationShown()
    {
        auto onScreen = [&] { return driver.findByText("Check for content") != nullptr; };
        if (!onScreen()) {
            if (!driver.findByText("Download content") && !driver.tapText("Options"))
                return "no options";
            if (!turnUntil([&] { return driver.findByText("Download content") != nullptr; }) || !driver.tapText("Download content"))
                return "no download row";
            if (!turnUntil(onScreen))
                return "no download screen";
        }
        // The screen's page and its entrance settle before the check is asked for.
        if (!turnUntil([&] { return driver.tapText("Check for content"); }))
            return "no check button";
        if (!turnUntil([&] { return alertWithButton(ConfirmTitle) != nullptr || alertTitled(AllLoadedTitle); }))
            return "no confirmation";
        if (!alertWithButton(ConfirmTitle))
            return "nothing to download: " + anyAlert();
        return {};
    }

    struct Fetched {
        double ms { 0 };
        double cpuMs { 0 };
        uint64_t frames { 0 };
        double longestGapMs { 0 };
        std::vector<double> gapsMs;
        std::string error;
    };

    Fetched download()
    {
        Fetched fetched;
        if (auto error = confirmationShown(); !error.empty()) {
            fetched.error = error;
            return fetched;
        }
        auto before = filesUnder(home);
        uint64_t framesBefore = host->framesShown();
        double lastShown = host->frameShownAt();
        double start = nowMs();
        double cpuStart = threadCpuMs();
        driver.answerAlert(ConfirmTitle);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
        while (!alertTitled(AllLoadedTitle)) {
            host->step(0.01);
            if (host->framesShown() != framesBefore + fetched.frames) {
                fetched.frames = host->framesShown() - framesBefore;
                fetched.gapsMs.push_back((host->frameShownAt() - lastShown) * 1e3);
                fetched.longestGapMs = std::max(fetched.longestGapMs, fetched.gapsMs.back());
                lastShown = host->frameShownAt();
            }
            if (auto* failed = alertWithButton("OK"); failed && !alertTitled(AllLoadedTitle)) {
                fetched.error = "the download failed: " + anyAlert();
                break;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                fetched.error = "the download did not end";
                break;
            }
        }
        fetched.ms = nowMs() - start;
        fetched.cpuMs = threadCpuMs() - cpuStart;
        driver.answerAlert("OK");
        turnUntil([&] { return UI::Application::shared().visibleAlerts().empty(); });
        // The next round finds the same files missing.
        for (auto const& file : filesUnder(home)) {
            if (!before.count(file))
                fs::remove(file);
        }
        return fetched;
    }
};

Application* g_application = nullptr;

// The files the screen will fetch, gathered as it gathers them.
void listFiles(Setup& setup)
{
    Foundation::Settings::setOverride("ContentServerBaseURL", Foundation::Value(setup.base(false)));
    auto items = gatherMissingContent(FullDownloadSnapshot::take(), [] { return false; });
    if (!items || items->empty())
        fail("the new user lacks no content");
    std::string prefix = setup.base(false) + "/";
    for (auto const& item : *items) {
        if (!item->serverPath().starts_with(prefix))
            fail("a file outside the content folder: " + item->serverPath());
        std::string relative = item->serverPath().substr(prefix.size());
        setup.files.push_back(relative);
        setup.bytes += Foundation::FileSystem::fileSize((setup.content / relative).string()).value_or(0);
    }
}

std::optional<double> curlMs(Setup const& setup, bool http)
{
    fs::path out = setup.root / "curl";
    fs::remove_all(out);
    fs::create_directories(out);
    std::vector<std::string> args { "curl", "-s", "-f" };
    for (size_t i = 0; i < setup.files.size(); ++i) {
        args.push_back("-o");
        args.push_back((out / std::to_string(i)).string());
        args.push_back(setup.base(http) + "/" + setup.files[i]);
    }
    double start = nowMs();
    auto run = spawnAndWait(args);
    double ms = nowMs() - start;
    bool whole = run.status == 0 && filesUnder(out).size() == setup.files.size();
    fs::remove_all(out);
    if (!whole)
        return std::nullopt;
    return ms;
}

// The step times of a headless run: the confirming tap to the answer of the final alert.
std::optional<double> headlessMs(Setup const& setup, bool http, std::string& error)
{
    fs::path home = setup.root / "headless-home";
    fs::remove_all(home);
    fs::copy(setup.templateHome, home, fs::copy_options::recursive);
    auto run = spawnAndWait({ zelvoExecutable(), "--headless", "--script", (setup.root / "download.script").string() },
        { "ZELVO_HOME=" + home.string(), "ZELVO_ContentServerBaseURL=" + setup.base(http), "ZELVO_SCRIPT_STEP_TIMES=1" });
    fs::remove_all(home);
    std::optional<double> confirmed, ended;
    std::istringstream lines(run.said);
    for (std::string line; std::getline(lines, line);) {
        double at = 0;
        char step[256] = {};
        if (std::sscanf(line.c_str(), "step %lf %255[^\n]", &at, step) != 2)
            continue;
        if (std::string(step) == "alert \"" + ConfirmTitle + "\"")
            confirmed = at;
        else if (std::string(step) == "alert \"OK\"")
            ended = at;
    }
    if (run.status != 0 || !confirmed || !ended) {
        error = "the headless run failed:\n" + run.said;
        return std::nullopt;
    }
    return *ended - *confirmed;
}

void BM_ContentDownload(benchmark::State& state)
{
    bool http = state.range(0) == 0;
    auto& setup = *g_setup;
    if (!g_application->host) {
        state.SkipWithError("no window");
        return;
    }
    int rounds = BenchMode::count(5);
    if (char const* named = std::getenv("ZELVO_BENCH_ROUNDS"); named && std::atoi(named) > 0 && !BenchMode::isShort())
        rounds = std::atoi(named);
    Foundation::Settings::setOverride("ContentServerBaseURL", Foundation::Value(setup.base(http)));
    for (auto _ : state) {
        std::vector<double> curl, headless, window, windowCpu, frames;
        double longestGap = 0;
        std::vector<double> gaps;
        for (int round = 0; round < rounds; ++round) {
            for (int turn = 0; turn < 3; ++turn) {
                switch ((round + turn) % 3) {
                case 0: {
                    auto ms = curlMs(setup, http);
                    if (!ms) {
                        state.SkipWithError("curl failed");
                        return;
                    }
                    curl.push_back(*ms);
                    break;
                }
                case 1: {
                    std::string error;
                    auto ms = headlessMs(setup, http, error);
                    if (!ms) {
                        state.SkipWithError(error.c_str());
                        return;
                    }
                    headless.push_back(*ms);
                    break;
                }
                default: {
                    auto fetched = g_application->download();
                    if (!fetched.error.empty()) {
                        state.SkipWithError(fetched.error.c_str());
                        return;
                    }
                    window.push_back(fetched.ms);
                    windowCpu.push_back(fetched.cpuMs);
                    frames.push_back(double(fetched.frames));
                    longestGap = std::max(longestGap, fetched.longestGapMs);
                    gaps.insert(gaps.end(), fetched.gapsMs.begin(), fetched.gapsMs.end());
                    break;
                }
                }
            }
        }
        state.counters["files"] = double(setup.files.size());
        state.counters["MB"] = double(setup.bytes) / (1024.0 * 1024.0);
        state.counters["curl_ms"] = median(curl);
        state.counters["headless_ms"] = median(headless);
        state.counters["window_ms"] = median(window);
        state.counters["window_thread_cpu_ms"] = median(windowCpu);
        state.counters["window_to_curl"] = median(window) / median(curl);
        state.counters["headless_to_curl"] = median(headless) / median(curl);
        state.counters["window_to_headless"] = median(window) / median(headless);
        state.counters["frames"] = median(frames);
        state.counters["gap_ms"] = longestGap;
        state.counters["gap_p90_ms"] = percentile(gaps, 0.9);
        state.counters["gap_p99_ms"] = percentile(gaps, 0.99);
        state.counters["rounds"] = rounds;
    }
}
BENCHMARK(BM_ContentDownload)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}

int main(int argc, char** argv)
{
    Setup setup;
    prepare(setup);
    g_setup = &setup;
    {
        Application application;
        g_application = &application;
        application.launch(setup);
        if (!std::getenv("DISPLAY")) {
            std::fprintf(stderr, "content download bench: no DISPLAY\n");
        } else if (auto error = application.openWindow(); !error.empty()) {
            application.host.reset();
            std::fprintf(stderr, "content download bench: %s\n", error.c_str());
        }
        listFiles(setup);
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        g_application = nullptr;
    }
    Foundation::Settings::removeOverride("ContentServerBaseURL");
    setup.server.reset();
    std::error_code ignored;
    fs::remove_all(setup.root, ignored);
    return 0;
}
