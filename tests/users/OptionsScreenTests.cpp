// The options list: the interface language with its restart message, the two pickers, the two
// switches, the relax value text, the video-at-start screen and the rows that open other screens.
#include "UsersFixture.h"

#include <Options.h>
#include <programs/SelectController.h>
#include <screens/TapSoundPlayer.h>
#include <users/OptionsCell.h>
#include <users/OptionsController.h>
#include <users/ProgramVideoModeController.h>
#include <users/RelaxPoseOptionsController.h>
#include <users/SwitchableCell.h>

#include <support/LabelFit.h>

using namespace UsersTest;

namespace {

// Walks through the options list and checks what each row shows, what a change stores and which
// screen a row opens. The rows are addressed by number: 0 language, 1 pose-name voicing, 2 timer,
// 3 tap sounds, 4 teacher voice, 5 relax, 6 video at start, 7 sharing, 8 downloads. A test changes
// the options through the screen or directly in the manager, and opens a new screen after a direct
// change. Pushed screens are reached through the shared navigation and left with back(). A
// counting player stands in for the real one where the tap sound matters.
struct CountingTaps : TapSoundPlayer {
    void playTap() override { ++taps; }
    int taps { 0 };
};

class OptionsScreenTest : public UsersTestBase {
protected:
    // The base fixture is set up before the user is added. The tests use the manager's profile
    // without loading one, so they rely on addUser making Olga the current user.
    void SetUp() override
    {
        UsersTestBase::SetUp();
        uuid = addUser("Olga");
    }

    std::shared_ptr<OptionsController> openOptions()
    {
        auto options = std::make_shared<OptionsController>();
        options->setContentSizeForViewInPopover({ 320, 420 });
        show(options);
        return options;
    }
    // Gives null when the cell is of another type, so callers check it before use.
    OptionsCell* row(OptionsController& options, int index)
    {
        return dynamic_cast<OptionsCell*>(cellAt(*options.tableView(), { 0, index }));
    }
    std::string value(OptionsController& options, int index)
    {
        auto* cell = row(options, index);
        return cell ? cell->valueLabel().text() : std::string("<not an option row>");
    }
    // The wait lets the list come back before its values are read again.
    void back()
    {
        navigation->popViewControllerAnimated(false);
        driver.wait(0.5);
    }

