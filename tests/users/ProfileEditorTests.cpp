// The profile editor: the stored password is never loaded into it, so an untouched password survives
// Save, and only both fields emptied remove it or the same text in both replaces it; weights and heights in the user's units; the save rules; and
// the deletion of one profile, which leaves every other user's folder as it was.
#include "UsersFixture.h"

#include <Options.h>
#include <foundation/FileSystem.h>
#include <foundation/Paths.h>
#include <support/KeyboardReach.h>
#include <support/TypeKeys.h>
#include <ui/PopoverController.h>
#include <support/LabelFit.h>
#include <users/ProfileController_iPhone.h>
#include <users/TypedNumbers.h>
#include <users/UserListController_iPad.h>

#include <algorithm>
#include <map>
#include <support/EnglishText.h>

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

    // The editor as the main menu shows it: in the More popover, above the More button, on a screen
    // of the orientation's.
    struct InPopover {
        std::shared_ptr<ProfileController_iPhone> editor;
        std::shared_ptr<HXNavigationController> navigation;
        std::shared_ptr<UI::PopoverController> popover;
    };
    InPopover openInMorePopover(UI::InterfaceOrientation orientation)
    {
        UI::Application::reset(orientation);
        host = std::make_shared<UI::ViewController>();
        UI::Application::shared().setRootViewController(host);
        InPopover shown;
        shown.editor = std::make_shared<ProfileController_iPhone>();
        shown.editor->setContentSizeForViewInPopover({ 350, 432 });
        shown.navigation = std::make_shared<HXNavigationController>(shown.editor);
        shown.navigation->setContentSizeForViewInPopover({ 350, 432 });
        shown.popover = std::make_shared<UI::PopoverController>(shown.navigation);
        UI::Rect moreButton = UI::isPortrait(orientation) ? UI::Rect { 582, 839, 180, 150 } : UI::Rect { 785, 579, 180, 150 };
        shown.popover->presentPopoverFromRect(moreButton, host->view().get(), UI::PopoverArrowDirectionDown, false);
        driver.wait(1);
        return shown;
    }
    std::shared_ptr<UI::ViewController> host;

    void login(std::string const& uuid)
    {
        ASSERT_TRUE(OptionsManager::manager().loadUserProfileWithUUID(uuid));
        Foundation::UserDefaults::standard().set("NSUserDefaultsLastUserKey", Foundation::Value(uuid));
    }

    // Replaces a row's text by typing, as a person does: the old text is deleted key by key, the new
    // one typed key by key, and the field left.
    void type(ProfileController& editor, UI::IndexPath row, std::string const& text)
    {
        auto* cell = dynamic_cast<HXEditableValueTableViewCell*>(cellAt(*editor.tableView(), row));
        ASSERT_NE(cell, nullptr) << row.toString();
        editor.tableView()->userSelectRow(row);
        ASSERT_TRUE(cell->valueTextField().isEditing()) << row.toString();
        while (!cell->valueTextField().text().empty())
            ASSERT_TRUE(driver.deleteBackward());
        if (!text.empty()) {
            ASSERT_TRUE(TestSupport::typeKeys(driver, text));
        }
        cell->valueTextField().resignFirstResponder();
    }
    // Visits a row's field without typing: it takes the keyboard and gives it up.
    void visit(ProfileController& editor, UI::IndexPath row)
    {
        auto* cell = dynamic_cast<HXEditableValueTableViewCell*>(cellAt(*editor.tableView(), row));
        ASSERT_NE(cell, nullptr) << row.toString();
        editor.tableView()->userSelectRow(row);
        ASSERT_TRUE(cell->valueTextField().isEditing()) << row.toString();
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
    EXPECT_EQ(topAlertText(), englishText("ProfilePasswordsDoNotMatchAlert"));
    dismissAlerts();
    type(*editor, { 0, 2 }, "new one");
    type(*editor, { 0, 3 }, "");
    EXPECT_FALSE(editor->save());
    EXPECT_EQ(topAlertText(), englishText("ProfileEnterEmailAlert"));
    dismissAlerts();
    type(*editor, { 0, 3 }, "anna@example");
    EXPECT_FALSE(editor->save());
    EXPECT_EQ(topAlertText(), englishText("ProfileCheckEmailAlert"));
    dismissAlerts();
    EXPECT_TRUE(OptionsManager::manager().checkPasswordForUserUUID(uuid, "keep me")) << "a refused save changes nothing";
    type(*editor, { 0, 3 }, "anna@example.org");
    ASSERT_TRUE(editor->save());
    EXPECT_TRUE(OptionsManager::manager().checkPasswordForUserUUID(uuid, "new one"));
    EXPECT_FALSE(OptionsManager::manager().checkPasswordForUserUUID(uuid, "keep me"));

    // A malformed e-mail is refused even without a password.
    editor = openEditor();
    type(*editor, { 0, 3 }, "anna at example.org");
    EXPECT_FALSE(editor->save());
    EXPECT_EQ(topAlertText(), englishText("ProfileCheckEmailAlert"));
    dismissAlerts();
}

