// The desktop window: its size in the work area, the drawing scaled into it, and real key presses
// and clicks from the X server (xdotool) turned into typing, turns and taps.

#include <render/KeyMappingWatch.h>
#include <render/Renderer.h>
#include <render/WindowHost.h>

#include <ui/Application.h>
#include <ui/Button.h>
#include <ui/Image.h>
#include <ui/TestDriver.h>
#include <ui/TextField.h>
#include <ui/ViewController.h>
#include <ui/Window.h>

#include <foundation/NotificationCenter.h>
#include <foundation/RunLoop.h>

#include <support/KeyboardMapping.h>
#include <support/PrivateDisplay.h>
#include <support/ShownWindow.h>
#include <support/Xdotool.h>

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Last: the X11 headers it pulls in define macros (None, Bool, Status) that others use as names.
#include <SDL_syswm.h>

namespace {

TEST(WindowFit, TheScreenKeepsItsShapeInsideTheWorkArea)
{
    struct Case {
        UI::Size screen;
        UI::Size room;
        double preferred;
        UI::Size window;
    };
    UI::Size landscape { 1024, 768 }, portrait { 768, 1024 };
    Case const cases[] = {
        // A screen that holds the tablet: its own size.
        { landscape, { 1280, 1024 }, 1, landscape },
        { portrait, { 1280, 1024 }, 1, portrait },
        // A panel of 32 and a title bar of 30 on a 1024-high screen: upright, a little smaller.
        { portrait, { 1280, 962 }, 1, { 721, 962 } },
        { landscape, { 1280, 962 }, 1, landscape },
        // A small screen: smaller in both orientations.
        { portrait, { 1024, 768 }, 1, { 576, 768 } },
        { landscape, { 800, 572 }, 1, { 762, 572 } },
        // The size the user chose is kept where it fits, and made smaller where it does not.
        { landscape, { 2560, 1400 }, 1.5, { 1536, 1152 } },
        { portrait, { 2560, 1400 }, 1.5, { 1050, 1400 } },
        // A desktop that cannot tell its work area.
        { portrait, { 0, 0 }, 1, portrait },
    };
    for (auto const& c : cases) {
        auto size = Render::fitWindowSize(c.screen, c.room, c.preferred);
        EXPECT_EQ(size, c.window) << UI::toString(c.screen) << " in " << UI::toString(c.room);
    }
    struct Drawn {
        UI::Size screen;
        UI::Size window;
        UI::Rect drawing;
    };
    Drawn const drawn[] = {
        { portrait, portrait, { 0, 0, 768, 1024 } },
        { portrait, { 576, 768 }, { 0, 0, 576, 768 } },
        // A window of another shape: as large as it holds, centred, with bands beside it.
        { landscape, { 600, 900 }, { 0, 225, 600, 450 } },
        { portrait, { 1000, 1000 }, { 125, 0, 750, 1000 } },
    };
    for (auto const& d : drawn)
        EXPECT_EQ(Render::drawingRect(d.screen, d.window), d.drawing) << UI::toString(d.window);
}

TEST(WindowScale, TheDesktopNamesItsScaleOrTheScreenGivesAWholeMultiple)
{
    struct Named {
        char const* gdkScale;
        char const* resources;
        std::optional<double> scale;
    };
    Named const named[] = {
        { nullptr, "", std::nullopt },
        { nullptr, "Xft.dpi:\t192\n", 2 },
        { nullptr, "Xft.antialias:\t1\nXft.dpi:\t144\nXft.hinting:\t1\n", 1.5 },
        { nullptr, "  Xft.dpi : 120", 1.25 },
        // GDK_SCALE names the windows' scale over the fonts' dots an inch, as GTK takes it.
        { "2", "Xft.dpi:\t96\n", 2 },
        { " 1.5 ", "", 1.5 },
        { "", "Xft.dpi:\t96\n", 1 },
        // What names no scale is not taken for one.
        { "two", "Xft.dpi:\t192\n", 2 },
        { "0", "", std::nullopt },
        { nullptr, "Xft.dpi:\tlarge\n", std::nullopt },
        { nullptr, "Xft.dpi:\t-96\n", std::nullopt },
        { nullptr, "Xft.dpi:\t96000\n", std::nullopt },
        { nullptr, "Xft.dpix:\t192\n*dpi:\t192\n", std::nullopt },
    };
    for (auto const& n : named)
        EXPECT_EQ(Render::desktopScale(n.gdkScale, n.resources), n.scale) << (n.gdkScale ? n.gdkScale : "-") << " " << n.resources;

    struct Opening {
        std::optional<double> desktop;
        UI::Size room;
        double scale;
    };
    UI::Size landscape { 1024, 768 };
    Opening const opening[] = {
        // Named: the desktop's scale, never below the tablet's own size; the room fits it later.
        { 2, { 3840, 2120 }, 2 },
        { 1.5, { 1366, 700 }, 1.5 },
        { 0.75, { 3840, 2120 }, 1 },
        // Named by no one: as many whole tablets as the room holds.
        { std::nullopt, { 3840, 2120 }, 2 },
        { std::nullopt, { 7680, 4280 }, 5 },
        { std::nullopt, { 1920, 1050 }, 1 },
        { std::nullopt, { 1366, 700 }, 1 },
        { std::nullopt, { 1024, 600 }, 1 },
        { std::nullopt, { 0, 0 }, 1 },
    };
    for (auto const& o : opening)
        EXPECT_EQ(Render::openingScale(o.desktop, landscape, o.room), o.scale) << UI::toString(o.room);
}

TEST(KeyMappingWatch, KeySymbolsThatAreCharactersBecomeTheirText)
{
    struct Case {
        unsigned long keysym;
        std::optional<std::string> text;
    };
    Case const cases[] = {
        { 0x4a, "J" },
        { 0xfc, "ü" },
        { 0x100041c, "М" },
        { 0x101f600, "😀" },
        // Keys that type no character of their own: Return, a dead accent, a legacy Cyrillic symbol.
        { 0xff0d, std::nullopt },
        { 0xfe51, std::nullopt },
        { 0x6cd, std::nullopt },
        { 0x100d800, std::nullopt },
        { 0, std::nullopt },
    };
    for (auto const& c : cases)
        EXPECT_EQ(Render::KeyMappingWatch::textOfKeySym(c.keysym), c.text) << std::hex << c.keysym;
}

// A spare key bound in turn to two letters and back to nothing, as a typing tool does, each change
// read by the watch before the next is made: a press is read as the binding that stood at its time
// once the key has been bound anew since, and left to the look-up of the moment otherwise.
TEST(KeyMappingWatch, ReadsThePressAsTheBindingThatStoodAtItsTime)
{
    TestSupport::PrivateDisplay display(640, 480);
    if (!display.isRunning())
        GTEST_SKIP() << "no X server of its own";
    TestSupport::KeyboardMapping mapping;
    ASSERT_TRUE(mapping.isOpen());
    Render::KeyMappingWatch watch(std::getenv("DISPLAY"));
    ASSERT_TRUE(watch.isRunning());
    auto spare = mapping.spareKeys(2);
    ASSERT_EQ(spare.size(), 2u);
    unsigned key = spare[0], other = spare[1];
    // The server's times count milliseconds: each binding of the key is made once the server's clock
    // has moved past the one before.
    auto after = [&](unsigned long time) {
        unsigned long now = time;
        while (now == time)
            now = mapping.serverTime();
        return now != 0;
    };

    // A minute is no part of the check: only a watch that never reads a change waits that long.
    // Each change's notices all read before the next change is made, and the next made once the
    // server's clock has moved past the last of them.
    unsigned long zhe = mapping.bind(key, 0x1000436, 0x1000416);
    ASSERT_TRUE(zhe && watch.waitUntilRead(mapping.lastNotice(), 60));
    ASSERT_TRUE(after(mapping.lastNotice()));
    unsigned long yeru = mapping.bind(key, 0x100044b, 0x100042b);
    ASSERT_TRUE(yeru && watch.waitUntilRead(mapping.lastNotice(), 60));
    ASSERT_TRUE(after(mapping.lastNotice()));
    unsigned long spareAgain = mapping.bind(key, 0, 0);
    ASSERT_TRUE(spareAgain && watch.waitUntilRead(mapping.lastNotice(), 60));

    constexpr unsigned shift = 1;
    struct Case {
        char const* name;
        unsigned long time;
        unsigned keycode;
        unsigned state;
        std::optional<std::string> text;
    };
    Case const cases[] = {
        { "pressed while bound to ж", zhe, key, 0, "ж" },
        { "the same with Shift", zhe, key, shift, "Ж" },
        { "pressed while bound to ы", yeru, key, 0, "ы" },
        { "the same with Shift", yeru, key, shift, "Ы" },
        // What the key means now is what a look-up now reads: nothing for the watch to say.
        { "pressed once spare again", spareAgain, key, 0, std::nullopt },
        { "pressed before the first binding, when the key typed nothing", zhe - 1, key, 0, std::nullopt },
        { "a key never bound anew", zhe, other, 0, std::nullopt },
    };
    for (auto const& c : cases)
        EXPECT_EQ(watch.textOfPressMappedSince(c.time, c.keycode, c.state), c.text) << c.name;
}

// A screen that turns, with a button counting its taps and a field that counts its returns.
class KeysController final : public UI::ViewController, public UI::TextFieldDelegate {
public:
    bool shouldAutorotateToInterfaceOrientation(UI::InterfaceOrientation) override { return true; }
    void loadView() override
    {
        ViewController::loadView();
        button = UI::Button::buttonWithType(UI::Button::Type::RoundedRect);
        button->setFrame({ 100, 100, 200, 60 });
        button->setTitle("Count");
        button->addTarget(UI::Control::TouchUpInside, [this](UI::Control&) { ++taps; });
        view()->addSubview(button);
        // Low in the window, where the tablet's keyboard would cover it.
        field = std::make_shared<UI::TextField>(UI::Rect { 100, 660, 400, 31 });
        field->setBorderStyle(UI::TextField::BorderStyle::RoundedRect);
        field->setAutoresizingMask(UI::View::FlexibleTopMargin);
        field->setDelegate(this);
        view()->addSubview(field);
    }
    bool textFieldShouldReturn(UI::TextField&) override
    {
        ++returns;
        return true;
    }
    std::shared_ptr<UI::Button> button;
    std::shared_ptr<UI::TextField> field;
    int taps { 0 };
    int returns { 0 };
};

class WindowHostTest : public ::testing::Test {
protected:
    void TearDown() override { close(); }
    void close()
    {
        host.reset();
        controller.reset();
        UI::Application::reset();
        display.reset();
        Foundation::RunLoop::resetMain(std::make_shared<Foundation::VirtualClock>());
        Foundation::NotificationCenter::defaultCenter().removeAllObservers();
    }

