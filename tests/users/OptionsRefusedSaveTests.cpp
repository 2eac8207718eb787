// An option change that the store refuses (the disk full, the user's folder not writable) is told
// once, with why; the control shows what is stored again, and the log names the setting refused.
#include "UsersFixture.h"

#include <AsanasManager.h>
#include <ProgramsManager.h>
#include <foundation/FileSystem.h>
#include <foundation/Formatter.h>
#include <foundation/Paths.h>
#include <loading/ContentFailureAlert.h>
#include <programs/SelectController.h>
#include <support/EnglishText.h>
#include <support/SmallDisk.h>
#include <users/OptionsController.h>
#include <users/ProgramVideoModeController.h>
#include <users/SwitchableCell.h>

#include <algorithm>
#include <sys/statvfs.h>

using namespace UsersTest;
using TestSupport::SmallDisk;

namespace {

// Runs the options screen on a small disk that is filled or made read-only, and checks what a
// refused change leaves behind in the alert, the control, the store and the log. Each test does
// its work in a function given to SmallDisk::run, where found.expect collects failures instead of
// the test macros. The home and the user defaults are moved to that disk before the user is added,
// so profile and defaults both lie on it. closeEverything comes between the stages and stands for
// leaving the program. After the run, missing findings skip the test and any collected text fails
// it.
class OptionsRefusedSaveTest : public UsersTestBase {
protected:
    // Builds a new controller at each call. closeEverything lets go of the navigation, so a test
    // must open the screen again through here afterwards and fetch its cells anew.
    std::shared_ptr<OptionsController> openOptions()
    {
        auto options = std::make_shared<OptionsController>();
        options->setContentSizeForViewInPopover({ 320, 420 });
        show(options);
        return options;
    }
    // Gives null when row 3 holds no switch cell, so callers check the result before they turn it.
    SwitchableCell* tapSoundsSwitch(OptionsController& options)
    {
        return dynamic_cast<SwitchableCell*>(cellAt(*options.tableView(), { 0, 3 }));
    }
    // The switch turned as a person turns it.
    static void turn(SwitchableCell& cell)
    {
        // The value is set before the event is sent, so a handler of ValueChanged finds the new
        // state.
        cell.switchControl().setOn(!cell.switchControl().isOn());
        cell.switchControl().sendActionsForControlEvents(UI::Control::ValueChanged);
    }
    // All the words must stand in one and the same log line. The setting's name in one line and
    // the reason in another do not count, so a match ties the reason to the setting.
    bool logged(std::initializer_list<char const*> words)
    {
        return std::any_of(logLines.begin(), logLines.end(), [&](std::string const& line) {
            return std::all_of(words.begin(), words.end(), [&](char const* word) { return line.find(word) != std::string::npos; });
        });
    }
    // What the one alert shown says, title and message; and that it is the only one.
    std::string shownAlert()
    {
        auto const& alerts = UI::Application::shared().visibleAlerts();
        // Any count but one is returned as text, such as "0 alerts" or "2 alerts". That never
        // equals a title and message, so a single comparison checks both the number of alerts and
        // their wording, and a failure tells which went wrong.
        if (alerts.size() != 1)
            return std::to_string(alerts.size()) + " alerts";
        return alerts[0]->title() + " | " + alerts[0]->message();
    }
    static uint64_t freeBytes(std::string const& folder)
    {
        // Cleared first, so a failed statvfs gives 0 free bytes and not a random number.
        struct statvfs disk { };
        statvfs(folder.c_str(), &disk);
        // Counts the blocks open to ordinary users, without any reserve kept for the superuser.
        // The widening comes before the multiplication, so the product is 64 bits wide on every
        // platform: 10 blocks of 4096 bytes give 40960.
        return uint64_t(disk.f_bavail) * disk.f_frsize;
    }
    void closeEverything()
    {
        // The screens go before the managers are updated, since the options screen works on the
        // options store.
        navigation.reset();
        UI::Application::reset(UI::InterfaceOrientation::LandscapeLeft);
        ProgramsManager::update();
        AsanasManager::update();
        OptionsManager::update();
    }
};

// One disk serves three stages in order: full while the store is open, read-only before the user
// is loaded, and read-only for the user defaults. Each stage dismisses its alerts, because
// shownAlert accepts exactly one.
TEST_F(OptionsRefusedSaveTest, AFullDiskOrAReadOnlyFolderIsToldOnceAndTheControlsShowWhatIsStored)
{
    auto disk = Foundation::Paths::join(home.path(), "small-disk");
    ASSERT_TRUE(Foundation::FileSystem::createDirectories(disk));
    closeEverything();
    auto findings = SmallDisk::run(disk, [&](SmallDisk::Findings& found) {
        Foundation::Paths::setHome(disk);
        // Follows setHome, so that the defaults made from here on belong to the small disk. The
        // language check at the end needs them there.
        Foundation::UserDefaults::resetStandard();
        auto user = addUser("Olga");
        Foundation::UserDefaults::standard().set("NSUserDefaultsLastUserKey", Foundation::Value(user));
        // Written while there is still room, so the later refusals concern only the options being
        // changed.
        found.expect(Foundation::UserDefaults::standard().synchronize(), "the user defaults are written");
        // Kept for the read-only stage, whose alert names the user's folder. The full-disk alert
        // names the disk itself.
        auto folder = OptionsManager::manager().currentUserDirectory();

        // The disk runs full while the store is open.
        auto options = openOptions();
        auto* sounds = tapSoundsSwitch(*options);
        found.expect(sounds && sounds->isOn(), "tap sounds start on");
        if (!sounds)
            return;
        found.expect(SmallDisk::fill(disk), "the disk is filled");
        // Cleared just before the change, so a match can only come from the refused save.
        logLines.clear();
        turn(*sounds);
        // The free space is measured after the refused change and put into the expected text. The
        // same text is compared again for the picker and the video switch, so the free space shown
        // must stay the same throughout this stage.
        auto full = englishText("ChangeSaveFailedAlert") + " | "
            + Foundation::Formatter::format(englishText("ContentDiskFullAlertMessage"), disk, ContentFailureAlert::byteCountText(freeBytes(disk)));
        found.expect(shownAlert() == full, "full disk, switch: " + shownAlert());
        found.expect(sounds->isOn() && OptionsManager::manager().tapSounds(), "the switch shows the stored value again");
        found.expect(logged({ "\"tapSounds\"", "No space left on device" }), "the log names the setting and why");
        dismissAlerts();
        // A picker's choice: one alert for the two values it stores, and the list ticks what is stored.
        options->tableView()->userSelectRow({ 0, 1 });
        driver.wait(0.5);
        auto* picker = dynamic_cast<SelectController*>(navigation->topViewController());
        found.expect(picker, "the voicing picker opens");
        if (!picker)
            return;
        picker->tableView().userSelectRow({ 0, 1 });
        found.expect(shownAlert() == full, "full disk, picker: " + shownAlert());
        // The choice of row 1 would store 1. After the refusal both the screen and the store must
        // be back at 0.
        found.expect(options->asanaNameLanguage() == 0 && OptionsManager::manager().asanaNameLanguage() == 0, "English is ticked again");
        dismissAlerts();
        navigation->popViewControllerAnimated(false);
        driver.wait(0.5);
        // The earlier alert is already dismissed, so an alert found here would mean that going
        // back tried to save once more.
        found.expect(UI::Application::shared().visibleAlerts().empty(), "the list shown again says nothing more");
        // The video-at-start screen's switch the same way.
        options->tableView()->userSelectRow({ 0, 6 });
        driver.wait(0.5);
        auto* video = dynamic_cast<ProgramVideoModeController*>(navigation->topViewController());
        // A wrong screen and a wrong cell both end as null, so the one check below covers both.
        auto* videoSwitch = video ? dynamic_cast<SwitchableCell*>(cellAt(*video->tableView(), { 0, 0 })) : nullptr;
        found.expect(videoSwitch, "the video-at-start switch");
        if (!videoSwitch)
            return;
        // Read before the switch is turned, so the check holds whichever value a new profile
        // starts with.
        bool stored = OptionsManager::manager().playVideoAtStart();
        turn(*videoSwitch);
        found.expect(shownAlert() == full, "full disk, video at start: " + shownAlert());
        found.expect(videoSwitch->isOn() == stored && OptionsManager::manager().playVideoAtStart() == stored, "the video switch is back");
        dismissAlerts();

        // The folder cannot be written to when the user is loaded: the store is read as it stands.
        closeEverything();
        // The room is given back first, because nothing can be removed once the disk is read-only.
        // From here on the only cause of a refusal is the read-only state.
        SmallDisk::empty(disk);
        found.expect(SmallDisk::setReadOnly(disk, true), "the disk is made read-only");
        found.expect(OptionsManager::manager().loadUserProfileWithUUID(user), "the user loads");
        logLines.clear();
        options = openOptions();
        sounds = tapSoundsSwitch(*options);
        if (!sounds)
            return;
        turn(*sounds);
        auto readOnly = englishText("ChangeSaveFailedAlert") + " | " + Foundation::Formatter::format(englishText("FolderNotWritableAlertMessage"), folder);
        found.expect(shownAlert() == readOnly, "read-only folder: " + shownAlert());
        found.expect(sounds->isOn() && OptionsManager::manager().tapSounds(), "the switch shows what is stored");
        // The reason differs from the first stage, so the log must carry the system's own error
        // and not a fixed text.
        found.expect(logged({ "\"tapSounds\"", "Read-only file system" }), "the log names the setting and why");
        found.expect(!logged({ "new profile" }), "no new profile is spoken of");
        dismissAlerts();
        // The interface language, which the user defaults keep on the same disk.
        options->tableView()->userSelectRow({ 0, 0 });
        driver.wait(0.5);
        auto* list = dynamic_cast<HXSingleSelectController*>(navigation->topViewController());
        found.expect(list, "the language list opens");
        if (!list)
            return;
        list->setSelectedIndex(3);
        list->rightNavigationButtonTapped();
        driver.wait(0.5);
        // The interface language is not part of the profile, so the alert must name the folder of
        // the user defaults and not the user's folder.
        auto preferences = Foundation::Paths::deletingLastComponent(Foundation::UserDefaults::standard().path());
        found.expect(shownAlert()
                == englishText("ChangeSaveFailedAlert") + " | " + Foundation::Formatter::format(englishText("FolderNotWritableAlertMessage"), preferences),
            "read-only folder, language: " + shownAlert());
        // Nothing had stored a language in this home before, so taking the choice back means that
        // the key is absent again.
        found.expect(Foundation::UserDefaults::standard().object("ApplicationLanguageKey").isNull(), "the choice is taken back");
        dismissAlerts();
        closeEverything();
        SmallDisk::setReadOnly(disk, false);
    });
    // Without a mounted disk nothing was tested, which is reported as skipped and not as passed.
    if (!findings)
        GTEST_SKIP() << "no file system can be mounted here";
    // The findings are the texts of the failed checks, so an empty string means that all held and
    // a failure prints them together.
    EXPECT_EQ(*findings, "");
}

// With the home's disk full, the options store (in write-ahead mode) cannot be opened for writing at
// the next start: the profile is still listed, its options show what is stored, and a change is
// refused with why.
TEST_F(OptionsRefusedSaveTest, AFullDiskAtTheStartHidesNoProfile)
{
    auto disk = Foundation::Paths::join(home.path(), "small-disk");
    ASSERT_TRUE(Foundation::FileSystem::createDirectories(disk));
    closeEverything();
    auto findings = SmallDisk::run(disk, [&](SmallDisk::Findings& found) {
        Foundation::Paths::setHome(disk);
        Foundation::UserDefaults::resetStandard();
        auto user = addUser("Olga");
        found.expect(OptionsManager::manager().loadUserProfileWithUUID(user), "the user loads");
        found.expect(OptionsManager::manager().tapSounds(), "a new profile has tap sounds on");
        // Here the store is closed before the disk fills, unlike in the test above, so it has to
        // be opened again with no room left.
        closeEverything();
        found.expect(SmallDisk::fill(disk), "the disk is filled");

        // The next start.
        auto const& users = OptionsManager::manager().users();
        // The first use after closing, so the list comes from what is on the disk.
        found.expect(users.size() == 1 && users[0].get("name").asString() == "Olga", "the profile is listed");
        found.expect(OptionsManager::manager().loadUserProfileWithUUID(user), "the user loads");
        auto options = openOptions();
        auto* sounds = tapSoundsSwitch(*options);
        found.expect(sounds && sounds->isOn(), "tap sounds show what is stored");
        if (!sounds)
            return;
        turn(*sounds);
        auto full = englishText("ChangeSaveFailedAlert") + " | "
            + Foundation::Formatter::format(englishText("ContentDiskFullAlertMessage"), disk, ContentFailureAlert::byteCountText(freeBytes(disk)));
        found.expect(shownAlert() == full, "the change is refused: " + shownAlert());
        // The switch was turned off and must be on again, in step with the store.
        found.expect(sounds->isOn() && OptionsManager::manager().tapSounds(), "the switch shows the stored value again");
        dismissAlerts();
        closeEverything();
        SmallDisk::empty(disk);
    });
    // As above, a disk that could not be mounted skips the test.
    if (!findings)
        GTEST_SKIP() << "no file system can be mounted here";
    EXPECT_EQ(*findings, "");
}

}