// The name is cleaned as it is typed and before it is cut, as at registration; one that shows
// nothing is refused. The other rows take their text as typed.
TEST_F(ProfileEditorTest, TheNameIsCleanedBeforeItIsCutAndABlankOneRefused)
{
    auto uuid = addUser("Anna", "", "");
    login(uuid);
    std::string overrides, marks;
    for (int i = 0; i < 300; ++i)
        overrides += "\u202E";
    for (int i = 0; i < 100; ++i)
        marks += "\u200F";
    struct Case {
        std::string typed;
        std::optional<std::string> stored; // none: refused
    };
    for (auto const& c : { Case { overrides + "Bob", "Bob" }, Case { marks + marks + marks + "Bob", "Bob" }, Case { marks, std::nullopt },
             Case { "\u00A0\u3000", std::nullopt } }) {
        auto editor = openEditor();
        type(*editor, { 0, 0 }, c.typed);
        EXPECT_EQ(editor->save(), bool(c.stored));
        EXPECT_EQ(topAlertText(), c.stored ? "" : englishText("ProfileEnterNameAlert"));
        dismissAlerts();
        EXPECT_EQ(OptionsManager::manager().profile()->name(), c.stored.value_or("Bob"));
    }
    auto editor = openEditor();
    type(*editor, { 0, 1 }, "\u202Epass");
    EXPECT_EQ(shown(*editor, { 0, 1 }), "\u202Epass") << "a password is taken as typed";
}

