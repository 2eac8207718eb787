// Fast mode opened from the library: Add's checks, steps appended from the picker (the same asana
// twice), one program however often Add is tapped, the level control, and the screen in both
// orientations with the keyboard up and down.
#include "ProgramsFixture.h"

#include <Asana.h>
#include <AsanaPositionType.h>
#include <Pose.h>
#include <programs/EditProgramView.h>
#include <programs/EditStepRules.h>
#include <helpers/NameLimits.h>
#include <programs/FastModeController.h>
#include <programs/MyProgramsController.h>
#include <ui/AlertView.h>
#include <support/EnglishText.h>

#include <algorithm>

using namespace ProgramsTest;

namespace {

// Drives the fast mode screen with simulated taps and typing, then checks what the screen shows
// and what ProgramsManager ends up storing. Each test begins with open(), which builds the
// application, the navigation stack and the library and fills fastMode, which pick() and the test
// bodies dereference. From there pick() appends steps from the asana table and name() types the
// program's name. A tap on Add then leads either to an alert or to a stored program and a return
// to the library.
class FastModeTest : public ProgramsTestBase {
protected:
    void TearDown() override
    {
        // Without these resets the members would hold both controllers until the fixture object is
        // destroyed, which happens after the base TearDown() has run.
        fastMode.reset();
        library.reset();
        ProgramsTestBase::TearDown();
    }

    // Goes through the library as a user would instead of building FastModeController directly, so
    // the chooser's route to it is covered too. ASSERT_TRUE needs a void function, so the result
    // is left in a member and not returned.
    void open(UI::InterfaceOrientation orientation = UI::InterfaceOrientation::LandscapeLeft)
    {
        UI::Application::reset(orientation);
        navigation = std::make_shared<UI::NavigationController>(std::make_shared<UI::ViewController>());
        UI::Application::shared().setRootViewController(navigation);
        library = std::make_shared<MyProgramsController>();
        navigation->pushViewController(library, false);
        driver.wait(1);
        // The library's chooser: its third way is fast mode.
        library->didButtonTouchWithIndex(library->programModeView(), 2);
        driver.wait(1);
        // Taken from the top of the stack; the cast gives null if the library is still on top, and
        // the assertion below then fails.
        fastMode = std::dynamic_pointer_cast<FastModeController>(navigation->viewControllers().back());
        ASSERT_TRUE(fastMode);
        EXPECT_TRUE(services->wasCalled("makeFastMode"));
    }

    void pick(int row, int section = 0)
    {
        // Pending layout is done first, so that the cell lookup and the tap work on the table's
        // current geometry.
        UI::Application::shared().window().layoutIfNeeded();
        ASSERT_TRUE(driver.tap(fastMode->tableView().cellForRowAtIndexPath({ section, row })));
    }

    void name(std::string const& text)
    {
        ASSERT_TRUE(driver.tapTag(EditProgramView::ProgramNameFieldTag));
        driver.type(text);
        ASSERT_TRUE(driver.pressReturn());
    }

