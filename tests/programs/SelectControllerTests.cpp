// The section picker: single-choice and multiple-choice sections in one table, the ticks written into
// the caller's model, the tap sound and the delegate, header bands, the popover's size, and drawings.
#include "ProgramsFixture.h"

#include <programs/SelectCell.h>
#include <programs/SelectController.h>
#include <screens/TapSoundPlayer.h>
#include <ui/PopoverController.h>

using namespace ProgramsTest;

namespace {

// Makes no sound and counts the requests, so a test can tell one tap sound from none or two.
struct CountingTaps : TapSoundPlayer {
    void playTap() override { ++taps; }
    int taps { 0 };
};

// The callback carries no row, so the tests count the calls here and read the chosen rows from the
// model.
struct CountingDelegate : SelectControllerDelegate {
    void didSelectRow() override { ++calls; }
    int calls { 0 };
};

// Keeps two views of the same choice: ticks() reads the caller's model, shownTicks() reads the
// cells. Comparing both catches a picker that updates one and forgets the other.
class SelectTest : public ProgramsTestBase {
protected:
    void SetUp() override
    {
        ProgramsTestBase::SetUp();
        taps = std::make_shared<CountingTaps>();
        TapSoundPlayer::install(taps);
    }
    void TearDown() override
    {
        // The popover is built around the picker, so it goes first.
        popover.reset();
        picker.reset();
        // The installed player is shared beyond this fixture; taking it out keeps a later test
        // from counting into this one's object.
        TapSoundPlayer::install(nullptr);
        ProgramsTestBase::TearDown();
    }

    // A single-choice section that arrives with two ticked rows and a header, then a multiple-choice
    // section without one; the goal rows carry an identifier the picker must leave alone.
    static SelectSections mixedModel()
    {
        // The sections travel as a shared pointer, and the picker writes its ticks into that same
        // array.
        auto sections = std::make_shared<Foundation::Array>();
        sections->push_back(SelectController::section(
            { SelectController::row("Beginner", true, { { "identifier", 7 } }), SelectController::row("Advanced", true),
                SelectController::row("Expert", false) },
            false, "Level"));
        sections->push_back(
            SelectController::section({ SelectController::row("Standing", false), SelectController::row("Sitting", true) }, true));
        return sections;
    }

    // Each call builds a new application, picker and navigation controller. The sections are set
    // before the picker goes on screen, so its first layout already has rows. The tap and delegate
    // counts are not reset, so they run on through a test that pushes twice.
    void pushPicker(SelectSections sections, UI::InterfaceOrientation orientation = UI::InterfaceOrientation::Portrait)
    {
        UI::Application::reset(orientation);
        picker = std::make_shared<SelectController>();
        picker->setSections(std::move(sections));
        picker->setDelegate(&delegate);
        picker->setTitle("Parameters");
        navigation = std::make_shared<UI::NavigationController>(picker);
        UI::Application::shared().setRootViewController(navigation);
        driver.wait(1);
    }

    // Reads the model only; nothing on screen has to be laid out for it.
    std::vector<std::vector<bool>> ticks() const
    {
        std::vector<std::vector<bool>> all;
        for (auto const& section : *picker->sections()) {
            std::vector<bool> rows;
            for (auto const& row : section["rows"].asArray())
                rows.push_back(row["checked"].toBool());
            all.push_back(rows);
        }
        return all;
    }

    std::vector<std::vector<bool>> shownTicks() const
    {
        std::vector<std::vector<bool>> all;
        // Cells are looked up in the table, so pending layout has to be done first or old ticks
        // could be read.
        UI::Application::shared().window().layoutIfNeeded();
        auto& table = picker->tableView();
        for (int s = 0; s < table.numberOfSections(); ++s) {
            std::vector<bool> rows;
            for (int r = 0; r < table.numberOfRowsInSection(s); ++r) {
                auto* cell = dynamic_cast<SelectCell*>(table.cellForRowAtIndexPath({ s, r }));
                // A row without a cell counts as unticked. A row out of sight has none, so this
                // comparison suits only tables that fit the screen.
                rows.push_back(cell && cell->isChecked());
            }
            all.push_back(rows);
        }
        return all;
    }

