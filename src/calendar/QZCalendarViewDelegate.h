#pragma once

#include <foundation/Value.h>

#include <string>
#include <vector>

class QZCalendarView;

// What the month calendar asks of its owner and tells it. Months are given by their first day;
// cell values are one day number ("17") or the two of a folded cell ("1/8").
class QZCalendarViewDelegate {
public:
    virtual ~QZCalendarViewDelegate() = default;
    // The 0-based indices of the month's days to mark (day d is d - 1).
    virtual std::vector<int> calendarViewMarksForDaysInMonth(QZCalendarView& calendarView, Foundation::Date month) = 0;
    // An active cell of the shown month was touched.
    virtual void calendarViewDateWasSelected(QZCalendarView& calendarView, std::string const& value, Foundation::Date month) = 0;
    // The calendar moved to another month and selected the given day in it.
    virtual void calendarViewDateWasChanged(QZCalendarView& calendarView, std::string const& value, Foundation::Date month) = 0;
    // The control became taller or shorter (a month of another number of rows); what lies below it
    // follows.
    virtual void calendarViewDidChangeHeight(QZCalendarView&) { }
};
