// The base screens: background swaps by the layout hooks, navigation buttons and their sounds,
// button metrics and rows, the dim overlay and the deferred message screen.

#include "UITestSupport.h"

#include <screens/BaseController.h>
#include <screens/HXBaseViewController.h>
#include <screens/HXScreenBase.h>
#include <screens/HXViewController.h>
#include <screens/TapSoundPlayer.h>

#include <ui/BarButtonItem.h>
#include <ui/NavigationController.h>
#include <ui/Window.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Installed by the fixture for every test. Its list proves silence as well: it stays empty when an
// action plays no tap.
class RecordingTapPlayer final : public TapSoundPlayer {
public:
    void playTap() override { events.push_back("tap"); }
    std::vector<std::string> events;
};

// The bottom of the navigation stack, which gives a back button somewhere to return to. It accepts
// every orientation so that it does not stand in the way of a rotation.
class HomeScreen final : public UI::ViewController {
public:
    HomeScreen() { setTitle("Home"); }
    bool shouldAutorotateToInterfaceOrientation(UI::InterfaceOrientation) override { return true; }
};

// An application screen that logs its hooks. Each override calls the base class first, so an entry
// means that the base has already done its part, for instance swapped the background or played the
// tap.
class AppScreen final : public BaseController {
public:
    // The log is held by reference and must outlive the screen. Tests pass the fixture's list or a
    // local one, so entries can be compared with those of other recorders in one order.
    explicit AppScreen(std::vector<std::string>& log) : m_log(log) { setTitle("Screen"); }
    bool shouldAutorotateToInterfaceOrientation(UI::InterfaceOrientation) override { return true; }
    void loadView() override
    {
        BaseController::loadView();
        // The buttons are added after the base has built the view, so each shown AppScreen has a
        // left and a right button without further setup.
        addBackNavigationButtonWithText("Back");
        addRightNavigationButtonWithText("Save");
    }
    void layoutPortrait() override
    {
        BaseController::layoutPortrait();
        m_log.push_back("portrait");
    }
    void layoutLandscape() override
    {
        BaseController::layoutLandscape();
        m_log.push_back("landscape");
    }
    void rightNavigationButtonTapped() override
    {
        BaseController::rightNavigationButtonTapped();
        m_log.push_back("save");
    }
    float widthForNavigationButtonText(std::string const& text) const override
    {
        // A negative value means "measure the text". Zero is a fixed width like any other, which
        // lets a test ask for an empty title.
        return fixedWidth >= 0 ? fixedWidth : BaseController::widthForNavigationButtonText(text);
    }
    float fixedWidth { -1 };

private:
    std::vector<std::string>& m_log;
};

// The toolkit counterpart of AppScreen. It keeps its own log, adds no buttons in loadView and
// leaves the autorotation answer to the base class, so tests can check that default.
class ToolkitScreen final : public HXViewController {
public:
    std::string portraitBackgroundImageName() const override { return "base_background_portrait.jpg"; }
    std::string landscapeBackgroundImageName() const override { return "base_background_landscape.jpg"; }
    void layoutPortrait() override
    {
        HXViewController::layoutPortrait();
        log.push_back("portrait");
    }
    void layoutLandscape() override
    {
        HXViewController::layoutLandscape();
        log.push_back("landscape");
    }
    float widthForNavigationButtonText(std::string const& text) const override
    {
        return fixedWidth >= 0 ? fixedWidth : HXViewController::widthForNavigationButtonText(text);
    }
    void viewDidAppear(bool animated) override
    {
        HXViewController::viewDidAppear(animated);
        log.push_back("appeared");
    }
    std::vector<std::string> log;
    float fixedWidth { -1 };
};

