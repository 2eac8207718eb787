// A key's way to the screen in the application's window, against the floor under it. The application
// runs in this process as the executable runs it (launched for a user who has been here before, in
// its desktop window on the display DISPLAY names, its loop turned as the executable turns it), with
// the profile editor open and its name field being edited. Keys go to the window as a person's do,
// through the X server's test extension from a connection of this program's own, at moments that
// fall anywhere in the loop's turn (between 40 and 90 ms apart); each is timed from just before it
// is sent to the frame that shows its letter put on the screen. The floor is the bare SDL program
// bench_window_key_floor, a window of the same size that sleeps until an event comes and fills
// itself with another colour at each key:
//   zelvo_ms   the median from a key sent to the application's frame that shows it
//   zelvo_p90  the 90th percentile of the same
//   floor_ms   the median from a key sent to the bare window's frame shown
//   ratio      zelvo_ms over floor_ms
// The argument is the desktop's scale in percent (GDK_SCALE): the window opens at it where the
// screen holds it, smaller otherwise; "width" and "height" give the frame's pixels. Blocks of keys
// to the floor and to the application alternate, so a change in the machine's load falls on both.
// ZELVO_BENCH_ROUNDS sets the keys of each (60). An Xvfb of 3840 x 2160 holds every scale here.

#include <ApplicationServices.h>

#include <MainController.h>
#include <OptionsManager.h>
#include <ZelvoAppDelegate.h>
#include <controls/HXEditableValueTableViewCell.h>
#include <users/ProfileController_iPhone.h>

#include <foundation/Digest.h>
#include <foundation/FileSystem.h>
#include <foundation/Paths.h>
#include <foundation/RunLoop.h>
#include <foundation/Strings.h>
#include <foundation/UserDefaults.h>
#include <render/WindowHost.h>
#include <ui/Application.h>
#include <ui/NavigationController.h>
#include <ui/PopoverController.h>
#include <ui/TableView.h>
#include <ui/TestDriver.h>
#include <ui/TextField.h>
#include <ui/Window.h>

#include <BenchMode.h>

#include <benchmark/benchmark.h>

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <Median.h>

// Last: the X11 headers it pulls in define macros (None, Bool, Status) that others use as names.
#include <SDL_syswm.h>
#include <X11/keysym.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

// Keys as the X server's test extension makes them: what a person's keyboard gives a window. The
// extension's library comes with the typing tool the window tests use; no header of it is needed.
class Keyboard {
public:
    Keyboard()
    {
        // A busy server now and then turns a new connection away for a moment (seen between two
        // windows of this program): asked again, it takes it.
        for (int attempt = 0; attempt < 50 && !m_display; ++attempt) {
            if (attempt)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            m_display = XOpenDisplay(nullptr);
        }
        m_library = dlopen("libXtst.so.6", RTLD_NOW);
        if (m_library)
            m_fake = reinterpret_cast<FakeKey>(dlsym(m_library, "XTestFakeKeyEvent"));
    }
    ~Keyboard()
    {
        if (m_display)
            XCloseDisplay(m_display);
        if (m_library)
            dlclose(m_library);
    }
    bool isReady() const { return m_display && m_fake; }
    bool hasDisplay() const { return m_display; }
    // Gives the window the keyboard's focus, unless it has it; false when the server does not give
    // it (the window is not viewable yet, or another program took the focus back at once).
    bool focus(unsigned long window)
    {
        Window focused = 0;
        int revert = 0;
        XGetInputFocus(m_display, &focused, &revert);
        if (focused == window)
            return true;
        // A window not yet viewable refuses the focus; that is no reason to end the program.
        auto previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        XRaiseWindow(m_display, window);
        XSetInputFocus(m_display, window, RevertToParent, CurrentTime);
        XSync(m_display, False);
        XSetErrorHandler(previous);
        XGetInputFocus(m_display, &focused, &revert);
        return focused == window;
    }
    // Presses and lets go of the key of the key symbol.
    void press(unsigned long symbol)
    {
        unsigned code = XKeysymToKeycode(m_display, symbol);
        m_fake(m_display, code, True, 0);
        m_fake(m_display, code, False, 0);
        XFlush(m_display);
    }

private:
    using FakeKey = int (*)(Display*, unsigned, int, unsigned long);
    Display* m_display { nullptr };
    void* m_library { nullptr };
    FakeKey m_fake { nullptr };
};

unsigned long xWindow(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return 0;
    return info.info.x11.window;
}

// The pause before each key: anywhere in the loop's turn.
std::vector<int> pauses(int count)
{
    std::mt19937 random(77);
    std::uniform_int_distribution<int> pause(40, 90);
    std::vector<int> result;
    for (int i = 0; i < count; ++i)
        result.push_back(pause(random));
    return result;
}

// The application, launched once for the whole program, as the window tests launch it.
struct LaunchedApplication {
    fs::path home;
    std::unique_ptr<ZelvoAppDelegate> delegate;