// Each password field stands for the stored password until it is typed into: what the two fields
// hold after Save decides whether the next login asks for a password, and which one.
TEST_F(ProfileEditorTest, WhatThePasswordFieldsHoldDecidesTheNextLogin)
{
    struct Case {
        std::optional<std::string> password; // typed into the field; "" typed and then deleted
        std::optional<std::string> repeat;
        bool saved;
        std::optional<std::string> opensWith; // none: the next login asks nothing
        std::optional<std::string> email = std::nullopt; // typed into the e-mail field; "" clears it
        char const* alert = ""; // the refusal (English), when not saved
    };
    std::optional<std::string> const untouched;
    char const* const mismatch = "The passwords do not match.";
    char const* const noEmail = "Please enter your e-mail address.";
    Case const cases[] = {
        { untouched, untouched, true, "keep me" },
        { untouched, "x", false, "keep me", untouched, mismatch },
        { untouched, "", false, "keep me", untouched, mismatch },
        { "", untouched, false, "keep me", untouched, mismatch },
        { "new one", untouched, false, "keep me", untouched, mismatch },
        { "new one", "New one", false, "keep me", untouched, mismatch },
        { "", "x", false, "keep me", untouched, mismatch },
        { "", "", true, std::nullopt },
        { "new one", "new one", true, "new one" },
        // A kept password still needs the address a forgotten one is mailed to.
        { untouched, untouched, false, "keep me", "", noEmail },
        { "new one", "new one", false, "keep me", "", noEmail },
        { "", "", true, std::nullopt, "" },
    };
    LoginRecorder recorder;
    int number = 0;
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << "password " << c.password.value_or("<untouched>") << ", repeat " << c.repeat.value_or("<untouched>")
                                        << ", e-mail " << c.email.value_or("<untouched>"));
        auto uuid = addUser("Case " + std::to_string(++number), "keep me", "case@example.org");
        login(uuid);
        auto editor = openEditor();
        for (auto [row, text] : { std::pair { 1, c.password }, std::pair { 2, c.repeat }, std::pair { 3, c.email } }) {
            if (!text)
                continue;
            if (text->empty())
                type(*editor, { 0, row }, "x");
            type(*editor, { 0, row }, *text);
        }
        EXPECT_EQ(editor->save(), c.saved);
        EXPECT_EQ(topAlertText(), c.saved ? "" : c.alert);
        dismissAlerts();
        // A refused save leaves the store as it was.
        auto stored = OptionsManager::manager().profile();
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->email().value_or(""), c.saved && c.email ? *c.email : "case@example.org");

        // The next login, from the user list.
        OptionsManager::manager().reloadUsers();
        auto const& users = OptionsManager::manager().users();
        auto entry = std::find_if(users.begin(), users.end(), [&](auto const& user) { return user.get("uuid").toString() == uuid; });
        ASSERT_NE(entry, users.end());
        recorder.logins.clear();
        auto list = std::make_shared<UserListController_iPad>();
        list->setDelegate(&recorder);
        show(list);
        list->setUserList(users);
        list->tableView()->userSelectRow({ 0, int(entry - users.begin()) });
        driver.wait(0.5);
        EXPECT_EQ(bool(list->activePopoverController()), bool(c.opensWith)) << "the password prompt";
        if (c.opensWith) {
            EXPECT_TRUE(OptionsManager::manager().checkPasswordForUserUUID(uuid, *c.opensWith));
            EXPECT_TRUE(recorder.logins.empty());
            if (auto const& prompt = list->activePopoverController())
                prompt->dismissPopoverAnimated(false);
        } else {
            EXPECT_EQ(OptionsManager::manager().storedPasswordForUserUUID(uuid), "");
            EXPECT_EQ(recorder.logins, std::vector<std::string> { uuid });
        }
        driver.wait(0.5);
    }
}

TEST_F(ProfileEditorTest, VisitedButUntypedPasswordFieldsKeepThePassword)
{
    auto uuid = addUser("Dana", "keep me", "dana@example.org");
    login(uuid);
    auto editor = openEditor();
    // Both password fields take the focus and give it up untouched; another change is saved.
    visit(*editor, { 0, 1 });
    visit(*editor, { 0, 2 });
    visit(*editor, { 0, 1 });
    type(*editor, { 0, 0 }, "Dana K");
    EXPECT_FALSE(editor->passwordEdited());
    ASSERT_TRUE(editor->save());
    EXPECT_EQ(OptionsManager::manager().profile()->name(), "Dana K");
    EXPECT_TRUE(OptionsManager::manager().checkPasswordForUserUUID(uuid, "keep me"));
    // The next login asks for it.
    OptionsManager::manager().reloadUsers();
    auto const& users = OptionsManager::manager().users();
    ASSERT_EQ(users.size(), 1u);
    EXPECT_TRUE(users[0].contains("password"));
    auto list = std::make_shared<UserListController_iPad>();
    show(list);
    list->setUserList(users);
    list->tableView()->userSelectRow({ 0, 0 });
    driver.wait(0.5);
    EXPECT_TRUE(list->activePopoverController()) << "the password prompt opens";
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

    // Nonsense is refused with the field's range, never clamped into it nor overflowing; each row
    // keeps its text until it is corrected, and nothing reaches the store.
    struct Nonsense {
        UI::IndexPath row;
        char const* typed;
        char const* range;
    };
    for (auto const& n : { Nonsense { { 1, 1 }, "99999999999999999999999", "from 0\u00A0yrs to 150\u00A0yrs" },
             Nonsense { { 1, 2 }, "99999999999999999999999", "from 0\u00A0lb to 2200\u00A0lb" },
             Nonsense { { 1, 3 }, "99999999999999999999'11", "from 0'0\u00A0ft to 16'4\u00A0ft" } }) {
        type(*again, n.row, n.typed);
        EXPECT_FALSE(again->save()) << n.typed;
        auto alert = topAlertText();
        EXPECT_NE(alert.find(n.range), std::string::npos) << alert;
        EXPECT_NE(alert.find("out of range"), std::string::npos) << alert;
        EXPECT_EQ(shown(*again, n.row), n.typed);
        dismissAlerts();
        type(*again, n.row, "");
    }
    ASSERT_TRUE(again->save());
    profile = OptionsManager::manager().profile();
    EXPECT_EQ(profile->age(), "");
    EXPECT_EQ(profile->height().value_or(-1), 0);
}

