// The zelvo executable: the application in its window, or headless on a virtual clock for scripts.
//
//   zelvo [options] [FILE.qjw | URL ...]
//   --version               print the version and exit
//   --headless              no window; the run loop runs on a virtual clock
//   --script FILE           run a script of steps (see Render::ScriptRunner), then exit
//   --screenshot PATH       save the window as a PNG (at the end of the script, or at once)
//   --portrait, --landscape the starting orientation (landscape by default)
//   --quit-after SECONDS    close the window after that long (window mode)
// The cutting mode (--film-cut, --film-probe, --film-frame) is the application's own: a running copy
// starts this binary in it to read, cut or picture a film the user gave, so a codec library's abort
// ends that process only.
// Files and URLs on the command line are opened by the application, as the desktop does when a
// document or a link is opened with it. One copy runs per home: the first start locks it before
// anything is opened; a later one hands what it was given to that copy (a login coming back from the
// browser, a shared file; with nothing given, a request to show its window) and ends. When that copy
// does not take them in time, or refuses what it would not open, this start says so (standard
// error, a message box, exit status 1) and opens nothing itself. A run with a script or a screenshot
// needs a home no other copy holds.

#include "ApplicationServices.h"

#include <ZelvoAppDelegate.h>

#include <audio/ZelvoMediaPlayer.h>
#include <loading/ManagersContentSource.h>
#include <screens/TapSoundPlayer.h>

#include <media/AudioPlayer.h>
#include <media/MovieCutProcess.h>
#include <render/ScriptRunner.h>
#include <render/WindowHost.h>

#include <foundation/DesktopEnvironment.h>
#include <foundation/Formatter.h>
#include <foundation/HomeLock.h>
#include <foundation/Log.h>
#include <foundation/NotificationCenter.h>
#include <foundation/Paths.h>
#include <foundation/RunLoop.h>
#include <foundation/Settings.h>
#include <foundation/Strings.h>
#include <net/OpenedURLRelay.h>
#include <net/Reachability.h>

#include <ui/Application.h>
#include <ui/TestDriver.h>
#include <ui/TextEngine.h>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <malloc.h>
#include <sys/stat.h>

namespace {

// The base screens ask for the tap sound before anything has made the audio player; the first tap
// makes it, and from then on it answers taps itself.
class FirstTapMakesPlayer final : public TapSoundPlayer {
public:
    void playTap() override { ZelvoMediaPlayer::player().playTap(); }
};

struct Options {
    bool headless { false };
    std::string script;
    std::string screenshot;
    double quitAfter { -1 };
    UI::InterfaceOrientation orientation { UI::InterfaceOrientation::LandscapeLeft };
    std::vector<std::string> opened;
};


// The home's lock: taken before anything of the home is opened and held until the process ends,
// never released by hand, so what static destructors still write is covered too.
Foundation::HomeLock& homeLock()
{
    static auto* lock = new Foundation::HomeLock(Foundation::Paths::home());
    return *lock;
}

struct HandOverResult {
    // A copy holds the home but did not take a URL in time: this start opens nothing.
    bool failed { false };
    // What the running copy answered it would not open.
    std::vector<std::string> refused;
    // What was not handed over, in order.
    std::vector<std::string> notTaken;
    // Why, when it failed, and the socket it was to go through.
    Net::OpenedURLRelay::Obstacle obstacle { Net::OpenedURLRelay::Obstacle::None };
    std::string socket;
};

// Hands the URLs to the copy holding the home, all within one deadline (the setting
// "OpenedURLHandOverSeconds", 10 s by default): that copy may be busy for a moment, or still
// starting and not listening yet. When it ends meanwhile, this start takes the home over.
HandOverResult handOverToRunningCopy(std::vector<std::string> const& urls)
{
    double seconds = std::strtod(Foundation::Settings::string("OpenedURLHandOverSeconds").c_str(), nullptr);
    if (!(seconds > 0) || seconds > 600)
        seconds = Net::OpenedURLRelay::DefaultHandOverDeadline;
    auto end = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
    auto holderRuns = [] { return homeLock().tryAgain() == Foundation::HomeLock::State::HeldElsewhere; };
    HandOverResult result;
    result.socket = Net::OpenedURLRelay::defaultPath();
    for (size_t i = 0; i < urls.size(); ++i) {
        double left = std::chrono::duration<double>(end - std::chrono::steady_clock::now()).count();
        switch (Net::OpenedURLRelay::handOver(result.socket, urls[i], std::max(left, 0.0), holderRuns, &result.obstacle)) {
        case Net::OpenedURLRelay::HandOver::Delivered:
            break;
        case Net::OpenedURLRelay::HandOver::Refused:
            result.refused.push_back(urls[i]);
            break;
        case Net::OpenedURLRelay::HandOver::NoListener:
            // The copy that held the home has ended: this start holds it now and opens the rest.
            result.notTaken.insert(result.notTaken.end(), urls.begin() + long(i), urls.end());
            return result;
        case Net::OpenedURLRelay::HandOver::TimedOut:
        case Net::OpenedURLRelay::HandOver::Unreachable:
            result.failed = true;
            result.notTaken.insert(result.notTaken.end(), urls.begin() + long(i), urls.end());
            return result;
        }
    }
    return result;
}

// The message box draws each line as it stands, however wide: lines are broken between words at
// about 72 letters, so a message naming a folder still fits a screen.
std::string wrapped(std::string const& text)
{
    constexpr size_t Width = 72;
    auto letters = [](std::string_view word) {
        return size_t(std::count_if(word.begin(), word.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xc0) != 0x80; }));
    };
    std::string result;
    size_t line = 0;
    size_t start = 0;
    while (start <= text.size()) {
        auto end = text.find_first_of(" \n", start);
        if (end == std::string::npos)
            end = text.size();
        auto word = std::string_view(text).substr(start, end - start);
        if (line > 0 && line + 1 + letters(word) > Width) {
            result += '\n';
            line = 0;
        } else if (line > 0) {
            result += ' ';
            ++line;
        }
        result += word;
        line += letters(word);
        if (end < text.size() && text[end] == '\n') {
            result += '\n';
            line = 0;
        }
        start = end + 1;
    }
    return result;
}