    // The window on an X server of the test's own with a screen of that size; false (the test is
    // skipped) when there is none.
    // On the run loop's clock given, the real one when none.
    bool open(int width, int height, UI::InterfaceOrientation orientation = UI::InterfaceOrientation::LandscapeLeft, bool prepared = false,
        std::shared_ptr<Foundation::Clock> clock = nullptr)
    {
        if (!TestSupport::hasXdotool())
            return false;
        display = std::make_unique<TestSupport::PrivateDisplay>(width, height);
        if (!display->isRunning())
            return false;
        Foundation::RunLoop::resetMain(std::move(clock));
        Foundation::NotificationCenter::defaultCenter().removeAllObservers();
        UI::Application::reset(orientation);
        controller = std::make_shared<KeysController>();
        UI::Application::shared().setRootViewController(controller);
        // As the application starts: the display connected to on a thread while the screen is made.
        if (prepared)
            Render::WindowHost::prepareInBackground();
        host = std::make_unique<Render::WindowHost>();
        if (!host->open("Zelvo keys"))
            return false;
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!SDL_GetWindowWMInfo(SDL_GetWindowFromID(host->windowID()), &info) || info.subsystem != SDL_SYSWM_X11)
            return false;
        xid = std::to_string(info.info.x11.window);
        // A click sent before the X server shows the window goes to the root window instead: the
        // tests begin once the window is viewable.
        return TestSupport::runWhileTurning({ "xdotool", "search", "--sync", "--onlyvisible", "--name", "Zelvo keys" }, [this] { host->step(0.01); },
            [] { return true; });
    }

