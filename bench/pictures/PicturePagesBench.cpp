// What a decoded picture's pages cost, side by side in one run: a baseline JPEG photograph
// (PhotoPicture.h, quality 90) decoded by libjpeg at its own size, each round one after the other,
//   library   into one row's room, as `djpeg` decodes (the floor);
//   small     into a bitmap of fresh 4 KB pages (MADV_NOHUGEPAGE), as any large block of the heap;
//   huge      into a bitmap of fresh transparent huge pages (2 MB aligned, MADV_HUGEPAGE), as
//             Pixels::allocate maps a bitmap of a megabyte or more when none is kept;
//   recycled  into the memory of the same bitmap freed just before (Pixels::allocate after
//             Pixels::release), as the next bitmap of about that size has it.
// The kinds take turns in an order that moves on every round, so a change in the machine's load
// falls on all. The counters are the medians, the 90th percentiles and the largest times in
// milliseconds, each kind's median over the library's, and the median page faults of each decode.
// ZELVO_BENCH_ROUNDS sets the rounds (15), ZELVO_BENCH_SIZES the sizes ("2048x1536,3840x2400").
#include <BenchMode.h>
#include <Median.h>
#include <PhotoPicture.h>
#include <PictureLibraries.h>

#include <pictures/Pixels.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

long minorFaults()
{
    struct rusage usage { };
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// A block of fresh pages, 2 MB aligned, of huge pages or not.
unsigned char* freshBlock(size_t size, bool huge)
{
    constexpr size_t HugePage = 2 * 1024 * 1024;
    size_t span = size + HugePage;
    void* mapped = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    auto* base = static_cast<unsigned char*>(mapped);
    auto* aligned = reinterpret_cast<unsigned char*>((reinterpret_cast<uintptr_t>(base) + HugePage - 1) & ~uintptr_t(HugePage - 1));
    if (aligned > base)
        munmap(base, size_t(aligned - base));
    munmap(aligned + size, size_t(base + span - (aligned + size)));
    madvise(aligned, size, huge ? MADV_HUGEPAGE : MADV_NOHUGEPAGE);
    return aligned;
}

void BM_PicturePages(benchmark::State& state, int width, int height)
{
    char pattern[] = "/tmp/zelvo-bench-pages-XXXXXX";
    char* made = mkdtemp(pattern);
    if (!made) {
        state.SkipWithError("no temporary folder");
        return;
    }
    fs::path folder = made;
    fs::path path = folder / "photo.jpg";
    bool written = PhotoPicture::write(path, "jpeg", width, height, PhotoPicture::photoRows(PhotoPicture::Photo(width, height, 2, 24)), 90);
    auto bytes = PictureLibraries::readAll(path);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    if (!written || bytes.empty()) {
        state.SkipWithError("the photo could not be written");
        return;
    }
    char const* named = std::getenv("ZELVO_BENCH_ROUNDS");
    int rounds = BenchMode::count(named && std::atoi(named) > 0 ? std::atoi(named) : 15);
    size_t stride = size_t(width) * 4, size = stride * size_t(height);
    size_t mapped = (size + (2u << 20) - 1) / (2u << 20) * (2u << 20);
    std::array<std::string, 4> const kinds { "library", "small", "huge", "recycled" };
    std::map<std::string, std::vector<double>> times, faults;
    bool ok = true;
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            for (size_t turn = 0; turn < kinds.size(); ++turn) {
                auto const& kind = kinds[(turn + size_t(round)) % kinds.size()];
                unsigned char* bitmap = nullptr;
                if (kind == "recycled") {
                    // The same size freed just before, as the bitmap before it was.
                    Pictures::Pixels::releaseRecycled();
                    auto* before = Pictures::Pixels::allocate(size);
                    if (before)
                        std::memset(before, 0, size);
                    Pictures::Pixels::release(before);
                }
                long faulted = minorFaults();
                auto start = std::chrono::steady_clock::now();
                if (kind == "small" || kind == "huge")
                    bitmap = freshBlock(mapped, kind == "huge");
                else if (kind == "recycled")
                    bitmap = Pictures::Pixels::allocate(size);
                ok = (kind == "library" || bitmap) && PictureLibraries::libraryJpeg(bytes, 8, bitmap, stride) && ok;
                times[kind].push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
                faults[kind].push_back(double(minorFaults() - faulted));
                if (kind == "recycled")
                    Pictures::Pixels::release(bitmap);
                else if (bitmap)
                    munmap(bitmap, mapped);
                Pictures::Pixels::releaseRecycled();
            }
        }
    }
    if (!ok) {
        state.SkipWithError("a decode failed");
        return;
    }
    double library = median(times["library"]);
    for (auto& [kind, values] : times) {
        std::sort(values.begin(), values.end());
        state.counters[kind + "_ms"] = median(values);
        state.counters[kind + "_p90_ms"] = values[std::min(values.size() - 1, values.size() * 9 / 10)];
        state.counters[kind + "_max_ms"] = values.back();
        state.counters[kind + "_faults"] = median(faults[kind]);
        if (kind != "library" && library > 0)
            state.counters[kind + "_ratio"] = median(values) / library;
    }
}

}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    char const* named = std::getenv("ZELVO_BENCH_SIZES");
    std::string sizes = named && *named ? named : BenchMode::isShort() ? "256x192" : "2048x1536,3840x2400";
    for (size_t start = 0; start < sizes.size();) {
        size_t comma = std::min(sizes.find(',', start), sizes.size());
        int width = 0, height = 0;
        if (std::sscanf(sizes.substr(start, comma - start).c_str(), "%dx%d", &width, &height) != 2 || width <= 0 || height <= 0) {
            std::fprintf(stderr, "a size is WIDTHxHEIGHT\n");
            return 1;
        }
        std::string name = "BM_PicturePages/" + std::to_string(width) + "x" + std::to_string(height);
        benchmark::RegisterBenchmark(name.c_str(), BM_PicturePages, width, height)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
        start = comma + 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
