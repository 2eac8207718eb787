/*
 * Drives the asana browser with simulated taps, wheel moves, turns and waits, then compares what
 * the screen shows with what AsanasManager and ProgramsManager hold. The tests that need own
 * asanas add them first, open the browser through the base fixture, and turn an asana or a
 * position type into a section and row with the lookup helpers here. Those helpers read the level
 * the browser currently shows, so they need an open browser and give other answers after a change
 * of level. Deleting, editing and adding go through the screen's buttons and alerts, with a wait
 * after each step before the result is read.
 */
#include "AsanasFixture.h"

#include <AsanaPositionType.h>
#include <Pose.h>
#include <Program.h>
#include <controls/HXSegmentedView.h>
#include <data/HXDataBaseManager.h>
#include <ui/BarButtonItem.h>

#include <pictures/DecodeQueue.h>
#include <render/Renderer.h>
#include <support/HeldDecodeWorkers.h>
#include <support/LabelFit.h>

#include <gtest/gtest.h>

#include <cmath>
#include <support/EnglishText.h>

using namespace AsanasTest;

namespace {

std::string typeTitle(int64_t type)
{
    // The number is part of the key: type 5 looks up "AsanaPositionType_5" in the
    // Localizable_Asanas table.
    return Foundation::Strings::localized("AsanaPositionType_" + std::to_string(type), "Localizable_Asanas");
}

// Adds lookups and gestures on the open browser to the base fixture. A failed ASSERT inside one of
// the void helpers ends that helper, not the test that called it.
class AsanaBaseTest : public AsanasTestBase {
protected:
    // Walks the groups of the shown level and compares identifiers, not pointers, so an asana
    // object obtained earlier still finds its row after the manager has rebuilt its lists. An
    // asana that is not on the shown level gives nullopt.
    std::optional<UI::IndexPath> placeOf(std::shared_ptr<Asana> const& asana)
    {
        int level = browser->currentLevel();
        auto& manager = AsanasManager::manager();
        for (int section = 0; section < manager.asanasPositionTypeCountWithLevel(level); ++section) {
            auto asanas = manager.asanasWithLevel(level, section);
            // A section for which the manager has no list is passed over, not dereferenced.
            for (size_t row = 0; asanas && row < asanas->size(); ++row) {
                if ((*asanas)[row]->identifier() == asana->identifier())
                    return UI::IndexPath { section, int(row) };
            }
        }
        return std::nullopt;
    }

    // Sections are numbered by the groups present, not by type. With groups for types 4, 5 and 6
    // at sections 2, 3 and 4, taking away type 5 moves type 6 to section 3. A type with no group
    // on the shown level gives -1.
    int sectionOfType(int64_t type)
    {
        auto& manager = AsanasManager::manager();
        for (int section = 0; section < manager.asanasPositionTypeCountWithLevel(browser->currentLevel()); ++section) {
            if (manager.positionTypeWithLevel(browser->currentLevel(), section) == type)
                return section;
        }
        return -1;
    }

    void chooseLevel(int level)
    {
        // Levels count from 1 and the segment buttons from 0, so level 4 is button 3. Level 0 must
        // not be passed: the subtraction would wrap to a huge index.
        ASSERT_TRUE(driver.tap(browser->segmentedView().itemButtons()[size_t(level - 1)].get()));
        driver.wait(0.5);
        ASSERT_EQ(browser->currentLevel(), level);
    }

    // Brings the cell into sight and touches it.
    void touch(UI::IndexPath place)
    {
        auto& grid = browser->tableView();
        auto frame = grid.frameForCellWithIndexPath(place);
        bool horizontal = grid.orientation() == HXTableView::Horizontal;
        // The list scrolls along one axis, so the cell's origin is used on that axis and the other
        // stays 0. Without animation the new offset holds at once, and the cell can be asked for
        // straight away.
        grid.setContentOffset(horizontal ? UI::Point { frame.x(), 0 } : UI::Point { 0, frame.y() }, false);
        // Makes the cells for the new offset. The lookup below depends on it, as the row may have
        // been out of sight until now.
        grid.updateVisibleCells();
        auto* cell = dynamic_cast<AsanaCell*>(grid.cellWithIndexPath(place));
        ASSERT_TRUE(cell) << place.toString();
        ASSERT_TRUE(driver.tap(cell));
        driver.wait(0.5);
    }