// Weights and heights are typed key by key as the interface's language writes numbers: digits, and
// its decimal separator or the point, once; other keys change nothing. What the keys leave is read
// at Save; a number out of range is refused with a word, and the stored value stays.
TEST_F(ProfileEditorTest, TypedNumbersAreReadInTheLanguageOrRefused)
{
    struct Case {
        char const* language;
        int system;
        int row; // 2 weight, 3 height
        char const* keys;
        char const* left; // what the keys leave in the field
        std::optional<float> stored; // kilograms or centimetres; none: refused
        char const* shown; // the field when the editor opens again
    };
    Case const cases[] = {
        { "de", 1, 2, "62,5", "62,5", 62.5f, "62,50" },
        { "de", 1, 2, "62.5", "62.5", 62.5f, "62,50" },
        { "de", 1, 3, "172,5", "172,5", 172.5f, "172,50" },
        { "ru", 1, 2, "62,5", "62,5", 62.5f, "62,50" },
        { "fr", 1, 2, "62,5", "62,5", 62.5f, "62,50" },
        { "es", 1, 2, "62,5", "62,5", 62.5f, "62,50" },
        { "it", 1, 2, "62,5", "62,5", 62.5f, "62,50" },
        { "en", 1, 2, "62.5", "62.5", 62.5f, "62.50" },
        { "de", 0, 2, "137,8", "137,8", float(137.8 / 2.20462262), "137,80" },
        { "de", 0, 3, "5'10", "5'10", 177.8f, "5'10" },
        { "en", 1, 2, "", "", 0.0f, "" },
        // A comma is no key of a number in English; a second separator is no key anywhere.
        { "en", 1, 2, "162,5", "1625", std::nullopt, "" },
        { "de", 1, 2, "62,5,1", "62,51", 62.51f, "62,51" },
        { "ru", 1, 3, "172.5.1", "172.51", 172.51f, "172,51" },
        // 6, 2, the Arabic decimal separator, 5 in German: 62.5, never 625; Arabic-Indic digits too.
        { "de", 1, 2, "62\xD9\xAB" "5", "62\xD9\xAB" "5", 62.5f, "62,50" },
        { "de", 1, 2, "\xD9\xA6\xD9\xA2\xD9\xAB\xD9\xA5", "\xD9\xA6\xD9\xA2\xD9\xAB\xD9\xA5", 62.5f, "62,50" },
        // Too large is refused with the range, not clamped.
        { "de", 1, 2, "1e308", "1308", std::nullopt, "" },
        { "de", 1, 2, "9999999999999", "9999999999999", std::nullopt, "" },
        { "de", 1, 3, "600", "600", std::nullopt, "" },
        { "ru", 0, 2, "2500", "2500", std::nullopt, "" },
    };
    int number = 0;
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.language << " \"" << c.keys << "\" in row " << c.row << (c.system ? " (metric)" : " (imperial)"));
        Foundation::Strings::setPreferredLanguages({ c.language });
        auto uuid = addUser("Numbers " + std::to_string(++number));
        login(uuid);
        auto& options = OptionsManager::manager();
        options.profile()->setMeasurementSystem(c.system);
        auto editor = openEditor();
        auto keptValue = [&] {
            auto profile = options.profile();
            return c.row == 2 ? TypedNumbers::weightKg(profile->weight().value_or("0")) : float(profile->height().value_or(0));
        };
        float before = keptValue();
        type(*editor, { 1, c.row }, c.keys);
        EXPECT_EQ(shown(*editor, { 1, c.row }), c.left);
        EXPECT_EQ(editor->save(), bool(c.stored));
        float kept = keptValue();
        if (c.stored) {
            EXPECT_EQ(topAlertText(), "");
            EXPECT_NEAR(kept, *c.stored, 0.01);
            auto again = openEditor();
            EXPECT_EQ(shown(*again, { 1, c.row }), c.shown);
        } else {
            auto alert = topAlertText();
            EXPECT_NE(alert.find(c.left), std::string::npos) << alert;
            EXPECT_EQ(kept, before) << "nothing is stored";
            EXPECT_EQ(shown(*editor, { 1, c.row }), c.left) << "the text stays to be corrected";
            if (std::string(c.language) == "en") {
                EXPECT_EQ(alert, "Weight: \u201c1625\u201d is out of range. Please type a number from 0\u00A0kg to 1000\u00A0kg.");
            }
            dismissAlerts();
        }
    }
    // The age is whole years in every language: "41,9" is 41, as "41.9" is, never 150 for "419".
    Foundation::Strings::setPreferredLanguages({ "de" });
    auto editor = openEditor();
    type(*editor, { 1, 1 }, "41,9");
    ASSERT_TRUE(editor->save());
    EXPECT_EQ(OptionsManager::manager().profile()->age(), "41");
    Foundation::Strings::setPreferredLanguages({});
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
    TestSupport::StandInShellServices::installed().clearCalls();

    auto editor = openEditor();
    ASSERT_TRUE(driver.tap(editor->deleteButton().get()));
    EXPECT_EQ(topAlertText(), englishText("DeleteProfileAlert"));
    ASSERT_TRUE(driver.answerAlert(englishText("CancelButtonTitle")));
    EXPECT_TRUE(Foundation::FileSystem::isDirectory(removedFolder)) << "cancel deletes nothing";
    ASSERT_TRUE(driver.tap(editor->deleteButton().get()));
    ASSERT_TRUE(driver.answerAlert(englishText("DeleteButtonTitle")));
    driver.wait(0.5);

    EXPECT_FALSE(Foundation::FileSystem::exists(removedFolder));
    EXPECT_EQ(snapshot(keptFolder), before);
    EXPECT_FALSE(Foundation::UserDefaults::standard().contains("NSUserDefaultsLastUserKey"));
    EXPECT_FALSE(OptionsManager::manager().currentUserUUID());
    EXPECT_EQ(TestSupport::StandInShellServices::installed().calls(),
        (std::vector<std::string> { "HXZendesk stopUpdate", "HXZendesk cancelRequests", "ZelvoFacebook cleanup", "socialSignout" }));
    auto const& users = OptionsManager::manager().users();
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(users[0].get("uuid").toString(), kept);
    // Nothing is left in the library but the kept user.
    for (auto const& name : Foundation::FileSystem::list(Foundation::Paths::library()))
        EXPECT_EQ(name.find(removed), std::string::npos) << name;
}

