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
//            download, which decodes the file into that box in the same pass that checks it.
// The counters are the medians in milliseconds and the ratios shown / library and checked /
// library at the box. ZELVO_BENCH_ROUNDS sets the rounds (7), ZELVO_BENCH_SIZES the sizes
// ("2048x1536,3840x2400,6028x3391,6300x6300"), ZELVO_BENCH_KINDS the kinds (all), and
// ZELVO_BENCH_TEXTURE the strength of the photo's fine detail (24).
#include <BenchMode.h>
#include <PhotoPicture.h>
#include <PictureLibraries.h>

#include <pictures/KeptDecodes.h>
#include <pictures/PictureDecoder.h>

#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <malloc.h>
#include <map>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

fs::path g_root;

struct Picture {
    std::string kind;
    int width { 0 };
    int height { 0 };
    fs::path path;
};
std::vector<Picture> g_pictures;

constexpr int PoseWidth = 1060;
constexpr int PoseHeight = 1400;

void fail(char const* what)
{
    std::fprintf(stderr, "%s\n", what);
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

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void BM_PhotoAgainstItsLibrary(benchmark::State& state, Picture const* picture)
{
    char const* named = std::getenv("ZELVO_BENCH_ROUNDS");
    int rounds = BenchMode::count(named && std::atoi(named) > 0 ? std::atoi(named) : 7);
    std::map<std::string, std::vector<double>> times;
    int const box = Pictures::KeptDecodes::KeptSide;
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            bool ok = true;
            times["library"].push_back(millisecondsOf([&] { ok = library(*picture, PoseWidth, PoseHeight) && ok; }));
            Pictures::KeptDecodes::forget(picture->path.string());
            Pictures::KeptDecodes::forgetShownPictures();
            times["shown"].push_back(millisecondsOf([&] { ok = Pictures::KeptDecodes::toShow(picture->path.string(), PoseWidth, PoseHeight) && ok; }));
            times["kept"].push_back(millisecondsOf([] { Pictures::KeptDecodes::waitForKeptPictures(); }));
            times["library_box"].push_back(millisecondsOf([&] { ok = library(*picture, box, box) && ok; }));
            times["checked"].push_back(millisecondsOf([&] {
                auto bytes = Pictures::PictureDecoder::readRegularFile(picture->path.string(), Pictures::PictureDecoder::MaximumFileSize);
                auto options = Pictures::KeptDecodes::keptBox();
                options.checked = true;
                ok = bytes && Pictures::PictureDecoder::decode(*bytes, options) && ok;
            }));
            if (!ok) {
                state.SkipWithError(("the picture did not decode: " + picture->path.string()).c_str());
                return;
            }
        }
    }
    Pictures::KeptDecodes::forget(picture->path.string());
    for (auto const& [name, values] : times)
        state.counters[name + "_ms"] = median(values);
    state.counters["shown_ratio"] = median(times["shown"]) / median(times["library"]);
    state.counters["checked_ratio"] = median(times["checked"]) / median(times["library_box"]);
    if (!PhotoPicture::isPNG(picture->kind)) {
        Pictures::PictureDecoder::Options pose;
        pose.maxPixelWidth = PoseWidth;
        pose.maxPixelHeight = PoseHeight;
        state.counters["eighths"] = Pictures::PictureDecoder::jpegEighths(picture->width, picture->height, pose);
    }
    state.counters["bits_a_pixel"] = double(fs::file_size(picture->path)) * 8 / (double(picture->width) * double(picture->height));
}

void prepare()
{
    char pattern[] = "/tmp/zelvo-bench-floor-XXXXXX";
    char* made = mkdtemp(pattern);
    if (!made)
        fail("no temporary folder");
    g_root = made;
    auto kinds = listed("ZELVO_BENCH_KINDS", PhotoPicture::allKinds());
    auto sizes = listed("ZELVO_BENCH_SIZES", BenchMode::isShort() ? std::vector<std::string> { "256x192" }
                                                                   : std::vector<std::string> { "2048x1536", "3840x2400", "6028x3391", "6300x6300" });
    char const* texture = std::getenv("ZELVO_BENCH_TEXTURE");
    double detail = texture && std::atof(texture) > 0 ? std::atof(texture) : 24;
    for (auto const& size : sizes) {
        int width = 0, height = 0;
        if (std::sscanf(size.c_str(), "%dx%d", &width, &height) != 2 || width <= 0 || height <= 0)
            fail("a size is WIDTHxHEIGHT");
        PhotoPicture::Photo photo(width, height, 2, detail);
        auto rows = PhotoPicture::photoRows(photo);
        // Written by child processes side by side.
        std::vector<pid_t> writers;
        for (auto const& kind : kinds) {
            Picture picture { kind, width, height, g_root / (kind + "-" + size + (PhotoPicture::isPNG(kind) ? ".png" : ".jpg")) };
            g_pictures.push_back(picture);
            pid_t writer = fork();
            if (writer == 0)
                _exit(PhotoPicture::write(picture.path, kind, width, height, rows, 90) ? 0 : 1);
            if (writer < 0)
                fail("the pictures could not be written");
            writers.push_back(writer);
        }
        for (pid_t writer : writers) {
            int status = 0;
            if (waitpid(writer, &status, 0) != writer || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
                fail("the pictures could not be written");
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
    benchmark::Initialize(&argc, argv);
    prepare();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    fs::remove_all(g_root, ignored);
    return 0;
}
