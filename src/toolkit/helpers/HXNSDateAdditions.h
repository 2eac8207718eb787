#pragma once

#include <foundation/Value.h>

#include <cstdint>
#include <string>

// Date helpers in the Gregorian calendar and the device's time zone (TZ); texts of days and times
// are in the interface's locale (Foundation::Locale::interface()). Operations on a date take it as their first argument.
class HXNSDateAdditions {
public:
    static Foundation::Date dayDate(Foundation::Date date);
    static Foundation::Date weekDate(Foundation::Date date);
    static Foundation::Date weekDateFromDate(Foundation::Date date, Foundation::Date from);
    static std::string weekStringDate(Foundation::Date date);
    static Foundation::Date dayDateByAddingNumberOfDays(Foundation::Date date, int32_t days);
    static Foundation::Date dayDateByAddingNumberOfMonths(Foundation::Date date, int32_t months);
    static Foundation::Date timeDate(Foundation::Date date);
    static Foundation::Date dateWithTime(Foundation::Date date, Foundation::Date time);
    static std::string sqlDate(Foundation::Date date);
    // Styles: 0 none, 1 short, 2 medium, 3 long, 4 full.
    static std::string dayStringWithStyle(Foundation::Date date, unsigned style);
    static std::string timeStringWithStyle(Foundation::Date date, unsigned style);
    // The date's seconds since 1970 as a duration "hh:mm", "-00:10" for -600 s.
    static std::string durationString(Foundation::Date date);
    static int32_t yearsBeforeNow(Foundation::Date birthDate);
    // Whole days between the two dates' day starts, truncated; a day shortened by daylight saving in
    // between makes it one less in magnitude.
    static int32_t numberOfDaysSinceDate(Foundation::Date date, Foundation::Date since);
    // Monday 1 ... Sunday 7.
    static int weekDayNumber(Foundation::Date date);
};
