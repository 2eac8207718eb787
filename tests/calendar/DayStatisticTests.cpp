// The day list: the rows of each practice, and deleting a practice only on an explicit Yes.
#include "CalendarFixture.h"

#include <calendar/DayStatisticCell.h>
#include <calendar/DayStatisticController.h>
#include <support/LabelFit.h>
#include <ui/AlertView.h>
#include <support/EnglishText.h>

using namespace CalendarTest;

namespace {

// Row labels are expected in the interface's current language, while the alert's texts are
// compared through englishText.
std::string localized(char const* key)
{
    return Foundation::Strings::localized(key, "Localizable");
}

// Shows the list without a calendar or popover, so its rows and deletions are tested with exactly
// the logs a test hands over.
class DayStatisticTest : public CalendarTestBase {
protected:
    // The list pushed over a root screen, given the logs newest first.
    std::shared_ptr<DayStatisticController> showList(std::vector<std::shared_ptr<ProgramLog>> logs)
    {
        // The list needs a screen beneath it to be pushed as it is from the calendar, and not be
        // the root itself.
        auto root = std::make_shared<HostScreen>();
        navigation = std::make_shared<HXNavigationController>(root);
        UI::Application::shared().setRootViewController(navigation);
        auto list = std::make_shared<DayStatisticController>();
        // The caller gives the order. The tests expect section 0 to be the first log passed,
        // section 1 the second.
        list->setLogs(std::move(logs));
        navigation->pushViewController(list, false);
        driver.wait(0.5);
        // Lays the window out at once, so that rows and headers are in place when a test asks for
        // them.
        UI::Application::shared().window().layoutIfNeeded();
        return list;
    }

    // Returns the left and right text of a row. A missing cell, or one of another class, gives "?"
    // twice, so the comparison fails with a readable message instead of a crash.
    std::pair<std::string, std::string> row(DayStatisticController& list, int section, int row)
    {
        auto* cell = dynamic_cast<DayStatisticCell*>(list.tableView().cellForRowAtIndexPath({ section, row }));
        if (!cell)
            return { "?", "?" };
        return { cell->textLabel().text(), cell->detailTextLabel()->text() };
    }

