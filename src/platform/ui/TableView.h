/*
 * Declares a scrolling table together with the two interfaces it calls: a data source that
 * supplies counts, cells and edits, and a delegate that adjusts heights, views and selection. The
 * table first asks for counts and heights of all rows, then for cells of the visible ones, so the
 * two answers have to agree at any time. Edits go the other way: a gesture reaches the data
 * source, which changes its data and then calls back to update the table. Everything except the
 * row count and the cells has a default.
 */
#pragma once

#include "IndexPath.h"
#include "ScrollView.h"
#include "SystemWords.h"
#include "TableViewCell.h"

#include <map>
#include <optional>

namespace UI {

class TableView;

class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfSectionsInTableView(TableView&) { return 1; }
    // Called for every section during layout, whether it is in sight or not; a negative number
    // counts as zero.
    virtual int numberOfRowsInSection(TableView&, int section) = 0;
    // Called when a row comes into sight. Try dequeueReusableCellWithIdentifier first and make a
    // cell if it gives null. A null result leaves the row blank, and it is asked for again on the
    // next layout pass.
    virtual std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView&, IndexPath indexPath) = 0;
    virtual std::string titleForHeaderInSection(TableView&, int) { return {}; }
    virtual std::string titleForFooterInSection(TableView&, int) { return {}; }
    virtual bool canEditRowAtIndexPath(TableView&, IndexPath) { return true; }
    // Rows can be moved only where the source agrees and handles the move.
    virtual bool canMoveRowAtIndexPath(TableView&, IndexPath) { return false; }
    // Receives Insert when the insert control is tapped and Delete after the confirmation. The
    // source changes its data and then tells the table.
    virtual void commitEditingStyle(TableView&, TableViewCellEditingStyle, IndexPath) { }
    virtual void moveRowAtIndexPath(TableView&, IndexPath /*from*/, IndexPath /*to*/) { }
};

class TableViewDelegate : public ScrollViewDelegate {
public:
    // A negative height means the table's own (rowHeight, or the header and footer defaults).
    virtual double heightForRowAtIndexPath(TableView&, IndexPath) { return -1; }
    // Zero is a real height and hides the header; just a negative value falls back to the
    // defaults.
    virtual double heightForHeaderInSection(TableView&, int) { return -1; }
    virtual double heightForFooterInSection(TableView&, int) { return -1; }
    // A view given here replaces the title and spans the table's full width, even in a grouped
    // table.
    virtual std::shared_ptr<View> viewForHeaderInSection(TableView&, int) { return nullptr; }
    virtual std::shared_ptr<View> viewForFooterInSection(TableView&, int) { return nullptr; }
    // Runs once the cell is in the table with its state and frame set, each time a cell is fetched
    // for a row.
    virtual void willDisplayCell(TableView&, TableViewCell&, IndexPath) { }
    // May choose another row, or none (nullopt) to refuse the selection.
    virtual std::optional<IndexPath> willSelectRowAtIndexPath(TableView&, IndexPath indexPath) { return indexPath; }
    virtual void didSelectRowAtIndexPath(TableView&, IndexPath) { }
    // nullopt keeps the old row from being deselected, and then didDeselectRowAtIndexPath is not
    // sent.
    virtual std::optional<IndexPath> willDeselectRowAtIndexPath(TableView&, IndexPath indexPath) { return indexPath; }
    virtual void didDeselectRowAtIndexPath(TableView&, IndexPath) { }
    virtual void accessoryButtonTappedForRowWithIndexPath(TableView&, IndexPath) { }
    virtual TableViewCellEditingStyle editingStyleForRowAtIndexPath(TableView&, IndexPath) { return TableViewCellEditingStyle::Delete; }
    virtual std::string titleForDeleteConfirmationButtonForRowAtIndexPath(TableView&, IndexPath) { return SystemWords::text("Delete"); }
    // May send the row somewhere other than where it was dropped; returning the starting path
    // cancels the move.
    virtual IndexPath targetIndexPathForMoveFromRowAtIndexPath(TableView&, IndexPath /*from*/, IndexPath proposed) { return proposed; }
};

