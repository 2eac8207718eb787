// The calendar screen on a real program store: which days are marked and what each day lists
// (around midnight, on the day whose midnight daylight saving skips, logs without a date), folded
// cells, the total time, the greeting, marks after a deletion, the area below a calendar of
// another height, the slide, sharing the quote, and the drawing in both orientations.
#include "CalendarFixture.h"

#include <PendingPracticeLogs.h>
#include <calendar/DayStatisticController.h>
#include <ui/AlertView.h>
#include <helpers/QZCategory.h>
#include <support/EnglishText.h>

using namespace CalendarTest;

namespace {

// Looks the key up in the same table for each expected label, so an expectation follows the
// interface's current language. Alert texts are compared through englishText instead.
std::string localized(char const* key)
{
    return Foundation::Strings::localized(key, "Localizable");
}

// Keeps the order of the logs, so comparing the result also checks sorting. A log without a name
// shows as "?" and doesn't break the comparison.
std::vector<std::string> namesOf(std::vector<std::shared_ptr<ProgramLog>> const& logs)
{
    std::vector<std::string> names;
    for (auto const& log : logs)
        names.push_back(log->name().value_or("?"));
    return names;
}

// Adds what the calendar tests ask repeatedly: whether a day list is on top, how often the tap
// sound was played, and how to get past the greeting.
class CalendarScreenTest : public CalendarTestBase {
protected:
    // Null while the calendar itself is on top or there is no navigation controller, so the same
    // call tells whether a list was pushed and gives access to it.
    DayStatisticController* dayList() const { return dynamic_cast<DayStatisticController*>(topScreen()); }
    // The count runs on through a test. Take it before an action and compare with that number
    // afterwards, not with zero or one.
    size_t tapsPlayed() const { return media->count("play " + ZelvoMediaPlayer::player().tapPlayer()->path()); }

