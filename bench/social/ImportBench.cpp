// The import of shared files as the window sees it.
//
// BM_Import300Photos: a file of 300 own asanas, each with a real 4096 x 4096 PNG photo (a few hundred
// bytes each in the archive), and a program of them. While the import runs, the main thread turns
// the run loop and draws the whole window (1024 x 768, the import's progress over it) as the window
// host does; the longest time between two frames is the window's longest frame during the import.
//
// BM_ImportPhotoKindsSideBySide: a file of 30 own asanas, each with a 4096 x 4096 photo, imported
// as a baseline JPEG (what a phone writes) and as a progressive CMYK JPEG (what a print workflow
// saves), alternated round by round. Each import runs in a child process of its own (so that no
// import inherits the heap another one grew); its wall time and its peak resident memory are taken,
// and every asana must have come with its photo.
//
// BM_RefuseFanOutList: a file whose asana list is a binary property list of 6 KB that names one
// array of 1000 references to one 1 KB text 1000 times (a gigabyte once expanded). Wall time from
// the request to the refusal, and the peak resident memory the import adds.
//
// Media lengths are read by the scripted media backend.

#include <BenchMode.h>
#include <ProcessStatus.h>

#include <social/ShareManager.h>

#include <Asana.h>
#include <AsanasManager.h>
#include <OptionsManager.h>
#include <ProgramsManager.h>

#include <archive/ZipWriter.h>
#include <foundation/Digest.h>
#include <foundation/FileSystem.h>
#include <foundation/Log.h>
#include <foundation/Paths.h>
#include <foundation/Plist.h>
#include <foundation/RunLoop.h>
#include <foundation/Strings.h>
#include <media/ScriptedBackend.h>
#include <render/Renderer.h>
#include <ui/Application.h>
#include <ui/Image.h>
#include <ui/Label.h>
#include <ui/Painter.h>
#include <ui/ViewController.h>
#include <ui/Window.h>

#include <support/FanOutList.h>
#include <benchmark/benchmark.h>

#include <jpeglib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <cstdio>
#include <cmath>
#include <map>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <Median.h>

namespace {

using Foundation::Dictionary;
using Foundation::FileSystem;
using Foundation::Paths;
using Foundation::Value;
using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::string login(std::string const& name)
{
    auto uuid = Foundation::Digest::uuidString();
    OptionsManager::manager().createProfileWithUserUUID(uuid, name, "", "", 0, "", 0, 0, 1);
    AsanasManager::update();
    ProgramsManager::update();
    return uuid;
}

void dropUser()
{
    OptionsManager::manager().deleteCurrentProfile();
    AsanasManager::update();
    ProgramsManager::update();
}

std::string fanOutList() { return TestSupport::fanOutBinaryList(1000, 1000, 1024); }

Foundation::Data bytes(std::string const& text) { return Foundation::Data(text.begin(), text.end()); }

struct Setup {
    Setup()
    {
        home = (std::filesystem::temp_directory_path() / ("zelvo-import-bench-" + std::to_string(::getpid()))).string();
        std::filesystem::create_directories(home);
        Paths::setHome(home);
        char const* bundle = std::getenv("ZELVO_BUNDLE");
        Paths::setBundle(bundle ? bundle : ZELVO_BENCH_BUNDLE);
        Foundation::Strings::setPreferredLanguages({ "en" });
        Foundation::Log::setSink([](std::string_view) { });
        Media::ScriptedBackend::install();
        UI::Application::reset(UI::InterfaceOrientation::LandscapeLeft);
        // Something to draw under the progress: a screen of labels.
        auto screen = std::make_shared<UI::ViewController>();
        for (int i = 0; i < 20; ++i) {
            auto label = std::make_shared<UI::Label>(UI::Rect { 20, 20.0 + 34 * i, 700, 30 });
            label->setText("Row " + std::to_string(i) + " of a screen the window keeps drawing");
            screen->view()->addSubview(label);
        }
        UI::Application::shared().setRootViewController(screen);

        // One photo, a flat 4096 x 4096 picture as a PNG, under every asana's name.
        // ZELVO_BENCH_PHOTO_SIDE makes the photos smaller, to look at the store step alone.
        double side = std::getenv("ZELVO_BENCH_PHOTO_SIDE") ? std::atof(std::getenv("ZELVO_BENCH_PHOTO_SIDE")) : BenchMode::size(4096.0, 256.0);
        auto picture = UI::Painter::renderImage({ side, side }, 1,
            [side](UI::Painter& painter) { painter.fillRect({ 0, 0, side, side }, UI::Color::rgb255(120, 60, 140)); });
        auto png = picture->encoded("png", 0);
        photos = Paths::join(home, "Photos.qjw");
        auto archive = Archive::ZipWriter::create(photos);
        Foundation::Array records, poses;
        int count = std::getenv("ZELVO_BENCH_PHOTO_COUNT") ? std::atoi(std::getenv("ZELVO_BENCH_PHOTO_COUNT")) : BenchMode::size(300, 10);
        for (int i = 0; i < count; ++i) {
            auto identifier = Foundation::Digest::uuidString();
            archive->addData("photo_" + identifier + ".jpg", png);
            records.emplace_back(Dictionary { { ShareManagerAsanaIdentifierKey, identifier }, { ShareManagerAsanaNameKey, "Pose " + std::to_string(i) },
                { ShareManagerAsanaLevelKey, 1 }, { ShareManagerAsanaPositionTypeKey, 1 } });
            poses.emplace_back(Dictionary { { ShareManagerPoseAsanaIdentifierKey, identifier }, { ShareManagerPoseDurationKey, 30 } });
        }
        Dictionary program { { ShareManagerProgramIdentifierKey, Foundation::Digest::uuidString() }, { ShareManagerProgramNameKey, "Three hundred" },
            { ShareManagerProgramPosesKey, std::move(poses) } };
        archive->addData("program.qjwp", bytes(Foundation::Plist::toXML(Value(std::move(program)))));
        archive->addData("asanas.qjwa", bytes(Foundation::Plist::toXML(Value(std::move(records)))));
        archive->finish();

        fanOut = Paths::join(home, "FanOut.qjw");
        auto bomb = Archive::ZipWriter::create(fanOut);
        bomb->addData("asanas.qjwa", bytes(fanOutList()));
        bomb->finish();
    }
    ~Setup()
    {
        Paths::setHome({});
        std::filesystem::remove_all(home);
    }

