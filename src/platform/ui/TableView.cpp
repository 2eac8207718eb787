/*
 * Turns a data source's sections and rows into stacked rectangles, and keeps cells alive just for
 * the rows that cross the visible bounds. computeLayout asks for counts, titles, views and heights
 * and records absolute y positions; layoutSubviews then compares these with the bounds, recycles
 * cells that left and asks for those that came in. Changes to the geometry clear m_layoutValid,
 * and the next layout pass or geometry query rebuilds it through ensureLayout. Selection and the
 * open delete confirmation are stored as index paths, so they outlast the cells that show them.
 * Callers change their own data first and then tell the table, because it rereads the source.
 */
#include "TableView.h"

#include "Painter.h"
#include "SystemWords.h"

#include <cmath>

namespace UI {

TableView::TableView(Rect frame, Style style)
    : ScrollView(frame)
    , m_style(style)
{
    // The 10 point gaps keep untitled grouped sections apart; a plain table keeps the header's
    // defaults of 22, which matter there just as the least height of a delegate's header or footer
    // view.
    setBackgroundColor(style == Style::Grouped ? Color::rgb255(197, 204, 212) : Color::white());
    if (style == Style::Grouped) {
        m_sectionHeaderHeight = 10;
        m_sectionFooterHeight = 10;
    }
}

// The pointer is kept without ownership, so the source has to outlive the table or be replaced by
// null first. Cells already on screen stay until a layout pass finds their row gone, so call
// reloadData when the new source has different content.
void TableView::setDataSource(TableViewDataSource* dataSource)
{
    m_dataSource = dataSource;
    m_layoutValid = false;
    setNeedsLayout();
}

void TableView::setDelegate(TableViewDelegate* delegate)
{
    // The same object is stored twice: here with its table type for the row callbacks, and in
    // ScrollView for the scrolling ones. Both must change together, or one half would go on
    // calling the old delegate.
    m_tableDelegate = delegate;
    ScrollView::setDelegate(delegate);
    m_layoutValid = false;
    setNeedsLayout();
}

// Used for rows whose delegate gives a negative height, or when there is no delegate. Every later
// row moves with it, so the whole layout is invalidated.
void TableView::setRowHeight(double height)
{
    m_rowHeight = height;
    m_layoutValid = false;
    setNeedsLayout();
}

void TableView::setSectionHeaderHeight(double height)
{
    m_sectionHeaderHeight = height;
    m_layoutValid = false;
    setNeedsLayout();
}

void TableView::setSectionFooterHeight(double height)
{
    m_sectionFooterHeight = height;
    m_layoutValid = false;
    setNeedsLayout();
}

void TableView::setSeparatorStyle(SeparatorStyle style)
{
    m_separatorStyle = style;
    setNeedsDisplay();
}

void TableView::setSeparatorColor(Color color)
{
    m_separatorColor = std::move(color);
    setNeedsDisplay();
}

// The view's own frame height decides how much room it takes; computeLayout replaces its position
// and width. After changing that height, set the view again so that the rows below it move.
void TableView::setTableHeaderView(std::shared_ptr<View> view)
{
    if (m_tableHeaderView)
        m_tableHeaderView->removeFromSuperview();
    m_tableHeaderView = std::move(view);
    if (m_tableHeaderView)
        addSubview(m_tableHeaderView);
    m_layoutValid = false;
    setNeedsLayout();
}

void TableView::setTableFooterView(std::shared_ptr<View> view)
{
    if (m_tableFooterView)
        m_tableFooterView->removeFromSuperview();
    m_tableFooterView = std::move(view);
    if (m_tableFooterView)
        addSubview(m_tableFooterView);
    m_layoutValid = false;
    setNeedsLayout();
}

void TableView::setBackgroundView(std::shared_ptr<View> view)
{
    if (m_backgroundView)
        m_backgroundView->removeFromSuperview();
    m_backgroundView = std::move(view);
    // Index 0 puts it behind everything else. It takes no room in the content, so the row
    // positions stay valid and a layout pass to size it is enough.
    if (m_backgroundView)
        insertSubview(m_backgroundView, 0);
    setNeedsLayout();
}

void TableView::setEditing(bool editing, bool animated)
{
    // m_editing has to change before the loop, because configure reads it to pick the editing
    // style of each visible cell. Rows that scroll in later get the same state from
    // layoutSubviews.
    m_editing = editing;
    m_deleteConfirmation.reset();
    for (auto& [ip, cell] : m_visible) {
        configure(*cell, ip);
        cell->setEditing(editing, animated);
    }
    setNeedsLayout();
}

// Side margin of grouped rows: a 320 wide table gives 10 and rows 300 wide, a 768 wide one gives
// 45 and rows 678 wide. Section title labels and the frame drawn behind the rows use the same
// value, which keeps them in line.
double TableView::cellInset() const
{
    if (m_style != Style::Grouped)
        return 0;
    return bounds().width() >= 400 ? 45 : 10;
}

// Builds the label for a title the delegate has no view for. Plain tables get a translucent bar
// with white text whether it is a header or a footer; grouped tables get clear labels, where a
// header is bold and left aligned and a footer smaller and centred.
std::shared_ptr<View> TableView::makeSectionLabel(std::string const& title, bool header) const
{
    auto label = std::make_shared<Label>();
    label->setText(title);
    if (m_style == Style::Grouped) {
        label->setBackgroundColor(Color::clear());
        label->setFont(header ? Font::boldSystemFont(17) : Font::systemFont(15));
        label->setTextColor(Color::rgb255(76, 86, 108));
        label->setShadow(Color::white(), { 0, 1 });
        label->setTextAlignment(header ? TextAlignment::Left : TextAlignment::Center);
        label->setNumberOfLines(0);
    } else {
        label->setBackgroundColor(Color::rgb255(160, 170, 182, 0.9));
        label->setFont(Font::boldSystemFont(18));
        label->setTextColor(Color::white());
        label->setShadow(Color::white(0, 0.4), { 0, 1 });
    }
    return label;
}

// Walks down the content with one running y. In a grouped table with no titles, delegate or table
// header, a section of three 44 point rows has its header at 0, rows at 10, 54 and 98 and its
// footer at 142, and the next section starts at 152. All section views are asked for again on each
// run.
void TableView::computeLayout()
{
    // The old section views must leave the view tree before m_sections drops them, since the loop
    // below adds new ones and the old labels would otherwise stay on screen.
    for (auto& s : m_sections) {
        if (s.headerView)
            s.headerView->removeFromSuperview();
        if (s.footerView)
            s.footerView->removeFromSuperview();
    }
    m_sections.clear();
    double y = 0;
    double width = bounds().width();
    if (m_tableHeaderView) {
        m_tableHeaderView->setFrame({ 0, 0, width, m_tableHeaderView->frame().height() });
        y += m_tableHeaderView->frame().height();
    }
    // Negative counts are treated as zero, and without a data source the table has no sections,
    // just its own header and footer views.
    int count = m_dataSource ? std::max(0, m_dataSource->numberOfSectionsInTableView(*this)) : 0;
    bool grouped = m_style == Style::Grouped;
    for (int s = 0; s < count; ++s) {
        Section section;
        section.rows = std::max(0, m_dataSource->numberOfRowsInSection(*this, s));
        section.headerTitle = m_dataSource->titleForHeaderInSection(*this, s);
        section.footerTitle = m_dataSource->titleForFooterInSection(*this, s);
        section.headerView = m_tableDelegate ? m_tableDelegate->viewForHeaderInSection(*this, s) : nullptr;
        section.footerView = m_tableDelegate ? m_tableDelegate->viewForFooterInSection(*this, s) : nullptr;
        // Remembered before a title label can fill headerView or footerView below; afterwards a
        // label could not be told from a delegate's view, and it would lose its grouped inset.
        bool customHeader = section.headerView != nullptr;
        bool customFooter = section.footerView != nullptr;
        // A delegate's height of zero or more wins, so 0 collapses the header. Otherwise a custom
        // view gets its own height but no less than the default: with a default of 22, a view 30
        // high gets 30 and one 15 high gets 22. A title gets a fixed height, and an untitled plain
        // section gets none.
        double hh = m_tableDelegate ? m_tableDelegate->heightForHeaderInSection(*this, s) : -1;
        if (hh < 0) {
            if (section.headerView)
                hh = std::max(section.headerView->frame().height(), m_sectionHeaderHeight);
            else if (!section.headerTitle.empty())
                hh = grouped ? 46 : 23;
            else
                hh = grouped ? m_sectionHeaderHeight : 0;
        }
        // The delegate's view takes precedence over the title. The label is made after the height
        // is settled, so its empty frame plays no part in that choice.
        if (!section.headerView && !section.headerTitle.empty())
            section.headerView = makeSectionLabel(section.headerTitle, true);
        double fh = m_tableDelegate ? m_tableDelegate->heightForFooterInSection(*this, s) : -1;
        if (fh < 0) {
            if (section.footerView)
                fh = std::max(section.footerView->frame().height(), m_sectionFooterHeight);
            else if (!section.footerTitle.empty())
                fh = grouped ? 40 : 23;
            else
                fh = grouped ? m_sectionFooterHeight : 0;
        }
        if (!section.footerView && !section.footerTitle.empty())
            section.footerView = makeSectionLabel(section.footerTitle, false);
        section.headerY = y;
        section.headerHeight = hh;
        y += hh;
        for (int r = 0; r < section.rows; ++r) {
            double h = m_tableDelegate ? m_tableDelegate->heightForRowAtIndexPath(*this, { s, r }) : -1;
            if (h < 0)
                h = m_rowHeight;
            // One entry is pushed to both vectors for each row, so their size equals section.rows
            // and a checked row number can index either.
            section.rowY.push_back(y);
            section.rowHeight.push_back(h);
            y += h;
        }
        section.footerY = y;
        section.footerHeight = fh;
        y += fh;
        // Only the table's own title labels line up with the grouped rows; a delegate's view spans
        // the table's width and places its content itself.
        double headerInset = grouped && !customHeader ? cellInset() : 0;
        double footerInset = grouped && !customFooter ? cellInset() : 0;
        if (section.headerView) {
            section.headerView->setFrame({ headerInset, section.headerY, width - 2 * headerInset, hh });
            addSubview(section.headerView);
        }
        if (section.footerView) {
            section.footerView->setFrame({ footerInset, section.footerY, width - 2 * footerInset, fh });
            addSubview(section.footerView);
        }
        m_sections.push_back(std::move(section));
    }
    if (m_tableFooterView) {
        m_tableFooterView->setFrame({ 0, y, width, m_tableFooterView->frame().height() });
        y += m_tableFooterView->frame().height();
    }
    setContentSize({ width, y });
    // Becomes true at the end, so a delegate or data source that asks for row geometry from the
    // callbacks above would start another computeLayout.
    m_layoutValid = true;
}

// Lets const queries build the layout when they need it. Several setters in a row therefore cost
// one rebuild, at the first query or layout pass after them.
void TableView::ensureLayout() const
{
    if (!m_layoutValid)
        const_cast<TableView*>(this)->computeLayout();
}

// Empties the screen into the reuse pool. Cells without a reuse identifier cannot be found again,
// so the table lets go of them here.
void TableView::recycleAll()
{
    for (auto& [ip, cell] : m_visible) {
        cell->removeFromSuperview();
        if (!cell->reuseIdentifier().empty())
            m_reusePool[cell->reuseIdentifier()].push_back(cell);
    }
    m_visible.clear();
}

// Forgets the selection and the open delete confirmation as well as the cells, since their index
// paths may mean other rows in the new data. Between beginUpdates and endUpdates it leaves the
// layout marked invalid instead of computing it at once.
void TableView::reloadData()
{
    recycleAll();
    m_selected.reset();
    m_deleteConfirmation.reset();
    m_layoutValid = false;
    // The new content size brings the offset back inside it.
    if (m_updateDepth == 0)
        computeLayout();
    setNeedsLayout();
}

// Just the visible rows have cells to replace. Taking them out of m_visible makes the next
// layoutSubviews ask the data source again, and the selection stays because m_selected is not
// touched. Heights are asked for again too.
void TableView::reloadRowsAtIndexPaths(std::vector<IndexPath> const& paths, RowAnimation)
{
    for (auto const& ip : paths) {
        auto it = m_visible.find(ip);
        if (it == m_visible.end())
            continue;
        // This copy keeps the cell alive through the erase below, even when it has no identifier
        // and does not enter the pool.
        auto cell = it->second;
        cell->removeFromSuperview();
        if (!cell->reuseIdentifier().empty())
            m_reusePool[cell->reuseIdentifier()].push_back(cell);
        m_visible.erase(it);
    }
    m_layoutValid = false;
    setNeedsLayout();
}

// The listed sections and the animation are not used: the whole table is read again, as it is for
// inserting and deleting below.
void TableView::reloadSections(std::vector<int> const&, RowAnimation) { reloadDataKeepingSelection(); }

void TableView::reloadDataKeepingSelection()
{
    // reloadData clears m_selected, so it is copied first. It comes back as the same section and
    // row number, provided the new data still has that row; with row 4 selected and four rows
    // left, the selection is dropped.
    auto selected = m_selected;
    reloadData();
    if (selected && selected->section < numberOfSections() && selected->row < numberOfRowsInSection(selected->section))
        m_selected = selected;
}

void TableView::insertRowsAtIndexPaths(std::vector<IndexPath> const&, RowAnimation) { reloadDataKeepingSelection(); }
void TableView::deleteRowsAtIndexPaths(std::vector<IndexPath> const&, RowAnimation) { reloadDataKeepingSelection(); }
void TableView::insertSections(std::vector<int> const&, RowAnimation) { reloadDataKeepingSelection(); }
void TableView::deleteSections(std::vector<int> const&, RowAnimation) { reloadDataKeepingSelection(); }

void TableView::beginUpdates() { ++m_updateDepth; }

void TableView::endUpdates()
{
    // Nested pairs reload once, at the outermost end: after two begins the first end lowers the
    // depth to 1 and the second reloads. An end without a begin does nothing, so the depth cannot
    // go below zero.
    if (m_updateDepth > 0 && --m_updateDepth == 0)
        reloadDataKeepingSelection();
}

int TableView::numberOfSections() const
{
    ensureLayout();
    return int(m_sections.size());
}

int TableView::numberOfRowsInSection(int section) const
{
    ensureLayout();
    if (section < 0 || section >= int(m_sections.size()))
        return 0;
    return m_sections[size_t(section)].rows;
}

// The rectangle is in content coordinates, and a path outside the data gives an empty one.
// layoutSubviews relies on that to drop cells of rows that no longer exist.
Rect TableView::rectForRowAtIndexPath(IndexPath ip) const
{
    ensureLayout();
    if (ip.section < 0 || ip.section >= int(m_sections.size()))
        return {};
    auto const& s = m_sections[size_t(ip.section)];
    if (ip.row < 0 || ip.row >= s.rows)
        return {};
    double inset = cellInset();
    return { inset, s.rowY[size_t(ip.row)], bounds().width() - 2 * inset, s.rowHeight[size_t(ip.row)] };
}

Rect TableView::rectForHeaderInSection(int section) const
{
    ensureLayout();
    if (section < 0 || section >= int(m_sections.size()))
        return {};
    auto const& s = m_sections[size_t(section)];
    return { 0, s.headerY, bounds().width(), s.headerHeight };
}

Rect TableView::rectForSection(int section) const
{
    ensureLayout();
    if (section < 0 || section >= int(m_sections.size()))
        return {};
    auto const& s = m_sections[size_t(section)];
    return { 0, s.headerY, bounds().width(), s.footerY + s.footerHeight - s.headerY };
}

// Looks at y alone, so the margins beside grouped rows count as part of the row. Top edges belong
// to a row and bottom edges to the next: with 44 point rows from 10, y 54 is row 1. Headers,
// footers and gaps give nullopt.
std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point p) const
{
    ensureLayout();
    for (size_t si = 0; si < m_sections.size(); ++si) {
        auto const& s = m_sections[si];
        for (int r = 0; r < s.rows; ++r) {
            double y = s.rowY[size_t(r)];
            if (p.y >= y && p.y < y + s.rowHeight[size_t(r)])
                return IndexPath { int(si), r };
        }
    }
    return std::nullopt;
}

