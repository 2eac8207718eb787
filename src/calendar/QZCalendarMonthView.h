#pragma once

#include "QZCalendarDayView.h"
#include "QZCalendarMonthViewDelegate.h"

#include <foundation/Value.h>
#include <ui/View.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

// The grid of one month: rows of seven cells from Sunday to Saturday, the days of the month with
// the greyed days of the neighbouring months that complete the first and last rows. A month that
// would need six rows shares its first row between the first two weeks ("1/8", "2/9"...), so the
// grid has four or five rows. It asks nothing: the marks and today's number are given to it.
class QZCalendarMonthView : public UI::View {
public:
    // What one cell shows, in grid order.
    struct Cell {
        std::string value;
        bool active { true };
        bool marked { false };
        bool today { false };
        int row { 0 };
        int column { 1 }; // 1 Sunday ... 7 Saturday
    };
    struct Grid {
        std::vector<Cell> cells;
        // The index of the last row that holds cells.
        int lines { 0 };
    };
    // The cells of a month that starts on weekday `firstWeekday` (1 Sunday) and has `days` days,
    // after a month of `previousDays` days; `today` is the day drawn as today (0 or less for none),
    // `marks` the 0-based indices of the marked days.
    static Grid layoutGrid(int firstWeekday, int days, int previousDays, int today, std::vector<int> const& marks);

    QZCalendarMonthView(UI::Rect frame, Foundation::Date firstDate, int today, std::vector<int> marks);
    std::string className() const override { return "QZCalendarMonthView"; }

    Foundation::Date firstDate() const { return m_firstDate; }
    int firstWeekday() const { return m_firstWeekday; }
    int todayNumber() const { return m_todayNumber; }
    void setTodayNumber(int today) { m_todayNumber = today; }
    std::vector<int> const& marks() const { return m_marks; }
    void setMarks(std::vector<int> marks) { m_marks = std::move(marks); }
    std::vector<std::shared_ptr<QZCalendarDayView>> const& dayViews() const { return m_dayViews; }
    QZCalendarDayView* selectedDay() const { return m_selectedDay.get(); }
    void setSelectedDay(std::shared_ptr<QZCalendarDayView> day) { m_selectedDay = std::move(day); }
    int lines() const { return m_lines; }
    // The grid's height for its rows.
    double gridHeight() const { return QZCalendarDayView::Height * (m_lines + 1); }

    QZCalendarMonthViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(QZCalendarMonthViewDelegate* delegate) { m_delegate = delegate; }

    // Removes every cell and builds the grid again from the stored fields; the month view takes
    // the grid's height.
    void buildGrid();
    // Selects the first active cell that shows day n; nothing when none does.
    void selectDay(int n);
    // The cell under a point of this view, or none for a point outside the grid's cells.
    std::optional<size_t> cellIndexAt(UI::Point point) const;

    void touchesBegan(UI::Touch const& touch) override;
    void touchesMoved(UI::Touch const& touch) override;
    void touchesEnded(UI::Touch const& touch) override;
    void touchesCancelled(UI::Touch const& touch) override;

private:
    void selectDayView(UI::Touch const& touch, bool moved);
    bool takesTouches() const;

    Foundation::Date m_firstDate;
    int m_firstWeekday { 1 };
    int m_todayNumber { -1 };
    std::vector<int> m_marks;
    std::vector<std::shared_ptr<QZCalendarDayView>> m_dayViews;
    std::shared_ptr<QZCalendarDayView> m_selectedDay;
    int m_lines { 0 };
    QZCalendarMonthViewDelegate* m_delegate { nullptr };
    // The cell the current touch last reported, so a finger resting in one cell reports it once.
    std::optional<size_t> m_touchedIndex;
};
