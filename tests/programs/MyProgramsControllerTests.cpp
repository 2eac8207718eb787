// The program library screen: its two segments, opening a program's practice, deletion in editing
// mode, a program added elsewhere, the chooser in the side panel and in the popover, and drawings.
#include "ProgramsFixture.h"

#include <download/DownloadTask.h>
#include <programs/MyProgramsController.h>
#include <ui/AlertView.h>
#include <ui/PopoverController.h>

using namespace ProgramsTest;

namespace {

// Each test seeds programs through the base fixture, then calls open() to put the screen on a live
// navigation stack. Programs added before open() are there at the first load, while those added
// afterwards exercise how the screen reacts to a change made elsewhere.
class LibraryTest : public ProgramsTestBase {
protected:
    void TearDown() override
    {
        // The fixture's own reference is dropped first, so this member no longer keeps the screen
        // alive when the base class cleans up.
        library.reset();
        ProgramsTestBase::TearDown();
    }

    // Builds a fresh application with a plain root controller and pushes the library on top. The
    // stack is therefore two deep when a test starts, and a screen opened from the library makes
    // it three.
    void open(UI::InterfaceOrientation orientation = UI::InterfaceOrientation::LandscapeLeft)
    {
        // The orientation is set before any controller exists, so the library's first layout is
        // already made for it.
        UI::Application::reset(orientation);
        auto root = std::make_shared<UI::ViewController>();
        navigation = std::make_shared<UI::NavigationController>(root);
        UI::Application::shared().setRootViewController(navigation);
        driver.wait(1);
        library = std::make_shared<MyProgramsController>();
        navigation->pushViewController(library, false);
        // Gives the push time to run its appearance work, so tests can read tiles and tap at once
        // after open().
        driver.wait(1);
    }

    // Reads the titles from the tiles on screen rather than from the program manager, so a grid
    // that was not reloaded shows up as a difference. The titles come in grid order.
    std::vector<std::string> tileTitles()
    {
        std::vector<std::string> titles;
        for (auto const& item : library->programListView().itemViews())
            titles.push_back(item->titleLabel().text());
        return titles;
    }