// Sections of rows from a data source, with reusable cells made only for the rows in sight,
// selection by tap, and an editing mode with delete, insert and move.
class TableView : public ScrollView {
public:
    enum class Style { Plain, Grouped };
    enum class ScrollPosition { None, Top, Middle, Bottom };
    enum class RowAnimation { Fade, Right, Left, Top, Bottom, None, Middle, Automatic };
    enum class SeparatorStyle { None, SingleLine, SingleLineEtched };

    explicit TableView(Rect frame = {}, Style style = Style::Plain);
    std::string className() const override { return "TableView"; }

    Style style() const { return m_style; }
    TableViewDataSource* dataSource() const { return m_dataSource; }
    // The table does not own its data source or its delegate.
    void setDataSource(TableViewDataSource* dataSource);
    TableViewDelegate* tableDelegate() const { return m_tableDelegate; }
    void setDelegate(TableViewDelegate* delegate);

    double rowHeight() const { return m_rowHeight; }
    void setRowHeight(double height);
    double sectionHeaderHeight() const { return m_sectionHeaderHeight; }
    void setSectionHeaderHeight(double height);
    double sectionFooterHeight() const { return m_sectionFooterHeight; }
    void setSectionFooterHeight(double height);
    SeparatorStyle separatorStyle() const { return m_separatorStyle; }
    void setSeparatorStyle(SeparatorStyle style);
    Color const& separatorColor() const { return m_separatorColor; }
    void setSeparatorColor(Color color);
    std::shared_ptr<View> const& tableHeaderView() const { return m_tableHeaderView; }
    void setTableHeaderView(std::shared_ptr<View> view);
    std::shared_ptr<View> const& tableFooterView() const { return m_tableFooterView; }
    void setTableFooterView(std::shared_ptr<View> view);
    std::shared_ptr<View> const& backgroundView() const { return m_backgroundView; }
    void setBackgroundView(std::shared_ptr<View> view);
    bool allowsSelection() const { return m_allowsSelection; }
    // This switch and the one for editing apply to userSelectRow; selectRowAtIndexPath ignores
    // both.
    void setAllowsSelection(bool value) { m_allowsSelection = value; }
    bool allowsSelectionDuringEditing() const { return m_allowsSelectionDuringEditing; }
    void setAllowsSelectionDuringEditing(bool value) { m_allowsSelectionDuringEditing = value; }

    bool isEditing() const { return m_editing; }
    void setEditing(bool editing, bool animated = false);

    void reloadData();
    // Replaces just the listed cells and keeps the selection, whereas reloadData drops both cells
    // and selection.
    void reloadRowsAtIndexPaths(std::vector<IndexPath> const& paths, RowAnimation animation = RowAnimation::Automatic);
    void reloadSections(std::vector<int> const& sections, RowAnimation animation = RowAnimation::Automatic);
    // Change the data before calling this or the three methods after it: the table compares
    // nothing and reads the source again.
    void insertRowsAtIndexPaths(std::vector<IndexPath> const& paths, RowAnimation animation = RowAnimation::Automatic);
    void deleteRowsAtIndexPaths(std::vector<IndexPath> const& paths, RowAnimation animation = RowAnimation::Automatic);
    void insertSections(std::vector<int> const& sections, RowAnimation animation = RowAnimation::Automatic);
    void deleteSections(std::vector<int> const& sections, RowAnimation animation = RowAnimation::Automatic);
    // Pairs may be nested; the outermost endUpdates reloads the table.
    void beginUpdates();
    void endUpdates();

    int numberOfSections() const;
    int numberOfRowsInSection(int section) const;
    Rect rectForRowAtIndexPath(IndexPath indexPath) const;
    Rect rectForHeaderInSection(int section) const;
    Rect rectForSection(int section) const;
    std::optional<IndexPath> indexPathForRowAtPoint(Point point) const;
    std::optional<IndexPath> indexPathForCell(TableViewCell const* cell) const;
    // The table keeps ownership, and the cell may be given to another row after the next scroll or
    // reload, so don't hold on to the pointer.
    TableViewCell* cellForRowAtIndexPath(IndexPath indexPath) const;
    std::vector<TableViewCell*> visibleCells() const;
    std::vector<IndexPath> indexPathsForVisibleRows() const;
    std::shared_ptr<TableViewCell> dequeueReusableCellWithIdentifier(std::string const& identifier);

