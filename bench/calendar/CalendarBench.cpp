// The training calendar over a store of ten years of daily practice logs: the marks of a month and
// the total practice time through the managers, beside the same queries as raw prepared SQLite
// statements on the same file; and drawing one month.
#include <OptionsManager.h>
#include <ProgramLog.h>
#include <ProgramsManager.h>
#include <calendar/CalendarController.h>
#include <calendar/QZCalendarView.h>
#include <data/HXDataBaseManager.h>
#include <foundation/Calendar.h>
#include <foundation/Digest.h>
#include <foundation/Formatter.h>
#include <foundation/Paths.h>
#include <foundation/RunLoop.h>
#include <foundation/Strings.h>
#include <helpers/QZCategory.h>
#include <render/Renderer.h>
#include <ui/Application.h>
#include <ui/Image.h>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <filesystem>
#include <optional>

namespace {

// One row as the store reads it: every column of the practice log.
struct RawLog {
    int64_t pk;
    std::string name;
    std::string levelTitle;
    int64_t duration;
    double date;
    int64_t isFinished;
    std::optional<int64_t> program;
};

RawLog readRow(sqlite3_stmt* statement)
{
    auto text = [&](int column) {
        auto const* bytes = sqlite3_column_text(statement, column);
        return bytes ? std::string(reinterpret_cast<char const*>(bytes)) : std::string();
    };
    RawLog log { sqlite3_column_int64(statement, 0), text(1), text(2), sqlite3_column_int64(statement, 3), sqlite3_column_double(statement, 4),
        sqlite3_column_int64(statement, 5), std::nullopt };
    if (sqlite3_column_type(statement, 6) != SQLITE_NULL)
        log.program = sqlite3_column_int64(statement, 6);
    return log;
}

// A user whose program store holds one practice a day, every day from 2016 to 2025 (3,653 logs),
// and a calendar screen over it.
struct Setup {
    Setup()
    {
        Foundation::RunLoop::resetMain(std::make_shared<Foundation::VirtualClock>());
        std::string pattern = (std::filesystem::temp_directory_path() / "zelvo-calendar-bench-XXXXXX").string();
        home = mkdtemp(pattern.data());
        Foundation::Paths::setHome(home);
        char const* bundle = std::getenv("ZELVO_BUNDLE");
        Foundation::Paths::setBundle(bundle ? bundle : ZELVO_BENCH_BUNDLE);
        Foundation::Strings::setPreferredLanguages({ "en" });
        OptionsManager::manager().createProfileWithUserUUID(Foundation::Digest::uuidString(), "Bench", "", "", 1, "30", 70, 170, 1);
        ProgramsManager::update();
        auto* store = ProgramsManager::manager().dbManager();
        Foundation::Calendar calendar;
        for (auto day = calendar.date(2016, 1, 1, 7, 30); day < calendar.date(2026, 1, 1); day = calendar.adding(day, Foundation::Calendar::Unit::Day, 1)) {
            auto log = std::dynamic_pointer_cast<ProgramLog>(store->insertObjectWithName(ProgramLog::EntityName));
            log->setName("Morning flow");
            log->setLevelTitle("Beginner");
            log->setDuration(900 + int64_t(day.seconds) % 1800);
            log->setDate(day);
            log->setIsFinished(true);
            ++count;
        }
        store->saveAll();
        path = store->path();
        UI::Application::reset(UI::InterfaceOrientation::Portrait);
        screen = std::make_shared<CalendarController>();
        sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_prepare_v2(raw,
            "SELECT Z_PK, \"name\", \"levelTitle\", \"duration\", \"date\", \"isFinished\", \"program\" FROM \"ProgramLog\""
            " WHERE \"date\" >= ? AND \"date\" < ? ORDER BY Z_PK",
            -1, &dayStatement, nullptr);
        sqlite3_prepare_v2(raw,
            "SELECT Z_PK, \"name\", \"levelTitle\", \"duration\", \"date\", \"isFinished\", \"program\" FROM \"ProgramLog\" ORDER BY Z_PK", -1,
            &allStatement, nullptr);
        sqlite3_prepare_v2(raw, "SELECT TOTAL(\"duration\") FROM \"ProgramLog\"", -1, &sumStatement, nullptr);
    }
    ~Setup()
    {
        sqlite3_finalize(dayStatement);
        sqlite3_finalize(allStatement);
        sqlite3_finalize(sumStatement);
        sqlite3_close(raw);
        screen.reset();
        UI::Application::reset();
        ProgramsManager::update();
        OptionsManager::update();
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
    }

    std::vector<RawLog> rawLogsBetween(Foundation::Date from, Foundation::Date to)
    {
        std::vector<RawLog> logs;
        sqlite3_reset(dayStatement);
        sqlite3_bind_double(dayStatement, 1, from.seconds);
        sqlite3_bind_double(dayStatement, 2, to.seconds);
        while (sqlite3_step(dayStatement) == SQLITE_ROW)
            logs.push_back(readRow(dayStatement));
        return logs;
    }