// What a start that opens no window of its own must tell: in a message box when there is a display
// (the standard error has said it already).
void showStartMessage(std::string const& message)
{
    auto displayed = [](char const* name) {
        char const* value = std::getenv(name);
        return value && *value;
    };
    if ((displayed("DISPLAY") || displayed("WAYLAND_DISPLAY")) && SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_WARNING, "Zelvo", wrapped(message).c_str(), nullptr) != 0)
        std::fprintf(stderr, "zelvo: the message could not be shown: %s\n", SDL_GetError());
}

void useInterfaceLanguage()
{
    ZelvoAppDelegate::applyInterfaceLanguage();
    Foundation::Strings::clearCache();
}

// A URL as a message may show it: a file by its name, anything else without control characters
// and cut to a length a message box holds.
std::string shownName(std::string const& url)
{
    auto name = ZelvoAppDelegate::isLocalFileURL(url) ? std::filesystem::path(url).filename().string() : url;
    if (name.empty())
        name = url;
    for (auto& c : name) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    }
    if (name.size() > 80) {
        size_t cut = 80;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xc0) == 0x80)
            --cut;
        name = name.substr(0, cut) + "…";
    }
    return name;
}

// Why a hand-over failed, as the user reads it: what stood in the way and what mends it.
std::string handOverCause(HandOverResult const& result)
{
    using Obstacle = Net::OpenedURLRelay::Obstacle;
    auto folder = Foundation::Paths::deletingLastComponent(result.socket);
    switch (result.obstacle) {
    case Obstacle::None:
    case Obstacle::NoAnswer:
        return Foundation::Strings::localized("HandOverNoAnswerReason");
    case Obstacle::NotListening:
        return Foundation::Strings::localized("HandOverNotListeningReason");
    case Obstacle::FolderNotPrivate:
        return Foundation::Formatter::format(Foundation::Strings::localized("HandOverFolderNotPrivateReason"), folder);
    case Obstacle::ForeignFolder:
        return Foundation::Formatter::format(Foundation::Strings::localized("HandOverForeignFolderReason"), folder);
    case Obstacle::ForeignSocket:
    case Obstacle::ForeignListener:
        return Foundation::Formatter::format(Foundation::Strings::localized("HandOverForeignSocketReason"), result.socket);
    case Obstacle::PathTooLong:
        return Foundation::Formatter::format(Foundation::Strings::localized("HandOverPathTooLongReason"), folder);
    }
    return {};
}