    // Does nothing when no alert is up, so a test can call it after each showCalendar, though the
    // greeting comes just once for a user.
    void answerGreeting()
    {
        if (!UI::Application::shared().visibleAlerts().empty())
            driver.answerAlert(englishText("OkButtonTitle"));
    }
};

TEST_F(CalendarScreenTest, MarksAndDayListsFollowTheCalendarDays)
{
    // The middle of September keeps today away from the days under test, and the calendar opens on
    // the month of this fixed clock.
    setNow(local(2026, 9, 15, 10));
    addLog("August", local(2026, 8, 31, 23, 59, 59));
    addLog("Dawn", local(2026, 9, 2, 0, 0, 0));
    addLog("Dusk", local(2026, 9, 2, 23, 59, 59));
    addLog("Late", local(2026, 9, 5, 23, 59, 59));
    // In Santiago the 6th of September 2026 has no midnight: it starts at 01:00.
    addLog("Early", local(2026, 9, 6, 1, 0, 0));
    addLog("Night", local(2026, 9, 6, 23, 30, 0));
    // 24 hours after the 6th began is 01:00 on the 7th: this log belongs to the 7th all the same.
    addLog("After", local(2026, 9, 7, 0, 30, 0));
    // A log without a date belongs to no day: it must neither mark a cell nor add an entry to the
    // dictionary.
    addLog("Undated", std::nullopt);
    // The cases below rest on this skipped midnight. If the time zone's rules gave the 6th an
    // ordinary midnight, the test would stop here and not pass for the wrong reason.
    ASSERT_EQ(local(2026, 9, 6), local(2026, 9, 6, 1)) << "the day starts at 01:00";

    auto calendar = showCalendar();
    answerGreeting();
    EXPECT_EQ(calendar->calendarView()->monthString(), "September 2026");
    // markedValues also reads cells outside the month, so a mark on the 31st of August would show
    // up here as "31".
    EXPECT_EQ(markedValues(*calendar), (std::vector<std::string> { "2", "5", "6", "7" }));
    // Eight logs give four days: two logs each on the 2nd and the 6th, one each on the 5th and the
    // 7th. The August log and the undated one are left out.
    ASSERT_EQ(calendar->logsDictionary().size(), 4u);
    // The key is the first moment of the day, here 01:00, which is also what local(2026, 9, 6)
    // returns. The dictionary keeps the store's order; the day list below shows the same two logs
    // reversed.
    EXPECT_EQ(namesOf(calendar->logsDictionary().at(local(2026, 9, 6))), (std::vector<std::string> { "Early", "Night" }))
        << "store order";

    struct Case {
        char const* value;
        std::vector<std::string> listed; // newest first; empty: nothing is pushed
        char const* title;
    };
    Case const cases[] = {
        { "2", { "Dusk", "Dawn" }, "September 2" },
        { "5", { "Late" }, "September 5" },
        { "6", { "Night", "Early" }, "September 6" },
        { "7", { "After" }, "September 7" },
        { "3", {}, nullptr },
        { "30", {}, nullptr },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.value);
        // Taken anew for each case, because the sounds of earlier cases are still counted.
        size_t taps = tapsPlayed();
        ASSERT_TRUE(driver.tap(cell(*calendar, c.value)));
        // The quote must change for unmarked days as well, so it is checked before the cases part.
        // Plain atoi is enough because these cells each hold a single day number.
        auto quote = OptionsManager::manager().quoteWithDate(local(2026, 9, std::atoi(c.value)));
        ASSERT_TRUE(quote);
        EXPECT_EQ(calendar->quoteAuthorLabel()->text(), quote->author());
        EXPECT_EQ(calendar->quoteTextView()->text(), quote->text());
        if (c.listed.empty()) {
            EXPECT_EQ(topScreen(), calendar.get());
            EXPECT_EQ(tapsPlayed(), taps) << "an unmarked day plays no sound";
            continue;
        }
        EXPECT_EQ(tapsPlayed(), taps + 1);
        ASSERT_NE(dayList(), nullptr);
        EXPECT_EQ(namesOf(dayList()->logs()), c.listed);
        EXPECT_EQ(dayList()->title(), c.title);
        EXPECT_EQ(dayList()->contentSizeForViewInPopover(), (UI::Size { 320, 420 }));
        // The calendar has to be on top again before the next case can tap one of its cells.
        navigation->popViewControllerAnimated(false);
        driver.wait(0.5);
    }

    // A finger dragged over several marked days pushes one list.
    auto from = cell(*calendar, "5")->superview()->convertPoint(cell(*calendar, "5")->frame().center(), nullptr);
    // Both points are converted out of their cells' superview, since the drag is given in the
    // window's coordinates and not in those of the month grid.
    auto to = cell(*calendar, "7")->superview()->convertPoint(cell(*calendar, "7")->frame().center(), nullptr);
    driver.drag(from, to, 8);
    driver.wait(0.5);
    ASSERT_NE(dayList(), nullptr);
    // The day where the finger went down decides: the list is that of the 5th, though the drag
    // ended on the 7th.
    EXPECT_EQ(namesOf(dayList()->logs()), (std::vector<std::string> { "Late" }));
    // Two controllers are the calendar and one list. A second push during the drag would make
    // three.
    EXPECT_EQ(navigation->viewControllers().size(), 2u);
}

