/*
 * Tests drawing views to PNG and PDF, driving the screen by script, running the whole program
 * headless, and feeding real SDL events to a window. Most tests put a controller on the shared
 * application, run script text against it and then read the controller's own state to see what the
 * steps did. The run loop, application and clipboard are shared by the whole process, so the
 * fixture and some tests reset them.
 */
#include <render/ApplicationRunner.h>
#include <render/Renderer.h>
#include <render/ScriptRunner.h>
#include <render/WindowHost.h>

#include <ui/AlertView.h>
#include <ui/Application.h>
#include <ui/Button.h>
#include <ui/Label.h>
#include <ui/Painter.h>
#include <ui/Pasteboard.h>
#include <ui/ScrollView.h>
#include <ui/TestDriver.h>
#include <ui/TextField.h>
#include <ui/ViewController.h>
#include <ui/Window.h>

#include <foundation/NotificationCenter.h>
#include <foundation/RunLoop.h>

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// Pictures saved here outlive the test, unlike those in the fixture's folder, which TearDown
// removes. Without the build folder's variable they go under the system's temporary folder.
std::filesystem::path screenshots()
{
    char const* build = std::getenv("ZELVO_TEST_BUILD_DIR");
    auto dir = std::filesystem::path(build ? build : std::filesystem::temp_directory_path().string()) / "screenshots";
    std::filesystem::create_directories(dir);
    return dir;
}

// A screen with a button that counts its taps and a field to type into.
class CounterController final : public UI::ViewController {
public:
    // Agreeing to every orientation is what lets the scripts and the F8 key turn the screen; a
    // plain ViewController refuses landscape in the script test below.
    bool shouldAutorotateToInterfaceOrientation(UI::InterfaceOrientation) override { return true; }
    void loadView() override
    {
        // The base class goes first, because the subviews are added to view() below.
        ViewController::loadView();
        button = UI::Button::buttonWithType(UI::Button::Type::RoundedRect);
        button->setFrame({ 100, 100, 200, 60 });
        button->setTitle("Count");
        // The handler keeps a bare `this`, so the button must not be tapped once the controller is
        // gone.
        button->addTarget(UI::Control::TouchUpInside, [this](UI::Control&) {
            ++taps;
            if (taps == 2) {
                // Only the second tap shows the alert, and a script has to answer it before going
                // on. The local pointer ends with this block, so the alert lives on only because
                // showing it keeps it.
                auto alert = std::make_shared<UI::AlertView>("Twice", "", nullptr, "OK");
                alert->show();
            }
        });
        view()->addSubview(button);
        field = std::make_shared<UI::TextField>(UI::Rect { 100, 200, 300, 31 });
        field->setBorderStyle(UI::TextField::BorderStyle::RoundedRect);
        // While the field is empty, scripts find it by this placeholder; once it holds text they
        // tap that text instead.
        field->setPlaceholder("Name");
        view()->addSubview(field);
    }
    std::shared_ptr<UI::Button> button;
    std::shared_ptr<UI::TextField> field;
    int taps { 0 };
};

