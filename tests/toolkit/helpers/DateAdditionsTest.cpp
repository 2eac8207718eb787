/*
 * Checks day, month and clock arithmetic, date texts and comparisons against wall-clock dates in
 * Berlin, a zone with a 23-hour and a 25-hour day in 2024. Inputs are built from calendar fields,
 * and results are compared as dates or split back into fields, so expectations read as local time.
 * The two helper sets under test treat a day past the end of a month differently, and the expected
 * values hold them to that. Zone, current time, language and region are process-wide; the base
 * fixture restores the first two, and the test that changes the others clears them itself.
 */
#include "HelpersFixture.h"

#include <foundation/Calendar.h>
#include <foundation/Locale.h>
#include <foundation/Strings.h>
#include <helpers/DateUtility.h>
#include <helpers/HXNSDateAdditions.h>

using namespace Foundation;

class DateHelpersTest : public HelpersFixture {
protected:
    void SetUp() override
    {
        // The base must run first: it saves the caller's TZ, and after the setenv below it would
        // save Berlin and restore that instead.
        HelpersFixture::SetUp();
        ::setenv("TZ", "Europe/Berlin", 1);
    }
    Date local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) { return Calendar().date(y, mo, d, h, mi, s); }
    // Splits a date into local year, month, day, hour, minute and second, so a failed comparison
    // shows which field is off.
    std::array<int, 6> fields(Date date)
    {
        auto c = Calendar().components(date);
        return { c.year, c.month, c.day, c.hour, c.minute, c.second };
    }
};

// Results of the day and month steps fall on local midnight, whatever time the input carried.
TEST_F(DateHelpersTest, DayArithmetic)
{
    EXPECT_EQ(HXNSDateAdditions::dayDate(local(2024, 5, 6, 13, 14, 15)), local(2024, 5, 6));
    EXPECT_EQ(HXNSDateAdditions::dayDateByAddingNumberOfDays(local(2024, 3, 1, 10), -1), local(2024, 2, 29));
    // Day 70 of January runs on through the months: 70 - 31 = 39 February, and 39 - 29 = 10 March
    // in a leap year.
    EXPECT_EQ(HXNSDateAdditions::dayDateByAddingNumberOfDays(local(2024, 1, 30), 40), local(2024, 3, 10));
    // The day number is kept and overflows into the next month: 31 February 2023 is three days
    // past the 28th, so 3 March. In leap year 2024, below, it is 2 March.
    EXPECT_EQ(HXNSDateAdditions::dayDateByAddingNumberOfMonths(local(2023, 1, 31), 1), local(2023, 3, 3));
    EXPECT_EQ(HXNSDateAdditions::dayDateByAddingNumberOfMonths(local(2024, 1, 31), 1), local(2024, 3, 2));
    // Month 1 - 13 = -12 counts back through the year boundary twice, to December 2022.
    EXPECT_EQ(HXNSDateAdditions::dayDateByAddingNumberOfMonths(local(2024, 1, 15), -13), local(2022, 12, 15));
    EXPECT_EQ(HXNSDateAdditions::weekDayNumber(local(2024, 5, 5)), 7); // Sunday
    EXPECT_EQ(HXNSDateAdditions::weekDayNumber(local(2024, 5, 6)), 1); // Monday
    // Hour and minute come from the second argument, whose date is ignored; its 30 seconds are
    // dropped.
    EXPECT_EQ(HXNSDateAdditions::dateWithTime(local(2024, 5, 6), local(2000, 1, 1, 7, 45, 30)), local(2024, 5, 6, 7, 45));
    EXPECT_EQ(HXNSDateAdditions::sqlDate(local(2024, 5, 6, 7, 8, 9)), "2024-05-06 07:08:09");
}

// Distances run from midnight to midnight and are cut to whole days. In spring 30 March to 2 April
// is 71 hours, which gives 2, not 3. In autumn 26 to 29 October is 73 hours, which gives 3,
// although only 50 hours lie between the two times passed in.
TEST_F(DateHelpersTest, NumberOfDaysAcrossDaylightSaving)
{
    // Spring: 31 March 2024 has 23 hours, so the distance falls one hour short of whole days.
    EXPECT_EQ(HXNSDateAdditions::numberOfDaysSinceDate(local(2024, 4, 2, 9), local(2024, 3, 30, 22)), 2);
    // The cut goes toward zero: -71 hours gives -2, where rounding down would give -3.
    EXPECT_EQ(HXNSDateAdditions::numberOfDaysSinceDate(local(2024, 3, 30, 1), local(2024, 4, 2, 9)), -2);
    // Autumn: the 25-hour day does not change the result.
    EXPECT_EQ(HXNSDateAdditions::numberOfDaysSinceDate(local(2024, 10, 29), local(2024, 10, 26, 23)), 3);
    EXPECT_EQ(HXNSDateAdditions::numberOfDaysSinceDate(local(2024, 6, 10, 23), local(2024, 6, 10, 1)), 0);
}