TEST_F(CalendarScreenTest, FoldedCellListsBothDaysNewestFirst)
{
    // January 2027 starts on a Friday, so with weeks from Sunday its 31 days need six rows. The
    // 1st and 2nd are folded into the cells of the 8th and 9th, which leaves five.
    setNow(local(2027, 1, 20, 10));
    addLog("First", local(2027, 1, 1, 9));
    addLog("Eighth morning", local(2027, 1, 8, 7));
    addLog("Eighth evening", local(2027, 1, 8, 18));
    auto calendar = showCalendar();
    answerGreeting();
    EXPECT_EQ(markedValues(*calendar), (std::vector<std::string> { "1/8" }));
    ASSERT_TRUE(driver.tap(cell(*calendar, "1/8")));
    ASSERT_NE(dayList(), nullptr);
    EXPECT_EQ(dayList()->title(), "January 1/8");
    // The order runs across both days of the cell: the two logs of the 8th, evening before
    // morning, and then the one of the 1st.
    EXPECT_EQ(namesOf(dayList()->logs()), (std::vector<std::string> { "Eighth evening", "Eighth morning", "First" }));
    auto quote = OptionsManager::manager().quoteWithDate(local(2027, 1, 1));
    EXPECT_EQ(calendar->quoteAuthorLabel()->text(), quote->author()) << "the quote of the first day";
}

// The list's title names the day as the interface's language writes a day of a month.
TEST_F(CalendarScreenTest, DayTitleIsWrittenAsTheLanguageWritesADay)
{
    setNow(local(2027, 1, 20, 10));
    addLog("First", local(2027, 1, 1, 9));
    addLog("Eighth", local(2027, 1, 8, 7));
    addLog("Fifteenth", local(2027, 1, 15, 7));
    struct Case {
        char const* language;
        char const* day;
        char const* folded;
    };
    Case const cases[] = {
        { "en", "January 15", "January 1/8" },
        { "de", "15. Januar", "1./8. Januar" },
        { "ru", "15 января", "1/8 января" },
        { "es", "15 de enero", "1/8 de enero" },
        { "fr", "15 janvier", "1/8 janvier" },
        { "it", "15 gennaio", "1/8 gennaio" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.language);
        // Set before the calendar is made, so that the screen is built in this language. English
        // comes first, and the greeting is answered in that pass; later passes show none.
        Foundation::Strings::setPreferredLanguages({ c.language });
        auto calendar = showCalendar();
        answerGreeting();
        // The 15th has a cell of its own and 1/8 is folded, so each language is checked for both
        // forms. German is the one here that puts a full stop after each number: "1./8. Januar".
        for (auto [value, title] : { std::pair { "15", c.day }, std::pair { "1/8", c.folded } }) {
            ASSERT_TRUE(driver.tap(cell(*calendar, value)));
            ASSERT_NE(dayList(), nullptr);
            EXPECT_EQ(dayList()->title(), title);
            navigation->popViewControllerAnimated(false);
            driver.wait(0.5);
        }
    }
    // The preferred languages are a global setting, so they are put back before the next test.
    Foundation::Strings::setPreferredLanguages({});
}

TEST_F(CalendarScreenTest, TotalTimeAndTheGreetingOncePerUser)
{
    auto calendar = showCalendar();
    ASSERT_EQ(UI::Application::shared().visibleAlerts().size(), 1u);
    auto const& greeting = *UI::Application::shared().visibleAlerts().front();
    EXPECT_EQ(greeting.title(), "");
    EXPECT_EQ(greeting.message(), englishText("CalendarGreetingMessage"));
    EXPECT_TRUE(driver.answerAlert(englishText("OkButtonTitle")));
    EXPECT_TRUE(OptionsManager::manager().calendarAlreadyOpened());
    // With no practice in the store the label still shows zeros, not an empty text.
    EXPECT_EQ(calendar->overallDurationLabel()->text(), "0 h 0 min");

    // 3 hours, 5 minutes and 59 seconds in all.
    addLog("One", local(2027, 1, 2, 8), 3 * 3600);
    // This log is from the month before, so the total has to cover more than the month shown.
    // Together they make 10800 + 359 = 11159 seconds, which is 3 h 5 min; the last 59 seconds are
    // dropped, not rounded up.
    addLog("Two", local(2026, 12, 2, 8), 5 * 60 + 59);
    owner.popover->dismissPopoverAnimated(false);
    calendar = showCalendar();
    EXPECT_TRUE(UI::Application::shared().visibleAlerts().empty()) << "the greeting comes once";
    EXPECT_EQ(calendar->overallDurationLabel()->text(), "3 h 5 min");
    EXPECT_EQ(calendar->overallDurationDescriptionLabel()->text(), localized("CalendarOverallDurationDescription"));

    // Kept before the other login, since it is needed to switch back to the first user below.
    auto first = OptionsManager::manager().currentUserUUID();
    login("Boris");
    calendar = showCalendar();
    EXPECT_EQ(UI::Application::shared().visibleAlerts().size(), 1u) << "another user is greeted too";
    answerGreeting();
    EXPECT_EQ(calendar->overallDurationLabel()->text(), "0 h 0 min") << "Boris has not practised";
    ASSERT_TRUE(first);
    switchTo(*first);
    calendar = showCalendar();
    EXPECT_TRUE(UI::Application::shared().visibleAlerts().empty());
    // The first user's logs and the answered greeting are both still there after the switch to
    // Boris and back.
    EXPECT_EQ(calendar->overallDurationLabel()->text(), "3 h 5 min");
}

