// What the checks of the one picture decode cost: a camera-sized JPEG (4000 x 3000) read from its
// file through the checked decode (regular file, size cap, format by its bytes, declared pixel count,
// completeness, then libjpeg straight into the bitmap) against the same libjpeg decode of the same
// file with no check at all, and against the pixbuf loader that sniffs the format by itself.
// Then a picture just under the pixel cap (6300 x 6300, PNG and JPEG) made small as it is decoded:
// to the practice photo's size at two pixels a point (1060 x 1400) and to the download check's
// 64 x 64. And the same with pictures of a photograph's detail at the cap, of every kind: their
// download check and their decode into the pose frame's box. Last, a progressive photo at the cap,
// Huffman and arithmetic coded side by side: the download's check of every scan's data, and the
// decode for a view (an eighth of it from its DC scans).
#include <BenchMode.h>
#include <PhotoPicture.h>

#include <pictures/PictureDecoder.h>

#include <foundation/Digest.h>

#include <benchmark/benchmark.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <jpeglib.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <vector>

namespace {

// The picture file, removed when the static holding it is destroyed at exit.
struct PictureFile {
    std::string path = (std::filesystem::temp_directory_path() / ("zelvo-bench-camera-" + Foundation::Digest::uuidString() + ".jpg")).string();
    PictureFile()
    {
        int const width = BenchMode::size(4000, 400), height = BenchMode::size(3000, 300);
        // Bands of colour across and half-transparent bands down over white, so the encoder has
        // some detail to keep.
        std::vector<unsigned char> row(size_t(width) * 3);
        auto fill = [&](int y) {
            for (int x = 0; x < width; ++x) {
                int band = x - x % 40;
                double rgb[3] = { 1, 1, 1 };
                if (x % 40 < 20) {
                    rgb[0] = (band % 255) / 255.0;
                    rgb[1] = 0.4;
                    rgb[2] = 0.6;
                }
                if (y % 30 < 10) {
                    double over[3] = { 0.2, ((y - y % 30) % 255) / 255.0, 0.3 };
                    for (int c = 0; c < 3; ++c)
                        rgb[c] = (rgb[c] + over[c]) / 2;
                }
                for (int c = 0; c < 3; ++c)
                    row[size_t(x) * 3 + size_t(c)] = static_cast<unsigned char>(rgb[c] * 255 + 0.5);
            }
        };
        FILE* file = std::fopen(path.c_str(), "wb");
        jpeg_compress_struct compress;
        jpeg_error_mgr errors;
        compress.err = jpeg_std_error(&errors);
        jpeg_create_compress(&compress);
        jpeg_stdio_dest(&compress, file);
        compress.image_width = JDIMENSION(width);
        compress.image_height = JDIMENSION(height);
        compress.input_components = 3;
        compress.in_color_space = JCS_RGB;
        jpeg_set_defaults(&compress);
        jpeg_set_quality(&compress, 85, TRUE);
        jpeg_start_compress(&compress, TRUE);
        while (compress.next_scanline < compress.image_height) {
            fill(int(compress.next_scanline));
            JSAMPROW rows[] = { row.data() };
            jpeg_write_scanlines(&compress, rows, 1);
        }
        jpeg_finish_compress(&compress);
        jpeg_destroy_compress(&compress);
        std::fclose(file);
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
        auto decoded = Pictures::PictureDecoder::decodeFile(pictureFile());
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
        auto* pixels = Pictures::Pixels::allocate(size_t(stride) * size_t(height));
        while (info.output_scanline < info.output_height) {
            JSAMPROW row = pixels + size_t(info.output_scanline) * size_t(stride);
            jpeg_read_scanlines(&info, &row, 1);
        }
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
        std::fclose(file);
        auto image = Pictures::Pixels::adopt(pixels, width, height, stride);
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


// A flat picture with a few bands, written row by row (a bitmap at the cap is 160 MB).
std::string const& capFile(bool png)
{
    struct CapFiles {
        std::string png = (std::filesystem::temp_directory_path() / ("zelvo-bench-cap-" + Foundation::Digest::uuidString() + ".png")).string();
        std::string jpeg = (std::filesystem::temp_directory_path() / ("zelvo-bench-cap-" + Foundation::Digest::uuidString() + ".jpg")).string();
        CapFiles()
        {
            int const side = BenchMode::size(6300, 630);
            std::vector<unsigned char> row(size_t(side) * 3);
            auto fill = [&](int y) {
                for (int x = 0; x < side; ++x) {
                    bool band = (x / (side / 9)) % 2 == 1 && (y / (side / 7)) % 2 == 0;
                    row[size_t(x) * 3] = band ? 52 : 240;
                    row[size_t(x) * 3 + 1] = band ? 88 : 234;
                    row[size_t(x) * 3 + 2] = band ? 140 : 222;
                }
            };
            FILE* file = std::fopen(png.c_str(), "wb");
            png_structp writer = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
            png_infop info = png_create_info_struct(writer);
            png_init_io(writer, file);
            png_set_IHDR(writer, info, png_uint_32(side), png_uint_32(side), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
            png_write_info(writer, info);
            for (int y = 0; y < side; ++y) {
                fill(y);
                png_write_row(writer, row.data());
            }
            png_write_end(writer, info);
            png_destroy_write_struct(&writer, &info);
            std::fclose(file);

            file = std::fopen(jpeg.c_str(), "wb");
            jpeg_compress_struct compress;
            jpeg_error_mgr errors;
            compress.err = jpeg_std_error(&errors);
            jpeg_create_compress(&compress);
            jpeg_stdio_dest(&compress, file);
            compress.image_width = JDIMENSION(side);
            compress.image_height = JDIMENSION(side);
            compress.input_components = 3;
            compress.in_color_space = JCS_RGB;
            jpeg_set_defaults(&compress);
            jpeg_set_quality(&compress, 85, TRUE);
            jpeg_start_compress(&compress, TRUE);
            while (compress.next_scanline < compress.image_height) {
                fill(int(compress.next_scanline));
                JSAMPROW rows[] = { row.data() };
                jpeg_write_scanlines(&compress, rows, 1);
            }
            jpeg_finish_compress(&compress);
            jpeg_destroy_compress(&compress);
            std::fclose(file);
        }
        ~CapFiles()
        {
            std::error_code ignored;
            std::filesystem::remove(png, ignored);
            std::filesystem::remove(jpeg, ignored);
        }
    };
    static CapFiles const files;
    return png ? files.png : files.jpeg;
}

// Arguments: 1 for the PNG, 0 for the JPEG; the box's width and height.
void BM_ShrinkAtTheCap(benchmark::State& state)
{
    auto const& path = capFile(state.range(0) == 1);
    Pictures::PictureDecoder::Options options;
    options.maxPixelWidth = int(state.range(1));
    options.maxPixelHeight = int(state.range(2));
    for (auto _ : state) {
        auto decoded = Pictures::PictureDecoder::decodeFile(path, options);
        if (!decoded)
            state.SkipWithError("the picture was refused");
        benchmark::DoNotOptimize(decoded);
    }
}
BENCHMARK(BM_ShrinkAtTheCap)->ArgNames({ "png", "w", "h" })->Args({ 1, 1060, 1400 })->Args({ 1, 64, 64 })->Args({ 0, 1060, 1400 })->Args({ 0, 64, 64 })
    ->Unit(benchmark::kMillisecond)->UseRealTime();


// A photo at the cap of each kind, written once, removed at exit.
std::string const& photoFile(std::string const& kind)
{
    struct PhotoFiles {
        std::map<std::string, std::string> paths;
        ~PhotoFiles()
        {
            std::error_code ignored;
            for (auto const& [kind, path] : paths)
                std::filesystem::remove(path, ignored);
        }
    };
    static PhotoFiles files;
    auto& path = files.paths[kind];
    if (path.empty()) {
        path = (std::filesystem::temp_directory_path() / ("zelvo-bench-photo-" + Foundation::Digest::uuidString() + "-" + kind)).string();
        if (!PhotoPicture::write(path, kind, PhotoPicture::Photo(BenchMode::size(6300, 630))))
            path.clear();
    }
    return path;
}

void photoKinds(benchmark::internal::Benchmark* bench)
{
    for (int i = 0; i < int(PhotoPicture::kinds().size()); ++i)
        bench->Arg(i);
}

// The download check of a photo at the cap (the file read, every scan's data or chunk's sum).
void BM_PhotoCheck(benchmark::State& state)
{
    std::string const kind = PhotoPicture::kinds()[size_t(state.range(0))];
    state.SetLabel(kind);
    auto const& path = photoFile(kind);
    for (auto _ : state) {
        auto bytes = Pictures::PictureDecoder::readRegularFile(path, Pictures::PictureDecoder::MaximumFileSize);
        auto problem = bytes ? Pictures::PictureDecoder::check(*bytes) : std::optional(Pictures::PictureDecoder::Error::NotARegularFile);
        if (problem)
            state.SkipWithError(("the photo was refused: " + Pictures::PictureDecoder::describe(*problem)).c_str());
        benchmark::DoNotOptimize(problem);
    }
}
BENCHMARK(BM_PhotoCheck)->Apply(photoKinds)->Unit(benchmark::kMillisecond)->UseRealTime();

// A photo at the cap decoded into the pose frame's 1060 x 1400 pixels.
void BM_PhotoDecodeForPose(benchmark::State& state)
{
    std::string const kind = PhotoPicture::kinds()[size_t(state.range(0))];
    state.SetLabel(kind);
    auto const& path = photoFile(kind);
    Pictures::PictureDecoder::Options options;
    options.maxPixelWidth = 1060;
    options.maxPixelHeight = 1400;
    for (auto _ : state) {
        auto decoded = Pictures::PictureDecoder::decodeFile(path, options);
        if (!decoded)
            state.SkipWithError(("the photo was refused: " + Pictures::PictureDecoder::describe(*decoded.error)).c_str());
        benchmark::DoNotOptimize(decoded);
    }
}
BENCHMARK(BM_PhotoDecodeForPose)->Apply(photoKinds)->Unit(benchmark::kMillisecond)->UseRealTime();
// A progressive photo-like picture (detail everywhere: smooth colour and grain, about a bit and a
// half a pixel), Huffman or arithmetic coded, kept in memory.
Foundation::Data const& progressivePhoto(bool arithmetic)
{
    static std::map<bool, Foundation::Data> made;
    if (auto found = made.find(arithmetic); found != made.end())
        return found->second;
    int const side = BenchMode::size(6300, 630);
    jpeg_compress_struct compress;
    jpeg_error_mgr errors;
    compress.err = jpeg_std_error(&errors);
    jpeg_create_compress(&compress);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&compress, &buffer, &size);
    compress.image_width = JDIMENSION(side);
    compress.image_height = JDIMENSION(side);
    compress.input_components = 3;
    compress.in_color_space = JCS_RGB;
    jpeg_set_defaults(&compress);
    jpeg_set_quality(&compress, 85, TRUE);
    compress.arith_code = arithmetic;
    jpeg_simple_progression(&compress);
    jpeg_start_compress(&compress, TRUE);
    std::vector<unsigned char> row(size_t(side) * 3);
    while (compress.next_scanline < compress.image_height) {
        uint32_t y = compress.next_scanline;
        for (uint32_t x = 0; x < uint32_t(side); ++x) {
            for (uint32_t c = 0; c < 3; ++c) {
                uint32_t h = (x * 73856093u) ^ (y * 19349663u) ^ (c * 83492791u);
                h ^= h >> 13;
                h *= 0x5bd1e995u;
                h ^= h >> 15;
                int smooth = int((x * (c + 1) + y * (3 - c)) / 37 % 160);
                row[size_t(x) * 3 + c] = static_cast<unsigned char>(48 + smooth + int(h % 25));
            }
        }
        JSAMPROW rows[] = { row.data() };
        jpeg_write_scanlines(&compress, rows, 1);
    }
    jpeg_finish_compress(&compress);
    jpeg_destroy_compress(&compress);
    auto& bytes = made[arithmetic];
    bytes.assign(buffer, buffer + size);
    std::free(buffer);
    return bytes;
}

// Arguments: 1 for arithmetic coding, 0 for Huffman.
void BM_CheckProgressiveAtTheCap(benchmark::State& state)
{
    auto const& bytes = progressivePhoto(state.range(0) == 1);
    for (auto _ : state) {
        auto problem = Pictures::PictureDecoder::check(bytes);
        if (problem)
            state.SkipWithError("the picture was refused");
        benchmark::DoNotOptimize(problem);
    }
    state.counters["MB"] = double(bytes.size()) / 1e6;
}
BENCHMARK(BM_CheckProgressiveAtTheCap)->ArgName("arithmetic")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Arguments: 1 for arithmetic coding, 0 for Huffman; the box's side.
void BM_ShowProgressiveAtTheCap(benchmark::State& state)
{
    auto const& bytes = progressivePhoto(state.range(0) == 1);
    Pictures::PictureDecoder::Options options;
    options.maxPixelWidth = options.maxPixelHeight = int(state.range(1));
    for (auto _ : state) {
        auto decoded = Pictures::PictureDecoder::decode(bytes, options);
        if (!decoded)
            state.SkipWithError("the picture was refused");
        benchmark::DoNotOptimize(decoded);
    }
}
BENCHMARK(BM_ShowProgressiveAtTheCap)->ArgNames({ "arithmetic", "box" })->Args({ 0, 64 })->Args({ 1, 64 })->Args({ 0, 1400 })->Args({ 1, 1400 })
    ->Unit(benchmark::kMillisecond)->UseRealTime();

}
