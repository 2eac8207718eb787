// A key and a paste in a text view holding 1,000 to 1,000,000 characters, each followed by the frame
// the window draws for it (layout and the whole window drawn, as the window host does): prose in
// paragraphs, and the same text as one paragraph with no line break. A key in a text field holding as
// much, a key beside a letter with 20,000 combining marks (set by the program), and the first frame of
// a text view and of a text field given 10 MB, with the memory it took.
#include <BenchMode.h>
#include <ProcessStatus.h>

#include <render/Renderer.h>
#include <ui/Application.h>
#include <ui/TextField.h>
#include <ui/TextView.h>
#include <ui/ViewController.h>
#include <ui/Window.h>

#include <foundation/RunLoop.h>

#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <string>

namespace {

enum class Shape { Paragraphs, OneParagraph };

// Words of several lengths and scripts, in paragraphs of about 600 characters.
std::string prose(size_t characters, Shape shape)
{
    static char const* const words[] = { "breathe", "in", "and", "out", "slowly", "through", "the", "nose", "while", "the", "spine",
        "lengthens", "dvipada", "über", "équilibre", "дыхание", "shoulders", "relax", "hold", "for", "five", "breaths" };
    std::string text;
    size_t count = 0, inParagraph = 0, word = 0;
    while (count < characters) {
        std::string next = words[(word * 7 + word / 5) % std::size(words)];
        ++word;
        bool breakHere = shape == Shape::Paragraphs && inParagraph > 600;
        std::string gap = count == 0 ? "" : breakHere ? "\n" : " ";
        inParagraph = breakHere ? 0 : inParagraph;
        for (std::string const& piece : { gap, next }) {
            for (size_t at = 0; at < piece.size() && count < characters;) {
                size_t length = 1;
                while (at + length < piece.size() && (static_cast<unsigned char>(piece[at + length]) & 0xc0) == 0x80)
                    ++length;
                text.append(piece, at, length);
                at += length;
                ++count;
                ++inParagraph;
            }
        }
    }
    return text;
}

struct Screen {
    std::shared_ptr<UI::ViewController> controller;

    Screen()
    {
        Foundation::RunLoop::resetMain(std::make_shared<Foundation::VirtualClock>());
        UI::Application::reset(UI::InterfaceOrientation::LandscapeLeft);
        controller = std::make_shared<UI::ViewController>();
        UI::Application::shared().setRootViewController(controller);
    }
    ~Screen() { UI::Application::reset(); }

    // The frame a key is shown in.
    static void frame() { benchmark::DoNotOptimize(Render::renderView(UI::Application::shared().window())); }