class BaseScreensTest : public UITest {
protected:
    void SetUp() override
    {
        UITest::SetUp();
        player = std::make_shared<RecordingTapPlayer>();
        // Installing replaces the global player. Tests that need another one install it over this,
        // and TearDown clears whichever is current.
        TapSoundPlayer::install(player);
    }
    void TearDown() override
    {
        // The player is global, so it is removed while the test's objects still exist. Some tests
        // install probes that point at their local variables.
        TapSoundPlayer::install(nullptr);
        UITest::TearDown();
    }
    // A navigation controller with a home screen and the given screen pushed on it.
    void show(std::shared_ptr<UI::ViewController> screen)
    {
        // The controller is kept in the fixture so that tests can count its stack after a tap.
        // Making it the root before the push means that the screen appears inside a live window.
        nav = std::make_shared<UI::NavigationController>(std::make_shared<HomeScreen>());
        UI::Application::shared().setRootViewController(nav);
        nav->pushViewController(std::move(screen), false);
        driver.wait(1);
        // Frames are compared right after this helper returns, so pending layout is carried out
        // here instead of at the next frame.
        UI::Application::shared().window().layoutIfNeeded();
    }

    std::shared_ptr<RecordingTapPlayer> player;
    std::shared_ptr<UI::NavigationController> nav;
    std::vector<std::string> log;
};

TEST_F(BaseScreensTest, LayoutHooksSwapTheBackgroundsByOrientation)
{
    struct Case {
        UI::InterfaceOrientation orientation;
        char const* hook;
    };
    // Both portrait orientations must run the same hook, and so must both landscape ones.
    for (Case c : { Case { UI::InterfaceOrientation::Portrait, "portrait" }, Case { UI::InterfaceOrientation::PortraitUpsideDown, "portrait" },
             Case { UI::InterfaceOrientation::LandscapeLeft, "landscape" }, Case { UI::InterfaceOrientation::LandscapeRight, "landscape" } }) {
        SCOPED_TRACE(int(c.orientation));
        // The application is restarted in the orientation under test, so the first layout of the
        // screen is checked and not a rotation into it.
        UI::Application::reset(c.orientation);
        log.clear();
        auto screen = std::make_shared<AppScreen>(log);
        show(screen);
        ASSERT_FALSE(log.empty());
        // Just the first entry is checked, because showing a screen may lay it out more than once.
        EXPECT_EQ(log.front(), c.hook);
        ASSERT_TRUE(screen->portraitBackgroundImage());
        ASSERT_TRUE(screen->landscapeBackgroundImage());
        // One side is turned into a std::string so that the characters are compared; two char
        // pointers would compare by address.
        bool portrait = std::string(c.hook) == "portrait";
        EXPECT_EQ(screen->backgroundImageView()->image(), portrait ? screen->portraitBackgroundImage() : screen->landscapeBackgroundImage());
        EXPECT_EQ(screen->contentView()->subviews().front(), screen->backgroundImageView());
    }

    // A rotation runs the hook of the target orientation once.
    log.clear();
    // The loop's last screen is still on the stack, in LandscapeRight. The turn to Portrait is
    // therefore a real change of orientation.
    auto screen = std::dynamic_pointer_cast<AppScreen>(nav->viewControllers().back());
    ASSERT_TRUE(driver.rotate(UI::InterfaceOrientation::Portrait));
    // The exact comparison also rules out a second run of the hook during the same rotation.
    EXPECT_EQ(log, std::vector<std::string> { "portrait" });
    EXPECT_EQ(screen->backgroundImageView()->image(), screen->portraitBackgroundImage());
    EXPECT_TRUE(driver.savePNG(screenshotPath("toolkit-base-screen-portrait.png")));
    ASSERT_TRUE(driver.rotate(UI::InterfaceOrientation::LandscapeLeft));
    EXPECT_EQ(screen->backgroundImageView()->image(), screen->landscapeBackgroundImage());
    EXPECT_TRUE(driver.savePNG(screenshotPath("toolkit-base-screen-landscape.png")));
}

