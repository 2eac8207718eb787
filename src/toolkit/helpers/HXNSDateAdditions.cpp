#include <helpers/HXNSDateAdditions.h>

#include <foundation/Calendar.h>
#include <foundation/Formatter.h>
#include <foundation/Locale.h>

#include <cmath>

using namespace Foundation;

namespace {

Calendar::Style style(unsigned value)
{
    return value > 4 ? Calendar::Style::Full : Calendar::Style(value);
}

}

Date HXNSDateAdditions::dayDate(Date date)
{
    auto c = Calendar().components(date);
    return Calendar().date(c.year, c.month, c.day);
}

// Only year, month and week of year are given; the calendar takes the week's first day (in the
// root locale, Sunday) at midnight.
Date HXNSDateAdditions::weekDate(Date date)
{
    Calendar calendar;
    auto c = calendar.components(date);
    auto start = calendar.date(c.year, c.month, c.day);
    return calendar.adding(start, Calendar::Unit::Day, -(c.weekday - 1));
}

Date HXNSDateAdditions::weekDateFromDate(Date date, Date from)
{
    return Date { 604800.0 + date.timeIntervalSince(from) };
}

std::string HXNSDateAdditions::weekStringDate(Date date)
{
    return Calendar().format(date, "w");
}

Date HXNSDateAdditions::dayDateByAddingNumberOfDays(Date date, int32_t days)
{
    auto c = Calendar().components(date);
    return Calendar().date(c.year, c.month, int(int64_t(c.day) + days));
}

Date HXNSDateAdditions::dayDateByAddingNumberOfMonths(Date date, int32_t months)
{
    auto c = Calendar().components(date);
    return Calendar().date(c.year, int(int64_t(c.month) + months), c.day);
}

// Only hour and minute are given; the remaining fields are those of 1 January 1970.
Date HXNSDateAdditions::timeDate(Date date)
{
    auto c = Calendar().components(date);
    return Calendar().date(1970, 1, 1, c.hour, c.minute);
}

Date HXNSDateAdditions::dateWithTime(Date date, Date time)
{
    auto day = Calendar().components(date);
    auto clock = Calendar().components(time);
    return Calendar().date(day.year, day.month, day.day, clock.hour, clock.minute, 0);
}

std::string HXNSDateAdditions::sqlDate(Date date)
{
    return Calendar().format(date, "yyyy-MM-dd HH:mm:ss");
}

// Days and times are written as the interface's language writes them (the desktop's region when it
// speaks that language too): a Russian screen on an English desktop reads "15 декабря 2026 г.", not
// "December 15, 2026".
std::string HXNSDateAdditions::dayStringWithStyle(Date date, unsigned value)
{
    return Calendar().format(date, style(value), Calendar::Style::None, Locale::interface());
}

std::string HXNSDateAdditions::timeStringWithStyle(Date date, unsigned value)
{
    return Calendar().format(date, Calendar::Style::None, style(value), Locale::interface());
}

std::string HXNSDateAdditions::durationString(Date date)
{
    double s = date.seconds;
    std::string sign = s < 0 ? "-" : "";
    s = std::fabs(s);
    if (!std::isfinite(s) || s > 1e15)
        s = 0;
    auto h = int64_t(s / 3600);
    auto m = int64_t((s - double(h) * 3600) / 60);
    return Formatter::format("%@%@%d:%@%d", sign, h < 10 ? "0" : "", h, m < 10 ? "0" : "", m);
}

int32_t HXNSDateAdditions::yearsBeforeNow(Date birthDate)
{
    Calendar calendar;
    auto birth = calendar.components(birthDate);
    auto today = calendar.components(Date::now());
    int32_t years = today.year - birth.year;
    if (birth.month < today.month)
        return years;
    if (birth.month > today.month)
        return years - 1;
    return today.day < birth.day ? years - 1 : years;
}

int32_t HXNSDateAdditions::numberOfDaysSinceDate(Date date, Date since)
{
    double seconds = dayDate(date).timeIntervalSince(dayDate(since));
    return int32_t(std::trunc(seconds / 60 / 60 / 24));
}

int HXNSDateAdditions::weekDayNumber(Date date)
{
    int weekday = Calendar().components(date).weekday; // 1 Sunday ... 7 Saturday
    return weekday == 1 ? 7 : weekday - 1;
}