    std::shared_ptr<MyProgramsController> library;
};

TEST_F(LibraryTest, SegmentsListReadyMadeCopiesAndOwnPrograms)
{
    auto first = addReadyMade(0);
    auto second = addReadyMade(1);
    auto own = addOwnProgram("My flow", { 30, 40 });
    ASSERT_TRUE(first && second && own);
    open();
    EXPECT_TRUE(library->showReadonlyPrograms());
    auto titles = tileTitles();
    // Both lists are sorted before they are compared, so the test fixes which programs appear but
    // not the order of their tiles.
    std::sort(titles.begin(), titles.end());
    std::vector<std::string> expected { first->localizedName(), second->localizedName() };
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(titles, expected);
    EXPECT_TRUE(services->wasCalled("updateBonusPrograms"));

    ASSERT_TRUE(driver.tapText("My own"));
    EXPECT_FALSE(library->showReadonlyPrograms());
    EXPECT_EQ(tileTitles(), (std::vector<std::string> { "My flow" }));
    ASSERT_TRUE(driver.tapText("Ready-made"));
    EXPECT_EQ(tileTitles().size(), 2u);
}

TEST_F(LibraryTest, TileOpensPracticeWithTheProgramToPlay)
{
    auto copy = addReadyMade(0);
    auto own = addOwnProgram("My flow", { 30 });
    ASSERT_TRUE(copy && own);
    open();
    ASSERT_TRUE(driver.tap(&library->programListView().itemViews().at(0)->titleLabel()));
    ASSERT_EQ(services->practiceScreens, 1);
    EXPECT_EQ(services->lastEntry, copy);
    // The tile stands for the user's copy, and the copy's identifier leads to the ready-made
    // program. Practice receives both: the copy as the entry and the ready-made program as the one
    // to play.
    auto readyMade = ProgramsManager::manager().qrProgramWithProgramID(*copy->identifier());
    ASSERT_TRUE(readyMade);
    EXPECT_EQ(services->lastProgramToPlay, readyMade) << "a read-only entry plays its ready-made program";
    EXPECT_NE(services->lastProgramToPlay, copy);
    EXPECT_TRUE(services->wasCalled("logEvent: Open Program"));
    driver.wait(1);
    EXPECT_EQ(navigation->topViewController()->className(), "ProgramsPlaceholderController");

    // Back to the library, because the next taps need its segment control and tiles on screen
    // again.
    navigation->popViewControllerAnimated(false);
    driver.wait(1);
    ASSERT_TRUE(driver.tapText("My own"));
    ASSERT_TRUE(driver.tap(&library->programListView().itemViews().at(0)->titleLabel()));
    EXPECT_EQ(services->lastEntry, own);
    // An own program has no ready-made counterpart to look up, so the entry and the program to
    // play are the same object.
    EXPECT_EQ(services->lastProgramToPlay, own);
}

TEST_F(LibraryTest, EntryWithoutItsReadyMadeProgramCannotStart)
{
    auto copy = addReadyMade(0);
    ASSERT_TRUE(copy);
    // The copy gets an identifier that is meant to match no ready-made program, so its tile still
    // shows but there is nothing to play. The change is saved before the screen opens.
    copy->setIdentifier(987654);
    ASSERT_TRUE(ProgramsManager::manager().dbManager()->saveAll());
    open();
    ASSERT_EQ(library->programListView().itemViews().size(), 1u);
    ASSERT_TRUE(driver.tap(&library->programListView().itemViews()[0]->titleLabel()));
    EXPECT_EQ(services->practiceScreens, 0);
    auto* alert = driver.findOf<UI::AlertView>();
    ASSERT_TRUE(alert);
    EXPECT_NE(alert->message().find("cannot be started"), std::string::npos);
    EXPECT_TRUE(driver.answerAlert("OK"));
    driver.wait(1);
    // After the refusal the library is still on top: the alert is the only result of the tap, and
    // no screen was pushed.
    EXPECT_EQ(navigation->topViewController(), library.get());
}

TEST_F(LibraryTest, EditingWobblesAndDeletionAsksFirstAndKeepsLogs)
{
    auto keep = addOwnProgram("Keep", { 30 });
    auto drop = addOwnProgram("Drop", { 30 });
    ASSERT_TRUE(keep && drop);
    // A fixed moment serves both for writing the log and for looking it up, so the outcome does
    // not depend on the day the test runs.
    Foundation::Date when { 1'700'000'000 };
    ProgramsManager::manager().logProgram(drop, 300, when);
    ASSERT_EQ(ProgramsManager::manager().programLogsForDate(when).size(), 1u);
    open();
    ASSERT_TRUE(driver.tapText("My own"));
    ASSERT_EQ(tileTitles().size(), 2u);

    ASSERT_TRUE(driver.tapText("Edit"));
    EXPECT_TRUE(library->programListView().editing());
    EXPECT_TRUE(driver.findByText("Done"));
    // Every tile has to switch to editing, not just the first: each one gets a wobble animation
    // and a visible delete button.
    for (auto const& item : library->programListView().itemViews()) {
        EXPECT_TRUE(item->wobbleAnimation().has_value());
        EXPECT_FALSE(item->deleteButton().isHidden());
    }

    // Searches the current tiles by title on each call instead of keeping a button pointer, since
    // the grid may rebuild its tiles between two deletions. It returns null if no tile has the
    // title.
    auto deleteButtonOf = [&](std::string const& title) -> UI::Button* {
        for (auto const& item : library->programListView().itemViews())
            if (item->titleLabel().text() == title)
                return &item->deleteButton();
        return nullptr;
    };
    ASSERT_TRUE(driver.tap(deleteButtonOf("Drop")));
    auto* alert = driver.findOf<UI::AlertView>();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "Delete program");
    EXPECT_TRUE(driver.answerAlert("Cancel"));
    driver.wait(1);
    // Asks the manager rather than the grid, which shows that cancelling left the stored programs
    // untouched as well as the tiles.
    EXPECT_EQ(ProgramsManager::manager().editablePrograms().size(), 2u) << "cancel keeps the program";

    // The same button is tapped again and the alert is now confirmed, taking the editable programs
    // from two to one.
    ASSERT_TRUE(driver.tap(deleteButtonOf("Drop")));
    EXPECT_TRUE(driver.answerAlert("Delete"));
    driver.wait(1);
    EXPECT_EQ(tileTitles(), (std::vector<std::string> { "Keep" }));
    EXPECT_EQ(ProgramsManager::manager().editablePrograms().size(), 1u);
    EXPECT_TRUE(library->programListView().editing()) << "editing stays on after a deletion";
    EXPECT_TRUE(library->programListView().itemViews()[0]->wobbleAnimation().has_value());
    // Repeats the query made before the deletion. It gave one log then and must still give one now
    // that "Drop" is gone.
    auto logs = ProgramsManager::manager().programLogsForDate(when);
    ASSERT_EQ(logs.size(), 1u) << "the practice log outlives its program";

    ASSERT_TRUE(driver.tapText("Ready-made"));
    EXPECT_FALSE(library->programListView().editing()) << "a segment change ends editing";
    EXPECT_TRUE(driver.findByText("Edit"));
}

TEST_F(LibraryTest, AddedProgramSelectsItsSegmentAndPreloadsAtLowPriority)
{
    addReadyMade(0);
    open();
    ASSERT_EQ(tileTitles().size(), 1u);
    // Added while the library is on screen showing the ready-made segment. No wait follows, so the
    // checks below see the immediate reaction: the selection moves to index 1, while the tiles are
    // left for the next appearance.
    auto own = addOwnProgram("Fresh", { 30, 30 });
    ASSERT_TRUE(own);
    EXPECT_FALSE(library->showReadonlyPrograms());
    EXPECT_EQ(library->segmentedView().selectedIndex(), 1);
    EXPECT_EQ(tileTitles().size(), 1u) << "the grid waits for the next appearance";
    ASSERT_FALSE(library->loadingActions().empty());
    // Each pending task is checked, because a single one at another priority would mean the
    // preload was queued like a load the user is waiting for.
    for (auto const& [task, actions] : library->loadingActions())
        EXPECT_EQ(task->priority(), 1);
    // The overlay counts as shown only if it is attached, not hidden and tied to a current task.
    // The check passes as soon as one of the three is missing.
    EXPECT_FALSE(library->loadingView()->superview() && !library->loadingView()->isHidden() && library->currentTask())
        << "no overlay for a preload";

    // Adding a ready-made program again moves back to its segment and loads the catalogue program's files.
    size_t tasks = library->loadingActions().size();
    ProgramsManager::manager().addMyProgramWithQuickReceiptProgram(ProgramsManager::manager().quickReceiptPrograms()[0]);
    EXPECT_TRUE(library->showReadonlyPrograms());
    EXPECT_EQ(library->segmentedView().selectedIndex(), 0);
    EXPECT_GE(library->loadingActions().size(), tasks);

    // Covers the library with another screen, so the next program is added while it is out of
    // sight. Popping that screen brings the appearance that refreshes the grid, which then lists
    // both "Fresh" and "Another".
    auto pushed = std::make_shared<UI::ViewController>();
    navigation->pushViewController(pushed, false);
    driver.wait(1);
    addOwnProgram("Another", { 30 });
    navigation->popViewControllerAnimated(false);
    driver.wait(1);
    EXPECT_EQ(library->segmentedView().selectedIndex(), 1);
    auto titles = tileTitles();
    std::sort(titles.begin(), titles.end());
    EXPECT_EQ(titles, (std::vector<std::string> { "Another", "Fresh" }));
}

TEST_F(LibraryTest, PanelChooserInLandscapeOpensTheWaysOfAdding)
{
    open(UI::InterfaceOrientation::LandscapeLeft);
    EXPECT_FALSE(library->masterView().isHidden());
    // The side panel takes the left 340 points at full content height, and the detail view starts
    // exactly where it ends, at x 340.
    EXPECT_EQ(library->masterView().frame(), (UI::Rect { 0, 0, 340, library->contentView()->bounds().size.height }));
    EXPECT_EQ(library->detailView().frame().origin.x, 340);
    EXPECT_EQ(library->getBonusButton().frame().origin.x, 535);
    EXPECT_EQ(library->programModeView().style(), 0);
    EXPECT_TRUE(library->programModeView().backgroundImageView().isHidden());
    EXPECT_TRUE(library->programModeView().quickReceiptButton().backgroundImageForState(UI::Control::Normal));
    EXPECT_EQ(library->addProgramButton()->superview(), nullptr) << "no add button in landscape";
    EXPECT_FALSE(library->programsPopoverController()) << "no prompt in landscape";

    // One way of adding a program: the button to press, the event it must log and the factory call
    // that must follow.
    struct Case {
        ProgramCategoryButton* button;
        std::string event;
        std::string screen;
    };
    auto& chooser = library->programModeView();
    std::vector<Case> cases {
        { &chooser.quickReceiptButton(), "logEvent: Open Quick Recipes", "makeQuickRecipes" },
        { &chooser.personalTeacherButton(), "logEvent: Open Personal Teacher", "makePersonalTeacher" },
        { &chooser.fastModeButton(), "logEvent: Open Fast Mode", "makeFastMode" },
    };
    for (auto const& c : cases) {
        // Clearing the recorded calls lets the comparison below be exact: this press logs its
        // event first, then makes its screen, and does nothing else.
        services->clearCalls();
        c.button->sendActionsForControlEvents(UI::Control::TouchUpInside);
        driver.wait(1);
        EXPECT_EQ(services->calls(), (std::vector<std::string> { c.event, c.screen }));
        // Root, library and the new screen make three. The pop that follows restores two,
        // otherwise the next round would count four.
        EXPECT_EQ(navigation->viewControllers().size(), 3u);
        navigation->popViewControllerAnimated(false);
        driver.wait(1);
    }
}

TEST_F(LibraryTest, PopoverChooserInPortraitPromptsAnEmptyLibraryOnce)
{
    open(UI::InterfaceOrientation::Portrait);
    EXPECT_TRUE(library->masterView().isHidden());
    EXPECT_EQ(library->detailView().frame().origin.x, 0);
    EXPECT_EQ(library->getBonusButton().frame().origin.x, 615);
    ASSERT_TRUE(library->addProgramButton()->superview()) << "the add button shows in portrait";
    auto const& popover = library->programsPopoverController();
    ASSERT_TRUE(popover);
    EXPECT_TRUE(popover->isPopoverVisible()) << "an empty library offers the chooser at once";
    // The popover holds a chooser of its own, separate from the one in the side panel and told
    // apart by style 1 instead of 0. The cast gives null if the content is another kind of view.
    auto* chooser = dynamic_cast<ProgramModeView*>(popover->contentViewController()->view().get());
    ASSERT_TRUE(chooser);
    EXPECT_EQ(chooser->style(), 1);
    EXPECT_FALSE(chooser->backgroundImageView().isHidden());
    EXPECT_FALSE(chooser->fastModeButton().backgroundImageForState(UI::Control::Normal));
    EXPECT_EQ(popover->popoverContentSize(), chooser->frame().size);
    // The prompt comes as the screen appears, before the bar was laid out: the chooser still hangs
    // from the right-hand buttons, beside the segment control rather than over it.
    EXPECT_EQ(popover->popoverArrowDirection(), UI::PopoverArrowDirectionUp);
    // The three views sit in different parts of the hierarchy, so their bounds are converted to
    // window coordinates before they are compared.
    UI::Rect box = chooser->convertRect(chooser->bounds(), nullptr);
    UI::Rect add = library->addProgramButton()->convertRect(library->addProgramButton()->bounds(), nullptr);
    UI::Rect segments = library->segmentedView().convertRect(library->segmentedView().bounds(), nullptr);
    EXPECT_GE(add.midX(), box.minX()) << "the chooser hangs under the add button";
    EXPECT_LE(add.midX(), box.maxX());
    EXPECT_TRUE(box.intersection(segments).isEmpty()) << "the segment control stays in sight";

    chooser->fastModeButton().sendActionsForControlEvents(UI::Control::TouchUpInside);
    driver.wait(1);
    EXPECT_FALSE(popover->isPopoverVisible());
    EXPECT_TRUE(services->wasCalled("makeFastMode"));
    // Returning makes the library appear again while it is still empty, the same condition that
    // opened the chooser the first time. From here on only the add button opens it.
    navigation->popViewControllerAnimated(false);
    driver.wait(1);
    EXPECT_FALSE(popover->isPopoverVisible()) << "later appearances never prompt";

    ASSERT_TRUE(driver.tap(library->addProgramButton().get()));
    EXPECT_TRUE(popover->isPopoverVisible());
    EXPECT_EQ(library->programsPopoverController(), popover) << "one popover for the screen's life";
    ASSERT_TRUE(driver.rotate(UI::InterfaceOrientation::LandscapeLeft));
    driver.wait(1);
    EXPECT_FALSE(popover->isPopoverVisible()) << "turning to landscape closes it for the side panel";
    EXPECT_FALSE(library->masterView().isHidden());
}

TEST_F(LibraryTest, PortraitLibraryWithProgramsDoesNotPrompt)
{
    addOwnProgram("Some", { 30 });
    open(UI::InterfaceOrientation::Portrait);
    // With one program in the library the popover is not even created, which is a stronger check
    // than finding it closed.
    EXPECT_FALSE(library->programsPopoverController());
}

TEST_F(LibraryTest, GetBonusHidesAfterEnoughInvitesAndOpensAsFormSheet)
{
    open();
    EXPECT_FALSE(library->getBonusButton().isHidden());
    ASSERT_TRUE(driver.tap(&library->getBonusButton()));
    driver.wait(1);
    EXPECT_TRUE(services->wasCalled("makeGetBonus"));
    ASSERT_TRUE(library->modalViewController());
    EXPECT_EQ(library->modalViewController()->modalPresentationStyle(), UI::ViewController::ModalPresentationStyle::FormSheet);
    // The test makes the dismissal call itself in place of the form sheet, and the library must
    // respond by closing the sheet.
    library->willDismissModalController(*library->modalViewController());
    driver.wait(1);
    EXPECT_FALSE(library->modalViewController());

    services->standInInvitesEnough = true;
    // The changed invite state is picked up when the list is updated, so the button hides without
    // the screen having to appear again.
    library->updateProgramList();
    EXPECT_TRUE(library->getBonusButton().isHidden());
}

TEST_F(LibraryTest, GridDrawnInBothOrientations)
{
    // Three tiles are enough to show a row, and the last check needs a second tile to measure.
    for (size_t i = 0; i < 3; ++i)
        addReadyMade(i);
    open(UI::InterfaceOrientation::LandscapeLeft);
    ASSERT_EQ(library->programListView().itemViews().size(), 3u);
    saveScreenshot("program_library_landscape.png");
    ASSERT_TRUE(driver.tapText("Edit"));
    saveScreenshot("program_library_editing_landscape.png");
    // Editing ends before the turn, so the portrait drawing shows the plain grid without delete
    // buttons.
    ASSERT_TRUE(driver.tapText("Done"));
    ASSERT_TRUE(driver.rotate(UI::InterfaceOrientation::Portrait));
    driver.wait(1);
    saveScreenshot("program_library_portrait.png");
    EXPECT_EQ(library->programListView().itemViews()[1]->frame().origin.x, 205) << "the turn moved the tiles";
}

}
