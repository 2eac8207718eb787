// The program step list: what a typed value does to its step (typed through the row's field),
// what the row shows with its unit, the total, how steps are made from asanas and stored poses,
// and that a value being typed lands on its own step whatever moves the rows.
#include "ProgramsFixture.h"

#include <Asana.h>
#include <Pose.h>
#include <programs/EditPoseCell.h>
#include <programs/EditProgramView.h>
#include <programs/EditStepRules.h>
#include <support/LabelFit.h>
#include <support/TypeKeys.h>
#include <ui/AlertView.h>
#include <ui/Application.h>

#include <cstdint>
#include <optional>

using namespace ProgramsTest;

namespace {

// Shows the step list alone in a plain controller, without the editor around it. Two asanas serve
// the tests: one counted in seconds, the other in breaths with a video whose length the tests
// choose.
class StepListTest : public ProgramsTestBase {
protected:
    void SetUp() override
    {
        ProgramsTestBase::SetUp();
        // Video lengths are remembered outside the list, so they are forgotten before and after
        // each test; otherwise one test's length would answer for the next.
        EditStepRules::forgetVideoLengths();
        timed = AsanasManager::manager().asanaWithIdentifier(std::string("1"));
        breathing = AsanasManager::manager().asanaWithIdentifier(std::string("46"));
        // The tests dereference the breath count and the video path without asking, so asanas that
        // lack them stop the test here.
        ASSERT_TRUE(timed && breathing);
        ASSERT_GE(breathing->breathCount().value_or(0), 1);
        ASSERT_TRUE(breathing->breathingVideoPath());
        screen = std::make_shared<UI::ViewController>();
        UI::Application::shared().setRootViewController(screen);
        list = std::make_shared<EditProgramView>();
        list->setFrame({ 0, 0, 300, 700 });
        list->setShowDuratons(true);
        screen->view()->addSubview(list);
    }
    void TearDown() override
    {
        list.reset();
        screen.reset();
        EditStepRules::forgetVideoLengths();
        ProgramsTestBase::TearDown();
    }

    // Sets how long the breathing video lasts; no value makes the file undecodable, which is how
    // the cases get an unknown length. The remembered length is dropped first, or the new setting
    // would not be asked for.
    void videoLasts(std::optional<double> seconds)
    {
        EditStepRules::forgetVideoLengths();
        if (seconds)
            media->setDuration(*breathing->breathingVideoPath(), *seconds);
        else
            media->setUndecodable(*breathing->breathingVideoPath());
    }

    // Builds a step with exactly these values and no rules applied, so a case can start from a
    // count and a duration that do not match.
    EditItem step(std::shared_ptr<Asana> const& asana, std::optional<int64_t> breaths, int64_t seconds)
    {
        EditItem item;
        item.setAsana(asana);
        item.setBreathCount(breaths);
        item.setDuration(seconds);
        return item;
    }

    // Replaces the steps, reloads and lays out, so that the cells exist when a test asks for them.
    void show(std::vector<EditItem> items)
    {
        list->setEditItems(std::move(items));
        list->reloadTable();
        screen->view()->layoutIfNeeded();
    }

    // Gives the cell of a row in sight. The reference should not be kept across a reload or a
    // scroll, after which the cell may show another row; the tests ask again each time. The check
    // is an EXPECT because an ASSERT cannot be used in a function that returns a value.
    EditPoseCell& row(int index)
    {
        screen->view()->layoutIfNeeded();
        auto* cell = dynamic_cast<EditPoseCell*>(list->tableView().cellForRowAtIndexPath({ 0, index }));
        EXPECT_TRUE(cell);
        return *cell;
    }

    // Taps the row's field, clears it and types the text key by key.
    void typeInto(int index, std::string const& text)
    {
        auto& field = row(index).durationTextField();
        ASSERT_TRUE(driver.tap(&field));
        ASSERT_TRUE(field.isEditing());
        while (!field.text().empty())
            ASSERT_TRUE(driver.deleteBackward());
        // Single keys go through the field's own filter, so keys that are no digits can be dropped
        // on the way: "1a2" arrives as 12.
        TestSupport::typeKeys(driver, text);
    }