    // Deletes whatever asana the info view shows, so the caller selects an own one first. A second
    // call in a row deletes the asana to which the first deletion moved the selection.
    void deleteShown()
    {
        ASSERT_TRUE(driver.tap(&browser->asanaInfoView()->deleteButton()));
        EXPECT_EQ(alertText(), englishText("OwnAsanaDeleteAlert"));
        // The deletion waits for this answer; the pause after it lets the browser settle on its
        // new selection before a test reads it.
        ASSERT_TRUE(driver.answerAlert(englishText("OkButtonTitle")));
        driver.wait(0.5);
    }

    void expectEveryGroupTitled()
    {
        int groups = AsanasManager::manager().asanasPositionTypeCountWithLevel(browser->currentLevel());
        for (int section = 0; section < groups; ++section) {
            // Asks the browser for each header by section number instead of looking at the headers
            // on screen, so groups scrolled out of sight are checked too.
            auto header = std::dynamic_pointer_cast<SectionHeaderView>(browser->headerViewForSection(browser->tableView(), section));
            ASSERT_TRUE(header) << section;
            EXPECT_EQ(header->label().text(), typeTitle(AsanasManager::manager().positionTypeWithLevel(browser->currentLevel(), section)));
        }
    }

    // The right bar item stands for the Edit button: the tests expect it while an own asana is
    // shown and expect null for a catalogue one.
    std::shared_ptr<UI::BarButtonItem> editItem() { return browser->navigationItem().rightBarButtonItem(); }
    bool hasEditButton() { return editItem() != nullptr; }
    void tapEdit()
    {
        ASSERT_TRUE(editItem());
        // Runs the item's action directly, without a tap on the bar; the wait then gives the form
        // time to appear.
        editItem()->trigger();
        driver.wait(1);
    }
};

}

TEST_F(AsanaBaseTest, ALevelShowsItsGroupsAndSelectsTheFirstAsana)
{
    // Level 4 keeps this asana out of the level shown at the start, which is why no Edit button is
    // expected until level 4 is chosen and its row touched.
    auto own = addOwnAsana("Aaa own", "Own", 4, 5);
    openBrowser();
    EXPECT_EQ(browser->currentLevel(), 1);
    ASSERT_TRUE(browser->selectedCellIndexPath());
    EXPECT_EQ(*browser->selectedCellIndexPath(), (UI::IndexPath { 0, 0 }));
    EXPECT_EQ(browser->asanaInfoView()->asana(), browser->asanaAt({ 0, 0 }));
    EXPECT_FALSE(hasEditButton());

    // Touching another asana moves the selection; touching it again changes nothing.
    touch({ 1, 1 });
    EXPECT_EQ(*browser->selectedCellIndexPath(), (UI::IndexPath { 1, 1 }));
    EXPECT_EQ(browser->asanaInfoView()->asana(), browser->asanaAt({ 1, 1 }));
    media->clearLog();
    touch({ 1, 1 });
    EXPECT_EQ(*browser->selectedCellIndexPath(), (UI::IndexPath { 1, 1 }));

    // Level 4 lacks position types 3, 5 and 8 in the catalogue; the own asana adds group 5 in order.
    chooseLevel(4);
    EXPECT_EQ(*browser->selectedCellIndexPath(), (UI::IndexPath { 0, 0 }));
    EXPECT_EQ(browser->tableView().contentOffset().y, 0);
    int section = sectionOfType(5);
    ASSERT_EQ(section, 3);
    EXPECT_EQ(sectionOfType(4), 2);
    EXPECT_EQ(sectionOfType(6), 4);
    expectEveryGroupTitled();
    touch({ section, 0 });
    EXPECT_EQ(browser->asanaInfoView()->asana()->identifier(), own->identifier());
    EXPECT_TRUE(hasEditButton());

    // The level already shown: nothing happens.
    chooseLevel(4);
    EXPECT_EQ(*browser->selectedCellIndexPath(), (UI::IndexPath { section, 0 }));
}

