#include "UITestSupport.h"

#include <ui/ActionSheet.h>
#include <ui/AlertView.h>
#include <ui/Button.h>
#include <ui/MenuController.h>
#include <ui/Pasteboard.h>
#include <ui/PopoverController.h>
#include <ui/ScrollView.h>
#include <ui/TextField.h>
#include <ui/TextView.h>
#include <ui/ViewController.h>
#include <ui/Window.h>

#include <foundation/DateSource.h>

namespace {

class SheetRecorder final : public UI::ActionSheetDelegate, public UI::AlertViewDelegate {
public:
    void clickedButtonAtIndex(UI::ActionSheet& sheet, int index) override { events.push_back("sheet " + std::to_string(sheet.tag()) + " clicked " + std::to_string(index)); }
    using UI::AlertViewDelegate::clickedButtonAtIndex;
    void didDismissWithButtonIndex(UI::ActionSheet&, int index) override { events.push_back("sheet dismissed " + std::to_string(index)); }
    void alertViewCancel(UI::AlertView&) override { events.push_back("alert cancel"); }
    void didDismissWithButtonIndex(UI::AlertView&, int index) override { events.push_back("alert dismissed " + std::to_string(index)); }
    std::vector<std::string> events;
};

class ApplicationTest : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        anchor = UI::Button::buttonWithType(UI::Button::Type::RoundedRect);
        anchor->setFrame({ 400, 300, 120, 44 });
        anchor->setTitle("Share");
        controller->view()->addSubview(anchor);
    }
    std::shared_ptr<UI::Button> anchor;
    SheetRecorder recorder;
};

TEST_F(ApplicationTest, ActionSheetIndicesAndTouchesOutside)
{
    auto sheet = std::make_shared<UI::ActionSheet>("Share the program", &recorder, "Cancel", "Delete", std::vector<std::string> { "Mail", "Print" });
    sheet->setTag(3);
    EXPECT_EQ(sheet->destructiveButtonIndex(), 0);
    EXPECT_EQ(sheet->firstOtherButtonIndex(), 1);
    EXPECT_EQ(sheet->cancelButtonIndex(), 3);
    sheet->showFromRect(anchor->bounds(), anchor.get(), true);
    auto& app = UI::Application::shared();
    ASSERT_EQ(app.visibleActionSheets().size(), 1u);
    // Beside the button, not over it; the tablet shows no cancel button.
    EXPECT_FALSE(sheet->frame().intersects(anchor->convertRect(anchor->bounds(), nullptr)));
    EXPECT_EQ(driver.findByText("Cancel"), nullptr);
    EXPECT_TRUE(driver.savePNG(screenshotPath("action-sheet.png")));

    ASSERT_TRUE(driver.tapText("Print"));
    EXPECT_EQ(recorder.events, (std::vector<std::string> { "sheet 3 clicked 2", "sheet dismissed 2" }));
    EXPECT_TRUE(app.visibleActionSheets().empty());

    recorder.events.clear();
    sheet->showInView(controller->view().get());
    driver.tapPoint({ 5, 760 });
    EXPECT_EQ(recorder.events, (std::vector<std::string> { "sheet 3 clicked 3", "sheet dismissed 3" }));
    // The touch outside went to nothing else.
    EXPECT_TRUE(app.visibleActionSheets().empty());
}