    std::shared_ptr<MyProgramsController> library;
    std::shared_ptr<FastModeController> fastMode;
};

// The first case lacks both name and steps and expects the alert about poses, which fixes the
// order of the checks: steps come before the name. Names made up only of blanks or invisible marks
// must count as empty.
TEST_F(FastModeTest, AddChecksTheNameAndTheSteps)
{
    struct Case {
        char const* name;
        std::string programName;
        int steps;
        std::string alertKey;
    };
    std::vector<Case> cases {
        { "empty name, no steps", "", 0, "FastModeAddPosesAlert" },
        { "empty name", "", 2, "FastModeEnterProgramNameAlert" },
        { "spaces only", "    ", 2, "FastModeEnterProgramNameAlert" },
        { "line breaks and tabs", "\n\t \r\n", 2, "FastModeEnterProgramNameAlert" },
        { "wide spaces", "\xE3\x80\x80\xC2\xA0", 2, "FastModeEnterProgramNameAlert" },
        { "direction marks", "\u200F\u200F\u200E\u061C", 2, "FastModeEnterProgramNameAlert" },
        { "no steps", "Flow", 0, "FastModeAddPosesAlert" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        open();
        // Counted afresh for each case, so the comparison after the alert concerns this one tap on
        // Add.
        auto programs = ProgramsManager::manager().myPrograms().size();
        // Taps rows 0 to steps - 1 of the first section, so 2 steps come from rows 0 and 1.
        for (int i = 0; i < c.steps; ++i)
            pick(i);
        // Set on the view and not typed, because typed text is cleaned on its way in and Add might
        // then never meet these characters.
        fastMode->editProgramView().setProgramName(c.programName);
        ASSERT_TRUE(driver.tapText("Add"));
        auto* alert = driver.findOf<UI::AlertView>();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title(), englishText(c.alertKey));
        EXPECT_TRUE(alert->message().empty());
        EXPECT_TRUE(driver.answerAlert("OK"));
        EXPECT_EQ(ProgramsManager::manager().myPrograms().size(), programs) << "nothing is stored";
        EXPECT_EQ(navigation->topViewController(), fastMode.get()) << "the screen stays";
        EXPECT_FALSE(services->wasCalled("postToTimelineProgramCreate: " + c.programName));
    }
}

// Steps are entries of their own and not a set of asanas: rows 0, 0, 1 must give positions 0, 1, 2
// with the identifiers first, first, second.
TEST_F(FastModeTest, TheSameAsanaTwiceMakesTwoStepsAndAddStoresOneProgram)
{
    open();
    // Level 1 is the level the screen opens with, so these two are the asanas behind rows 0 and 1
    // of its first section.
    auto first = AsanasManager::manager().asanasWithLevel(1, 0).value().at(0);
    auto second = AsanasManager::manager().asanasWithLevel(1, 0).value().at(1);
    EXPECT_FALSE(fastMode->editProgramView().editButton().isEnabled()) << "no steps, no browsing";
    pick(0);
    pick(0);
    pick(1);
    auto const& items = fastMode->editProgramView().editItems();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].duration(), first->defaultDuration());
    EXPECT_EQ(fastMode->tableView().indexPathForSelectedRow(), (UI::IndexPath { 0, 1 })) << "the tapped row stays selected";
    name("  Morning flow  ");

    size_t before = ProgramsManager::manager().myPrograms().size();
    ASSERT_TRUE(driver.tapText("Add"));
    // Stands for a second tap before the first one's transition has finished. Calling the handler
    // directly reaches it even if the button can no longer be tapped.
    fastMode->rightNavigationButtonTapped();
    driver.wait(1);
    auto programs = ProgramsManager::manager().myPrograms();
    ASSERT_EQ(programs.size(), before + 1) << "one program however often Add is tapped";
    // Relies on myPrograms() listing the newest program last.
    auto program = programs.back();
    EXPECT_EQ(program->name(), "  Morning flow  ") << "stored as typed";
    EXPECT_FALSE(program->isReadonly().value_or(false));
    auto poses = ProgramsManager::manager().sortedPosesForProgram(program);
    ASSERT_EQ(poses.size(), 3u);
    std::vector<std::string> ids;
    for (size_t i = 0; i < poses.size(); ++i) {
        EXPECT_EQ(poses[i]->position(), int64_t(i));
        ids.push_back(poses[i]->asanaIdentifier().value_or("?"));
    }
    EXPECT_EQ(ids, (std::vector<std::string> { *first->identifier(), *first->identifier(), *second->identifier() }));
    // Each matching call adds 1, as true converts to 1. The three spaces after the colon in the
    // text are one separator and the two leading spaces of the untrimmed name.
    size_t posts = 0;
    for (auto const& call : services->calls())
        posts += call == "postToTimelineProgramCreate:   Morning flow  ";
    EXPECT_EQ(posts, 1u);
    EXPECT_EQ(navigation->topViewController(), library.get()) << "back to the library";
}

// The limit holds across separate insertions: the 60 a fit whole, the b are cut at the limit and
// the c finds no room. With a limit of 100, 40 b would remain. The expected text is only right for
// limits from 60 to 120.
TEST_F(FastModeTest, TheNameTakesAsManyCharactersAsAnyNameMayHold)
{
    open();
    ASSERT_TRUE(driver.tapTag(EditProgramView::ProgramNameFieldTag));
    driver.type(std::string(60, 'a'));
    driver.type(std::string(60, 'b'));
    driver.type("c");
    EXPECT_EQ(fastMode->editProgramView().programName(), std::string(60, 'a') + std::string(NameLimits::MaximumLength - 60, 'b'));
}

// What the name field takes is cleaned before it is counted, so 300 overrides leave room for the
// name after them, and the program is stored under the name the field shows.
TEST_F(FastModeTest, TheNameIsCleanedBeforeItIsCut)
{
    open();
    pick(0);
    ASSERT_TRUE(driver.tapTag(EditProgramView::ProgramNameFieldTag));
    std::string overrides;
    for (int i = 0; i < 300; ++i)
        overrides += "\u202E";
    driver.type(overrides);
    // The zero width space inside the word has to go as well, which leaves the four letters
    // compared below.
    driver.type("Fl\u200Bow");
    EXPECT_EQ(fastMode->editProgramView().programName(), "Flow");
    ASSERT_TRUE(driver.tapText("Add"));
    driver.wait(1);
    auto programs = ProgramsManager::manager().myPrograms();
    EXPECT_TRUE(std::any_of(programs.begin(), programs.end(), [](auto const& program) { return program->name() == "Flow"; }));
}