    std::string home;
    std::string path;
    int count { 0 };
    std::shared_ptr<CalendarController> screen;
    sqlite3* raw { nullptr };
    sqlite3_stmt* dayStatement { nullptr };
    sqlite3_stmt* allStatement { nullptr };
    sqlite3_stmt* sumStatement { nullptr };
};

Setup& setup()
{
    static Setup instance;
    return instance;
}

Foundation::Date benchMonth()
{
    return Foundation::Calendar().date(2021, 6, 1);
}

// What the calendar asks when it shows a month: each day's logs through the program manager.
void MonthMarks(benchmark::State& state)
{
    auto& s = setup();
    auto month = benchMonth();
    for (auto _ : state)
        benchmark::DoNotOptimize(s.screen->calendarViewMarksForDaysInMonth(*s.screen->calendarView(), month));
    state.counters["logs"] = s.count;
}
BENCHMARK(MonthMarks)->Unit(benchmark::kMicrosecond);

// The same query by a prepared statement: the month's rows, shared out by the days' bounds built
// from the calendar fields.
void MonthMarksRawSQLite(benchmark::State& state)
{
    auto& s = setup();
    auto month = benchMonth();
    for (auto _ : state) {
        Foundation::Calendar calendar;
        auto fields = calendar.components(month);
        int days = QZCategory::daysInMonth(month);
        std::vector<Foundation::Date> starts;
        for (int day = 1; day <= days + 1; ++day)
            starts.push_back(calendar.date(fields.year, fields.month, day));
        std::vector<std::vector<RawLog>> byDay(static_cast<size_t>(days));
        for (auto& log : s.rawLogsBetween(starts.front(), starts.back())) {
            auto after = std::upper_bound(starts.begin(), starts.end(), Foundation::Date { log.date });
            if (after != starts.begin() && after != starts.end())
                byDay[size_t(after - starts.begin() - 1)].push_back(std::move(log));
        }
        std::vector<int> marks;
        std::map<Foundation::Date, std::vector<RawLog>> dictionary;
        for (int day = 0; day < days; ++day) {
            if (byDay[size_t(day)].empty())
                continue;
            marks.push_back(day);
            dictionary[starts[size_t(day)]] = std::move(byDay[size_t(day)]);
        }
        benchmark::DoNotOptimize(marks);
    }
}
BENCHMARK(MonthMarksRawSQLite)->Unit(benchmark::kMicrosecond);

// The statement alone, with the month's bounds worked out beforehand.
void MonthMarksRawSQLiteOnly(benchmark::State& state)
{
    auto& s = setup();
    auto month = benchMonth();
    auto from = QZCategory::dateWithDay(month, 1);
    auto to = QZCategory::firstOfMonth(month, 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(s.rawLogsBetween(from, to));
}
BENCHMARK(MonthMarksRawSQLiteOnly)->Unit(benchmark::kMicrosecond);

// The total under the calendar: the sum of every log's length, as text.
void Total(benchmark::State& state)
{
    setup();
    for (auto _ : state)
        benchmark::DoNotOptimize(CalendarController::getOverallDurationText());
}
BENCHMARK(Total)->Unit(benchmark::kMicrosecond);

// The same sum by a prepared statement.
void TotalRawSQLite(benchmark::State& state)
{
    auto& s = setup();
    for (auto _ : state) {
        sqlite3_reset(s.sumStatement);
        sqlite3_step(s.sumStatement);
        auto seconds = int64_t(sqlite3_column_double(s.sumStatement, 0));
        int64_t hours = seconds / 3600;
        benchmark::DoNotOptimize(Foundation::Formatter::format("%d %@ %d %@", hours, Foundation::Strings::localized("HoursCutted"),
            seconds / 60 - 60 * hours, Foundation::Strings::localized("MinutesCutted")));
    }
}
BENCHMARK(TotalRawSQLite)->Unit(benchmark::kMicrosecond);

// Every row read and added up, as the total was worked out before the store could add up.
void TotalRawSQLiteEveryRow(benchmark::State& state)
{
    auto& s = setup();
    for (auto _ : state) {
        int64_t total = 0;
        sqlite3_reset(s.allStatement);
        while (sqlite3_step(s.allStatement) == SQLITE_ROW)
            total += readRow(s.allStatement).duration;
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(TotalRawSQLiteEveryRow)->Unit(benchmark::kMicrosecond);

// One frame of the month calendar: the header, the arrows and 35 day cells drawn to a bitmap.
void DrawMonth(benchmark::State& state)
{
    auto& s = setup();
    auto& control = *s.screen->calendarView();
    for (auto _ : state)
        benchmark::DoNotOptimize(Render::renderView(control));
}
BENCHMARK(DrawMonth)->Unit(benchmark::kMillisecond);

// Showing another month from scratch: its marks from the store, its grid, and the drawing.
void BuildAndDrawMonth(benchmark::State& state)
{
    auto& s = setup();
    auto month = benchMonth();
    for (auto _ : state) {
        auto& control = *s.screen->calendarView();
        auto marks = s.screen->calendarViewMarksForDaysInMonth(control, month);
        QZCalendarMonthView grid({ 0, 0, QZCalendarView::Width, 0 }, month, -1, std::move(marks));
        benchmark::DoNotOptimize(Render::renderView(grid));
        benchmark::DoNotOptimize(Render::renderView(control));
    }
}
BENCHMARK(BuildAndDrawMonth)->Unit(benchmark::kMillisecond);

}
