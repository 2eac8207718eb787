// The import of shared files as the window sees it.
//
// BM_Import300Photos: a file of 300 own asanas, each with a real 4096 x 4096 PNG photo (a few hundred
// bytes each in the archive), and a program of them. While the import runs, the main thread turns
// the run loop and draws the whole window (1024 x 768, the import's progress over it) as the window
// host does; the longest time between two frames is the window's longest frame during the import.
//
// BM_RefuseFanOutList: a file whose asana list is a binary property list of 6 KB that names one
// array of 1000 references to one 1 KB text 1000 times (a gigabyte once expanded). Wall time from
// the request to the refusal, and the peak resident memory the import adds.
//
// Media lengths are read by the scripted media backend.

#include <BenchMode.h>
#include <ProcessStatus.h>

#include <social/ShareManager.h>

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

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <cstdio>
#include <unistd.h>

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