TEST_F(CalendarScreenTest, DeletedPracticeLosesItsMarkOnReturn)
{
    // Below the folded first row, where today is drawn.
    setNow(local(2027, 1, 20, 10));
    addLog("Morning", local(2027, 1, 10, 7), 1200);
    addLog("Other day", local(2027, 1, 12, 7), 600);
    auto calendar = showCalendar();
    answerGreeting();
    EXPECT_EQ(markedValues(*calendar), (std::vector<std::string> { "10", "12" }));
    EXPECT_EQ(calendar->overallDurationLabel()->text(), "0 h 30 min");
    ASSERT_TRUE(driver.tap(cell(*calendar, "10")));
    ASSERT_NE(dayList(), nullptr);
    // The 10th has one practice, so header 0 is its header and deleting it empties the list.
    ASSERT_TRUE(driver.tap(dayList()->headers()[0]->deleteButton().get()));
    ASSERT_TRUE(driver.answerAlert(englishText("YesButtonTitle")));
    EXPECT_TRUE(dayList()->logs().empty()) << "the list stays, empty";
    navigation->popViewControllerAnimated(false);
    driver.wait(0.5);
    // Coming back from the list is enough to refresh the marks; the test doesn't open the calendar
    // anew.
    EXPECT_EQ(markedValues(*calendar), (std::vector<std::string> { "12" }));
    // The day's entry must be gone altogether. An entry with an empty list would still count as 1
    // here.
    EXPECT_EQ(calendar->logsDictionary().count(local(2027, 1, 10)), 0u);
    // 1200 + 600 seconds were 30 minutes; without the deleted 1200 there are 10.
    EXPECT_EQ(calendar->overallDurationLabel()->text(), "0 h 10 min");
    EXPECT_EQ(cell(*calendar, "20")->today(), true);
    EXPECT_TRUE(cell(*calendar, "20")->selected()) << "a rebuilt grid selects today again";
    EXPECT_EQ(storedLogCount(), 1u);
}