// The part the three base screens share, over each of them: the background view lies at the back
// of the content view and fills it, the bar is shown when the screen appears, and every rotation
// re-lays the background for the orientation it turns to.
TEST_F(BaseScreensTest, EveryBaseScreenSwapsItsBackgroundWhenItTurns)
{
    struct HelpDeskScreen final : HXBaseViewController {
        std::string portraitBackgroundImageName() const override { return "base_background_portrait.jpg"; }
        std::string landscapeBackgroundImageName() const override { return "base_background_landscape.jpg"; }
        bool shouldAutorotateToInterfaceOrientation(UI::InterfaceOrientation) override { return true; }
    };
    struct Case {
        char const* name;
        // A factory and not a finished screen, because each screen has to be built after the
        // application has been reset for its case.
        std::function<std::shared_ptr<HXScreenBase>()> make;
    };
    std::vector<std::string> unused;
    for (Case const& c : { Case { "application", [&] { return std::make_shared<AppScreen>(unused); } },
             Case { "toolkit", [] { return std::make_shared<ToolkitScreen>(); } },
             Case { "help desk", [] { return std::make_shared<HelpDeskScreen>(); } } }) {
        SCOPED_TRACE(c.name);
        // Starts in landscape so that the first turn of the list below has to change the image.
        UI::Application::reset(UI::InterfaceOrientation::LandscapeLeft);
        auto screen = c.make();
        nav = std::make_shared<UI::NavigationController>(std::make_shared<HomeScreen>());
        // The bar is hidden before the push, so finding it visible later shows that the screen
        // itself brought it back.
        nav->setNavigationBarHidden(true, false);
        UI::Application::shared().setRootViewController(nav);
        nav->pushViewController(screen, false);
        driver.wait(1);
        UI::Application::shared().window().layoutIfNeeded();

        EXPECT_FALSE(nav->isNavigationBarHidden());
        auto const& content = screen->contentView();
        auto const& background = screen->backgroundImageView();
        // Stops the test before the pointers are used below; a failed EXPECT would go on and
        // dereference a null view.
        ASSERT_TRUE(content && background);
        EXPECT_EQ(content->subviews().front(), background);
        ASSERT_TRUE(screen->portraitBackgroundImage() && screen->landscapeBackgroundImage());
        EXPECT_EQ(background->image(), screen->landscapeBackgroundImage());

        // From LandscapeLeft the order alternates between portrait and landscape, so each turn
        // needs the other image. A screen that missed one swap would be caught at that step.
        for (auto orientation : { UI::InterfaceOrientation::Portrait, UI::InterfaceOrientation::LandscapeRight, UI::InterfaceOrientation::PortraitUpsideDown }) {
            SCOPED_TRACE(int(orientation));
            ASSERT_TRUE(driver.rotate(orientation));
            UI::Application::shared().window().layoutIfNeeded();
            EXPECT_EQ(background->image(), UI::isPortrait(orientation) ? screen->portraitBackgroundImage() : screen->landscapeBackgroundImage());
            // Width and height change places in a turn, so a background that kept its old frame
            // would fail here even with the right image.
            EXPECT_EQ(background->frame(), content->bounds());
            EXPECT_EQ(content->bounds().size, screen->view()->bounds().size);
        }
    }
}

TEST_F(BaseScreensTest, ToolkitScreenHooksRunOnlyOnceTheViewIsLoaded)
{
    auto screen = std::make_shared<ToolkitScreen>();
    // No view has been loaded yet, so the rotation must pass without running a hook. The hooks
    // work on the background view, which does not exist at this point.
    screen->willRotateToInterfaceOrientation(UI::InterfaceOrientation::Portrait, 0.3);
    EXPECT_TRUE(screen->log.empty());
    show(screen);
    // The screen comes up in landscape although the earlier call named Portrait: that call left
    // nothing behind for the first layout to pick up.
    EXPECT_EQ(screen->log.front(), "landscape");
    EXPECT_EQ(screen->backgroundImageView()->image(), screen->landscapeBackgroundImage());
    EXPECT_EQ(screen->view()->subviews().front(), screen->contentView());
    ASSERT_TRUE(driver.rotate(UI::InterfaceOrientation::PortraitUpsideDown));
    EXPECT_EQ(screen->backgroundImageView()->image(), screen->portraitBackgroundImage());
    // The integers 1 to 4 are cast to orientations. ToolkitScreen does not override this method,
    // so the test checks the base class's own answer.
    for (int o = 1; o <= 4; ++o)
        EXPECT_TRUE(screen->shouldAutorotateToInterfaceOrientation(UI::InterfaceOrientation(o)));
}

