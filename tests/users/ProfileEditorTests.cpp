// The profile editor: the stored password is never loaded into it, so an untouched password survives
// Save and a cleared one is removed; weights and heights in the user's units; the save rules; and
// the deletion of one profile, which leaves every other user's folder as it was.
#include "UsersFixture.h"

#include <Options.h>
#include <foundation/FileSystem.h>
#include <foundation/Paths.h>
#include <support/LabelFit.h>
#include <users/ProfileController_iPhone.h>

#include <map>

using namespace UsersTest;

namespace {

class ProfileEditorTest : public UsersTestBase {
protected:
    std::shared_ptr<ProfileController_iPhone> openEditor()
    {
        auto editor = std::make_shared<ProfileController_iPhone>();
        editor->setContentSizeForViewInPopover({ 350, 432 });
        show(editor);
        return editor;
    }

    void login(std::string const& uuid)
    {
        ASSERT_TRUE(OptionsManager::manager().loadUserProfileWithUUID(uuid));
        Foundation::UserDefaults::standard().set("NSUserDefaultsLastUserKey", Foundation::Value(uuid));
    }

    // Types the text into a row through the row's field, as a person does.
    void type(ProfileController& editor, UI::IndexPath row, std::string const& text)
    {
        auto* cell = dynamic_cast<HXEditableValueTableViewCell*>(cellAt(*editor.tableView(), row));
        ASSERT_NE(cell, nullptr) << row.toString();
        editor.tableView()->userSelectRow(row);
        cell->valueTextField().setText(text);
        cell->valueTextField().resignFirstResponder();
    }
    std::string shown(ProfileController& editor, UI::IndexPath row)
    {
        auto* cell = dynamic_cast<HXEditableValueTableViewCell*>(cellAt(*editor.tableView(), row));
        return cell ? cell->valueTextField().text() : std::string("<none>");
    }