// Escape closes what a touch beside it closes: the sheet or popover on top, else the presented
// screen on top when that screen closes on request; a touch beside a form sheet asks the same. A
// screen that keeps to itself (a form) stays, and an alert takes no Escape.
TEST_F(ApplicationTest, EscapeAndTouchesBesideCloseWhatAsksForThem)
{
    class Sheet final : public UI::ViewController {
    public:
        explicit Sheet(bool closes)
            : m_closes(closes)
        {
        }
        bool dismissalRequested(DismissRequest request) override
        {
            requests.push_back(request == DismissRequest::EscapeKey ? "escape" : "beside");
            if (m_closes)
                dismissModalViewControllerAnimated(false);
            return m_closes;
        }
        std::vector<std::string> requests;

    private:
        bool m_closes;
    };
    auto& app = UI::Application::shared();
    auto besideSheet = [&] { return UI::Point { 20, 400 }; };
    struct Case {
        char const* what;
        bool closes;
        UI::ViewController::ModalPresentationStyle style;
        bool touchBeside;
        std::vector<std::string> heard;
        bool stays;
    };
    using Style = UI::ViewController::ModalPresentationStyle;
    Case const cases[] = {
        { "a viewer in a sheet, Escape", true, Style::FormSheet, false, { "escape" }, false },
        { "a viewer in a sheet, a touch beside", true, Style::FormSheet, true, { "beside" }, false },
        { "a form in a sheet, Escape", false, Style::FormSheet, false, { "escape" }, true },
        { "a form in a sheet, a touch beside", false, Style::FormSheet, true, { "beside" }, true },
        // Nothing lies beside a full-screen screen: the touch lands on it.
        { "a viewer on the whole screen, a touch", true, Style::FullScreen, true, {}, true },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        auto sheet = std::make_shared<Sheet>(c.closes);
        sheet->setModalPresentationStyle(c.style);
        controller->presentModalViewController(sheet, false);
        driver.wait(1);
        if (c.touchBeside)
            driver.tapPoint(besideSheet());
        else
            EXPECT_EQ(driver.pressEscape(), c.closes);
        EXPECT_EQ(sheet->requests, c.heard);
        EXPECT_EQ(controller->presentedViewController() == sheet.get(), c.stays);
        if (c.stays)
            controller->dismissModalViewControllerAnimated(false);
        driver.wait(1);
    }
    // A touch that begins inside the sheet and ends beside it is no touch beside.
    auto sheet = std::make_shared<Sheet>(true);
    sheet->setModalPresentationStyle(Style::FormSheet);
    controller->presentModalViewController(sheet, false);
    driver.wait(1);
    driver.drag(sheet->view()->convertPoint(sheet->view()->bounds().center(), nullptr), besideSheet());
    EXPECT_TRUE(sheet->requests.empty());

    // An action sheet and an alert above it: Escape answers the alert with its cancel button, then
    // closes the sheet as a touch outside does; the screen below hears nothing.
    auto actions = std::make_shared<UI::ActionSheet>("Share", &recorder, "", "", std::vector<std::string> { "Mail" });
    actions->showInView(sheet->view().get());
    auto alert = std::make_shared<UI::AlertView>("Leaving", "", &recorder, "Stay", std::vector<std::string> {});
    alert->show();
    EXPECT_TRUE(driver.pressEscape());
    EXPECT_EQ(recorder.events, (std::vector<std::string> { "alert dismissed 0" }));
    EXPECT_FALSE(alert->isVisible());
    EXPECT_EQ(app.visibleActionSheets().size(), 1u);
    recorder.events.clear();
    EXPECT_TRUE(driver.pressEscape());
    EXPECT_EQ(recorder.events, (std::vector<std::string> { "sheet 0 clicked -1", "sheet dismissed -1" }));
    EXPECT_TRUE(app.visibleActionSheets().empty());
    EXPECT_TRUE(sheet->requests.empty());
    EXPECT_TRUE(driver.pressEscape());
    EXPECT_EQ(sheet->requests, (std::vector<std::string> { "escape" }));
    EXPECT_EQ(controller->presentedViewController(), nullptr);
    // With nothing presented Escape does nothing.
    EXPECT_FALSE(driver.pressEscape());
}