TEST_F(ProfileEditorTest, EveryRowCanBeReachedAndTappedWithTheKeyboardUp)
{
    auto uuid = addUser("Erin", "secret", "erin@example.org");
    login(uuid);
    struct Case {
        UI::InterfaceOrientation orientation;
        char const* shot;
    };
    Case const cases[] = {
        { UI::InterfaceOrientation::LandscapeLeft, "users-profile-editor-keyboard-landscape.png" },
        { UI::InterfaceOrientation::Portrait, "users-profile-editor-keyboard-portrait.png" },
    };
    std::vector<UI::IndexPath> const rows { { 0, 0 }, { 0, 1 }, { 0, 2 }, { 0, 3 }, { 1, 0 }, { 1, 1 }, { 1, 2 }, { 1, 3 }, { 1, 4 } };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.shot);
        auto [editor, popoverNavigation, popover] = openInMorePopover(c.orientation);
        auto& table = *editor->tableView();
        auto focusName = [&] {
            ASSERT_TRUE(TestSupport::scrollRowAboveKeyboard(table, { 0, 0 }));
            ASSERT_TRUE(driver.tap(cellAt(table, { 0, 0 })));
            driver.wait(1);
            ASSERT_TRUE(UI::Application::shared().isKeyboardVisible());
        };
        focusName();
        EXPECT_GT(table.contentInset().bottom, 20) << "the keyboard covers the editor's foot";
        for (auto const& row : rows) {
            ASSERT_TRUE(TestSupport::scrollRowAboveKeyboard(table, row)) << row.toString();
            auto* cell = cellAt(table, row);
            ASSERT_TRUE(cell) << row.toString();
            if (row == rows.back()) {
                EXPECT_TRUE(driver.savePNG(screenshotPath(c.shot)));
            }
            auto* editable = dynamic_cast<HXEditableValueTableViewCell*>(cell);
            ASSERT_TRUE(driver.tap(editable ? static_cast<UI::View*>(&editable->valueTextField()) : &cell->textLabel())) << row.toString();
            driver.wait(1);
            if (editable) {
                EXPECT_TRUE(editable->valueTextField().isEditing()) << row.toString();
                continue;
            }
            // A value row opens its picker; back to the rows and the keyboard.
            EXPECT_NE(popoverNavigation->topViewController(), editor.get()) << row.toString();
            popoverNavigation->popViewControllerAnimated(false);
            driver.wait(1);
            focusName();
        }
        UI::Application::shared().makeFirstResponder(nullptr);
        driver.wait(1);
        EXPECT_EQ(table.contentInset().bottom, 0);
        popover->dismissPopoverAnimated(false);
    }
}

