// A sample screen as the application's screens are built: a navigation controller with a pushed
// screen holding a table, a footer with a button that asks through an alert, and a bar item that
// opens a popover.

#include "UITestSupport.h"

#include <ui/AlertView.h>
#include <ui/BarButtonItem.h>
#include <ui/Button.h>
#include <ui/NavigationController.h>
#include <ui/PopoverController.h>
#include <ui/TableView.h>
#include <ui/Window.h>

#include <foundation/NotificationCenter.h>
#include <foundation/Strings.h>

#include <string>
#include <vector>

namespace {

// Four plain colours that stay well apart even when drawn slightly off, so that one pixel tells
// which part it came from: Green is the list screen's root, Blue its footer, Red the Ask button
// and Yellow the popover's content.
UI::Color const Green = UI::Color::rgb255(40, 160, 80);
UI::Color const Blue = UI::Color::rgb255(30, 60, 200);
UI::Color const Red = UI::Color::rgb255(220, 30, 30);
UI::Color const Yellow = UI::Color::rgb255(250, 220, 40);

// The controller is the table's source and delegate as well as the delegate of its alerts and
// popovers, and writes the callbacks down in vectors, so that a test can compare their order and
// arguments afterwards. It hands itself out as a plain this pointer and its lambdas capture this,
// so it must outlive the views, alerts and popovers that call it; the fixture's shared pointer
// sees to that.
class ListController final : public UI::ViewController,
                             public UI::TableViewDataSource,
                             public UI::TableViewDelegate,
                             public UI::AlertViewDelegate,
                             public UI::PopoverControllerDelegate {
public:
    // Thirty rows of 44 points make 1320 points, more than twice the landscape table's 604, so
    // there are always rows out of sight for the reuse and scrolling checks.
    ListController()
    {
        setTitle("Poses");
        for (int i = 0; i < 30; ++i)
            rows.push_back("Row " + std::to_string(i));
    }
    std::string className() const override { return "ListController"; }
    bool shouldAutorotateToInterfaceOrientation(UI::InterfaceOrientation) override { return true; }

    void loadView() override
    {
        // The base class makes the view, so it has to run before view() is given a colour and
        // measured.
        ViewController::loadView();
        auto& root = view();
        root->setBackgroundColor(Green);
        UI::Rect b = root->bounds();
        table = std::make_shared<UI::TableView>(UI::Rect { 20, 20, b.width() - 40, b.height() - 100 });
        // With width and height both flexible the margins stay fixed: 20 points at the left, top
        // and right, and 80 at the bottom, which is the 60 of the footer and a gap of 20.
        table->setAutoresizingMask(UI::View::FlexibleSize);
        table->setDataSource(this);
        table->setDelegate(this);
        root->addSubview(table);
        footer = std::make_shared<UI::View>(UI::Rect { 0, b.height() - 60, b.width(), 60 });
        footer->setBackgroundColor(Blue);
        // The height stays 60 and the space above takes up the change, which keeps the footer on
        // the bottom edge: 704 - 60 = 644 in landscape, 960 - 60 = 900 in portrait.
        footer->setAutoresizingMask(UI::View::FlexibleWidth | UI::View::FlexibleTopMargin);
        root->addSubview(footer);
        ask = UI::Button::buttonWithType(UI::Button::Type::Custom);
        ask->setFrame({ b.width() - 120, 8, 100, 44 });
        ask->setTitle("Ask");
        ask->setBackgroundColor(Red);
        // The space at the left gives way, so the button stays 20 points from the footer's right
        // edge: x is 1024 - 120 = 904 in landscape and 768 - 120 = 648 in portrait.
        ask->setAutoresizingMask(UI::View::FlexibleLeftMargin);
        // The local pointer goes when this handler returns. From then on the alert lives through
        // the application's list of visible alerts, until it is dismissed.
        ask->addTarget(UI::Control::TouchUpInside, [this](UI::Control&) {
            auto alert = std::make_shared<UI::AlertView>("Remove?", "The row goes for good.", this, "Cancel", std::vector<std::string> { "Remove" });
            // The tag comes back in the text that clickedButtonAtIndex records, which shows that
            // the delegate was handed this very alert.
            alert->setTag(7);
            alert->show();
        });
        footer->addSubview(ask);
        // The popover is kept in a member, so a test can still ask it for its state after it has
        // closed; a second tap on the item replaces it with a new one. The content's size and the
        // delegate are set before it is presented.
        navigationItem().setRightBarButtonItem(std::make_shared<UI::BarButtonItem>("Options", UI::BarButtonItem::Style::Bordered, [this](UI::BarButtonItem& item) {
            auto content = std::make_shared<UI::ViewController>();
            content->setContentSizeForViewInPopover({ 300, 200 });
            content->view()->setBackgroundColor(Yellow);
            popover = std::make_shared<UI::PopoverController>(content);
            popover->setDelegate(this);
            popover->presentPopoverFromBarButtonItem(item, UI::PopoverArrowDirectionUp, true);
        }));
    }

    // Here alone the animated flag is recorded, as a trailing plus sign: an animated push leaves
    // "willAppear+", one without animation "willAppear".
    void viewWillAppear(bool animated) override { events.push_back("willAppear" + std::string(animated ? "+" : "")); }
    void viewDidAppear(bool) override { events.push_back("didAppear"); }
    void viewWillDisappear(bool) override { events.push_back("willDisappear"); }
    void viewDidDisappear(bool) override { events.push_back("didDisappear"); }
    // This callback gets the orientation being turned to, while didRotate gets the one left
    // behind. A turn from landscape left (4) to portrait (1) therefore records "willRotate1" and
    // then "didRotate4".
    void willRotateToInterfaceOrientation(UI::InterfaceOrientation o, double) override { events.push_back("willRotate" + std::to_string(int(o))); }
    void didRotateFromInterfaceOrientation(UI::InterfaceOrientation o) override { events.push_back("didRotate" + std::to_string(int(o))); }

    int numberOfRowsInSection(UI::TableView&, int) override { return int(rows.size()); }
    std::shared_ptr<UI::TableViewCell> cellForRowAtIndexPath(UI::TableView& t, UI::IndexPath ip) override
    {
        // Counted before the table is asked for a used cell, so the number grows for reused cells
        // as well as for new ones.
        ++cellRequests;
        auto cell = t.dequeueReusableCellWithIdentifier("row");
        if (!cell)
            cell = std::make_shared<UI::TableViewCell>(UI::TableViewCell::Style::Default, "row");
        // The text is set on both paths, since a reused cell still shows the row it stood for
        // before.
        cell->textLabel().setText(rows[size_t(ip.row)]);
        return cell;
    }
    bool canMoveRowAtIndexPath(UI::TableView&, UI::IndexPath) override { return true; }
    void commitEditingStyle(UI::TableView& t, UI::TableViewCellEditingStyle style, UI::IndexPath ip) override
    {
        if (style != UI::TableViewCellEditingStyle::Delete)
            return;
        // The row leaves the source before the table is told. From 30 rows, numberOfRowsInSection
        // already answers 29 when the table takes its row out, so the two agree.
        rows.erase(rows.begin() + ip.row);
        t.deleteRowsAtIndexPaths({ ip });
    }
    void moveRowAtIndexPath(UI::TableView&, UI::IndexPath from, UI::IndexPath to) override
    {
        // A copy, not a reference, because the erase below shifts the strings that follow. The
        // target counts in the list without the moved row: taking "Row 1" from 0 to 3 in 1, 2, 3,
        // 4, 5 leaves 2, 3, 4, 5 and then gives 2, 3, 4, 1, 5.
        auto row = rows[size_t(from.row)];
        rows.erase(rows.begin() + from.row);
        rows.insert(rows.begin() + to.row, row);
    }
    void didSelectRowAtIndexPath(UI::TableView&, UI::IndexPath ip) override { selected.push_back(ip); }

    void clickedButtonAtIndex(UI::AlertView& alert, int index) override { alertEvents.push_back("clicked tag " + std::to_string(alert.tag()) + " index " + std::to_string(index)); }
    void willDismissWithButtonIndex(UI::AlertView&, int index) override { alertEvents.push_back("willDismiss " + std::to_string(index)); }
    void didDismissWithButtonIndex(UI::AlertView&, int index) override { alertEvents.push_back("didDismiss " + std::to_string(index)); }

    bool popoverControllerShouldDismissPopover(UI::PopoverController&) override
    {
        // Noted before the answer is given, so a refusal leaves "should" alone and a consent
        // leaves "should" followed by "did".
        popoverEvents.push_back("should");
        return allowPopoverDismiss;
    }
    void popoverControllerDidDismissPopover(UI::PopoverController&) override { popoverEvents.push_back("did"); }

    std::vector<std::string> rows;
    std::shared_ptr<UI::TableView> table;
    std::shared_ptr<UI::View> footer;
    std::shared_ptr<UI::Button> ask;
    std::shared_ptr<UI::PopoverController> popover;
    std::vector<std::string> events;
    std::vector<std::string> alertEvents;
    std::vector<std::string> popoverEvents;
    std::vector<UI::IndexPath> selected;
    int cellRequests { 0 };
    bool allowPopoverDismiss { true };
};

// A bare screen that records its appearance events without the animated flag. It serves as the
// root of the navigation stack and also as the content of the modal screens.
class HomeController final : public UI::ViewController {
public:
    HomeController() { setTitle("Home"); }
    bool shouldAutorotateToInterfaceOrientation(UI::InterfaceOrientation) override { return true; }
    void viewWillDisappear(bool) override { events.push_back("willDisappear"); }
    void viewDidDisappear(bool) override { events.push_back("didDisappear"); }
    void viewWillAppear(bool) override { events.push_back("willAppear"); }
    void viewDidAppear(bool) override { events.push_back("didAppear"); }
    std::vector<std::string> events;
};

// Each test starts on the list screen, pushed over the home screen, with the push finished and the
// layout done. The events of getting there are already recorded, so a test either expects them or
// clears them first. The shared pointers let a test read a controller's events after it has been
// popped.
class SampleScreenTest : public UITest {
protected:
    void SetUp() override
    {
        UITest::SetUp();
        home = std::make_shared<HomeController>();
        nav = std::make_shared<UI::NavigationController>(home);
        // The home screen becomes the root before the push, so it has appeared once by the time it
        // is covered; this is why its record starts with "willAppear" and "didAppear".
        UI::Application::shared().setRootViewController(nav);
        list = std::make_shared<ListController>();
        nav->pushViewController(list, true);
        // The push is animated and ends only as the driver's clock moves on. The layout afterwards
        // gives the views their final frames and the table its cells.
        driver.wait(1);
        UI::Application::shared().window().layoutIfNeeded();
    }