// Escape answers an alert as its cancel button does, Return as its only button does; a key names no
// button of an alert that leaves the choice open.
TEST_F(ApplicationTest, EscapeAndReturnAnswerAnAlertWhereItsButtonsLeaveNoDoubt)
{
    struct Case {
        char const* what;
        std::string cancel;
        std::vector<std::string> others;
        int escape;
        int enter;
    };
    Case const cases[] = {
        { "one cancel button", "OK", {}, 0, 0 },
        { "one other button", "", { "OK" }, 0, 0 },
        { "cancel and another", "Stay", { "Delete" }, 0, -1 },
        { "two others", "", { "Keep", "Delete" }, -1, -1 },
    };
    for (auto const& c : cases) {
        for (bool byReturn : { false, true }) {
            SCOPED_TRACE(std::string(c.what) + (byReturn ? ", Return" : ", Escape"));
            recorder.events.clear();
            auto alert = std::make_shared<UI::AlertView>("Leaving", "", &recorder, c.cancel, c.others);
            alert->show();
            int expected = byReturn ? c.enter : c.escape;
            EXPECT_EQ(byReturn ? driver.pressReturn() : driver.pressEscape(), expected >= 0);
            if (expected >= 0)
                EXPECT_EQ(recorder.events, std::vector<std::string> { "alert dismissed " + std::to_string(expected) });
            else
                EXPECT_TRUE(recorder.events.empty());
            EXPECT_EQ(alert->isVisible(), expected < 0);
            alert->dismissWithClickedButtonIndex(0, false);
        }
    }

    // A field of the screen being edited under the alert hears no Return; a field of the alert's own
    // takes it.
    class Returns final : public UI::TextFieldDelegate {
    public:
        bool textFieldShouldReturn(UI::TextField&) override
        {
            ++count;
            return true;
        }
        int count { 0 };
    } returns;
    auto field = std::make_shared<UI::TextField>(UI::Rect { 100, 100, 200, 31 });
    field->setDelegate(&returns);
    root->addSubview(field);
    ASSERT_TRUE(field->becomeFirstResponder());
    recorder.events.clear();
    auto alert = std::make_shared<UI::AlertView>("Saved", "", &recorder, "OK");
    alert->show();
    // Nor does it take what is typed, pasted or deleted while the alert is up.
    field->setText("kept");
    EXPECT_FALSE(UI::Application::shared().insertText("x"));
    EXPECT_FALSE(UI::Application::shared().paste("y"));
    EXPECT_FALSE(UI::Application::shared().deleteBackward());
    EXPECT_EQ(UI::Application::shared().textInput(), nullptr);
    EXPECT_EQ(field->text(), "kept");
    EXPECT_TRUE(driver.pressReturn());
    EXPECT_EQ(returns.count, 0);
    EXPECT_TRUE(UI::Application::shared().insertText("!"));
    EXPECT_EQ(field->text(), "kept!");
    EXPECT_EQ(recorder.events, std::vector<std::string> { "alert dismissed 0" });
    auto named = std::make_shared<UI::AlertView>("Name", "", &recorder, "Cancel", std::vector<std::string> { "Save" });
    named->setAlertViewStyle(UI::AlertView::Style::PlainTextInput);
    named->show();
    ASSERT_TRUE(named->textFieldAtIndex(0)->isFirstResponder());
    named->textFieldAtIndex(0)->setDelegate(&returns);
    EXPECT_TRUE(driver.pressReturn());
    EXPECT_EQ(returns.count, 1);
    EXPECT_TRUE(named->isVisible());
    named->dismissWithClickedButtonIndex(0, false);
    field->setDelegate(nullptr);
}

// Tab goes from field to field of what is on top in reading order, round from the last to the first,
// and Shift+Tab back; what cannot be edited or is not shown is passed over.
TEST_F(ApplicationTest, TabMovesBetweenTheFieldsOfWhatIsOnTop)
{
    auto field = [&](UI::View* parent, UI::Rect frame, std::string name) {
        auto made = std::make_shared<UI::TextField>(frame);
        made->setAccessibilityLabel(std::move(name));
        parent->addSubview(made);
        return made;
    };
    // Made in another order than they are read.
    auto question = std::make_shared<UI::TextView>(UI::Rect { 20, 200, 300, 100 });
    question->setAccessibilityLabel("question");
    root->addSubview(question);
    auto subject = field(root, { 20, 100, 300, 31 }, "subject");
    auto name = field(root, { 20, 40, 140, 31 }, "name");
    auto mail = field(root, { 180, 40, 140, 31 }, "mail");
    auto hidden = field(root, { 20, 150, 300, 31 }, "hidden");
    hidden->setHidden(true);
    auto off = field(root, { 20, 160, 300, 31 }, "off");
    off->setEnabled(false);
    auto focused = [] {
        auto* view = UI::Application::shared().firstResponder();
        return view ? view->accessibilityLabel() : std::string("none");
    };

    std::vector<std::string> forward;
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(driver.pressTab());
        forward.push_back(focused());
    }
    EXPECT_EQ(forward, (std::vector<std::string> { "name", "mail", "subject", "question", "name" }));
    std::vector<std::string> backward;
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(driver.pressTab(true));
        backward.push_back(focused());
    }
    EXPECT_EQ(backward, (std::vector<std::string> { "question", "subject" }));

    // In a popover only its own fields take the focus.
    auto content = std::make_shared<UI::ViewController>();
    auto popover = std::make_shared<UI::PopoverController>(content);
    popover->setPopoverContentSize({ 320, 200 });
    popover->presentPopoverFromRect({ 600, 300, 40, 40 }, root, UI::PopoverArrowDirectionAny, false);
    auto inPopover = field(content->view().get(), { 10, 10, 200, 31 }, "in popover");
    EXPECT_TRUE(driver.pressTab());
    EXPECT_EQ(focused(), "in popover");
    EXPECT_FALSE(driver.pressTab());
    EXPECT_EQ(focused(), "in popover");
    popover->dismissPopoverAnimated(false);

    // An alert of one field keeps it; an alert of none takes no Tab.
    auto alert = std::make_shared<UI::AlertView>("Saved", "", &recorder, "OK");
    alert->show();
    EXPECT_FALSE(driver.pressTab());
    alert->dismissWithClickedButtonIndex(0, false);
}