    // A help-desk question's view, taking the keyboard with the caret in the middle of the text.
    std::shared_ptr<UI::TextView> view(std::string text)
    {
        auto view = std::make_shared<UI::TextView>(UI::Rect { 20, 60, 700, 400 });
        view->setFont(UI::Font::systemFont(16));
        view->setText(std::move(text));
        controller->view()->addSubview(view);
        view->becomeFirstResponder();
        size_t middle = view->text().size() / 2;
        while (middle > 0 && (static_cast<unsigned char>(view->text()[middle]) & 0xc0) == 0x80)
            --middle;
        view->setSelection(middle, middle);
        frame();
        return view;
    }
};

void BM_TextViewKey(benchmark::State& state)
{
    Screen screen;
    auto view = screen.view(prose(size_t(state.range(0)), Shape(state.range(1))));
    for (auto _ : state) {
        view->insertText("a");
        Screen::frame();
    }
    state.SetLabel(state.range(1) == int(Shape::Paragraphs) ? "paragraphs" : "one paragraph");
}

// A paste of 2,000 characters over as many selected, so the text keeps its length.
void BM_TextViewPaste(benchmark::State& state)
{
    Screen screen;
    auto view = screen.view(prose(size_t(state.range(0)), Shape(state.range(1))));
    std::string const pasted = prose(2000, Shape::Paragraphs);
    size_t const at = view->selection().caret;
    for (auto _ : state) {
        state.PauseTiming();
        view->setSelection(at, std::min(view->text().size(), at + pasted.size()));
        Screen::frame();
        state.ResumeTiming();
        view->paste(pasted);
        Screen::frame();
    }
    state.SetLabel(state.range(1) == int(Shape::Paragraphs) ? "paragraphs" : "one paragraph");
}

void BM_TextFieldKey(benchmark::State& state)
{
    Screen screen;
    auto field = std::make_shared<UI::TextField>(UI::Rect { 20, 60, 500, 31 });
    field->setFont(UI::Font::systemFont(16));
    field->setText(prose(size_t(state.range(0)), Shape::OneParagraph));
    screen.controller->view()->addSubview(field);
    field->becomeFirstResponder();
    field->setSelection(field->text().size() / 2, field->text().size() / 2);
    Screen::frame();
    for (auto _ : state) {
        field->insertText("a");
        Screen::frame();
    }
}

// A letter carrying 20,000 combining marks, in the middle of a text set by the program; the key
// goes in beside it.
void BM_TextViewKeyBesideManyMarks(benchmark::State& state)
{
    Screen screen;
    std::string marks = "a";
    for (int i = 0; i < BenchMode::size(20000, 200); ++i)
        marks += "\xcc\x81";
    std::string around = prose(5000, Shape::Paragraphs);
    auto view = screen.view(around + marks + around);
    view->setSelection(around.size() + marks.size(), around.size() + marks.size());
    Screen::frame();
    for (auto _ : state) {
        view->insertText("b");
        Screen::frame();
    }
}

// The same beside a text field's caret.
void BM_TextFieldKeyBesideManyMarks(benchmark::State& state)
{
    Screen screen;
    std::string marks = "a";
    for (int i = 0; i < BenchMode::size(20000, 200); ++i)
        marks += "\xcc\x81";
    auto field = std::make_shared<UI::TextField>(UI::Rect { 20, 60, 500, 31 });
    field->setFont(UI::Font::systemFont(16));
    field->setText("Tree pose " + marks);
    screen.controller->view()->addSubview(field);
    field->becomeFirstResponder();
    Screen::frame();
    for (auto _ : state) {
        field->insertText("b");
        Screen::frame();
    }
}

// Arguments: 0 a text view, 1 a text field.
void BM_FirstFrameOf10MB(benchmark::State& state)
{
    Screen screen;
    std::string const text = prose(BenchMode::size(10000000, 100000), Shape::Paragraphs);
    double growth = 0, taken = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::shared_ptr<UI::View> shown;
        if (state.range(0) == 0) {
            auto view = std::make_shared<UI::TextView>(UI::Rect { 20, 60, 700, 400 });
            view->setFont(UI::Font::systemFont(16));
            shown = view;
        } else {
            auto field = std::make_shared<UI::TextField>(UI::Rect { 20, 60, 500, 31 });
            field->setFont(UI::Font::systemFont(16));
            shown = field;
        }
        screen.controller->view()->addSubview(shown);
        Screen::frame();
        long before = ProcessStatus::kilobytes("VmRSS:");
        std::ofstream("/proc/self/clear_refs") << "5";
        state.ResumeTiming();
        if (auto* view = dynamic_cast<UI::TextView*>(shown.get()))
            view->setText(text);
        else
            static_cast<UI::TextField*>(shown.get())->setText(text);
        Screen::frame();
        state.PauseTiming();
        growth = std::max(growth, double(ProcessStatus::kilobytes("VmHWM:") - before) / 1024.0);
        taken = std::max(taken, double(ProcessStatus::kilobytes("VmRSS:") - before) / 1024.0);
        shown->removeFromSuperview();
        state.ResumeTiming();
    }
    state.counters["peak_growth_MB"] = growth;
    state.counters["held_MB"] = taken;
    state.SetLabel(state.range(0) == 0 ? "text view" : "text field");
}

// The view taking the keyboard with the caret after its text, as a tap gives it, and its frame.
void BM_TextViewBeginEditing(benchmark::State& state)
{
    Screen screen;
    std::string const text = prose(size_t(state.range(0)), Shape::Paragraphs);
    for (auto _ : state) {
        state.PauseTiming();
        auto view = std::make_shared<UI::TextView>(UI::Rect { 20, 60, 700, 400 });
        view->setFont(UI::Font::systemFont(16));
        view->setText(text);
        screen.controller->view()->addSubview(view);
        Screen::frame();
        state.ResumeTiming();
        view->becomeFirstResponder();
        Screen::frame();
        state.PauseTiming();
        view->removeFromSuperview();
        state.ResumeTiming();
    }
}

void sizes(benchmark::internal::Benchmark* b)
{
    for (int shape : { int(Shape::Paragraphs), int(Shape::OneParagraph) }) {
        for (int n : { 1000, 10000, 100000, 1000000 }) {
            if (BenchMode::isShort() && n > 1000)
                continue;
            b->Args({ n, shape });
        }
    }
}

BENCHMARK(BM_TextViewKey)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextViewPaste)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextFieldKey)->Arg(100)->Arg(BenchMode::size(10000, 1000))->Arg(BenchMode::size(100000, 2000))->Arg(BenchMode::size(1000000, 10000))->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextViewKeyBesideManyMarks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextFieldKeyBesideManyMarks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextViewBeginEditing)->Arg(BenchMode::size(100000, 1000))->Arg(BenchMode::size(1000000, 2000))->Arg(BenchMode::size(10000000, 3000))->Unit(benchmark::kMillisecond)->Iterations(BenchMode::count(2));
BENCHMARK(BM_FirstFrameOf10MB)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(BenchMode::count(3));

}
