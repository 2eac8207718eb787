#pragma once

#include <foundation/Value.h>

#include <string>

// Month arithmetic of the training calendar, in the Gregorian calendar and the device's time zone
// (TZ). Every day is built from its calendar fields, so a day that starts late or lasts 23 or 25
// hours because of daylight saving is still one day. Weekday 1 is Sunday whatever the locale.
class QZCategory {
public:
    using Date = Foundation::Date;

    // The start of the first day of the current month.
    static Date firstOfCurrentMonth();
    // The start of the last day of the current month.
    static Date lastOfCurrentMonth();

    // The day of the month, 1 to 31.
    static int dayNumber(Date date);
    // The month's name from the strings table ("January" ... "December").
    static std::string monthString(Date date);
    static std::string yearString(Date date);
    // The month's name and the year, "%@ %@".
    static std::string monthYearString(Date date);
    // 1 (Sunday) to 7 (Saturday).
    static int weekday(Date date);
    static int daysInMonth(Date date);
    // The start of the date's day (the toolkit's own dayDate).
    static Date dayDate(Date date);

    // The start of the first day of the date's month, moved by a number of months (negative allowed).
    static Date firstOfMonth(Date date, int monthsToAdd = 0);
    // The start of the given day of the date's month; a day past the month's end rolls into the next.
    static Date dateWithDay(Date date, int day);
    // Whether both dates lie in the same month of the same year.
    static bool isSameMonth(Date a, Date b);
};