    std::optional<IndexPath> indexPathForSelectedRow() const { return m_selected; }
    // Does not call the delegate. With ScrollPosition::None the table stays where it is.
    void selectRowAtIndexPath(std::optional<IndexPath> indexPath, bool animated, ScrollPosition position);
    void deselectRowAtIndexPath(IndexPath indexPath, bool animated);
    void scrollToRowAtIndexPath(IndexPath indexPath, ScrollPosition position, bool animated);

    // What a person's gestures do, also used by the cells' controls and by tests.
    void userSelectRow(IndexPath indexPath);
    void userTapAccessory(IndexPath indexPath);
    // The editing control of a row: a delete row shows its confirmation button, an insert row commits.
    void userTapEditingControl(IndexPath indexPath);
    void userConfirmDelete(IndexPath indexPath);
    // A drag of the reorder control from one row to another.
    bool userMoveRow(IndexPath from, IndexPath to);

    void layoutSubviews() override;
    void draw(Painter& painter, Rect const& dirty) override;
    void touchesEnded(Touch const& touch) override;

protected:
    void didScroll() override;
    void boundsSizeDidChange(Size oldSize) override;

private:
    // The measured result for one section, in content coordinates. footerY is where the last row
    // ends, and the next section's headerY is footerY plus footerHeight.
    struct Section {
        int rows { 0 };
        double headerY { 0 };
        double headerHeight { 0 };
        double footerY { 0 };
        double footerHeight { 0 };
        // Parallel to rowHeight, with one entry per row; draw and the row lookups index both by
        // row number.
        std::vector<double> rowY;
        std::vector<double> rowHeight;
        std::string headerTitle;
        std::string footerTitle;
        std::shared_ptr<View> headerView;
        std::shared_ptr<View> footerView;
    };
    // Goes before any use of m_sections in a geometry query, because the vector may be out of date
    // while m_layoutValid is false.
    void ensureLayout() const;
    void reloadDataKeepingSelection();
    void recycleAllKeepingState();
    void computeLayout();
    void recycleAll();
    void configure(TableViewCell& cell, IndexPath indexPath);
    double cellInset() const;
    std::shared_ptr<View> makeSectionLabel(std::string const& title, bool header) const;

    Style m_style;
    TableViewDataSource* m_dataSource { nullptr };
    TableViewDelegate* m_tableDelegate { nullptr };
    double m_rowHeight { 44 };
    // The constructor lowers this and the footer height to 10 for grouped tables. Plain sections
    // without a title or view ignore them and take no room.
    double m_sectionHeaderHeight { 22 };
    double m_sectionFooterHeight { 22 };
    SeparatorStyle m_separatorStyle { SeparatorStyle::SingleLine };
    Color m_separatorColor { Color::white(0.88) };
    std::shared_ptr<View> m_tableHeaderView;
    std::shared_ptr<View> m_tableFooterView;
    std::shared_ptr<View> m_backgroundView;
    bool m_allowsSelection { true };
    bool m_allowsSelectionDuringEditing { false };
    bool m_editing { false };
    // Cleared by whatever can move a row, and set at the end of computeLayout.
    bool m_layoutValid { false };
    int m_updateDepth { 0 };
    std::vector<Section> m_sections;
    // Holds the cells now in the table, keyed by row. A path must leave this map for its cell to
    // be asked for again.
    std::map<IndexPath, std::shared_ptr<TableViewCell>> m_visible;
    // Waiting cells by reuse identifier. A cell is taken out of m_visible when it goes in here, so
    // it is never offered while it still shows a row.
    std::map<std::string, std::vector<std::shared_ptr<TableViewCell>>> m_reusePool;
    // Kept here and not in the cell, which may belong to another row by the time the selected one
    // scrolls back.
    std::optional<IndexPath> m_selected;
    // One row at a time can show its delete button; opening another closes this one.
    std::optional<IndexPath> m_deleteConfirmation;
};

}