std::optional<IndexPath> TableView::indexPathForCell(TableViewCell const* cell) const
{
    for (auto const& [ip, c] : m_visible) {
        if (c.get() == cell)
            return ip;
    }
    return std::nullopt;
}

// Null means the row has no cell at the moment, which is normal for a valid row that is out of
// sight; callers here test for it.
TableViewCell* TableView::cellForRowAtIndexPath(IndexPath ip) const
{
    auto it = m_visible.find(ip);
    return it == m_visible.end() ? nullptr : it->second.get();
}

std::vector<TableViewCell*> TableView::visibleCells() const
{
    std::vector<TableViewCell*> out;
    for (auto const& [ip, c] : m_visible)
        out.push_back(c.get());
    return out;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() const
{
    std::vector<IndexPath> out;
    for (auto const& [ip, c] : m_visible)
        out.push_back(ip);
    return out;
}

// Takes the most recently pooled cell out of the pool and hands it to the caller with the table's
// marks cleared. Null tells the data source to make a new cell.
std::shared_ptr<TableViewCell> TableView::dequeueReusableCellWithIdentifier(std::string const& identifier)
{
    auto it = m_reusePool.find(identifier);
    if (it == m_reusePool.end() || it->second.empty())
        return nullptr;
    auto cell = it->second.back();
    it->second.pop_back();
    cell->setSelected(false);
    cell->setHighlighted(false);
    cell->showDeleteConfirmation(false);
    cell->prepareForReuse();
    return cell;
}

void TableView::configure(TableViewCell& cell, IndexPath ip)
{
    // Outside editing the style stays None, and the delegate is asked for one just for rows the
    // source lets the user edit. Without a delegate such rows get Delete.
    auto style = TableViewCellEditingStyle::None;
    if (m_editing && m_dataSource && m_dataSource->canEditRowAtIndexPath(*this, ip))
        style = m_tableDelegate ? m_tableDelegate->editingStyleForRowAtIndexPath(*this, ip) : TableViewCellEditingStyle::Delete;
    bool canMove = m_dataSource && m_dataSource->canMoveRowAtIndexPath(*this, ip);
    cell.setTableState(this, style, canMove, m_style == Style::Grouped);
}

void TableView::layoutSubviews()
{
    ensureLayout();
    Rect visible = bounds();
    double width = visible.width();
    if (m_backgroundView)
        m_backgroundView->setFrame(visible);
    if (m_tableHeaderView)
        m_tableHeaderView->setFrame({ 0, m_tableHeaderView->frame().y(), width, m_tableHeaderView->frame().height() });
    // Cells that left the visible area go back to the reuse pool.
    for (auto it = m_visible.begin(); it != m_visible.end();) {
        // The bounds are compared directly with content coordinates, so scrolling moves this
        // rectangle over rows that stay where they are.
        Rect r = rectForRowAtIndexPath(it->first);
        if (r.isEmpty() || !r.intersects(visible)) {
            auto cell = it->second;
            cell->removeFromSuperview();
            if (!cell->reuseIdentifier().empty())
                m_reusePool[cell->reuseIdentifier()].push_back(cell);
            it = m_visible.erase(it);
        } else {
            ++it;
        }
    }
    if (!m_dataSource)
        return;
    // Sections wholly above or below the bounds are skipped without looking at their rows.
    for (size_t si = 0; si < m_sections.size(); ++si) {
        auto const& s = m_sections[si];
        if (s.footerY + s.footerHeight < visible.minY() || s.headerY > visible.maxY())
            continue;
        for (int r = 0; r < s.rows; ++r) {
            IndexPath ip { int(si), r };
            Rect frame = rectForRowAtIndexPath(ip);
            if (!frame.intersects(visible))
                continue;
            auto it = m_visible.find(ip);
            std::shared_ptr<TableViewCell> cell;
            if (it != m_visible.end()) {
                cell = it->second;
            } else {
                cell = m_dataSource->cellForRowAtIndexPath(*this, ip);
                if (!cell)
                    continue;
                // Recorded before configuring, so that cellForRowAtIndexPath already finds the
                // cell during the delegate calls that follow. The state set next comes from the
                // table, because a reused cell carries nothing of its new row's selection or
                // confirmation.
                m_visible[ip] = cell;
                configure(*cell, ip);
                cell->setEditing(m_editing);
                cell->setSelected(m_selected == ip);
                cell->showDeleteConfirmation(m_deleteConfirmation == ip,
                    m_tableDelegate ? m_tableDelegate->titleForDeleteConfirmationButtonForRowAtIndexPath(*this, ip) : SystemWords::text("Delete"));
                // Cells lie below the section headers and the table's own header and footer.
                insertSubview(cell, m_backgroundView ? 1 : 0);
                // Set before willDisplayCell so that the delegate sees the final size.
                cell->setFrame(frame);
                if (m_tableDelegate)
                    m_tableDelegate->willDisplayCell(*this, *cell, ip);
            }
            // Also reaches cells that were already on screen, whose rows may have moved or changed
            // height since the last pass.
            cell->setFrame(frame);
        }
    }
}

void TableView::draw(Painter& painter, Rect const& dirty)
{
    if (m_separatorStyle == SeparatorStyle::None)
        return;
    // Separators under each visible row; grouped sections also get a frame.
    for (size_t si = 0; si < m_sections.size(); ++si) {
        auto const& s = m_sections[si];
        // front and back below need at least one row.
        if (s.rows == 0)
            continue;
        if (m_style == Style::Grouped) {
            double inset = cellInset();
            // The frame runs from the top of the first row to the bottom of the last: rows at 10,
            // 54 and 98, each 44 high, give a box 132 high.
            Rect box { inset, s.rowY.front(), bounds().width() - 2 * inset, s.rowY.back() + s.rowHeight.back() - s.rowY.front() };
            if (box.intersects(dirty)) {
                painter.fillRoundedRect(box, 9, Color::white());
                painter.strokeRoundedRect(box, 9, Color::white(0.67));
            }
        }
    }
}

void TableView::touchesEnded(Touch const& touch)
{
    ScrollView::touchesEnded(touch);
    // A touch that moved was a scroll, not a tap, so it selects nothing.
    if (touchMoved())
        return;
    auto ip = indexPathForRowAtPoint(touch.locationIn(this));
    if (!ip)
        return;
    if (m_deleteConfirmation) {
        // A tap anywhere else hides the confirmation first.
        auto shown = *m_deleteConfirmation;
        m_deleteConfirmation.reset();
        if (auto* cell = cellForRowAtIndexPath(shown))
            cell->showDeleteConfirmation(false);
        // The tap is used up by closing the confirmation, so the row under it is not selected as
        // well.
        return;
    }
    userSelectRow(*ip);
}

// The path of a tap, with the delegate asked at each step: it may redirect or refuse the new
// selection, then may keep the old row from being deselected, and hears of the result last.
// Tapping the selected row again deselects nothing but still reports didSelectRowAtIndexPath.
void TableView::userSelectRow(IndexPath ip)
{
    if (!m_allowsSelection || (m_editing && !m_allowsSelectionDuringEditing))
        return;
    if (ip.section < 0 || ip.section >= numberOfSections() || ip.row < 0 || ip.row >= numberOfRowsInSection(ip.section))
        return;
    std::optional<IndexPath> target = ip;
    if (m_tableDelegate)
        target = m_tableDelegate->willSelectRowAtIndexPath(*this, ip);
    if (!target)
        return;
    if (m_selected && *m_selected != *target) {
        auto previous = *m_selected;
        std::optional<IndexPath> deselect = previous;
        if (m_tableDelegate)
            deselect = m_tableDelegate->willDeselectRowAtIndexPath(*this, previous);
        if (deselect) {
            deselectRowAtIndexPath(*deselect, false);
            if (m_tableDelegate)
                m_tableDelegate->didDeselectRowAtIndexPath(*this, *deselect);
        }
    }
    // Stored even when the target has no cell, for instance after a redirect to a row out of
    // sight; layoutSubviews marks the cell when it appears.
    m_selected = target;
    if (auto* cell = cellForRowAtIndexPath(*target))
        cell->setSelected(true);
    if (m_tableDelegate)
        m_tableDelegate->didSelectRowAtIndexPath(*this, *target);
}

void TableView::userTapAccessory(IndexPath ip)
{
    if (m_tableDelegate)
        m_tableDelegate->accessoryButtonTappedForRowWithIndexPath(*this, ip);
}

void TableView::userTapEditingControl(IndexPath ip)
{
    auto* cell = cellForRowAtIndexPath(ip);
    if (!cell || !m_editing)
        return;
    if (cell->editingStyle() == TableViewCellEditingStyle::Insert) {
        if (m_dataSource)
            m_dataSource->commitEditingStyle(*this, TableViewCellEditingStyle::Insert, ip);
        return;
    }
    if (cell->editingStyle() != TableViewCellEditingStyle::Delete)
        return;
    // Read before the open confirmation is closed, as that may be this very cell: a second tap on
    // the same row must then hide the button, not show it again.
    bool show = !cell->isShowingDeleteConfirmation();
    if (m_deleteConfirmation) {
        if (auto* other = cellForRowAtIndexPath(*m_deleteConfirmation))
            other->showDeleteConfirmation(false);
    }
    m_deleteConfirmation = show ? std::optional<IndexPath>(ip) : std::nullopt;
    cell->showDeleteConfirmation(show, m_tableDelegate ? m_tableDelegate->titleForDeleteConfirmationButtonForRowAtIndexPath(*this, ip) : SystemWords::text("Delete"));
}

void TableView::userConfirmDelete(IndexPath ip)
{
    // The state is cleared before the source is told, since the source may reload the table from
    // inside commitEditingStyle. The table removes no row itself.
    m_deleteConfirmation.reset();
    if (auto* cell = cellForRowAtIndexPath(ip))
        cell->showDeleteConfirmation(false);
    if (m_dataSource)
        m_dataSource->commitEditingStyle(*this, TableViewCellEditingStyle::Delete, ip);
}

bool TableView::userMoveRow(IndexPath from, IndexPath to)
{
    if (!m_editing || !m_dataSource || !m_dataSource->canMoveRowAtIndexPath(*this, from))
        return false;
    IndexPath target = m_tableDelegate ? m_tableDelegate->targetIndexPathForMoveFromRowAtIndexPath(*this, from, to) : to;
    // Dropping a row where it started counts as success, but the source is not told and nothing
    // reloads.
    if (target == from)
        return true;
    // The source has to have reordered its data by the time this returns, because reloadData reads
    // it straight away. The reload also clears the selection.
    m_dataSource->moveRowAtIndexPath(*this, from, target);
    reloadData();
    return true;
}

// Selection from code: it skips the delegate and the allowsSelection switches, and nullopt just
// clears the current selection.
void TableView::selectRowAtIndexPath(std::optional<IndexPath> ip, bool animated, ScrollPosition position)
{
    if (m_selected) {
        if (auto* cell = cellForRowAtIndexPath(*m_selected))
            cell->setSelected(false);
    }
    m_selected = ip;
    if (!ip)
        return;
    if (auto* cell = cellForRowAtIndexPath(*ip))
        cell->setSelected(true);
    if (position != ScrollPosition::None)
        scrollToRowAtIndexPath(*ip, position, animated);
}

void TableView::deselectRowAtIndexPath(IndexPath ip, bool)
{
    if (auto* cell = cellForRowAtIndexPath(ip))
        cell->setSelected(false);
    // The cell above is unmarked in any case, but the stored selection goes only if it is this
    // row.
    if (m_selected == ip)
        m_selected.reset();
}

void TableView::scrollToRowAtIndexPath(IndexPath ip, ScrollPosition position, bool animated)
{
    Rect r = rectForRowAtIndexPath(ip);
    if (r.isEmpty())
        return;
    double h = bounds().height();
    // For a row at 440, 44 high, in a view 400 high, Top gives 440, Middle 462 - 200 = 262 and
    // Bottom 484 - 400 = 84. With a maximum offset of 200, the first two end at 200.
    double y = contentOffset().y;
    switch (position) {
    case ScrollPosition::Top: y = r.y(); break;
    case ScrollPosition::Middle: y = r.midY() - h / 2; break;
    case ScrollPosition::Bottom: y = r.maxY() - h; break;
    case ScrollPosition::None:
        scrollRectToVisible(r, animated);
        return;
    }
    Point maxOffset = maximumContentOffset();
    // std::clamp needs its upper bound to be no less than the lower one, hence the inner max for a
    // negative maximum offset.
    setContentOffset({ contentOffset().x, std::clamp(y, 0.0, std::max(0.0, maxOffset.y)) }, animated);
}

void TableView::didScroll()
{
    ScrollView::didScroll();
}

// A change of height alone leaves row positions and widths as they are, so the cells are kept.
void TableView::boundsSizeDidChange(Size oldSize)
{
    ScrollView::boundsSizeDidChange(oldSize);
    if (oldSize.width != bounds().width()) {
        // Widths (and grouped insets) follow the table's width.
        recycleAllKeepingState();
    }
}

// Unlike reloadData it leaves m_selected and m_deleteConfirmation alone, and layoutSubviews puts
// both back on the new cells.
void TableView::recycleAllKeepingState()
{
    recycleAll();
    m_layoutValid = false;
    setNeedsLayout();
}

}
