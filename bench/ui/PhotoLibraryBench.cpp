// The photo library's guarded decoding: a camera-sized JPEG (4000 x 3000) as a grid thumbnail and
// as a picked picture, and a grid's worth of thumbnails read from a folder.
#include <BenchMode.h>

#include <ui/Painter.h>
#include <ui/PhotoLibrary.h>

#include <foundation/Digest.h>
#include <foundation/FileSystem.h>

#include <benchmark/benchmark.h>

#include <filesystem>

namespace {

Foundation::Data cameraPicture(int width, int height)
{
    auto image = UI::Painter::renderImage({ double(width), double(height) }, 1, [&](UI::Painter& p) {
        // Bands of colour, so the encoder has some detail to keep.
        for (int x = 0; x < width; x += 40)
            p.fillRect({ double(x), 0, 20, double(height) }, UI::Color::rgb((x % 255) / 255.0, 0.4, 0.6));
    });
    return image->encoded("jpeg", 85);
}

Foundation::Data const& picture()
{
    static Foundation::Data const data = cameraPicture(BenchMode::size(4000, 400), BenchMode::size(3000, 300));
    return data;
}

void BM_Thumbnail(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(UI::PhotoLibrary::decodeData(picture(), 150));
}
BENCHMARK(BM_Thumbnail)->Unit(benchmark::kMillisecond);

void BM_PickedPicture(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(UI::PhotoLibrary::decodeData(picture(), 4096));
}
BENCHMARK(BM_PickedPicture)->Unit(benchmark::kMillisecond);

void BM_GridOfTwentyFromFiles(benchmark::State& state)
{
    auto folder = std::filesystem::temp_directory_path() / ("zelvo-bench-photos-" + Foundation::Digest::uuidString());
    std::filesystem::create_directories(folder);
    auto small = cameraPicture(BenchMode::size(1600, 160), BenchMode::size(1200, 120));
    for (int i = 0; i < 20; ++i)
        Foundation::FileSystem::writeFileAtomically((folder / ("p" + std::to_string(i) + ".jpg")).string(), small);
    for (auto _ : state) {
        for (auto const& item : UI::PhotoLibrary::items(folder.string(), true, false))
            benchmark::DoNotOptimize(UI::PhotoLibrary::decodeFile(item.path, 150));
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_GridOfTwentyFromFiles)->Unit(benchmark::kMillisecond);

}
