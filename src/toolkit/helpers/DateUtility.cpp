/*
 * Shifts, changes and compares dates by calendar field. Adding goes straight to the calendar;
 * setting and comparing first split the date into six numbers from year to second, so they see
 * nothing finer than a second. Every call makes its own default Calendar, so the results follow
 * that calendar's settings and no state is kept here.
 */
#include <helpers/DateUtility.h>

#include <foundation/Calendar.h>

#include <array>

using namespace Foundation;

namespace {

Date add(Calendar::Unit unit, int32_t n, Date date)
{
    return Calendar().adding(date, unit, n);
}

// The order must match the arrays in setField and fieldsOf, because the values serve as indexes.
enum Field { Year, Month, Day, Hour, Minute, Second };

Date setField(Field field, int32_t value, Date date)
{
    Calendar calendar;
    auto c = calendar.components(date);
    std::array<int, 6> fields { c.year, c.month, c.day, c.hour, c.minute, c.second };
    fields[field] = value;
    // The date is rebuilt from whole fields, so any fraction of a second is lost. A value beyond
    // its field's range, such as day 31 in April, is left to the calendar to resolve.
    return calendar.date(fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]);
}

std::array<int, 6> fieldsOf(Date date)
{
    auto c = Calendar().components(date);
    return { c.year, c.month, c.day, c.hour, c.minute, c.second };
}

// Compares the first `count` fields from the year down: -1, 0 or 1.
int compareFields(Date a, Date b, size_t count)
{
    auto fa = fieldsOf(a);
    auto fb = fieldsOf(b);
    // The first difference decides. With count 2, March 2024 is greater than December 2023: the
    // years differ, so the months are not looked at.
    for (size_t i = 0; i < count; ++i) {
        if (fa[i] != fb[i])
            return fa[i] < fb[i] ? -1 : 1;
    }
    return 0;
}

}

Date DateUtility::addYears(int32_t n, Date date) { return add(Calendar::Unit::Year, n, date); }
Date DateUtility::addMonths(int32_t n, Date date) { return add(Calendar::Unit::Month, n, date); }
Date DateUtility::addDays(int32_t n, Date date) { return add(Calendar::Unit::Day, n, date); }
Date DateUtility::addMinutes(int32_t n, Date date) { return add(Calendar::Unit::Minute, n, date); }
Date DateUtility::addHours(int32_t n, Date date) { return add(Calendar::Unit::Hour, n, date); }
Date DateUtility::addSeconds(int32_t n, Date date) { return add(Calendar::Unit::Second, n, date); }
// Negated in 64 bits, since negating the lowest int32_t would overflow; 5 becomes -5.
Date DateUtility::removeDays(int32_t n, Date date) { return add(Calendar::Unit::Day, int32_t(-int64_t(n)), date); }

Date DateUtility::setMonth(int32_t value, Date date) { return setField(Month, value, date); }
Date DateUtility::setDay(int32_t value, Date date) { return setField(Day, value, date); }
Date DateUtility::setHour(int32_t value, Date date) { return setField(Hour, value, date); }
Date DateUtility::setMinute(int32_t value, Date date) { return setField(Minute, value, date); }
Date DateUtility::setSecond(int32_t value, Date date) { return setField(Second, value, date); }

bool DateUtility::isYearGreaterThan(Date a, Date b) { return compareFields(a, b, 1) > 0; }
bool DateUtility::isMonthGreaterThan(Date a, Date b) { return compareFields(a, b, 2) > 0; }
bool DateUtility::isDateGreaterThan(Date a, Date b) { return compareFields(a, b, 3) > 0; }
// Two dates within the same second compare as equal, so neither is greater.
bool DateUtility::isGreaterThan(Date a, Date b) { return compareFields(a, b, 6) > 0; }
bool DateUtility::isYearEqualTo(Date a, Date b) { return compareFields(a, b, 1) == 0; }
bool DateUtility::isMonthEqualTo(Date a, Date b) { return compareFields(a, b, 2) == 0; }
bool DateUtility::isDateEqualTo(Date a, Date b) { return compareFields(a, b, 3) == 0; }
bool DateUtility::isEqualTo(Date a, Date b) { return compareFields(a, b, 6) == 0; }

int32_t DateUtility::getHourFromDate(Date date) { return Calendar().components(date).hour; }