TEST_F(AsanaBaseTest, DeletingMovesTheSelectionWithinItsGroupOrToTheGroupInItsPlace)
{
    // Type 3 has no catalogue asanas on level 4, so this group holds just these two: "Aaa first"
    // in row 0 and "Bbb second" in row 1. Deleting row 1 leaves row 0 to select; deleting that one
    // empties the group.
    addOwnAsana("Aaa first", "First", 4, 3);
    auto second = addOwnAsana("Bbb second", "Second", 4, 3);
    openBrowser();
    chooseLevel(4);
    int section = sectionOfType(3);
    ASSERT_EQ(section, 2);
    touch({ section, 1 });
    ASSERT_EQ(browser->asanaInfoView()->asana()->identifier(), second->identifier());

    // The last asana of a group: the one now last in that group.
    deleteShown();
    EXPECT_FALSE(ownAsanaNamed("Bbb second"));
    EXPECT_EQ(*browser->selectedCellIndexPath(), (UI::IndexPath { section, 0 }));
    EXPECT_EQ(browser->asanaInfoView()->asana()->sanskritName(), "Aaa first");
    EXPECT_TRUE(hasEditButton());
    expectEveryGroupTitled();

    // The only asana of a middle group: its group goes and the next group's first asana is shown.
    deleteShown();
    EXPECT_EQ(ownAsanaCount(), 0u);
    EXPECT_EQ(sectionOfType(3), -1);
    EXPECT_EQ(*browser->selectedCellIndexPath(), (UI::IndexPath { section, 0 }));
    EXPECT_EQ(browser->asanaInfoView()->asana(), browser->asanaAt({ section, 0 }));
    // Types 1, 2, 3, 4 stood at sections 0 to 3. With type 3 gone, section 2 is type 4, so the
    // same index path now names another group.
    EXPECT_EQ(AsanasManager::manager().positionTypeWithLevel(4, section), 4);
    EXPECT_FALSE(hasEditButton());
    expectEveryGroupTitled();
}

TEST_F(AsanaBaseTest, DeletingRemovesItsPosesFromEditableProgramsOnly)
{
    auto own = addOwnAsana("Own pose", "Own", 1, 1);
    auto group = AsanasManager::manager().asanasWithLevel(1, 0);
    ASSERT_TRUE(group);
    auto catalogue = std::make_optional<AsanasManager::AsanaList>();
    // The own asana is of the same level and type and so is in this group as well. It is filtered
    // out so that entries 0 and 1 are sure to be catalogue asanas, which must survive the
    // deletion.
    std::copy_if(group->begin(), group->end(), std::back_inserter(*catalogue), [](auto const& asana) { return !asana->isOwnAsana(); });
    ASSERT_GE(catalogue->size(), 2u);
    auto item = [](std::shared_ptr<Asana> const& asana) {
        EditItem step;
        step.setAsana(asana);
        step.setDuration(30);
        return step;
    };
    auto& programs = ProgramsManager::manager();
    // The own asana stands twice and between the others, so the check covers repeated removal and
    // the order of what is left: c0, own, c1, own becomes c0, c1.
    auto mixed = programs.addMyProgramWithName("Mixed", { item((*catalogue)[0]), item(own), item((*catalogue)[1]), item(own) }, std::nullopt);
    auto onlyOwn = programs.addMyProgramWithName("Only own", { item(own), item(own) }, std::nullopt);
    auto locked = programs.addMyProgramWithName("Locked", { item(own), item((*catalogue)[0]) }, std::nullopt);
    ASSERT_TRUE(mixed && onlyOwn && locked);
    // The flag is set after the program has been made with its poses, and saved to the database so
    // that it does not live on this object alone.
    locked->setIsReadonly(true);
    ASSERT_TRUE(programs.dbManager()->saveObject(locked));
    // The ids are noted now because the programs are looked up afresh after the update below, not
    // through these objects.
    auto mixedId = mixed->uuid();
    auto onlyOwnId = onlyOwn->uuid();

    openBrowser();
    touch(*placeOf(own));
    deleteShown();

    ProgramsManager::update();
    auto& reopened = ProgramsManager::manager();
    std::shared_ptr<Program> mixedAfter, onlyOwnAfter, lockedAfter;
    for (auto const& program : reopened.myPrograms()) {
        if (program->uuid() == mixedId)
            mixedAfter = program;
        if (program->uuid() == onlyOwnId)
            onlyOwnAfter = program;
        if (program->name() == "Locked")
            lockedAfter = program;
    }
    ASSERT_TRUE(mixedAfter);
    auto poses = reopened.sortedPosesForProgram(mixedAfter);
    ASSERT_EQ(poses.size(), 2u);
    EXPECT_EQ(poses[0]->asanaIdentifier(), (*catalogue)[0]->identifier());
    EXPECT_EQ(poses[1]->asanaIdentifier(), (*catalogue)[1]->identifier());
    // Both of its poses used the deleted asana. A program left with no poses is removed itself,
    // not kept empty.
    EXPECT_FALSE(onlyOwnAfter);
    ASSERT_TRUE(lockedAfter);
    // A read-only program keeps both poses, including the one whose asana no longer exists.
    EXPECT_EQ(reopened.sortedPosesForProgram(lockedAfter).size(), 2u);
}