    std::string home;
    std::string photos;
    std::string fanOut;
};

Setup& setup()
{
    static Setup s_setup;
    return s_setup;
}

void BM_Import300Photos(benchmark::State& state)
{
    auto& s = setup();
    auto& loop = Foundation::RunLoop::main();
    auto& window = UI::Application::shared().window();
    double longest = 0, total = 0;
    size_t frames = 0, over50 = 0;
    std::vector<double> times;
    double growth = 0;
    for (auto _ : state) {
        login("Receiver");
        long before = ProcessStatus::kilobytes("VmRSS:");
        std::ofstream("/proc/self/clear_refs") << "5";
        auto start = Clock::now();
        ShareManager::addContentFromArchiveWithPath(s.photos, false);
        auto previous = Clock::now();
        while (ShareManager::isImporting()) {
            loop.runOnce(0.004);
            Render::renderView(window);
            auto now = Clock::now();
            double frame = std::chrono::duration<double>(now - previous).count();
            longest = std::max(longest, frame);
            over50 += frame > 0.05;
            times.push_back(frame);
            if (std::getenv("ZELVO_BENCH_FRAMES") && frame > 0.05)
                std::fprintf(stderr, "frame of %.0f ms at %.1f s\n", 1000 * frame, seconds(start));
            previous = now;
            ++frames;
        }
        double elapsed = seconds(start);
        total += elapsed;
        state.SetIterationTime(elapsed);
        growth = std::max(growth, double(ProcessStatus::kilobytes("VmHWM:") - before) / 1024.0);
        if (ProgramsManager::manager().myPrograms().size() != 1 || !UI::Application::shared().visibleAlerts().empty())
            state.SkipWithError("import failed");
        dropUser();
    }
    state.counters["import_s"] = total / double(state.iterations());
    state.counters["longest_frame_ms"] = 1000 * longest;
    state.counters["frames"] = double(frames) / double(state.iterations());
    state.counters["frames_over_50ms"] = double(over50) / double(state.iterations());
    std::sort(times.begin(), times.end());
    state.counters["median_frame_ms"] = times.empty() ? 0 : 1000 * times[times.size() / 2];
    state.counters["file_KB"] = double(FileSystem::fileSize(s.photos).value_or(0)) / 1024;
    state.counters["peak_growth_MB"] = growth;
}
BENCHMARK(BM_Import300Photos)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(BenchMode::count(2));

// A figure of thick limbs on a light ground, written by libjpeg at 4096 x 4096 in a child process
// (a progressive JPEG's writer holds every coefficient of it).
bool writePhoto(std::string const& path, int side, bool inks)
{
    pid_t writer = fork();
    if (writer == 0) {
        FILE* file = std::fopen(path.c_str(), "wb");
        if (!file)
            _exit(1);
        jpeg_compress_struct info;
        jpeg_error_mgr errors;
        info.err = jpeg_std_error(&errors);
        jpeg_create_compress(&info);
        jpeg_stdio_dest(&info, file);
        info.image_width = JDIMENSION(side);
        info.image_height = JDIMENSION(side);
        info.input_components = inks ? 4 : 3;
        info.in_color_space = inks ? JCS_CMYK : JCS_RGB;
        jpeg_set_defaults(&info);
        jpeg_set_quality(&info, 85, TRUE);
        if (inks)
            jpeg_simple_progression(&info);
        jpeg_start_compress(&info, TRUE);
        std::vector<unsigned char> row(size_t(side) * 4);
        while (info.next_scanline < info.image_height) {
            double y = info.next_scanline;
            for (int x = 0; x < side; ++x) {
                double dx = x - side / 2.0, dy = y - side * 0.4;
                bool figure = std::hypot(dx, dy) < side * 0.1 || (std::abs(dx) < side * 0.04 && y > side * 0.4 && y < side * 0.85);
                unsigned char rgb[3] = { static_cast<unsigned char>(figure ? 52 : 240), static_cast<unsigned char>(figure ? 88 : 234),
                    static_cast<unsigned char>(figure ? 140 : 222) };
                for (int c = 0; c < 3; ++c)
                    row[size_t(x) * size_t(info.input_components) + size_t(c)] = rgb[c];
                // Inverted inks, as Adobe's marker says: no black ink.
                if (inks)
                    row[size_t(x) * 4 + 3] = 255;
            }
            JSAMPROW rows[] = { row.data() };
            jpeg_write_scanlines(&info, rows, 1);
        }
        jpeg_finish_compress(&info);
        jpeg_destroy_compress(&info);
        _exit(std::fclose(file) == 0 ? 0 : 1);
    }
    int status = 0;
    return writer > 0 && waitpid(writer, &status, 0) == writer && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A shared file of `count` own asanas, each with the photo in `photo`, and a program of them.
std::string photosFile(std::string const& name, std::string const& photo, int count)
{
    auto path = Paths::join(setup().home, name);
    auto archive = Archive::ZipWriter::create(path);
    auto picture = FileSystem::readFile(photo).value_or(Foundation::Data {});
    Foundation::Array records, poses;
    for (int i = 0; i < count; ++i) {
        auto identifier = Foundation::Digest::uuidString();
        archive->addData("photo_" + identifier + ".jpg", picture);
        records.emplace_back(Dictionary { { ShareManagerAsanaIdentifierKey, identifier }, { ShareManagerAsanaNameKey, "Pose " + std::to_string(i) },
            { ShareManagerAsanaLevelKey, 1 }, { ShareManagerAsanaPositionTypeKey, 1 } });
        poses.emplace_back(Dictionary { { ShareManagerPoseAsanaIdentifierKey, identifier }, { ShareManagerPoseDurationKey, 30 } });
    }
    Dictionary program { { ShareManagerProgramIdentifierKey, Foundation::Digest::uuidString() }, { ShareManagerProgramNameKey, name },
        { ShareManagerProgramPosesKey, std::move(poses) } };
    archive->addData("program.qjwp", bytes(Foundation::Plist::toXML(Value(std::move(program)))));
    archive->addData("asanas.qjwa", bytes(Foundation::Plist::toXML(Value(std::move(records)))));
    archive->finish();
    return path;
}

struct ImportRun {
    double seconds { 0 };
    double megabytes { 0 };
    bool ok { false };
};

// One import in a child process: its time, written back through a pipe, and its peak memory.
ImportRun importInChild(std::string const& file, int count)
{
    int channel[2];
    if (pipe(channel) != 0)
        return {};
    pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        login("Receiver");
        auto start = Clock::now();
        ShareManager::addContentFromArchiveWithPath(file, false);
        Foundation::RunLoop::main().runUntil([] { return !ShareManager::isImporting(); }, 600);
        double elapsed = seconds(start);
        // Every asana stored with its photo.
        int photos = 0;
        for (auto const& asana : AsanasManager::manager().asanas()) {
            if (asana->isOwnAsana() && asana->photoPath() && FileSystem::isFile(*asana->photoPath()))
                ++photos;
        }
        bool ok = photos == count && ProgramsManager::manager().myPrograms().size() == 1 && UI::Application::shared().visibleAlerts().empty();
        dropUser();
        double result = ok ? elapsed : -1;
        ssize_t written = write(channel[1], &result, sizeof result);
        _exit(written == sizeof result ? 0 : 1);
    }
    close(channel[1]);
    double elapsed = -1;
    ssize_t got = read(channel[0], &elapsed, sizeof elapsed);
    close(channel[0]);
    int status = 0;
    struct rusage usage { };
    if (child < 0 || wait4(child, &status, 0, &usage) != child || got != sizeof elapsed || elapsed < 0)
        return {};
    return { elapsed, double(usage.ru_maxrss) / 1024, true };
}

void BM_ImportPhotoKindsSideBySide(benchmark::State& state)
{
    auto& s = setup();
    int const side = BenchMode::size(4096, 512), count = BenchMode::size(30, 3);
    std::map<std::string, std::string> files;
    for (auto const& [kind, inks] : { std::pair { "baseline", false }, std::pair { "cmyk", true } }) {
        auto photo = Paths::join(s.home, std::string(kind) + ".jpg");
        if (!writePhoto(photo, side, inks)) {
            state.SkipWithError("the photo could not be written");
            return;
        }
        state.counters[std::string(kind) + "_photo_KB"] = double(FileSystem::fileSize(photo).value_or(0)) / 1024;
        files[kind] = photosFile(std::string(kind) + ".qjw", photo, count);
    }
    std::map<std::string, std::vector<double>> times, peaks;
    int rounds = BenchMode::count(3);
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            for (auto const& [kind, file] : files) {
                auto run = importInChild(file, count);
                if (!run.ok) {
                    state.SkipWithError(("the import of " + kind + " photos failed").c_str());
                    return;
                }
                times[kind].push_back(run.seconds);
                peaks[kind].push_back(run.megabytes);
            }
        }
    }
    for (auto const& [kind, file] : files) {
        state.counters[kind + "_s"] = median(times[kind]);
        state.counters[kind + "_MB"] = median(peaks[kind]);
    }
    state.counters["cmyk_time_ratio"] = median(times["cmyk"]) / median(times["baseline"]);
    state.counters["cmyk_memory_ratio"] = median(peaks["cmyk"]) / median(peaks["baseline"]);
}
BENCHMARK(BM_ImportPhotoKindsSideBySide)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_RefuseFanOutList(benchmark::State& state)
{
    auto& s = setup();
    double growth = 0, total = 0;
    for (auto _ : state) {
        login("Receiver");
        long before = ProcessStatus::kilobytes("VmRSS:");
        // Resets the peak so that VmHWM tells the import's own peak.
        std::ofstream("/proc/self/clear_refs") << "5";
        auto start = Clock::now();
        ShareManager::addContentFromArchiveWithPath(s.fanOut, false);
        Foundation::RunLoop::main().runUntil([] { return !ShareManager::isImporting(); }, 60);
        double elapsed = seconds(start);
        total += elapsed;
        state.SetIterationTime(elapsed);
        growth = std::max(growth, double(ProcessStatus::kilobytes("VmHWM:") - before) / 1024.0);
        auto const& alerts = UI::Application::shared().visibleAlerts();
        if (alerts.size() != 1 || alerts.front()->title() != Foundation::Strings::localized("SharedFileTooLargeAlert"))
            state.SkipWithError("the file was not refused as too large");
        for (auto const& alert : UI::Application::shared().visibleAlerts())
            alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex(), false);
        dropUser();
    }
    state.counters["refusal_ms"] = 1000 * total / double(state.iterations());
    state.counters["peak_growth_MB"] = growth;
    state.counters["file_KB"] = double(FileSystem::fileSize(s.fanOut).value_or(0)) / 1024;
}
BENCHMARK(BM_RefuseFanOutList)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(BenchMode::count(5));

}

BENCHMARK_MAIN();
