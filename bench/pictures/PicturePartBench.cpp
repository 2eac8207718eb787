// What the part in sight of a photo larger than the window costs, side by side in one run: a
// photograph (PhotoPicture.h) of 4096 x 4096 pixels as a baseline JPEG, a progressive JPEG and a
// PNG, each round one after the other,
//   part      PictureDecoder's decode of the part a web view asks for (1624 x 1268 pixels, the sight
//             of a 600 x 500 point view and half a 1024 x 768 window each way) at its own pixels, and
//             at 0.965 of them (a desktop scale below one);
//   library   the library's own decode of the whole file at its own size, every row into one row's
//             room (`djpeg`, libpng's reading of every row): what the picture would cost at the
//             pixels it is drawn at without the part.
// Rounds take turns in an order that moves on every round. The counters are the medians in
// milliseconds and each part's median over the library's. ZELVO_BENCH_ROUNDS sets the rounds (9).
#include <BenchMode.h>
#include <Median.h>
#include <PhotoPicture.h>
#include <PictureLibraries.h>

#include <pictures/PictureDecoder.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

void BM_PartInSight(benchmark::State& state, std::string const& kind)
{
    int const side = BenchMode::size(4096, 512);
    fs::path folder = fs::temp_directory_path() / ("zelvo-part-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    fs::path file = folder / ("photo." + kind);
    PhotoPicture::Photo photo(side);
    if (!PhotoPicture::write(file, kind, side, side, PhotoPicture::photoRows(photo), 90)) {
        state.SkipWithError("the photo could not be written");
        return;
    }
    bool png = PhotoPicture::isPNG(kind);
    auto bytes = PictureLibraries::readAll(file);
    auto part = [&](double share) {
        Pictures::PictureDecoder::Options options;
        options.upright = true;
        options.region = { side / 4, side / 4, std::min(1624, side / 2), std::min(1268, side / 2) };
        options.maxPixelWidth = int(std::ceil(options.region.width * share));
        options.maxPixelHeight = int(std::ceil(options.region.height * share));
        return bool(Pictures::PictureDecoder::decode(bytes.data(), bytes.size(), options));
    };
    std::vector<std::function<bool()>> ways = {
        [&] { return part(1); },
        [&] { return part(0.965); },
        [&] { return PictureLibraries::library(file, png, side, side, side, side); },
    };
    int rounds = BenchMode::count(std::getenv("ZELVO_BENCH_ROUNDS") ? std::atoi(std::getenv("ZELVO_BENCH_ROUNDS")) : 9);
    std::vector<std::vector<double>> times(ways.size());
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            for (size_t i = 0; i < ways.size(); ++i) {
                size_t way = (i + size_t(round)) % ways.size();
                double start = nowMs();
                if (!ways[way]()) {
                    state.SkipWithError("a decode failed");
                    return;
                }
                times[way].push_back(nowMs() - start);
            }
        }
    }
    double library = median(times[2]);
    state.counters["part_ms"] = median(times[0]);
    state.counters["part0965_ms"] = median(times[1]);
    state.counters["library_ms"] = library;
    state.counters["part_over_library"] = library > 0 ? median(times[0]) / library : 0;
    state.counters["part0965_over_library"] = library > 0 ? median(times[1]) / library : 0;
    fs::remove_all(folder);
}

}

BENCHMARK_CAPTURE(BM_PartInSight, jpeg, std::string("jpeg"))->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PartInSight, jpegp, std::string("jpegp"))->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PartInSight, png, std::string("png"))->Iterations(1)->Unit(benchmark::kMillisecond);