// Practices the store refused are kept until it takes them: the calendar records them when it comes
// into view, and marks those recorded while it shows (the application back in front with room again).
TEST_F(CalendarScreenTest, KeptPracticesAreMarkedOnceRecorded)
{
    // Kept practices are stored by user folder, so this must be the folder of the user whose
    // calendar is shown.
    auto folder = OptionsManager::manager().currentUserDirectory();
    auto const start = local(2027, 1, 3, 7, 15, 20);
    ASSERT_TRUE(PendingPracticeLogs::keep(folder, { "Kept", "", 1500, start, std::nullopt, std::nullopt }));
    auto calendar = showCalendar();
    answerGreeting();
    // Nothing here asks for the recording: showing the calendar does it, and early enough for the
    // first marks and the total (1500 seconds, 25 minutes) to include the practice.
    EXPECT_EQ(markedValues(*calendar), (std::vector<std::string> { "3" }));
    EXPECT_EQ(calendar->overallDurationLabel()->text(), "0 h 25 min");
    auto const& day = calendar->logsDictionary().at(local(2027, 1, 3));
    ASSERT_EQ(day.size(), 1u);
    // The recorded log has the time the practice began, not the time it was recorded. With the
    // latter it would be listed on the 5th, the fixture's today.
    EXPECT_EQ(day[0]->date(), start);
    // What was recorded is no longer kept, otherwise the next recording would store it a second
    // time.
    EXPECT_FALSE(PendingPracticeLogs::any(folder));

    ASSERT_TRUE(PendingPracticeLogs::keep(folder, { "Later", "", 600, local(2027, 1, 4, 18), std::nullopt, std::nullopt }));
    // Stands for a recording started elsewhere while the calendar is open. The calendar has to
    // notice it by itself, as the test doesn't reopen or reload it before checking the new mark.
    EXPECT_EQ(ProgramsManager::manager().recordPendingPracticeLogs(), 1u);
    EXPECT_EQ(markedValues(*calendar), (std::vector<std::string> { "3", "4" }));
    // 1500 + 600 seconds are 35 minutes.
    EXPECT_EQ(calendar->overallDurationLabel()->text(), "0 h 35 min");
    EXPECT_EQ(storedLogCount(), 2u);
}

TEST_F(CalendarScreenTest, AreaBelowFollowsTheCalendarAndTheSlideTakesNoTaps)
{
    // January 2026 has five rows, February (from a Sunday) four.
    setNow(local(2026, 1, 20, 10));
    addLog("February", local(2026, 2, 10, 7));
    auto calendar = showCalendar();
    answerGreeting();
    auto const& info = *calendar->infoContainerView();
    // Read once, because the height of the whole view stays the same while the calendar and the
    // area below share it differently.
    double viewHeight = calendar->view()->bounds().height();
    // The area starts 4 points above the calendar's lower edge and ends at the view's bottom. For
    // 264 it starts at 260, for 220 at 216, so a month with one row less gives it 44 points more.
    // The quote and the share button follow its bottom, the total time its top.
    auto expectBelow = [&](double calendarHeight) {
        EXPECT_EQ(calendar->calendarView()->frame().height(), calendarHeight);
        EXPECT_EQ(info.frame().y(), calendarHeight - 4);
        EXPECT_EQ(info.frame().maxY(), viewHeight);
        EXPECT_EQ(calendar->quoteTextView()->frame().maxY(), info.bounds().height() - 24) << "the quote keeps to the bottom";
        EXPECT_EQ(calendar->shareButton()->frame().maxY(), info.bounds().height() - 6);
        EXPECT_EQ(calendar->overallDurationLabel()->frame().y(), 4);
    };
    expectBelow(264);

    ASSERT_TRUE(driver.tap(calendar->calendarView()->rightButton().get()));
    // Checked without a wait: the new layout must be in place as soon as the arrow is tapped, not
    // when the slide ends.
    expectBelow(220);
    // The quote of the new month's first day, and no list.
    auto quote = OptionsManager::manager().quoteWithDate(local(2026, 2, 1));
    EXPECT_EQ(calendar->quoteTextView()->text(), quote->text());
    EXPECT_EQ(topScreen(), calendar.get());
    // Mid-slide, a tap on the marked 10th does nothing.
    driver.wait(0.4);
    // The tap's own result is ignored here; what matters is that no list appears.
    driver.tap(cell(*calendar, "10"));
    EXPECT_EQ(topScreen(), calendar.get());
    // With the wait before, 1.2 seconds have passed since the arrow was tapped and the slide is
    // over. The same tap must now work, which shows that the slide was what held it back.
    driver.wait(0.8);
    ASSERT_TRUE(driver.tap(cell(*calendar, "10")));
    EXPECT_NE(dayList(), nullptr);
    navigation->popViewControllerAnimated(false);
    driver.wait(0.5);

    turnMonth(*calendar, -1);
    expectBelow(264);
}