    // Every file of a folder with its bytes.
    static std::map<std::string, std::string> snapshot(std::string const& folder)
    {
        std::map<std::string, std::string> files;
        for (auto const& entry : std::filesystem::recursive_directory_iterator(folder)) {
            if (entry.is_regular_file())
                files[entry.path().string()] = Foundation::FileSystem::readText(entry.path().string()).value_or("<unreadable>");
        }
        return files;
    }
};

TEST_F(ProfileEditorTest, PasswordIsKeptRemovedOrSetExplicitly)
{
    auto uuid = addUser("Anna", "keep me", "anna@example.org");
    login(uuid);
    auto editor = openEditor();
    EXPECT_EQ(shown(*editor, { 0, 1 }), "") << "the stored hash never reaches the editor";
    EXPECT_EQ(shown(*editor, { 0, 2 }), "");
    EXPECT_FALSE(editor->password());
    type(*editor, { 0, 0 }, "Anna K");
    ASSERT_TRUE(editor->save());
    EXPECT_TRUE(OptionsManager::manager().checkPasswordForUserUUID(uuid, "keep me")) << "untouched password survives";
    EXPECT_EQ(OptionsManager::manager().profile()->name(), "Anna K");

    // Rules of a typed password.
    editor = openEditor();
    type(*editor, { 0, 1 }, "new one");
    type(*editor, { 0, 2 }, "New one");
    EXPECT_FALSE(editor->save());
    EXPECT_EQ(topAlertText(), localized("ProfilePasswordsDoNotMatchAlert"));
    dismissAlerts();
    type(*editor, { 0, 2 }, "new one");
    type(*editor, { 0, 3 }, "");
    EXPECT_FALSE(editor->save());
    EXPECT_EQ(topAlertText(), localized("ProfileEnterEmailAlert"));
    dismissAlerts();
    type(*editor, { 0, 3 }, "anna@example");
    EXPECT_FALSE(editor->save());
    EXPECT_EQ(topAlertText(), localized("ProfileCheckEmailAlert"));
    dismissAlerts();
    EXPECT_TRUE(OptionsManager::manager().checkPasswordForUserUUID(uuid, "keep me")) << "a refused save changes nothing";
    type(*editor, { 0, 3 }, "anna@example.org");
    ASSERT_TRUE(editor->save());
    EXPECT_TRUE(OptionsManager::manager().checkPasswordForUserUUID(uuid, "new one"));
    EXPECT_FALSE(OptionsManager::manager().checkPasswordForUserUUID(uuid, "keep me"));

    // A cleared password removes it; the repeat is ignored.
    editor = openEditor();
    type(*editor, { 0, 1 }, "");
    type(*editor, { 0, 2 }, "whatever");
    ASSERT_TRUE(editor->save());
    EXPECT_EQ(OptionsManager::manager().storedPasswordForUserUUID(uuid), "");
    OptionsManager::manager().reloadUsers();
    EXPECT_FALSE(OptionsManager::manager().users().front().contains("password"));

    // A malformed e-mail is refused even without a password.
    editor = openEditor();
    type(*editor, { 0, 3 }, "anna at example.org");
    EXPECT_FALSE(editor->save());
    EXPECT_EQ(topAlertText(), localized("ProfileCheckEmailAlert"));
    dismissAlerts();
}

TEST_F(ProfileEditorTest, ImperialValuesRoundTrip)
{
    auto uuid = addUser("Bob");
    login(uuid);
    auto editor = openEditor();
    // The measuring-system picker: Cancel keeps the units, Done changes them.
    editor->showMeasuringController();
    driver.wait(0.5);
    auto* picker = dynamic_cast<HXSingleSelectController*>(navigation->topViewController());
    ASSERT_NE(picker, nullptr);
    picker->leftNavigationButtonTapped();
    driver.wait(0.5);
    EXPECT_EQ(editor->measuringSystem(), 1);
    editor->showMeasuringController();
    driver.wait(0.5);
    picker = dynamic_cast<HXSingleSelectController*>(navigation->topViewController());
    ASSERT_NE(picker, nullptr);
    picker->setSelectedIndex(0);
    picker->rightNavigationButtonTapped();
    driver.wait(0.5);
    ASSERT_EQ(navigation->topViewController(), editor.get());
    EXPECT_EQ(editor->measuringSystem(), 0);

    type(*editor, { 1, 2 }, "154.32");
    type(*editor, { 1, 3 }, "5'11");
    type(*editor, { 1, 1 }, "41.9");
    ASSERT_TRUE(editor->save());
    auto profile = OptionsManager::manager().profile();
    EXPECT_NEAR(std::stod(profile->weight().value_or("0")), 154.32 / 2.20462262, 0.01);
    EXPECT_NEAR(profile->height().value_or(0), 71 * 2.54, 0.01);
    EXPECT_EQ(profile->age(), "41");
    EXPECT_EQ(profile->measurementSystem(), 0);

    auto again = openEditor();
    EXPECT_EQ(shown(*again, { 1, 2 }), "154.32");
    EXPECT_EQ(shown(*again, { 1, 3 }), "5'11");

    // Nonsense is held within bounds, never overflowing.
    type(*again, { 1, 1 }, "99999999999999999999999");
    type(*again, { 1, 2 }, "99999999999999999999999");
    type(*again, { 1, 3 }, "99999999999999999999'99999999999999");
    EXPECT_EQ(again->age(), "150");
    EXPECT_LE(again->weight(), 1000.f);
    EXPECT_LE(again->height(), 500.f);
}

TEST_F(ProfileEditorTest, NoWeightOrHeightShowsEmptyFieldsAndTheValuesReadWhole)
{
    auto uuid = addUser("Dana");
    login(uuid);
    auto editor = openEditor();
    struct Case {
        int system;
        float weight;
        float height;
        char const* weightShown;
        char const* heightShown;
    };
    for (auto const& c : { Case { 0, 0, 0, "", "" }, Case { 1, 0, 0, "", "" }, Case { 1, 70, 180, "70.00", "180.00" },
             Case { 0, 70, 180, "154.32", "5'11" } }) {
        editor->setMeasuringSystem(c.system);
        editor->setWeight(c.weight);
        editor->setHeight(c.height);
        editor->tableView()->reloadData();
        UI::Application::shared().window().layoutIfNeeded();
        EXPECT_EQ(shown(*editor, { 1, 2 }), c.weightShown) << c.system << " " << c.weight;
        EXPECT_EQ(shown(*editor, { 1, 3 }), c.heightShown) << c.system << " " << c.height;
        // The gender and the units are not cut ("Imper...").
        for (int row : { 0, 4 }) {
            auto* cell = cellAt(*editor->tableView(), { 1, row });
            ASSERT_NE(cell, nullptr);
            ASSERT_NE(cell->detailTextLabel(), nullptr);
            EXPECT_TRUE(TestSupport::showsWholeText(*cell->detailTextLabel())) << cell->detailTextLabel()->text();
        }
    }
    // An empty field that is edited and left as it was keeps the value none.
    editor->setWeight(0);
    editor->tableView()->reloadData();
    type(*editor, { 1, 2 }, "");
    EXPECT_EQ(editor->weight(), 0.f);
    EXPECT_EQ(shown(*editor, { 1, 2 }), "");
}

TEST_F(ProfileEditorTest, DeletionLeavesOtherUsersAsTheyWere)
{
    auto kept = addUser("Bea", "bea's", "bea@example.org");
    auto removed = addUser("Al");
    login(removed);
    auto keptFolder = OptionsManager::manager().userDirectoryWithUUID(kept);
    auto removedFolder = OptionsManager::manager().currentUserDirectory();
    auto before = snapshot(keptFolder);
    ASSERT_FALSE(before.empty());
    ShellServices::shared().clearCalls();

    auto editor = openEditor();
    ASSERT_TRUE(driver.tap(editor->deleteButton().get()));
    EXPECT_EQ(topAlertText(), localized("DeleteProfileAlert"));
    ASSERT_TRUE(driver.answerAlert(localized("CancelButtonTitle")));
    EXPECT_TRUE(Foundation::FileSystem::isDirectory(removedFolder)) << "cancel deletes nothing";
    ASSERT_TRUE(driver.tap(editor->deleteButton().get()));
    ASSERT_TRUE(driver.answerAlert(localized("DeleteButtonTitle")));
    driver.wait(0.5);

    EXPECT_FALSE(Foundation::FileSystem::exists(removedFolder));
    EXPECT_EQ(snapshot(keptFolder), before);
    EXPECT_FALSE(Foundation::UserDefaults::standard().contains("NSUserDefaultsLastUserKey"));
    EXPECT_FALSE(OptionsManager::manager().currentUserUUID());
    EXPECT_EQ(ShellServices::shared().calls(),
        (std::vector<std::string> { "HXZendesk stopUpdate", "HXZendesk cancelRequests", "ZelvoFacebook cleanup", "socialSignout" }));
    auto const& users = OptionsManager::manager().users();
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(users[0].get("uuid").toString(), kept);
    // Nothing is left in the library but the kept user.
    for (auto const& name : Foundation::FileSystem::list(Foundation::Paths::library()))
        EXPECT_EQ(name.find(removed), std::string::npos) << name;
}

TEST_F(ProfileEditorTest, EditorScreens)
{
    auto uuid = addUser("Carla", "secret", "carla@example.org");
    login(uuid);
    auto editor = openEditor();
    EXPECT_TRUE(driver.savePNG(screenshotPath("users-profile-editor-landscape.png")));
    UI::Application::reset(UI::InterfaceOrientation::Portrait);
    openEditor();
    EXPECT_NE(driver.findByText(localized("DeleteProfileButtonTitle")), nullptr);
    EXPECT_TRUE(driver.savePNG(screenshotPath("users-profile-editor-portrait.png")));
}

}