    bool xdotool(std::vector<std::string> args, std::function<bool()> const& condition)
    {
        return TestSupport::xdotool(std::move(args), [this] { host->step(0.01); }, condition);
    }
    void turnFor(double seconds)
    {
        TestSupport::turnFor(seconds, [this] { host->step(0.01); });
    }
    // A click on the middle of a view, where the window shows it.
    std::vector<std::string> clickAt(UI::View& view)
    {
        auto point = view.convertPoint({ view.bounds().midX(), view.bounds().midY() }, nullptr);
        auto drawing = host->drawingRect();
        double scale = drawing.width() / UI::Application::shared().screenSize().width;
        return { "mousemove", "--window", xid, std::to_string(int(drawing.x() + point.x * scale + 0.5)),
            std::to_string(int(drawing.y() + point.y * scale + 0.5)), "click", "1" };
    }
    static std::string screenshotPath(std::string const& name)
    {
        char const* build = std::getenv("ZELVO_TEST_BUILD_DIR");
        auto dir = std::filesystem::path(build ? build : std::filesystem::temp_directory_path().string()) / "screenshots";
        std::filesystem::create_directories(dir);
        return (dir / name).string();
    }
    UI::Rect windowFrame()
    {
        auto* window = SDL_GetWindowFromID(host->windowID());
        int x = 0, y = 0, w = 0, h = 0;
        SDL_GetWindowPosition(window, &x, &y);
        SDL_GetWindowSize(window, &w, &h);
        return { double(x), double(y), double(w), double(h) };
    }
    static bool inside(UI::Rect frame, UI::Rect area)
    {
        return frame.x() >= area.x() && frame.y() >= area.y() && frame.maxX() <= area.maxX() && frame.maxY() <= area.maxY();
    }
    // The rows of the screen where the window does not show the picture last drawn, where the host
    // says it lies; what the screen shows is kept beside the other screenshots.
    std::string rowsNotShowingTheFrame(std::string const& name)
    {
        auto shown = TestSupport::shownWindow(*host);
        if (!shown || !host->frame())
            return "no window";
        shown->writePNG(screenshotPath(name));
        auto wrong = TestSupport::rowsNotShowingTheFrame(*shown, *host->frame(), host->drawingRect());
        return wrong.empty() ? "" : TestSupport::describeRows(wrong);
    }