// A later start has no window of its own: what it could not hand over, and what the running copy
// refused, is told on the standard error, in a message box when there is a display, and by the exit
// status 1, with what stood in the way. A login answer is never shown as it stands, since it
// carries the token.
int tellNotOpened(HandOverResult const& result)
{
    useInterfaceLanguage();
    std::string message;
    auto add = [&](std::string const& text) {
        if (message.find(text) == std::string::npos)
            message += (message.empty() ? "" : "\n\n") + text;
    };
    for (auto const& url : result.refused) {
        if (ZelvoAppDelegate::isLoginAnswer(url)) {
            std::fprintf(stderr, "zelvo: the running copy refused a login answer that no login waits for; it was not opened\n");
            add(Foundation::Strings::localized("OpenedLoginRefusedAlert"));
        } else {
            std::fprintf(stderr, "zelvo: the running copy refused %s: it opens only files of this computer; it was not opened\n", shownName(url).c_str());
            add(Foundation::Formatter::format(Foundation::Strings::localized("OpenedURLRefusedAlert"), shownName(url)));
        }
    }
    bool unanswered = result.obstacle == Net::OpenedURLRelay::Obstacle::NoAnswer || result.obstacle == Net::OpenedURLRelay::Obstacle::None;
    auto why = Net::OpenedURLRelay::describe(result.obstacle, result.socket);
    auto cause = result.notTaken.empty() ? std::string() : handOverCause(result);
    for (auto const& url : result.notTaken) {
        if (url == ZelvoAppDelegate::ActivateWindowURL) {
            if (unanswered)
                std::fprintf(stderr, "zelvo: already running but did not answer; no second window was opened\n");
            else
                std::fprintf(stderr, "zelvo: already running but cannot be reached (%s); no second window was opened\n", why.c_str());
            add(Foundation::Formatter::format(Foundation::Strings::localized("OpenedWindowNotHandedOverAlert"), cause));
        } else if (ZelvoAppDelegate::isLoginAnswer(url)) {
            std::fprintf(stderr, "zelvo: a login answer was not handed to the running copy (%s); it was not opened\n", why.c_str());
            add(Foundation::Formatter::format(Foundation::Strings::localized("OpenedLoginNotHandedOverAlert"), cause));
        } else {
            std::fprintf(stderr, "zelvo: %s was not handed to the running copy (%s); it was not opened\n", url.c_str(), why.c_str());
            add(Foundation::Formatter::format(Foundation::Strings::localized("OpenedFileNotHandedOverAlert"), shownName(url), cause));
        }
    }
    showStartMessage(message);
    return 1;
}

// Without the lock no copy can be sure it is the only one on the home's stores: none is opened.
int tellHomeNotLocked(bool window)
{
    auto home = Foundation::Paths::home();
    std::fprintf(stderr, "zelvo: the home %s cannot be locked (%s); nothing was opened\n", home.c_str(), homeLock().error().c_str());
    if (window) {
        useInterfaceLanguage();
        showStartMessage(Foundation::Formatter::format(Foundation::Strings::localized("HomeNotLockedAlert"), home));
    }
    return 1;
}

// The steps of a script file: its lines that are neither blank nor comments.
int scriptSteps(std::string const& path)
{
    std::ifstream file(path);
    int steps = 0;
    for (std::string line; std::getline(file, line);) {
        auto first = line.find_first_not_of(" \t\r");
        if (first != std::string::npos && line[first] != '#')
            ++steps;
    }
    return steps;
}

int runScript(Options const& options)
{
    // Nothing is drawn before the script's first step: the media engine starts beside it. A run
    // that draws one frame and ends (a screenshot, a single step) never uses it, and would only
    // wait at its exit for a start under way; a sound asked for there starts it then.
    if (scriptSteps(options.script) > 1)
        ZelvoMediaPlayer::startInBackground();
    UI::TestDriver driver;
    int code = 0;
    if (!options.script.empty()) {
        Render::ScriptRunner runner(driver);
        runner.sounds = [] {
            std::vector<Render::ScriptRunner::Sound> sounds;
            for (auto const* player : Media::AudioPlayer::playingPlayers())
                sounds.push_back({ player->path(), player->currentTime() });
            return sounds;
        };
        // For benchmarks: when each step begins, on the machine's monotonic clock in milliseconds.
        if (char const* times = std::getenv("ZELVO_SCRIPT_STEP_TIMES"); times && std::strcmp(times, "1") == 0) {
            runner.log = [](std::string const& step) {
                timespec now {};
                clock_gettime(CLOCK_MONOTONIC, &now);
                std::fprintf(stderr, "step %.3f %s\n", double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6, step.c_str());
            };
        }
        auto result = runner.runFile(options.script);
        if (!result.ok) {
            std::fprintf(stderr, "script line %d: %s\n", result.line, result.error.c_str());
            code = 1;
        }
    }
    if (!options.screenshot.empty() && !driver.savePNG(options.screenshot)) {
        std::fprintf(stderr, "cannot write %s\n", options.screenshot.c_str());
        code = 1;
    }
    return code;
}