    std::string uuid;
};

// The cases depend on their order, each starting from what the one before stored: "de" is chosen,
// Cancel keeps it, "en" replaces it, Auto removes the key, and "pt" is put in directly.
TEST_F(OptionsScreenTest, LanguageChoiceWithItsRestartMessage)
{
    auto options = openOptions();
    // The order matters, since the cases below choose by position: 1 is English and 3 is German.
    EXPECT_EQ(options->languagesList(),
        (std::vector<std::string> { localized("Auto"), "English", "Русский", "Deutsch", "Español", "Italiano", "Français" }));
    EXPECT_EQ(value(*options, 0), localized("Auto"));

    // An index of -2 means that the code is written straight into the defaults and no list is
    // opened. An empty stored value means that the key must be absent.
    struct Case {
        char const* label;
        int index;                          // -1: Cancel
        std::optional<std::string> stored;  // the key afterwards
        bool message;
    };
    // Only German brings the message here, being a change away from the English in use. The last
    // case leaves the loop early, so its stored value is checked after the loop.
    Case const cases[] = {
        { "another language", 3, "de", true },
        { "cancel", -1, "de", false },
        { "the content language", 1, "en", false },
        { "auto", 0, std::nullopt, false },
        { "a stored code the bundle lacks", -2, "pt", false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.index == -2) {
            Foundation::UserDefaults::standard().set("ApplicationLanguageKey", Foundation::Value("pt"));
            // "pt" has no entry in the list, so a newly opened screen must fall back to Auto at
            // index 0.
            options = openOptions();
            EXPECT_EQ(value(*options, 0), localized("Auto"));
            EXPECT_EQ(options->currentLanguageIndex(), 0);
            continue;
        }
        options->tableView()->userSelectRow({ 0, 0 });
        driver.wait(0.5);
        auto* list = dynamic_cast<HXSingleSelectController*>(navigation->topViewController());
        ASSERT_NE(list, nullptr);
        // The list takes over the size of the options screen, so the popover does not change size
        // when it is pushed.
        EXPECT_EQ(list->contentSizeForViewInPopover(), (UI::Size { 320, 420 }));
        if (c.index < 0) {
            list->leftNavigationButtonTapped();
        } else {
            list->setSelectedIndex(c.index);
            list->rightNavigationButtonTapped();
        }
        driver.wait(0.5);
        EXPECT_EQ(navigation->topViewController(), options.get());
        auto stored = Foundation::UserDefaults::standard().object("ApplicationLanguageKey");
        // Anything but a string counts as none, which is how the absent key of the Auto case
        // compares equal.
        EXPECT_EQ(stored.isString() ? std::optional<std::string>(stored.asString()) : std::nullopt, c.stored);
        // The message is expected in German although the screen is still in English, as it is
        // written in the language just chosen.
        if (c.message)
            EXPECT_EQ(topAlertText(), "Die neue Sprache gilt ab dem nächsten Start von Zelvo.");
        else
            EXPECT_EQ(alertCount(), 0u);
        dismissAlerts();
    }
    // Showing Auto for an unknown code must not overwrite the stored code.
    EXPECT_EQ(Foundation::UserDefaults::standard().string("ApplicationLanguageKey"), "pt");
}

TEST_F(OptionsScreenTest, PickersSwitchesAndValues)
{
    auto& manager = OptionsManager::manager();
    manager.setTimerPeriod(9); // a code outside the picker: shown and written back as 0
    auto profile = manager.profile();
    // 89 seconds are 1.48 minutes and show as 1. The 90 seconds set further down are 1.5 and show
    // as 2, so the two values stand on either side of the rounding step.
    profile->setRelaxPoseDuration(89);
    // An identifier that matches no track shows as None and does not leave the text blank.
    profile->setRelaxTrackIdentifier(std::string("no such track"));
    manager.saveProfile();
    auto options = openOptions();
    EXPECT_EQ(options->tableView()->numberOfRowsInSection(0), 9);
    EXPECT_EQ(value(*options, 1), localized("English"));
    EXPECT_EQ(value(*options, 2), localized("NoneButtonTitle"));
    EXPECT_EQ(manager.timerPeriod(), 0);
    EXPECT_EQ(value(*options, 5), "1 " + localized("MinutesCutted") + ", " + localized("NoneButtonTitle"));
    // These rows only lead to other screens and carry no value.
    for (int plain : { 6, 7, 8 })
        EXPECT_EQ(value(*options, plain), "");

    // Pose-name voicing: Sanskrit stores 1 at once and shows on return.
    options->tableView()->userSelectRow({ 0, 1 });
    driver.wait(0.5);
    auto* picker = dynamic_cast<SelectController*>(navigation->topViewController());
    ASSERT_NE(picker, nullptr);
    picker->tableView().userSelectRow({ 0, 1 });
    EXPECT_EQ(manager.asanaNameLanguage(), 1);
    back();
    EXPECT_EQ(value(*options, 1), localized("Sanskrit"));
    // Timer: "30" stores 3, "None" 0.
    options->tableView()->userSelectRow({ 0, 2 });
    driver.wait(0.5);
    // Each visit pushes its own picker, so the pointer is taken again and the earlier one is not
    // used after going back.
    picker = dynamic_cast<SelectController*>(navigation->topViewController());
    ASSERT_NE(picker, nullptr);
    picker->tableView().userSelectRow({ 0, 3 });
    EXPECT_EQ(manager.timerPeriod(), 3);
    back();
    EXPECT_EQ(value(*options, 2), "30 " + localized("SecondsCutted"));

    // Relax durations round to the nearest minute, halves up; a known track shows its title.
    profile = manager.profile();
    profile->setRelaxPoseDuration(90);
    profile->setRelaxTrackIdentifier(std::string("2"));
    manager.saveProfile();
    options = openOptions();
    EXPECT_EQ(value(*options, 5), "2 " + localized("MinutesCutted") + ", " + manager.relaxTrackWithIdentifier("2")->title());

    // Tap sounds: the tap of the change sounds before the option is stored.
    auto taps = std::make_shared<CountingTaps>();
    // The player is installed for the whole program, so it is put in just before the switches are
    // used and taken out again below.
    TapSoundPlayer::install(taps);
    auto* sounds = dynamic_cast<SwitchableCell*>(cellAt(*options->tableView(), { 0, 3 }));
    ASSERT_NE(sounds, nullptr);
    EXPECT_TRUE(sounds->isOn());
    sounds->switchControl().setOn(false);
    sounds->switchControl().sendActionsForControlEvents(UI::Control::ValueChanged);
    EXPECT_FALSE(manager.tapSounds());
    // Exactly one tap, although this very change turns the sounds off. Read before the voice
    // switch is turned, so the count belongs to this change alone.
    EXPECT_EQ(taps->taps, 1);
    auto* voice = dynamic_cast<SwitchableCell*>(cellAt(*options->tableView(), { 0, 4 }));
    ASSERT_NE(voice, nullptr);
    voice->switchControl().setOn(false);
    voice->switchControl().sendActionsForControlEvents(UI::Control::ValueChanged);
    EXPECT_FALSE(manager.teacherVoice());
    // Taken out so that later tests do not play into this counter.
    TapSoundPlayer::install(nullptr);
    // A switch row's title opens nothing.
    options->tableView()->userSelectRow({ 0, 3 });
    driver.wait(0.5);
    EXPECT_EQ(navigation->topViewController(), options.get());
}

TEST_F(OptionsScreenTest, TitlesAndValuesReadWholeInEveryLanguage)
{
    for (char const* language : { "en", "ru", "de", "es", "it", "fr" }) {
        // Set before the screen is built, so its texts are made in this language.
        Foundation::Strings::setPreferredLanguages({ language });
        auto options = openOptions();
        // Rows 3 and 4 are left out because they hold switches and have no value label to measure.
        for (int index : { 0, 1, 2, 5, 6, 7, 8 }) {
            // The list is taller than its view may be, so the row is brought into sight before its
            // cell is asked for.
            options->tableView()->scrollToRowAtIndexPath({ 0, index }, UI::TableView::ScrollPosition::None, false);
            auto* cell = row(*options, index);
            ASSERT_TRUE(cell) << language << " " << index;
            // The labels' frames are only meaningful after layout.
            cell->layoutIfNeeded();
            EXPECT_TRUE(TestSupport::showsWholeText(cell->titleLabel())) << language << ": " << cell->titleLabel().text();
            EXPECT_TRUE(TestSupport::showsWholeText(cell->valueLabel())) << language << ": " << cell->valueLabel().text();
            // The title must end where the value begins or before it. Touching is allowed,
            // overlapping is not.
            EXPECT_LE(cell->titleLabel().frame().maxX(), cell->valueLabel().frame().minX()) << language << " " << index;
        }
    }
    // The preference outlives the screen, so it is cleared or later tests would run in French.
    Foundation::Strings::setPreferredLanguages({});
}

TEST_F(OptionsScreenTest, RowsOpenTheirScreens)
{
    auto options = openOptions();
    options->tableView()->userSelectRow({ 0, 5 });
    driver.wait(0.5);
    EXPECT_NE(dynamic_cast<RelaxPoseOptionsController*>(navigation->topViewController()), nullptr);
    back();
    // Video at start, through the accessory button, on and off.
    ASSERT_NE(row(*options, 6), nullptr);
    // The button is a second way into the screen beside selecting the row, and must lead to the
    // same place.
    row(*options, 6)->accessoryButtonTapped();
    driver.wait(0.5);
    auto* video = dynamic_cast<ProgramVideoModeController*>(navigation->topViewController());
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->contentSizeForViewInPopover(), (UI::Size { 320, 420 }));
    auto& manager = OptionsManager::manager();
    // Video at start is off for a new profile, so the first pass finds the switch off and the
    // second finds it on.
    for (bool on : { true, false }) {
        auto* cell = dynamic_cast<SwitchableCell*>(cellAt(*video->tableView(), { 0, 0 }));
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->isOn(), !on);
        cell->switchControl().setOn(on);
        cell->switchControl().sendActionsForControlEvents(UI::Control::ValueChanged);
        EXPECT_EQ(manager.playVideoAtStart(), on);
        // The rows are rebuilt, so the next pass sees the stored value and not the state left in
        // the old switch. For the same reason the cell is fetched again in each pass.
        video->tableView()->reloadData();
    }
    EXPECT_TRUE(driver.savePNG(screenshotPath("users-video-at-start.png")));
    back();
    // Sharing goes to the social client's screen (none yet: the row stays).
    services->clearCalls();
    options->tableView()->userSelectRow({ 0, 7 });
    driver.wait(0.5);
    // The calls were cleared just before, so the whole list is compared and a second request would
    // fail too.
    EXPECT_EQ(services->calls(), std::vector<std::string> { "makeSharingOptions" });
    EXPECT_EQ(navigation->topViewController(), options.get());
    options->tableView()->userSelectRow({ 0, 8 });
    driver.wait(0.5);
    EXPECT_EQ(navigation->topViewController()->className(), "DownloadViewController");
    back();
    // No row leads to the help menu; showHelp pushes it at the options screen's size.
    services->clearCalls();
    options->showHelp();
    driver.wait(0.5);
    EXPECT_EQ(services->calls(), std::vector<std::string> { "makeHelpMenu" });
    // Checked before the title and size are read, which would otherwise come from the options
    // screen itself.
    ASSERT_NE(navigation->topViewController(), options.get());
    EXPECT_EQ(navigation->topViewController()->title(), "Help");
    EXPECT_EQ(navigation->topViewController()->contentSizeForViewInPopover(), (UI::Size { 320, 420 }));
}

TEST_F(OptionsScreenTest, OptionsInBothOrientations)
{
    for (auto orientation : { UI::InterfaceOrientation::LandscapeLeft, UI::InterfaceOrientation::Portrait }) {
        // The orientation is set before the screen is opened, so the list is laid out for it from
        // the start.
        UI::Application::reset(orientation);
        openOptions();
        EXPECT_NE(driver.findByText(localized("PoseNameVoicing")), nullptr);
        // The orientation is part of the name, so the second picture does not replace the first.
        auto name = std::string("users-options-") + (UI::isPortrait(orientation) ? "portrait" : "landscape") + ".png";
        EXPECT_TRUE(driver.savePNG(screenshotPath(name)));
    }
}

}
