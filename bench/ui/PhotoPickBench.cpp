// A photograph picked from the photo library for the editing step, as a user meets it: the tap on
// its tile to the picture drawn on the editing screen (the window's views drawn whole, as a frame
// draws them), with no freed bitmap's memory kept from a pick before (as a pick more than two
// seconds after the last has it), beside `djpeg` of the same file at the same scale (when
// installed), timed as a whole process, in turn in the same run. Beside them, what drawing the
// editing screen costs the window's thread with the copy for the screen the decode made, and with
// the picture scaled down there instead, as before that copy; and the pick's decode on its own and
// with that copy made after it, on the worker.
// With a display (DISPLAY set, and a window opened on it), the editing screen is in a window and the
// tap is timed to the first frame shown after the picture came, as the user sees it (in_a_window).
// ZELVO_BENCH_ROUNDS sets the rounds (7), ZELVO_BENCH_SIZES the sizes ("3840x2400,4096x2304").
#include <BenchMode.h>
#include <Median.h>
#include <PhotoPicture.h>
#include <PictureLibraries.h>

#include <pictures/Pixels.h>
#include <render/WindowHost.h>
#include <ui/Application.h>
#include <ui/ImageCropView.h>
#include <ui/ImagePickerController.h>
#include <ui/Painter.h>
#include <ui/PhotoLibrary.h>
#include <ui/Window.h>

#include <foundation/Digest.h>
#include <foundation/Paths.h>
#include <foundation/RunLoop.h>
#include <foundation/Settings.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