TEST_F(AsanaBaseTest, AnEditThatMovesTheAsanaKeepsTheSelectedPlaceAndCancelChangesNothing)
{
    // "Aaa" sorts before "Bbb", so the edited asana starts at row 1 or later. The later move to
    // row 0 is then a real change of place.
    addOwnAsana("Aaa", "One", 2, 2);
    auto edited = addOwnAsana("Bbb", "Two", 2, 2);
    openBrowser();
    chooseLevel(2);
    touch(*placeOf(edited));
    auto before = *browser->selectedCellIndexPath();

    // Cancel: the same place, the same asana.
    tapEdit();
    auto form = browser->ownAsanaForm();
    ASSERT_TRUE(form);
    form->navigationItem().leftBarButtonItem()->trigger();
    driver.wait(1);
    EXPECT_FALSE(browser->ownAsanaForm());
    EXPECT_EQ(*browser->selectedCellIndexPath(), before);

    // A new Sanskrit name sorts it to the front of its group: the selection keeps its place, and
    // the asana that now stands there is shown, with the Edit button when it is an own one.
    tapEdit();
    // The pointer still holds the cancelled form; the second edit has its own, which must be
    // fetched before a name is typed.
    form = browser->ownAsanaForm();
    ASSERT_TRUE(form);
    nameField(*form, 0).setText("A first now");
    form->navigationItem().rightBarButtonItem()->trigger();
    driver.wait(1);
    ASSERT_TRUE(driver.answerAlert(englishText("OkButtonTitle")));
    driver.wait(1);
    EXPECT_FALSE(browser->ownAsanaForm());
    auto moved = placeOf(edited);
    ASSERT_TRUE(moved);
    // The space in "A first now" sorts before the second letter of "Aaa", which brings it to row
    // 0. If it stood at row r, rows 0 to r-1 each move one on, and row r now holds the asana that
    // was at r-1.
    EXPECT_EQ(*moved, (UI::IndexPath { before.section, 0 }));
    ASSERT_TRUE(browser->selectedCellIndexPath());
    EXPECT_EQ(*browser->selectedCellIndexPath(), before);
    auto shown = browser->asanaInfoView()->asana();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->identifier(), browser->asanaAt(before)->identifier());
    EXPECT_NE(shown->identifier(), edited->identifier());
    // The asana that slides into the place may be an own or a catalogue one, so the button is
    // compared with the asana shown, not with a fixed answer.
    EXPECT_EQ(hasEditButton(), shown->isOwnAsana());
}