TEST_F(FastModeTest, LevelsAndBrowsingKeepTheSteps)
{
    open();
    auto& asanas = AsanasManager::manager();
    EXPECT_EQ(fastMode->currentLevel(), 1);
    EXPECT_EQ(fastMode->tableView().numberOfSections(), asanas.asanasPositionTypeCountWithLevel(1));
    ASSERT_FALSE(fastMode->tableViewHeaders().empty());
    // The header is a container whose first subview is the label naming the position type.
    auto* header = dynamic_cast<UI::Label*>(fastMode->tableViewHeaders()[0]->subviews().at(0).get());
    ASSERT_TRUE(header);
    auto type = asanas.asanaPositionTypeWithLevel(1, 0);
    EXPECT_EQ(header->text(), Foundation::Strings::localized("AsanaPositionType_" + std::to_string(*type->identifier()), "Localizable_Asanas"));
    EXPECT_EQ(fastMode->segmentedView().frame().size.width, 354);
    pick(0);
    pick(2);

    auto& buttons = fastMode->segmentedView().itemButtons();
    // The offset serves as a marker: if it is still 100 the table was left alone, and if it is 0
    // after the next tap the table was rebuilt from the top.
    fastMode->tableView().setContentOffset({ 0, 100 });
    ASSERT_TRUE(driver.tap(buttons[0].get()));
    EXPECT_EQ(fastMode->tableView().contentOffset().y, 100) << "the level already shown is not rebuilt";
    // Button indexes run one below the levels, so button 4 shows level 5.
    ASSERT_TRUE(driver.tap(buttons[4].get()));
    EXPECT_EQ(fastMode->currentLevel(), 5);
    EXPECT_EQ(fastMode->tableView().contentOffset().y, 0);
    EXPECT_EQ(int(fastMode->tableViewHeaders().size()), asanas.asanasPositionTypeCountWithLevel(5));
    EXPECT_EQ(fastMode->editProgramView().editItems().size(), 2u);

    // Browsing shows the first step's asana, whichever row was selected before.
    ASSERT_TRUE(driver.tap(&fastMode->editProgramView().editButton()));
    EXPECT_TRUE(fastMode->asanaListView().isHidden());
    EXPECT_FALSE(fastMode->asanaInfoView()->isHidden());
    EXPECT_EQ(fastMode->asanaInfoView()->asana(), fastMode->editProgramView().editItems()[0].asana());
    // The same button toggles back from browsing to the list.
    ASSERT_TRUE(driver.tap(&fastMode->editProgramView().editButton()));
    EXPECT_FALSE(fastMode->asanaListView().isHidden());
}

TEST_F(FastModeTest, BothOrientationsWithTheKeyboardUpAndDown)
{
    for (auto orientation : { UI::InterfaceOrientation::LandscapeLeft, UI::InterfaceOrientation::Portrait }) {
        std::string name = orientation == UI::InterfaceOrientation::Portrait ? "portrait" : "landscape";
        SCOPED_TRACE(name);
        open(orientation);
        EXPECT_EQ(fastMode->title(), "Fast mode");
        EXPECT_EQ(fastMode->titleLabel().text(), "Fast mode");
        auto& list = fastMode->editProgramView();
        EXPECT_EQ(list.frame().y(), fastMode->infoLabel().frame().maxY() + 7);
        EXPECT_TRUE(list.printButton().isHidden());
        EXPECT_TRUE(list.shareButton().isHidden());
        pick(0);
        pick(1);
        // Both views keep their own top edge and reach down to the bottom of the content view.
        // With a content height of 700 and a y of 60, the full height would be 640.
        double height = fastMode->contentView()->bounds().size.height;
        double listFull = height - list.frame().y();
        double tableFull = height - fastMode->tableView().frame().y();
        EXPECT_EQ(list.frame().height(), listFull);
        EXPECT_EQ(fastMode->tableView().frame().height(), tableFull);
        saveScreenshot("fast_mode_" + name + ".png");

        ASSERT_TRUE(driver.tapTag(EditProgramView::ProgramNameFieldTag));
        driver.type("Flow");
        driver.wait(0.5);
        // Read while the keyboard is up, since this height is what both views must lose and then
        // regain after return.
        double keyboard = UI::Application::shared().keyboardFrame().height();
        EXPECT_EQ(list.frame().height(), listFull - keyboard);
        EXPECT_EQ(fastMode->tableView().frame().height(), tableFull - keyboard);
        saveScreenshot("fast_mode_" + name + "_keyboard.png");
        ASSERT_TRUE(driver.pressReturn());
        driver.wait(0.5);
        EXPECT_EQ(list.frame().height(), listFull);
        EXPECT_EQ(fastMode->tableView().frame().height(), tableFull);
    }
}

}