    std::unique_ptr<TestSupport::PrivateDisplay> display;
    std::shared_ptr<KeysController> controller;
    std::unique_ptr<Render::WindowHost> host;
    std::string xid;
    UI::TestDriver driver;
};

TEST_F(WindowHostTest, TheDesktopsKeyboardTypesAndF8Turns)
{
    if (!open(1280, 1024))
        GTEST_SKIP() << "no X server of its own, or no xdotool";
    auto& app = UI::Application::shared();
    auto& field = *controller->field;
    ASSERT_TRUE(xdotool(clickAt(field), [&] { return field.isEditing(); }));
    // No keyboard is drawn: the field and what lies below it stay in sight.
    EXPECT_EQ(driver.findByClass("Keyboard"), nullptr);
    EXPECT_EQ(app.window().hitTest({ 300, 740 }), controller->view().get());

    // Whatever the desktop's keyboard types arrives, in the layout the user has set: German letters,
    // Cyrillic ones, punctuation, digits; Backspace takes the last character, Return is the field's
    // return.
    auto layout = [&](char const* name) { return TestSupport::runWhileTurning({ "setxkbmap", name }, [this] { host->step(0.01); }, [] { return true; }); };
    if (TestSupport::hasSetxkbmap()) {
        ASSERT_TRUE(layout("de"));
        ASSERT_TRUE(xdotool({ "type", "--delay", "30", "Grüße, 1.75!" }, [&] { return field.text() == "Grüße, 1.75!"; })) << field.text();
        ASSERT_TRUE(layout("ru"));
        ASSERT_TRUE(xdotool({ "type", "--delay", "30", " Ёжик" }, [&] { return field.text() == "Grüße, 1.75! Ёжик"; })) << field.text();
        ASSERT_TRUE(layout("us"));
    } else {
        ASSERT_TRUE(xdotool({ "type", "--delay", "30", "Grusse, 1.75! Ezhik" }, [&] { return field.text() == "Grusse, 1.75! Ezhik"; })) << field.text();
        field.setText("Grüße, 1.75! Ёжик");
    }
    ASSERT_TRUE(xdotool({ "key", "--delay", "30", "BackSpace", "Return" }, [&] { return controller->returns == 1; }));
    EXPECT_EQ(field.text(), "Grüße, 1.75! Ёжи");
    host->redraw();
    EXPECT_TRUE(host->saveScreenshot(screenshotPath("window-keys-landscape.png")));

    // F5 and Ctrl+R are a desktop's refresh: nothing turns and nothing is lost.
    xdotool({ "key", "--delay", "30", "F5", "ctrl+r" }, [] { return true; });
    turnFor(0.3);
    EXPECT_EQ(app.statusBarOrientation(), UI::InterfaceOrientation::LandscapeLeft);
    EXPECT_EQ(field.text(), "Grüße, 1.75! Ёжи");

    // F8 turns the tablet: the window takes the upright shape inside the work area, and the field
    // keeps its text and the typing.
    ASSERT_TRUE(xdotool({ "key", "F8" }, [&] { return UI::isPortrait(app.statusBarOrientation()); }));
    turnFor(0.3);
    auto frame = windowFrame();
    EXPECT_EQ(frame.size, (UI::Size { 768, 1024 }));
    EXPECT_TRUE(inside(frame, { 0, 0, 1280, 1024 })) << UI::toString(frame);
    EXPECT_TRUE(field.isEditing());
    ASSERT_TRUE(xdotool({ "type", "--delay", "30", " ok" }, [&] { return field.text() == "Grüße, 1.75! Ёжи ok"; })) << field.text();
    EXPECT_EQ(driver.findByClass("Keyboard"), nullptr);
    host->redraw();
    EXPECT_TRUE(host->saveScreenshot(screenshotPath("window-keys-portrait.png")));
}

