// A practice start with every content picture just under the pixel cap, side by side with the same
// start on the demo content. Each run starts the zelvo executable headless on a copy of a home that
// already has a user, opens the first quick recipe, starts it and waits until the practice has
// fetched (and checked) the pictures, voices and music of every pose; the run ends with a screenshot
// of the practice screen. A second run of each kind then goes on through eight poses (Next, and the
// wait until the pose's photo is decoded) before its screenshot, and a third does the same later, on
// the home the second left (its content fetched and the decodes of its pictures kept beside them).
// The kinds of content, alternated round by round:
//   demo   the demo content as made by scripts/first-demo-content;
//   png    the same folder with every picture replaced by a 6300 x 6300 PNG (39.7 Mpx, just under
//          the 40 Mpx cap; mostly flat, so the file is small, as the pictures that showed the cost);
//   png16  the same as a 16-bit PNG;
//   pngi   the same as an interlaced PNG;
//   jpeg   the same as a baseline JPEG;
//   jpegp  the same as a progressive JPEG;
//   cmyk   the same as a progressive CMYK JPEG (as a print workflow saves a photo).
// Each run's wall time and peak resident memory (getrusage of the child) are taken; the counters
// are the medians and the ratios of each picture kind to the demo content. A kind whose pictures the
// application refuses (found by a run of its own first) is measured until the damaged-content alert
// shows, counted as refused, and its eight poses are not run. The screenshots of the last round stay in ZELVO_BENCH_SHOTS when it names
// a folder; ZELVO_BENCH_ROUNDS sets the number of rounds (5), ZELVO_BENCH_KINDS the kinds besides
// demo (a comma-separated list, all by default). ZELVO_DEMO_CONTENT_DIR names the demo content
// folder (made when missing); ZELVO_BENCH_EXECUTABLE names another zelvo to measure.

#include <BenchMode.h>

#include <benchmark/benchmark.h>

#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

fs::path g_root;
fs::path g_templateHome;
fs::path g_demo;
std::map<std::string, fs::path> g_content;
// The picture kinds measured beside the demo content.
std::vector<std::string> g_kinds { "png", "png16", "pngi", "jpeg", "jpegp", "cmyk" };

char const* const kProgram = "Gentle Back Care";

struct Run {
    double seconds { 0 };
    double megabytes { 0 };
    bool ok { false };
    // The start ended on the alert that a content file is damaged.
    bool refused { false };
};

Run runZelvo(fs::path const& home, std::string const& contentURL, fs::path const& script)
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
    std::vector<char*> envp;
    for (auto& entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string scriptPath = script.string();
    char const* argv[] = { exe.c_str(), "--headless", "--script", scriptPath.c_str(), nullptr };

    Run run;
    auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, exe.c_str(), nullptr, nullptr, const_cast<char**>(argv), envp.data()) != 0)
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

// What the pictures show: a figure of thick limbs and a round head on a light ground, with a frame,
// each edge smoothed over one pixel, so that a picture shrunk badly shows its steps.
struct Figure {
    struct Limb {
        double x0, y0, x1, y1, radius;
    };
    int size;
    std::vector<Limb> limbs;

    explicit Figure(int side)
        : size(side)
    {
        double s = side;
        auto limb = [&](double x0, double y0, double x1, double y1, double r) { limbs.push_back({ x0 * s, y0 * s, x1 * s, y1 * s, r * s }); };
        limb(0.50, 0.22, 0.50, 0.22, 0.07); // head
        limb(0.50, 0.30, 0.48, 0.58, 0.045); // body
        limb(0.50, 0.34, 0.26, 0.20, 0.022); // arms
        limb(0.50, 0.34, 0.74, 0.20, 0.022);
        limb(0.48, 0.58, 0.30, 0.86, 0.028); // legs
        limb(0.48, 0.58, 0.70, 0.86, 0.028);
        limb(0.12, 0.90, 0.88, 0.90, 0.006); // floor
    }