class RenderTest : public ::testing::Test {
protected:
    // Every test starts on a fresh virtual clock, with no observers left by another test and a
    // reset application. The process id in the folder's name keeps parallel runs apart.
    void SetUp() override
    {
        Foundation::RunLoop::resetMain(std::make_shared<Foundation::VirtualClock>());
        Foundation::NotificationCenter::defaultCenter().removeAllObservers();
        UI::Application::reset();
        folder = std::filesystem::temp_directory_path() / ("zelvo-render-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override
    {
        // The application is reset while the loop it ran on is still in place; only then is the
        // loop replaced.
        UI::Application::reset();
        Foundation::RunLoop::resetMain(std::make_shared<Foundation::VirtualClock>());
        std::filesystem::remove_all(folder);
    }
    std::filesystem::path folder;
};

TEST_F(RenderTest, ViewTreesBecomePNGAndPDFPages)
{
    // The image is 200 wide although the view starts at 10, so the view's own bounds are drawn and
    // not its place in a parent.
    auto view = std::make_shared<UI::View>(UI::Rect { 10, 10, 200, 100 });
    view->setBackgroundColor(UI::Color::rgb(0, 0, 1));
    auto label = std::make_shared<UI::Label>(UI::Rect { 0, 0, 200, 50 });
    label->setText("Printed");
    view->addSubview(label);
    auto image = Render::renderView(*view);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 200);
    // Row 90 lies below the label, which ends at 50, so the background alone decides this colour.
    UI::Color bottom = image->pixel(100, 90);
    EXPECT_NEAR(bottom.blue, 1, 0.01);
    EXPECT_NEAR(bottom.red, 0, 0.01);
    // Scale 2 doubles the pixels and not the layout: 200 points become the 400 pixels checked
    // next.
    EXPECT_TRUE(Render::writePNG(*view, (folder / "view.png").string(), 2));
    EXPECT_EQ(UI::Image::imageWithContentsOfFile((folder / "view.png").string())->pixelWidth(), 400);

    Render::PDFWriter pdf((folder / "sheet.pdf").string(), { 612, 792 });
    ASSERT_TRUE(pdf.isOpen());
    pdf.addPage(*view);
    pdf.addPage([](UI::Painter& p) { p.drawText("Page two", UI::Font::systemFont(20), UI::Color::black(), { 72, 72, 400, 30 }); });
    EXPECT_EQ(pdf.pageCount(), 2);
    EXPECT_TRUE(pdf.close());
    // The file is read only after close() has succeeded, when the document is complete.
    std::ifstream in(folder / "sheet.pdf");
    std::string head(5, '\0');
    in.read(head.data(), 5);
    EXPECT_EQ(head, "%PDF-");
    // The writer makes no missing folders. A path it cannot open shows up as close() returning
    // false.
    EXPECT_FALSE(Render::PDFWriter((folder / "missing" / "x.pdf").string(), { 612, 792 }).close());
}

TEST_F(RenderTest, ScriptStepsDriveTheScreen)
{
    auto controller = std::make_shared<CounterController>();
    UI::Application::shared().setRootViewController(controller);
    UI::TestDriver driver;
    Render::ScriptRunner runner(driver);
    std::string shot = (folder / "script.png").string();
    // The first tap makes taps 1, the second makes it 2 and brings the alert, which the "alert"
    // step answers so that the field can be tapped. The backslashes pass through two readers: C++
    // leaves \" in the script, and the script turns that into a plain quote, giving Ann "A".
    auto result = runner.runText("# counts twice\n"
                                 "tap \"Count\"\n"
                                 "wait 0.5\n"
                                 "expect \"Count\"\n"
                                 "tap \"Count\"\n"
                                 "alert \"OK\"\n"
                                 "tap \"Name\"\n"
                                 "type \"Ann \\\"A\\\"\"\n"
                                 "rotate portrait\n"
                                 "screenshot " + shot + "\n");
    EXPECT_TRUE(result.ok) << result.line << ": " << result.error;
    EXPECT_EQ(controller->taps, 2);
    EXPECT_EQ(controller->field->text(), "Ann \"A\"");
    EXPECT_EQ(UI::Application::shared().statusBarOrientation(), UI::InterfaceOrientation::Portrait);
    EXPECT_TRUE(std::filesystem::exists(shot));

    // Escape answers an alert as its cancel button, Tab takes the focus to a field; with nothing to
    // take them the steps fail.
    std::make_shared<UI::AlertView>("Saved", "", nullptr, "OK")->show();
    EXPECT_TRUE(runner.runText("escape").ok);
    EXPECT_TRUE(UI::Application::shared().visibleAlerts().empty());
    EXPECT_FALSE(runner.runText("escape").ok);
    // The field still has the focus from the typing above, so it gives it up first; otherwise Tab
    // would have nowhere to go.
    controller->field->resignFirstResponder();
    EXPECT_TRUE(runner.runText("tab").ok);
    EXPECT_TRUE(controller->field->isEditing());
    // The screen's only field is already being edited, so there is no other to go back to. The
    // next line fails for its unknown word.
    EXPECT_FALSE(runner.runText("tab back").ok);
    EXPECT_FALSE(runner.runText("tab sideways").ok);

    auto failed = runner.runText("wait 1\ntap \"Nothing here\"\ntap \"Count\"\n");
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.line, 2);
    EXPECT_EQ(controller->taps, 2);
    EXPECT_FALSE(runner.runText("expect \"Nothing here\"").ok);
    EXPECT_FALSE(runner.runText("jump 3").ok);
    EXPECT_FALSE(runner.runText("wait soon").ok);
    // A screen that keeps its orientation refuses the turn, and the step says so.
    UI::Application::shared().setRootViewController(std::make_shared<UI::ViewController>());
    EXPECT_TRUE(runner.runText("rotate portrait").ok);
    auto refused = runner.runText("rotate landscape");
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(refused.error.find("does not turn to landscape"), std::string::npos) << refused.error;
    UI::Application::shared().setRootViewController(controller);