TEST_F(WindowHostTest, TheWindowsShapeTurnsTheTabletAndTheMouseFindsTheScaledScreen)
{
    if (!open(1280, 1024))
        GTEST_SKIP() << "no X server of its own, or no xdotool";
    auto& app = UI::Application::shared();
    // The desktop's answer to the window's own sizing is not taken for the user's.
    turnFor(0.7);
    EXPECT_EQ(app.statusBarOrientation(), UI::InterfaceOrientation::LandscapeLeft);

    // Made taller than wide by the user: the tablet stands upright, drawn as large as the window
    // holds, and a click lands on the button where it is drawn.
    ASSERT_TRUE(xdotool({ "windowmove", xid, "10", "10" }, [&] { return windowFrame().origin == UI::Point { 10, 10 }; }));
    ASSERT_TRUE(xdotool({ "windowsize", xid, "600", "900" }, [&] { return UI::isPortrait(app.statusBarOrientation()); }));
    turnFor(0.2);
    EXPECT_EQ(host->drawingRect(), (UI::Rect { 0, 50, 600, 800 }));
    EXPECT_EQ(host->screenPoint({ 300, 450 }), (UI::Point { 384, 512 }));
    auto& button = *controller->button;
    ASSERT_TRUE(xdotool(clickAt(button), [&] { return controller->taps == 1; }));
    // The band above the drawing is no part of the screen.
    xdotool({ "mousemove", "--window", xid, "300", "20", "click", "1" }, [] { return true; });
    turnFor(0.2);
    EXPECT_EQ(controller->taps, 1);

    // Wider than tall again: on its side. F8 then keeps the scale the user chose.
    ASSERT_TRUE(xdotool({ "windowsize", xid, "900", "600" }, [&] { return !UI::isPortrait(app.statusBarOrientation()); }));
    turnFor(0.2);
    EXPECT_EQ(host->drawingRect(), (UI::Rect { 50, 0, 800, 600 }));
    ASSERT_TRUE(xdotool({ "key", "F8" }, [&] { return UI::isPortrait(app.statusBarOrientation()); }));
    turnFor(0.3);
    EXPECT_EQ(windowFrame().size, (UI::Size { 600, 800 }));
    EXPECT_EQ(host->drawingRect(), (UI::Rect { 0, 0, 600, 800 }));
    ASSERT_TRUE(xdotool(clickAt(button), [&] { return controller->taps == 2; }));
}

// A screen lower than the tablet: the upright window is drawn smaller, whole and inside it, and the
// mouse still finds what it points at.
TEST_F(WindowHostTest, ASmallScreenShowsTheWholeWindowSmaller)
{
    if (!open(1024, 768, UI::InterfaceOrientation::Portrait))
        GTEST_SKIP() << "no X server of its own, or no xdotool";
    EXPECT_EQ(windowFrame(), (UI::Rect { 224, 0, 576, 768 }));
    EXPECT_EQ(host->drawingRect(), (UI::Rect { 0, 0, 576, 768 }));
    host->redraw();
    auto path = screenshotPath("window-small-screen-portrait.png");
    ASSERT_TRUE(host->saveScreenshot(path));
    auto shot = UI::Image::imageWithContentsOfFile(path);
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->pixelWidth(), 576);
    EXPECT_EQ(shot->pixelHeight(), 768);
    ASSERT_TRUE(xdotool(clickAt(*controller->button), [&] { return controller->taps == 1; }));

    // On its side the tablet fills that screen exactly.
    ASSERT_TRUE(xdotool({ "key", "F8" }, [] { return !UI::isPortrait(UI::Application::shared().statusBarOrientation()); }));
    turnFor(0.3);
    EXPECT_EQ(windowFrame(), (UI::Rect { 0, 0, 1024, 768 }));
    EXPECT_EQ(host->drawingRect(), (UI::Rect { 0, 0, 1024, 768 }));
}

