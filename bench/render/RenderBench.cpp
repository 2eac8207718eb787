// Frames per second of a full 1024 x 768 screen of about 200 views: a navigation bar, a table of
// rows with labels, buttons, a grid of tiles with labels and images, switches and a text field.

#include <render/Renderer.h>

#include <ui/Application.h>
#include <ui/Button.h>
#include <ui/ImageView.h>
#include <ui/Label.h>
#include <ui/NavigationController.h>
#include <ui/Painter.h>
#include <ui/Switch.h>
#include <ui/TableView.h>
#include <ui/TextField.h>
#include <ui/Window.h>

#include <foundation/RunLoop.h>

#include <benchmark/benchmark.h>

namespace {

// Builds one fixed screen in the shared application and times two things on it: drawing the whole
// window to an image, and laying it out again after a change of orientation. buildScreen runs
// before each timed loop, with Rows feeding the table. Both benchmarks work on the application
// singleton, so each builds its own screen first and resets the application while its Rows is
// still alive.
class Rows final : public UI::TableViewDataSource {
public:
    int numberOfRowsInSection(UI::TableView&, int) override { return 40; }
    std::shared_ptr<UI::TableViewCell> cellForRowAtIndexPath(UI::TableView& table, UI::IndexPath ip) override
    {
        // A cell may come back from an earlier row, so the texts are set on both paths; a new one
        // is made only when none is waiting under "row".
        auto cell = table.dequeueReusableCellWithIdentifier("row");
        if (!cell)
            cell = std::make_shared<UI::TableViewCell>(UI::TableViewCell::Style::Subtitle, "row");
        cell->textLabel().setText("Pose " + std::to_string(ip.row));
        cell->detailTextLabel()->setText("Hold for five breaths");
        cell->setAccessoryType(UI::TableViewCell::AccessoryType::DisclosureIndicator);
        return cell;
    }
};

// Counts v itself plus its descendants, depth first, so a view without subviews gives 1.
int countViews(UI::View const& v)
{
    int n = 1;
    for (auto const& c : v.subviews())
        n += countViews(*c);
    return n;
}

void buildScreen(Rows& rows)
{
    // Replaced before the application is reset, so whatever the new one schedules on the main loop
    // lands on the virtual clock's.
    Foundation::RunLoop::resetMain(std::make_shared<Foundation::VirtualClock>());
    UI::Application::reset(UI::InterfaceOrientation::LandscapeLeft);
    auto screen = std::make_shared<UI::ViewController>();
    screen->setTitle("Programs");
    auto nav = std::make_shared<UI::NavigationController>(screen);
    UI::Application::shared().setRootViewController(nav);
    auto& root = *screen->view();
    root.setBackgroundColor(UI::Color::rgb255(236, 232, 224));

    auto table = std::make_shared<UI::TableView>(UI::Rect { 0, 0, 320, 704 });
    // Passed by address: the caller's Rows must outlive the table's use of it.
    table->setDataSource(&rows);
    root.addSubview(table);

    // Drawn once and shared by the 24 tiles, so making it is no part of a timed frame.
    auto tileImage = UI::Painter::renderImage({ 60, 60 }, 1, [](UI::Painter& p) {
        p.fillVerticalGradient({ 0, 0, 60, 60 }, UI::Color::rgb255(120, 170, 220), UI::Color::rgb255(40, 80, 140));
        p.fillEllipse({ 15, 15, 30, 30 }, UI::Color::white(1, 0.8));
    });
    for (int i = 0; i < 24; ++i) {
        // Six columns 112 apart and four rows 140 apart; i / 6 is integer division. Tile 8 is
        // column 2, row 1: x = 564, y = 150. Tile 23 ends at 1004 x 560, above the buttons at 580.
        double x = 340 + (i % 6) * 112, y = 10 + (i / 6) * 140;
        auto tile = std::make_shared<UI::View>(UI::Rect { x, y, 104, 130 });
        tile->setBackgroundColor(UI::Color::white());
        tile->setCornerRadius(8);
        auto image = std::make_shared<UI::ImageView>(UI::Rect { 22, 8, 60, 60 });
        image->setImage(tileImage);
        tile->addSubview(image);
        auto title = std::make_shared<UI::Label>(UI::Rect { 4, 72, 96, 20 });
        title->setText("Asana " + std::to_string(i));
        title->setFont(UI::Font::boldSystemFont(14));
        title->setTextAlignment(UI::TextAlignment::Center);
        title->setBackgroundColor(UI::Color::clear());
        tile->addSubview(title);
        auto detail = std::make_shared<UI::Label>(UI::Rect { 4, 94, 96, 30 });
        detail->setText("Sanskrit name of the pose");
        detail->setNumberOfLines(2);
        detail->setFont(UI::Font::systemFont(11));
        detail->setTextAlignment(UI::TextAlignment::Center);
        detail->setBackgroundColor(UI::Color::clear());
        tile->addSubview(detail);
        root.addSubview(tile);
    }
    for (int i = 0; i < 6; ++i) {
        auto button = UI::Button::buttonWithType(UI::Button::Type::RoundedRect);
        button->setFrame({ 340 + i * 112.0, 580, 104, 44 });
        button->setTitle("Action " + std::to_string(i));
        root.addSubview(button);
        auto toggle = std::make_shared<UI::Switch>(UI::Rect { 345 + i * 112.0, 640, 0, 0 });
        // Odd switches are on, so both states are drawn.
        toggle->setOn(i % 2);
        root.addSubview(toggle);
    }
    auto field = std::make_shared<UI::TextField>(UI::Rect { 340, 672, 400, 28 });
    field->setBorderStyle(UI::TextField::BorderStyle::RoundedRect);
    field->setText("Morning practice");
    root.addSubview(field);
    // Laid out here so that the first timed pass does not carry the initial layout.
    UI::Application::shared().window().layoutIfNeeded();
}

void BM_RenderFullScreen(benchmark::State& state)
{
    Rows rows;
    buildScreen(rows);
    auto& window = UI::Application::shared().window();
    // Counted after the layout, so views added during it are included.
    state.counters["views"] = countViews(window);
    for (auto _ : state) {
        auto frame = Render::renderView(window);
        benchmark::DoNotOptimize(frame.get());
    }
    // A rate counter is divided by the elapsed time, wall-clock here through UseRealTime: 200
    // frames in 4 seconds give 50.
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    UI::Application::reset();
}
BENCHMARK(BM_RenderFullScreen)->Unit(benchmark::kMillisecond)->UseRealTime();

// Layout alone: a rotation re-lays the whole tree out.
void BM_RotateAndLayout(benchmark::State& state)
{
    Rows rows;
    buildScreen(rows);
    auto& app = UI::Application::shared();
    // Matches the LandscapeLeft that buildScreen sets. The flip comes before the use, so the first
    // pass already turns to Portrait and every pass changes the orientation.
    bool portrait = false;
    for (auto _ : state) {
        portrait = !portrait;
        app.setStatusBarOrientation(portrait ? UI::InterfaceOrientation::Portrait : UI::InterfaceOrientation::LandscapeLeft);
        app.window().layoutIfNeeded();
    }
    UI::Application::reset();
}
BENCHMARK(BM_RotateAndLayout)->Unit(benchmark::kMicrosecond);

}
