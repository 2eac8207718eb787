// The month calendar control: the grid of each kind of month (also in Santiago de Chile and in a
// German locale, where weeks would start on Monday), today and the marks, where a touch lands, what
// touches and drags report, moving between months and the slide.
#include "CalendarFixture.h"

#include <calendar/QZCalendarView.h>
#include <helpers/QZCategory.h>

#include <sstream>
#include <tuple>

using namespace CalendarTest;

namespace {

// Rows of a grid as text, greyed days in parentheses: "(30) (31) 1 2 3 4 5".
std::vector<std::string> rowsOf(QZCalendarMonthView const& month)
{
    std::vector<std::string> rows;
    for (auto const& day : month.dayViews()) {
        auto f = day->frame();
        auto row = size_t(f.y() / QZCalendarDayView::Height);
        if (rows.size() <= row)
            rows.resize(row + 1);
        auto text = day->active() ? day->value() : "(" + day->value() + ")";
        rows[row] += (rows[row].empty() ? "" : " ") + text;
    }
    return rows;
}

struct Report {
    std::string kind;
    std::string value;
    Foundation::Date month;
};

class RecordingDelegate final : public QZCalendarViewDelegate {
public:
    std::vector<int> calendarViewMarksForDaysInMonth(QZCalendarView&, Foundation::Date month) override
    {
        asked.push_back(month);
        return marks;
    }
    void calendarViewDateWasSelected(QZCalendarView&, std::string const& value, Foundation::Date month) override
    {
        reports.push_back({ "selected", value, month });
    }
    void calendarViewDateWasChanged(QZCalendarView&, std::string const& value, Foundation::Date month) override
    {
        reports.push_back({ "changed", value, month });
    }
    void calendarViewDidChangeHeight(QZCalendarView& view) override { heights.push_back(view.frame().height()); }

    std::vector<int> marks;
    std::vector<Foundation::Date> asked;
    std::vector<Report> reports;
    std::vector<double> heights;
};

class MonthGridTest : public CalendarTestBase {
protected:
    void SetUp() override
    {
        CalendarTestBase::SetUp();
        Foundation::Locale::setCurrent("de_DE");
        Foundation::Strings::setPreferredLanguages({ "de" });
        Foundation::Strings::clearCache();
    }

    static std::shared_ptr<QZCalendarMonthView> month(int year, int number, int today = -1, std::vector<int> marks = {})
    {
        return std::make_shared<QZCalendarMonthView>(UI::Rect { 0, 0, QZCalendarView::Width, 0 },
            QZCategory::firstOfMonth(local(year, number, 15)), today, std::move(marks));
    }

    // The control for the month of `now`, in a screen of the window.
    std::shared_ptr<QZCalendarView> showControl(Foundation::Date now)
    {
        setNow(now);
        host = std::make_shared<HostScreen>();
        UI::Application::shared().setRootViewController(host);
        auto control = std::make_shared<QZCalendarView>(UI::Rect { 100, 100, 0, 0 }, &delegate);
        host->view()->addSubview(control);
        driver.wait(0.1);
        return control;
    }

    // The middle of a cell of the current grid, in window coordinates.
    static UI::Point centreOf(QZCalendarDayView const& day)
    {
        auto f = day.frame();
        return day.superview()->convertPoint({ f.x() + 20, f.y() + 20 }, nullptr);
    }
    static QZCalendarDayView* find(QZCalendarView& control, std::string const& value, bool active = true)
    {
        for (auto const& day : control.currentMonthView()->dayViews()) {
            if (day->value() == value && day->active() == active)
                return day.get();
        }
        return nullptr;
    }