// A screen lower than the tablet (a laptop's 1366 x 768 less its panel, a netbook's 1024 x 600), in
// both orientations: from the first frame on the window shows the whole picture from its top edge,
// where the mouse is mapped, and a click lands on the control drawn under it.
TEST_F(WindowHostTest, ALowScreenShowsTheWholePictureFromTheFirstFrame)
{
    using enum UI::InterfaceOrientation;
    struct Case {
        int width, height;
        UI::InterfaceOrientation orientation;
        UI::Rect window;
    };
    Case const cases[] = {
        { 1366, 700, LandscapeLeft, { 217, 0, 933, 700 } },
        { 1366, 700, Portrait, { 421, 0, 525, 700 } },
        { 1024, 600, LandscapeLeft, { 112, 0, 800, 600 } },
        { 1024, 600, Portrait, { 287, 0, 450, 600 } },
    };
    for (auto const& c : cases) {
        std::string name = std::to_string(c.width) + "x" + std::to_string(c.height) + (c.orientation == Portrait ? "-portrait" : "-landscape");
        SCOPED_TRACE(name);
        if (!open(c.width, c.height, c.orientation))
            GTEST_SKIP() << "no X server of its own, or no xdotool";
        EXPECT_EQ(windowFrame(), c.window);
        // As large as the window holds, less a row lost to rounding.
        auto drawing = host->drawingRect();
        EXPECT_EQ(drawing.origin, UI::Point {});
        EXPECT_EQ(drawing.width(), c.window.width());
        EXPECT_NEAR(drawing.height(), c.window.height(), 1);
        // What open() drew, before any event was handled.
        EXPECT_EQ(rowsNotShowingTheFrame("window-first-frame-" + name + ".png"), "");
        // The window's first turns (the server taking its place and size) pass before the first
        // click, as they do before any person's: with screenshots written fast, the click had come
        // within milliseconds of the window's opening and was, under the whole suite's load, most
        // often lost.
        turnFor(0.3);
        ASSERT_TRUE(xdotool(clickAt(*controller->button), [&] { return controller->taps == 1; }));
        ASSERT_TRUE(xdotool(clickAt(*controller->field), [&] { return controller->field->isEditing(); }));
        ASSERT_TRUE(xdotool({ "type", "--delay", "20", "ok" }, [&] { return controller->field->text() == "ok"; }));
        EXPECT_EQ(rowsNotShowingTheFrame("window-typed-" + name + ".png"), "");
        // Turned by the rotation key, the window takes the other shape inside the screen and shows
        // the whole picture again, where the clicks go.
        bool upright = c.orientation != Portrait;
        UI::Rect screen { 0, 0, double(c.width), double(c.height) };
        ASSERT_TRUE(xdotool({ "key", "F8" }, [&] {
            auto turned = windowFrame();
            return UI::isPortrait(UI::Application::shared().statusBarOrientation()) == upright && turned.height() == c.height && inside(turned, screen)
                && (turned.width() > turned.height()) != upright;
        })) << UI::toString(windowFrame());
        EXPECT_EQ(rowsNotShowingTheFrame("window-turned-" + name + ".png"), "");
        ASSERT_TRUE(xdotool(clickAt(*controller->button), [&] { return controller->taps == 2; }));
        close();
    }
}

// The display connected to ahead of the window, as the application starts: the first frame is drawn
// straight into the window's own pixels, at a scale of no whole number, and is the very picture the
// screen draws on its own, laid over black.
TEST_F(WindowHostTest, APreparedWindowShowsTheScreenDrawnIntoItsOwnPixels)
{
    if (!open(1366, 741, UI::InterfaceOrientation::LandscapeLeft, true))
        GTEST_SKIP() << "no X server of its own, or no xdotool";
    EXPECT_EQ(windowFrame(), (UI::Rect { 189, 0, 988, 741 }));
    auto frame = host->frame();
    ASSERT_TRUE(frame);
    double scale = host->drawingRect().width() / 1024;
    auto alone = Render::renderView(UI::Application::shared().window(), scale);
    ASSERT_TRUE(alone);
    ASSERT_EQ(frame->pixelWidth(), alone->pixelWidth());
    ASSERT_EQ(frame->pixelHeight(), alone->pixelHeight());
    int differing = 0;
    for (int y = 0; y < frame->pixelHeight(); ++y) {
        for (int x = 0; x < frame->pixelWidth(); ++x) {
            // Over black a pixel shows its colour as far as it covers.
            UI::Color drawn = alone->pixel(x, y), shown = frame->pixel(x, y);
            double a = drawn.alpha;
            if (std::abs(shown.red - drawn.red * a) > 1.5 / 255 || std::abs(shown.green - drawn.green * a) > 1.5 / 255
                || std::abs(shown.blue - drawn.blue * a) > 1.5 / 255 || shown.alpha < 1)
                ++differing;
        }
    }
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(rowsNotShowingTheFrame("window-prepared.png"), "");
    ASSERT_TRUE(xdotool(clickAt(*controller->button), [&] { return controller->taps == 1; }));
}