// After an addition the selection keeps its place: an asana added before it in its group moves the
// one shown before one row on, and the asana now at the place is shown.
TEST_F(AsanaBaseTest, AnAddedAsanaLeavesTheSelectionInItsPlace)
{
    openBrowser();
    // Row 2 leaves room for the new asana to land ahead of the selection.
    touch({ 0, 2 });
    auto before = browser->asanaInfoView()->asana();
    ASSERT_TRUE(driver.tap(&browser->ownAsanaAddButton()));
    driver.wait(1);
    auto form = browser->ownAsanaForm();
    ASSERT_TRUE(form);
    nameField(*form, 0).setText("Aaaa new");
    nameField(*form, 1).setText("New");
    // Hands the form a photo directly, as the camera would, so no picker has to be opened.
    form->didTakePicture(photo(50, 50));
    form->navigationItem().rightBarButtonItem()->trigger();
    driver.wait(1);
    ASSERT_TRUE(driver.answerAlert(englishText("OkButtonTitle")));
    driver.wait(1);
    auto added = ownAsanaNamed("Aaaa new");
    ASSERT_TRUE(added);
    // The test sets neither level nor position type, so this place also shows that the form's
    // starting values put the asana in the first group of the shown level.
    ASSERT_EQ(placeOf(added), (UI::IndexPath { 0, 0 }));
    EXPECT_EQ(placeOf(before), (UI::IndexPath { 0, 3 }));
    ASSERT_TRUE(browser->selectedCellIndexPath());
    EXPECT_EQ(*browser->selectedCellIndexPath(), (UI::IndexPath { 0, 2 }));
    EXPECT_EQ(browser->asanaInfoView()->asana()->identifier(), browser->asanaAt({ 0, 2 })->identifier());
    // Row 2 now holds the catalogue asana that was in row 1; the new own one is in row 0, so there
    // is nothing to edit.
    EXPECT_FALSE(hasEditButton());
}

TEST_F(AsanaBaseTest, AnOwnAsanasLongSanskritNameShrinksIntoItsCell)
{
    auto own = addOwnAsana("Eka Pada Ardha Chandrasana Vinyasa", "One-legged half moon flow", 1, 1);
    for (auto orientation : { UI::InterfaceOrientation::Portrait, UI::InterfaceOrientation::LandscapeLeft }) {
        openBrowser(orientation);
        auto place = placeOf(own);
        ASSERT_TRUE(place);
        touch(*place);
        auto* cell = dynamic_cast<AsanaCell*>(browser->tableView().cellWithIndexPath(*place));
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->sanskritNameLabel().text(), "Eka Pada Ardha Chandrasana Vinyasa");
        EXPECT_TRUE(TestSupport::showsWholeText(cell->sanskritNameLabel()));
        // Selected, its mark lies beside the names, not over them.
        EXPECT_TRUE(cell->isSelected());
        // Both labels must end at or before the left edge of the selection mark, since a long name
        // could otherwise run under it.
        for (UI::Label* label : { &cell->sanskritNameLabel(), &cell->nameLabel() })
            EXPECT_LE(label->frame().maxX(), cell->selectedBackgroundView().frame().minX()) << label->text();
        // Lets go of this round's screen before openBrowser builds a new one in the other
        // orientation.
        browser.reset();
        navigation.reset();
    }
}