    bool launch()
    {
        char pattern[] = "/tmp/zelvo-bench-keys-XXXXXX";
        if (!mkdtemp(pattern))
            return false;
        home = pattern;
        Foundation::Paths::setHome(home.string());
        char const* bundle = std::getenv("ZELVO_BUNDLE");
        Foundation::Paths::setBundle(bundle ? bundle : ZELVO_BUNDLE_DIR);
        Foundation::UserDefaults::resetStandard();
        Foundation::Strings::setPreferredLanguages({ "en" });
        Foundation::Strings::clearCache();
        for (auto const& folder : { Foundation::Paths::documents(), Foundation::Paths::library(), Foundation::Paths::caches() })
            Foundation::FileSystem::createDirectories(folder);
        installApplicationServices();
        Foundation::RunLoop::resetMain();
        UI::Application::reset(UI::InterfaceOrientation::LandscapeLeft);
        auto uuid = Foundation::Digest::uuidString();
        if (!OptionsManager::manager().createProfileWithUserUUID(uuid, "Bench", "", "", 1, "", 0, 0, 1))
            return false;
        OptionsManager::update();
        Foundation::UserDefaults::standard().set("NSUserDefaultsLastUserKey", Foundation::Value(uuid));
        UI::Application::shared().setPhysicalKeyboard(true);
        delegate = std::make_unique<ZelvoAppDelegate>();
        UI::Application::shared().setDelegate(delegate.get());
        UI::Application::shared().finishLaunching();
        return true;
    }
    ~LaunchedApplication()
    {
        UI::Application::shared().setRootViewController(nullptr);
        delegate.reset();
        if (!home.empty()) {
            std::error_code ignored;
            fs::remove_all(home, ignored);
        }
    }
};

LaunchedApplication* g_application = nullptr;

// Turns the window's loop, as the executable does, until the condition holds (at most ten seconds).
bool turnUntil(Render::WindowHost& host, std::function<bool()> const& condition)
{
    auto start = std::chrono::steady_clock::now();
    while (!condition()) {
        host.step(0.01);
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(10))
            return condition();
    }
    return true;
}

// The profile editor open in the menu's popover, its name field being edited.
UI::TextField* openNameField(Render::WindowHost& host)
{
    UI::TestDriver driver;
    auto* navigation = g_application->delegate->navigationController().get();
    auto* main = navigation ? dynamic_cast<MainController*>(navigation->topViewController()) : nullptr;
    if (!main)
        return nullptr;
    auto menu = [&]() -> UI::NavigationController* {
        auto popover = main->menuPopoverController();
        if (!popover || !popover->isPopoverVisible())
            return nullptr;
        return dynamic_cast<UI::NavigationController*>(popover->contentViewController().get());
    };
    if (!menu() && (!driver.tap(main->moreButton().get()) || !turnUntil(host, [&] { return menu() != nullptr; })))
        return nullptr;
    ProfileController_iPhone* editor = nullptr;
    auto found = [&] {
        editor = menu() ? dynamic_cast<ProfileController_iPhone*>(menu()->topViewController()) : nullptr;
        return editor != nullptr;
    };
    if (!found() && (!driver.tapText(Foundation::Strings::localized("MoreRowProfile")) || !turnUntil(host, found)))
        return nullptr;
    UI::Application::shared().window().layoutIfNeeded();
    auto* cell = dynamic_cast<HXEditableValueTableViewCell*>(editor->tableView()->cellForRowAtIndexPath({ 0, 0 }));
    if (!cell || !driver.tap(&cell->valueTextField()))
        return nullptr;
    return cell->valueTextField().isEditing() ? &cell->valueTextField() : nullptr;
}

// Keys to the application's window; the time of each to the frame that shows it, in milliseconds.
std::vector<double> applicationKeys(Render::WindowHost& host, UI::TextField& field, Keyboard& keyboard, int count)
{
    turnUntil(host, [&] { return keyboard.focus(xWindow(SDL_GetWindowFromID(host.windowID()))); });
    turnUntil(host, [&] { return SDL_GetKeyboardFocus() == SDL_GetWindowFromID(host.windowID()); });
    std::vector<double> times;
    std::atomic<double> sentAt { 0 };
    std::atomic<int> shown { 0 };
    std::atomic<bool> stop { false };
    auto waits = pauses(count);
    // The keys come from a thread of their own while the loop turns as it always does.
    unsigned long window = xWindow(SDL_GetWindowFromID(host.windowID()));
    std::thread sender([&] {
        for (int i = 0; i < count && !stop; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(waits[size_t(i)]));
            // A key that went elsewhere (another program took the focus) is sent again.
            int before = shown;
            for (int attempt = 0; attempt < 5 && shown == before && !stop; ++attempt) {
                keyboard.focus(window);
                sentAt = nowMs();
                // A letter, then Backspace: each changes the name, which stays short.
                keyboard.press(i % 2 == 0 ? XK_a : XK_BackSpace);
                for (int waited = 0; shown == before && waited < 2000 && !stop; ++waited)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            if (shown == before)
                break;
        }
        stop = true;
    });
    std::string seen = field.text();
    auto start = std::chrono::steady_clock::now();
    while (shown < count && !stop && std::chrono::steady_clock::now() - start < std::chrono::seconds(30 + count)) {
        host.step(0.01);
        if (field.text() != seen) {
            seen = field.text();
            times.push_back(host.frameShownAt() * 1e3 - sentAt);
            ++shown;
        }
    }
    stop = true;
    sender.join();
    return times;
}