    std::shared_ptr<HomeController> home;
    std::shared_ptr<UI::NavigationController> nav;
    std::shared_ptr<ListController> list;
};

TEST_F(SampleScreenTest, PushSendsAppearanceEventsAndAnimatedOnesFinishOnTheClock)
{
    EXPECT_EQ(list->events, (std::vector<std::string> { "willAppear+", "didAppear" }));
    EXPECT_EQ(home->events, (std::vector<std::string> { "willAppear", "didAppear", "willDisappear", "didDisappear" }));

    list->events.clear();
    home->events.clear();
    ASSERT_TRUE(driver.tapText("Home")); // the way back is titled by the screen below
    // Right after the tap the pop is still running, so both screens have had just the first half
    // of their events. The second half comes once the clock has moved on by half a second.
    EXPECT_EQ(list->events, (std::vector<std::string> { "willDisappear" }));
    EXPECT_EQ(home->events, (std::vector<std::string> { "willAppear" }));
    driver.wait(0.5);
    EXPECT_EQ(list->events, (std::vector<std::string> { "willDisappear", "didDisappear" }));
    EXPECT_EQ(home->events, (std::vector<std::string> { "willAppear", "didAppear" }));
    EXPECT_EQ(nav->topViewController(), home.get());
    // The fixture still holds the popped screen, so this tells that the navigation controller let
    // go of it, not that it was destroyed.
    EXPECT_EQ(list->parentViewController(), nullptr);
}

TEST_F(SampleScreenTest, SystemWordsSpeakTheInterfaceLanguageAndStandInForALongBackTitle)
{
    struct Case {
        char const* language;
        char const* back;
        char const* cancel;
    };
    // The last case is a language that gets the English words, which covers the fallback.
    for (auto const& c : { Case { "en", "Back", "Cancel" }, Case { "de", "Zurück", "Abbrechen" }, Case { "ru", "Назад", "Отмена" },
             Case { "pt", "Back", "Cancel" } }) {
        Foundation::Strings::setPreferredLanguages({ c.language });
        // The system's words speak the interface language, as the standard bar items do.
        EXPECT_EQ(UI::BarButtonItem(UI::BarButtonItem::SystemItem::Cancel, nullptr).displayTitle(), c.cancel);
        // The way back is titled by the screen below, so the long title goes on the list screen
        // before another one is pushed over it. It does not fit, and the word for "Back" takes its
        // place.
        list->setTitle("Eigenes Asana hinzufügen und benennen");
        auto above = std::make_shared<UI::ViewController>();
        nav->pushViewController(above, false);
        driver.wait(1);
        EXPECT_FALSE(driver.findByText(list->title())) << c.language;
        auto* back = driver.findByText(c.back);
        ASSERT_TRUE(back) << c.language;
        // This pops the screen pushed in this pass, so the next language starts with the list on
        // top again.
        EXPECT_TRUE(driver.tap(back));
        driver.wait(1);
        EXPECT_EQ(nav->topViewController(), list.get()) << "the way back still leads back";
    }
    // The languages are set through a static call and not on the fixture, so they are emptied here
    // lest the last case's choice carry over into other tests.
    Foundation::Strings::setPreferredLanguages({});
    list->setTitle("Poses");
}

TEST_F(SampleScreenTest, LayoutFollowsResizingMasksInBothOrientations)
{
    // Landscape: the application frame is 1024 x 748 below the status bar, the bar takes 44.
    EXPECT_EQ(nav->view()->frame(), (UI::Rect { 0, 20, 1024, 748 }));
    // Frames are in the superview's coordinates: 44 is the bar's height inside the navigation
    // view, and 748 - 44 = 704 is left for the screen.
    EXPECT_EQ(list->view()->frame(), (UI::Rect { 0, 44, 1024, 704 }));
    EXPECT_EQ(list->footer->frame(), (UI::Rect { 0, 644, 1024, 60 }));
    EXPECT_EQ(list->ask->frame(), (UI::Rect { 904, 8, 100, 44 }));
    // 1024 - 40 = 984 wide and 704 - 100 = 604 high, from the margins set in loadView.
    EXPECT_EQ(list->table->frame(), (UI::Rect { 20, 20, 984, 604 }));
    EXPECT_TRUE(driver.savePNG(screenshotPath("sample-landscape.png")));

    ASSERT_TRUE(driver.rotate(UI::InterfaceOrientation::Portrait));
    EXPECT_EQ(UI::Application::shared().window().frame(), (UI::Rect { 0, 0, 768, 1024 }));
    // The longer side is now upright: 1024 less the status bar's 20 and the bar's 44 leaves 960.
    // The table then gets 768 - 40 = 728 by 960 - 100 = 860.
    EXPECT_EQ(list->view()->frame(), (UI::Rect { 0, 44, 768, 960 }));
    EXPECT_EQ(list->footer->frame(), (UI::Rect { 0, 900, 768, 60 }));
    EXPECT_EQ(list->ask->frame(), (UI::Rect { 648, 8, 100, 44 }));
    EXPECT_EQ(list->table->frame(), (UI::Rect { 20, 20, 728, 860 }));
    EXPECT_EQ(list->events.back(), "didRotate4");
    EXPECT_EQ(list->events[list->events.size() - 2], "willRotate1");
    EXPECT_TRUE(driver.savePNG(screenshotPath("sample-portrait.png")));
}

TEST_F(SampleScreenTest, RenderedRegionsHaveTheirColours)
{
    for (auto orientation : { UI::InterfaceOrientation::LandscapeLeft, UI::InterfaceOrientation::Portrait }) {
        driver.rotate(orientation);
        auto image = driver.snapshot();
        ASSERT_TRUE(image);
        // Converting to nullptr gives window coordinates, which are the snapshot's pixels. In
        // landscape the footer starts at 20 + 44 + 644 = 708, so the pixel read is (10, 738), far
        // from the button at the right.
        UI::Rect footer = list->footer->convertRect(list->footer->bounds(), nullptr);
        UI::Rect ask = list->ask->convertRect(list->ask->bounds(), nullptr);
        EXPECT_TRUE(near(image->pixel(int(footer.x() + 10), int(footer.midY())), Blue));
        // Five points in from the corner there is plain background, clear of the title in the
        // middle.
        EXPECT_TRUE(near(image->pixel(int(ask.x() + 5), int(ask.y() + 5)), Red));
        // The screen's own background shows in the table's left margin.
        UI::Rect table = list->table->convertRect(list->table->bounds(), nullptr);
        // The margin is 20 points wide, so ten points left of the table is its middle.
        EXPECT_TRUE(near(image->pixel(int(table.x() - 10), int(table.midY())), Green));
        // Rows are white; the status bar is black.
        EXPECT_TRUE(near(image->pixel(int(table.maxX() - 60), int(table.y() + 5)), UI::Color::white()));
        EXPECT_TRUE(near(image->pixel(400, 2), UI::Color::black()));
    }
}

TEST_F(SampleScreenTest, DumpShowsTheTree)
{
    std::string dump = driver.dump();
    EXPECT_NE(dump.find("Window {0, 0, 1024, 768}"), std::string::npos) << dump;
    EXPECT_NE(dump.find("NavigationBar {0, 0, 1024, 44}"), std::string::npos);
    EXPECT_NE(dump.find("Label {"), std::string::npos);
    EXPECT_NE(dump.find("\"Poses\""), std::string::npos);
    // The frame is printed relative to the footer, hence y = 8 and not the button's place in the
    // window.
    EXPECT_NE(dump.find("Button {904, 8, 100, 44} \"Ask\""), std::string::npos);
    EXPECT_NE(dump.find("\"Row 0\""), std::string::npos);
    // Only rows in sight have cells.
    EXPECT_EQ(dump.find("\"Row 29\""), std::string::npos);
}

TEST_F(SampleScreenTest, TapsGoThroughHitTestingSoDisabledAndHiddenButtonsGetNone)
{
    ASSERT_TRUE(driver.tapText("Ask"));
    ASSERT_EQ(UI::Application::shared().visibleAlerts().size(), 1u);
    // While the alert is up nothing below it takes touches.
    EXPECT_FALSE(driver.tap(list->ask.get()));
    // Still one: the refused tap did not reach the button and open a second alert.
    EXPECT_EQ(UI::Application::shared().visibleAlerts().size(), 1u);
    ASSERT_TRUE(driver.answerAlert("Cancel"));

    list->ask->setEnabled(false);
    // The middle of the 100 x 44 button. It is kept as a window point so that the same spot can be
    // tapped later, when the button is hidden.
    UI::Point middle = list->ask->convertPoint({ 50, 22 }, nullptr);
    // A disabled button is passed over in hit testing, and the touch lands on the footer behind
    // it.
    EXPECT_EQ(UI::Application::shared().window().hitTest(middle), list->footer.get());
    EXPECT_FALSE(driver.tap(list->ask.get()));
    EXPECT_TRUE(UI::Application::shared().visibleAlerts().empty());

    list->ask->setEnabled(true);
    list->ask->setHidden(true);
    EXPECT_EQ(driver.findByText("Ask"), nullptr);
    EXPECT_FALSE(driver.tap(list->ask.get()));
    // This taps the bare point and names no view, so it is hit testing itself that must skip the
    // hidden button.
    UI::Application::shared().tap(middle);
    EXPECT_TRUE(UI::Application::shared().visibleAlerts().empty());
}

// A bar's button follows its item: turned off and on at once, even from inside its own action, and
// shown with a new title on a later turn.
TEST_F(SampleScreenTest, ABarButtonFollowsItsItem)
{
    auto const& item = list->navigationItem().rightBarButtonItem();
    ASSERT_TRUE(item);
    // The item refers weakly to the control that shows it, so the lock gives whatever control
    // stands on the bar at this moment.
    auto button = std::dynamic_pointer_cast<UI::Control>(item->shownView.lock());
    ASSERT_NE(button, nullptr);
    item->setEnabled(false);
    EXPECT_FALSE(button->isEnabled());
    EXPECT_FALSE(driver.tapText("Options"));
    EXPECT_EQ(list->popover, nullptr);
    item->setEnabled(true);
    EXPECT_TRUE(button->isEnabled());

    // This takes the place of the action that opens the popover, and changes the item while its
    // own tap is still being handled.
    item->action = [](UI::BarButtonItem& tapped) {
        tapped.setEnabled(false);
        tapped.setTitle("Sent");
    };
    ASSERT_TRUE(driver.tapText("Options"));
    EXPECT_FALSE(button->isEnabled());
    // Waiting for no time still gives the bar a turn, in which it shows the new title.
    driver.wait(0);
    ASSERT_NE(driver.findByText("Sent"), nullptr);
    auto renamed = std::dynamic_pointer_cast<UI::Control>(item->shownView.lock());
    ASSERT_NE(renamed, nullptr);
    // The new title came with a new control, which took over the item's disabled state. The test
    // still holds the old one, so the two cannot share an address by chance.
    EXPECT_NE(renamed, button);
    EXPECT_FALSE(renamed->isEnabled());
    EXPECT_EQ(driver.findByText("Options"), nullptr);
}

TEST_F(SampleScreenTest, AlertButtonIndexReachesItsDelegateWithTheTag)
{
    ASSERT_TRUE(driver.tapText("Ask"));
    auto alert = UI::Application::shared().visibleAlerts().front();
    EXPECT_EQ(alert->cancelButtonIndex(), 0);
    EXPECT_EQ(alert->firstOtherButtonIndex(), 1);
    // The test drops its own strong pointer and watches through a weak one; otherwise the alert
    // would stay alive whatever the application did.
    std::weak_ptr<UI::AlertView> weak = alert;
    alert.reset();
    ASSERT_TRUE(driver.tapText("Remove"));
    EXPECT_EQ(list->alertEvents, (std::vector<std::string> { "clicked tag 7 index 1", "willDismiss 1", "didDismiss 1" }));
    EXPECT_TRUE(UI::Application::shared().visibleAlerts().empty());
    // Nobody holds an alert once it has gone.
    EXPECT_TRUE(weak.expired());

    list->alertEvents.clear();
    ASSERT_TRUE(driver.tapText("Ask"));
    // Dismissed in code there was no click, so the delegate hears the dismissal but not
    // clickedButtonAtIndex.
    UI::Application::shared().visibleAlerts().front()->dismissWithClickedButtonIndex(0, true);
    EXPECT_EQ(list->alertEvents, (std::vector<std::string> { "willDismiss 0", "didDismiss 0" }));
}

TEST_F(SampleScreenTest, PopoverFromABarItemClosesOnATouchOutsideWhenItsDelegateAgrees)
{
    ASSERT_TRUE(driver.tapText("Options"));
    auto& app = UI::Application::shared();
    ASSERT_EQ(app.visiblePopovers().size(), 1u);
    EXPECT_EQ(list->popover->popoverArrowDirection(), UI::PopoverArrowDirectionUp);
    UI::Rect content = list->popover->contentViewController()->view()->convertRect({ 0, 0, 300, 200 }, nullptr);
    EXPECT_EQ(content.size, (UI::Size { 300, 200 }));
    // Below the bar item, inside the screen.
    EXPECT_GT(content.y(), 64);
    EXPECT_LE(content.maxX(), 1024);
    auto image = driver.snapshot();
    EXPECT_TRUE(near(image->pixel(int(content.midX()), int(content.midY())), Yellow));
    EXPECT_TRUE(driver.savePNG(screenshotPath("sample-popover.png")));

    // A touch outside, refused by the delegate: it stays, and the touch goes nowhere else.
    list->allowPopoverDismiss = false;
    // True here does not mean that the popover closed: the touch was made, and the delegate turned
    // the dismissal down.
    EXPECT_TRUE(driver.dismissPopover());
    EXPECT_EQ(list->popoverEvents, (std::vector<std::string> { "should" }));
    EXPECT_TRUE(list->popover->isPopoverVisible());

    list->allowPopoverDismiss = true;
    EXPECT_TRUE(driver.dismissPopover());
    // The record was not cleared in between, so the first "should" is the refusal and the next two
    // entries are the dismissal that went through.
    EXPECT_EQ(list->popoverEvents, (std::vector<std::string> { "should", "should", "did" }));
    EXPECT_FALSE(list->popover->isPopoverVisible());
    EXPECT_TRUE(app.visiblePopovers().empty());

    // Dismissing in code tells the delegate nothing.
    list->popoverEvents.clear();
    driver.tapText("Options");
    list->popover->dismissPopoverAnimated(true);
    EXPECT_TRUE(list->popoverEvents.empty());
}

TEST_F(SampleScreenTest, TableSelectsReusesCellsAndEditsRows)
{
    auto& table = *list->table;
    ASSERT_TRUE(driver.tapText("Row 2"));
    ASSERT_EQ(list->selected.size(), 1u);
    EXPECT_EQ(list->selected[0], (UI::IndexPath { 0, 2 }));
    EXPECT_EQ(table.indexPathForSelectedRow(), (UI::IndexPath { 0, 2 }));
    EXPECT_TRUE(table.cellForRowAtIndexPath({ 0, 2 })->isSelected());

    // Only the rows in sight have cells; scrolling hands cells back for reuse.
    size_t visible = table.visibleCells().size();
    // 604 / 44 is about 13.7, so thirteen rows fit whole and the fourteenth in part.
    EXPECT_EQ(visible, 14u); // 604 points of 44-point rows
    int requests = list->cellRequests;
    // 880 points is past the last full page, which starts at 1320 - 604 = 716. From either offset
    // row 25, at 1100 to 1144, is in sight and row 2, at 88 to 132, is not.
    table.setContentOffset({ 0, 44 * 20 });
    table.layoutIfNeeded();
    EXPECT_NE(table.cellForRowAtIndexPath({ 0, 25 }), nullptr);
    EXPECT_EQ(table.cellForRowAtIndexPath({ 0, 2 }), nullptr);
    EXPECT_GT(list->cellRequests, requests);
    // One more may show when the top row is cut as well: at an offset of 43 there is 1 point of
    // the first row, thirteen whole rows and part of a fifteenth.
    EXPECT_LE(table.visibleCells().size(), visible + 1);

    // A drag scrolls instead of selecting.
    table.setContentOffset({ 0, 0 });
    table.layoutIfNeeded();
    UI::Point start = table.convertPoint({ 200, 400 }, nullptr);
    // A finger moving up by 200 points scrolls the content on by as much. The one selection still
    // listed is the earlier tap on row 2.
    driver.drag(start, { start.x, start.y - 200 });
    EXPECT_EQ(table.contentOffset().y, 200);
    EXPECT_EQ(list->selected.size(), 1u);

    // Deleting: the row's delete control, then its confirmation button.
    table.setContentOffset({ 0, 0 });
    table.setEditing(true);
    table.layoutIfNeeded();
    auto* cell = table.cellForRowAtIndexPath({ 0, 0 });
    ASSERT_NE(cell->editingControl(), nullptr);
    EXPECT_TRUE(driver.tap(cell->editingControl()));
    // The first tap just asks for confirmation; the row goes with the second, through
    // commitEditingStyle.
    ASSERT_TRUE(cell->isShowingDeleteConfirmation());
    EXPECT_TRUE(driver.tapText("Delete"));
    EXPECT_EQ(list->rows.size(), 29u);
    EXPECT_EQ(table.numberOfRowsInSection(0), 29);
    table.layoutIfNeeded();
    EXPECT_EQ(table.cellForRowAtIndexPath({ 0, 0 })->textLabel().text(), "Row 1");

    // Moving a row asks the source to move it.
    EXPECT_TRUE(table.userMoveRow({ 0, 0 }, { 0, 3 }));
    table.layoutIfNeeded();
    EXPECT_EQ(list->rows[3], "Row 1");
    EXPECT_EQ(table.cellForRowAtIndexPath({ 0, 3 })->textLabel().text(), "Row 1");
}

TEST_F(SampleScreenTest, FormSheetIsCentredOverADimmedScreenAndDismissesFromInside)
{
    auto sheet = std::make_shared<HomeController>();
    auto sheetNav = std::make_shared<UI::NavigationController>(sheet);
    sheetNav->setModalPresentationStyle(UI::ViewController::ModalPresentationStyle::FormSheet);
    list->presentModalViewController(sheetNav, true);
    // Centred in the whole window, status bar included: (1024 - 540) / 2 = 242 and (768 - 620) / 2
    // = 74.
    EXPECT_EQ(sheetNav->view()->frame(), (UI::Rect { 242, 74, 540, 620 }));
    EXPECT_EQ(list->modalViewController(), sheetNav.get());
    EXPECT_EQ(sheetNav->presentingViewController(), list.get());
    // A form sheet leaves the screen below visible: it neither disappears nor appears again.
    EXPECT_EQ(list->events.back(), "didAppear");
    driver.wait(0.5);
    EXPECT_EQ(sheet->events, (std::vector<std::string> { "willAppear", "didAppear" }));

    // Asked from the screen inside the sheet, the dismissal goes to the presenter.
    sheet->dismissModalViewControllerAnimated(false);
    EXPECT_EQ(list->modalViewController(), nullptr);
    EXPECT_EQ(sheet->events.back(), "didDisappear");
    EXPECT_EQ(sheetNav->view()->superview(), nullptr);
}

TEST_F(SampleScreenTest, FullScreenModalCoversThePresenter)
{
    auto modal = std::make_shared<HomeController>();
    list->presentModalViewController(modal, false);
    EXPECT_EQ(modal->view()->frame(), (UI::Rect { 0, 20, 1024, 748 }));
    // Unlike a form sheet, a full-screen modal takes the presenter through its disappearance, and
    // through a new appearance when it goes.
    EXPECT_EQ(list->events.back(), "didDisappear");
    list->dismissModalViewControllerAnimated(false);
    EXPECT_EQ(list->events.back(), "didAppear");
}

TEST_F(SampleScreenTest, RotationIsRefusedWhenTheTopScreenDoesNotAgree)
{
    auto fixed = std::make_shared<UI::ViewController>();
    // The list below agrees to every orientation, so the refusal can only come from this screen,
    // which leaves the answer to the base class: no to landscape right, yes to portrait.
    nav->pushViewController(fixed, false);
    EXPECT_FALSE(driver.rotate(UI::InterfaceOrientation::LandscapeRight));
    EXPECT_EQ(UI::Application::shared().statusBarOrientation(), UI::InterfaceOrientation::LandscapeLeft);
    EXPECT_TRUE(driver.rotate(UI::InterfaceOrientation::Portrait));
}

}

namespace {

TEST_F(SampleScreenTest, PopoverFollowsItsBarItemWhenTheScreenTurns)
{
    ASSERT_TRUE(driver.tapText("Options"));
    ASSERT_TRUE(driver.rotate(UI::InterfaceOrientation::Portrait));
    UI::Rect content = list->popover->contentViewController()->view()->convertRect({ 0, 0, 300, 200 }, nullptr);
    EXPECT_LE(content.maxX(), 768);
    // One point at the item's corner is enough to tell where it went: to the right end of the
    // 768-point bar. The popover has to reach that far too, without leaving the screen.
    UI::Rect item = driver.findByText("Options")->convertRect({ 0, 0, 1, 1 }, nullptr);
    EXPECT_GT(item.x(), 600);
    EXPECT_GT(content.maxX(), 600);
    EXPECT_GT(content.y(), 64);
}

}