// A window the user makes taller than wide, and taller than the screen, turns the tablet upright and
// comes back inside the work area, the screen's shape at the largest size it holds; made wider than
// tall again, it turns back on its side, inside too. The picture and the clicks follow each turn.
TEST_F(WindowHostTest, AWindowResizedBeyondTheScreenTurnsAndComesBackInside)
{
    if (!open(1366, 700))
        GTEST_SKIP() << "no X server of its own, or no xdotool";
    auto& app = UI::Application::shared();
    UI::Rect screen { 0, 0, 1366, 700 };
    turnFor(0.7);
    ASSERT_TRUE(xdotool({ "windowsize", xid, "600", "900" }, [&] { return UI::isPortrait(app.statusBarOrientation()) && inside(windowFrame(), screen); }));
    EXPECT_EQ(windowFrame().size, (UI::Size { 525, 700 }));
    EXPECT_EQ(host->drawingRect(), (UI::Rect { 0, 0, 525, 700 }));
    EXPECT_EQ(rowsNotShowingTheFrame("window-resized-tall.png"), "");
    ASSERT_TRUE(xdotool(clickAt(*controller->button), [&] { return controller->taps == 1; }));

    // Wider than the screen and on its side: back to the width the screen has room for. (The
    // desktop's answers to the window's own resizing come within half a second; the user's later.)
    turnFor(0.7);
    ASSERT_TRUE(xdotool({ "windowsize", xid, "1500", "650" }, [&] { return !UI::isPortrait(app.statusBarOrientation()) && inside(windowFrame(), screen); }));
    auto frame = windowFrame();
    EXPECT_TRUE(inside(frame, screen)) << UI::toString(frame);
    EXPECT_GT(frame.width(), frame.height());
    EXPECT_NEAR(host->drawingRect().width(), frame.width(), 1);
    EXPECT_NEAR(host->drawingRect().height(), frame.height(), 1);
    EXPECT_EQ(rowsNotShowingTheFrame("window-resized-wide.png"), "");
    ASSERT_TRUE(xdotool(clickAt(*controller->button), [&] { return controller->taps == 2; }));

    // A size the screen holds stays the user's, with bands beside the picture; a window that it
    // pushes past the screen's edge moves back inside.
    turnFor(0.7);
    ASSERT_TRUE(xdotool({ "windowmove", xid, "1000", "50" }, [&] { return windowFrame().origin == UI::Point { 1000, 50 }; }));
    ASSERT_TRUE(xdotool({ "windowsize", xid, "500", "600" }, [&] { return UI::isPortrait(app.statusBarOrientation()) && inside(windowFrame(), screen); }));
    EXPECT_EQ(windowFrame(), (UI::Rect { 866, 50, 500, 600 }));
    EXPECT_EQ(rowsNotShowingTheFrame("window-resized-inside.png"), "");
    ASSERT_TRUE(xdotool(clickAt(*controller->button), [&] { return controller->taps == 3; }));
}

// A key is taken as it comes: a turn that would wait a minute for work ends when the key arrives,
// and the frame that shows it is drawn and shown in the turn that takes it. Typing, the caret's
// moves and a selection draw only the field's place over the frame before, which is then the very
// picture a whole frame is, at a scale of no whole number, and what the screen shows.
TEST_F(WindowHostTest, AKeyIsDrawnInTheTurnThatTakesItWhereItChangedTheScreen)
{
    if (!open(1366, 741))
        GTEST_SKIP() << "no X server of its own, or no xdotool";
    auto& field = *controller->field;
    ASSERT_TRUE(xdotool(clickAt(field), [&] { return field.isEditing(); }));
    turnFor(0.3);
    auto sameAsWhole = [&](char const* what) {
        auto frame = host->frame();
        double scale = host->drawingRect().width() / 1024;
        auto alone = Render::renderView(UI::Application::shared().window(), scale);
        ASSERT_TRUE(frame && alone) << what;
        ASSERT_EQ(frame->pixelWidth(), alone->pixelWidth()) << what;
        ASSERT_EQ(frame->pixelHeight(), alone->pixelHeight()) << what;
        int differing = 0;
        for (int y = 0; y < frame->pixelHeight(); ++y) {
            for (int x = 0; x < frame->pixelWidth(); ++x) {
                UI::Color drawn = alone->pixel(x, y), shown = frame->pixel(x, y);
                double a = drawn.alpha;
                if (std::abs(shown.red - drawn.red * a) > 1.5 / 255 || std::abs(shown.green - drawn.green * a) > 1.5 / 255
                    || std::abs(shown.blue - drawn.blue * a) > 1.5 / 255)
                    ++differing;
            }
        }
        EXPECT_EQ(differing, 0) << what;
        EXPECT_EQ(rowsNotShowingTheFrame(std::string("window-partly-drawn-") + what + ".png"), "") << what;
    };
    struct Key {
        char const* what;
        std::vector<std::string> keys;
        std::function<bool()> done;
    };
    Key const keys[] = {
        { "typed", { "type", "--delay", "30", "Yoga" }, [&] { return field.text() == "Yoga"; } },
        { "caret", { "key", "--delay", "30", "Left", "Left" }, [&] { return field.selection().caret == 2; } },
        { "selection", { "key", "shift+Home" }, [&] { return !field.selection().isEmpty(); } },
        { "erased", { "key", "BackSpace" }, [&] { return field.text() == "ga"; } },
    };
    for (auto const& key : keys) {
        uint64_t whole = host->wholeFramesShown();
        std::vector<std::string> args { "xdotool" };
        args.insert(args.end(), key.keys.begin(), key.keys.end());
        std::vector<char*> argv;
        for (auto& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        ASSERT_EQ(posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), environ), 0);
        // Were the wait not ended by the key, each turn would last a minute.
        auto start = std::chrono::steady_clock::now();
        while (!key.done()) {
            host->step(60);
            ASSERT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(50)) << key.what << ": the turns waited out their time";
        }
        // The turn that took the key drew it: nothing is left to draw.
        EXPECT_EQ(host->step(0), true);
        uint64_t shown = host->framesShown();
        host->step(0);
        EXPECT_EQ(host->framesShown(), shown) << key.what;
        EXPECT_EQ(host->wholeFramesShown(), whole) << key.what;
        waitpid(pid, nullptr, 0);
        sameAsWhole(key.what);
    }
}

