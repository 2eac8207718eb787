#pragma once

#include <string>

class QZCalendarMonthView;

// What a month grid reports about a touched cell, with the cell's value ("17" or "1/8").
class QZCalendarMonthViewDelegate {
public:
    virtual ~QZCalendarMonthViewDelegate() = default;
    // An active cell of the grid's own month.
    virtual void calendarMonthDateWasSelected(QZCalendarMonthView& monthView, std::string const& value) = 0;
    // A greyed cell of the month before or after.
    virtual void calendarMonthPreviousMonthDayWasSelected(QZCalendarMonthView& monthView, std::string const& value) = 0;
    virtual void calendarMonthNextMonthDayWasSelected(QZCalendarMonthView& monthView, std::string const& value) = 0;
};
