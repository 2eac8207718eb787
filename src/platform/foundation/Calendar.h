#pragma once

#include <foundation/Value.h>

#include <optional>
#include <string>
#include <string_view>

namespace Foundation {

// Fields of a date in the Gregorian calendar. Months and days count from 1; weekday 1 is Sunday.
struct DateComponents {
    int year { 1970 };
    int month { 1 };
    int day { 1 };
    int hour { 0 };
    int minute { 0 };
    int second { 0 };
    double fraction { 0 }; // below the second, 0 <= fraction < 1
    int weekday { 5 };
    int weekOfYear { 1 };

    bool operator==(DateComponents const&) const = default;
};

// The Gregorian calendar (ICU underneath) in the local time zone, which follows TZ: a change of
// TZ is noticed on the next call. An empty TZ means UTC, as in the C library; an unknown zone name
// is treated as UTC as well. A calendar made with a zone name uses that zone instead.
class Calendar {
public:
    enum class Unit { Year, Month, Day, Hour, Minute, Second };
    // Date and time styles: 0 none, 1 short, 2 medium, 3 long, 4 full.
    enum class Style { None = 0, Short = 1, Medium = 2, Long = 3, Full = 4 };

    Calendar() = default;
    explicit Calendar(std::string timeZone) : m_timeZone(std::move(timeZone)) { }

    // The local zone's identifier, such as "Europe/Berlin".
    static std::string localTimeZone();

    DateComponents components(Date date) const;
    // Builds a date from year, month, day, hour, minute and second (weekday and week are ignored).
    // Out-of-range fields roll over: day 31 of April is 1 May, hour 24 is 0 o'clock of the next day,
    // month 13 is January of the next year. A local time skipped by a daylight-saving change moves
    // forward by the gap.
    Date date(DateComponents const& components) const;
    Date date(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) const;

    // Adds one calendar unit; a month or year that lacks the day ends on its last day (Jan 31 + 1
    // month is Feb 28 or 29). Days keep the local time across daylight-saving changes.
    Date adding(Date date, Unit unit, int amount) const;
    // Midnight (local) of the date's day.
    Date startOfDay(Date date) const;

    // ICU pattern ("yyyy-MM-dd HH:mm:ss", "w") in the given locale (default: the current locale).
    std::string format(Date date, std::string_view pattern, std::string_view locale = {}) const;
    std::string format(Date date, Style dateStyle, Style timeStyle, std::string_view locale = {}) const;
    // A skeleton such as "yMMMMd" turned into the locale's best pattern.
    std::string formatSkeleton(Date date, std::string_view skeleton, std::string_view locale = {}) const;
    // The locale's best pattern for a skeleton ("MMMMd" gives "d. MMMM" in German, "MMMM d" in
    // English); empty when ICU has none.
    static std::string bestPattern(std::string_view skeleton, std::string_view locale = {});

    // Parses a text in the given pattern; std::nullopt when it does not match.
    std::optional<Date> parse(std::string_view text, std::string_view pattern, std::string_view locale = "en_US_POSIX") const;

    // The first weekday of the locale's week: 1 Sunday, 2 Monday.
    static int firstWeekday(std::string_view locale = {});

private:
    std::string m_timeZone;
};

}
