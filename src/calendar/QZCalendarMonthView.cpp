#include "QZCalendarMonthView.h"

#include <helpers/QZCategory.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>

QZCalendarMonthView::Grid QZCalendarMonthView::layoutGrid(int w, int days, int previousDays, int today, std::vector<int> const& marks)
{
    std::set<int> marked(marks.begin(), marks.end());
    auto isMarked = [&](int index) { return marked.count(index) > 0; };
    Grid grid;
    int row = 0;
    int column = 1;
    auto place = [&](Cell cell) {
        cell.row = row;
        cell.column = column;
        grid.cells.push_back(std::move(cell));
        if (++column > 7) {
            column = 1;
            ++row;
        }
    };

    int next = 1;
    if (days + w < 37) {
        // The previous month's last w - 1 days, greyed.
        for (int i = 0; i <= w - 2; ++i)
            place({ .value = std::to_string(previousDays - w + 2 + i), .active = false });
    } else {
        // Six rows would be needed: the first row shows the second week's first days, and the
        // first week's days share their cells with the second week's last days. No cell of that
        // row is drawn as today.
        for (int c = 1; c <= w - 1; ++c) {
            int day = 8 - w + c;
            place({ .value = std::to_string(day), .marked = isMarked(day - 1) });
        }
        for (int c = w; c <= 7; ++c) {
            int k = c - w + 1;
            place({ .value = std::to_string(k) + "/" + std::to_string(k + 7), .marked = isMarked(k - 1) || isMarked(k + 6) });
        }
        next = 16 - w;
    }
    for (int day = next; day <= days; ++day)
        place({ .value = std::to_string(day), .marked = isMarked(day - 1), .today = today > 0 && today == day });
    // The next month's first days complete the last row.
    // Each place moves the column on.
    int nextMonthDay = 1;
    while (column != 1)
        place({ .value = std::to_string(nextMonthDay++), .active = false });
    // The next position is now the first column of the row after the last one.
    grid.lines = row - 1;
    return grid;
}

QZCalendarMonthView::QZCalendarMonthView(UI::Rect frame, Foundation::Date firstDate, int today, std::vector<int> marks)
    : UI::View(frame)
    , m_firstDate(firstDate)
    , m_firstWeekday(QZCategory::weekday(firstDate))
    , m_todayNumber(today)
    , m_marks(std::move(marks))
{
    setBackgroundColor(UI::Color::clear());
    setOpaque(false);
    buildGrid();
}

void QZCalendarMonthView::buildGrid()
{
    for (auto const& day : m_dayViews)
        day->removeFromSuperview();
    m_dayViews.clear();
    m_selectedDay.reset();
    m_touchedIndex.reset();

    int days = QZCategory::daysInMonth(m_firstDate);
    int previousDays = QZCategory::daysInMonth(QZCategory::firstOfMonth(m_firstDate, -1));
    auto grid = layoutGrid(m_firstWeekday, days, previousDays, m_todayNumber, m_marks);
    for (auto const& cell : grid.cells) {
        auto day = std::make_shared<QZCalendarDayView>(UI::Rect { QZCalendarDayView::Width * (cell.column - 1),
            QZCalendarDayView::Height * cell.row, QZCalendarDayView::Width, QZCalendarDayView::Height });
        day->setValue(cell.value);
        day->setActive(cell.active);
        day->setMarked(cell.marked);
        if (cell.today) {
            day->setToday(true);
            day->setSelected(true);
            m_selectedDay = day;
        }
        addSubview(day);
        m_dayViews.push_back(std::move(day));
    }
    m_lines = grid.lines;
    auto f = frame();
    setFrame({ f.x(), f.y(), f.width(), gridHeight() });
    setNeedsDisplay();
}

void QZCalendarMonthView::selectDay(int n)
{
    for (auto const& day : m_dayViews) {
        if (!day->active())
            continue;
        auto const& value = day->value();
        size_t slash = value.find('/');
        bool holds = std::atoi(value.substr(0, slash).c_str()) == n
            || (slash != std::string::npos && std::atoi(value.substr(slash + 1).c_str()) == n);
        if (!holds)
            continue;
        if (m_selectedDay)
            m_selectedDay->setSelected(false);
        m_selectedDay = day;
        day->setSelected(true);
        return;
    }
}

// Only points on the cells count: nothing left of or above the grid, nothing past its seventh
// column or the view's right edge (the grid is 2 points wider than the view that clips it), and
// nothing below its last row.
std::optional<size_t> QZCalendarMonthView::cellIndexAt(UI::Point point) const
{
    if (!std::isfinite(point.x) || !std::isfinite(point.y) || point.x < 0 || point.y < 0)
        return std::nullopt;
    if (point.x >= bounds().size.width || point.x >= 7 * QZCalendarDayView::Width || point.y >= gridHeight())
        return std::nullopt;
    auto column = size_t(point.x / QZCalendarDayView::Width);
    auto row = size_t(point.y / QZCalendarDayView::Height);
    size_t index = column + 7 * row;
    if (index >= m_dayViews.size())
        return std::nullopt;
    return index;
}

bool QZCalendarMonthView::takesTouches() const
{
    for (View const* view = this; view; view = view->superview()) {
        if (!view->isUserInteractionEnabled())
            return false;
    }
    return true;
}

void QZCalendarMonthView::touchesBegan(UI::Touch const& touch)
{
    m_touchedIndex.reset();
    selectDayView(touch, false);
}

void QZCalendarMonthView::touchesMoved(UI::Touch const& touch)
{
    selectDayView(touch, true);
}

void QZCalendarMonthView::touchesEnded(UI::Touch const&)
{
    m_touchedIndex.reset();
}

void QZCalendarMonthView::touchesCancelled(UI::Touch const&)
{
    m_touchedIndex.reset();
}

void QZCalendarMonthView::selectDayView(UI::Touch const& touch, bool moved)
{
    // While the calendar slides to another month it takes no touches, also not from a finger
    // that was already down.
    if (!takesTouches())
        return;
    auto index = cellIndexAt(touch.locationIn(this));
    if (!index)
        return;
    // A finger moving within one cell reports it once.
    if (moved && m_touchedIndex == index)
        return;
    m_touchedIndex = index;

    auto day = m_dayViews[*index];
    if (day->active() && day != m_selectedDay) {
        if (m_selectedDay)
            m_selectedDay->setSelected(false);
        m_selectedDay = day;
        day->setSelected(true);
    }
    if (!m_delegate)
        return;
    // The delegate may move the calendar to another month, which lets this grid go.
    auto self = shared_from_this();
    std::string value = day->value();
    if (day->active())
        m_delegate->calendarMonthDateWasSelected(*this, value);
    else if (std::atoi(value.c_str()) < 16)
        m_delegate->calendarMonthNextMonthDayWasSelected(*this, value);
    else
        m_delegate->calendarMonthPreviousMonthDayWasSelected(*this, value);
}
