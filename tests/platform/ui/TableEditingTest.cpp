// A table in editing mode worked with the pointer: a drag on a row's grip moves the row (not the
// table's content), and the delete control and its confirmation work by clicks.
#include "UITestSupport.h"

#include <ui/Button.h>
#include <ui/TableView.h>
#include <ui/ViewController.h>

#include <string>
#include <vector>

namespace {

// Serves the table from `names` and applies its edits to the same vector, so a test checks a move
// or a delete by comparing `names`.
class Rows final : public UI::TableViewDataSource, public UI::TableViewDelegate {
public:
    int numberOfRowsInSection(UI::TableView&, int) override { return int(names.size()); }
    std::shared_ptr<UI::TableViewCell> cellForRowAtIndexPath(UI::TableView& table, UI::IndexPath path) override
    {
        auto cell = table.dequeueReusableCellWithIdentifier("Row");
        if (!cell)
            cell = std::make_shared<UI::TableViewCell>(UI::TableViewCell::Style::Default, "Row");
        // A dequeued cell may still carry another row's text, so the text and the grip are set on
        // every call, not only for new cells.
        cell->textLabel().setText(names[size_t(path.row)]);
        cell->setShowsReorderControl(true);
        return cell;
    }
    bool canMoveRowAtIndexPath(UI::TableView&, UI::IndexPath) override { return true; }
    void moveRowAtIndexPath(UI::TableView&, UI::IndexPath from, UI::IndexPath to) override
    {
        // The name is copied out before the erase, and `to` counts rows with the moved one already
        // gone: A from 0 to 2 gives B, C, A. A move to the last row, 9, inserts at the end of the
        // nine names left.
        auto name = names[size_t(from.row)];
        names.erase(names.begin() + from.row);
        names.insert(names.begin() + to.row, name);
    }
    void commitEditingStyle(UI::TableView& table, UI::TableViewCellEditingStyle style, UI::IndexPath path) override
    {
        if (style != UI::TableViewCellEditingStyle::Delete)
            return;
        // The name goes before the reload, because the reload asks for the row count again.
        names.erase(names.begin() + path.row);
        table.reloadData();
    }
    // Ten rows of 50 points make 500 in a table 300 high, so a drag that missed the grip would
    // have room to scroll.
    std::vector<std::string> names { "A", "B", "C", "D", "E", "F", "G", "H", "I", "J" };
};

class TableEditingTest : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        table = std::make_shared<UI::TableView>(UI::Rect { 0, 0, 400, 300 });
        table->setDataSource(&rows);
        table->setDelegate(&rows);
        table->setRowHeight(50);
        table->setEditing(true);
        controller->view()->addSubview(table);
        controller->view()->layoutIfNeeded();
    }
    void TearDown() override
    {
        // The controller's view was given the table too, so the table lets go of `rows` before the
        // fixture destroys it.
        table->setDataSource(nullptr);
        table->setDelegate(nullptr);
        UITest::TearDown();
    }
    // Finds a cell by its text, after a layout that brings the cells up to date. Cells are reused,
    // so look the row up again after a move or reload instead of keeping the pointer.
    UI::TableViewCell* row(std::string const& name)
    {
        controller->view()->layoutIfNeeded();
        return driver.findOf<UI::TableViewCell>([&](UI::TableViewCell& cell) { return cell.textLabel().text() == name; });
    }

    Rows rows;
    std::shared_ptr<UI::TableView> table;
};

TEST_F(TableEditingTest, DragOnTheGripMovesTheRowAndNotTheContent)
{
    struct Case {
        std::string row;
        std::string onto;
        std::vector<std::string> order;
    };
    std::vector<Case> cases {
        { "A", "C", { "B", "C", "A", "D", "E", "F", "G", "H", "I", "J" } },
        { "C", "B", { "C", "B", "A", "D", "E", "F", "G", "H", "I", "J" } },
        { "D", "D", { "C", "B", "A", "D", "E", "F", "G", "H", "I", "J" } },
    };
    // The cases share one table, so each order starts from the one before: C onto B begins at B,
    // C, A and ends at C, B, A.
    for (auto const& c : cases) {
        ASSERT_TRUE(row(c.row) && row(c.onto));
        ASSERT_TRUE(row(c.row)->reorderControl()) << c.row;
        EXPECT_TRUE(driver.moveRow(row(c.row), row(c.onto)));
        EXPECT_EQ(rows.names, c.order) << c.row << " onto " << c.onto;
        EXPECT_EQ(table->contentOffset().y, 0) << "the grip keeps the drag from the table";
    }

    // Dropped below the last row shown and past the content: the last row.
    auto* grip = row("C")->reorderControl();
    // C is now the first row, so this window point stays on its grip when the table grows
    // downwards.
    UI::Point start = grip->convertPoint(grip->bounds().center(), nullptr);
    table->setFrame({ 0, 0, 400, 600 });
    controller->view()->layoutIfNeeded();
    driver.drag(start, { start.x, 590 });
    EXPECT_EQ(rows.names.back(), "C");

    // A drag anywhere else on a row still scrolls the table.
    table->setFrame({ 0, 0, 400, 300 });
    controller->view()->layoutIfNeeded();
    // A point at half the row's height and away from its grip.
    UI::Point text = row("B")->convertPoint({ 100, 25 }, nullptr);
    driver.drag(text, { text.x, text.y - 100 });
    EXPECT_GT(table->contentOffset().y, 0);
    EXPECT_EQ(rows.names.front(), "B");

    // Outside editing there is no grip.
    table->setEditing(false);
    controller->view()->layoutIfNeeded();
    // With no visible cells the loop below would check nothing.
    ASSERT_FALSE(table->visibleCells().empty());
    for (auto* cell : table->visibleCells())
        EXPECT_FALSE(cell->reorderControl());
}

TEST_F(TableEditingTest, DeleteControlAndConfirmationWorkByClicks)
{
    auto* cell = row("B");
    ASSERT_TRUE(cell && cell->editingControl());
    EXPECT_TRUE(driver.tap(cell->editingControl()));
    ASSERT_TRUE(cell->isShowingDeleteConfirmation());
    controller->view()->layoutIfNeeded();
    EXPECT_FALSE(cell->reorderControl() && UI::TestDriver::isShown(*cell->reorderControl())) << "the confirmation takes the grip's place";
    EXPECT_EQ(rows.names.size(), 10u) << "nothing is deleted before the confirmation";
    // This click reaches `commitEditingStyle`, which erases B and reloads, so `cell` is not used
    // after it.
    EXPECT_TRUE(driver.tap(cell->deleteConfirmationButton()));
    EXPECT_EQ(rows.names, (std::vector<std::string> { "A", "C", "D", "E", "F", "G", "H", "I", "J" }));

    // A click elsewhere takes a shown confirmation away and deletes nothing.
    EXPECT_TRUE(driver.tap(row("C")->editingControl()));
    EXPECT_TRUE(driver.tap(&row("E")->textLabel()));
    EXPECT_FALSE(row("C")->isShowingDeleteConfirmation());
    EXPECT_EQ(rows.names.size(), 9u);
}

}
