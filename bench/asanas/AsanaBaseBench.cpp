// The asana base with the catalogue and 500 own asanas: switching the level (the grouping of a
// level already met, the grid refilled and the first asana shown) and the refresh after an own-asana
// change (every grouping dropped and the current level grouped again, the selection found by
// identifier, the grid refilled). And the own-asana form opened on an asana whose description is
// the 7.5 MB text a 12.7 KB shared file carried, as imports stored it before descriptions were bounded.
#include <BenchMode.h>
#include <ProcessStatus.h>

#include <AsanasManager.h>
#include <OptionsManager.h>
#include <ProgramsManager.h>
#include <Asana.h>
#include <asanas/AsanaBaseController.h>
#include <asanas/OwnAsanaViewController_iPad.h>
#include <data/HXDataBaseManager.h>
#include <render/Renderer.h>
#include <foundation/Digest.h>
#include <foundation/Paths.h>
#include <foundation/RunLoop.h>
#include <foundation/Strings.h>
#include <managers/AsanaInfo.h>
#include <media/ScriptedBackend.h>
#include <ui/Application.h>
#include <ui/Image.h>
#include <ui/NavigationController.h>
#include <ui/Window.h>

#include <support/FreshHome.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

namespace {

int const OwnAsanaCount = BenchMode::size(500, 20);

struct Setup {
    Setup()
    {
        home = TestSupport::makeFreshHome("zelvo-asanas-bench", ZELVO_BENCH_BUNDLE);
        Media::ScriptedBackend::install();
        Foundation::RunLoop::resetMain(std::make_shared<Foundation::VirtualClock>());
        OptionsManager::manager().createProfileWithUserUUID(Foundation::Digest::uuidString(), "Bench", "", "", 1, "30", 70, 170, 1);
        AsanasManager::update();
        auto photo = UI::Image::create(8, 8);
        for (int i = 0; i < OwnAsanaCount; ++i) {
            AsanaInfo info;
            info.sanskritName = "Own " + std::to_string(1000 + i);
            info.name = "Own asana " + std::to_string(i);
            info.levels = { 1 + i % 4 };
            info.positionTypes = { 1 + i % 9 };
            info.photo = photo;
            AsanasManager::manager().addOwnAsanaWithAsanaInfo(info);
        }
        AsanasManager::manager().resetAsanas();
    }
    ~Setup()
    {
        UI::Application::reset();
        ProgramsManager::update();
        AsanasManager::update();
        OptionsManager::update();
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
    }
    std::string home;
};

Setup& setup()
{
    static Setup instance;
    return instance;
}

std::shared_ptr<AsanaBaseController> openBrowser(UI::InterfaceOrientation orientation)
{
    UI::Application::reset(orientation);
    auto browser = std::make_shared<AsanaBaseController>();
    UI::Application::shared().setRootViewController(std::make_shared<UI::NavigationController>(browser));
    UI::Application::shared().window().layoutIfNeeded();
    return browser;
}

void BM_LevelSwitch(benchmark::State& state)
{
    setup();
    auto browser = openBrowser(state.range(0) ? UI::InterfaceOrientation::Portrait : UI::InterfaceOrientation::LandscapeLeft);
    auto& window = UI::Application::shared().window();
    int level = 1;
    for (auto _ : state) {
        level = level % AsanaBaseController::LevelCount + 1;
        browser->didSelectItemAtIndex(browser->segmentedView(), level - 1);
        window.layoutIfNeeded();
    }
    UI::Application::reset();
}
BENCHMARK(BM_LevelSwitch)->Arg(0)->Arg(1)->ArgNames({ "portrait" })->Unit(benchmark::kMicrosecond);

void BM_RefreshAfterOwnAsanaChange(benchmark::State& state)
{
    setup();
    auto browser = openBrowser(UI::InterfaceOrientation::LandscapeLeft);
    browser->didSelectItemAtIndex(browser->segmentedView(), int(state.range(0)) - 1);
    auto& window = UI::Application::shared().window();
    for (auto _ : state) {
        browser->ownAsanaAddedOrUpdatedOrDeleted();
        window.layoutIfNeeded();
    }
    UI::Application::reset();
}
BENCHMARK(BM_RefreshAfterOwnAsanaChange)->Arg(1)->Arg(5)->ArgNames({ "level" })->Unit(benchmark::kMicrosecond);

// The grouping alone: a level's groups made afresh from the stores.
void BM_GroupLevel(benchmark::State& state)
{
    setup();
    auto& manager = AsanasManager::manager();
    for (auto _ : state) {
        manager.resetAsanas();
        benchmark::DoNotOptimize(manager.groupedAsanasWithLevel(int(state.range(0))).size());
    }
}
BENCHMARK(BM_GroupLevel)->Arg(1)->Arg(5)->ArgNames({ "level" })->Unit(benchmark::kMicrosecond);

// Opened in edit mode, laid out and drawn once; the peak memory is the process's high-water mark
// over the run (the other benchmarks of this program hold far less).
void BM_EditFormWithStoredLongDescription(benchmark::State& state)
{
    setup();
    std::string sentence = "Breathe in slowly and lengthen the spine, then breathe out and fold. ";
    std::string description;
    size_t bytes = BenchMode::size<size_t>(7'500'000, 100'000);
    while (description.size() < bytes)
        description += sentence;
    AsanaInfo info;
    info.sanskritName = "Told";
    info.name = "Told at length";
    info.levels = { 1 };
    info.positionTypes = { 1 };
    info.photo = UI::Image::create(8, 8);
    auto asana = AsanasManager::manager().addOwnAsanaWithAsanaInfo(info);
    asana->setInformation(description);
    AsanasManager::manager().dbOwnManager()->saveChanges("a long description");
    for (auto _ : state) {
        UI::Application::reset(UI::InterfaceOrientation::LandscapeLeft);
        auto menu = std::make_shared<UI::ViewController>();
        UI::Application::shared().setRootViewController(menu);
        auto form = OwnAsanaViewController_iPad::create(true, asana);
        auto navigation = std::make_shared<UI::NavigationController>(form);
        navigation->setModalPresentationStyle(UI::ViewController::ModalPresentationStyle::FormSheet);
        menu->presentModalViewController(navigation, false);
        Foundation::RunLoop::main().advance(1);
        auto& window = UI::Application::shared().window();
        window.layoutIfNeeded();
        benchmark::DoNotOptimize(Render::renderView(window));
        state.counters["shown_bytes"] = double(form->descriptionTextView().text().size());
    }
    state.counters["peak_MB"] = double(ProcessStatus::kilobytes("VmHWM:")) / 1024;
    UI::Application::reset();
}
BENCHMARK(BM_EditFormWithStoredLongDescription)->Iterations(BenchMode::count(2))->Unit(benchmark::kMillisecond);

}
