#pragma once

#include <foundation/Value.h>

#include <cstdint>

// Gregorian calendar arithmetic in the device's time zone. Adding a unit keeps within the target
// month (Jan 31 + 1 month is the month's last day); setting a field rebuilds the date from all six
// fields, so an out-of-range value rolls over (day 31 in April is 1 May). Comparisons ignore time
// below the second.
class DateUtility {
public:
    using Date = Foundation::Date;

    static Date addYears(int32_t n, Date date);
    static Date addMonths(int32_t n, Date date);
    static Date addDays(int32_t n, Date date);
    static Date addMinutes(int32_t n, Date date);
    static Date addHours(int32_t n, Date date);
    static Date addSeconds(int32_t n, Date date);
    static Date removeDays(int32_t n, Date date);

    static Date setMonth(int32_t value, Date date);
    static Date setDay(int32_t value, Date date);
    static Date setHour(int32_t value, Date date);
    static Date setMinute(int32_t value, Date date);
    static Date setSecond(int32_t value, Date date);

    static bool isYearGreaterThan(Date a, Date b);
    static bool isMonthGreaterThan(Date a, Date b);
    static bool isDateGreaterThan(Date a, Date b);
    static bool isGreaterThan(Date a, Date b);
    static bool isYearEqualTo(Date a, Date b);
    static bool isMonthEqualTo(Date a, Date b);
    static bool isDateEqualTo(Date a, Date b);
    static bool isEqualTo(Date a, Date b);

    static int32_t getHourFromDate(Date date);
};