// The tablet's keyboard, drawn over the editor, brings the edited row to the middle; the desktop's
// keyboard covers nothing, so a row in full sight stays under the pointer and one partly out of
// sight moves only as far as it must.
TEST_F(ProfileEditorTest, TheEditedRowGoesToTheMiddleOnlyWhereTheKeyboardCoversTheEditor)
{
    auto uuid = addUser("Gina", "", "");
    login(uuid);
    struct Case {
        char const* what;
        UI::InterfaceOrientation orientation;
        bool physicalKeyboard;
        double offset;
        UI::IndexPath row;
        bool toTheMiddle;
    };
    UI::IndexPath const name { 0, 0 }, age { 1, 1 }, height { 1, 3 };
    Case const cases[] = {
        { "drawn keyboard, portrait", UI::InterfaceOrientation::Portrait, false, 0, age, true },
        { "drawn keyboard, landscape", UI::InterfaceOrientation::LandscapeLeft, false, 0, height, true },
        { "desktop keyboard, row in sight", UI::InterfaceOrientation::Portrait, true, 0, age, false },
        { "desktop keyboard, row in sight, landscape", UI::InterfaceOrientation::LandscapeLeft, true, 0, height, false },
        { "desktop keyboard, row partly above", UI::InterfaceOrientation::Portrait, true, 30, name, false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        auto [editor, navigation, popover] = openInMorePopover(c.orientation);
        UI::Application::shared().setPhysicalKeyboard(c.physicalKeyboard);
        auto& table = *editor->tableView();
        table.setContentOffset({ 0, c.offset });
        UI::Application::shared().window().layoutIfNeeded();
        auto* cell = dynamic_cast<HXEditableValueTableViewCell*>(cellAt(table, c.row));
        ASSERT_TRUE(cell);
        ASSERT_TRUE(driver.tap(&cell->valueTextField()));
        driver.wait(1);
        ASSERT_TRUE(cell->valueTextField().isEditing());
        UI::Rect rect = table.rectForRowAtIndexPath(c.row);
        double expected = c.offset;
        if (c.toTheMiddle)
            expected = std::clamp(rect.midY() - table.bounds().height() / 2, 0.0, table.maximumContentOffset().y);
        else if (rect.y() < c.offset)
            expected = rect.y();
        EXPECT_EQ(table.contentOffset().y, expected);
        if (c.toTheMiddle) {
            EXPECT_NE(expected, c.offset) << "the case must ask for a scroll";
        }
        UI::Application::shared().makeFirstResponder(nullptr);
        driver.wait(1);
        popover->dismissPopoverAnimated(false);
    }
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