// A field reached by Tab has its text selected, so what is typed replaces it ("41", Tab, Shift+Tab,
// "52" reads "52", not "4152"); a field below the visible part of a scrolled form is brought into
// sight.
TEST_F(ApplicationTest, TabSelectsTheFieldItReachesAndBringsItIntoSight)
{
    auto form = std::make_shared<UI::ScrollView>(UI::Rect { 0, 0, 400, 200 });
    form->setContentSize({ 400, 600 });
    root->addSubview(form);
    auto age = std::make_shared<UI::TextField>(UI::Rect { 20, 20, 200, 31 });
    auto weight = std::make_shared<UI::TextField>(UI::Rect { 20, 180, 200, 31 });
    auto height = std::make_shared<UI::TextField>(UI::Rect { 20, 500, 200, 31 });
    for (auto const& field : { age, weight, height })
        form->addSubview(field);
    weight->setText("62,5");

    ASSERT_TRUE(driver.tap(age.get()));
    ASSERT_TRUE(driver.type("41"));
    ASSERT_TRUE(driver.pressTab());
    EXPECT_EQ(weight->selectedText(), "62,5");
    // Partly below the form's visible part: scrolled until all of it shows.
    EXPECT_EQ(form->contentOffset().y, 211 - 200);
    ASSERT_TRUE(driver.pressTab(true));
    EXPECT_EQ(age->selectedText(), "41");
    EXPECT_EQ(form->contentOffset().y, 11) << "a field wholly in sight moves nothing";
    ASSERT_TRUE(driver.type("52"));
    EXPECT_EQ(age->text(), "52");

    ASSERT_TRUE(driver.pressTab());
    ASSERT_TRUE(driver.type("0"));
    EXPECT_EQ(weight->text(), "0");
    ASSERT_TRUE(driver.pressTab());
    EXPECT_TRUE(height->isFirstResponder());
    EXPECT_EQ(form->contentOffset().y, 531 - 200);
    EXPECT_EQ(height->selectedText(), "");
    form->removeFromSuperview();
}

TEST_F(ApplicationTest, AlertCancelledWithoutAButton)
{
    auto alert = std::make_shared<UI::AlertView>("Leaving", "", &recorder, "Stay", std::vector<std::string> { "Go" });
    alert->show();
    alert->cancel();
    EXPECT_EQ(recorder.events, (std::vector<std::string> { "alert cancel", "alert dismissed 0" }));
    EXPECT_FALSE(driver.answerAlert("Go"));
}

