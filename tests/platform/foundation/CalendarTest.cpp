/*
 * Checks calendar arithmetic and formatting, the injectable clock, the current locale, the log
 * sink and the device description. Much of this is process-wide state, so tests that change it put
 * it back, ZoneGuard through its destructor and the others by an explicit call; a later test in
 * the same process would otherwise see the change. Calendars get their zone by name or through TZ,
 * which keeps the results independent of the machine's own zone.
 */
#include "TempHome.h"

#include <foundation/Calendar.h>
#include <foundation/DateSource.h>
#include <foundation/DeviceInfo.h>
#include <foundation/Locale.h>
#include <foundation/Log.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

using namespace Foundation;

// Runs a test in a given TZ and restores the previous one afterwards.
class ZoneGuard {
public:
    explicit ZoneGuard(char const* zone)
    {
        // The old value is copied into a string before setenv runs, because the pointer getenv
        // returns may not survive a change to the variable.
        if (char const* old = std::getenv("TZ"))
            m_saved = old;
        ::setenv("TZ", zone, 1);
    }
    ~ZoneGuard()
    {
        if (m_saved)
            ::setenv("TZ", m_saved->c_str(), 1);
        else
            ::unsetenv("TZ");
    }

private:
    // Empty means TZ was not set at all, which differs from set to an empty text: the destructor
    // then removes the variable.
    std::optional<std::string> m_saved;
};

TEST(CalendarTest, FollowsTZAndItsChanges)
{
    Date instant { 1700000000 }; // 2023-11-14 22:13:20 UTC
    {
        ZoneGuard zone("Europe/Berlin");
        EXPECT_EQ(Calendar::localTimeZone(), "Europe/Berlin");
        auto c = Calendar().components(instant);
        EXPECT_EQ((std::array { c.year, c.month, c.day, c.hour, c.minute, c.second }), (std::array { 2023, 11, 14, 23, 13, 20 }));
        // Weekdays count from Sunday as 1, which makes Tuesday 3.
        EXPECT_EQ(c.weekday, 3); // Tuesday
    }
    {
        ZoneGuard zone("America/New_York");
        EXPECT_EQ(Calendar().components(instant).hour, 17);
    }
    {
        ZoneGuard zone("");
        EXPECT_EQ(Calendar().components(instant).hour, 22);
    }
    // A zone named in the constructor wins over TZ: 22:13 UTC plus nine hours is 07:13 the next
    // day in Tokyo.
    EXPECT_EQ(Calendar("Asia/Tokyo").components(instant).hour, 7);
}

TEST(CalendarTest, DaylightSavingChangeInBerlin)
{
    ZoneGuard zone("Europe/Berlin");
    Calendar calendar;
    // 2024-03-31 is 23 hours long, 2024-10-27 is 25 hours long.
    auto march30 = calendar.date(2024, 3, 30, 12);
    // Adding a day keeps the wall clock, not the elapsed time: noon to noon across the lost hour
    // is 23 hours.
    auto march31 = calendar.adding(march30, Calendar::Unit::Day, 1);
    EXPECT_EQ(march31.timeIntervalSince(march30), 23 * 3600.0);
    EXPECT_EQ(calendar.components(march31).hour, 12);
    // The clock goes back after midnight on the 27th, so the two midnights are still 24 hours
    // apart. Taking 18 elapsed hours off 18:00 would land on 01:00 instead.
    EXPECT_EQ(calendar.startOfDay(calendar.date(2024, 10, 27, 18)).timeIntervalSince(calendar.date(2024, 10, 26)), 86400.0);
    EXPECT_EQ(calendar.date(2024, 10, 28).timeIntervalSince(calendar.date(2024, 10, 27)), 25 * 3600.0);
    // 02:30 does not exist on 31 March: it moves forward by the gap.
    EXPECT_EQ(calendar.components(calendar.date(2024, 3, 31, 2, 30)).hour, 3);
}

TEST(CalendarTest, RollOverAndClamping)
{
    Calendar calendar("UTC");
    auto check = [&](Date d, int y, int m, int day, int h = 0) {
        auto c = calendar.components(d);
        EXPECT_EQ((std::array { c.year, c.month, c.day, c.hour }), (std::array { y, m, day, h }));
    };
    check(calendar.date(2024, 4, 31), 2024, 5, 1);
    check(calendar.date(2024, 1, 1, 24), 2024, 1, 2);
    check(calendar.date(2024, 13, 1), 2025, 1, 1);
    // Day 0 is the day before the 1st, here 29 February of a leap year.
    check(calendar.date(2024, 3, 0), 2024, 2, 29);
    // date() rolls surplus days into the next month, while adding() clamps to the last day: 31
    // January plus a month is 28 February, not 3 March.
    check(calendar.adding(calendar.date(2023, 1, 31), Calendar::Unit::Month, 1), 2023, 2, 28);
    check(calendar.adding(calendar.date(2024, 2, 29), Calendar::Unit::Year, 1), 2025, 2, 28);
    check(calendar.adding(calendar.date(2024, 3, 1), Calendar::Unit::Minute, -60), 2024, 2, 29, 23);
}