    RecordingDelegate delegate;
};

TEST_F(MonthGridTest, EachKindOfMonthFillsItsRows)
{
    struct Case {
        int year, month;
        char const* what;
        int firstWeekday, days;
        char const* firstRow;
        char const* lastRow;
        int lines;
    };
    Case const cases[] = {
        { 2026, 2, "starts on Sunday, 28 days", 1, 28, "1 2 3 4 5 6 7", "22 23 24 25 26 27 28", 3 },
        { 2027, 1, "starts on Friday, 31 days: folded", 6, 31, "3 4 5 6 7 1/8 2/9", "31 (1) (2) (3) (4) (5) (6)", 4 },
        { 2026, 5, "starts on Friday, 31 days: folded", 6, 31, "3 4 5 6 7 1/8 2/9", "31 (1) (2) (3) (4) (5) (6)", 4 },
        { 2025, 11, "30 days from a Saturday: folded", 7, 30, "2 3 4 5 6 7 1/8", "30 (1) (2) (3) (4) (5) (6)", 4 },
        { 2026, 8, "31 days from a Saturday: folded", 7, 31, "2 3 4 5 6 7 1/8", "30 31 (1) (2) (3) (4) (5)", 4 },
        { 2028, 2, "leap February from a Tuesday", 3, 29, "(30) (31) 1 2 3 4 5", "27 28 29 (1) (2) (3) (4)", 4 },
        { 2026, 9, "the month whose 6th starts at 01:00", 3, 30, "(30) (31) 1 2 3 4 5", "27 28 29 30 (1) (2) (3)", 4 },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << " " << c.what);
        auto grid = month(c.year, c.month);
        EXPECT_EQ(grid->firstWeekday(), c.firstWeekday);
        EXPECT_EQ(QZCategory::daysInMonth(grid->firstDate()), c.days);
        auto rows = rowsOf(*grid);
        ASSERT_EQ(rows.size(), size_t(c.lines + 1));
        EXPECT_EQ(rows.front(), c.firstRow);
        EXPECT_EQ(rows.back(), c.lastRow);
        EXPECT_EQ(grid->lines(), c.lines);
        EXPECT_EQ(grid->frame().height(), 44.0 * (c.lines + 1));
        EXPECT_EQ(grid->dayViews().size(), size_t(7 * (c.lines + 1)));
        // Every day of the month is in the grid exactly once.
        std::vector<int> seen(size_t(c.days + 1), 0);
        for (auto const& day : grid->dayViews()) {
            if (!day->active())
                continue;
            auto const& value = day->value();
            auto slash = value.find('/');
            ++seen[size_t(std::stoi(value.substr(0, slash)))];
            if (slash != std::string::npos)
                ++seen[size_t(std::stoi(value.substr(slash + 1)))];
        }
        EXPECT_EQ(std::count(seen.begin() + 1, seen.end(), 1), c.days);
    }
    // Cells stand in rows of 46 x 44 points from Sunday (x 0) to Saturday (x 276), also in a
    // German locale whose weeks begin on Monday.
    auto february = month(2026, 2);
    EXPECT_EQ(february->dayViews()[0]->frame(), (UI::Rect { 0, 0, 46, 44 }));
    EXPECT_EQ(february->dayViews()[13]->frame(), (UI::Rect { 276, 44, 46, 44 }));
    EXPECT_EQ(QZCategory::monthYearString(february->firstDate()), "Februar 2026");
}

TEST_F(MonthGridTest, TodayAndMarks)
{
    struct Case {
        int year, month, today;
        std::vector<int> marks;
        char const* todayCell; // nullptr: no cell is today
        std::vector<std::string> marked;
    };
    Case const cases[] = {
        // Folded first row: no cell of it is today, a single day or either day of a folded cell, and
        // nothing is selected then; below it today is drawn as in any month.
        { 2027, 1, 5, { 0 }, nullptr, { "1/8" } },
        { 2027, 1, 8, { 6, 30 }, nullptr, { "7", "31" } },
        { 2027, 1, 2, { 8, 13 }, nullptr, { "2/9", "14" } },
        { 2027, 1, 20, {}, "20", {} },
        // Greyed days are never today nor marked; a month shown without today has no today cell.
        { 2028, 2, 29, { 28, 0 }, "29", { "1", "29" } },
        { 2028, 2, -1, { 1 }, nullptr, { "2" } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << " today " << c.today);
        auto grid = month(c.year, c.month, c.today, c.marks);
        std::vector<std::string> today;
        std::vector<std::string> marked;
        for (auto const& day : grid->dayViews()) {
            if (day->today())
                today.push_back(day->value());
            if (day->marked())
                marked.push_back(day->value());
            if (!day->active()) {
                EXPECT_FALSE(day->today() || day->marked()) << day->value();
            }
        }
        EXPECT_EQ(marked, c.marked);
        if (!c.todayCell) {
            EXPECT_TRUE(today.empty());
            EXPECT_EQ(grid->selectedDay(), nullptr);
            continue;
        }
        ASSERT_EQ(today, std::vector<std::string> { c.todayCell });
        ASSERT_NE(grid->selectedDay(), nullptr);
        EXPECT_EQ(grid->selectedDay()->value(), c.todayCell);
        EXPECT_TRUE(grid->selectedDay()->selected());
    }

    // Selecting by number finds a folded cell by either of its days and skips greyed cells.
    auto grid = month(2028, 2, 29);
    grid->selectDay(30);
    EXPECT_EQ(grid->selectedDay()->value(), "29") << "the greyed 30 is not a day of February";
    grid = month(2027, 1, 20);
    grid->selectDay(9);
    EXPECT_EQ(grid->selectedDay()->value(), "2/9");
    int selected = 0;
    for (auto const& day : grid->dayViews())
        selected += day->selected();
    EXPECT_EQ(selected, 1);
}