// Longer still, the Sanskrit name takes a third line and is read whole; the name keeps the line
// left below it and ends in "..." there.
TEST_F(AsanaBaseTest, AnOwnAsanasVeryLongSanskritNameTakesAThirdLine)
{
    std::string sanskrit = "Parivrtta Eka Pada Raja Kapotasana Ardha Baddha Padma Vinyasa";
    auto own = addOwnAsana(sanskrit, "Revolved one-legged king pigeon with a half-bound lotus", 1, 1);
    openBrowser(UI::InterfaceOrientation::Portrait);
    auto place = placeOf(own);
    ASSERT_TRUE(place);
    touch(*place);
    auto* cell = dynamic_cast<AsanaCell*>(browser->tableView().cellWithIndexPath(*place));
    ASSERT_TRUE(cell);
    EXPECT_TRUE(TestSupport::showsWholeText(cell->sanskritNameLabel()));
    // The line height is rounded up before doubling: at 17.3 two lines may take 36, so a height
    // above 36 can only come from a third line.
    EXPECT_GT(cell->sanskritNameLabel().frame().height(), 2 * std::ceil(cell->sanskritNameLabel().font().lineHeight()));
    EXPECT_EQ(cell->nameLabel().frame().y(), cell->sanskritNameLabel().frame().maxY());
    // This limit does not move with the Sanskrit name, so the third line takes its room from the
    // name below. The height check that follows catches a name squeezed away to nothing.
    EXPECT_LE(cell->nameLabel().frame().maxY(), 31 + AsanaCell::MaximumNameHeight);
    EXPECT_GT(cell->nameLabel().frame().height(), 0);
}

// A turn keeps no offset the list's new shape does not have: the row scrolled sideways in portrait
// is a list from its left edge in landscape, and the list scrolled down in landscape a row from its
// top in portrait, with its cells in sight.
TEST_F(AsanaBaseTest, ATurnLeavesTheListWithinItsContent)
{
    // One turn of the device, with the wheel movement made before it. The movement is sideways
    // from portrait and downwards from landscape, as those are the directions in which the list
    // scrolls there.
    struct Case {
        UI::InterfaceOrientation from, to;
        double dx, dy;
    };
    for (auto const& c : { Case { UI::InterfaceOrientation::Portrait, UI::InterfaceOrientation::LandscapeLeft, 3 * UI::View::WheelStep, 0 },
             Case { UI::InterfaceOrientation::LandscapeLeft, UI::InterfaceOrientation::Portrait, 0, 3 * UI::View::WheelStep } }) {
        openBrowser(c.from);
        auto& grid = browser->tableView();
        ASSERT_TRUE(driver.wheel(&grid, c.dx, c.dy));
        // The offset grows on one axis per case, so the sum serves both. Without a real movement
        // the turn would have nothing to correct and the checks below would prove nothing.
        ASSERT_GT(grid.contentOffset().x + grid.contentOffset().y, 100) << "the list has moved";
        // The turn happens on the live browser, and grid still refers to its table view
        // afterwards, so the same list is measured before and after.
        ASSERT_TRUE(driver.rotate(c.to));
        driver.wait(1);
        // A list at rest at its start has an offset of minus its inset, not 0: an inset of 20
        // gives -20. The valid range on each axis runs from there to the maximum offset.
        auto least = UI::Point { -grid.contentInset().left, -grid.contentInset().top };
        auto most = grid.maximumContentOffset();
        EXPECT_GE(grid.contentOffset().x, least.x);
        EXPECT_LE(grid.contentOffset().x, most.x);
        EXPECT_GE(grid.contentOffset().y, least.y);
        EXPECT_LE(grid.contentOffset().y, most.y);
        auto* first = grid.cellWithIndexPath({ 0, 0 });
        ASSERT_TRUE(first) << "the first cell is in sight";
        // The cell and the list are both converted to the same outer space, as their own frames
        // have different origins and cannot be compared directly.
        auto seen = grid.convertRect(first->frame(), nullptr);
        EXPECT_GE(seen.x(), grid.convertRect(grid.bounds(), nullptr).x()) << "not cut at the left";
        browser.reset();
        navigation.reset();
    }
}