    std::shared_ptr<Asana> timed;
    std::shared_ptr<Asana> breathing;
    std::shared_ptr<UI::ViewController> screen;
    std::shared_ptr<EditProgramView> list;
};

TEST_F(StepListTest, TypedValuesShownValuesUnitsAndTotals)
{
    // The breath flag picks the asana. The breaths and seconds are what the step holds before
    // typing, which need not equal what the row shows; the fields ending in After are what must be
    // held and shown once Return is pressed.
    struct Case {
        char const* name;
        bool breath;
        std::optional<int64_t> breaths;
        int64_t seconds;
        std::optional<double> video;
        std::string shownBefore;
        std::string typed;
        std::optional<int64_t> breathsAfter;
        int64_t secondsAfter;
        std::string shownAfter;
        std::string unitAfter;
    };
    // A video's length counts in whole seconds, rounded up: 4.3 s makes 5 s a breath, so 6 breaths
    // give 30 s. The shown count comes from the seconds, rounded down: 40 s of a 7 s video show 5,
    // though 3 is stored. With an unknown length the stored count is shown and typing leaves the
    // seconds alone. The 3600 limit holds for typed seconds only, since 999 breaths may give 4995
    // s.
    std::vector<Case> cases {
        { "timed, 0 gives the seconds back", false, std::nullopt, 30, std::nullopt, "30", "0", std::nullopt, 30, "30", "sec" },
        { "timed, empty refused", false, std::nullopt, 30, std::nullopt, "30", "", std::nullopt, 30, "30", "sec" },
        { "timed, 45 taken", false, std::nullopt, 30, std::nullopt, "30", "45", std::nullopt, 45, "45", "sec" },
        { "timed, breath count 0 is timed", false, 0, 20, 4.3, "20", "25", 0, 25, "25", "sec" },
        { "6 breaths of a 4.3 s video", true, 5, 25, 4.3, "5", "6", 6, 30, "6", "Times" },
        { "1 breath", true, 5, 25, 4.3, "5", "1", 1, 5, "1", "Time" },
        { "40 s of a 7 s video shows 5 breaths", true, 3, 40, 7.0, "5", "2", 2, 14, "2", "Times" },
        { "breaths, 0 gives the count back", true, 3, 21, 7.0, "3", "0", 3, 21, "3", "Times" },
        { "unknown video keeps its seconds", true, 5, 72, std::nullopt, "5", "6", 6, 72, "6", "Times" },
        { "unknown video, 1 breath", true, 5, 72, std::nullopt, "5", "1", 1, 72, "1", "Time" },
        { "timed, huge number refused", false, std::nullopt, 30, std::nullopt, "30", "99999999999", std::nullopt, 30, "30", "sec" },
        { "timed, 3600 taken", false, std::nullopt, 30, std::nullopt, "30", "3600", std::nullopt, 3600, "3600", "sec" },
        { "timed, 3601 refused", false, std::nullopt, 30, std::nullopt, "30", "3601", std::nullopt, 30, "30", "sec" },
        { "breaths, huge number refused", true, 5, 25, 4.3, "5", "99999999999", 5, 25, "5", "Times" },
        { "breaths, 999 taken", true, 5, 25, 4.3, "5", "999", 999, 4995, "999", "Times" },
        { "full-width digits read", false, std::nullopt, 30, std::nullopt, "30", "\xEF\xBC\x91\xEF\xBC\x92", std::nullopt, 12, "12", "sec" },
        // Keys that are no digits change nothing.
        { "a letter among digits", false, std::nullopt, 30, std::nullopt, "30", "1a2", std::nullopt, 12, "12", "sec" },
        { "an exponent", false, std::nullopt, 30, std::nullopt, "30", "1e3", std::nullopt, 13, "13", "sec" },
        { "a decimal separator", false, std::nullopt, 30, std::nullopt, "30", "4,5", std::nullopt, 45, "45", "sec" },
        { "digits of two scripts", false, std::nullopt, 30, std::nullopt, "30", "1\xD9\xA2" "2", std::nullopt, 12, "12", "sec" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // The length is set before the rows are shown, because the value in a breath row depends
        // on it.
        videoLasts(c.video);
        // The second step of 60 s is there to be left alone, and it adds a known minute to the
        // total.
        show({ step(c.breath ? breathing : timed, c.breaths, c.seconds), step(timed, std::nullopt, 60) });
        EXPECT_EQ(row(0).durationTextField().text(), c.shownBefore);
        typeInto(0, c.typed);
        ASSERT_TRUE(driver.pressReturn());
        // Return ends the typing, so no step is marked as the one being edited.
        EXPECT_FALSE(list->selectedItem());
        auto const& item = list->editItems()[0];
        EXPECT_EQ(item.breathCount(), c.breathsAfter);
        EXPECT_EQ(item.duration(), c.secondsAfter);
        EXPECT_EQ(row(0).durationTextField().text(), c.shownAfter);
        // The row has a field for typing and a label for reading; both must carry the new value.
        EXPECT_EQ(row(0).durationLabel().text(), c.shownAfter);
        EXPECT_EQ(row(0).dimensionLabel().text(), c.unitAfter);
        // The total is cut down to whole minutes: 45 s and 60 s make 105 s, shown as "1 min"; 4995
        // s and 60 s make 5055 s, shown as "84 min".
        EXPECT_EQ(list->durationLabel().text(), std::to_string((c.secondsAfter + 60) / 60) + " min");
        EXPECT_EQ(list->editItems()[1].duration(), 60) << "the other step is untouched";
        // A refusal is said, with the text and the step's range; an emptied field, or a 0, only gives
        // the value back.
        bool refused = !c.typed.empty() && c.typed != "0" && item.duration() == c.seconds && item.breathCount() == c.breaths
            && c.typed != c.shownBefore;
        auto const& alerts = UI::Application::shared().visibleAlerts();
        // Whether a refusal is due is worked out from the outcome: something other than 0 was
        // typed, it differs from what was shown, and neither value changed. "3601" on a 30 s step
        // leaves 30 and counts as refused. With an unknown video, typing 6 keeps the 72 s but
        // moves the count from 5 to 6, so it does not.
        if (refused) {
            ASSERT_FALSE(alerts.empty());
            auto text = alerts.back()->title();
            EXPECT_NE(text.find(c.typed), std::string::npos) << text;
            // The range is looked for only in a message that says the value is out of range. The
            // number and its unit are joined by a no-break space, so a plain space in the expected
            // text would not match.
            if (text.find("out of range") != std::string::npos) {
                EXPECT_NE(text.find(c.breath ? "from 1 to 999." : "from 1\u00A0sec to 3600\u00A0sec."), std::string::npos) << text;
            }
        } else {
            EXPECT_TRUE(alerts.empty()) << alerts.back()->title();
        }
        // An alert left open would be found by the next case and taken for its own.
        while (!UI::Application::shared().visibleAlerts().empty())
            driver.answerAlertIndex(0);
    }

    struct Total {
        std::vector<int64_t> seconds;
        std::string label;
    };
    // Seconds are added up before the division: 59 + 60 = 119 still gives one minute, not two.
    // INT64_MAX + 60 does not fit into 64 bits, so the sum has to stop at INT64_MAX; a wrapped sum
    // would be negative.
    for (auto const& t : { Total { {}, "0 min" }, Total { { 59 }, "0 min" }, Total { { 60 }, "1 min" }, Total { { 59, 60 }, "1 min" },
             Total { { INT64_MAX, 60 }, std::to_string(INT64_MAX / 60) + " min" } }) {
        std::vector<EditItem> items;
        for (auto seconds : t.seconds)
            items.push_back(step(timed, std::nullopt, seconds));
        show(items);
        EXPECT_EQ(list->durationLabel().text(), t.label);
    }
}

// Compares the two ways a step comes about: itemForPose keeps what was stored with the pose,
// itemForAsana starts from the asana's own values.
TEST_F(StepListTest, StepsFromAsanasAndFromStoredPoses)
{
    auto program = addOwnProgram("Stored", { 30 });
    ASSERT_TRUE(program);
    auto pose = ProgramsManager::manager().sortedPosesForProgram(program).at(0);
    // The loaded seconds belong to the step made from the pose, the added seconds to the one made
    // from the asana; both come from the same video setting.
    struct Case {
        char const* name;
        std::optional<double> video;
        std::optional<int64_t> poseBreaths;
        std::optional<int64_t> poseSeconds;
        int64_t loadedSeconds;
        int64_t addedSeconds;
    };
    int64_t count = *breathing->breathCount();
    // With a 6.2 s video a breath takes 7 s, so 5 breaths load as 35 s and the stored 30 s give
    // way. Without a readable video the stored 30 s stay, and with nothing stored the asana's
    // default steps in. A pose without a breath count keeps its 50 s even though its asana has a
    // video.
    std::vector<Case> cases {
        { "breaths with a 6.2 s video", 6.2, 5, 30, 35, count * 7 },
        { "breaths, video not on the device", std::nullopt, 5, 30, 30, breathing->defaultDuration() },
        { "breaths, nothing stored and no video", std::nullopt, 5, std::nullopt, breathing->defaultDuration(), breathing->defaultDuration() },
        { "timed pose of a breathing asana", 6.2, std::nullopt, 50, 50, count * 7 },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        videoLasts(c.video);
        pose->setBreathCount(c.poseBreaths);
        pose->setDuration(c.poseSeconds);
        // The asana is passed separately, so the same stored pose can be read as a breathing one
        // whatever it was stored with.
        auto loaded = EditStepRules::itemForPose(*pose, breathing);
        EXPECT_EQ(loaded.breathCount(), c.poseBreaths);
        EXPECT_EQ(loaded.duration(), c.loadedSeconds);
        auto added = EditStepRules::itemForAsana(breathing);
        EXPECT_EQ(added.breathCount(), count) << "the asana's own count";
        EXPECT_EQ(added.duration(), c.addedSeconds);
        show({ added });
        // With a known video the row divides the seconds again, count * 7 / 7, and must come back
        // to the same count; without one it shows the count itself.
        EXPECT_EQ(row(0).durationTextField().text(), std::to_string(count)) << "a new breath step shows its count";
    }

    auto plain = EditStepRules::itemForAsana(timed);
    EXPECT_FALSE(EditStepRules::isBreathCounted(plain));
    EXPECT_EQ(plain.duration(), timed->duration());
    // The asana belongs to the shared manager, so its duration is kept here and put back at the
    // end, or later tests would find it changed.
    auto stored = timed->duration();
    timed->setDuration(std::nullopt);
    EXPECT_EQ(EditStepRules::itemForAsana(timed).duration(), 40) << "no stored duration: the default, never nothing";
    timed->setDuration(0);
    // A stored 0 is treated like a missing duration, so a new step does not start at zero seconds.
    EXPECT_EQ(EditStepRules::itemForAsana(timed).duration(), 40);
    timed->setDuration(stored);
}

TEST_F(StepListTest, VideoLengthIsReadOncePerFile)
{
    auto path = *breathing->breathingVideoPath();
    media->setDuration(path, 4.3);
    // Cleared before the rows are shown, so the count of opened files starts at 0.
    media->clearLog();
    // Three steps share one video and the table is loaded twice, so without a remembered length
    // the file would be opened several times.
    show({ step(breathing, 5, 25), step(breathing, 3, 15), step(breathing, 2, 10) });
    list->reloadTable();
    screen->view()->layoutIfNeeded();
    EXPECT_EQ(media->count("open " + path), 1u) << "every row asks, the file is opened once";

    // A new file under the same name is read again.
    Foundation::FileSystem::createDirectories(Foundation::Paths::deletingLastComponent(path));
    // Remembered lengths are not forgotten by hand here: the changed file alone must make the old
    // 5 s invalid.
    ASSERT_TRUE(Foundation::FileSystem::writeFileAtomically(path, std::string_view("video")));
    media->setDuration(path, 7.0);
    EXPECT_EQ(EditStepRules::breathingVideoSeconds(*breathing), 7);
    EXPECT_EQ(EditStepRules::breathingVideoSeconds(*breathing), 7);
    // The log still holds the first opening, so 2 means one more for two questions.
    EXPECT_EQ(media->count("open " + path), 2u);
}

TEST_F(StepListTest, TypedValueLandsOnItsOwnStep)
{
    // Each act disturbs the list while a value is half typed and Return has not been pressed.
    struct Case {
        char const* name;
        std::function<void()> act;
    };
    std::vector<Case> cases {
        { "edit button", [&] { ASSERT_TRUE(driver.tap(&list->editButton())); } },
        { "row moved", [&] { ASSERT_TRUE(driver.moveRow(&row(0), &row(2))); } },
        { "row deleted", [&] { list->commitEditingStyle(list->tableView(), UI::TableViewCellEditingStyle::Delete, { 0, 2 }); } },
        { "steps reloaded", [&] { list->reloadTable(); } },
        { "steps replaced", [&] { list->setEditItems({ step(timed, std::nullopt, 10) }); } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Set anew for every case, because the first one taps the edit button.
        list->setEditing(true);
        show({ step(timed, std::nullopt, 10), step(timed, std::nullopt, 20), step(timed, std::nullopt, 30) });
        typeInto(1, "55");
        // Confirms that typing is under way on step 1; without that the act would have nothing to
        // interrupt.
        ASSERT_EQ(list->selectedItem(), 1u);
        c.act();
        // Whatever the act was, it must end the typing: the keyboard goes and no step stays
        // marked.
        EXPECT_FALSE(UI::Application::shared().isKeyboardVisible());
        EXPECT_FALSE(list->selectedItem());
        // The step that was being typed into no longer exists, so only the end of the typing is
        // checked.
        if (std::string(c.name) == "steps replaced")
            continue;
        std::vector<int64_t> seconds;
        // A step that lost its duration shows up as -1 instead of passing for a real value.
        for (auto const& item : list->editItems())
            seconds.push_back(item.duration().value_or(-1));
        // The value must be stored before the rows move. From 10, 55, 30 the first step goes to
        // the end and leaves 55, 30, 10; deleting the last one leaves 10, 55. Stored afterwards by
        // row number, the 55 would have landed on the wrong step after the move.
        if (std::string(c.name) == "row moved")
            EXPECT_EQ(seconds, (std::vector<int64_t> { 55, 30, 10 }));
        else if (std::string(c.name) == "row deleted")
            EXPECT_EQ(seconds, (std::vector<int64_t> { 10, 55 }));
        else
            EXPECT_EQ(seconds, (std::vector<int64_t> { 10, 55, 30 }));
    }

    // The typed row scrolls out of sight and its cell comes back as another row.
    list->setFrame({ 0, 0, 300, 400 });
    show(std::vector<EditItem>(30, step(timed, std::nullopt, 10)));
    typeInto(1, "55");
    // At 65 a row this is twenty rows down, far past row 1, so the cell being typed into leaves
    // the screen and can be used for another step.
    list->tableView().setContentOffset({ 0, 1300 });
    screen->view()->layoutIfNeeded();
    EXPECT_FALSE(UI::Application::shared().isKeyboardVisible());
    EXPECT_EQ(list->editItems()[1].duration(), 55);
    // Every step is looked at, because a reused cell could write the 55 to the row it shows now.
    for (size_t i = 0; i < list->editItems().size(); ++i)
        EXPECT_EQ(list->editItems()[i].duration(), i == 1 ? 55 : 10) << i;
}

// A row whose foot is cut off when its typing begins comes into sight: under the tablet's drawn
// keyboard to the middle of the list, with the desktop's keyboard (which covers nothing) only as far
// as the cut-off part, so the pointer stays on the row; a row in full sight stays either way.
TEST_F(StepListTest, TypedRowComesIntoSightAsFarAsTheKeyboardAsks)
{
    // The hidden value is how much of the row's foot lies below the visible edge when the field is
    // tapped; 0 puts the row exactly in full sight.
    struct Case {
        char const* what;
        bool physicalKeyboard;
        double hidden;
        bool toTheMiddle;
    };
    Case const cases[] = {
        { "drawn keyboard, foot cut off", false, 10, true },
        { "desktop keyboard, foot cut off", true, 10, false },
        { "drawn keyboard, in full sight", false, 0, false },
        { "desktop keyboard, in full sight", true, 0, false },
    };
    list->setFrame({ 0, 0, 300, 400 });
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        UI::Application::shared().setPhysicalKeyboard(c.physicalKeyboard);
        list->setEditing(true);
        show(std::vector<EditItem>(30, step(timed, std::nullopt, 10)));
        auto& table = list->tableView();
        UI::Rect rect = table.rectForRowAtIndexPath({ 0, 8 });
        // Places the visible bottom edge, offset plus height, at the row's foot minus the hidden
        // part, so 10 leaves the last ten points cut off.
        double offset = rect.maxY() - c.hidden - table.bounds().height();
        table.setContentOffset({ 0, offset });
        screen->view()->layoutIfNeeded();
        ASSERT_TRUE(driver.tap(&row(8).durationTextField()));
        driver.wait(1);
        ASSERT_TRUE(row(8).durationTextField().isEditing());
        // The smallest move brings the foot flush with the edge. With nothing hidden this equals
        // the starting offset, so the list must not move at all.
        double expected = offset + c.hidden;
        // Puts the middle of the row at half the table's height, held within the range the table
        // can scroll.
        if (c.toTheMiddle)
            expected = std::clamp(rect.midY() - table.bounds().height() / 2, 0.0, table.maximumContentOffset().y);
        EXPECT_EQ(table.contentOffset().y, expected);
        // The list must not go on reporting a scroll once the move has ended.
        EXPECT_FALSE(list->scrolling());
        // Ends the typing so that the next case starts with no field active and the keyboard away.
        UI::Application::shared().makeFirstResponder(nullptr);
        driver.wait(1);
    }
}

TEST_F(StepListTest, ListTakesTheCommentsRoomWhenShort)
{
    struct Case {
        double height;
        size_t steps;
        bool commentInView;
    };
    // At 65 a row, three steps take 195, which leaves room for the comment in a height of 700 but
    // not in 300. Without steps it fits even in 300. Twenty steps would need 1300, so the table
    // has to stop short and scroll to keep the comment in view.
    for (auto const& c : { Case { 700, 3, true }, Case { 300, 3, false }, Case { 300, 0, true }, Case { 700, 20, true } }) {
        list->setFrame({ 0, 0, 300, c.height });
        show(std::vector<EditItem>(c.steps, step(timed, std::nullopt, 30)));
        auto table = list->tableView().frame();
        auto comment = list->commentLabel().frame();
        // The comment hangs 10 below the table whatever the table's height, so it can end up
        // beyond the list's lower edge.
        EXPECT_EQ(comment.y(), table.maxY() + 10);
        EXPECT_EQ(comment.maxY() <= c.height, c.commentInView) << c.height << " " << c.steps;
        // With no steps there is nothing to edit: the header is hidden and the button disabled.
        EXPECT_EQ(list->sectionHeaderView().isHidden(), c.steps == 0);
        EXPECT_EQ(list->editButton().isEnabled(), c.steps > 0);
        EXPECT_LE(table.height(), std::max(0.0, double(c.steps) * 65)) << "never taller than its rows";
    }
    // The last case left twenty steps, numbered 0 to 19, so -1 and 20 lie just outside on either
    // side; both must be ignored without selecting a row.
    list->selectPoseAtIndex(-1);
    list->selectPoseAtIndex(20);
    EXPECT_FALSE(list->tableView().indexPathForSelectedRow());
}

TEST_F(StepListTest, CommentToTapEditShowsOnlyWhileEditCanBeTapped)
{
    struct Case {
        size_t steps;
        bool editing;
        bool commentShown;
    };
    // The comment needs both conditions: at least one step and editing switched off. Three steps
    // show it only when not editing, and an empty list hides it either way.
    for (auto const& c : { Case { 0, true, false }, Case { 3, true, false }, Case { 3, false, true }, Case { 0, false, false } }) {
        // Editing is switched before the steps arrive, so the comment has to follow the new steps
        // as well as the switch.
        list->setEditing(c.editing);
        show(std::vector<EditItem>(c.steps, step(timed, std::nullopt, 30)));
        EXPECT_EQ(!list->commentLabel().isHidden(), c.commentShown) << c.steps << " steps, editing " << c.editing;
        // Whether Edit can be tapped depends on the steps alone, not on editing being on.
        EXPECT_EQ(list->editButton().isEnabled() && !list->sectionHeaderView().isHidden(), c.steps > 0);
    }
}

TEST_F(StepListTest, LongNamesAndUnitsOfEditedRowsReadWhole)
{
    videoLasts(4.3);
    auto longName = AsanasManager::manager().asanaWithIdentifier(std::string("47"));
    ASSERT_TRUE(longName);
    list->setFrame({ 0, 0, 300, 700 });
    list->setEditing(true);
    // The rows cover a long name and both forms of the unit, "Time" for 1 breath and "Times" for
    // 6. At 4.3 s a breath counts as 5 s, so 5 s and 30 s match those counts.
    show({ step(longName, 10, 60), step(breathing, 1, 5), step(breathing, 6, 30) });
    for (int index = 0; index < 3; ++index) {
        auto& cell = row(index);
        // The name and the unit are both checked in each row; the message adds the font size in
        // effect, which helps to see how a text that does not fit was drawn.
        for (auto* label : { &cell.sanskritNameLabel(), &cell.dimensionLabel() })
            EXPECT_TRUE(TestSupport::showsWholeText(*label)) << index << ": " << label->text() << " at " << label->effectiveFont().pointSize();
    }
}

}