    auto& clipboard = UI::Pasteboard::generalPasteboard();
    clipboard.setString("http://127.0.0.1:8080/zelvo");
    EXPECT_TRUE(runner.runText("expect-clipboard \"http://127.0.0.1:8080/zelvo\"").ok);
    // The error has to quote what the clipboard really holds, so that a failed script shows the
    // difference.
    auto wrong = runner.runText("expect-clipboard \"file:///srv/zelvo\"");
    EXPECT_FALSE(wrong.ok);
    EXPECT_NE(wrong.error.find("http://127.0.0.1:8080/zelvo"), std::string::npos) << wrong.error;

    // A paste goes in as Ctrl+V puts it, the text given or what the clipboard holds; with no field
    // being edited the step fails.
    auto pasted = runner.runText("tap \"Ann \\\"A\\\"\"\ndelete 4\npaste \" Lee\"\npaste\n");
    EXPECT_TRUE(pasted.ok) << pasted.line << ": " << pasted.error;
    EXPECT_EQ(controller->field->text(), "Ann Lee Lee");
    EXPECT_EQ(clipboard.string(), " Lee");
    // Ctrl+Z and Ctrl+Shift+Z: each paste a step, the run of Backspace one, the typing a word at a
    // time; with nothing left to undo the step fails.
    auto undone = runner.runText("undo\nundo\nredo\n");
    EXPECT_TRUE(undone.ok) << undone.line << ": " << undone.error;
    EXPECT_EQ(controller->field->text(), "Ann Lee");
    auto all = runner.runText("undo\nundo\nundo\nundo\nundo\n");
    EXPECT_EQ(all.line, 5);
    EXPECT_EQ(all.error, "the text field being edited has nothing to undo");
    EXPECT_EQ(controller->field->text(), "");
    controller->field->resignFirstResponder();
    auto nowhere = runner.runText("paste \"x\"");
    EXPECT_FALSE(nowhere.ok);
    EXPECT_EQ(nowhere.error, "no text field is being edited");
    EXPECT_EQ(runner.runText("redo").error, "no text field is being edited");
    // The clipboard is shared and the fixture does not name it, so the test empties it itself.
    clipboard.reset();
}

TEST_F(RenderTest, ScriptTurnsTheWheelOverAText)
{
    auto controller = std::make_shared<UI::ViewController>();
    UI::Application::shared().setRootViewController(controller);
    auto list = std::make_shared<UI::ScrollView>(UI::Rect { 0, 0, 400, 300 });
    list->setContentSize({ 400, 2000 });
    auto row = std::make_shared<UI::Label>(UI::Rect { 10, 150, 200, 30 });
    row->setText("Row 3");
    list->addSubview(row);
    controller->view()->addSubview(list);
    UI::TestDriver driver;
    Render::ScriptRunner runner(driver);
    // Positive notches scroll towards the end of the content: 3 forward and 1 back leave 2 steps.
    // The row has moved by the second step and must be found at its new place.
    auto result = runner.runText("wheel \"Row 3\" 3\nwheel \"Row 3\" -1\n");
    EXPECT_TRUE(result.ok) << result.line << ": " << result.error;
    EXPECT_EQ(list->contentOffset().y, 2 * UI::View::WheelStep);
    // A count that is no number and a count left out are both refused, and neither may move the
    // list, as the last check shows.
    for (auto const* bad : { "wheel \"Row 3\" many", "wheel \"Row 3\"" }) {
        auto refused = runner.runText(bad);
        EXPECT_FALSE(refused.ok) << bad;
        EXPECT_NE(refused.error.find("notches"), std::string::npos) << refused.error;
    }
    EXPECT_EQ(list->contentOffset().y, 2 * UI::View::WheelStep);
}

