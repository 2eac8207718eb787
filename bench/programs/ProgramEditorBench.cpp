// The program editor on a program of 200 steps: opening it (the steps loaded from the store and the
// step list filled) and saving it with Done; and the frames of the step list while it scrolls.
#include <AsanasManager.h>
#include <EditItem.h>
#include <OptionsManager.h>
#include <Program.h>
#include <ProgramsManager.h>
#include <foundation/Digest.h>
#include <foundation/Paths.h>
#include <foundation/RunLoop.h>
#include <foundation/Strings.h>
#include <media/ScriptedBackend.h>
#include <programs/EditProgramController.h>
#include <programs/EditStepRules.h>
#include <render/Renderer.h>
#include <ui/Application.h>
#include <ui/Image.h>
#include <ui/NavigationController.h>
#include <ui/Window.h>

#include <support/FreshHome.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

namespace {

// Also the count that the opening benchmark checks for, so a program saved with fewer steps stops
// that run with an error instead of giving a flattering time.
constexpr int StepCount = 200;

// One temporary home with one user and one program of 200 steps for the whole run.
struct Setup {
    Setup()
    {
        home = TestSupport::makeFreshHome("zelvo-programs-bench", ZELVO_BENCH_BUNDLE);
        Media::ScriptedBackend::install();
        Foundation::RunLoop::resetMain(std::make_shared<Foundation::VirtualClock>());
        OptionsManager::manager().createProfileWithUserUUID(Foundation::Digest::uuidString(), "Bench", "", "", 1, "30", 70, 170, 1);
        auto asanas = AsanasManager::manager().asanas();
        std::vector<EditItem> items;
        // The asanas are reused in turn: with 80 of them, step 80 takes asana 0 again and step 199
        // takes asana 39. The test for an empty list also keeps the modulo from dividing by zero.
        for (int i = 0; i < StepCount && !asanas.empty(); ++i)
            items.push_back(EditStepRules::itemForAsana(asanas[size_t(i) % asanas.size()]));
        program = ProgramsManager::manager().addMyProgramWithName("Long flow", items, std::nullopt);
    }
    ~Setup()
    {
        UI::Application::reset();
        ProgramsManager::update();
        AsanasManager::update();
        OptionsManager::update();
        // The overload with an error code reports a failed removal without throwing; an exception
        // leaving a destructor would end the process.
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
    }
    std::string home;
    std::shared_ptr<Program> program;
};

// Built on the first call and destroyed at exit. Both benchmarks call it before their timed loops,
// so filling the home is not measured.
Setup& setup()
{
    static Setup instance;
    return instance;
}

// Gives each benchmark run its own application and window. The plain controller at the root is
// what stays on the stack when an editor is popped.
std::shared_ptr<UI::NavigationController> freshNavigation()
{
    UI::Application::reset(UI::InterfaceOrientation::LandscapeLeft);
    auto navigation = std::make_shared<UI::NavigationController>(std::make_shared<UI::ViewController>());
    UI::Application::shared().setRootViewController(navigation);
    return navigation;
}

void BM_OpenEditorOf200StepsAndSave(benchmark::State& state)
{
    auto& s = setup();
    auto navigation = freshNavigation();
    for (auto _ : state) {
        auto editor = std::make_shared<EditProgramController>();
        // Each round opens the same program that the round before saved, so a save that lost steps
        // would fail the count below.
        editor->setProgram(s.program);
        navigation->pushViewController(editor, false);
        UI::Application::shared().window().layoutIfNeeded();
        if (editor->editProgramView().editItems().size() != size_t(StepCount)) {
            // SkipWithError does not leave the loop by itself, hence the break.
            state.SkipWithError("the steps did not load");
            break;
        }
        editor->rightNavigationButtonTapped();
        // Keeps the stack from growing, so a later round does not carry the editors of earlier
        // ones.
        navigation->popToRootViewControllerAnimated(false);
    }
}
BENCHMARK(BM_OpenEditorOf200StepsAndSave)->Unit(benchmark::kMillisecond)->UseRealTime();

// One frame of a scroll: the offset moves 40 points, the rows coming into sight are made, and the
// window is drawn.
void BM_StepListScrollFrame(benchmark::State& state)
{
    auto& s = setup();
    auto navigation = freshNavigation();
    auto editor = std::make_shared<EditProgramController>();
    editor->setProgram(s.program);
    navigation->pushViewController(editor, false);
    auto& window = UI::Application::shared().window();
    window.layoutIfNeeded();
    auto& table = editor->editProgramView().tableView();
    // Read after the first layout, once the table has its rows and size.
    double end = table.maximumContentOffset().y;
    double y = 0;
    bool draw = state.range(0) != 0;
    for (auto _ : state) {
        // Wraps to the top instead of passing the end: with an end of 100 the offsets run 40, 80,
        // 0, 40.
        y = y + 40 > end ? 0 : y + 40;
        table.setContentOffset({ 0, y });
        window.layoutIfNeeded();
        if (draw) {
            auto frame = Render::renderView(window);
            benchmark::DoNotOptimize(frame.get());
        }
    }
    // A rate is divided by the elapsed time, here wall time: 500 frames in 2 s give 250.
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    navigation->popToRootViewControllerAnimated(false);
}
BENCHMARK(BM_StepListScrollFrame)->Arg(0)->Arg(1)->ArgNames({ "draw" })->Unit(benchmark::kMicrosecond)->UseRealTime();

}
