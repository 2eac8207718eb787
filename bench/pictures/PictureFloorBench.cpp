// What showing a photograph costs against its library's own decode of the same file at the same
// scale, side by side in one run. For every kind a photo comes as (baseline, progressive, CMYK
// progressive, arithmetic-coded and arithmetic-coded progressive JPEG; RGB, RGBA, 16-bit and
// interlaced PNG), with a photograph's detail (PhotoPicture.h: a JPEG of quality 90 at about two
// bits a pixel, a PNG at about ten) and at every size from 2048 x 1536 to the pixel cap, each round
// times, one after the other on the same file:
//   library  libjpeg's decode at the scale the application decodes it for the practice's pose frame
//            (1060 x 1400 pixels), as `djpeg -scale N/8` decodes it, or libpng's decode of every row
//            to 8 bits; the file read into memory first, as the application reads it;
//   shown    what a view does to show the picture in that frame (KeptDecodes::toShow, nothing kept
//            of the picture before): the file read and checked to be a regular file of a picture,
//            decoded at the fewest eighths that cover the frame, made to its size;
//   kept     the decode kept for later runs that a view of a picture larger than the views' box
//            then has written on a worker (a PNG, a JPEG in several scans), which the view does not
//            wait for;
//   library at the box, checked  the same for the box a download's check decodes into (1400 x
//            1400): libjpeg's or libpng's decode at that scale, and the application's check of a
//            download, which decodes the file into that box in the same pass that checks it;
//   library at the tile, first  a picture's first showing after its download, in the asana base's
//            photo tile (352 x 528 pixels), which waits for it: the library's decode at the scale
//            that tile is shown at, against the download's check (as ItemLoader has it made for the
//            waiting tile and kept) and the tile's picture together;
//   library at the pick, pick  the photo library's pick of the photograph (upright, within 4096 x
//            4096), against the library's decode at that scale; the pick follows the one of the
//            round before, whose bitmap's memory it may take (Pixels.cpp);
//   library at the pick, first pick  the same again with no freed bitmap's memory kept, as a pick
//            more than two seconds after the last has it, against libjpeg's decode at that scale into
//            a whole bitmap of fresh memory;
//   fresh library, fresh pick, djpeg  a JPEG's pick as a run's first: each in a process of its own,
//            started for it, in turn, the same number of rounds: libjpeg's decode into a whole bitmap
//            of fresh memory and the pick as the application makes it, each timed by its process
//            from reading the file to the bitmap made, and `djpeg` (when installed) of the same file
//            at the pick's scale, timed as a whole process from outside.
// The counters are the medians in milliseconds and the ratios shown / library, checked / library
// at the box, first / library at the tile, pick / library at the pick, first pick / library at
// the pick into fresh memory (pick_first_ratio), fresh pick / fresh library (pick_fresh_ratio) and
// fresh pick / djpeg (pick_djpeg_ratio). A picture larger than
// the 50 MB file cap is refused by it, as the application refuses it (over_file_cap).
// ZELVO_BENCH_ROUNDS sets the rounds (7), ZELVO_BENCH_SIZES the sizes
// ("2048x1536,3840x2400,6028x3391,6300x6300"), ZELVO_BENCH_KINDS the kinds (all), and
// ZELVO_BENCH_TEXTURE the strength of the photo's fine detail (24). Each picture is written just
// before its benchmark into a temporary folder and removed after it, so that no more than one
// picture of the run is on the disk at a time, and the folder goes at the end, however the run ends.
#include <BenchMode.h>
#include <PhotoPicture.h>
#include <PictureLibraries.h>

#include <pictures/KeptDecodes.h>
#include <pictures/PictureDecoder.h>
#include <pictures/Pixels.h>

#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <malloc.h>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <Median.h>

namespace fs = std::filesystem;