TEST_F(DateHelpersTest, DurationAndAge)
{
    // The Date serves as a plain count of seconds here, so the Berlin offset must not shift it:
    // 5400 s is 1 h 30 min.
    EXPECT_EQ(HXNSDateAdditions::durationString(Date { 5400 }), "01:30");
    // 45296 s is 12 h 34 min 56 s; the seconds are cut off, not rounded.
    EXPECT_EQ(HXNSDateAdditions::durationString(Date { 45296 }), "12:34");
    EXPECT_EQ(HXNSDateAdditions::durationString(Date { -600 }), "-00:10");
    EXPECT_EQ(HXNSDateAdditions::durationString(Date { 0 }), "00:00");

    // Freezes the current time so that the ages below stay fixed; the base TearDown resets the
    // source.
    DateSource::setFixed(local(2024, 6, 15, 12));
    EXPECT_EQ(HXNSDateAdditions::yearsBeforeNow(local(1990, 6, 15)), 34); // anniversary today
    EXPECT_EQ(HXNSDateAdditions::yearsBeforeNow(local(1990, 6, 16)), 33); // tomorrow
    // The month decides before the day: 31 May has passed by 15 June although 31 > 15, and 1 July
    // has not although 1 < 15.
    EXPECT_EQ(HXNSDateAdditions::yearsBeforeNow(local(1990, 5, 31)), 34);
    EXPECT_EQ(HXNSDateAdditions::yearsBeforeNow(local(1990, 7, 1)), 33);
}

// Days and times are written as the interface's language writes them, with the desktop's region
// when the desktop speaks that language (an Austrian desktop's "Jänner").
TEST_F(DateHelpersTest, StylesFollowTheInterfaceLanguage)
{
    // The desktop's locale and the interface language go in; the three texts expected for 31
    // January 2024, 09:05, come out.
    struct Case {
        char const* desktop;
        char const* language;
        char const* longDay;
        char const* shortDay;
        char const* shortTime;
    };
    // An English desktop with a German interface must give German texts, so the language outranks
    // the desktop. The region shows only where both share a language, as in the de_AT row. Some
    // expected texts hold a narrow no-break space (U+202F), which a plain space would not match.
    Case const cases[] = {
        { "en_US", "en", "January 31, 2024", "1/31/24", "9:05\u202FAM" },
        { "en_US", "de", "31. Januar 2024", "31.01.24", "09:05" },
        { "de_DE", "de", "31. Januar 2024", "31.01.24", "09:05" },
        { "de_AT", "de", "31. J\u00E4nner 2024", "31.01.24", "09:05" },
        { "en_US", "ru", "31 \u044F\u043D\u0432\u0430\u0440\u044F 2024\u202F\u0433.", "31.01.2024", "09:05" },
        { "de_DE", "ru", "31 \u044F\u043D\u0432\u0430\u0440\u044F 2024\u202F\u0433.", "31.01.2024", "09:05" },
        { "en_US", "es", "31 de enero de 2024", "31/1/24", "9:05" },
        { "en_US", "fr", "31 janvier 2024", "31/01/2024", "09:05" },
        { "en_US", "it", "31 gennaio 2024", "31/01/24", "09:05" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.desktop) + " " + c.language);
        Locale::setCurrent(c.desktop);
        Strings::setPreferredLanguages({ c.language });
        // Style 3 is the long form, 1 the short one, and 0 yields an empty text.
        EXPECT_EQ(HXNSDateAdditions::dayStringWithStyle(local(2024, 1, 31, 9, 5), 3), c.longDay);
        EXPECT_EQ(HXNSDateAdditions::dayStringWithStyle(local(2024, 1, 31, 9, 5), 1), c.shortDay);
        EXPECT_EQ(HXNSDateAdditions::timeStringWithStyle(local(2024, 1, 31, 9, 5), 1), c.shortTime);
        EXPECT_EQ(HXNSDateAdditions::dayStringWithStyle(local(2024, 1, 31, 9, 5), 0), "");
    }
    // The base TearDown does not touch these two settings, so without the resets the last row's
    // French and Italian setup would leak into later tests.
    Strings::setPreferredLanguages({});
    Locale::setCurrent({});
}