TEST_F(BaseScreensTest, BackButtonPlaysTheTapThenPops)
{
    auto screen = std::make_shared<AppScreen>(log);
    show(screen);
    // The sound comes first: when it plays, the screen is still on the stack.
    size_t depthAtTap = 0;
    struct Probe final : TapSoundPlayer {
        // The callback lets the test look at the navigation stack at the very moment the sound is
        // played.
        std::function<void()> onTap;
        void playTap() override { onTap(); }
    };
    auto probe = std::make_shared<Probe>();
    probe->onTap = [&] { depthAtTap = nav->viewControllers().size(); };
    TapSoundPlayer::install(probe);
    ASSERT_TRUE(driver.tap(screen->leftNavigationButton().get()));
    // Two screens, home and this one, were still there at the tap. Had the pop come first, the
    // count would have been 1.
    EXPECT_EQ(depthAtTap, 2u);
    // Gives the pop time to complete before the stack is counted again.
    driver.wait(1);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

TEST_F(BaseScreensTest, RightButtonPlaysTheTapBeforeTheScreensOwnAction)
{
    auto screen = std::make_shared<AppScreen>(log);
    show(screen);
    // Removes the layout entries from showing the screen, so the log holds just what the tap
    // causes.
    log.clear();
    struct Probe final : TapSoundPlayer {
        std::vector<std::string>* log {};
        void playTap() override { log->push_back("tap"); }
    };
    auto probe = std::make_shared<Probe>();
    // The probe and the screen write to the same list, which turns the order of sound and action
    // into something that can be compared.
    probe->log = &log;
    TapSoundPlayer::install(probe);
    ASSERT_TRUE(driver.tapText("Save"));
    EXPECT_EQ(log, (std::vector<std::string> { "tap", "save" }));

    // Without a player (the tap-sounds option off, or no audio player yet) the back tap still pops.
    TapSoundPlayer::install(nullptr);
    ASSERT_TRUE(driver.tap(screen->leftNavigationButton().get()));
    driver.wait(1);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

TEST_F(BaseScreensTest, ToolkitActionsPlayNoSound)
{
    auto screen = std::make_shared<ToolkitScreen>();
    show(screen);
    screen->addLeftStandardNavigationButtonWithText("Left");
    // The second call takes the place of the first button, so leftNavigationButton() now returns
    // the back button and triggering it pops the screen.
    screen->addBackNavigationButtonWithText("Back");
    // Without button images from the hooks the button is 0 high, so it is triggered directly.
    ASSERT_EQ(screen->leftNavigationButton()->frame().height(), 0);
    screen->leftNavigationButton()->sendActionsForControlEvents(UI::Control::TouchUpInside);
    driver.wait(1);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    // The fixture's recording player is still installed, so an empty list means that no tap was
    // requested, not that there was nobody to record it.
    EXPECT_TRUE(player->events.empty());
}

TEST_F(BaseScreensTest, CustomButtonWidthsFollowTheirTitlesAndImages)
{
    // The screen is never shown in this test: button items can be built and measured without a
    // loaded view.
    auto app = std::make_shared<AppScreen>(log);
    struct Case {
        float text;
        double back;
        double normal;
    };
    // The bundle's back image is 50 wide and the normal one 32; both are 30 high.
    for (Case c : { Case { 20.7f, 50, 32 }, Case { 47.9f, 65, 59 }, Case { 0, 50, 32 } }) {
        app->fixedWidth = c.text;
        auto back = app->backBarButtonItemWithText("x");
        auto normal = app->normalBarButtonItemWithText("x");
        EXPECT_EQ(back->frame(), (UI::Rect { 0, 0, c.back, 30 })) << c.text;
        EXPECT_EQ(normal->frame(), (UI::Rect { 0, 0, c.normal, 30 })) << c.text;
        // The left inset of the back button is twice that of the normal one, which explains the 6
        // points between their widths when the title decides.
        EXPECT_EQ(back->titleEdgeInsets(), (UI::EdgeInsets { 0, 12, 0, 6 }));
        EXPECT_EQ(normal->titleEdgeInsets(), (UI::EdgeInsets { 0, 6, 0, 6 }));
        EXPECT_EQ(back->titleColorForState(UI::Control::Normal), UI::Color::white());
        ASSERT_TRUE(back->backgroundImageForState(UI::Control::Normal));
        // The left cap is the part of the image that is not stretched, so the left edge keeps its
        // shape on wider buttons.
        EXPECT_EQ(back->backgroundImageForState(UI::Control::Normal)->leftCapWidth(), 14);
        EXPECT_EQ(normal->backgroundImageForState(UI::Control::Normal)->leftCapWidth(), 6);
    }
    // Titles measure at most 200 points on the application screen, 120 on the toolkit's.
    app->fixedWidth = -1;
    // Eighty wide letters are well beyond either limit, so the results depend on the limit and not
    // on the font: 200 + 18 = 218 for back and 200 + 12 = 212 for normal.
    std::string longTitle(80, 'W');
    EXPECT_EQ(app->backBarButtonItemWithText(longTitle)->frame().width(), 218);
    EXPECT_EQ(app->normalBarButtonItemWithText(longTitle)->frame().width(), 212);

    auto toolkit = std::make_shared<ToolkitScreen>();
    // The same sums with the lower limit: 120 + 18 = 138 and 120 + 12 = 132.
    EXPECT_EQ(toolkit->backBarButtonItemWithText(longTitle)->frame().width(), 138);
    EXPECT_EQ(toolkit->normalBarButtonItemWithText(longTitle)->frame().width(), 132);
    toolkit->fixedWidth = 30.4f;
    // ToolkitScreen supplies no button images, so there is no image to give a height or a least
    // width. What remains is 30 + 18 = 48 by 0.
    EXPECT_EQ(toolkit->backBarButtonItemWithText("x")->frame(), (UI::Rect { 0, 0, 48, 0 }));
    EXPECT_EQ(toolkit->normalBarButtonItemWithText("x", nullptr, nullptr)->frame(), (UI::Rect { 0, 0, 50, 0 }));
    // The help desk base class shares the limit of 120 points with the toolkit screen.
    EXPECT_EQ(std::make_shared<HXBaseViewController>()->backBarButtonItemWithText(longTitle)->frame().width(), 138);
}

TEST_F(BaseScreensTest, ButtonRowsLieSideBySideInAContainerOfTheirSize)
{
    auto screen = std::make_shared<AppScreen>(log);
    show(screen);
    auto a = UI::Button::buttonWithType(UI::Button::Type::Custom);
    // The origin of 5, 5 is there to be overwritten: the row places its buttons itself and keeps
    // only their sizes.
    a->setFrame({ 5, 5, 40, 30 });
    auto b = UI::Button::buttonWithType(UI::Button::Type::Custom);
    b->setFrame({ 0, 0, 60, 32 });
    screen->addRightNavigationButton(a);
    screen->addRightNavigationButton(b);
    auto item = screen->navigationItem().rightBarButtonItem();
    ASSERT_TRUE(item && item->customView());
    // The container is 40 + 10 + 60 = 110 wide, with a gap of 10 between the buttons, and as high
    // as the taller one, 32.
    EXPECT_EQ(item->customView()->frame(), (UI::Rect { 0, 0, 110, 32 }));
    EXPECT_EQ(a->frame(), (UI::Rect { 0, 0, 40, 30 }));
    EXPECT_EQ(b->frame(), (UI::Rect { 50, 0, 60, 32 }));

    // Adding a button that is already in the row changes nothing. The bar item stays the same
    // object, so the row was not rebuilt.
    screen->addRightNavigationButton(a);
    EXPECT_EQ(screen->navigationItem().rightBarButtonItem(), item);
    // Removing a button that was never added is ignored in the same way.
    screen->removeRightNavigationButton(UI::Button::buttonWithType(UI::Button::Type::Custom));
    EXPECT_EQ(screen->navigationItem().rightBarButtonItem(), item);

    screen->removeRightNavigationButton(a);
    screen->removeRightNavigationButton(b);
    item = screen->navigationItem().rightBarButtonItem();
    ASSERT_TRUE(item && item->customView());
    // An emptied row leaves its item in the bar with a container of no size; the item does not
    // become null.
    EXPECT_EQ(item->customView()->frame(), (UI::Rect { 0, 0, 0, 0 }));
    // The single custom button and the row are kept apart.
    EXPECT_TRUE(screen->rightNavigationButton());
}

TEST_F(BaseScreensTest, HelpDeskStandardBackDropsTheCustomLeftButton)
{
    auto screen = std::make_shared<HXBaseViewController>();
    show(screen);
    // The custom button is put in place first, so the test can see the standard one clear it.
    screen->addBackNavigationButtonWithText("Back");
    EXPECT_TRUE(screen->navigationItem().leftBarButtonItem());
    screen->addStandardBackNavigationButtonWithText("Tickets");
    EXPECT_FALSE(screen->navigationItem().leftBarButtonItem());
    EXPECT_FALSE(screen->leftNavigationButton());
    // The title sits in the back item, separate from the left item. Both the left item and the
    // stored button have to be gone for the standard back button to take over.
    ASSERT_TRUE(screen->navigationItem().backBarButtonItem());
    EXPECT_EQ(screen->navigationItem().backBarButtonItem()->title(), "Tickets");
}

TEST_F(BaseScreensTest, DimOverlayIsOneAndCoversTheWholeView)
{
    auto screen = std::make_shared<ToolkitScreen>();
    show(screen);
    // Added before the overlay so that there is a view the overlay has to cover. With nothing
    // above the content view, the order check below would prove less.
    auto extra = std::make_shared<UI::View>(UI::Rect { 0, 0, 50, 50 });
    screen->view()->addSubview(extra);
    // Hiding without an overlay is allowed and leaves the pointer null.
    screen->hideDimView();
    EXPECT_EQ(screen->dimView(), nullptr);
    screen->showDimView();
    // The second call must reuse the overlay that is up. One hide has to be enough to take it away
    // again, as checked at the end.
    screen->showDimView();
    // The overlay is counted through its activity indicator, so two stacked overlays would be
    // found as two indicators.
    auto overlays = driver.findAllByClass("ActivityIndicator");
    EXPECT_EQ(overlays.size(), 1u);
    ASSERT_TRUE(screen->dimView());
    EXPECT_EQ(screen->view()->subviews().back().get(), screen->dimView());
    EXPECT_EQ(screen->dimView()->frame(), screen->view()->bounds());
    // White level 0 with an alpha of 0.5, which is black at half strength. The comparison allows
    // for rounding in the colour values.
    EXPECT_TRUE(near(screen->dimView()->backgroundColor(), UI::Color::white(0, 0.5)));
    EXPECT_TRUE(driver.savePNG(screenshotPath("toolkit-dim-overlay.png")));
    screen->hideDimView();
    EXPECT_EQ(screen->dimView(), nullptr);
    EXPECT_TRUE(driver.findAllByClass("ActivityIndicator").empty());
}

TEST_F(BaseScreensTest, MessageScreenWaitsUntilNothingElseIsPresented)
{
    auto screen = std::make_shared<ToolkitScreen>();
    // The screen is the root itself, without a navigation controller, so the modal screens are
    // presented directly from it.
    UI::Application::shared().setRootViewController(screen);
    driver.wait(1);
    auto sheet = std::make_shared<UI::ViewController>();
    // The sheet occupies the one modal place, which forces the message screens set below to wait.
    screen->presentModalViewController(sheet, false);
    auto first = std::make_shared<UI::ViewController>();
    auto second = std::make_shared<UI::ViewController>();
    screen->setMessageController(first);
    // A single message screen can wait. The second replaces the first, which is then not shown at
    // all.
    screen->setMessageController(second);
    EXPECT_EQ(screen->modalViewController(), sheet.get());
    EXPECT_EQ(screen->messageController(), second);

    screen->dismissModalViewControllerAnimated(false);
    // The waiting screen goes up after the sheet is gone, so the loop needs time to run before the
    // result is checked.
    driver.wait(1);
    EXPECT_EQ(screen->modalViewController(), second.get());
    // The waiting place is emptied once its screen is presented; otherwise the next dismissal
    // would bring up the same message again.
    EXPECT_FALSE(screen->messageController());

    // Nothing presented: a message screen goes up at once.
    screen->dismissModalViewControllerAnimated(false);
    driver.wait(1);
    auto third = std::make_shared<UI::ViewController>();
    screen->setMessageController(third);
    // Checked without turning the loop, so the presentation has to happen within the call itself.
    EXPECT_EQ(screen->modalViewController(), third.get());
}

}