TEST_F(RenderTest, ScriptChecksTheScreenShown)
{
    auto controller = std::make_shared<CounterController>();
    UI::Application::shared().setRootViewController(controller);
    UI::TestDriver driver;
    Render::ScriptRunner runner(driver);
    EXPECT_TRUE(runner.runText("check\n").ok);

    // A picture button lying on "Count": the check names both; an allowance lets that flaw pass.
    auto cover = UI::Button::buttonWithType(UI::Button::Type::Custom);
    // "Count" spans x 100 to 300 and y 100 to 160, so this button covers a piece of it 50 wide and
    // 40 high.
    cover->setFrame({ 250, 110, 60, 40 });
    cover->setAccessibilityLabel("Music");
    // Adding 10 instead of 1 tells the two buttons apart: a final count of 10 means "Music" was
    // tapped once and "Count" not at all.
    cover->addTarget(UI::Control::TouchUpInside, [&](UI::Control&) { controller->taps += 10; });
    controller->view()->addSubview(cover);
    std::string tree = (folder / "tree.txt").string();
    // The dump comes before the check because a failing step ends the script; the tree file is
    // then there to read, with the overlap marked in it.
    auto failed = runner.runText("dump " + tree + "\ncheck\n");
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.line, 2);
    EXPECT_NE(failed.error.find("overlap: Button \"Count\""), std::string::npos) << failed.error;
    EXPECT_NE(failed.error.find("Button \"Music\""), std::string::npos) << failed.error;
    std::ifstream dumped(tree);
    std::string text((std::istreambuf_iterator<char>(dumped)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("!overlaps Button \"Music\""), std::string::npos) << text;

    // The quotes around Music are part of the allowed text, so they are escaped once for C++ and
    // once more for the script.
    auto passed = runner.runText("allow \"Button \\\"Music\\\"\"\ncheck\ntap \"Music\"\nscroll \"Count\"\n");
    EXPECT_TRUE(passed.ok) << passed.line << ": " << passed.error;
    EXPECT_EQ(controller->taps, 10);
    EXPECT_FALSE(runner.runText("scroll \"Nothing here\"").ok);
}

TEST_F(RenderTest, ScriptHearsASoundMoveOn)
{
    UI::TestDriver driver;
    Render::ScriptRunner runner(driver);
    EXPECT_FALSE(runner.runText("sound \"Dawn\"\n").ok) << "a run that cannot tell what sounds hears nothing";
    double position = 2;
    // Each call moves "Dawn" on by 0.05, to 2.05, 2.10 and so on, while "Om" stays at 3. The step
    // names only part of the file's name.
    runner.sounds = [&] {
        position += 0.05;
        return std::vector<Render::ScriptRunner::Sound> { { "/music/Om.wav", 3 }, { "/music/Tala - Dawn.mp3", position } };
    };
    auto heard = runner.runText("sound \"Dawn\"\n");
    EXPECT_TRUE(heard.ok) << heard.error;
}

TEST_F(RenderTest, HeadlessRunOfTheMainProgram)
{
    std::string script = (folder / "steps.txt").string();
    // The stream is a temporary, closed at the end of the statement, so the script is on disk
    // before the program reads it.
    std::ofstream(script) << "tap \"Count\"\nwait 1\n";
    std::string shot = (screenshots() / "headless-run.png").string();
    // This folder is kept between runs; an old picture would make the check for the file below
    // pass by itself.
    std::filesystem::remove(shot);
    std::shared_ptr<CounterController> made;
    // Keeping a pointer to the controller lets the test read its taps after the program has
    // returned.
    auto factory = [&] {
        made = std::make_shared<CounterController>();
        return made;
    };
    char const* args[] = { "zelvo", "--headless", "--script", script.c_str(), "--screenshot", shot.c_str() };
    // The result is the program's exit status: 0 when every step passed, 1 when a step failed, 2
    // for an option it does not know.
    EXPECT_EQ(Render::runApplication(factory, 6, const_cast<char**>(args)), 0);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->taps, 1);
    EXPECT_TRUE(std::filesystem::exists(shot));

    std::ofstream(script) << "tap \"Missing\"\n";
    // A count of 4 cuts the same arguments off before --screenshot.
    EXPECT_EQ(Render::runApplication(factory, 4, const_cast<char**>(args)), 1);
    char const* bad[] = { "zelvo", "--frobnicate" };
    EXPECT_EQ(Render::runApplication(factory, 2, const_cast<char**>(bad)), 2);
}

