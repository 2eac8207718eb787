// A practice start with every content picture just under the pixel cap, side by side with the same
// start on the demo content. Each run starts the zelvo executable headless on a copy of a home that
// already has a user, opens the first quick recipe, starts it and waits until the practice has
// fetched (and checked) the pictures, voices and music of every pose; the run ends with a screenshot
// of the practice screen. A second run of each kind then goes on through eight poses (Next, and the
// wait until the pose's photo is decoded) before its screenshot, and a third does the same later, on
// the home the second left (its content fetched and the decodes of its pictures kept beside them).
// Two more runs start the practice and tap Next once, or eight times without a wait between the
// taps, and wait until the photo of the pose they end on shows: the difference is what the poses
// skipped cost the one shown. A last run starts the practice on a home whose content is in place
// but of which no decode is kept (a home copied or restored, or content another version left): the
// program's preview shows the first pose's photo in its tile, and the practice's start, from the tap
// on Start until the pose's photo shows, is timed by the script's step times against the same start
// on the demo content, its floor (the photo the preview has decoded is all the start needs).
// The kinds of content, alternated round by round:
//   demo   the demo content as made by scripts/first-demo-content;
//   png    the same folder with every picture replaced by a 6300 x 6300 PNG (39.7 Mpx, just under
//          the 40 Mpx cap) of a photograph's detail (PhotoPicture.h);
//   png16  the same as a 16-bit PNG;
//   pngi   the same as an interlaced PNG;
//   jpeg   the same as a baseline JPEG;
//   jpegp  the same as a progressive JPEG;
//   cmyk   the same as a progressive CMYK JPEG (as a print workflow saves a photo);
//   arith  the same as an arithmetic-coded JPEG;
//   arithp the same as an arithmetic-coded progressive JPEG.
// Each run's wall time and peak resident memory (getrusage of the child) are taken; the counters
// are the medians and the ratios of each picture kind to the demo content. A kind whose pictures the
// application refuses (found by a run of its own first) is measured until the damaged-content alert
// shows, counted as refused, and its eight poses are not run. The screenshots of the last round stay in ZELVO_BENCH_SHOTS when it names
// a folder; ZELVO_BENCH_ROUNDS sets the number of rounds (5), ZELVO_BENCH_KINDS the kinds besides
// demo (a comma-separated list, all by default), ZELVO_BENCH_RUNS the runs (start, poses, later, tap,
// taps, installed; all by default), ZELVO_BENCH_REPLACED the pictures replaced (see replaced()). ZELVO_DEMO_CONTENT_DIR names the demo content
// folder (made when missing); ZELVO_BENCH_EXECUTABLE names another zelvo to measure;
// ZELVO_BENCH_PICTURE_SIZE sets the pictures' side in pixels (6300).
// A kind refused as too large to open counts as refused as a damaged one does.

#include <BenchMode.h>
#include <PhotoPicture.h>
#include <PictureLibraries.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <Median.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

fs::path g_root;
fs::path g_templateHome;
fs::path g_demo;
std::map<std::string, fs::path> g_content;
// Each kind's picture, which stands for every picture of its content.
std::map<std::string, fs::path> g_pictures;
int g_pictureWidth = 0;
int g_pictureHeight = 0;
// The picture kinds measured beside the demo content.
std::vector<std::string> g_kinds = PhotoPicture::allKinds();

char const* const kProgram = "Gentle Back Care";

struct Run {
    double seconds { 0 };
    double megabytes { 0 };
    // The pictures the run fetched (and checked) into its home.
    int pictures { 0 };
    bool ok { false };
    // The start ended on the alert that a content file is damaged.
    bool refused { false };
    // From the tap on Start until the pose's photo shows, where the run's step times tell it.
    double startMilliseconds { -1 };
};