// The alert and the sheet share what a tap does; they differ only in the taps that name no button.
TEST_F(ApplicationTest, TapsThatNameNoButton)
{
    std::vector<int> heard;
    auto sheet = std::make_shared<UI::ActionSheet>("Share", &recorder, "", "", std::vector<std::string> { "Mail" });
    sheet->onClick = [&](UI::ActionSheet&, int index) { heard.push_back(index); };
    sheet->showFromRect(anchor->bounds(), anchor.get(), true);
    sheet->tapButtonAtIndex(1);
    EXPECT_TRUE(sheet->isVisible());
    // Without a cancel button, a touch outside still closes the sheet, as index -1.
    driver.tapPoint({ 5, 760 });
    EXPECT_EQ(recorder.events, (std::vector<std::string> { "sheet 0 clicked -1", "sheet dismissed -1" }));
    EXPECT_EQ(heard, std::vector<int> { -1 });

    recorder.events.clear();
    heard.clear();
    auto alert = std::make_shared<UI::AlertView>("Leaving", "", &recorder, "Stay", std::vector<std::string> { "Go" });
    alert->onClick = [&](UI::AlertView&, int index) { heard.push_back(index); };
    alert->tapButtonAtIndex(1);
    alert->show();
    // An alert's tap always names one of its buttons.
    alert->tapButtonAtIndex(-1);
    alert->tapButtonAtIndex(2);
    EXPECT_TRUE(alert->isVisible());
    EXPECT_TRUE(recorder.events.empty());
    alert->tapButtonAtIndex(1);
    alert->tapButtonAtIndex(1);
    EXPECT_EQ(recorder.events, (std::vector<std::string> { "alert dismissed 1" }));
    EXPECT_EQ(heard, std::vector<int> { 1 });
    EXPECT_FALSE(alert->isVisible());
}

TEST_F(ApplicationTest, RecordsBadgeNotificationsURLsAndFlags)
{
    auto& app = UI::Application::shared();
    app.setApplicationIconBadgeNumber(3);
    app.setIdleTimerDisabled(true);
    // The window draws the indicator in its status bar: showing it is a change to draw.
    auto drawn = UI::View::changeCount();
    app.setNetworkActivityIndicatorVisible(true);
    EXPECT_GT(UI::View::changeCount(), drawn);
    EXPECT_EQ(app.applicationIconBadgeNumber(), 3);
    EXPECT_TRUE(app.isIdleTimerDisabled());
    EXPECT_TRUE(app.isNetworkActivityIndicatorVisible());

    UI::LocalNotification watchdog;
    watchdog.fireDate = Foundation::Date { 1000 };
    watchdog.alertBody = "Still there?";
    watchdog.userInfo.set("kind", "watchdog");
    app.scheduleLocalNotification(watchdog);
    UI::LocalNotification other = watchdog;
    other.userInfo.set("kind", "reminder");
    app.scheduleLocalNotification(other);
    app.cancelLocalNotifications([](UI::LocalNotification const& n) { return n.userInfo.get("kind").toString() == "watchdog"; });
    ASSERT_EQ(app.scheduledLocalNotifications().size(), 1u);
    EXPECT_EQ(app.scheduledLocalNotifications()[0].userInfo.get("kind").toString(), "reminder");

    EXPECT_TRUE(app.openURL("https://example.invalid/review"));
    std::vector<std::string> handed;
    app.openURLHandler = [&](std::string const& url) {
        handed.push_back(url);
        return false;
    };
    EXPECT_FALSE(app.openURL("fb123://authorize"));
    EXPECT_EQ(app.openedURLs().size(), 2u);
    EXPECT_EQ(handed, (std::vector<std::string> { "fb123://authorize" }));
}

TEST_F(ApplicationTest, LocalNotificationsShowTheirTextAtTheirFireDate)
{
    auto& app = UI::Application::shared();
    Foundation::DateSource::setFixed(Foundation::Date { 1.8e9 });
    UI::LocalNotification watchdog;
    watchdog.fireDate = Foundation::Date { 1.8e9 + 10 };
    watchdog.alertBody = "Zelvo did not start properly.";
    app.scheduleLocalNotification(watchdog);
    UI::LocalNotification cancelled = watchdog;
    cancelled.alertBody = "Never shown";
    app.scheduleLocalNotification(cancelled);
    app.cancelLocalNotifications([](UI::LocalNotification const& n) { return n.alertBody == "Never shown"; });

    driver.wait(9.9);
    EXPECT_TRUE(app.presentedLocalNotifications().empty());
    EXPECT_TRUE(app.visibleAlerts().empty());
    driver.wait(0.2);
    EXPECT_TRUE(app.scheduledLocalNotifications().empty());
    ASSERT_EQ(app.presentedLocalNotifications().size(), 1u);
    ASSERT_EQ(app.visibleAlerts().size(), 1u);
    EXPECT_EQ(app.visibleAlerts()[0]->message(), "Zelvo did not start properly.");
    EXPECT_EQ(driver.findByText("Never shown"), nullptr);
    EXPECT_TRUE(driver.answerAlert("OK"));

    // Cancelling every scheduled notification in time shows none.
    app.scheduleLocalNotification(watchdog);
    app.cancelAllLocalNotifications();
    driver.wait(20);
    EXPECT_EQ(app.presentedLocalNotifications().size(), 1u);
    EXPECT_TRUE(app.visibleAlerts().empty());
    Foundation::DateSource::reset();
}

