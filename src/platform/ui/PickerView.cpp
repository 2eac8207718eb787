/*
 * Shows columns of rows as turning wheels and keeps one selected row for each column in
 * m_selected. Counts, widths and titles are asked of the data source and delegate whenever they
 * are needed, so only the selection is stored. Taps and the scroll wheel both find a column
 * through componentRect() and end in turnComponent(), which reports a changed row to the delegate.
 * m_selected gets its size only in reloadAllComponents(), so that must run after the number of
 * columns changes.
 */
#include "PickerView.h"

#include "Painter.h"
#include "PickerWheel.h"

#include <cmath>

namespace UI {

PickerView::PickerView(Rect frame)
    : View(frame.isEmpty() ? Rect { frame.origin, { 320, 216 } } : frame)
{
    setBackgroundColor(Color::white(0.95));
}

void PickerView::setDataSource(PickerViewDataSource* source)
{
    // Rows selected under the former source carry over where the new one still has them; a null
    // source leaves no columns.
    m_dataSource = source;
    reloadAllComponents();
}

void PickerView::setDelegate(PickerViewDelegate* delegate)
{
    m_delegate = delegate;
    setNeedsDisplay();
}

int PickerView::numberOfComponents() const
{
    return m_dataSource ? std::max(0, m_dataSource->numberOfComponentsInPickerView(const_cast<PickerView&>(*this))) : 0;
}

int PickerView::numberOfRowsInComponent(int component) const
{
    if (!m_dataSource || component < 0 || component >= numberOfComponents())
        return 0;
    return std::max(0, m_dataSource->numberOfRowsInComponent(const_cast<PickerView&>(*this), component));
}

int PickerView::selectedRowInComponent(int component) const
{
    // A column without rows answers -1, although m_selected holds 0 for it.
    if (component < 0 || component >= int(m_selected.size()) || numberOfRowsInComponent(component) == 0)
        return -1;
    return m_selected[size_t(component)];
}

// Selects from code: the row is brought into range and the delegate is not told, unlike in
// turnComponent().
void PickerView::selectRow(int row, int component, bool)
{
    if (component < 0 || component >= int(m_selected.size()))
        return;
    int rows = numberOfRowsInComponent(component);
    if (rows == 0)
        return;
    m_selected[size_t(component)] = std::clamp(row, 0, rows - 1);
    setNeedsDisplay();
}

void PickerView::reloadAllComponents()
{
    int n = numberOfComponents();
    m_selected.resize(size_t(n), 0);
    for (int c = 0; c < n; ++c)
        reloadComponent(c);
}

void PickerView::reloadComponent(int component)
{
    if (component < 0 || component >= int(m_selected.size()))
        return;
    int rows = numberOfRowsInComponent(component);
    // Keeps the selection where it can: row 7 becomes row 4 when the column shrinks to 5 rows.
    m_selected[size_t(component)] = rows ? std::clamp(m_selected[size_t(component)], 0, rows - 1) : 0;
    setNeedsDisplay();
}

void PickerView::turnComponent(int component, int steps)
{
    int rows = numberOfRowsInComponent(component);
    if (rows == 0 || component >= int(m_selected.size()))
        return;
    int row = std::clamp(m_selected[size_t(component)] + steps, 0, rows - 1);
    // At either end of the wheel the clamped row does not change, so the delegate hears nothing.
    if (row == m_selected[size_t(component)])
        return;
    m_selected[size_t(component)] = row;
    setNeedsDisplay();
    if (m_delegate)
        m_delegate->didSelectRow(*this, row, component);
}

// Columns with a width of their own keep it and the rest share what is left equally. With 300
// points inside the margins and widths 120, 0 and 0, the share is 90 and the third column starts
// 210 points in. The column must be one that exists, as the widths are indexed by it.
Rect PickerView::componentRect(int component) const
{
    Rect b = bounds().insetBy(10, 10);
    int n = numberOfComponents();
    double fixed = 0;
    int flexible = 0;
    std::vector<double> widths;
    for (int c = 0; c < n; ++c) {
        double w = m_delegate ? m_delegate->widthForComponent(const_cast<PickerView&>(*this), c) : 0;
        widths.push_back(w);
        fixed += w;
        flexible += w <= 0 ? 1 : 0;
    }
    double share = flexible ? std::max(0.0, b.width() - fixed) / flexible : 0;
    double x = b.x();
    for (int c = 0; c < component; ++c)
        x += widths[size_t(c)] > 0 ? widths[size_t(c)] : share;
    return { x, b.y(), widths[size_t(component)] > 0 ? widths[size_t(component)] : share, b.height() };
}

void PickerView::touchesEnded(Touch const& touch)
{
    Point p = touch.locationIn(this);
    for (int c = 0; c < numberOfComponents(); ++c) {
        Rect r = componentRect(c);
        // The right edge is left out, so a point where two columns meet turns just the right one.
        if (p.x < r.x() || p.x >= r.maxX())
            continue;
        turnComponent(c, PickerWheel::stepsAt(r, p.y));
        return;
    }
}

bool PickerView::scrollWheel(Point location, double, double dy)
{
    if (dy == 0)
        return false;
    for (int c = 0; c < numberOfComponents(); ++c) {
        Rect r = componentRect(c);
        if (location.x < r.x() || location.x >= r.maxX())
            continue;
        // Travel left over from another column must not count towards this one.
        if (c != m_wheelTurned)
            m_wheelTravel = 0;
        m_wheelTurned = c;
        m_wheelTravel += dy;
        // Small movements add up until they make whole rows. Truncating works alike in both
        // directions: 2.5 steps of travel turn 2 rows and leave half a step for the next event,
        // and -2.5 turn -2.
        int rows = int(std::trunc(m_wheelTravel / WheelStep));
        m_wheelTravel -= rows * WheelStep;
        turnComponent(c, rows);
        return true;
    }
    return false;
}

void PickerView::draw(Painter& painter, Rect const&)
{
    for (int c = 0; c < numberOfComponents(); ++c) {
        int rows = numberOfRowsInComponent(c);
        int selected = selectedRowInComponent(c);
        // The wheel asks for rows by their distance from the selected one; places beyond either
        // end stay blank. In a column without rows, selected is -1 and rows is 0, so no place gets
        // a row.
        PickerWheel::draw(painter, componentRect(c).insetBy(2, 0), [&](int steps) -> std::optional<PickerWheel::Row> {
            int row = selected + steps;
            if (row < 0 || row >= rows)
                return std::nullopt;
            return PickerWheel::Row { m_delegate ? m_delegate->titleForRow(*this, row, c) : std::string {} };
        }, TextAlignment::Left, Color::clear());
    }
    if (m_showsIndicator) {
        Rect b = bounds();
        // Drawn after the wheels, so its translucent band tints the middle row across all columns.
        painter.fillRect({ 10, b.midY() - PickerWheel::RowHeight / 2, b.width() - 20, PickerWheel::RowHeight }, Color::rgb255(120, 140, 220, 0.25));
    }
}

void PickerView::describeDetails(std::string& line) const
{
    for (int c = 0; c < numberOfComponents(); ++c)
        line += " [" + std::to_string(selectedRowInComponent(c)) + "]";
}

}