namespace {

fs::path g_root;

// The temporary folder goes however the run ends.
void removeRoot()
{
    if (g_root.empty())
        return;
    std::error_code ignored;
    fs::remove_all(g_root, ignored);
    g_root.clear();
}

struct Picture {
    std::string kind;
    int width { 0 };
    int height { 0 };
    fs::path path;
};
std::vector<Picture> g_pictures;

constexpr int PoseWidth = 1060;
constexpr int PoseHeight = 1400;
// The asana base's photo tile (176 x 264 points at two pixels a point).
constexpr int TileWidth = 352;
constexpr int TileHeight = 528;
// The photo library's pick.
constexpr int PickSide = 4096;

[[noreturn]] void fail(char const* what)
{
    std::fprintf(stderr, "%s\n", what);
    removeRoot();
    std::exit(1);
}

std::vector<std::string> listed(char const* variable, std::vector<std::string> fallback)
{
    char const* named = std::getenv(variable);
    if (!named || !*named)
        return fallback;
    std::vector<std::string> items;
    std::string list = named;
    for (size_t start = 0; start <= list.size();) {
        size_t comma = std::min(list.find(',', start), list.size());
        if (comma > start)
            items.push_back(list.substr(start, comma - start));
        start = comma + 1;
    }
    return items;
}

bool library(Picture const& picture, int boxWidth, int boxHeight)
{
    return PictureLibraries::library(picture.path, PhotoPicture::isPNG(picture.kind), picture.width, picture.height, boxWidth, boxHeight);
}

double millisecondsOf(auto&& work)
{
    auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

Pictures::PictureDecoder::Options pickOptions()
{
    Pictures::PictureDecoder::Options pick;
    pick.maxPixelWidth = pick.maxPixelHeight = PickSide;
    pick.upright = true;
    return pick;
}

// libjpeg's decode of the JPEG at the pick's scale into a whole bitmap of memory just mapped,
// unmapped after it, as a program that decodes a photo once meets it.
bool libraryIntoFreshBitmap(fs::path const& path)
{
    auto bytes = PictureLibraries::readAll(path);
    auto header = Pictures::PictureDecoder::header(bytes.data(), bytes.size());
    if (!header)
        return false;
    int eighths = Pictures::PictureDecoder::jpegEighths(header->pixelWidth, header->pixelHeight, pickOptions());
    size_t stride = size_t((header->pixelWidth * eighths + 7) / 8) * 4;
    size_t size = stride * size_t((header->pixelHeight * eighths + 7) / 8);
    void* bitmap = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (bitmap == MAP_FAILED)
        return false;
    bool decoded = PictureLibraries::libraryJpeg(bytes, eighths, static_cast<unsigned char*>(bitmap), stride);
    ::munmap(bitmap, size);
    return decoded;
}

// The program's own path, to start it again for a pick in a process of its own.
std::string g_self;

// A process started with these arguments and waited for: its wall time in milliseconds, and
// what it printed (its own time) in `printed`; a negative time when it failed.
double timedProcess(std::vector<std::string> const& arguments, double* printed = nullptr)
{
    std::vector<char*> argv;
    for (auto const& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    int out[2];
    if (::pipe(out) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    auto start = std::chrono::steady_clock::now();
    int spawned = ::posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string text;
    char buffer[256];
    for (ssize_t got; spawned == 0 && (got = ::read(out[0], buffer, sizeof buffer)) != 0;) {
        if (got > 0)
            text.append(buffer, size_t(got));
        else if (errno != EINTR)
            break;
    }
    ::close(out[0]);
    int status = 0;
    if (spawned != 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (printed)
        *printed = text.empty() ? -1 : std::atof(text.c_str());
    return wall;
}

// The photo's rows of the size last asked for, made once for every kind of that size.
std::vector<unsigned char> const& rowsOf(int width, int height)
{
    static int madeWidth = 0, madeHeight = 0;
    static std::vector<unsigned char> rows;
    if (madeWidth != width || madeHeight != height) {
        rows.clear();
        rows.shrink_to_fit();
        char const* texture = std::getenv("ZELVO_BENCH_TEXTURE");
        double detail = texture && std::atof(texture) > 0 ? std::atof(texture) : 24;
        rows = PhotoPicture::photoRows(PhotoPicture::Photo(width, height, 2, detail));
        madeWidth = width;
        madeHeight = height;
    }
    return rows;
}

// The picture written, and removed with what was kept of it when the benchmark is done.
class WrittenPicture {
public:
    explicit WrittenPicture(Picture const& picture)
        : m_path(picture.path)
    {
        if (!PhotoPicture::write(picture.path, picture.kind, picture.width, picture.height, rowsOf(picture.width, picture.height), 90))
            fail("the pictures could not be written");
    }
    ~WrittenPicture()
    {
        Pictures::KeptDecodes::waitForKeptPictures();
        Pictures::KeptDecodes::forget(m_path.string());
        Pictures::KeptDecodes::forgetShownPictures();
        std::error_code ignored;
        fs::remove(m_path, ignored);
    }
    WrittenPicture(WrittenPicture const&) = delete;
    WrittenPicture& operator=(WrittenPicture const&) = delete;

private:
    fs::path m_path;
};

// A download's check, as ItemLoader has it made (ContentFileCheck) and kept for the views: for the
// view waiting for it.
bool checkedAndKept(std::string const& path)
{
    auto options = Pictures::KeptDecodes::checkBox(path);
    options.checked = true;
    auto decoded = Pictures::PictureDecoder::decodeFile(path, options);
    if (!decoded)
        return false;
    Pictures::KeptDecodes::keep(path, decoded);
    return true;
}

void BM_PhotoAgainstItsLibrary(benchmark::State& state, Picture const* picture)
{
    char const* named = std::getenv("ZELVO_BENCH_ROUNDS");
    int rounds = BenchMode::count(named && std::atoi(named) > 0 ? std::atoi(named) : 7);
    std::map<std::string, std::vector<double>> times;
    int const box = Pictures::KeptDecodes::KeptSide;
    std::string const path = picture->path.string();
    uintmax_t fileSize = 0;
    bool overFileCap = false;
    for (auto _ : state) {
        WrittenPicture written(*picture);
        fileSize = fs::file_size(picture->path);
        overFileCap = fileSize > Pictures::PictureDecoder::MaximumFileSize;
        if (overFileCap)
            continue;
        auto forgetAll = [&] {
            Pictures::KeptDecodes::waitForKeptPictures();
            Pictures::KeptDecodes::forget(path);
            Pictures::KeptDecodes::forgetShownPictures();
        };
        for (int round = 0; round < rounds; ++round) {
            bool ok = true;
            times["library"].push_back(millisecondsOf([&] { ok = library(*picture, PoseWidth, PoseHeight) && ok; }));
            forgetAll();
            times["shown"].push_back(millisecondsOf([&] { ok = Pictures::KeptDecodes::toShow(path, PoseWidth, PoseHeight) && ok; }));
            times["kept"].push_back(millisecondsOf([] { Pictures::KeptDecodes::waitForKeptPictures(); }));
            times["library_box"].push_back(millisecondsOf([&] { ok = library(*picture, box, box) && ok; }));
            times["checked"].push_back(millisecondsOf([&] {
                auto bytes = Pictures::PictureDecoder::readRegularFile(path, Pictures::PictureDecoder::MaximumFileSize);
                auto options = Pictures::KeptDecodes::keptBox();
                options.checked = true;
                ok = bytes && Pictures::PictureDecoder::decode(*bytes, options) && ok;
            }));
            times["library_tile"].push_back(millisecondsOf([&] { ok = library(*picture, TileWidth, TileHeight) && ok; }));
            forgetAll();
            {
                // The asana base's photo tile waits for the picture while it is fetched.
                auto tile = Pictures::KeptDecodes::awaitShown(path, TileWidth, TileHeight);
                times["first"].push_back(millisecondsOf([&] {
                    ok = checkedAndKept(path) && Pictures::KeptDecodes::toShow(path, TileWidth, TileHeight) && ok;
                }));
            }
            times["library_pick"].push_back(millisecondsOf([&] { ok = library(*picture, PickSide, PickSide) && ok; }));
            auto pick = pickOptions();
            times["pick"].push_back(millisecondsOf([&] { ok = Pictures::PictureDecoder::decodeFile(path, pick) && ok; }));
            // A pick with no freed bitmap's memory to take, as the first of a run has it.
            Pictures::Pixels::releaseRecycled();
            times["library_pick_first"].push_back(millisecondsOf([&] { ok = (PhotoPicture::isPNG(picture->kind) ? library(*picture, PickSide, PickSide) : libraryIntoFreshBitmap(picture->path)) && ok; }));
            times["pick_first"].push_back(millisecondsOf([&] { ok = Pictures::PictureDecoder::decodeFile(path, pick) && ok; }));
            if (!ok) {
                state.SkipWithError(("the picture did not decode: " + path).c_str());
                break;
            }
        }
        // A run's first pick, each in a process of its own.
        static std::string const djpeg = PictureLibraries::djpegPath();
        for (int round = 0; round < rounds && !PhotoPicture::isPNG(picture->kind) && !state.error_occurred(); ++round) {
            double library = -1, pick = -1;
            bool ok = timedProcess({ g_self, "--library-once", path }, &library) >= 0 && library >= 0;
            ok = timedProcess({ g_self, "--pick-once", path }, &pick) >= 0 && pick >= 0 && ok;
            if (!djpeg.empty()) {
                int eighths = Pictures::PictureDecoder::jpegEighths(picture->width, picture->height, pickOptions());
                double whole = timedProcess({ djpeg, "-scale", std::to_string(eighths) + "/8", "-outfile", "/dev/null", path });
                ok = whole >= 0 && ok;
                times["djpeg"].push_back(whole);
            }
            if (!ok) {
                state.SkipWithError(("a pick in a process of its own failed: " + path).c_str());
                break;
            }
            times["library_fresh"].push_back(library);
            times["pick_fresh"].push_back(pick);
        }
    }
    if (state.error_occurred())
        return;
    if (overFileCap) {
        state.counters["over_file_cap"] = 1;
        return;
    }
    for (auto const& [name, values] : times)
        state.counters[name + "_ms"] = median(values);
    state.counters["shown_ratio"] = median(times["shown"]) / median(times["library"]);
    state.counters["checked_ratio"] = median(times["checked"]) / median(times["library_box"]);
    state.counters["first_ratio"] = median(times["first"]) / median(times["library_tile"]);
    state.counters["pick_ratio"] = median(times["pick"]) / median(times["library_pick"]);
    state.counters["pick_first_ratio"] = median(times["pick_first"]) / median(times["library_pick_first"]);
    if (!times["pick_fresh"].empty())
        state.counters["pick_fresh_ratio"] = median(times["pick_fresh"]) / median(times["library_fresh"]);
    if (!times["djpeg"].empty())
        state.counters["pick_djpeg_ratio"] = median(times["pick_fresh"]) / median(times["djpeg"]);
    if (!PhotoPicture::isPNG(picture->kind)) {
        Pictures::PictureDecoder::Options pose;
        pose.maxPixelWidth = PoseWidth;
        pose.maxPixelHeight = PoseHeight;
        state.counters["eighths"] = Pictures::PictureDecoder::jpegEighths(picture->width, picture->height, pose);
    }
    state.counters["bits_a_pixel"] = double(fileSize) * 8 / (double(picture->width) * double(picture->height));
}

void prepare()
{
    char pattern[] = "/tmp/zelvo-bench-floor-XXXXXX";
    char* made = mkdtemp(pattern);
    if (!made)
        fail("no temporary folder");
    g_root = made;
    std::atexit(removeRoot);
    std::set_terminate([] {
        removeRoot();
        std::abort();
    });
    for (int signal : { SIGINT, SIGTERM, SIGHUP, SIGABRT }) {
        std::signal(signal, [](int) {
            removeRoot();
            std::_Exit(1);
        });
    }
    auto kinds = listed("ZELVO_BENCH_KINDS", PhotoPicture::allKinds());
    auto sizes = listed("ZELVO_BENCH_SIZES", BenchMode::isShort() ? std::vector<std::string> { "256x192" }
                                                                   : std::vector<std::string> { "2048x1536", "3840x2400", "6028x3391", "6300x6300" });
    for (auto const& size : sizes) {
        int width = 0, height = 0;
        if (std::sscanf(size.c_str(), "%dx%d", &width, &height) != 2 || width <= 0 || height <= 0)
            fail("a size is WIDTHxHEIGHT");
        for (auto const& kind : kinds) {
            if (std::find(PhotoPicture::allKinds().begin(), PhotoPicture::allKinds().end(), kind) == PhotoPicture::allKinds().end())
                fail("an unknown kind of picture");
            g_pictures.push_back({ kind, width, height, g_root / (kind + "-" + size + (PhotoPicture::isPNG(kind) ? ".png" : ".jpg")) });
        }
    }
    for (auto const& picture : g_pictures) {
        std::string name = "BM_PhotoAgainstItsLibrary/" + picture.kind + "/" + std::to_string(picture.width) + "x" + std::to_string(picture.height);
        benchmark::RegisterBenchmark(name.c_str(), BM_PhotoAgainstItsLibrary, &picture)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
    }
}

}

int main(int argc, char** argv)
{
    // One pick, or libjpeg's one decode, in this process: its time from reading the file to the
    // bitmap made, in milliseconds.
    if (argc == 3 && (std::string(argv[1]) == "--pick-once" || std::string(argv[1]) == "--library-once")) {
        bool pick = std::string(argv[1]) == "--pick-once";
        bool ok = false;
        double spent = millisecondsOf([&] { ok = pick ? bool(Pictures::PictureDecoder::decodeFile(argv[2], pickOptions())) : libraryIntoFreshBitmap(argv[2]); });
        std::printf("%.3f\n", spent);
        return ok ? 0 : 1;
    }
    g_self = fs::read_symlink("/proc/self/exe").string();
    benchmark::Initialize(&argc, argv);
    prepare();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    removeRoot();
    return 0;
}