TEST_F(MonthGridTest, OnlyPointsOnTheCellsHitACell)
{
    auto five = month(2028, 2);
    auto four = month(2026, 2);
    double nan = std::nan("");
    struct Case {
        QZCalendarMonthView* grid;
        UI::Point point;
        std::optional<size_t> index;
    };
    Case const cases[] = {
        { five.get(), { 0, 0 }, 0 },
        { five.get(), { 45.9, 43.9 }, 0 },
        { five.get(), { 46, 0 }, 1 },
        { five.get(), { 319.9, 10 }, 6 },
        { five.get(), { 10, 44 }, 7 },
        { five.get(), { 300, 219.9 }, 34 },
        { five.get(), { -0.1, 10 }, std::nullopt },
        { five.get(), { -46, 50 }, std::nullopt },       // would wrap into the row above
        { five.get(), { 10, -0.1 }, std::nullopt },
        { five.get(), { 320, 10 }, std::nullopt },       // the clipped last 2 points of Saturday
        { five.get(), { 321.9, 10 }, std::nullopt },
        { five.get(), { 330, 10 }, std::nullopt },       // would wrap into the next row
        { five.get(), { 10, 220 }, std::nullopt },       // below the fifth row
        { four.get(), { 10, 176 }, std::nullopt },       // below the fourth row
        { four.get(), { 10, 175 }, 21 },
        { five.get(), { nan, 10 }, std::nullopt },
        { five.get(), { 10, 1e12 }, std::nullopt },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x << ", " << c.point.y);
        EXPECT_EQ(c.grid->cellIndexAt(c.point), c.index);
    }
}

TEST_F(MonthGridTest, TouchesReportEachCellOnce)
{
    auto control = showControl(local(2028, 2, 10, 9));
    ASSERT_EQ(control->frame(), (UI::Rect { 100, 100, 320, 264 }));
    EXPECT_EQ(delegate.asked.size(), 1u);

    // A tap on a day, then a drag that stays in one cell and one that crosses into the next.
    driver.tapPoint(centreOf(*find(*control, "15")));
    auto from = centreOf(*find(*control, "16"));
    driver.drag(from, { from.x + 20, from.y + 20 }, 6);
    driver.drag(from, { from.x + 46, from.y }, 6);
    // Drags that leave the grid on each side from a cell at that side: the first cell only.
    for (auto const& [value, dx, dy] : { std::tuple { "13", -400.0, 0.0 }, std::tuple { "12", 400.0, 0.0 },
             std::tuple { "1", 0.0, -300.0 }, std::tuple { "27", 0.0, 300.0 } }) {
        auto start = centreOf(*find(*control, value));
        driver.drag(start, { start.x + dx, start.y + dy }, 6);
    }
    std::vector<std::string> values;
    for (auto const& report : delegate.reports) {
        EXPECT_EQ(report.kind, "selected");
        EXPECT_EQ(report.month, local(2028, 2, 1));
        values.push_back(report.value);
    }
    EXPECT_EQ(values, (std::vector<std::string> { "15", "16", "16", "17", "13", "12", "1", "27" }));
    EXPECT_EQ(control->currentMonthView()->selectedDay()->value(), "27");
    EXPECT_FALSE(find(*control, "10")->selected()) << "today no longer selected";
    EXPECT_TRUE(find(*control, "10")->today());
}

