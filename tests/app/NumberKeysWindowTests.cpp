// Number fields typed on with the desktop's keys (xdotool) in the application's window, on an X
// server of the test's own: a key that makes no number there changes nothing, and Save stores what
// the keys left.

#include <ApplicationServices.h>

#include <AsanasManager.h>
#include <MainController.h>
#include <Options.h>
#include <OptionsManager.h>
#include <ProgramsManager.h>
#include <ZelvoAppDelegate.h>
#include <controls/HXEditableValueTableViewCell.h>
#include <magazine/HXMZManager.h>
#include <users/ProfileController_iPhone.h>

#include <foundation/Digest.h>
#include <foundation/FileSystem.h>
#include <foundation/NotificationCenter.h>
#include <foundation/Paths.h>
#include <foundation/RunLoop.h>
#include <foundation/Strings.h>
#include <foundation/UserDefaults.h>
#include <render/WindowHost.h>
#include <ui/Application.h>
#include <ui/NavigationController.h>
#include <ui/PopoverController.h>
#include <ui/TestDriver.h>
#include <ui/Window.h>

#include "DesktopWindowFixture.h"

#include <support/FreshHome.h>
#include <support/PrivateDisplay.h>
#include <support/Xdotool.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using NumberKeysWindowTest = DesktopWindowTest;

TEST_F(NumberKeysWindowTest, KeysThatMakeNoNumberChangeNothingAndSaveKeepsTheRest)
{
    ASSERT_TRUE(driver.tap(main->moreButton().get()));
    ASSERT_TRUE(until([&] { return menuNavigation() != nullptr; }));
    ASSERT_TRUE(driver.tapText(Foundation::Strings::localized("MoreRowProfile")));
    ProfileController_iPhone* editor = nullptr;
    ASSERT_TRUE(until([&] {
        editor = menuNavigation() ? dynamic_cast<ProfileController_iPhone*>(menuNavigation()->topViewController()) : nullptr;
        return editor != nullptr;
    }));
    auto& table = *editor->tableView();
    struct Row {
        int row;
        char const* typed; // the keys, one by one
        char const* left;
    };
    // Letters, a space and a sign in the age; a second point in the weight.
    for (auto const& r : { Row { 1, "4a 1-", "41" }, Row { 2, "62.5.3x", "62.53" } }) {
        SCOPED_TRACE(r.typed);
        table.scrollToRowAtIndexPath({ 1, r.row }, UI::TableView::ScrollPosition::Middle, false);
        UI::Application::shared().window().layoutIfNeeded();
        auto* cell = dynamic_cast<HXEditableValueTableViewCell*>(table.cellForRowAtIndexPath({ 1, r.row }));
        ASSERT_NE(cell, nullptr);
        auto& field = cell->valueTextField();
        ASSERT_TRUE(driver.tap(&field));
        ASSERT_TRUE(field.isEditing());
        // The last key makes no number either: the keys have all been handled once the field shows
        // what they left and a moment has passed.
        ASSERT_TRUE(keys({ "type", "--delay", "40", r.typed }, [&] { return field.text() == r.left; })) << field.text();
        TestSupport::turnFor(0.3, turn());
        EXPECT_EQ(field.text(), r.left);
    }
    ASSERT_TRUE(driver.tapText(Foundation::Strings::localized("SaveButtonTitle")));
    ASSERT_TRUE(until([&] { return menuNavigation() && menuNavigation()->topViewController() != editor; }));
    auto profile = OptionsManager::manager().profile();
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->age().value_or(""), "41");
    EXPECT_NEAR(std::stod(profile->weight().value_or("0")), 62.53, 0.001);
    EXPECT_TRUE(UI::Application::shared().visibleAlerts().empty());
}

}