// Work the run loop has ready, as a download of many small files has (each file's end starts the
// next on a later turn), goes on between the window's frames: a frame is drawn once a frame interval
// of the loop's clock has passed, not after every turn, and input that comes meanwhile is taken at
// the next step, not after the work. The work here takes a millisecond of the loop's clock an item.
TEST_F(WindowHostTest, WorkReadyGoesOnBetweenFramesAndInputIsTakenAtOnce)
{
    auto clock = std::make_shared<Foundation::VirtualClock>();
    if (!open(1366, 741, UI::InterfaceOrientation::LandscapeLeft, false, clock))
        GTEST_SKIP() << "no X server of its own, or no xdotool";
    auto& loop = Foundation::RunLoop::main();
    constexpr int Items = 240;
    constexpr double ItemSeconds = 0.001;
    constexpr int TapAt = 100;
    auto& field = *controller->field;
    auto point = controller->button->convertPoint({ 100, 30 }, nullptr);
    auto drawing = host->drawingRect();
    double scale = drawing.width() / UI::Application::shared().screenSize().width;
    int x = int(drawing.x() + point.x * scale), y = int(drawing.y() + point.y * scale);
    int done = 0;
    std::optional<int> tappedAt;
    controller->button->addTarget(UI::Control::TouchUpInside, [&](UI::Control&) { tappedAt = done; });
    std::function<void()> item = [&] {
        ++done;
        field.setText(std::to_string(done));
        clock->set(clock->now() + ItemSeconds);
        // A click comes while the work goes on.
        if (done == TapAt) {
            for (auto type : { SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP }) {
                SDL_Event event {};
                event.type = type;
                event.button.windowID = host->windowID();
                event.button.button = SDL_BUTTON_LEFT;
                event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
                event.button.clicks = 1;
                event.button.x = x;
                event.button.y = y;
                SDL_PushEvent(&event);
            }
        }
        if (done < Items)
            loop.performLater(item);
    };
    // What opening the window drew is behind us.
    clock->set(clock->now() + 1);
    host->step(0);
    uint64_t before = host->framesShown();
    loop.performLater(item);
    int steps = 0;
    while (done < Items && steps < 10 * Items) {
        host->step(0.01);
        ++steps;
    }
    ASSERT_EQ(done, Items);
    uint64_t frames = host->framesShown() - before;
    double interval = host->frameInterval();
    double expected = Items * ItemSeconds / interval;
    // A frame an interval, not one an item: the window showed the work as it went, and no more often.
    EXPECT_LE(double(frames), expected + 2) << "steps " << steps;
    EXPECT_GE(double(frames), expected - 2) << "steps " << steps;
    EXPECT_LT(frames, uint64_t(Items / 10));
    // The click was taken at the next step, with the work still going.
    ASSERT_TRUE(tappedAt.has_value());
    EXPECT_LE(*tappedAt, TapAt + 1);
    EXPECT_EQ(controller->taps, 1);
    // What the work left undrawn is drawn once its frame is due.
    uint64_t shown = host->framesShown();
    clock->set(clock->now() + interval);
    host->step(0);
    EXPECT_EQ(host->framesShown(), shown + 1);
    EXPECT_EQ(field.text(), std::to_string(Items));

    // Input is drawn in the step that follows it at once, a frame interval or not, also where the
    // caller took it from SDL itself (the executable's loop watches the window's focus so).
    ASSERT_TRUE(field.becomeFirstResponder());
    host->step(0);
    for (bool byCaller : { false, true }) {
        SCOPED_TRACE(byCaller ? "handled by the caller" : "handled by the step");
        SDL_Event typed {};
        typed.type = SDL_TEXTINPUT;
        typed.text.windowID = host->windowID();
        std::snprintf(typed.text.text, sizeof typed.text.text, "%s", "x");
        if (byCaller)
            host->handleEvent(&typed);
        else
            SDL_PushEvent(&typed);
        shown = host->framesShown();
        host->step(0);
        EXPECT_EQ(host->framesShown(), shown + 1);
        EXPECT_EQ(field.text().back(), 'x');
    }
}

}