// Window focus is the desktop's foreground: losing it sends the application to the background,
// gaining it makes it active again; closing the window leaves through the background.
int runWindow(Options const& options)
{
    auto& app = UI::Application::shared();
    Render::WindowHost host(app);
    if (!host.open()) {
        std::fprintf(stderr, "cannot open a window: %s\n", host.lastError().c_str());
        return 1;
    }
    if (!options.script.empty() || !options.screenshot.empty()) {
        host.step(0);
        int code = runScript({ false, options.script, {}, -1, options.orientation, {} });
        host.redraw();
        if (!options.screenshot.empty() && !host.saveScreenshot(options.screenshot))
            code = 1;
        return code;
    }
    if (options.quitAfter >= 0)
        Foundation::RunLoop::main().performAfterDelay(options.quitAfter, [&host] { host.quit(); });
    auto activation = Foundation::NotificationCenter::defaultCenter().addObserver(ZelvoActivateWindowNotification,
        [&host](Foundation::Notification const&) { host.raise(); });
    bool active = true;
    bool running = true;
    bool mediaStarted = false;
    while (running) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_FOCUS_LOST && active) {
                active = false;
                app.enterBackground();
            } else if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED && !active) {
                active = true;
                app.enterForeground();
            }
            host.handleEvent(&event);
        }
        running = host.step(0.01);
        // The first frame is on the screen: the media engine starts beside the window from here on,
        // so that the first sound, voice or film does not hold up the screen that asks for it.
        if (running && !mediaStarted) {
            mediaStarted = true;
            ZelvoMediaPlayer::startInBackground();
        }
    }
    if (active)
        app.enterBackground();
    app.terminate();
    return 0;
}

// A bus address of no known kind: a client fails to connect at once, without forking.
void withoutBusAutolaunch()
{
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS"))
        return;
    if (char const* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        struct stat bus {};
        if (stat((std::string(runtime) + "/bus").c_str(), &bus) == 0 && S_ISSOCK(bus.st_mode))
            return;
    }
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
}

}

