/*
 * Shows a long grid with few cells by moving them as it scrolls. reloadData asks the delegate for
 * the sections, fixes their offsets and the content size, and drops the old cells. Each layout or
 * scroll then runs updateVisibleCells, which walks the rows from the first one in sight and has
 * place find or request a cell for each. Cells not needed in sight form the queue that dequeueCell
 * serves during the next pass. Changed row sizes, header height or orientation need a reloadData,
 * since the offsets are worked out only there.
 */
#include "HXTableView.h"

#include <algorithm>
#include <cmath>

HXTableView::HXTableView(UI::Rect frame)
    : UI::ScrollView(frame)
{
    setBackgroundColor(UI::Color::clear());
    // Cells partly or wholly past the edge are placed too, and must not draw outside the grid.
    setClipsToBounds(true);
    setShowsHorizontalScrollIndicator(false);
    setShowsVerticalScrollIndicator(false);
}

// Horizontal sections fill column by column, even rows above odd ones. With the default sizes, row
// 5 lies in column 2 at the bottom: x is the offset + 400, y is 50 + 80 = 130. In a vertical grid
// row 3 lies at the offset + 50 + 240.
UI::Rect HXTableView::frameForCellWithIndexPath(UI::IndexPath indexPath) const
{
    double offset = 0;
    if (indexPath.section >= 0 && indexPath.section < int(m_sections.size()))
        offset = m_sections[size_t(indexPath.section)].sectionOffset;
    int r = indexPath.row;
    if (horizontal()) {
        double y = r % 2 == 0 ? m_sectionHeaderHeight : m_sectionHeaderHeight + m_rowHeight;
        return { offset + (r / 2) * m_rowWidth, y, m_rowWidth, m_rowHeight };
    }
    return { 0, offset + m_sectionHeaderHeight + r * m_rowHeight, m_rowWidth, m_rowHeight };
}

bool HXTableView::isVisibleCellWithFrame(UI::Rect frame) const
{
    // The origin of the bounds is the scroll position, so frames in content coordinates compare
    // directly.
    return frame.intersects(bounds());
}

void HXTableView::reloadData()
{
    m_sections.clear();
    for (auto const& header : m_headers)
        header->removeFromSuperview();
    m_headers.clear();

    int count = m_tableViewDelegate ? m_tableViewDelegate->numberOfSectionInTableView(*this) : 1;
    double offset = 0;
    for (int s = 0; s < count; ++s) {
        int rows = m_tableViewDelegate ? std::max(0, m_tableViewDelegate->numberOfRowsForSection(*this, s)) : 0;
        auto header = m_tableViewDelegate ? m_tableViewDelegate->headerViewForSection(*this, s) : nullptr;
        // An odd count leaves the last column half filled: 5 rows take 3 columns.
        int columns = horizontal() ? int(std::ceil(rows * 0.5)) : 0;
        m_sections.push_back({ rows, columns, offset });
        if (horizontal()) {
            if (header) {
                header->setFrame({ offset, 0, header->frame().width(), header->frame().height() });
                addSubview(header);
                m_headers.push_back(header);
            }
            offset += m_rowWidth * columns;
            if (s == count - 1)
                setContentSize({ offset, m_sectionHeaderHeight + 2 * m_rowHeight });
        } else {
            if (header) {
                header->setFrame({ 0, offset, header->frame().width(), header->frame().height() });
                addSubview(header);
                m_headers.push_back(header);
            }
            offset += rows * m_rowHeight + m_sectionHeaderHeight;
            if (s == count - 1)
                setContentSize({ m_rowWidth, offset });
        }
    }

    // Without this, place would find the old cells by index path and never ask the delegate for
    // the new contents.
    for (auto const& cell : m_allCells)
        cell->removeFromSuperview();
    m_allCells.clear();
    m_cellQueue.clear();
    m_cellByIndexPath.clear();
    updateVisibleCells();
}

// The cell stays in m_allCells, so one that the delegate takes but doesn't return is back in the
// queue after the pass.
std::shared_ptr<TableViewCell> HXTableView::dequeueCell()
{
    if (m_cellQueue.empty())
        return nullptr;
    auto cell = m_cellQueue.front();
    m_cellQueue.erase(m_cellQueue.begin());
    return cell;
}