// `steps`, when named, receives the script's step times (ZELVO_SCRIPT_STEP_TIMES) and the rest of
// standard error.
Run runZelvo(fs::path const& home, std::string const& contentURL, fs::path const& script, fs::path const& steps = {})
{
    char const* other = std::getenv("ZELVO_BENCH_EXECUTABLE");
    std::string exe = other && *other ? other : ZELVO_EXECUTABLE;
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        if (entry.rfind("ZELVO_HOME=", 0) != 0 && entry.rfind("ZELVO_ContentServerBaseURL=", 0) != 0)
            env.push_back(entry);
    }
    env.push_back("ZELVO_HOME=" + home.string());
    env.push_back("ZELVO_ContentServerBaseURL=" + contentURL);
    if (!steps.empty())
        env.push_back("ZELVO_SCRIPT_STEP_TIMES=1");
    std::vector<char*> envp;
    for (auto& entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string scriptPath = script.string();
    char const* argv[] = { exe.c_str(), "--headless", "--script", scriptPath.c_str(), nullptr };

    Run run;
    auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    std::string stepsPath = steps.string();
    if (!steps.empty())
        posix_spawn_file_actions_addopen(&actions, 2, stepsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int spawned = posix_spawn(&pid, exe.c_str(), &actions, nullptr, const_cast<char**>(argv), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return run;
    int status = 0;
    struct rusage usage { };
    if (wait4(pid, &status, 0, &usage) != pid)
        return run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.megabytes = double(usage.ru_maxrss) / 1024.0;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

// Whether the demo content's picture of that name is replaced: the names that begin with
// ZELVO_BENCH_REPLACED ("photo_": the asanas' photos alone), every picture by default.
bool replaced(std::string const& name)
{
    char const* prefix = std::getenv("ZELVO_BENCH_REPLACED");
    return !prefix || name.rfind(prefix, 0) == 0;
}

// The demo content's files, linked (copied where a link cannot be made) into `to`, every picture of
// ipad_image replaced by a link to `picture`.
void mirrorContent(fs::path const& from, fs::path const& to, fs::path const& picture)
{
    for (auto it = fs::recursive_directory_iterator(from); it != fs::recursive_directory_iterator(); ++it) {
        auto relative = fs::relative(it->path(), from);
        auto target = to / relative;
        // The generator's marks and lock.
        if (it->path().filename().string().rfind('.', 0) == 0) {
            if (it->is_directory())
                it.disable_recursion_pending();
            continue;
        }
        if (it->is_directory()) {
            fs::create_directories(target);
            continue;
        }
        if (!it->is_regular_file())
            continue;
        bool isPicture = *relative.begin() == "ipad_image" && replaced(it->path().filename().string());
        std::error_code failed;
        fs::create_hard_link(isPicture ? picture : it->path(), target, failed);
        if (failed)
            fs::copy_file(isPicture ? picture : it->path(), target, fs::copy_options::overwrite_existing);
    }
}

void fail(char const* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::exit(1);
}

void prepare()
{
    if (char const* named = std::getenv("ZELVO_BENCH_KINDS"); named && *named) {
        g_kinds.clear();
        std::string list = named;
        for (size_t start = 0; start <= list.size();) {
            size_t comma = std::min(list.find(',', start), list.size());
            if (comma > start)
                g_kinds.push_back(list.substr(start, comma - start));
            start = comma + 1;
        }
    }
    char pattern[] = "/tmp/zelvo-bench-pictures-XXXXXX";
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
    g_demo = line.empty() ? folder : fs::path(line);
    g_content["demo"] = g_demo;

    char const* size = std::getenv("ZELVO_BENCH_PICTURE_SIZE");
    int width = BenchMode::size(6300, 630), height = width;
    if (size && *size && std::sscanf(size, "%dx%d", &width, &height) != 2) {
        width = height = std::atoi(size);
        if (width <= 0)
            fail("ZELVO_BENCH_PICTURE_SIZE is a side or WIDTHxHEIGHT");
    }
    char const* texture = std::getenv("ZELVO_BENCH_TEXTURE");
    PhotoPicture::Photo photo(width, height, 2, texture && std::atof(texture) > 0 ? std::atof(texture) : 24);
    g_pictureWidth = width;
    g_pictureHeight = height;
    std::fprintf(stderr, "pictures: %d x %d\n", photo.width, photo.height);
    // Written by child processes, side by side: libjpeg holds a progressive picture's every
    // coefficient while it writes it, and a child started later would count this process's peak as
    // its own.
    std::map<pid_t, std::string> writers;
    for (auto const& kind : g_kinds) {
        auto picture = g_root / ("cap-" + kind + (kind.rfind("png", 0) == 0 ? ".png" : ".jpg"));
        pid_t writer = fork();
        if (writer == 0)
            _exit(PhotoPicture::write(picture, kind, photo, 90) ? 0 : 1);
        if (writer < 0)
            fail("the pictures could not be written");
        writers[writer] = kind;
    }
    for (auto const& [writer, kind] : writers) {
        int status = 0;
        if (waitpid(writer, &status, 0) != writer || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            fail("the pictures could not be written");
    }
    for (auto const& kind : g_kinds) {
        auto picture = g_root / ("cap-" + kind + (kind.rfind("png", 0) == 0 ? ".png" : ".jpg"));
        auto to = g_root / ("content-" + kind);
        mirrorContent(g_demo, to, picture);
        g_content[kind] = to;
        g_pictures[kind] = picture;
        std::fprintf(stderr, "  %s %.0f KB, %.2f bits a pixel\n", kind.c_str(), double(fs::file_size(picture)) / 1024,
            double(fs::file_size(picture)) * 8 / (double(photo.width) * double(photo.height)));
    }

    // A home with a user, copied for every run, so that each run starts from the main menu.
    g_templateHome = g_root / "home";
    fs::create_directories(g_templateHome);
    auto login = g_root / "login.script";
    std::ofstream(login) << "tap \"Add a new profile\"\nwait 1\ntap \"Name\"\ntype \"Bench\"\ntap \"Next\"\nwait 3\nexpect \"Calendar\"\n";
    if (!runZelvo(g_templateHome, "file://" + g_demo.string(), login).ok)
        fail("the login run failed");
}

bool fileHolds(fs::path const& path, std::string const& text)
{
    std::ifstream in(path);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return all.find(text) != std::string::npos;
}

// The alerts a refused content file brings up (from a content folder): damaged, or too large to
// open.
char const* const kDamagedAlert = "A content file is damaged.";
char const* const kTooLargeAlert = "A content file is too large.";
std::map<std::string, char const*> g_refusalAlerts;

// Where a kind's pictures are refused, if they are: on the program's screen (which fetches the
// first pose's pictures) or once the practice starts. Found by a run of its own, not measured.
enum class Refusal { None, AtProgram, AtStart };
std::map<std::string, Refusal> g_refusals;

Refusal probe(std::string const& kind)
{
    auto home = g_root / ("home-probe-" + kind);
    fs::copy(g_templateHome, home, fs::copy_options::recursive);
    auto script = g_root / ("probe-" + kind + ".script");
    auto atProgram = g_root / ("probe-" + kind + "-program.dump"), atStart = g_root / ("probe-" + kind + "-start.dump");
    std::ofstream(script) << "tap #301\nwait 1\nexpect \"Quick recipes\"\ntap \"Quick recipes\"\nwait 1\ntap \"" << kProgram << "\"\nwait 2\ndump "
                          << atProgram.string() << "\ntap \"Start\"\nwait 5\ndump " << atStart.string() << "\n";
    runZelvo(home, "file://" + g_content[kind].string(), script);
    std::error_code ignored;
    fs::remove_all(home, ignored);
    for (auto alert : { kDamagedAlert, kTooLargeAlert }) {
        g_refusalAlerts[kind] = alert;
        if (fileHolds(atProgram, alert))
            return Refusal::AtProgram;
        if (fileHolds(atStart, alert))
            return Refusal::AtStart;
    }
    return Refusal::None;
}

// What a run does: a practice start; a start and then eight poses, each brought up with Next; or
// those again later, on the home the eight poses left (its content fetched, the pictures it
// decoded kept); a start and one tap on Next, or eight quick taps on Next, each until the photo of
// the pose the taps end on shows. A kind whose pictures are refused runs until the alert shows.
enum class Practice { Start, Poses, Later, Tap, Taps, Installed };

std::string nameOf(Practice what)
{
    switch (what) {
    case Practice::Start:
        return "start";
    case Practice::Poses:
        return "poses";
    case Practice::Later:
        return "later";
    case Practice::Tap:
        return "tap";
    case Practice::Taps:
        return "taps";
    case Practice::Installed:
        return "installed";
    }
    return {};
}

// The content pictures under a home's caches that were replaced (the kept decodes beside them,
// hidden, not counted).
int picturesIn(fs::path const& folder)
{
    int count = 0;
    std::error_code failed;
    for (auto it = fs::recursive_directory_iterator(folder, failed); !failed && it != fs::recursive_directory_iterator(); it.increment(failed)) {
        auto name = it->path().filename().string();
        auto extension = it->path().extension().string();
        if (name.rfind('.', 0) != 0 && replaced(name) && it->is_regular_file() && (extension == ".jpg" || extension == ".jpeg" || extension == ".png"))
            ++count;
    }
    return count;
}

// Each kind's home with the content of a start in place, made once by a start of its own.
std::map<std::string, fs::path> g_installed;

// The content of a start in place, as a copy of a home has it: every decode kept beside a picture
// removed (a copy's pictures are other files, whose kept decodes no longer serve them anyway).
void installContent(std::string const& kind, fs::path const& home);

// The milliseconds from the step that begins with `from` to the next that begins with `to`, in a
// file of the script's step times; negative when either is missing.
double stepMilliseconds(fs::path const& steps, std::string const& from, std::string const& to)
{
    std::ifstream in(steps);
    std::string line;
    double start = -1;
    while (std::getline(in, line)) {
        char text[256] = {};
        double at = 0;
        if (std::sscanf(line.c_str(), "step %lf %255[^\n]", &at, text) != 2)
            continue;
        std::string step = text;
        if (start < 0 && step.rfind(from, 0) == 0)
            start = at;
        else if (start >= 0 && step.rfind(to, 0) == 0)
            return at - start;
    }
    return -1;
}

Run practice(std::string const& kind, int round, Practice what)
{
    bool poses = what == Practice::Poses || what == Practice::Later;
    std::string name = kind + "-" + nameOf(what);
    bool ownHome = what == Practice::Tap || what == Practice::Taps || what == Practice::Installed;
    auto home = g_root / ("home-" + kind + "-" + std::to_string(round) + (ownHome ? "-" + nameOf(what) : ""));
    if (what == Practice::Installed)
        installContent(kind, home);
    else if (what != Practice::Later)
        fs::copy(g_templateHome, home, fs::copy_options::recursive);
    char const* shots = std::getenv("ZELVO_BENCH_SHOTS");
    fs::path shot = shots && *shots ? fs::path(shots) / ("practice-" + name + ".png") : home / "practice.png";
    auto script = g_root / (name + ".script");
    auto refusal = g_refusals[kind];
    // The wait after Start lasts until every download the practice started has ended; each wait
    // after Next until the pose's photo has been decoded.
    std::ofstream out(script);
    out << "tap #301\nwait 1\nexpect \"Quick recipes\"\ntap \"Quick recipes\"\nwait 1\ntap \"" << kProgram << "\"\n";
    if (refusal == Refusal::AtProgram)
        out << "expect \"" << g_refusalAlerts[kind] << "\"\n";
    else if (refusal == Refusal::AtStart)
        out << "wait 2\ntap \"Start\"\nexpect \"" << g_refusalAlerts[kind] << "\"\n";
    else
        out << "wait 2\ntap \"Start\"\nwait 5\n";
    for (int pose = 0; poses && refusal == Refusal::None && pose < 8; ++pose)
        out << "tap \"Next\"\nwait 1\n";
    if ((what == Practice::Tap || what == Practice::Taps) && refusal == Refusal::None) {
        // Quick taps: no wait between them, as fast as a finger goes.
        for (int tap = 0; tap < (what == Practice::Taps ? 8 : 1); ++tap)
            out << "tap \"Next\"\n";
        out << "wait 1\n";
    }
    out << "screenshot " << shot.string() << "\n";
    out.close();
    auto steps = what == Practice::Installed ? g_root / (name + ".steps") : fs::path();
    auto run = runZelvo(home, "file://" + g_content[kind].string(), script, steps);
    run.refused = refusal != Refusal::None;
    run.pictures = picturesIn(home / "Library" / "Caches");
    if (!steps.empty()) {
        // The screenshot's step begins once the wait after Start has seen the pose's photo shown.
        run.startMilliseconds = stepMilliseconds(steps, "tap \"Start\"", "screenshot");
        run.ok = run.ok && run.startMilliseconds >= 0;
    }
    std::error_code ignored;
    if (what != Practice::Poses)
        fs::remove_all(home, ignored);
    return run;
}

void installContent(std::string const& kind, fs::path const& home)
{
    auto& installed = g_installed[kind];
    if (installed.empty()) {
        installed = g_root / ("installed-" + kind);
        fs::copy(g_templateHome, installed, fs::copy_options::recursive);
        auto script = g_root / ("install-" + kind + ".script");
        std::ofstream(script) << "tap #301\nwait 1\nexpect \"Quick recipes\"\ntap \"Quick recipes\"\nwait 1\ntap \"" << kProgram
                              << "\"\nwait 2\ntap \"Start\"\nwait 5\n";
        if (!runZelvo(installed, "file://" + g_content[kind].string(), script).ok)
            fail("the content could not be installed");
    }
    fs::copy(installed, home, fs::copy_options::recursive);
    std::vector<fs::path> kept;
    for (auto const& entry : fs::recursive_directory_iterator(home)) {
        auto name = entry.path().filename().string();
        if (name.size() > 9 && name.front() == '.' && name.ends_with(".kept.jpg"))
            kept.push_back(entry.path());
    }
    for (auto const& path : kept)
        fs::remove(path);
}

// The floor of what the pictures of a start cost: the library's own decode (as `djpeg -scale N/8`
// or libpng's reading of every row) of as many of the kind's pictures as the start fetched, at the
// scale the application decodes a fetched picture at (into the views' box, as its check does), the
// decodes spread over every core. Nothing of the application runs.
double floorSeconds(std::string const& kind, int count)
{
    if (count <= 0 || !g_pictures.count(kind))
        return 0;
    // In a process of its own: the decodes' memory would otherwise stay in this one, and every
    // application started after it would count it as its own (a child's peak memory starts at its
    // parent's when the parent's pages are shared until the child's program starts).
    int pipe[2];
    if (::pipe(pipe) != 0)
        return 0;
    pid_t child = fork();
    if (child == 0) {
        ::close(pipe[0]);
        int const box = 1400;
        unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        std::atomic<int> next { 0 };
        auto start = std::chrono::steady_clock::now();
        std::vector<std::thread> workers;
        for (unsigned i = 0; i < cores; ++i) {
            workers.emplace_back([&] {
                while (next++ < count)
                    PictureLibraries::library(g_pictures[kind], PhotoPicture::isPNG(kind), g_pictureWidth, g_pictureHeight, box, box);
            });
        }
        for (auto& worker : workers)
            worker.join();
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        bool written = ::write(pipe[1], &seconds, sizeof seconds) == ssize_t(sizeof seconds);
        _exit(written ? 0 : 1);
    }
    ::close(pipe[1]);
    double seconds = 0;
    if (child < 0 || ::read(pipe[0], &seconds, sizeof seconds) != ssize_t(sizeof seconds))
        seconds = 0;
    ::close(pipe[0]);
    if (child > 0)
        waitpid(child, nullptr, 0);
    return seconds;
}

// Whether ZELVO_BENCH_RUNS (a comma-separated list of the runs' names) asks for the run; every run
// by default, and the eight poses with the later run.
bool wanted(Practice what)
{
    char const* named = std::getenv("ZELVO_BENCH_RUNS");
    if (!named || !*named)
        return true;
    std::string list = std::string(",") + named + ",";
    auto asked = [&](Practice run) { return list.find("," + nameOf(run) + ",") != std::string::npos; };
    return asked(what) || (what == Practice::Poses && asked(Practice::Later));
}

// The kinds alternate within each round, so a change in the machine's load falls on all.
void BM_PracticeStartSideBySide(benchmark::State& state)
{
    std::vector<std::string> kinds { "demo" };
    kinds.insert(kinds.end(), g_kinds.begin(), g_kinds.end());
    char const* named = std::getenv("ZELVO_BENCH_ROUNDS");
    int rounds = BenchMode::count(named && std::atoi(named) > 0 ? std::atoi(named) : 5);
    std::map<std::string, std::vector<double>> seconds, megabytes, pictures, floors, startMilliseconds;
    std::map<std::string, bool> refused;
    for (auto const& kind : kinds) {
        g_refusals[kind] = probe(kind);
        refused[kind] = g_refusals[kind] != Refusal::None;
    }
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            for (auto const& kind : kinds) {
                for (auto what : { Practice::Start, Practice::Poses, Practice::Later, Practice::Tap, Practice::Taps, Practice::Installed }) {
                    if (what != Practice::Start && refused[kind])
                        continue;
                    // A short run tries every run of the kinds and only the demo's start, whose
                    // other runs take the same paths.
                    if (what != Practice::Start && kind == "demo" && BenchMode::isShort())
                        continue;
                    if (!wanted(what))
                        continue;
                    auto run = practice(kind, round, what);
                    std::string key = kind + "_" + nameOf(what);
                    if (!run.ok) {
                        state.SkipWithError(("the practice failed with content " + key).c_str());
                        return;
                    }
                    seconds[key].push_back(run.seconds);
                    megabytes[key].push_back(run.megabytes);
                    if (run.startMilliseconds >= 0)
                        startMilliseconds[kind].push_back(run.startMilliseconds);
                    if (what == Practice::Start) {
                        pictures[kind].push_back(run.pictures);
                        // The floor beside it, in the same round.
                        if (kind != "demo" && !refused[kind])
                            floors[kind].push_back(floorSeconds(kind, run.pictures));
                    }
                }
            }
        }
    }
    for (auto const& kind : kinds) {
        for (char const* run : { "_start", "_poses", "_later", "_tap", "_taps", "_installed" }) {
            std::string key = kind + run;
            if (seconds[key].empty())
                continue;
            state.counters[key + "_s"] = median(seconds[key]);
            state.counters[key + "_MB"] = median(megabytes[key]);
            if (kind != "demo" && !seconds["demo" + std::string(run)].empty()) {
                state.counters[key + "_time_ratio"] = median(seconds[key]) / median(seconds["demo" + std::string(run)]);
                state.counters[key + "_memory_ratio"] = median(megabytes[key]) / median(megabytes["demo" + std::string(run)]);
            }
        }
        // The start on installed content, against the same start on the demo content.
        if (!startMilliseconds[kind].empty()) {
            state.counters[kind + "_installed_start_ms"] = median(startMilliseconds[kind]);
            if (kind != "demo" && !startMilliseconds["demo"].empty() && median(startMilliseconds["demo"]) > 0)
                state.counters[kind + "_installed_start_floor_ratio"] = median(startMilliseconds[kind]) / median(startMilliseconds["demo"]);
        }
        // What eight quick taps cost beyond one: the decodes of the poses skipped.
        if (!seconds[kind + "_taps"].empty() && !seconds[kind + "_tap"].empty())
            state.counters[kind + "_taps_beyond_tap_s"] = median(seconds[kind + "_taps"]) - median(seconds[kind + "_tap"]);
        if (refused[kind])
            state.counters[kind + "_refused"] = 1;
        // What the start's pictures cost beyond the demo's, against the floor of decoding as many
        // of them with their library on every core.
        if (!floors[kind].empty() && !seconds["demo_start"].empty()) {
            double floor = median(floors[kind]);
            state.counters[kind + "_start_pictures"] = median(pictures[kind]);
            state.counters[kind + "_floor_s"] = floor;
            if (floor > 0)
                state.counters[kind + "_start_beyond_demo_floor_ratio"] = (median(seconds[kind + "_start"]) - median(seconds["demo_start"])) / floor;
        }
    }
}
BENCHMARK(BM_PracticeStartSideBySide)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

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