int main(int argc, char** argv)
{
    // Before anything of the application: a film's probe, cut or picture asked for by the running copy.
    if (auto status = Media::MovieCutProcess::serve(argc, argv))
        return *status;
    Media::MovieCutProcess::setProgram("/proc/self/exe");
    // What the desktop gave is what the programs we start get, whatever we change for ourselves.
    Foundation::DesktopEnvironment::keep();
    // Without a session bus, the first D-Bus client in the process (the window system's input
    // methods and screensaver) would fork to autolaunch one, from whatever thread opens the window
    // and while the others run. Nothing here needs a bus the desktop does not already offer.
    withoutBusAutolaunch();
    // Pictures are decoded into blocks of megabytes, on one worker a core. Left to the heap, each
    // worker's arena keeps the largest it ever held long after the picture is gone; a block of a
    // megabyte or more is mapped for itself and given back when freed, and a heap whose free top
    // passes 16 MB gives it back too. The faults of the fresh pages cost less than the libraries'
    // decodes they feed (measured in the practice start's bench, where memory fell by a third).
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 16 * 1024 * 1024);
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto next = [&](std::string& out) {
            if (i + 1 >= argc)
                return false;
            out = argv[++i];
            return true;
        };
        if (arg == "--version") {
            std::printf("zelvo %s\n", ZELVO_VERSION);
            return 0;
        }
        if (arg == "--headless") {
            options.headless = true;
        } else if (arg == "--script" || arg == "--screenshot") {
            if (!next(arg == "--script" ? options.script : options.screenshot)) {
                std::fprintf(stderr, "%s needs a path\n", arg.c_str());
                return 2;
            }
        } else if (arg == "--portrait") {
            options.orientation = UI::InterfaceOrientation::Portrait;
        } else if (arg == "--landscape") {
            options.orientation = UI::InterfaceOrientation::LandscapeLeft;
        } else if (arg == "--quit-after") {
            std::string value;
            if (!next(value)) {
                std::fprintf(stderr, "--quit-after needs seconds\n");
                return 2;
            }
            options.quitAfter = std::atof(value.c_str());
        } else if (arg.rfind("--", 0) == 0) {
            std::fprintf(stderr, "unknown option %s\n", arg.c_str());
            return 2;
        } else {
            options.opened.push_back(ZelvoAppDelegate::urlForOpenedArgument(arg));
        }
    }

    // Headless runs keep time on a virtual clock, so sounds must play on it too. The environment is
    // set here, before any thread runs: a setenv beside a thread's getenv (fontconfig's, GLib's)
    // can leave that thread reading an environment that was moved.
    if (options.headless)
        setenv("ZELVO_MEDIA_BACKEND", "scripted", 0);

    // One copy per home, decided before anything of the home is opened: two copies would each write
    // the stores from their own memory, and each lose what the other changed.
    bool window = !options.headless && options.script.empty() && options.screenshot.empty();
    auto& lock = homeLock();
    if (lock.state() == Foundation::HomeLock::State::Failed)
        return tellHomeNotLocked(!options.headless);
    if (lock.state() == Foundation::HomeLock::State::HeldElsewhere) {
        if (!window) {
            std::fprintf(stderr, "zelvo: another copy runs on the home %s; nothing was opened (give this run a home of its own with ZELVO_HOME)\n",
                Foundation::Paths::home().c_str());
            return 1;
        }
        // Given nothing to open, this start asks the running copy to show its window instead.
        bool activate = options.opened.empty();
        auto handOver = handOverToRunningCopy(activate ? std::vector<std::string> { ZelvoAppDelegate::ActivateWindowURL } : options.opened);
        if (handOver.failed || !handOver.refused.empty())
            return tellNotOpened(handOver);
        if (handOver.notTaken.empty()) {
            if (activate)
                std::fprintf(stderr, "zelvo: already running; its window was brought to the front\n");
            return 0;
        }
        if (lock.state() != Foundation::HomeLock::State::Held)
            return tellHomeNotLocked(true);
        // The copy that held the home ended half-way: this start is the copy now, and opens what it
        // did not hand over, and nothing that was.
        options.opened = activate ? std::vector<std::string> {} : std::move(handOver.notTaken);
    }
    // The home is this copy's alone from here: what an earlier run left of its films is nobody's.
    removeFilmWorkLeftovers();
    // Fonts take tens of milliseconds to set up; that runs beside the rest of the start.
    UI::TextEngine::warmUpInBackground({ UI::Font::systemFont(17), UI::Font::boldSystemFont(19), UI::Font::boldSystemFont(12), UI::Font::boldSystemFont(18),
        UI::Font::fontWithName("Georgia-BoldItalic", 28) });
    // The window's display is connected to (SDL loaded, its video started)
    // beside the launch, which builds the first screen meanwhile: each takes about as long.
    if (!options.headless)
        Render::WindowHost::prepareInBackground();
    // Later starts find this copy from here on: their connections wait in the socket's queue until
    // the window's loop takes them.
    std::unique_ptr<Net::OpenedURLRelay> relay;
    if (window) {
        relay = std::make_unique<Net::OpenedURLRelay>(Net::OpenedURLRelay::defaultPath());
        if (!relay->bind())
            Foundation::Log::message("later starts cannot reach this copy: its socket cannot be made at \"%@\" (%@)", relay->path(), relay->error());
    }

    // The network state is the desktop's (or the setting "NetworkStatusOverride"). GIO takes tens of
    // milliseconds to answer; it does so on a thread of its own, beside the rest of the start.
    auto& reachability = Net::Reachability::shared();
    reachability.startDesktopMonitor();
    ZelvoAppDelegate::applyInterfaceLanguage();
    Foundation::Strings::clearCache();
    installContentSource();
    installApplicationServices();
    TapSoundPlayer::install(std::make_shared<FirstTapMakesPlayer>());
    if (options.headless)
        Foundation::RunLoop::resetMain(std::make_shared<Foundation::VirtualClock>());
    else
        Foundation::RunLoop::resetMain();
    UI::Application::reset(options.orientation);
    // A desktop types on its own keyboard: no tablet keyboard is drawn, in the window or headless,
    // so scripts and screenshots show what a user sees.
    UI::Application::shared().setPhysicalKeyboard(true);
    // An answer the desktop gave before the loop was reset is taken now; a later one comes on the loop.
    reachability.waitForDesktop(0);

    int code = 0;
    {
        ZelvoAppDelegate delegate;
        UI::Application::shared().setDelegate(&delegate);
        // The launch ends by becoming active, so the rewards balance and the other checks made on
        // activation run at a start as well as at every return to the window.
        UI::Application::shared().finishLaunching();
        for (auto const& url : options.opened)
            delegate.openURL(url);
        if (options.headless) {
            Foundation::RunLoop::main().drain();
            // A script acts from its first step: it needs the desktop's answer by then, however
            // late a busy machine gives it.
            reachability.waitForDesktop();
            code = runScript(options);
        } else {
            // What the desktop opens with a later start comes here while this window runs.
            delegate.listenForOpenedURLs(std::move(relay));
            code = runWindow(options);
        }
        UI::Application::shared().setRootViewController(nullptr);
    }
    // A film's cut or probe still running ends with the application, and leaves nothing it wrote.
    Media::MovieCutProcess::endAll();
    return code;
}