TEST_F(MonthGridTest, GreyedDaysMoveToTheirMonth)
{
    auto control = showControl(local(2028, 2, 10, 9));
    // The greyed 30 at the start: January 2028, whose day 30 gets selected. The finger that went
    // down there reports nothing more while the months slide.
    auto& app = UI::Application::shared();
    auto greyed = centreOf(*find(*control, "30", false));
    app.sendTouch(greyed, UI::TouchPhase::Began);
    app.sendTouch({ greyed.x + 50, greyed.y }, UI::TouchPhase::Moved);
    app.sendTouch({ greyed.x + 100, greyed.y + 50 }, UI::TouchPhase::Moved);
    app.sendTouch({ greyed.x + 100, greyed.y + 50 }, UI::TouchPhase::Ended);
    ASSERT_EQ(delegate.reports.size(), 1u);
    EXPECT_EQ(delegate.reports[0].kind, "changed");
    EXPECT_EQ(delegate.reports[0].value, "30");
    EXPECT_EQ(delegate.reports[0].month, local(2028, 1, 1));
    EXPECT_EQ(control->currentMonth(), local(2028, 1, 1));
    EXPECT_EQ(control->monthString(), "Januar 2028");
    EXPECT_EQ(control->currentMonthView()->selectedDay()->value(), "30");
    EXPECT_FALSE(find(*control, "10")->today()) << "today only in the current month";
    driver.wait(QZCalendarView::SlideDelay + QZCalendarView::SlideDuration);

    // January 2028 starts on a Saturday: folded. A touch on its 1/8 reports both days.
    driver.tapPoint(centreOf(*find(*control, "1/8")));
    ASSERT_EQ(delegate.reports.size(), 2u);
    EXPECT_EQ(delegate.reports[1].kind, "selected");
    EXPECT_EQ(delegate.reports[1].value, "1/8");

    // The greyed 3 at the end: February again, day 3 selected.
    driver.tapPoint(centreOf(*find(*control, "3", false)));
    ASSERT_EQ(delegate.reports.size(), 3u);
    EXPECT_EQ(delegate.reports[2].kind, "changed");
    EXPECT_EQ(delegate.reports[2].value, "3");
    EXPECT_EQ(delegate.reports[2].month, local(2028, 2, 1));
    EXPECT_EQ(control->currentMonthView()->selectedDay()->value(), "3");
    EXPECT_TRUE(find(*control, "10")->today());
}

TEST_F(MonthGridTest, SlidingTakesNoTouchesAndOverlapsTheSharedRow)
{
    // February 2026 starts on a Sunday and has four rows.
    auto control = showControl(local(2026, 2, 10, 9));
    ASSERT_EQ(control->frame().height(), 176 + 44);
    auto* february = control->currentMonthView();

    // To January (five rows): the new grid lies a full row higher than usual, since February's
    // first row holds no January days.
    ASSERT_TRUE(driver.tap(control->leftButton().get()));
    auto* january = control->currentMonthView();
    ASSERT_NE(january, february);
    EXPECT_EQ(january->frame().y(), -44.0 * 4 - 44);
    EXPECT_EQ(control->frame().height(), 220 + 44) << "the control grows at once";
    EXPECT_EQ(delegate.heights, (std::vector<double> { 264 }));
    EXPECT_EQ(control->deck()[1].get(), january);
    EXPECT_EQ(control->deck()[2].get(), february);
    EXPECT_TRUE(control->isSliding());
    ASSERT_EQ(delegate.reports.size(), 1u);
    EXPECT_EQ(delegate.reports[0].kind, "changed");
    EXPECT_EQ(delegate.reports[0].value, "1");
    EXPECT_EQ(january->selectedDay()->value(), "1");

    // While it slides, the arrows and the grid take no touches.
    driver.wait(0.5);
    EXPECT_FALSE(driver.tap(control->rightButton().get()));
    driver.tapPoint(centreOf(*find(*control, "20")));
    driver.drag(centreOf(*find(*control, "21")), centreOf(*find(*control, "22")));
    EXPECT_EQ(delegate.reports.size(), 1u);
    EXPECT_EQ(control->currentMonth(), local(2026, 1, 1));
    EXPECT_EQ(january->frame().y(), 0);
    EXPECT_EQ(february->alpha(), 0);
    EXPECT_EQ(control->container().frame().height(), 220);

    driver.wait(0.7);
    EXPECT_FALSE(control->isSliding());
    EXPECT_EQ(february->alpha(), 1);
    EXPECT_EQ(february->superview(), nullptr);
    ASSERT_EQ(control->container().subviews().size(), 1u);
    EXPECT_EQ(control->container().subviews()[0].get(), january);

    // Back to February: it starts on a Sunday, so it comes in a full row below January's last row.
    ASSERT_TRUE(driver.tap(control->rightButton().get()));
    EXPECT_EQ(control->currentMonthView()->frame().y(), 44.0 * 4 + 44);
    EXPECT_EQ(control->frame().height(), 176 + 44);
    driver.wait(1.2);
    EXPECT_EQ(control->currentMonthView()->frame().y(), 0);
    EXPECT_EQ(control->container().frame().height(), 176);
    EXPECT_EQ(control->shadowImageView().frame().y(), 176 - 132);
    EXPECT_EQ(control->monthString(), "Februar 2026");
    EXPECT_EQ(find(*control, "10")->today(), true);
    EXPECT_EQ(control->currentMonthView()->selectedDay()->value(), "1") << "the arrow selects day 1";
    EXPECT_EQ(delegate.asked.size(), 3u);
}

}
