// The single-choice picker, the date pickers and the toolkit's containers.

#include "UITestSupport.h"

#include <screens/DateController.h>
#include <screens/HXDateController.h>
#include <screens/HXNavigationController.h>
#include <screens/HXSingleSelectController.h>
#include <screens/HXTabBarController.h>
#include <screens/SingleSelectController.h>

#include <foundation/DeviceInfo.h>
#include <foundation/Strings.h>
#include <ui/NavigationController.h>
#include <ui/Window.h>

namespace {

// Both delegate interfaces write into this one recorder. Choices and dismissals share one list of
// strings, so a test can compare their order as well as their content, while dates go to a list of
// their own.
class Chooser final : public HXSingleSelectControllerDelegate, public DateControllerDelegate {
public:
    void hxSingleSelectControllerDidSelectItemAtIndex(HXSingleSelectController&, int index) override { reports.push_back("chose " + std::to_string(index)); }
    void willDismissHXSingleSelectController(HXSingleSelectController&) override { reports.push_back("dismiss"); }
    void dateControllerDidSelectDate(DateController&, Foundation::Date date) override { dates.push_back(date); }
    void willDismissDateController(DateController&) override { reports.push_back("dismiss date"); }
    std::vector<std::string> reports;
    std::vector<Foundation::Date> dates;
};

class PickersTest : public UITest {
protected:
    // The device idiom is process-wide state that the popover test overrides. Resetting it here,
    // and not at the end of that test, also covers a test that stops early at an ASSERT.
    void TearDown() override
    {
        Foundation::DeviceInfo::reset();
        UITest::TearDown();
    }
    // Puts the screen on a fresh plain navigation stack, above a blank root, and makes that stack
    // the application's root. A test may call it again: the new stack then replaces the old one in
    // the fixture. The wait and the layout pass come last so that bar buttons and table cells
    // exist before a test looks for them.
    void push(std::shared_ptr<UI::ViewController> screen)
    {
        nav = std::make_shared<UI::NavigationController>(std::make_shared<UI::ViewController>());
        UI::Application::shared().setRootViewController(nav);
        nav->pushViewController(std::move(screen), false);
        driver.wait(1);
        UI::Application::shared().window().layoutIfNeeded();
    }
    std::shared_ptr<UI::NavigationController> nav;
    Chooser chooser;
};

// Tells whether a row shows the selection mark, whichever way its cell draws it. A missing cell
// counts as unmarked, so a test that expects false should also know that the cell exists.
bool marked(UI::TableViewCell* cell)
{
    if (!cell)
        return false;
    // An accessory view decides alone when there is one. A cell whose view is hidden or has alpha
    // 0.5 is unmarked even if its accessory type is Checkmark.
    if (auto const& mark = cell->accessoryView())
        return !mark->isHidden() && mark->alpha() == 1;
    return cell->accessoryType() == UI::TableViewCell::AccessoryType::Checkmark;
}

TEST_F(PickersTest, RowTapsMoveTheMarkAndDoneReportsTheChoice)
{
    auto picker = std::make_shared<SingleSelectController_iPad>();
    picker->setList({ "Beginner", "Intermediate", "Advanced" });
    picker->setSelectedIndex(1);
    picker->setTableTitle("Choose the level of your practice");
    picker->setDelegate(&chooser);
    push(picker);
    auto& table = *picker->tableView();
    table.layoutIfNeeded();
    EXPECT_TRUE(marked(table.cellForRowAtIndexPath({ 0, 1 })));
    EXPECT_TRUE(driver.savePNG(screenshotPath("toolkit-single-select.png")));

    // The mark goes from row 1 to row 2 and then to row 0. The stop at row 2 matters: a picker
    // that cleared just the first mark would leave two rows marked, and the checks below would
    // catch it.
    table.userSelectRow({ 0, 2 });
    table.userSelectRow({ 0, 0 });
    table.layoutIfNeeded();
    ASSERT_TRUE(table.cellForRowAtIndexPath({ 0, 0 }));
    EXPECT_TRUE(marked(table.cellForRowAtIndexPath({ 0, 0 })));
    EXPECT_FALSE(marked(table.cellForRowAtIndexPath({ 0, 1 })));
    EXPECT_FALSE(marked(table.cellForRowAtIndexPath({ 0, 2 })));
    // A tap on a row changes the mark but tells the delegate nothing. The choice stays inside the
    // picker until a bar button is used.
    EXPECT_TRUE(chooser.reports.empty());
    EXPECT_EQ(table.cellForRowAtIndexPath({ 0, 0 })->textLabel().textColor(), UI::Color::rgb255(102, 47, 141));

    ASSERT_TRUE(table.tableHeaderView());
    EXPECT_GT(table.tableHeaderView()->frame().height(), 20);
    ASSERT_TRUE(picker->navigationItem().rightBarButtonItem());
    // The two buttons together must give one choice and one dismissal, in that order. The choice
    // is the last row tapped, 0; the passing choice of row 2 leaves no trace in the list.
    picker->navigationItem().rightBarButtonItem()->trigger();
    picker->navigationItem().leftBarButtonItem()->trigger();
    EXPECT_EQ(chooser.reports, (std::vector<std::string> { "chose 0", "dismiss" }));
}

TEST_F(PickersTest, AnIndexOutsideTheListIsNeverReportedAsAChoice)
{
    // For a list of three, -1 lies just below the first index, 3 just past the last and 100 far
    // outside. The recorder is shared by the passes, so it is emptied at the start of each.
    for (int index : { -1, 3, 100 }) {
        chooser.reports.clear();
        auto picker = std::make_shared<HXSingleSelectController_iPhone>();
        picker->setList({ "a", "b", "c" });
        picker->setSelectedIndex(index);
        picker->setDelegate(&chooser);
        push(picker);
        picker->tableView()->layoutIfNeeded();
        for (int row = 0; row < 3; ++row)
            EXPECT_FALSE(marked(picker->tableView()->cellForRowAtIndexPath({ 0, row })));
        ASSERT_TRUE(driver.tapText("Done"));
        // The dismissal still arrives without a choice, so the owner can close the picker even
        // when there is nothing valid to report.
        EXPECT_EQ(chooser.reports, std::vector<std::string> { "dismiss" }) << index;
    }
}

TEST_F(PickersTest, PickerWithoutDelegateReportsNothingAndStays)
{
    // With no delegate set, both buttons have nobody to tell. The picker must survive that and
    // must not pop itself, since it is still on top of the stack afterwards.
    auto picker = std::make_shared<HXSingleSelectController>();
    picker->setList({ "a" });
    push(picker);
    ASSERT_TRUE(driver.tapText("Done"));
    ASSERT_TRUE(driver.tapText("Cancel"));
    EXPECT_EQ(nav->topViewController(), picker.get());
    // No table title was set here, so there is no header view, unlike the titled picker in the
    // first test.
    EXPECT_FALSE(picker->tableView()->tableHeaderView());
}

TEST_F(PickersTest, DateControllerReportsThePickersDate)
{
    auto screen = std::make_shared<DateController_iPad>();
    screen->setDelegate(&chooser);
    // The date is given before the view is shown and the mode changes afterwards. The same value
    // must come back from Done, so neither loading the view nor switching to time mode may alter
    // it.
    Foundation::Date start { 1700000000 };
    screen->setStartDate(start);
    push(screen);
    EXPECT_EQ(screen->picker()->datePickerMode(), UI::DatePicker::Mode::DateAndTime);
    screen->setTimeMode();
    EXPECT_EQ(screen->picker()->datePickerMode(), UI::DatePicker::Mode::Time);
    EXPECT_EQ(screen->picker()->frame(), (UI::Rect { 0, 0, 320, 216 }));
    EXPECT_TRUE(driver.savePNG(screenshotPath("toolkit-date-picker.png")));
    ASSERT_TRUE(driver.tapText("Done"));
    ASSERT_TRUE(driver.tapText("Cancel"));
    // Done and Cancel are both tapped, yet there is one date and one dismissal: neither button
    // repeats the other's report.
    ASSERT_EQ(chooser.dates.size(), 1u);
    EXPECT_EQ(chooser.dates[0], start);
    EXPECT_EQ(chooser.reports, std::vector<std::string> { "dismiss date" });
}

TEST_F(PickersTest, PickersSpeakTheInterfaceLanguage)
{
    // The language is set before either screen is built, so their button titles are looked up in
    // Russian. Checking that the English title is absent rules out a screen that shows both.
    Foundation::Strings::setPreferredLanguages({ "ru" });
    auto date = std::make_shared<DateController_iPad>();
    date->setDelegate(&chooser);
    push(date);
    ASSERT_TRUE(driver.tapText("Готово"));
    EXPECT_FALSE(driver.findByText("Done"));
    auto list = std::make_shared<HXSingleSelectController>();
    list->setList({ "a" });
    push(list);
    EXPECT_TRUE(driver.findByText("Отмена"));
    EXPECT_FALSE(driver.findByText("Cancel"));
    Foundation::Strings::setPreferredLanguages({});
    // The list picker has no delegate and is not finished, so the single date comes from the
    // Russian Done button of the first screen.
    EXPECT_EQ(chooser.dates.size(), 1u);
}

TEST_F(PickersTest, DatePopoverSizeOnTabletsAndUprightPhoneVariants)
{
    // The idiom is set before the controller is constructed, so the size is read under the tablet
    // setting. The phone part below switches it in the same way.
    Foundation::DeviceInfo::setIdiom(Foundation::DeviceInfo::Idiom::Pad);
    EXPECT_EQ(std::make_shared<DateController>()->contentSizeForViewInPopover(), (UI::Size { 320, 216 }));
    Foundation::DeviceInfo::setIdiom(Foundation::DeviceInfo::Idiom::Phone);
    auto phone = std::make_shared<DateController_iPhone>();
    EXPECT_NE(phone->contentSizeForViewInPopover(), (UI::Size { 320, 216 }));
    EXPECT_TRUE(phone->shouldAutorotateToInterfaceOrientation(UI::InterfaceOrientation::Portrait));
    EXPECT_FALSE(phone->shouldAutorotateToInterfaceOrientation(UI::InterfaceOrientation::LandscapeLeft));
    EXPECT_TRUE(phone->view()->backgroundColor().pattern);
    auto toolkitPhone = std::make_shared<HXDateController_iPhone>();
    // Called for its side effect of loading the view; the background image is examined after that.
    toolkitPhone->view();
    EXPECT_TRUE(toolkitPhone->portraitBackgroundImage());
}

TEST_F(PickersTest, TabBarSelectsTheSecondTabAndTouchesSwitchTabs)
{
    HXTabBarController tabs;
    tabs.setTabBarHeight(49);
    auto first = std::make_shared<HXViewController>();
    auto second = std::make_shared<HXViewController>();
    auto third = std::make_shared<HXNavigationController>(std::make_shared<HXViewController>());
    // The loop goes over pointers so that it works on the shared pointers themselves. The third
    // controller has another type and cannot join this list, so its item is set separately.
    for (auto* item : { &first, &second }) {
        (*item)->setHxTabBarItem(std::make_shared<HXTabBarItem>());
        (*item)->hxTabBarItem()->setTitle("tab");
    }
    third->setHxTabBarItem(std::make_shared<HXTabBarItem>());
    tabs.setControllers({ first, second, third });
    // Nobody has chosen a tab yet: setting three controllers selects index 1, not 0.
    EXPECT_EQ(tabs.selectedIndex(), 1);
    EXPECT_EQ(tabs.selectedViewController(), second.get());
    EXPECT_TRUE(second->hxTabBarItem()->isSelected());
    EXPECT_EQ(first->hxTabBarController(), &tabs);
    auto const& items = tabs.tabBar()->items();
    ASSERT_EQ(items.size(), 3u);
    // Items are laid from the left, each 60 wide, so item 1 starts at x = 60. Their height is 44
    // although the bar's height was set to 49.
    EXPECT_EQ(items[0]->frame(), (UI::Rect { 0, 0, 60, 44 }));
    EXPECT_EQ(items[1]->frame(), (UI::Rect { 60, 0, 60, 44 }));

    // Index 3 is one past the last of three tabs. It is ignored, and the earlier selection stays.
    tabs.setSelectedIndex(3);
    EXPECT_EQ(tabs.selectedIndex(), 1);
    tabs.itemTouched(items[2].get());
    EXPECT_EQ(tabs.selectedViewController(), third.get());
    EXPECT_FALSE(second->hxTabBarItem()->isSelected());

    // The screen at the root of the toolkit navigation controller finds both containers.
    auto* root = dynamic_cast<HXViewController*>(third->viewControllers().front().get());
    ASSERT_TRUE(root);
    EXPECT_EQ(root->hxNavigationController(), third.get());
    EXPECT_EQ(root->hxTabBarController(), &tabs);

    HXTabBarController single;
    // A list of one has no second tab, and the content view stays empty.
    single.setControllers({ std::make_shared<HXViewController>() });
    EXPECT_TRUE(single.contentView()->subviews().empty());
}

TEST_F(PickersTest, ScreensOutsideToolkitContainersFindNone)
{
    // The stack made by push is a plain UI navigation controller, which does not count as a
    // toolkit container.
    auto screen = std::make_shared<HXViewController>();
    push(screen);
    EXPECT_EQ(screen->hxNavigationController(), nullptr);
    EXPECT_EQ(screen->hxTabBarController(), nullptr);
}

// A screen names its toolkit navigation controller only while it is on its stack, so a screen kept
// after the stack has gone names nothing.
TEST_F(PickersTest, ScreensTakenOffAToolkitStackForgetIt)
{
    auto root = std::make_shared<HXViewController>();
    auto navigation = std::make_shared<HXNavigationController>(root);
    // These references keep the screens alive after they leave the stack, so that their parent
    // links can still be inspected.
    std::vector<std::shared_ptr<HXViewController>> kept;
    for (int i = 0; i < 4; ++i) {
        kept.push_back(std::make_shared<HXViewController>());
        navigation->pushViewController(kept.back(), false);
        EXPECT_EQ(kept.back()->hxNavigationController(), navigation.get()) << i;
    }
    navigation->popViewControllerAnimated(false);
    EXPECT_EQ(kept[3]->hxParentViewController(), nullptr);
    // The stack is now root, 0, 1, 2, since the pop took off screen 3. Going back to screen 0
    // removes two at once, and both must lose their parent, not just the top one.
    navigation->popToViewController(kept[0].get(), false);
    EXPECT_EQ(kept[1]->hxParentViewController(), nullptr);
    EXPECT_EQ(kept[2]->hxParentViewController(), nullptr);
    navigation->setViewControllers({ root }, false);
    EXPECT_EQ(kept[0]->hxParentViewController(), nullptr);
    EXPECT_EQ(root->hxNavigationController(), navigation.get());
    // Destroying the container must also clear the link of the root, which was still on the stack.
    navigation.reset();
    EXPECT_EQ(root->hxParentViewController(), nullptr);
    for (auto const& screen : kept) {
        // An ASSERT, not an EXPECT: a screen that still held its parent would make the next line
        // ask a container that no longer exists.
        ASSERT_EQ(screen->hxParentViewController(), nullptr);
        EXPECT_EQ(screen->hxNavigationController(), nullptr);
    }
}

TEST_F(PickersTest, TabBarKeepsClearOfTheStatusBar)
{
    UI::Rect screen { 0, 0, 768, 1024 };
    // The bar's thickness is taken off the side it lies on. A bar 20 high at the top leaves 1024 -
    // 20 = 1004 of height from y = 20; a bar on the left moves x to 20; one on the right leaves x
    // at 0 and cuts the width to 748.
    EXPECT_EQ(HXTabBarController::frameBesideStatusBar({ 0, 0, 768, 20 }, screen), (UI::Rect { 0, 20, 768, 1004 }));
    EXPECT_EQ(HXTabBarController::frameBesideStatusBar({ 0, 0, 20, 1024 }, screen), (UI::Rect { 20, 0, 748, 1024 }));
    EXPECT_EQ(HXTabBarController::frameBesideStatusBar({ 748, 0, 20, 1024 }, screen), (UI::Rect { 0, 0, 748, 1024 }));
}

TEST_F(PickersTest, ModalScreensThroughTheTabBarCoverItAndGoAway)
{
    HXTabBarController tabs;
    auto first = std::make_shared<HXViewController>();
    auto second = std::make_shared<HXViewController>();
    tabs.setControllers({ first, second });
    UI::Application::shared().window().addSubview(tabs.view());
    auto sheet = std::make_shared<UI::ViewController>();
    // The second tab presents the sheet, but the holder's view is attached to the tab controller's
    // own view, so the sheet covers the bar too.
    second->presentModalViewController(sheet, false);
    EXPECT_EQ(second->modalViewController(), sheet.get());
    EXPECT_EQ(tabs.controllerHolder().view()->superview(), tabs.view().get());
    second->dismissModalViewControllerAnimated(false);
    driver.wait(1);
    EXPECT_EQ(second->modalViewController(), nullptr);
    EXPECT_EQ(tabs.controllerHolder().view()->superview(), nullptr);
    // The window outlives this local controller, so its view is taken out before the controller is
    // destroyed.
    tabs.view()->removeFromSuperview();
}

}
