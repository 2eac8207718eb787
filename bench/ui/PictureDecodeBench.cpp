// What the checks of the one picture decode cost: a camera-sized JPEG (4000 x 3000) read from its
// file through the checked decode (regular file, size cap, format by its bytes, declared pixel count,
// completeness, then libjpeg straight into the bitmap) against the same libjpeg decode of the same
// file with no check at all, and against the pixbuf loader that sniffs the format by itself.
#include <BenchMode.h>

#include <ui/Painter.h>
#include <ui/PictureDecoder.h>

#include <foundation/Digest.h>
#include <foundation/FileSystem.h>

#include <benchmark/benchmark.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <jpeglib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

// The picture file, removed when the static holding it is destroyed at exit.
struct PictureFile {
    std::string path = (std::filesystem::temp_directory_path() / ("zelvo-bench-camera-" + Foundation::Digest::uuidString() + ".jpg")).string();
    PictureFile()
    {
        double const width = BenchMode::size(4000, 400), height = BenchMode::size(3000, 300);
        auto image = UI::Painter::renderImage({ width, height }, 1, [&](UI::Painter& p) {
            // Bands of colour, so the encoder has some detail to keep.
            for (int x = 0; x < int(width); x += 40)
                p.fillRect({ double(x), 0, 20, height }, UI::Color::rgb((x % 255) / 255.0, 0.4, 0.6));
            for (int y = 0; y < int(height); y += 30)
                p.fillRect({ 0, double(y), width, 10 }, UI::Color::rgb(0.2, (y % 255) / 255.0, 0.3, 0.5));
        });
        Foundation::FileSystem::writeFileAtomically(path, image->encoded("jpeg", 85));
    }
    ~PictureFile()
    {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
};

std::string const& pictureFile()
{
    static PictureFile const file;
    return file.path;
}

void BM_CheckedDecode(benchmark::State& state)
{
    pictureFile();
    for (auto _ : state) {
        auto decoded = UI::PictureDecoder::decodeFile(pictureFile());
        if (!decoded)
            state.SkipWithError("the picture was refused");
        benchmark::DoNotOptimize(decoded);
    }
}
BENCHMARK(BM_CheckedDecode)->Unit(benchmark::kMillisecond)->UseRealTime();

// The decode pictures had before the checks: libjpeg reading the file as it goes, straight into a
// bitmap of the same kind, trusting everything the file says.
void BM_UncheckedDecode(benchmark::State& state)
{
    pictureFile();
    for (auto _ : state) {
        FILE* file = std::fopen(pictureFile().c_str(), "rb");
        jpeg_decompress_struct info;
        jpeg_error_mgr errors;
        info.err = jpeg_std_error(&errors);
        jpeg_create_decompress(&info);
        jpeg_stdio_src(&info, file);
        jpeg_read_header(&info, TRUE);
        info.out_color_space = JCS_EXT_BGRX;
        jpeg_start_decompress(&info);
        int width = int(info.output_width), height = int(info.output_height);
        int stride = width * 4;
        auto* pixels = UI::Image::allocatePixels(size_t(stride) * size_t(height));
        while (info.output_scanline < info.output_height) {
            JSAMPROW row = pixels + size_t(info.output_scanline) * size_t(stride);
            jpeg_read_scanlines(&info, &row, 1);
        }
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
        std::fclose(file);
        auto image = UI::Image::fromPixels(pixels, width, height, stride, 1);
        benchmark::DoNotOptimize(image);
    }
}
BENCHMARK(BM_UncheckedDecode)->Unit(benchmark::kMillisecond)->UseRealTime();

// The loader any picture went to before: sniffs the format itself and hands back its own buffer.
void BM_PixbufLoaderDecode(benchmark::State& state)
{
    pictureFile();
    for (auto _ : state) {
        GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(pictureFile().c_str(), nullptr);
        benchmark::DoNotOptimize(pixbuf);
        if (pixbuf)
            g_object_unref(pixbuf);
    }
}
BENCHMARK(BM_PixbufLoaderDecode)->Unit(benchmark::kMillisecond)->UseRealTime();

}