    std::shared_ptr<CountingTaps> taps;
    CountingDelegate delegate;
    std::shared_ptr<SelectController> picker;
    std::shared_ptr<UI::PopoverController> popover;
};

TEST_F(SelectTest, SingleAndMultipleChoiceInOneTable)
{
    pushPicker(mixedModel());
    // Both ticks of the single-choice section are still there: the picker does not tidy up a model
    // on arrival, only when a row is chosen.
    EXPECT_EQ(ticks(), (std::vector<std::vector<bool>> { { true, true, false }, { false, true } }));
    EXPECT_EQ(shownTicks(), ticks()) << "cells take their ticks from the model";

    // One tap and the state expected after it. The ticks are those of the whole table, and the
    // sounds and calls are running totals since the start of the test.
    struct Case {
        char const* what;
        UI::IndexPath tap;
        std::vector<std::vector<bool>> after;
        int sounds;
        int calls;
    };
    // The cases build on each other, so their order matters. Tapping { 0, 2 } turns { true, true,
    // false } into { false, false, true } and both counters go to 1; tapping it again leaves them
    // at 1. Five of the seven taps change something, which is why the last totals are 5.
    Case const cases[] = {
        { "a ticked single-choice row does nothing at all", { 0, 0 }, { { true, true, false }, { false, true } }, 0, 0 },
        { "an unticked single-choice row becomes the only tick", { 0, 2 }, { { false, false, true }, { false, true } }, 1, 1 },
        { "tapping it again changes nothing", { 0, 2 }, { { false, false, true }, { false, true } }, 1, 1 },
        { "a multiple-choice row flips off", { 1, 1 }, { { false, false, true }, { false, false } }, 2, 2 },
        { "another flips on", { 1, 0 }, { { false, false, true }, { true, false } }, 3, 3 },
        { "and off again, leaving no tick in its section", { 1, 0 }, { { false, false, true }, { false, false } }, 4, 4 },
        { "the other section is never touched", { 0, 1 }, { { false, true, false }, { false, false } }, 5, 5 },
    };
    for (auto const& c : cases) {
        // Names the row directly, without finding it on the screen; the tap by text further down
        // covers that way.
        picker->tableView().userSelectRow(c.tap);
        EXPECT_EQ(ticks(), c.after) << c.what;
        EXPECT_EQ(shownTicks(), c.after) << c.what;
        EXPECT_EQ(taps->taps, c.sounds) << c.what;
        EXPECT_EQ(delegate.calls, c.calls) << c.what;
    }
    // The ticks of this section have been rewritten several times by now, so the extra key shows
    // that rows are updated and not rebuilt. The tick must also still be a boolean and not a
    // number.
    auto const& first = (*picker->sections())[0]["rows"].asArray()[0];
    EXPECT_EQ(first["identifier"].toInt(), 7) << "keys of the caller's rows are carried along";
    EXPECT_TRUE(first["checked"].isBool());
    EXPECT_EQ(SelectController::checkedRows((*picker->sections())[0]), std::vector<size_t> { 1 });

    // A section that arrives without a tick gets one at the first tap; a tap through the screen works too.
    auto empty = std::make_shared<Foundation::Array>();
    // The choice flag is left to its default, which is single choice: the scrolling test below
    // relies on it when one tap takes another row's tick away.
    empty->push_back(SelectController::section({ SelectController::row("Calm", false), SelectController::row("Strong", false) }));
    pushPicker(empty);
    ASSERT_TRUE(driver.tapText("Strong"));
    EXPECT_EQ(ticks(), (std::vector<std::vector<bool>> { { false, true } }));
}

TEST_F(SelectTest, HeaderBandsAndPopoverSize)
{
    pushPicker(mixedModel());
    auto& table = picker->tableView();
    // Section 0 has a title and gets the full band; section 1 has none and gets only the gap.
    EXPECT_EQ(table.rectForHeaderInSection(0).height(), SelectController::HeaderHeight);
    EXPECT_EQ(table.rectForHeaderInSection(1).height(), SelectController::GapHeight);
    // There is one header per section, the untitled one included.
    ASSERT_EQ(picker->tableViewHeaders().size(), 2u);
    auto const& label = *picker->tableViewHeaders()[0];
    EXPECT_EQ(label.text(), "Level");
    EXPECT_EQ(label.textAlignment(), UI::TextAlignment::Center);
    EXPECT_TRUE(driver.findByText("Level"));

    // The pool follows the number of sections.
    picker->sections()->pop_back();
    // The model was shortened behind the picker's back, so it has to be told; the headers then go
    // from two to one.
    picker->reloadTableViewHeaders();
    EXPECT_EQ(picker->tableViewHeaders().size(), 1u);

    // In a popover the picker is exactly as tall as its rows, so nothing scrolls.
    UI::Application::reset(UI::InterfaceOrientation::Portrait);
    UI::Application::shared().setRootViewController(std::make_shared<UI::ViewController>());
    picker = std::make_shared<SelectController>();
    picker->setSections(mixedModel());
    // Asking for the view creates it, so the table has its rows and a content size before the
    // height is read.
    picker->view();
    double height = picker->tableView().contentSize().height;
    // The first section takes 36 + 138 + 10 = 184 and the second 10 + 92 + 10 = 112, 296 together.
    EXPECT_EQ(height, 36 + 3 * 46 + 10 + 10 + 2 * 46 + 10);
    EXPECT_EQ(picker->contentSizeForViewInPopover().height, height);
    popover = std::make_shared<UI::PopoverController>(picker);
    popover->presentPopoverFromRect({ 100, 100, 40, 40 }, UI::Application::shared().window().rootViewController()->view().get(),
        UI::PopoverArrowDirectionLeft, false);
    driver.wait(1);
    EXPECT_EQ(picker->view()->frame().height(), height);
    // A largest offset of 0 means there is nothing left to scroll.
    EXPECT_EQ(picker->tableView().maximumContentOffset().y, 0);
    saveScreenshot("select_popover_portrait.png");
}

// Covers a tick that changes while its row has no cell. The cell that later appears for the row
// can learn of it only from the model.
TEST_F(SelectTest, RowsBroughtBackIntoSightShowTheModelsTick)
{
    Foundation::Array rows;
    // Forty rows are enough to push row 0 out of sight when row 39 is at the bottom. Only row 0
    // starts ticked.
    for (int i = 0; i < 40; ++i)
        rows.push_back(SelectController::row("Row " + std::to_string(i), i == 0));
    auto sections = std::make_shared<Foundation::Array>();
    sections->push_back(SelectController::section(std::move(rows)));
    pushPicker(sections);
    auto& table = picker->tableView();
    table.scrollToRowAtIndexPath({ 0, 39 }, UI::TableView::ScrollPosition::Bottom, false);
    UI::Application::shared().window().layoutIfNeeded();
    // Makes sure the first row's cell is really gone; if it were still there, the rest would pass
    // without any cell being filled again.
    ASSERT_FALSE(table.cellForRowAtIndexPath({ 0, 0 }));
    // Single choice: ticking row 39 must clear row 0, which is out of sight at this moment.
    table.userSelectRow({ 0, 39 });
    table.scrollToRowAtIndexPath({ 0, 0 }, UI::TableView::ScrollPosition::Top, false);
    UI::Application::shared().window().layoutIfNeeded();
    auto* first = dynamic_cast<SelectCell*>(table.cellForRowAtIndexPath({ 0, 0 }));
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->isChecked());
    // The test's own pointer shows the change, because the picker works on the same array.
    EXPECT_EQ(SelectController::checkedRows((*sections)[0]), std::vector<size_t> { 39 });
}

TEST_F(SelectTest, DrawnInBothOrientations)
{
    // Each orientation gets a picker of its own and a separate file name, so one drawing does not
    // replace the other.
    for (auto orientation : { UI::InterfaceOrientation::Portrait, UI::InterfaceOrientation::LandscapeLeft }) {
        pushPicker(mixedModel(), orientation);
        EXPECT_TRUE(driver.findByText("Parameters")) << "a pushed picker shows its title";
        saveScreenshot(UI::isPortrait(orientation) ? "select_pushed_portrait.png" : "select_pushed_landscape.png");
    }
}

}