TableViewCell* HXTableView::cellWithIndexPath(UI::IndexPath indexPath) const
{
    auto it = m_cellByIndexPath.find(indexPath);
    return it == m_cellByIndexPath.end() ? nullptr : it->second.get();
}

std::shared_ptr<TableViewCell> HXTableView::place(UI::IndexPath indexPath)
{
    std::shared_ptr<TableViewCell> cell;
    // Cells that scrolled away keep their entry until they are reused, so scrolling back finds
    // them without asking the delegate.
    auto it = m_cellByIndexPath.find(indexPath);
    if (it != m_cellByIndexPath.end()) {
        cell = it->second;
    } else {
        if (!m_tableViewDelegate)
            return nullptr;
        cell = m_tableViewDelegate->cellViewForIndexPath(*this, indexPath);
        if (!cell)
            return nullptr;
        bool known = std::find(m_allCells.begin(), m_allCells.end(), cell) != m_allCells.end();
        if (known) {
            // A reused cell moves: its former place no longer has it.
            if (auto const& old = cell->indexPath()) {
                auto previous = m_cellByIndexPath.find(*old);
                if (previous != m_cellByIndexPath.end() && previous->second == cell)
                    m_cellByIndexPath.erase(previous);
            }
        } else {
            m_allCells.push_back(cell);
            addSubview(cell);
        }
    }
    // A cell in use this pass is no longer free for another row.
    m_cellQueue.erase(std::remove(m_cellQueue.begin(), m_cellQueue.end(), cell), m_cellQueue.end());
    cell->setIndexPath(indexPath);
    m_cellByIndexPath[indexPath] = cell;
    return cell;
}

void HXTableView::updateVisibleCells()
{
    // Placing cells or calling the delegate may lead back here; a nested pass would change the
    // queue and the map under the running one.
    if (m_inPass)
        return;
    m_inPass = true;
    // Starts with all cells; those placed in sight are struck out and the rest become the queue.
    // Until the end, m_cellQueue still holds what the previous pass left, so a cell shown until
    // now isn't handed to another row midway.
    std::vector<std::shared_ptr<TableViewCell>> candidates = m_allCells;
    if (!m_sections.empty()) {
        UI::Rect visible = bounds();
        double origin = horizontal() ? visible.x() : visible.y();
        // Finds the last section that begins at or before the visible origin: with offsets 0, 290
        // and 580, an origin of 300 gives section 1. An origin before the first section gives
        // section 0.
        size_t start = m_sections.size() - 1;
        for (size_t i = 0; i < m_sections.size(); ++i) {
            if (m_sections[i].sectionOffset > origin) {
                start = i == 0 ? 0 : i - 1;
                break;
            }
        }
        // If no row of this section is in sight, the walk below skips it and goes on with the
        // next.
        int firstRow = m_sections[start].rowCount;
        for (int r = 0; r < m_sections[start].rowCount; ++r) {
            if (isVisibleCellWithFrame(frameForCellWithIndexPath({ int(start), r }))) {
                firstRow = r;
                break;
            }
        }
        bool done = false;
        for (size_t s = start; s < m_sections.size() && !done; ++s) {
            for (int r = s == start ? firstRow : 0; r < m_sections[s].rowCount; ++r) {
                UI::IndexPath indexPath { int(s), r };
                UI::Rect frame = frameForCellWithIndexPath(indexPath);
                bool inSight = isVisibleCellWithFrame(frame);
                // A grid lower than two rows hides its bottom row while the columns go on in
                // sight; only a column past the visible edge ends the pass.
                if (!inSight && horizontal() && frame.x() < visible.maxX())
                    continue;
                auto cell = place(indexPath);
                if (cell)
                    cell->setFrame(frame);
                // The first cell past the edge has its frame already but stays among the
                // candidates, so it is ready for scrolling on and still free for reuse.
                if (!inSight) {
                    done = true;
                    break;
                }
                if (cell)
                    candidates.erase(std::remove(candidates.begin(), candidates.end(), cell), candidates.end());
            }
        }
    }
    m_cellQueue = std::move(candidates);
    m_inPass = false;
}

void HXTableView::layoutSubviews()
{
    UI::ScrollView::layoutSubviews();
    updateVisibleCells();
}

void HXTableView::didScroll()
{
    UI::ScrollView::didScroll();
    updateVisibleCells();
}