TEST_F(DateHelpersTest, DateUtilityAddAndSet)
{
    auto base = local(2024, 4, 10, 10, 30, 15);
    EXPECT_EQ(fields(DateUtility::addMinutes(-30, base)), (std::array { 2024, 4, 10, 10, 0, 15 }));
    EXPECT_EQ(fields(DateUtility::addMinutes(90, base)), (std::array { 2024, 4, 10, 12, 0, 15 }));
    EXPECT_EQ(fields(DateUtility::addMinutes(-60, base)), (std::array { 2024, 4, 10, 9, 30, 15 }));
    // Adding months or years stops at the last day of the target month: 31 January gives 29
    // February, unlike dayDateByAddingNumberOfMonths, which rolls on into March.
    EXPECT_EQ(fields(DateUtility::addMonths(1, local(2024, 1, 31))), (std::array { 2024, 2, 29, 0, 0, 0 }));
    EXPECT_EQ(fields(DateUtility::addYears(1, local(2024, 2, 29))), (std::array { 2025, 2, 28, 0, 0, 0 }));
    // Day 10 - 10 = 0 of April is 31 March; the time of day stays.
    EXPECT_EQ(fields(DateUtility::removeDays(10, base)), (std::array { 2024, 3, 31, 10, 30, 15 }));
    EXPECT_EQ(fields(DateUtility::addSeconds(45, base)), (std::array { 2024, 4, 10, 10, 31, 0 }));
    EXPECT_EQ(fields(DateUtility::addHours(14, base)), (std::array { 2024, 4, 11, 0, 30, 15 }));
    // Across the spring change a day keeps the local time.
    EXPECT_EQ(fields(DateUtility::addDays(1, local(2024, 3, 30, 12))), (std::array { 2024, 3, 31, 12, 0, 0 }));

    // Setters do not clamp; a value out of range carries into the next larger field. Day 31 of
    // April becomes 1 May, hour 24 the next day at 0, and minute 61 one hour and one minute.
    EXPECT_EQ(fields(DateUtility::setDay(31, base)), (std::array { 2024, 5, 1, 10, 30, 15 }));
    EXPECT_EQ(fields(DateUtility::setHour(24, base)), (std::array { 2024, 4, 11, 0, 30, 15 }));
    EXPECT_EQ(fields(DateUtility::setMonth(2, local(2024, 1, 31))), (std::array { 2024, 3, 2, 0, 0, 0 }));
    EXPECT_EQ(fields(DateUtility::setMinute(61, base)), (std::array { 2024, 4, 10, 11, 1, 15 }));
    EXPECT_EQ(fields(DateUtility::setSecond(0, base)), (std::array { 2024, 4, 10, 10, 30, 0 }));
    EXPECT_EQ(DateUtility::getHourFromDate(local(2024, 4, 10, 23, 59, 59)), 23);
}

// The day, month and year variants ignore whatever is finer than their unit, while isGreaterThan
// and isEqualTo work on whole seconds.
TEST_F(DateHelpersTest, DateUtilityComparisons)
{
    auto morning = local(2024, 4, 10, 8);
    auto evening = local(2024, 4, 10, 20);
    EXPECT_FALSE(DateUtility::isDateGreaterThan(morning, evening));
    EXPECT_FALSE(DateUtility::isDateGreaterThan(evening, morning));
    EXPECT_TRUE(DateUtility::isDateEqualTo(morning, evening));
    EXPECT_TRUE(DateUtility::isGreaterThan(evening, morning));
    EXPECT_FALSE(DateUtility::isEqualTo(evening, morning));
    // Both lie within the same second, so neither is greater and they count as equal despite the
    // half second between them.
    auto a = Date { morning.seconds + 0.2 };
    auto b = Date { morning.seconds + 0.7 };
    EXPECT_FALSE(DateUtility::isGreaterThan(a, b));
    EXPECT_FALSE(DateUtility::isGreaterThan(b, a));
    EXPECT_TRUE(DateUtility::isEqualTo(a, b));
    auto nextYear = local(2025, 1, 1);
    EXPECT_TRUE(DateUtility::isYearGreaterThan(nextYear, evening));
    // The year weighs before the month: January 2025 is later than April 2024 although 1 < 4.
    EXPECT_TRUE(DateUtility::isMonthGreaterThan(nextYear, evening));
    EXPECT_FALSE(DateUtility::isMonthGreaterThan(local(2024, 4, 30), evening));
    EXPECT_TRUE(DateUtility::isMonthEqualTo(local(2024, 4, 30), evening));
    EXPECT_FALSE(DateUtility::isYearEqualTo(nextYear, evening));
}