    std::vector<std::string> storedNames()
    {
        std::vector<std::string> names;
        // A store that returns no list counts as empty. The names come in the store's order, so
        // callers sort them before comparing.
        for (auto const& object : ProgramsManager::manager().dbManager()->objectsWithName(ProgramLog::EntityName).value_or(Store::ObjectList {}))
            names.push_back(std::dynamic_pointer_cast<ProgramLog>(object)->name().value_or("?"));
        return names;
    }
};

TEST_F(DayStatisticTest, EachPracticeHasItsNameLevelStartAndLength)
{
    // 125 seconds must read as 2 minutes and the 59 below as 0: the length is rounded down. The
    // empty level has to appear as the text for an individual program.
    auto evening = addLog("Evening calm", local(2027, 1, 3, 19, 40), 125, "");
    auto morning = addLog("Sun salutation", local(2027, 1, 3, 8, 15), 59, "Beginner");
    auto list = showList({ evening, morning });
    ASSERT_EQ(list->tableView().numberOfSections(), 2);
    ASSERT_EQ(list->headers().size(), 2u);
    using Row = std::pair<std::string, std::string>;
    auto started = localized("DayStatisticStartTime");
    auto length = localized("DayStatisticDuration");
    auto minutes = localized("MinutesCutted");
    // Each practice is a section of three rows: name with level, start time, length. The expected
    // times come from the list's own formatter, so this checks which date is shown; how it is
    // written is checked further down.
    for (auto const& [section, expected] : { std::pair { 0, std::vector<Row> {
                                                 { "Evening calm", localized("DayStatisticIndividual") },
                                                 { started, DayStatisticController::timeAsStringForDate(local(2027, 1, 3, 19, 40)) },
                                                 { length, "2 " + minutes } } },
             std::pair { 1, std::vector<Row> {
                                { "Sun salutation", "Beginner" },
                                { started, DayStatisticController::timeAsStringForDate(local(2027, 1, 3, 8, 15)) },
                                { length, "0 " + minutes } } } }) {
        SCOPED_TRACE(section);
        ASSERT_EQ(list->tableView().numberOfRowsInSection(section), 3);
        for (int r = 0; r < 3; ++r)
            EXPECT_EQ(row(*list, section, r), expected[size_t(r)]) << "row " << r;
        auto* header = list->headers()[size_t(section)].get();
        EXPECT_EQ(list->tableView().rectForHeaderInSection(section).height(), 40);
        EXPECT_EQ(header->deleteButton()->frame().x(), 267);
        // The button's lower edge meets the header's, 40 points down, so it sits directly on the
        // practice's first row.
        EXPECT_EQ(header->deleteButton()->frame().maxY(), 40);
    }
    // In the calendar's popover, 320 points wide, each delete button sits on its practice's rows: its
    // right end over their right edge, not past it.
    list->tableView().setFrame({ 0, 0, 320, 420 });
    // The frame was just changed, and the positions compared below are right only after a new
    // layout.
    list->tableView().layoutIfNeeded();
    for (int section = 0; section < 2; ++section) {
        auto* header = list->headers()[size_t(section)].get();
        header->layoutIfNeeded();
        // The button's frame is relative to its header and the cell's to the table, so the button
        // is converted before the two are compared.
        auto button = header->convertRect(header->deleteButton()->frame(), &list->tableView());
        auto* first = list->tableView().cellForRowAtIndexPath({ section, 0 });
        ASSERT_NE(first, nullptr);
        // Together with the next check this leaves a narrow band: for rows ending at 310, the
        // button may end between 300 and 311.
        EXPECT_LE(button.maxX(), first->frame().maxX() + 1) << section;
        EXPECT_GE(button.maxX(), first->frame().maxX() - 10) << section;
        EXPECT_EQ(button.maxY(), first->frame().y()) << section;
    }
    // The space before PM is the narrow no-break space U+202F, so a plain space in the expected
    // text would fail.
    EXPECT_EQ(DayStatisticController::timeAsStringForDate(local(2027, 1, 3, 19, 40)), "7:40\u202fPM") << "time alone, short style";
    // On the same English desktop, a German or Russian list writes the time as its language does.
    Foundation::Locale::setCurrent("en_US");
    // The locale stays en_US throughout, so the 24-hour form can come only from the interface's
    // language.
    for (auto language : { "de", "ru", "fr" }) {
        Foundation::Strings::setPreferredLanguages({ language });
        EXPECT_EQ(DayStatisticController::timeAsStringForDate(local(2027, 1, 3, 19, 40)), "19:40") << language;
    }
    // Both settings are global and are put back for the tests that follow.
    Foundation::Strings::setPreferredLanguages({});
    Foundation::Locale::setCurrent({});
}

// In the 320-point popover a long program name beside its level is read whole.
TEST_F(DayStatisticTest, LongProgramNameIsReadWhole)
{
    // Two lengths, one with umlauts, each beside a level title that takes part of the row's width.
    for (char const* name : { "Hüften und Beinrückseiten lösen", "My very first morning program for the whole family" }) {
        SCOPED_TRACE(name);
        // The store keeps the log of the first pass, but the list shows just the log it is given,
        // so row 0 is the right one in both passes.
        auto list = showList({ addLog(name, local(2027, 1, 3, 8, 15), 600, "Grundstufe") });
        list->tableView().setFrame({ 0, 0, 320, 420 });
        list->tableView().layoutIfNeeded();
        auto* cell = dynamic_cast<DayStatisticCell*>(list->tableView().cellForRowAtIndexPath({ 0, 0 }));
        ASSERT_NE(cell, nullptr);
        // The label's font and frame are read next, so the cell must first be laid out for the
        // narrow width.
        cell->layoutIfNeeded();
        EXPECT_EQ(cell->textLabel().text(), name);
        // On failure the message shows the font size in use, which tells whether the text had been
        // made smaller and still didn't fit.
        EXPECT_TRUE(TestSupport::showsWholeText(cell->textLabel())) << cell->textLabel().effectiveFont().pointSize();
        EXPECT_TRUE(TestSupport::showsWholeText(*cell->detailTextLabel()));
        // The name must end before the level begins; two whole texts drawn over each other would
        // pass the checks above.
        EXPECT_LE(cell->textLabel().frame().maxX(), cell->detailTextLabel()->frame().x());
    }
}

TEST_F(DayStatisticTest, OnlyAnExplicitYesDeletes)
{
    // Dismissed means that the alert goes away without either button being tapped.
    enum class Answer { Yes, No, Dismissed };
    struct Case {
        int header;
        Answer answer;
        std::vector<std::string> left; // in the list and in the store, newest first
    };
    // Each of the three headers with each of the three answers, so a deletion that always took the
    // first or last practice would be caught.
    Case const cases[] = {
        { 0, Answer::Yes, { "B", "C" } },
        { 1, Answer::Yes, { "A", "C" } },
        { 2, Answer::Yes, { "A", "B" } },
        { 0, Answer::No, { "A", "B", "C" } },
        { 1, Answer::No, { "A", "B", "C" } },
        { 2, Answer::No, { "A", "B", "C" } },
        { 0, Answer::Dismissed, { "A", "B", "C" } },
        { 1, Answer::Dismissed, { "A", "B", "C" } },
        { 2, Answer::Dismissed, { "A", "B", "C" } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << "header " << c.header << " answer " << int(c.answer));
        // The cases share one store, so what the last one left is removed first. The loop runs
        // over a list of its own, which removing logs from the store doesn't change.
        for (auto const& log : ProgramsManager::manager().dbManager()->objectsWithName(ProgramLog::EntityName).value_or(Store::ObjectList {}))
            ProgramsManager::manager().removeProgramLog(std::dynamic_pointer_cast<ProgramLog>(log));
        // Stored oldest first but named so that newest first is also alphabetical. One expected
        // list therefore fits both the shown order and the sorted names from the store.
        auto c3 = addLog("C", local(2027, 1, 3, 7));
        auto b = addLog("B", local(2027, 1, 3, 12));
        auto a = addLog("A", local(2027, 1, 3, 18));
        auto list = showList({ a, b, c3 });

        ASSERT_TRUE(driver.tap(list->headers()[size_t(c.header)]->deleteButton().get()));
        // The list remembers the section when the alert opens, because the answer itself doesn't
        // say which practice was meant.
        EXPECT_EQ(list->editedSection(), c.header);
        auto const& alerts = UI::Application::shared().visibleAlerts();
        ASSERT_EQ(alerts.size(), 1u);
        // A copy of the pointer, so the alert stays alive for the checks and for cancel() after it
        // leaves the visible ones.
        auto alert = alerts.front();
        EXPECT_EQ(alert->title(), englishText("DayStatisticDeleteLog"));
        EXPECT_EQ(alert->message(), "");
        // No is the cancel button, which makes keeping the practice the answer when the alert is
        // closed without a choice.
        EXPECT_EQ(alert->buttonTitleAtIndex(alert->cancelButtonIndex()), englishText("NoButtonTitle"));
        switch (c.answer) {
        case Answer::Yes:
            ASSERT_TRUE(driver.answerAlert(englishText("YesButtonTitle")));
            break;
        case Answer::No:
            ASSERT_TRUE(driver.answerAlert(englishText("NoButtonTitle")));
            break;
        case Answer::Dismissed:
            alert->cancel();
            break;
        }
        EXPECT_TRUE(UI::Application::shared().visibleAlerts().empty());

        std::vector<std::string> listed;
        for (auto const& log : list->logs())
            listed.push_back(log->name().value_or("?"));
        // Compared unsorted: the practices that remain must keep their order in the list.
        EXPECT_EQ(listed, c.left);
        EXPECT_EQ(list->tableView().numberOfSections(), int(c.left.size()));
        EXPECT_EQ(list->headers().size(), c.left.size());
        auto stored = storedNames();
        std::sort(stored.begin(), stored.end());
        EXPECT_EQ(stored, c.left);
        // The remaining headers still delete their own practice.
        if (c.answer == Answer::Yes) {
            // After a deletion the sections move up. With A gone, C's header was the third and is
            // now the second; tapping it must delete C and leave B, not use its old number.
            ASSERT_TRUE(driver.tap(list->headers().back()->deleteButton().get()));
            ASSERT_TRUE(driver.answerAlert(englishText("YesButtonTitle")));
            auto expected = c.left;
            expected.pop_back();
            auto now = storedNames();
            std::sort(now.begin(), now.end());
            EXPECT_EQ(now, expected);
        }
    }
}

}