TEST_F(RenderTest, WindowHostTurnsAClickIntoATap)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no display";
    // SetUp installed a virtual clock; the window test replaces it and starts the application
    // again on the new loop.
    Foundation::RunLoop::resetMain();
    UI::Application::reset();
    auto controller = std::make_shared<CounterController>();
    UI::Application::shared().setRootViewController(controller);
    Render::WindowHost host;
    if (!host.open("Zelvo test"))
        GTEST_SKIP() << "no window: " << host.lastError();
    EXPECT_NE(host.windowID(), 0u);

    // The middle of the 200 by 60 button, turned into window coordinates, which is what a mouse
    // event carries.
    UI::Point middle = controller->button->convertPoint({ 100, 30 }, nullptr);
    SDL_Event down {};
    down.type = SDL_MOUSEBUTTONDOWN;
    down.button.windowID = host.windowID();
    down.button.button = SDL_BUTTON_LEFT;
    down.button.state = SDL_PRESSED;
    down.button.x = int(middle.x);
    down.button.y = int(middle.y);
    SDL_Event up = down;
    up.type = SDL_MOUSEBUTTONUP;
    up.button.state = SDL_RELEASED;
    ASSERT_EQ(SDL_PushEvent(&down), 1);
    ASSERT_EQ(SDL_PushEvent(&up), 1);
    // Press and release are both queued beforehand, so this one step handles the whole click.
    host.step(0);
    EXPECT_EQ(controller->taps, 1);

    // Keys: typing goes to the field that was tapped; F5 and Ctrl+R (a desktop's refresh) leave
    // the tablet as it is, F8 turns it.
    controller->field->becomeFirstResponder();
    // The text is only queued here; the first key press below runs the step that delivers it.
    SDL_Event text {};
    text.type = SDL_TEXTINPUT;
    text.text.windowID = host.windowID();
    std::snprintf(text.text.text, sizeof text.text.text, "Om");
    SDL_PushEvent(&text);
    // Each key gets a step of its own, so its effect can be checked before the next one is sent.
    auto press = [&](SDL_Keycode code, uint16_t modifiers) {
        SDL_Event key {};
        key.type = SDL_KEYDOWN;
        key.key.windowID = host.windowID();
        key.key.keysym.sym = code;
        key.key.keysym.mod = modifiers;
        SDL_PushEvent(&key);
        host.step(0);
    };
    press(SDLK_F5, KMOD_NONE);
    press(SDLK_r, KMOD_LCTRL);
    EXPECT_EQ(controller->field->text(), "Om");
    EXPECT_EQ(UI::Application::shared().statusBarOrientation(), UI::InterfaceOrientation::LandscapeLeft);
    // The turn must leave the typed text alone, which the check after the orientation confirms.
    press(SDLK_F8, KMOD_NONE);
    EXPECT_EQ(UI::Application::shared().statusBarOrientation(), UI::InterfaceOrientation::Portrait);
    EXPECT_EQ(controller->field->text(), "Om");
    // Drawn again so that the saved picture shows the turned screen, 768 wide and 1024 high.
    host.redraw();
    EXPECT_TRUE(host.saveScreenshot((screenshots() / "window-host.png").string()));
    auto shot = UI::Image::imageWithContentsOfFile((screenshots() / "window-host.png").string());
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->pixelWidth(), 768);
    EXPECT_EQ(shot->pixelHeight(), 1024);

    // What the application copies goes to the desktop's clipboard, and is read back from there.
    UI::Pasteboard::generalPasteboard().setString("http://127.0.0.1:8080/zelvo");
    // SDL hands out a copy that the caller must give back with SDL_free.
    char* clipboard = SDL_GetClipboardText();
    EXPECT_STREQ(clipboard, "http://127.0.0.1:8080/zelvo");
    SDL_free(clipboard);
    // Setting the text through SDL stands for another program's copy; the pasteboard must return
    // it rather than its own last string.
    SDL_SetClipboardText("copied elsewhere");
    EXPECT_EQ(UI::Pasteboard::generalPasteboard().string(), "copied elsewhere");
    UI::Pasteboard::generalPasteboard().reset();
}

}