TEST_F(ApplicationTest, EditMenuRunsItsCommandOrClosesOnATouchElsewhere)
{
    auto& app = UI::Application::shared();
    auto& menu = UI::MenuController::sharedMenuController();
    int copied = 0;
    menu.setMenuItems({ { "Copy link", [&] { ++copied; } } });
    menu.setTargetRect({ 50, 12, 20, 20 }, anchor.get());
    UI::Rect target = anchor->convertRect({ 50, 12, 20, 20 }, nullptr);
    EXPECT_EQ(menu.targetRectInWindow(), target);
    menu.setMenuVisible(true, true);
    ASSERT_TRUE(menu.isMenuVisible());
    // Above the rectangle it points at, over the screens.
    EXPECT_LE(menu.menuView()->frame().maxY(), target.y());
    EXPECT_NEAR(menu.menuView()->frame().center().x, target.center().x, 0.5);
    EXPECT_EQ(app.window().levelOf(menu.menuView().get()), UI::Window::Level::Menu);

    // A touch elsewhere closes it, and still reaches what it touched.
    int shared = 0;
    anchor->addTarget(UI::Control::TouchUpInside, [&](UI::Control&) { ++shared; });
    ASSERT_TRUE(driver.tapText("Share"));
    EXPECT_FALSE(menu.isMenuVisible());
    EXPECT_EQ(shared, 1);
    EXPECT_EQ(copied, 0);

    menu.setMenuVisible(true);
    ASSERT_TRUE(driver.tapText("Copy link"));
    EXPECT_EQ(copied, 1);
    EXPECT_FALSE(menu.isMenuVisible());
    EXPECT_EQ(driver.findByText("Copy link"), nullptr);

    // A rectangle at the top of the window gets the menu below it.
    menu.setTargetRect({ 100, 30, 20, 20 }, nullptr);
    menu.setMenuVisible(true);
    EXPECT_GE(menu.menuView()->frame().y(), 50);
    menu.setMenuVisible(false);
}

TEST(Pasteboard, KeepsTheTextOrHandsItToTheDesktop)
{
    auto& pasteboard = UI::Pasteboard::generalPasteboard();
    pasteboard.reset();
    pasteboard.setURL("file:///srv/zelvo-content");
    EXPECT_EQ(pasteboard.string(), "file:///srv/zelvo-content");

    std::string desktop = "from another program";
    pasteboard.setDesktop({ [&](std::string const& text) { desktop = text; }, [&] { return desktop; } });
    EXPECT_EQ(pasteboard.string(), "from another program");
    pasteboard.setString("http://127.0.0.1:8080/zelvo");
    EXPECT_EQ(desktop, "http://127.0.0.1:8080/zelvo");
    pasteboard.reset();
    EXPECT_EQ(pasteboard.string(), "");
}

TEST_F(ApplicationTest, AnimationsApplyAtOnceAndCompleteOnTheClock)
{
    bool done = false;
    UI::View::animate(0.4, [&] { anchor->setAlpha(0.5); }, [&](bool finished) { done = finished; });
    EXPECT_EQ(anchor->alpha(), 0.5);
    driver.wait(0.3);
    EXPECT_FALSE(done);
    driver.wait(0.2);
    EXPECT_TRUE(done);
}

TEST_F(ApplicationTest, ViewsCanBeMovedAndRemovedDuringTheirOwnActions)
{
    // A button that takes itself off the screen when tapped.
    int taps = 0;
    anchor->addTarget(UI::Control::TouchUpInside, [&](UI::Control& c) {
        ++taps;
        c.removeFromSuperview();
    });
    std::weak_ptr<UI::Button> weak = anchor;
    auto* raw = anchor.get();
    anchor.reset();
    EXPECT_TRUE(driver.tap(raw));
    EXPECT_EQ(taps, 1);
    EXPECT_TRUE(weak.expired());
}

}