TEST_F(CalendarScreenTest, SharingClosesThePopoverFirstAndPostsTheShownQuote)
{
    auto calendar = showCalendar();
    answerGreeting();
    // Built before the tap, because the labels go away together with the calendar.
    std::string expected = "\"" + calendar->quoteTextView()->text() + "\" " + calendar->quoteAuthorLabel()->text();
    ASSERT_FALSE(calendar->quoteTextView()->text().empty());
    // The owner lets the popover go at once, and nothing else holds the calendar.
    owner.releaseOnDismiss = true;
    // The fixture's navigation controller holds the calendar too. Unless it is let go, the
    // calendar would outlive the popover and the release below could not be seen.
    navigation.reset();
    std::weak_ptr<CalendarController> weak = calendar;
    // A plain pointer, so the test doesn't keep the button alive. It is good until the tap,
    // because the popover still holds the navigation controller and with it the calendar.
    auto* share = calendar->shareButton().get();
    calendar.reset();
    ASSERT_TRUE(driver.tap(share));
    EXPECT_EQ(owner.dismissals, 1);
    // The calendar is released while it handles its own button, so the share action must not rely
    // on the owner to keep it alive after the dismissal.
    EXPECT_TRUE(weak.expired()) << "released once the post is on its way";
    ASSERT_EQ(services->calls().size(), 1u);
    // The post names the owner as its parent and asks for a popover of its own, since the calendar
    // and its popover are already gone.
    EXPECT_EQ(services->calls()[0], "ZelvoFacebook streamPublishWithMessage: " + expected + " | " + localized("ZELVOHD_APP_NAME") + " | "
            + localized("FacebookAppDescription_iPhone") + " | parent owner | popover");
}

TEST_F(CalendarScreenTest, DrawnInBothOrientationsWithTheDayList)
{
    addLog("Sun salutation", local(2027, 1, 3, 8, 15), 1500);
    // The empty level title is on purpose: the list shows the text for an individual program in
    // its place, looked for at the end.
    addLog("Evening calm", local(2027, 1, 3, 19, 40), 2100, "");
    addLog("Strong legs", local(2027, 1, 14, 7), 900);
    auto calendar = showCalendar();
    answerGreeting();
    saveScreenshot("calendar-landscape.png");
    auto image = driver.snapshot();
    ASSERT_TRUE(image);
    // The mark's dot sits under the number of a marked day and nowhere on an unmarked one.
    auto dotOf = [&](char const* value) {
        auto* day = cell(*calendar, value);
        auto f = day->superview()->convertRect(day->frame(), nullptr);
        // Seven columns in 320 points are about 46 wide, so 23 is the middle of the cell; 6.5
        // points above its lower edge lies within the dot.
        auto c = image->pixel(int(f.x() + 23), int(f.maxY() - 6.5));
        // Bounds and not an exact colour, wide enough for smoothed edges: strong red, fair green
        // and little blue.
        return c.red > 0.8 && c.green > 0.5 && c.blue < 0.3;
    };
    EXPECT_TRUE(dotOf("14"));
    // The neighbour in the same row proves that the colour comes from the mark and not from the
    // cell's background.
    EXPECT_FALSE(dotOf("15"));

    ASSERT_TRUE(driver.rotate(UI::InterfaceOrientation::Portrait));
    driver.wait(0.5);
    saveScreenshot("calendar-portrait.png");
    EXPECT_EQ(calendar->calendarView()->frame().height(), 264);

    // The cell is looked up again after the turn, so the tap goes to where it is drawn now.
    ASSERT_TRUE(driver.tap(cell(*calendar, "3")));
    driver.wait(0.5);
    ASSERT_NE(dayList(), nullptr);
    saveScreenshot("calendar-day-list.png");
    EXPECT_NE(driver.findByText("Sun salutation"), nullptr);
    EXPECT_NE(driver.findByText(localized("DayStatisticIndividual")), nullptr);
}

}