    // The coverage of the figure at a pixel's centre, 0 to 1.
    double cover(double x, double y) const
    {
        double best = 0;
        for (auto const& l : limbs) {
            double dx = l.x1 - l.x0, dy = l.y1 - l.y0;
            double length2 = dx * dx + dy * dy;
            double t = length2 > 0 ? std::clamp(((x - l.x0) * dx + (y - l.y0) * dy) / length2, 0.0, 1.0) : 0;
            double ex = x - (l.x0 + t * dx), ey = y - (l.y0 + t * dy);
            double distance = std::sqrt(ex * ex + ey * ey) - l.radius;
            best = std::max(best, std::clamp(0.5 - distance, 0.0, 1.0));
            if (best >= 1)
                break;
        }
        return best;
    }

    void row(int y, unsigned char* rgb) const
    {
        int frame = std::max(1, size / 150);
        for (int x = 0; x < size; ++x, rgb += 3) {
            bool edge = x < frame || y < frame || x >= size - frame || y >= size - frame;
            double c = edge ? 1.0 : cover(x + 0.5, y + 0.5);
            // Ground (240, 234, 222), figure (52, 88, 140).
            rgb[0] = static_cast<unsigned char>(std::lround(240 + (52 - 240) * c));
            rgb[1] = static_cast<unsigned char>(std::lround(234 + (88 - 234) * c));
            rgb[2] = static_cast<unsigned char>(std::lround(222 + (140 - 222) * c));
        }
    }
};

bool writePNG(fs::path const& path, Figure const& figure, int depth = 8, bool interlaced = false)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<unsigned char> row(size_t(figure.size) * 3), wide(size_t(figure.size) * 6);
    // Kept in memory across the jump back from libpng.
    bool volatile ok = false;
    if (png && info && !setjmp(png_jmpbuf(png))) {
        png_init_io(png, file);
        png_set_IHDR(png, info, png_uint_32(figure.size), png_uint_32(figure.size), depth, PNG_COLOR_TYPE_RGB,
            interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        int passes = interlaced ? png_set_interlace_handling(png) : 1;
        for (int pass = 0; pass < passes; ++pass) {
            for (int y = 0; y < figure.size; ++y) {
                figure.row(y, row.data());
                if (depth == 16) {
                    // Big-endian samples, each byte twice: the same colours at 16 bits.
                    for (size_t i = 0; i < row.size(); ++i)
                        wide[2 * i] = wide[2 * i + 1] = row[i];
                    png_write_row(png, wide.data());
                } else {
                    png_write_row(png, row.data());
                }
            }
        }
        png_write_end(png, info);
        ok = true;
    }
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    return std::fclose(file) == 0 && ok;
}

