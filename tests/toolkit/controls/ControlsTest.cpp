// The toolkit's controls: the grid table view, the segmented view, the value cells and the badge.

#include "UITestSupport.h"

#include <controls/HXBadgeView.h>
#include <controls/HXEditableRecommendedValueTableViewCell.h>
#include <controls/HXEditableValueTableViewCell.h>
#include <controls/HXSegmentedView.h>
#include <controls/HXTableView.h>
#include <controls/HXValueCellSupport.h>
#include <controls/HXValueTableViewCell.h>

#include <foundation/Strings.h>
#include <render/Renderer.h>
#include <ui/Label.h>
#include <ui/ViewController.h>
#include <ui/Window.h>

#include <set>

namespace {

class ControlsTest : public ScreenTest {
protected:
    void SetUp() override
    {
        // The base set-up has to run before root is touched.
        ScreenTest::SetUp();
        root->setBackgroundColor(UI::Color::white(0.93));
    }
};

// A grid source whose answers the test sets and whose use it can count. The grid pulls section and
// row counts from `rows`, then asks for cells one path at a time; `asked` and `made` show
// afterwards which rows it wanted and how many cells had to be built.
class GridSource final : public HXTableViewDelegate {
public:
    int numberOfSectionInTableView(HXTableView&) override { return int(rows.size()); }
    int numberOfRowsForSection(HXTableView&, int section) override { return rows[size_t(section)]; }
    std::shared_ptr<UI::View> headerViewForSection(HXTableView&, int) override
    {
        auto header = std::make_shared<UI::View>(UI::Rect { 0, 0, 100, 20 });
        header->setBackgroundColor(UI::Color::rgb255(240, 157, 0));
        return header;
    }
    std::shared_ptr<TableViewCell> cellViewForIndexPath(HXTableView& grid, UI::IndexPath indexPath) override
    {
        // Noted before the queue is tried, so reused cells count as asked for too.
        asked.push_back(indexPath);
        // A waiting cell is taken before a new one is built, which is what lets `made` stay below
        // the number of rows shown.
        auto cell = grid.dequeueCell();
        if (!cell) {
            cell = std::make_shared<TableViewCell>();
            cell->setBackgroundColor(UI::Color::rgb255(155, 79, 200));
            cell->setBorder(1, UI::Color::white());
            auto label = std::make_shared<UI::Label>(UI::Rect { 8, 8, 120, 24 });
            label->setBackgroundColor(UI::Color::clear());
            label->setTextColor(UI::Color::white());
            // The label has to be the cell's first subview: the text is set through
            // subviews().front(), for a new cell and a reused one alike.
            cell->addSubview(label);
            ++made;
        }
        // The place the cell is given, for a person looking at the screenshots.
        if (auto* label = dynamic_cast<UI::Label*>(cell->subviews().front().get()))
            label->setText(indexPath.toString());
        return cell;
    }
    // The number of rows in each section; its size is the number of sections.
    std::vector<int> rows;
    // Paths in the order the grid asked for them; tests clear it to look at one scroll alone.
    std::vector<UI::IndexPath> asked;
    // Cells built because the queue had none to give.
    int made { 0 };
};

// One section and no rows is what a source that answers nothing gets.
class SilentSource final : public HXTableViewDelegate {
public:
    std::shared_ptr<TableViewCell> cellViewForIndexPath(HXTableView&, UI::IndexPath) override { return std::make_shared<TableViewCell>(); }
};

// Checks the layout by numbers alone, without putting the grid in a window. Lying on its side, the
// grid fills columns of two rows from top to bottom; upright, it stacks sections one below the
// other.
TEST_F(ControlsTest, GridGeometryInBothOrientations)
{
    HXTableView grid({ 0, 0, 700, 300 });
    GridSource source;
    grid.setTableViewDelegate(&source);
    grid.setRowWidth(340);
    grid.setSectionHeaderHeight(30);
    grid.setRowHeight(80);

    grid.setOrientation(HXTableView::Horizontal);
    source.rows = { 5, 0, 3 };
    // Reloaded after each change of rows or orientation, so the sections checked are built from
    // the new values.
    grid.reloadData();
    ASSERT_EQ(grid.sections().size(), 3u);
    // Five rows, two to a column, need three columns; at 340 each they end at 1020, where the next
    // section starts.
    EXPECT_EQ(grid.sections()[0].columnCount, 3);
    EXPECT_EQ(grid.sections()[1].sectionOffset, 1020);
    EXPECT_EQ(grid.sections()[2].sectionOffset, 1020); // an empty section takes no width
    EXPECT_EQ(grid.headers()[1]->frame().x(), grid.headers()[2]->frame().x());
    // Row 2 of the last section opens its second column: 1020 + 340 = 1360, just below the header
    // of 30.
    EXPECT_EQ(grid.frameForCellWithIndexPath({ 2, 2 }), (UI::Rect { 1360, 30, 340, 80 }));
    EXPECT_EQ(grid.frameForCellWithIndexPath({ 0, 3 }), (UI::Rect { 340, 110, 340, 80 }));
    // The last section's three rows take two columns, so the width is 1020 + 680 = 1700; the
    // height is a header and two rows, 30 + 160 = 190.
    EXPECT_EQ(grid.contentSize(), (UI::Size { 1700, 190 }));

    grid.setOrientation(HXTableView::Vertical);
    source.rows = { 3, 0 };
    grid.reloadData();
    // A header and three rows: 30 + 3 * 80 = 270.
    EXPECT_EQ(grid.sections()[1].sectionOffset, 270);
    EXPECT_EQ(grid.sections()[0].columnCount, 0);
    // Upright, an empty section still takes its header's height: 270 + 30 = 300.
    EXPECT_EQ(grid.contentSize(), (UI::Size { 340, 300 }));
    EXPECT_EQ(grid.frameForCellWithIndexPath({ 0, 2 }), (UI::Rect { 0, 190, 340, 80 }));

    HXTableView plain({ 0, 0, 200, 200 });
    SilentSource silent;
    plain.setTableViewDelegate(&silent);
    plain.reloadData();
    EXPECT_EQ(plain.sections().size(), 1u);
    EXPECT_TRUE(plain.allCells().empty());
}

// Follows cells through scrolling: first which rows are asked for, then that a cell out of sight
// is found again for its old row, and last that a long scroll hands the same few cells round.
TEST_F(ControlsTest, GridGivesCellsOnlyToRowsInSightAndReusesThem)
{
    auto grid = std::make_shared<HXTableView>(UI::Rect { 10, 10, 340, 200 });
    root->addSubview(grid);
    GridSource source;
    // Twenty rows are far more than fit, so a grid that made a cell for each would show up in both
    // `asked` and `made`.
    source.rows = { 20 };
    grid->setTableViewDelegate(&source);
    grid->setRowWidth(340);
    grid->setSectionHeaderHeight(30);
    grid->reloadData();
    // Rows 0 and 1 are in sight (30..190), row 2 reaches into it (190..270); row 3 is the first past.
    EXPECT_EQ(source.asked, (std::vector<UI::IndexPath> { { 0, 0 }, { 0, 1 }, { 0, 2 }, { 0, 3 } }));
    EXPECT_TRUE(UI::Application::shared().window().frame().width() > 0);
    EXPECT_TRUE(Render::writePNG(*root, screenshotPath("toolkit-grid-vertical.png")));

    auto* first = grid->cellWithIndexPath({ 0, 0 });
    ASSERT_TRUE(first);
    source.asked.clear();
    // The view now covers 200 to 400, while row 0 ends at 110.
    grid->setContentOffset({ 0, 200 });
    // Row 0 went out of sight: its cell waits in the queue and still answers for its row.
    EXPECT_EQ(grid->cellWithIndexPath({ 0, 0 }), first);
    source.asked.clear();
    grid->setContentOffset({ 0, 0 });
    EXPECT_EQ(grid->cellWithIndexPath({ 0, 0 }), first);
    // Row 0 came back without a question to the source, so the cell still waiting for it was put
    // back as it was instead of being filled anew.
    EXPECT_TRUE(std::find(source.asked.begin(), source.asked.end(), UI::IndexPath { 0, 0 }) == source.asked.end());

    // Each cell stands in one place only, and no more cells exist than ever were in sight.
    // Scrolling on step by step hands cells that left sight to the rows that come into it.
    for (int y = 0; y <= 900; y += 40)
        grid->setContentOffset({ 0, double(y) });
    // insert() reports false for a cell already in the set, which catches one cell listed twice.
    // Looking each cell up by its own path then catches two cells that claim the same row.
    std::set<TableViewCell*> seen;
    for (auto const& cell : grid->allCells()) {
        EXPECT_TRUE(seen.insert(cell.get()).second);
        ASSERT_TRUE(cell->indexPath());
        EXPECT_EQ(grid->cellWithIndexPath(*cell->indexPath()), cell.get());
    }
    // The scroll ends at 880, where the view reaches 1080 and row 13 starts at 1070. Fourteen rows
    // have come by, yet six cells must have been enough.
    EXPECT_LE(source.made, 6);
}

// Scrolls sideways and checks at each stop that every row in sight has a cell of its own, in the
// right place. Both rows of a column come into sight at the same moment, so one cell could wrongly
// be given to both.
TEST_F(ControlsTest, HorizontalGridGivesEachRowOfANewColumnItsOwnCell)
{
    auto grid = std::make_shared<HXTableView>(UI::Rect { 0, 0, 500, 200 });
    root->addSubview(grid);
    GridSource source;
    source.rows = { 12 };
    grid->setTableViewDelegate(&source);
    grid->setOrientation(HXTableView::Horizontal);
    grid->setRowWidth(200);
    grid->setSectionHeaderHeight(20);
    grid->reloadData();
    // Twelve rows make six columns, 1200 wide. The stops land inside a column, on an edge (400)
    // and beyond 700, where the last column meets the right side of the view.
    for (int offset : { 150, 400, 700, 900 }) {
        grid->setContentOffset({ double(offset), 0 });
        for (int row = 0; row < 12; ++row) {
            // Rows out of sight are passed over, since they need not have a cell.
            UI::Rect frame = grid->frameForCellWithIndexPath({ 0, row });
            if (!grid->isVisibleCellWithFrame(frame))
                continue;
            auto* cell = grid->cellWithIndexPath({ 0, row });
            ASSERT_TRUE(cell) << "offset " << offset << " row " << row;
            // A reused cell must have moved to its new row's frame and taken on its path; either
            // one left from its former row fails here.
            EXPECT_EQ(cell->frame(), frame);
            EXPECT_EQ(cell->indexPath(), (UI::IndexPath { 0, row }));
        }
        if (offset == 400) {
            EXPECT_TRUE(Render::writePNG(*root, screenshotPath("toolkit-grid-horizontal.png")));
        }
    }
}

// With a header of 20 and rows of 80, the bottom row starts at 100, exactly where the view ends.
// Filling that stopped at the first row out of sight, row 1, would leave the columns after it
// empty.
TEST_F(ControlsTest, ShortHorizontalGridStillFillsItsLaterColumns)
{
    // Lower than a header and two rows: the bottom row of every column is out of sight.
    auto grid = std::make_shared<HXTableView>(UI::Rect { 0, 0, 700, 100 });
    root->addSubview(grid);
    GridSource source;
    // Four columns of 200; the last runs from 600 to 800 and is partly in sight in a view 700
    // wide.
    source.rows = { 8 };
    grid->setTableViewDelegate(&source);
    grid->setOrientation(HXTableView::Horizontal);
    grid->setRowWidth(200);
    grid->setSectionHeaderHeight(20);
    grid->reloadData();
    for (int row : { 0, 2, 4, 6 })
        EXPECT_TRUE(grid->cellWithIndexPath({ 0, row })) << row;
    EXPECT_FALSE(grid->cellWithIndexPath({ 0, 1 }));
}

// Supplies five-item titles, images and widths, and records the selections it is told of. The
// tests change `titles` and `widths` before setCount(), which builds the items from these answers.
class Segments final : public HXSegmentedViewDelegate {
public:
    std::string titleForItemAtIndex(HXSegmentedView&, int index) override
    {
        return titles.empty() ? "L" + std::to_string(index + 1) : titles[size_t(index)];
    }
    UI::ImageRef normalImageForItemAtIndex(HXSegmentedView&, int index) override
    {
        // The right-hand end is tied to index 4, so with fewer than five items the last one gets a
        // centre image.
        return UI::Image::imageNamed(index == 0 ? "segment_left_normal.png" : index == 4 ? "segment_right_normal.png" : "segment_center_normal.png");
    }
    UI::ImageRef selectedImageForItemAtIndex(HXSegmentedView&, int index) override
    {
        return UI::Image::imageNamed(index == 0 ? "segment_left_highlighted.png" : index == 4 ? "segment_right_highlighted.png" : "segment_center_highlighted.png");
    }
    std::optional<double> widthForItemAtIndex(HXSegmentedView&, int index) override
    {
        if (!widths)
            return std::nullopt;
        // Indexes 0 to 4 have a width here; together they come to 354.
        return std::vector<double> { 90, 94, 76, 48, 46 }[size_t(index)];
    }
    void didSelectItemAtIndex(HXSegmentedView&, int index) override { selected.push_back(index); }
    bool widths { true };
    std::vector<std::string> titles;
    std::vector<int> selected;
};

// Goes through one control's life in order: placing, selecting by code, disabling, tapping, and
// rebuilding with fewer items. Later steps rely on the selection the earlier ones leave.
TEST_F(ControlsTest, SegmentedViewPlacesItsItemsAndSelectsOne)
{
    Segments delegate;
    auto segments = std::make_shared<HXSegmentedView>(UI::Rect { 20, 40, 999, 999 });
    segments->setDelegate(&delegate);
    segments->setCount(5);
    // The origin is kept, but the width given is replaced by the sum of the items' widths and the
    // height becomes 0.
    EXPECT_EQ(segments->frame(), (UI::Rect { 20, 40, 354, 0 }));
    std::vector<double> xs;
    for (auto const& button : segments->itemButtons())
        xs.push_back(button->frame().x());
    // Each item starts where the one before it ends: 90, 90 + 94 = 184, 184 + 76 = 260, 260 + 48 =
    // 308.
    EXPECT_EQ(xs, (std::vector<double> { 0, 90, 184, 260, 308 }));
    EXPECT_EQ(segments->itemButtons()[0]->frame().height(), 32);
    // The buttons are 32 high while the control itself was left at 0, so it gets its height here,
    // before it is drawn and tapped.
    segments->setFrame({ 20, 40, 354, 32 });
    root->addSubview(segments);

    segments->selectItemAtIndex(2);
    EXPECT_EQ(segments->selectedIndex(), 2);
    auto& chosen = *segments->itemButtons()[2];
    auto selectedImage = UI::Image::imageNamed("segment_center_highlighted.png");
    EXPECT_EQ(chosen.backgroundImageForState(UI::Control::Normal), selectedImage);
    // The selected image also stands for the pressed state, so the chosen item does not change its
    // look under a finger.
    EXPECT_EQ(chosen.backgroundImageForState(UI::Control::Selected | UI::Control::Highlighted), selectedImage);

    // The item already chosen, one past the last, and one before the first: none of them moves the
    // selection.
    for (int index : { 2, 5, -1 }) {
        segments->selectItemAtIndex(index);
        EXPECT_EQ(segments->selectedIndex(), 2);
    }
    // The selected item refuses to be disabled, so the selection cannot rest on a disabled item.
    segments->disableItemAtIndex(2);
    EXPECT_TRUE(chosen.isEnabled());
    segments->disableItemAtIndex(3);
    // A disabled item cannot be chosen from code either.
    segments->selectItemAtIndex(3);
    EXPECT_EQ(segments->selectedIndex(), 2);
    EXPECT_EQ(segments->itemButtons()[3]->titleLabel().alpha(), 0.5);
    EXPECT_TRUE(Render::writePNG(*root, screenshotPath("toolkit-segmented.png")));

    // Taps: the selected item and a disabled one are ignored; another item is selected, then told.
    ASSERT_TRUE(driver.tap(&chosen));
    driver.tap(segments->itemButtons()[3].get());
    // Still empty after the selections made from code above, too: the delegate hears of taps, not
    // of selectItemAtIndex().
    EXPECT_TRUE(delegate.selected.empty());
    ASSERT_TRUE(driver.tap(segments->itemButtons()[0].get()));
    EXPECT_EQ(delegate.selected, std::vector<int> { 0 });
    EXPECT_EQ(segments->selectedIndex(), 0);
    // The item given up shows its own normal image again.
    EXPECT_EQ(chosen.backgroundImageForState(UI::Control::Normal), UI::Image::imageNamed("segment_center_normal.png"));
    EXPECT_FALSE(chosen.isSelected());

    segments->enableItemAtIndex(3);
    EXPECT_TRUE(segments->itemButtons()[3]->isEnabled());

    // Without widths from the delegate each item is as wide as its image; fewer items drop the last.
    delegate.widths = false;
    // Setting the count again makes the control ask for the widths anew.
    segments->setCount(3);
    EXPECT_EQ(segments->itemButtons().size(), 3u);
    // Three items are one left image and two centre ones, because the delegate keeps the right
    // image for index 4.
    double imagesWidth = UI::Image::imageNamed("segment_left_normal.png")->size().width
        + 2 * UI::Image::imageNamed("segment_center_normal.png")->size().width;
    EXPECT_EQ(segments->frame().width(), imagesWidth);
    // Item 0 was selected until now; a new count clears the selection, even though that index
    // still exists.
    EXPECT_EQ(segments->selectedIndex(), -1);
    for (auto const& button : segments->itemButtons())
        EXPECT_FALSE(button->isSelected());
}

// Lays out the same five widths with each language's titles and checks that nothing is cut, no
// title is smaller than 11 points and all share one size.
TEST_F(ControlsTest, SegmentedViewLendsLongerTitlesRoomFromShorterOnes)
{
    // The level control's widths suit the English titles; other languages' longer words take room the
    // shorter titles leave, at one readable size, and the control keeps its width.
    struct Case {
        char const* language;
        std::vector<std::string> titles;
    };
    Case const cases[] = {
        { "en", { "Beginner", "Intermediate", "Advanced", "Master", "All" } },
        { "de", { "Anfänger", "Mittelstufe", "Fortgeschritten", "Meister", "Alle" } },
        { "ru", { "Начальный", "Средний", "Продвинутый", "Мастер", "Все" } },
        { "it", { "Principiante", "Intermedio", "Avanzato", "Maestro", "Tutte" } },
        { "es", { "Principiante", "Intermedio", "Avanzado", "Maestro", "Todos" } },
        { "fr", { "Débutant", "Intermédiaire", "Avancé", "Maître", "Tous" } },
    };
    for (auto const& c : cases) {
        Segments delegate;
        delegate.titles = c.titles;
        auto segments = std::make_shared<HXSegmentedView>(UI::Rect { 10, 10, 0, 0 });
        segments->setDelegate(&delegate);
        segments->setCount(5);
        // Keeps the width setCount() worked out and adds the height it leaves at 0.
        segments->setFrame({ 10, 10, segments->frame().width(), 32 });
        root->addSubview(segments);
        // The titles' sizes are read below, so the layout that settles them has to run first.
        root->layoutIfNeeded();
        EXPECT_EQ(segments->frame().width(), 354) << c.language;
        // The first title's size is the measure for the others; a control that shrank just the
        // long titles would fail on them.
        double size = segments->itemButtons()[0]->titleLabel().effectiveFont().pointSize();
        for (auto const& button : segments->itemButtons()) {
            auto const& title = button->titleLabel();
            EXPECT_FALSE(title.isTextCut()) << c.language << " " << title.text();
            EXPECT_GE(title.effectiveFont().pointSize(), 11) << c.language << " " << title.text();
            EXPECT_EQ(title.effectiveFont().pointSize(), size) << c.language << ": one size for every title";
        }
        EXPECT_TRUE(Render::writePNG(*root, screenshotPath(std::string("toolkit-levels-") + c.language + ".png")));
        // Root would otherwise keep this control under the next language's at the same place, with
        // a delegate that ends with this turn of the loop.
        segments->removeFromSuperview();
    }
}

// Writes down each call with the field's text at that moment, so a test sees both the order of
// events and whether the text was trimmed before the owner was told.
class CellOwner final : public HXEditableValueTableViewCellDelegate {
public:
    void didBeginEditingInHXEditableValueTableViewCell(HXEditableValueTableViewCell& cell) override { events.push_back("begin " + cell.valueTextField().text()); }
    void didEndEditingInHXEditableValueTableViewCell(HXEditableValueTableViewCell& cell) override { events.push_back("end " + cell.valueTextField().text()); }
    std::vector<std::string> events;
};

TEST_F(ControlsTest, EditingTrimsOnlyZeroFractionsOfNumbers)
{
    // `editable` is the result with both flags on, `recommended` with both off. A lone "0" becomes
    // empty with the first and stays with the second, and "5'0" becomes "5" or stays; "0.0"
    // becomes empty in both.
    struct Case {
        char const* text;
        char const* editable;
        char const* recommended;
    };
    for (Case c : {
             Case { "0", "", "0" },
             Case { "0.0", "", "" },
             Case { "0.00", "", "" },
             Case { "70.00", "70", "70" },
             Case { "70.0", "70", "70" },
             Case { "70.05", "70.05", "70.05" },
             Case { "12.05", "12.05", "12.05" },
             Case { "5'0", "5", "5'0" },
             Case { "5'00", "5", "5'00" },
             Case { "5'10", "5'10", "5'10" },
             Case { "Anna.0", "Anna.0", "Anna.0" },
             Case { "x'00", "x'00", "x'00" },
             Case { "me@mail.00.com", "me@mail.00.com", "me@mail.00.com" },
             Case { "pass.0", "pass.0", "pass.0" },
         }) {
        // The expectations here do not stop the test, so a failing row still lets the others run.
        EXPECT_EQ(HXValueCellSupport::trimmedForEditing(c.text, true, true), c.editable) << c.text;
        EXPECT_EQ(HXValueCellSupport::trimmedForEditing(c.text, false, false), c.recommended) << c.text;
    }
    // The values are shown with the language's separator and trimmed after it too; a comma is only
    // a separator where the language writes it.
    struct LanguageCase {
        char const* language;
        char const* text;
        char const* editable;
        char const* recommended;
    };
    // "70.00" is trimmed in German as well, so the point counts beside the comma; in English
    // "70,00" stays whole.
    for (LanguageCase c : {
             LanguageCase { "de", "70,00", "70", "70" },
             LanguageCase { "de", "70,0", "70", "70" },
             LanguageCase { "de", "0,00", "", "" },
             LanguageCase { "ru", "0,0", "", "" },
             LanguageCase { "de", "70,05", "70,05", "70,05" },
             LanguageCase { "fr", "172,50", "172,50", "172,50" },
             LanguageCase { "de", "70.00", "70", "70" },
             LanguageCase { "de", "5'0", "5", "5'0" },
             LanguageCase { "de", "a,00", "a,00", "a,00" },
             LanguageCase { "en", "70,00", "70,00", "70,00" },
         }) {
        // Set before each row, because the separator is looked up from the preferred language and
        // not passed in.
        Foundation::Strings::setPreferredLanguages({ c.language });
        EXPECT_EQ(HXValueCellSupport::trimmedForEditing(c.text, true, true), c.editable) << c.language << " " << c.text;
        EXPECT_EQ(HXValueCellSupport::trimmedForEditing(c.text, false, false), c.recommended) << c.language << " " << c.text;
    }
    // The languages are shared by the whole process, so they are put back for the tests that
    // follow. The loop uses expectations that do not return early, which is why this line is
    // reached even after a failure.
    Foundation::Strings::setPreferredLanguages({});
}

// The replacement is taken or refused as a whole: "7a" fails for its "a" although "7" is allowed.
// An empty replacement, as when deleting, passes, and so does any text where there is no set.
TEST_F(ControlsTest, TypingFilterAcceptsOnlyTheAllowedCharacters)
{
    struct Case {
        std::optional<std::string> set;
        char const* replacement;
        bool accepted;
    };
    for (Case c : {
             Case { std::nullopt, "any thing", true },
             Case { std::string("0123456789"), "7", true },
             Case { std::string("0123456789"), "7a", false },
             Case { std::string("0123456789"), "", true },
             Case { std::string("0123456789.'"), "5'1", true },
             Case { std::string("äö"), "öä", true },
             Case { std::string("äö"), "ü", false },
         })
        EXPECT_EQ(HXValueCellSupport::acceptsReplacement(c.set, c.replacement), c.accepted) << c.replacement;
}

// Edits two cells through the driver. The first shows trimming, filtering and the commit on
// return; the second shows that a secret's text, though it looks like a number, is left as it is.
TEST_F(ControlsTest, EditableCellCommitsOnEndOfEditingAndKeepsSecretsWhole)
{
    CellOwner owner;
    auto weight = std::make_shared<HXEditableValueTableViewCell>(&owner, "weight");
    weight->setFrame({ 20, 20, 320, 44 });
    weight->textLabel().setText("Weight");
    weight->dimensionLabel().setText("kg");
    weight->valueTextField().setText("70.00");
    // The point is in the set because the test types one; "x" is not.
    weight->setValidCharacterSet(std::string("0123456789."));
    root->addSubview(weight);
    auto password = std::make_shared<HXEditableValueTableViewCell>(&owner, "password");
    password->setFrame({ 20, 70, 320, 44 });
    password->textLabel().setText("Password");
    password->valueTextField().setSecureTextEntry(true);
    password->valueTextField().setText("0.00");
    root->addSubview(password);
    root->layoutIfNeeded();
    EXPECT_TRUE(Render::writePNG(*root, screenshotPath("toolkit-value-cells.png")));

    ASSERT_TRUE(driver.tap(&weight->valueTextField()));
    // The owner already sees "70", so the trimming of "70.00" comes before it is told.
    EXPECT_EQ(owner.events, std::vector<std::string> { "begin 70" });
    // The two characters arrive as one replacement, so the "x" makes the filter refuse the "5"
    // along with it. The text stays "70", and ".5" then makes it "70.5".
    ASSERT_TRUE(driver.type("5x"));
    ASSERT_TRUE(driver.type(".5"));
    ASSERT_TRUE(driver.pressReturn());
    EXPECT_EQ(owner.events.back(), "end 70.5");

    // Leaves just the password's events to compare.
    owner.events.clear();
    ASSERT_TRUE(driver.tap(&password->valueTextField()));
    ASSERT_TRUE(driver.pressReturn());
    // Trimming would have emptied "0.00" and so changed the password by merely opening the field.
    EXPECT_EQ(owner.events, (std::vector<std::string> { "begin 0.00", "end 0.00" }));
}

// Recomputes the expected widths from the fonts' own measurements, so the test does not depend on
// one font's numbers. It covers rest, editing, a secret value and a fixed caption width in turn.
TEST_F(ControlsTest, EditableCellSizesCaptionAndValue)
{
    auto cell = std::make_shared<HXEditableValueTableViewCell>(nullptr, "id");
    cell->setFrame({ 0, 0, 300, 44 });
    root->addSubview(cell);
    cell->layoutIfNeeded();
    double W = std::trunc(cell->contentView().bounds().width());
    // The caption and the field share what is left of the content after 15. The half is a whole
    // number: a content width of 300 would leave 285 and a half of 142.
    double A = W - 15, half = double(int(A) / 2);
    // A long caption beside a short value takes more than half at rest, half while editing.
    std::string caption = "Daily practice time";
    cell->textLabel().setText(caption);
    cell->valueTextField().setText("5");
    double c = cell->textLabel().font().sizeOfText(caption).width;
    // Were the caption no wider than half, the two modes compared below could give the same width
    // and the test would show nothing.
    ASSERT_GT(c, half);
    cell->adjustSizes(true);
    double v5 = cell->valueTextField().font().sizeOfText("5").width;
    // The caption takes the width it needs, but stops where the value would lose the room for its
    // own text.
    double atRest = std::min(std::trunc(c), std::trunc(A - v5));
    EXPECT_GT(atRest, half);
    EXPECT_EQ(cell->textLabel().frame().width(), atRest);
    EXPECT_EQ(cell->valueTextField().frame().x(), atRest + 10);
    // The two widths add up to the shared room; the gap of 10 lies outside them.
    EXPECT_EQ(cell->valueTextField().frame().width(), A - atRest);
    cell->adjustSizes(false);
    EXPECT_EQ(cell->textLabel().frame().width(), half);

    // A secret is measured as that many "w" characters.
    cell->valueTextField().setSecureTextEntry(true);
    cell->valueTextField().setText("abcdef");
    cell->textLabel().setText(std::string(60, 'W'));
    double v = cell->valueTextField().font().sizeOfText("wwwwww").width;
    cell->adjustSizes(true);
    double cw = cell->textLabel().font().sizeOfText(std::string(60, 'W')).width;
    // When neither the caption nor the value fits in half, they split the room evenly; otherwise
    // the rule used at rest applies.
    double expected = (cw > half && v > half) ? half : std::min(std::trunc(cw), std::trunc(A - v));
    EXPECT_EQ(cell->textLabel().frame().width(), expected);
    // Room for as many "w" as the secret has characters shows a dot for each, the first one too.
    auto& secret = cell->valueTextField();
    secret.setText("abcdefgh");
    secret.setFrame({ secret.frame().x(), 0, secret.font().sizeOfText("wwwwwwww").width, 44 });
    // The caret moves on after the first character, so that character takes up width on screen.
    EXPECT_GT(secret.caretRectAt(1).x(), secret.caretRectAt(0).x());

    // A fixed caption width switches the automatic sizing off, and the layout below then places
    // the field by fixed measures instead.
    cell->setLabelWidth(90);
    EXPECT_FALSE(cell->autoSizes());
    cell->layoutIfNeeded();
    EXPECT_EQ(cell->textLabel().frame().width(), 90);
    // The gap is 15 here, against 10 with automatic sizing.
    EXPECT_EQ(cell->valueTextField().frame().x(), cell->textLabel().frame().maxX() + 15);
    EXPECT_EQ(cell->valueTextField().frame().width(), 280);
    EXPECT_EQ(cell->valueTextField().frame().height(), 31);
}

TEST_F(ControlsTest, ReadOnlyCellAccessoryDoesNothing)
{
    auto cell = std::make_shared<HXValueTableViewCell>("gender");
    cell->setFrame({ 20, 140, 320, 44 });
    cell->textLabel().setText("Gender");
    cell->detailTextLabel()->setText("Female");
    cell->setValueWidth(150);
    root->addSubview(cell);
    root->layoutIfNeeded();
    auto* accessory = dynamic_cast<UI::Button*>(cell->accessoryView().get());
    // Guards the lines below: the cast gives null if the accessory is missing or is not a button.
    ASSERT_TRUE(accessory);
    EXPECT_EQ(accessory->frame().size, (UI::Size { 29, 29 }));
    EXPECT_TRUE(driver.tap(accessory));
    EXPECT_EQ(cell->textLabel().frame().y(), 4);
    EXPECT_EQ(cell->textLabel().frame().width(), 60);
    EXPECT_EQ(cell->detailTextLabel()->frame().x(), cell->textLabel().frame().maxX() + 5);

    // Calls the editing callback directly, with no owner and no window. A recommended value of "0"
    // has to survive it, where the plain editable cell's trimming would empty the field.
    HXEditableRecommendedValueTableViewCell recommended(nullptr, "food");
    recommended.valueTextField().setText("0");
    recommended.textFieldDidBeginEditing(recommended.valueTextField());
    EXPECT_EQ(recommended.valueTextField().text(), "0");
}

// The badge keeps its frame while the number fits and widens once it does not, with its centre and
// height unchanged.
TEST_F(ControlsTest, BadgeGrowsAroundItsCentre)
{
    auto badge = std::make_shared<HXBadgeView>();
    badge->badgeImageView()->setImage(UI::Image::imageNamed("main_badge_ipad.png"));
    badge->valueLabel()->setFont(UI::Font::boldSystemFont(14));
    badge->valueLabel()->setTextColor(UI::Color::white());
    badge->setFrame({ 100, 100, 30, 30 });
    root->addSubview(badge);

    badge->setValue(7);
    EXPECT_EQ(badge->frame(), (UI::Rect { 100, 100, 30, 30 }));
    EXPECT_EQ(badge->valueLabel()->text(), "7");
    EXPECT_TRUE(Render::writePNG(*root, screenshotPath("toolkit-badge.png")));

    // A negative value is shown with its sign.
    badge->setValue(-3);
    EXPECT_EQ(badge->valueLabel()->text(), "-3");

    badge->setValue(1234567);
    double width = badge->valueLabel()->font().sizeOfText("1234567").width;
    // Makes sure the number really is wider than the badge, or the growth below would not be
    // tested.
    ASSERT_GT(width, 30);
    EXPECT_DOUBLE_EQ(badge->frame().width(), width);
    // The centre stays at 100 + 30 / 2 = 115, so the badge grows equally to both sides: at a width
    // of 60 it would start at 85.
    EXPECT_DOUBLE_EQ(badge->center().x, 115);
    EXPECT_EQ(badge->frame().height(), 30);
}

}