double threadMilliseconds()
{
    timespec now {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000 + double(now.tv_nsec) / 1e6;
}

// `djpeg` of the file at its own size into nothing, as a whole process: its wall time, or a
// negative one when it failed.
double djpegOf(std::string const& djpeg, std::string const& path)
{
    std::vector<std::string> arguments { djpeg, "-outfile", "/dev/null", path };
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    auto start = Clock::now();
    if (::posix_spawn(&child, djpeg.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return millisecondsSince(start);
}

struct Library {
    fs::path root;
    Library()
    {
        root = fs::temp_directory_path() / ("zelvo-bench-pick-" + Foundation::Digest::uuidString());
        fs::create_directories(root / "Pictures");
        Foundation::Paths::setHome((root / "home").string());
        Foundation::Settings::setOverride(UI::PhotoLibrary::PathSetting, (root / "Pictures").string());
    }
    ~Library()
    {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

void BM_PickToPictureDrawn(benchmark::State& state, int width, int height)
{
    Library library;
    auto path = (library.root / "Pictures" / "photo.jpg").string();
    if (!PhotoPicture::write(path, "jpeg", width, height, PhotoPicture::photoRows(PhotoPicture::Photo(width, height, 2, 24)), 90)) {
        state.SkipWithError("the photo could not be written");
        return;
    }
    Foundation::RunLoop::resetMain();
    UI::Application::reset();
    auto picker = std::make_shared<UI::ImagePickerController>();
    picker->setAllowsEditing(true);
    UI::Application::shared().setRootViewController(picker);
    auto& loop = Foundation::RunLoop::main();
    auto& window = UI::Application::shared().window();
    std::unique_ptr<Render::WindowHost> host;
    if (char const* display = std::getenv("DISPLAY"); display && *display) {
        host = std::make_unique<Render::WindowHost>();
        // No window to be had: timed without one, as the counter says.
        if (host->open("Pick"))
            host->redraw();
        else
            host.reset();
    }
    bool const windowed = host != nullptr;
    auto drawWindow = [&] {
        auto frame = UI::Painter::renderImage(window.bounds().size, 1, [&](UI::Painter& painter) { window.drawHierarchy(painter); });
        benchmark::DoNotOptimize(frame);
    };
    char const* named = std::getenv("ZELVO_BENCH_ROUNDS");
    int rounds = BenchMode::count(named && std::atoi(named) > 0 ? std::atoi(named) : 7);
    static std::string const djpeg = PictureLibraries::djpegPath();
    std::vector<double> drawn, djpegs, withCopy, scaledThere, decoded, decodedWithCopy;
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            if (!djpeg.empty()) {
                double whole = djpegOf(djpeg, path);
                if (whole < 0) {
                    state.SkipWithError("djpeg failed");
                    break;
                }
                djpegs.push_back(whole);
            }
            Pictures::Pixels::releaseRecycled();
            auto start = Clock::now();
            picker->pickLibraryItem(0);
            if (host) {
                // The picture is drawn in the first frame shown in or after the turn that took it.
                for (bool taken = false;;) {
                    auto frames = host->framesShown();
                    host->step(0.001);
                    taken = taken || !picker->isPicking();
                    if (taken && host->framesShown() != frames)
                        break;
                }
            } else {
                while (picker->isPicking())
                    loop.runOnce(0.001);
                drawWindow();
            }
            drawn.push_back(millisecondsSince(start));
            auto* crop = picker->cropView();
            if (!crop || !crop->image()) {
                state.SkipWithError("the picture was not shown");
                break;
            }
            auto image = crop->image();
            auto shown = crop->shownImage();
            crop->setImage(image, shown);
            start = Clock::now();
            drawWindow();
            withCopy.push_back(millisecondsSince(start));
            crop->setImage(image);
            start = Clock::now();
            drawWindow();
            scaledThere.push_back(millisecondsSince(start));
            auto box = crop->shownPixelBox();
            picker->cancelEditing();
            loop.runOnce(0);
            // The decode on its own, and with the copy for the screen made after it, in this
            // thread's processor time (the machine's other work left out).
            Pictures::Pixels::releaseRecycled();
            double spent = threadMilliseconds();
            benchmark::DoNotOptimize(UI::PhotoLibrary::decodeFile(path, UI::ImagePickerController::MaximumPictureSide));
            decoded.push_back(threadMilliseconds() - spent);
            Pictures::Pixels::releaseRecycled();
            spent = threadMilliseconds();
            benchmark::DoNotOptimize(UI::PhotoLibrary::decodeFile(path, UI::ImagePickerController::MaximumPictureSide, int(box.width), int(box.height)));
            decodedWithCopy.push_back(threadMilliseconds() - spent);
        }
    }
    picker.reset();
    host.reset();
    UI::Application::reset();
    state.counters["in_a_window"] = windowed ? 1 : 0;
    if (state.error_occurred() || drawn.empty())
        return;
    state.counters["drawn_ms"] = median(drawn);
    state.counters["draw_with_copy_ms"] = median(withCopy);
    state.counters["draw_scaling_there_ms"] = median(scaledThere);
    state.counters["decode_cpu_ms"] = median(decoded);
    state.counters["decode_with_copy_cpu_ms"] = median(decodedWithCopy);
    if (!djpegs.empty()) {
        state.counters["djpeg_ms"] = median(djpegs);
        state.counters["drawn_djpeg_ratio"] = median(drawn) / median(djpegs);
    }
}

void registerSizes()
{
    char const* named = std::getenv("ZELVO_BENCH_SIZES");
    std::string list = named && *named ? named : (BenchMode::isShort() ? "256x160" : "3840x2400,4096x2304");
    for (size_t start = 0; start <= list.size();) {
        size_t comma = std::min(list.find(',', start), list.size());
        int width = 0, height = 0;
        if (std::sscanf(list.substr(start, comma - start).c_str(), "%dx%d", &width, &height) == 2 && width > 0 && height > 0) {
            std::string name = "BM_PickToPictureDrawn/" + std::to_string(width) + "x" + std::to_string(height);
            benchmark::RegisterBenchmark(name.c_str(), [width, height](benchmark::State& state) { BM_PickToPictureDrawn(state, width, height); })
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
        start = comma + 1;
    }
}

}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    registerSizes();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
