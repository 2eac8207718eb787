/*
 * Splits a date into calendar fields, changes a field where needed and lets Foundation's Calendar
 * build the new date, carrying a day 0 or a month beyond 12 into the neighbouring month or year.
 * The functions share no state, as each call makes its own Calendar, so they can be called in any
 * order.
 */
#include <helpers/QZCategory.h>

#include <helpers/HXNSDateAdditions.h>

#include <foundation/Calendar.h>
#include <foundation/Formatter.h>
#include <foundation/Strings.h>

#include <array>

using namespace Foundation;

namespace {

// The English names are also the keys looked up in the strings table. January must stay first,
// because the index is the month minus 1.
constexpr std::array<char const*, 12> MonthKeys { "January", "February", "March", "April", "May", "June", "July", "August",
    "September", "October", "November", "December" };

}

Date QZCategory::firstOfCurrentMonth()
{
    return firstOfMonth(Date::now());
}

Date QZCategory::lastOfCurrentMonth()
{
    auto c = Calendar().components(Date::now());
    // Day 0 of the next month is the last day of this one.
    return Calendar().date(c.year, c.month + 1, 0);
}

int QZCategory::dayNumber(Date date)
{
    return Calendar().components(date).day;
}

std::string QZCategory::monthString(Date date)
{
    int month = Calendar().components(date).month;
    // A month outside 1 to 12 gives an empty text instead of reading past the table.
    if (month < 1 || month > 12)
        return {};
    return Strings::localized(MonthKeys[size_t(month - 1)], "Localizable");
}

std::string QZCategory::yearString(Date date)
{
    // The fixed POSIX locale keeps the year's digits independent of the interface language.
    return Calendar().format(date, "yyyy", "en_US_POSIX");
}

std::string QZCategory::monthYearString(Date date)
{
    return Formatter::format("%@ %@", monthString(date), yearString(date));
}

int QZCategory::weekday(Date date)
{
    return Calendar().components(date).weekday;
}

// For February 2024 this asks for day 0 of month 3, which is 29 February, so the answer is 29.
// December asks for month 13.
int QZCategory::daysInMonth(Date date)
{
    Calendar calendar;
    auto c = calendar.components(date);
    return calendar.components(calendar.date(c.year, c.month + 1, 0)).day;
}

Date QZCategory::dayDate(Date date)
{
    return HXNSDateAdditions::dayDate(date);
}

// November 2023 moved by 3 gives month 14, which is February 2024. Starting from day 1 keeps a
// 31st from spilling over a shorter month.
Date QZCategory::firstOfMonth(Date date, int monthsToAdd)
{
    Calendar calendar;
    auto c = calendar.components(date);
    return calendar.date(c.year, c.month + monthsToAdd, 1);
}

Date QZCategory::dateWithDay(Date date, int day)
{
    Calendar calendar;
    auto c = calendar.components(date);
    return calendar.date(c.year, c.month, day);
}

bool QZCategory::isSameMonth(Date a, Date b)
{
    Calendar calendar;
    auto x = calendar.components(a);
    auto y = calendar.components(b);
    return x.year == y.year && x.month == y.month;
}