TEST(CalendarTest, FormatsAndParses)
{
    Calendar calendar("UTC");
    auto date = calendar.date(2024, 1, 31, 9, 5, 7);
    EXPECT_EQ(calendar.format(date, "yyyy-MM-dd HH:mm:ss"), "2024-01-31 09:05:07");
    // 31 January 2024 falls in week 5 whether weeks start on Sunday or on Monday.
    EXPECT_EQ(calendar.format(date, "w"), "5");
    EXPECT_EQ(calendar.formatSkeleton(date, "yMMMMd", "de_DE"), "31. Januar 2024");
    EXPECT_EQ(calendar.format(date, Calendar::Style::Long, Calendar::Style::None, "en_US"), "January 31, 2024");
    EXPECT_EQ(calendar.format(date, Calendar::Style::None, Calendar::Style::None), "");
    EXPECT_EQ(calendar.parse("2024-01-31 09:05:07", "yyyy-MM-dd HH:mm:ss"), date);
    EXPECT_FALSE(calendar.parse("31/01/2024", "yyyy-MM-dd HH:mm:ss"));
    EXPECT_EQ(Calendar::firstWeekday("en_US"), 1);
    EXPECT_EQ(Calendar::firstWeekday("de_DE"), 2);
}

TEST(DateSourceTest, InjectedNow)
{
    DateSource::setFixed(Date { 12345 });
    EXPECT_EQ(Date::now(), Date { 12345 });
    DateSource::reset();
    EXPECT_GT(Date::now().seconds, 1.6e9);
}

TEST(LocaleTest, CountryAndLanguage)
{
    Locale::setCurrent("de_DE.UTF-8");
    EXPECT_EQ(Locale::countryCode(), "DE");
    EXPECT_EQ(Locale::languageCode(), "de");
    Locale::setCurrent("en-US");
    EXPECT_EQ(Locale::current(), "en_US");
    Locale::setCurrent("fr");
    EXPECT_EQ(Locale::countryCode(), "");
    Locale::setCurrent({});
}

TEST(LogTest, LinesGoToTheSinkFilledSafely)
{
    std::vector<std::string> lines;
    Log::setSink([&](std::string_view line) { lines.emplace_back(line); });
    // The log's own formatter leaves %n as text; in printf it would write through a pointer
    // argument.
    Log::message("error: %@ %n", "disk full");
    Log::write("plain");
    // The sink holds a reference to the local vector, so it must be removed before the vector goes
    // out of scope.
    Log::setSink(nullptr);
    EXPECT_EQ(lines, (std::vector<std::string> { "error: disk full %n", "plain" }));
}

TEST(DeviceInfoTest, IdentifierIsRandomStableAndPrivate)
{
    std::string first;
    {
        TempHome home;
        first = DeviceInfo::identifier();
        EXPECT_EQ(first.size(), 40u);
        EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos);
        EXPECT_EQ(DeviceInfo::identifier(), first);
        struct stat st;
        ASSERT_EQ(::stat((home.path + "/Library/DeviceIdentifier").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    // A fresh home yields another identifier within the same process, so the value belongs to the
    // home and is not derived from the machine.
    TempHome other;
    EXPECT_NE(DeviceInfo::identifier(), first);
}

TEST(DeviceInfoTest, SettableDescription)
{
    // These defaults hold only while no earlier test has left its own settings behind, hence the
    // reset below.
    EXPECT_TRUE(DeviceInfo::isPad());
    EXPECT_FALSE(DeviceInfo::systemVersion().empty());
    DeviceInfo::setScale(2);
    DeviceInfo::setSystemVersion("3.2");
    DeviceInfo::setIdiom(DeviceInfo::Idiom::Phone);
    EXPECT_EQ(DeviceInfo::scale(), 2);
    EXPECT_EQ(DeviceInfo::systemVersion(), "3.2");
    EXPECT_FALSE(DeviceInfo::isPad());
    DeviceInfo::reset();
    EXPECT_EQ(DeviceInfo::scale(), 1);
}