// Keys to the bare window; the time of each to its frame shown, in milliseconds.
std::vector<double> floorKeys(int width, int height, Keyboard& keyboard, int count)
{
    std::vector<double> times;
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        return times;
    std::string w = std::to_string(width), h = std::to_string(height);
    std::vector<char*> argv { const_cast<char*>(ZELVO_WINDOW_KEY_FLOOR), w.data(), h.data(), nullptr };
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return times;
    }
    // The floor's lines, each read within the time given; none when it did not say one.
    std::string said;
    auto nextLine = [&](int milliseconds) -> std::optional<std::string> {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (said.find('\n') == std::string::npos) {
            int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
            pollfd readable { out[0], POLLIN, 0 };
            if (left <= 0 || poll(&readable, 1, left) <= 0)
                return std::nullopt;
            char buffer[256];
            ssize_t n = read(out[0], buffer, sizeof buffer);
            if (n <= 0)
                return std::nullopt;
            said.append(buffer, size_t(n));
        }
        size_t end_ = said.find('\n');
        std::string line = said.substr(0, end_);
        said.erase(0, end_ + 1);
        return line;
    };
    unsigned long window = 0;
    auto first = nextLine(10000);
    if (first && std::sscanf(first->c_str(), "window %lu", &window) == 1) {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!keyboard.focus(window) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        auto waits = pauses(count);
        for (int i = 0; i < count; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(waits[size_t(i)]));
            // A frame of a key sent before and seen late is no answer to this one.
            while (nextLine(0)) {
            }
            std::optional<std::string> line;
            double sentAt = 0;
            for (int attempt = 0; attempt < 5 && !line; ++attempt) {
                keyboard.focus(window);
                sentAt = nowMs();
                keyboard.press(XK_a);
                line = nextLine(2000);
            }
            double shownAt = 0;
            if (!line || std::sscanf(line->c_str(), "frame %lf", &shownAt) != 1)
                break;
            times.push_back(shownAt - sentAt);
        }
        keyboard.focus(window);
        keyboard.press(XK_Escape);
    }
    close(out[0]);
    // The floor ends at Escape; one that did not hear it is ended here.
    for (int waited = 0; waitpid(pid, nullptr, WNOHANG) == 0; ++waited) {
        if (waited == 200)
            kill(pid, SIGKILL);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return times;
}

void BM_KeyToScreen(benchmark::State& state)
{
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no DISPLAY");
        return;
    }
    Keyboard keyboard;
    if (!keyboard.isReady()) {
        state.SkipWithError(keyboard.hasDisplay() ? "no X test extension (libXtst.so.6)" : "the display could not be opened");
        return;
    }
    int rounds = BenchMode::count(60);
    if (char const* named = std::getenv("ZELVO_BENCH_ROUNDS"); named && std::atoi(named) > 0 && !BenchMode::isShort())
        rounds = std::atoi(named);
    std::string scale = std::to_string(double(state.range(0)) / 100);
    setenv("GDK_SCALE", scale.c_str(), 1);
    for (auto _ : state) {
        Render::WindowHost host;
        if (!host.open("Zelvo keys bench")) {
            state.SkipWithError(("no window: " + host.lastError()).c_str());
            return;
        }
        auto* field = openNameField(host);
        if (!field) {
            state.SkipWithError("the profile editor's name field could not be edited");
            return;
        }
        auto const& frame = host.frame();
        int width = frame ? frame->pixelWidth() : 0, height = frame ? frame->pixelHeight() : 0;
        std::vector<double> application, floor;
        int blocks = BenchMode::count(3);
        for (int block = 0; block < blocks; ++block) {
            int keys = std::max(1, rounds / blocks);
            auto shown = floorKeys(width, height, keyboard, keys);
            floor.insert(floor.end(), shown.begin(), shown.end());
            shown = applicationKeys(host, *field, keyboard, keys);
            application.insert(application.end(), shown.begin(), shown.end());
        }
        if (application.empty() || floor.empty()) {
            state.SkipWithError(application.empty() ? "no key reached the application's screen" : "no key reached the bare window");
            return;
        }
        state.counters["zelvo_ms"] = median(application);
        state.counters["zelvo_p90"] = percentile(application, 0.9);
        state.counters["floor_ms"] = median(floor);
        state.counters["ratio"] = median(application) / median(floor);
        state.counters["keys"] = double(application.size());
        state.counters["width"] = width;
        state.counters["height"] = height;
        field->resignFirstResponder();
    }
}
BENCHMARK(BM_KeyToScreen)->Arg(100)->Arg(150)->Arg(200)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}

int main(int argc, char** argv)
{
    setenv("ZELVO_ContentServerBaseURL", "file:///nonexistent-zelvo-bench-content", 0);
    LaunchedApplication application;
    g_application = &application;
    if (!application.launch()) {
        std::fprintf(stderr, "the application could not be launched\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_application = nullptr;
    return 0;
}