TEST_F(AsanaBaseTest, ScreenshotsOfTheBrowserAndTheFormInBothOrientations)
{
    addOwnAsana("Own asana with a rather long Sanskrit name", "A name long enough to need more than the two lines a cell gives it", 1, 1);
    for (auto orientation : { UI::InterfaceOrientation::Portrait, UI::InterfaceOrientation::LandscapeLeft }) {
        bool portrait = orientation == UI::InterfaceOrientation::Portrait;
        openBrowser(orientation);
        EXPECT_EQ(browser->tableView().orientation(), portrait ? HXTableView::Horizontal : HXTableView::Vertical);
        // In portrait the list is a strip of fixed height across the screen; in landscape it is a
        // column as high as the content view.
        EXPECT_EQ(browser->masterView().frame().height(), portrait ? 240 : browser->contentView()->bounds().height());
        saveScreenshot(std::string("asana-base-") + (portrait ? "portrait" : "landscape") + ".png");
        ASSERT_TRUE(driver.tap(&browser->ownAsanaAddButton()));
        driver.wait(1);
        ASSERT_TRUE(browser->ownAsanaForm());
        saveScreenshot(std::string("own-asana-form-") + (portrait ? "portrait" : "landscape") + ".png");
        // Closes the form through the call it makes on its opener, without its bar buttons, so
        // that the browser is released with no form on top.
        browser->didDismissOwnAsanaViewController();
        driver.wait(1);
        browser.reset();
        navigation.reset();
    }
}

// The list's thumbnails are decoded on the decode workers, never while the window lays out its
// rows: with every worker busy, a row comes without its picture and gets it once a worker is free.
TEST_F(AsanaBaseTest, ThumbnailsAreDecodedOffTheWindowsThread)
{
    auto own = addOwnAsana("Aaa own", "Own", 1, 5);
    // The list can show a picture only if there is a file to decode; without it the waits below
    // would run out for the wrong reason.
    ASSERT_TRUE(own->thumbPath() && FileSystem::isFile(*own->thumbPath()));
    openBrowser();
    auto place = placeOf(own);
    ASSERT_TRUE(place);
    auto& grid = browser->tableView();
    auto frame = grid.frameForCellWithIndexPath(*place);
    grid.setContentOffset(grid.orientation() == HXTableView::Horizontal ? UI::Point { frame.x(), 0 } : UI::Point { 0, frame.y() }, false);
    grid.updateVisibleCells();
    // Lays the window out and looks the cell up anew at each call, since a reload may put another
    // cell in the row. Null means either that the row has no cell in sight or that its picture has
    // not come yet.
    auto thumb = [&] {
        UI::Application::shared().window().layoutIfNeeded();
        auto* cell = dynamic_cast<AsanaCell*>(grid.cellWithIndexPath(*place));
        return cell ? cell->thumbImageView().image() : nullptr;
    };
    // Keeps the main run loop turning while it waits, so that work finished on a decode worker can
    // reach the cell. The result is false if no picture comes in time.
    auto shows = [&] { return Foundation::RunLoop::main().runUntil([&] { return thumb() != nullptr; }); };
    ASSERT_TRUE(shows());

    // A thumbnail written anew is another picture.
    UI::View swatch(UI::Rect { 0, 0, 80, 120 });
    swatch.setBackgroundColor(UI::Color::rgb255(10, 200, 10));
    {
        // Keeps the decode workers busy until the end of this block. The file is rewritten and the
        // list reloaded inside it, so the new picture cannot be ready when the rows are laid out.
        TestSupport::HeldDecodeWorkers workers;
        ASSERT_TRUE(Render::renderView(swatch)->writePNG(*own->thumbPath()));
        grid.reloadData();
        grid.updateVisibleCells();
        EXPECT_FALSE(thumb()) << "decoded while the rows were laid out";
        // The missing picture alone could also mean that nobody asked for it; a waiting entry
        // shows that the decode was queued.
        EXPECT_GE(Pictures::DecodeQueue::waitingCount(), 1u);
    }
    ASSERT_TRUE(shows());
    // The old picture would satisfy the wait as well, so the middle pixel is read to prove that
    // the rewritten file was decoded. Components run from 0 to 1: a green of 200 is about 0.784,
    // and 2 steps are allowed for rounding.
    auto colour = thumb()->pixel(thumb()->pixelWidth() / 2, thumb()->pixelHeight() / 2);
    EXPECT_NEAR(colour.green * 255, 200, 2);
}