bool writeJPEG(fs::path const& path, Figure const& figure, bool progressive = false, bool cmyk = false)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = JDIMENSION(figure.size);
    info.image_height = JDIMENSION(figure.size);
    info.input_components = cmyk ? 4 : 3;
    info.in_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 85, TRUE);
    if (progressive)
        jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(size_t(figure.size) * 3), ink(size_t(figure.size) * 4);
    while (info.next_scanline < info.image_height) {
        figure.row(int(info.next_scanline), row.data());
        JSAMPROW rows[] = { row.data() };
        if (cmyk) {
            // Stored inverted, as the Adobe marker libjpeg writes says: no black ink, the colour as
            // its inverted cyan, magenta and yellow.
            for (int x = 0; x < figure.size; ++x) {
                for (int c = 0; c < 3; ++c)
                    ink[size_t(x) * 4 + size_t(c)] = row[size_t(x) * 3 + size_t(c)];
                ink[size_t(x) * 4 + 3] = 255;
            }
            rows[0] = ink.data();
        }
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return std::fclose(file) == 0;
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
        bool isPicture = *relative.begin() == "ipad_image";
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

    Figure figure(BenchMode::size(6300, 630));
    std::fprintf(stderr, "pictures: %d x %d\n", figure.size, figure.size);
    for (auto const& kind : g_kinds) {
        auto picture = g_root / ("cap-" + kind + (kind.rfind("png", 0) == 0 ? ".png" : ".jpg"));
        // Written by a child process: libjpeg holds a progressive picture's every coefficient while
        // it writes it, and a child started later would count this process's peak as its own.
        pid_t writer = fork();
        if (writer == 0) {
            bool written = kind == "png" ? writePNG(picture, figure)
                : kind == "png16"        ? writePNG(picture, figure, 16)
                : kind == "pngi"         ? writePNG(picture, figure, 8, true)
                : kind == "jpeg"         ? writeJPEG(picture, figure)
                : kind == "jpegp"        ? writeJPEG(picture, figure, true)
                : kind == "cmyk"         ? writeJPEG(picture, figure, true, true)
                                         : false;
            _exit(written ? 0 : 1);
        }
        int status = 0;
        if (writer < 0 || waitpid(writer, &status, 0) != writer || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            fail("the pictures could not be written");
        auto to = g_root / ("content-" + kind);
        mirrorContent(g_demo, to, picture);
        g_content[kind] = to;
        std::fprintf(stderr, "  %s %.0f KB\n", kind.c_str(), double(fs::file_size(picture)) / 1024);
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

char const* const kDamagedAlert = "A content file is damaged.";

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
    if (fileHolds(atProgram, kDamagedAlert))
        return Refusal::AtProgram;
    return fileHolds(atStart, kDamagedAlert) ? Refusal::AtStart : Refusal::None;
}

// What a run does: a practice start; a start and then eight poses, each brought up with Next; or
// those again later, on the home the eight poses left (its content fetched, the pictures it
// decoded kept). A kind whose pictures are refused runs until the alert shows.
enum class Practice { Start, Poses, Later };

Run practice(std::string const& kind, int round, Practice what)
{
    bool poses = what != Practice::Start;
    std::string name = kind + (what == Practice::Start ? "-start" : what == Practice::Poses ? "-poses" : "-later");
    auto home = g_root / ("home-" + kind + "-" + std::to_string(round));
    if (what != Practice::Later)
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
        out << "expect \"" << kDamagedAlert << "\"\n";
    else if (refusal == Refusal::AtStart)
        out << "wait 2\ntap \"Start\"\nexpect \"" << kDamagedAlert << "\"\n";
    else
        out << "wait 2\ntap \"Start\"\nwait 5\n";
    for (int pose = 0; poses && refusal == Refusal::None && pose < 8; ++pose)
        out << "tap \"Next\"\nwait 1\n";
    out << "screenshot " << shot.string() << "\n";
    out.close();
    auto run = runZelvo(home, "file://" + g_content[kind].string(), script);
    run.refused = refusal != Refusal::None;
    std::error_code ignored;
    if (what != Practice::Poses)
        fs::remove_all(home, ignored);
    return run;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The kinds alternate within each round, so a change in the machine's load falls on all.
void BM_PracticeStartSideBySide(benchmark::State& state)
{
    std::vector<std::string> kinds { "demo" };
    kinds.insert(kinds.end(), g_kinds.begin(), g_kinds.end());
    char const* named = std::getenv("ZELVO_BENCH_ROUNDS");
    int rounds = BenchMode::count(named && std::atoi(named) > 0 ? std::atoi(named) : 5);
    std::map<std::string, std::vector<double>> seconds, megabytes;
    std::map<std::string, bool> refused;
    for (auto const& kind : kinds) {
        g_refusals[kind] = probe(kind);
        refused[kind] = g_refusals[kind] != Refusal::None;
    }
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            for (auto const& kind : kinds) {
                for (auto what : { Practice::Start, Practice::Poses, Practice::Later }) {
                    if (what != Practice::Start && refused[kind])
                        continue;
                    auto run = practice(kind, round, what);
                    std::string key = kind + (what == Practice::Start ? "_start" : what == Practice::Poses ? "_poses" : "_later");
                    if (!run.ok) {
                        state.SkipWithError(("the practice failed with content " + key).c_str());
                        return;
                    }
                    seconds[key].push_back(run.seconds);
                    megabytes[key].push_back(run.megabytes);
                }
            }
        }
    }
    for (auto const& kind : kinds) {
        for (char const* run : { "_start", "_poses", "_later" }) {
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
        if (refused[kind])
            state.counters[kind + "_refused"] = 1;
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
