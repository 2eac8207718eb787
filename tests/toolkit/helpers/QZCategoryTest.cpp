/*
 * Checks the calendar's month helpers on ordinary, leap and year-end dates and on a day that has
 * no midnight. Expected values are local dates built from fields, so a helper that counted in
 * blocks of 24 hours would miss them around the clock change.
 */
#include "HelpersFixture.h"

#include <foundation/Calendar.h>
#include <foundation/Strings.h>
#include <helpers/QZCategory.h>

using namespace Foundation;

// Month arithmetic in Santiago de Chile, where daylight saving starts at midnight: the 6th of
// September 2026 begins at 01:00.
class QZCategoryTest : public HelpersFixture {
protected:
    void SetUp() override
    {
        HelpersFixture::SetUp();
        ::setenv("TZ", "America/Santiago", 1);
    }
    static Date local(int y, int mo, int d, int h = 0, int mi = 0) { return Calendar().date(y, mo, d, h, mi); }
};

// Weekdays run from Sunday as 1 to Saturday as 7: 14 February 2026, a Saturday, gives 7.
// HXNSDateAdditions::weekDayNumber starts with Monday instead.
TEST_F(QZCategoryTest, MonthsFromCalendarFields)
{
    struct Case {
        Date date;
        Date first;
        int days;
        int weekday;
    };
    for (auto const& c : { Case { local(2026, 2, 14, 9), local(2026, 2, 1), 28, 7 }, Case { local(2028, 2, 29, 23, 59), local(2028, 2, 1), 29, 3 },
             Case { local(2026, 9, 6, 1), local(2026, 9, 1), 30, 1 }, Case { local(2026, 12, 31, 23), local(2026, 12, 1), 31, 5 } }) {
        EXPECT_EQ(QZCategory::firstOfMonth(c.date), c.first);
        EXPECT_EQ(QZCategory::daysInMonth(c.date), c.days);
        EXPECT_EQ(QZCategory::weekday(c.date), c.weekday);
    }
    // Across years, and the day whose midnight does not exist.
    EXPECT_EQ(QZCategory::firstOfMonth(local(2026, 12, 15), 1), local(2027, 1, 1));
    EXPECT_EQ(QZCategory::firstOfMonth(local(2026, 1, 31), -1), local(2025, 12, 1));
    // The start of the 6th is its first existing moment, 01:00; the same holds for dayDate below.
    EXPECT_EQ(QZCategory::dateWithDay(local(2026, 9, 20), 6), local(2026, 9, 6, 1));
    EXPECT_EQ(QZCategory::dayDate(local(2026, 9, 6, 15)), local(2026, 9, 6, 1));
    // September has 30 days, so day 31 carries over to 1 October.
    EXPECT_EQ(QZCategory::dateWithDay(local(2026, 9, 20), 31), local(2026, 10, 1));
    EXPECT_EQ(QZCategory::dayNumber(local(2026, 9, 5, 23, 59)), 5);
    EXPECT_TRUE(QZCategory::isSameMonth(local(2026, 9, 1), local(2026, 9, 30, 23)));
    // The same month number in another year is a different month.
    EXPECT_FALSE(QZCategory::isSameMonth(local(2026, 9, 1), local(2027, 9, 1)));

    // A leap-year February shows that the last day is worked out, not assumed to be the 28th.
    DateSource::setFixed(local(2028, 2, 10, 12));
    EXPECT_EQ(QZCategory::firstOfCurrentMonth(), local(2028, 2, 1));
    EXPECT_EQ(QZCategory::lastOfCurrentMonth(), local(2028, 2, 29));
}

TEST_F(QZCategoryTest, MonthNamesFromTheStringsTable)
{
    // The keys themselves when no bundle has them: the month chosen by number.
    EXPECT_EQ(QZCategory::monthString(local(2026, 3, 31, 23)), "March");
    EXPECT_EQ(QZCategory::monthYearString(local(2027, 12, 1)), "December 2027");
    EXPECT_EQ(QZCategory::yearString(local(2027, 1, 1)), "2027");
}
