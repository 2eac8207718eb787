// The program finder: the answers it starts from (profile, remembered choices), what a search hands
// to the program manager and writes back (remembered choices, the profile's age and weight), the
// breathing goal hiding the duration question, typing rules, the alerts, the preview of a match,
// and drawings in both orientations.
#include "ProgramsFixture.h"

#include <ProgramLevel.h>
#include <ProgramTarget.h>
#include <foundation/UserDefaults.h>
#include <programs/AddProgramController.h>
#include <programs/PersonalTeacherCell.h>
#include <programs/PersonalTeacherController.h>
#include <programs/SelectController.h>
#include <ui/AlertView.h>
#include <ui/PopoverController.h>
#include <ui/TextField.h>
#include <support/EnglishText.h>
#include <support/TypeKeys.h>

#include <limits>

using namespace ProgramsTest;

namespace {

using Finder = PersonalTeacherController;

class FinderTest : public ProgramsTestBase {
protected:
    void SetUp() override
    {
        ProgramsTestBase::SetUp();
        Foundation::UserDefaults::resetStandard();
    }
    void TearDown() override
    {
        finder.reset();
        ProgramsTestBase::TearDown();
        Foundation::UserDefaults::resetStandard();
    }

    void open(UI::InterfaceOrientation orientation = UI::InterfaceOrientation::Portrait)
    {
        UI::Application::reset(orientation);
        navigation = std::make_shared<UI::NavigationController>(std::make_shared<UI::ViewController>());
        UI::Application::shared().setRootViewController(navigation);
        finder = std::make_shared<Finder>();
        navigation->pushViewController(finder, false);
        driver.wait(1);
    }

    // Typing as a person does: the field takes the keyboard, loses its text and gets the new one key
    // by key.
    void retype(UI::TextField& field, std::string const& text)
    {
        ASSERT_TRUE(driver.tap(&field));
        while (!field.text().empty())
            ASSERT_TRUE(driver.deleteBackward());
        TestSupport::typeKeys(driver, text);
    }

    // Ticks a row in the question's picker and closes it by touching outside, as a person does.
    void answer(int question, int row)
    {
        finder->tableView().userSelectRow({ 0, question });
        auto const& popover = finder->selectPopoverController();
        ASSERT_TRUE(popover && popover->isPopoverVisible());
        auto picker = std::dynamic_pointer_cast<SelectController>(popover->contentViewController());
        ASSERT_TRUE(picker);
        EXPECT_EQ(picker->title(), finder->searchOptions()[size_t(question)].title);
        picker->tableView().userSelectRow({ 0, row });
        ASSERT_TRUE(driver.dismissPopover());
        driver.wait(1);
    }

    static int64_t identifierOf(std::shared_ptr<ProgramLevel> const& level) { return level ? level->identifier().value_or(-1) : 0; }
    static std::vector<int64_t> identifiersOf(std::vector<std::shared_ptr<ProgramTarget>> const& targets)
    {
        std::vector<int64_t> ids;
        for (auto const& target : targets)
            ids.push_back(target->identifier().value_or(-1));
        return ids;
    }
    static Foundation::Value remembered(char const* key) { return Foundation::UserDefaults::standard().object(key); }

    UI::AlertView* alert() const
    {
        auto const& alerts = UI::Application::shared().visibleAlerts();
        return alerts.empty() ? nullptr : alerts.back().get();
    }

    std::shared_ptr<Finder> finder;
};

TEST_F(FinderTest, SearchesWithTheAnswersAndWritesThemBack)
{
    struct Remembered {
        Foundation::Value goal, level, duration;
    };
    struct Case {
        char const* what;
        int system; // 1 metric, 0 imperial
        std::string profileAge, profileWeight;
        std::optional<Remembered> remembered;
        std::string shownAge, shownWeight;
        std::optional<std::string> typedAge, typedWeight;
        std::vector<std::pair<int, int>> ticks; // question, row
        // What the manager is asked.
        int age, weight;
        std::vector<int64_t> targets;
        int64_t level;
        int minDuration, maxDuration;
        bool analyse;
        // Written back.
        int64_t goalKey, levelKey, durationKey;
        std::string storedWeight;
        // The catalogue's only match, or 0 for none.
        int64_t found;
    };
    Case const cases[] = {
        { "first visit: the profile's values, the first rows", 1, "30", "60", std::nullopt, "30", "60", {}, {}, {},
            30, 60, { 1 }, 1, 0, 5, true, 1, 0, 0, "60.0", 7 },
        { "imperial: 70 kg shows as 154.3 lb, searched as 69 kg and kept as 70.0", 0, "30", "70", std::nullopt, "30", "154.3", {}, {}, {},
            30, 69, { 1 }, 1, 0, 5, true, 1, 0, 0, "70.0", 7 },
        { "imperial: 154 lb typed is searched as 69 kg and kept as 69.9", 0, "30", "70", std::nullopt, "30", "154.3", {}, "154", {},
            30, 69, { 1 }, 1, 0, 5, true, 1, 0, 0, "69.9", 7 },
        { "remembered answers, typed values, nothing matches", 0, "30", "70", Remembered { 2, 1, 3 }, "30", "154.3", "45", "154", {},
            45, 69, { 2 }, 2, 10, 30, true, 2, 1, 3, "69.9", 0 },
        { "ticked rows replace the remembered ones", 1, "30", "60", Remembered { 2, 1, 3 }, "30", "60", "52", "75",
            { { 0, 0 }, { 1, 0 }, { 2, 1 } }, 52, 75, { 1 }, 1, 6, 7, true, 1, 0, 1, "75.0", 1 },
        { "the breathing goal passes its durations but asks for none", 1, "30", "60", Remembered { 5, 3, 1 }, "30", "60", {}, {}, {},
            30, 60, { 5 }, 4, 6, 7, false, 5, 3, 1, "60.0", 11 },
        { "remembered answers outside the lists are ignored", 1, "30", "60", Remembered { 99, "1", -1 }, "30", "60", {}, {}, {},
            30, 60, { 1 }, 1, 0, 5, true, 1, 0, 0, "60.0", 7 },
        // Stored settings are read back as they were found: the row is not found by wrapping.
        { "remembered answers at the ends of the number range are ignored", 1, "30", "60",
            Remembered { std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::min(), 1e300 }, "30", "60", {}, {}, {},
            30, 60, { 1 }, 1, 0, 5, true, 1, 0, 0, "60.0", 7 },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        Finder::cleanDefaults();
        auto& options = OptionsManager::manager();
        options.setMeasuringSystem(c.system);
        options.setAge(c.profileAge);
        options.setWeight(c.profileWeight);
        if (c.remembered) {
            auto& defaults = Foundation::UserDefaults::standard();
            defaults.set(Finder::GoalKey, c.remembered->goal);
            defaults.set(Finder::LevelKey, c.remembered->level);
            defaults.set(Finder::DurationKey, c.remembered->duration);
        }
        open();
        EXPECT_EQ(finder->ageTextField().text(), c.shownAge);
        EXPECT_EQ(finder->weightTextField().text(), c.shownWeight);
        EXPECT_EQ(finder->weightDimensionLabel().text(), Foundation::Strings::localized(c.system ? "KgCutted" : "LbCutted"));
        if (c.typedAge)
            retype(finder->ageTextField(), *c.typedAge);
        if (c.typedWeight)
            retype(finder->weightTextField(), *c.typedWeight);
        for (auto [question, row] : c.ticks)
            answer(question, row);

        ASSERT_TRUE(driver.tap(&finder->findButton()));
        driver.wait(1);
        ASSERT_TRUE(finder->lastSearch());
        auto const& search = *finder->lastSearch();
        EXPECT_EQ(search.age, c.age);
        EXPECT_EQ(search.weight, c.weight);
        EXPECT_EQ(identifiersOf(search.targets), c.targets);
        EXPECT_EQ(identifierOf(search.level), c.level);
        EXPECT_EQ(search.minDuration, c.minDuration);
        EXPECT_EQ(search.maxDuration, c.maxDuration);
        EXPECT_EQ(search.analyseDurations, c.analyse);
        EXPECT_EQ(remembered(Finder::GoalKey).toInt(), c.goalKey);
        EXPECT_EQ(remembered(Finder::LevelKey).toInt(), c.levelKey);
        EXPECT_EQ(remembered(Finder::DurationKey).toInt(), c.durationKey);
        EXPECT_EQ(OptionsManager::manager().age(), c.typedAge.value_or(c.shownAge));
        EXPECT_EQ(OptionsManager::manager().weight(), c.storedWeight);

        if (c.found) {
            ASSERT_TRUE(finder->foundProgram());
            EXPECT_EQ(finder->foundProgram()->identifier(), c.found);
            auto* preview = dynamic_cast<AddProgramController*>(navigation->topViewController());
            ASSERT_TRUE(preview) << "the match opens in its preview";
            EXPECT_EQ(preview->program(), finder->foundProgram());
            EXPECT_EQ(navigation->viewControllers().at(1), finder) << "the finder stays underneath";
            EXPECT_FALSE(driver.findByText(Foundation::Strings::localized("PersonalZelvoTeacherProgramNotFound")));
            navigation->popToViewController(finder.get(), false);
        } else {
            EXPECT_FALSE(finder->foundProgram());
            ASSERT_TRUE(alert());
            EXPECT_EQ(alert()->title(), englishText("PersonalZelvoTeacherProgramNotFound"));
            EXPECT_EQ(alert()->message(), "");
            ASSERT_EQ(alert()->numberOfButtons(), 1);
            EXPECT_EQ(alert()->buttonTitleAtIndex(0), "OK");
            EXPECT_EQ(navigation->topViewController(), finder.get());
            ASSERT_TRUE(driver.answerAlert("OK"));
        }
    }
}

// The weight keeps its tenth: shown as the language writes it and read back so, searched cut to a
// whole number and stored in the profile as it was meant. Its keys are digits, one decimal separator
// (the language's or the point) and one digit after it: a letter, a second separator or a second
// decimal typed changes nothing, and a weight out of range is refused with a word.
TEST_F(FinderTest, WeightKeepsItsTenthTypedOrShown)
{
    struct Case {
        char const* language;
        int system;
        char const* profileWeight;
        char const* shown;
        std::optional<std::string> keys;
        char const* left; // what the keys leave in the field
        char const* stored; // the profile's weight afterwards
        int searched; // 0: refused
    };
    Case const cases[] = {
        { "de", 1, "62.5", "62,5", std::nullopt, "62,5", "62.5", 62 },
        { "ru", 0, "70", "154,3", std::nullopt, "154,3", "70.0", 69 },
        { "en", 1, "62.5", "62.5", std::nullopt, "62.5", "62.5", 62 },
        { "de", 1, "60", "60", "70", "70", "70.0", 70 },
        // Typed with a separator, the tenth is read and stored as typed (it had become 625 and 425 kg).
        { "en", 1, "60", "60", "62.5", "62.5", "62.5", 62 },
        { "de", 1, "60", "60", "62,5", "62,5", "62.5", 62 },
        { "de", 1, "60", "60", "42.5", "42.5", "42.5", 42 },
        { "fr", 1, "60", "60", "6,2", "6,2", "6.2", 6 },
        { "en", 1, "60", "60", "7x0.5", "70.5", "70.5", 70 },
        // A comma is no separator of an English number; one separator and one decimal only.
        { "en", 1, "60", "60", "62,5", "625", "60", 0 },
        { "de", 1, "60", "60", "1.000,5", "1.0", "1.0", 1 },
        { "de", 1, "60", "60", "62,55", "62,5", "62.5", 62 },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.language << " " << c.keys.value_or("<untouched>"));
        Foundation::Strings::setPreferredLanguages({ c.language });
        Finder::cleanDefaults();
        auto& options = OptionsManager::manager();
        options.setMeasuringSystem(c.system);
        options.setAge("30");
        options.setWeight(c.profileWeight);
        open();
        EXPECT_EQ(finder->weightTextField().text(), c.shown);
        if (c.keys)
            retype(finder->weightTextField(), *c.keys);
        EXPECT_EQ(finder->weightTextField().text(), c.left);
        ASSERT_TRUE(driver.tap(&finder->findButton()));
        driver.wait(1);
        EXPECT_EQ(OptionsManager::manager().weight(), c.stored);
        if (c.searched) {
            ASSERT_TRUE(finder->lastSearch());
            EXPECT_EQ(finder->lastSearch()->weight, c.searched);
        } else {
            EXPECT_FALSE(finder->lastSearch());
            EXPECT_FALSE(Foundation::UserDefaults::standard().contains(Finder::GoalKey));
            ASSERT_TRUE(alert());
            EXPECT_NE(alert()->title().find(c.left), std::string::npos) << alert()->title();
            if (std::string(c.language) == "en") {
                EXPECT_EQ(alert()->title(), "Weight: \u201c625\u201d is out of range. Please type a number from 0\u00A0kg to 500\u00A0kg.");
            }
        }
        while (alert())
            ASSERT_TRUE(driver.answerAlertIndex(0));
        finder.reset();
    }
    Foundation::Strings::setPreferredLanguages({});
}

TEST_F(FinderTest, FifthGoalIsTheBreathingGoalInEveryLanguage)
{
    struct Case {
        char const* language;
        char const* word; // part of every title the language gives a breathing goal
    };
    Case const cases[] = { { "en", "Breath" }, { "ru", "Дыхан" }, { "de", "Atmung" }, { "es", "Respira" }, { "it", "Respira" },
        { "fr", "Respira" } };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.language);
        Foundation::Strings::setPreferredLanguages({ c.language });
        open();
        auto const& goals = (*finder->searchOptions()[Finder::GoalQuestion].sections)[0]["rows"].asArray();
        ASSERT_GE(goals.size(), 5u);
        EXPECT_NE(goals[4]["title"].toString().find(c.word), std::string::npos) << goals[4]["title"].toString();
        answer(Finder::GoalQuestion, 4);
        EXPECT_EQ(finder->tableView().numberOfRowsInSection(0), 2) << "the duration question is hidden";
        finder.reset();
    }
    Foundation::Strings::setPreferredLanguages({});
}

TEST_F(FinderTest, BreathingGoalHidesTheDurationQuestion)
{
    open();
    ASSERT_EQ(finder->searchOptions().size(), 3u);
    auto const& goals = (*finder->searchOptions()[Finder::GoalQuestion].sections)[0]["rows"].asArray();
    auto const& levels = (*finder->searchOptions()[Finder::LevelQuestion].sections)[0]["rows"].asArray();
    // Every goal and level row stands for its identifier, in ascending order.
    for (auto const* rows : { &goals, &levels }) {
        for (size_t i = 0; i < rows->size(); ++i)
            EXPECT_EQ((*rows)[i]["identifier"].toInt(), int64_t(i + 1));
    }
    EXPECT_EQ(finder->tableView().numberOfRowsInSection(0), 3);
    answer(Finder::DurationQuestion, 2);
    std::string durationChoice = finder->valueOfQuestion(Finder::DurationQuestion);

    answer(Finder::GoalQuestion, 4);
    EXPECT_TRUE(finder->isBreathingGoalChecked());
    EXPECT_EQ(finder->tableView().numberOfRowsInSection(0), 2) << "only the goal and the level are asked";
    UI::Application::shared().window().layoutIfNeeded();
    auto* row = dynamic_cast<PersonalTeacherCell*>(finder->tableView().cellForRowAtIndexPath({ 0, 0 }));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->valueLabel().text(), ProgramsManager::manager().programTarget(5)->localizedTitle().value_or("?"));
    saveScreenshot("finder_breathing_goal_portrait.png");

    answer(Finder::GoalQuestion, 1);
    EXPECT_FALSE(finder->isBreathingGoalChecked());
    EXPECT_EQ(finder->tableView().numberOfRowsInSection(0), 3);
    EXPECT_EQ(finder->valueOfQuestion(Finder::DurationQuestion), durationChoice) << "the duration comes back as it was";

    // A question popover goes with a rotation, and the rows show what was ticked in it.
    finder->tableView().userSelectRow({ 0, Finder::GoalQuestion });
    auto picker = std::dynamic_pointer_cast<SelectController>(finder->selectPopoverController()->contentViewController());
    picker->tableView().userSelectRow({ 0, 4 });
    ASSERT_TRUE(driver.rotate(UI::InterfaceOrientation::LandscapeLeft));
    driver.wait(1);
    EXPECT_FALSE(finder->selectPopoverController()->isPopoverVisible());
    EXPECT_EQ(finder->tableView().numberOfRowsInSection(0), 2);
}

// The fields take only what makes their numbers (whole years, a decimal weight), key by key; Find
// reads them whole: digits of any script, the language's separator; a value outside a field's range
// is refused with that range, never clamped, and nothing is searched or written to the profile then.
TEST_F(FinderTest, FieldsTakeNumberKeysAndFindReadsThemWhole)
{
    struct Case {
        char const* age;
        char const* weight;
        char const* leftAge; // what the keys leave in the fields
        char const* leftWeight;
        int searchedAge; // 0: refused
        int searchedWeight;
        char const* alertPart;
    };
    Case const cases[] = {
        { "30", "1102", "30", "1102", 30, 499, nullptr }, // 500 kg in pounds
        { "\xD9\xA3\xD9\xA0", "154", "\xD9\xA3\xD9\xA0", "154", 30, 69, nullptr }, // Arabic-Indic digits
        // A letter or a decimal point in the age changes nothing.
        { "3a", "154", "3", "154", 3, 69, nullptr },
        { "1x2", "154", "12", "154", 12, 69, nullptr },
        { "4.1", "154", "41", "154", 41, 69, nullptr },
        { "30", "1e3", "30", "13", 30, 5, nullptr },
        { "300", "154", "300", "154", 0, 0, "from 0\u00A0yrs to 150\u00A0yrs" },
        { "30", "1103", "30", "1103", 0, 0, "from 0\u00A0lb to 1102\u00A0lb" },
        { "30", "9999999999999", "30", "9999999999999", 0, 0, "is out of range" },
        { "  ", "154", "", "154", 0, 0, "Please enter your age." }, // white space is no key of an age
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.age << " / " << c.weight);
        Finder::cleanDefaults();
        OptionsManager::manager().setAge("");
        OptionsManager::manager().setWeight("");
        OptionsManager::manager().setMeasuringSystem(0);
        open();
        retype(finder->ageTextField(), c.age);
        retype(finder->weightTextField(), c.weight);
        EXPECT_EQ(finder->ageTextField().text(), c.leftAge);
        EXPECT_EQ(finder->weightTextField().text(), c.leftWeight);
        ASSERT_TRUE(driver.tap(&finder->findButton()));
        driver.wait(1);
        if (c.searchedAge) {
            ASSERT_TRUE(finder->lastSearch());
            EXPECT_EQ(finder->lastSearch()->age, c.searchedAge);
            EXPECT_EQ(finder->lastSearch()->weight, c.searchedWeight);
            EXPECT_EQ(OptionsManager::manager().age(), std::to_string(c.searchedAge)) << "the age as read, in plain digits";
        } else {
            EXPECT_FALSE(finder->lastSearch());
            EXPECT_EQ(OptionsManager::manager().age(), "");
            EXPECT_EQ(OptionsManager::manager().weight(), "");
            ASSERT_TRUE(alert());
            EXPECT_NE(alert()->title().find(c.alertPart), std::string::npos) << alert()->title();
        }
        while (alert())
            ASSERT_TRUE(driver.answerAlertIndex(0));
        finder.reset();
    }

    // A pasted text with a letter among its digits is refused whole; digits alone are taken.
    open();
    ASSERT_TRUE(driver.tap(&finder->ageTextField()));
    while (!finder->ageTextField().text().empty())
        ASSERT_TRUE(driver.deleteBackward());
    driver.type("3a1");
    EXPECT_EQ(finder->ageTextField().text(), "");
    driver.type("31");
    EXPECT_EQ(finder->ageTextField().text(), "31");
    finder.reset();

    // A stored value the fields could not hold is not shown.
    OptionsManager::manager().setMeasuringSystem(1);
    OptionsManager::manager().setAge("0");
    OptionsManager::manager().setWeight("900");
    open();
    EXPECT_EQ(finder->ageTextField().text(), "");
    EXPECT_EQ(finder->weightTextField().text(), "");
}

TEST_F(FinderTest, MissingAgeOrWeightIsAskedForAndNothingIsSearched)
{
    struct Case {
        char const* age;
        char const* weight;
        char const* alert;
    };
    for (auto const& c : { Case { "", "", "PersonalZelvoTeacherAlertAgeAndWeight" }, Case { "", "60", "PersonalZelvoTeacherAlertAge" },
             Case { "30", "", "PersonalZelvoTeacherAlertWeight" } }) {
        Finder::cleanDefaults();
        OptionsManager::manager().setAge(c.age);
        OptionsManager::manager().setWeight(c.weight);
        open();
        ASSERT_TRUE(driver.tap(&finder->findButton()));
        ASSERT_TRUE(alert());
        EXPECT_EQ(alert()->title(), englishText(c.alert));
        EXPECT_EQ(alert()->buttonTitleAtIndex(0), englishText("OkButtonTitle"));
        EXPECT_FALSE(finder->lastSearch());
        EXPECT_FALSE(Foundation::UserDefaults::standard().contains(Finder::GoalKey));
        ASSERT_TRUE(driver.answerAlertIndex(0));
    }
}

TEST_F(FinderTest, DrawnInBothOrientations)
{
    for (auto orientation : { UI::InterfaceOrientation::Portrait, UI::InterfaceOrientation::LandscapeLeft }) {
        open(orientation);
        double width = finder->contentView()->bounds().width();
        EXPECT_EQ(finder->containerView().frame().width(), 668);
        EXPECT_EQ(finder->containerView().frame().midX(), width / 2) << "the questions stay centred";
        EXPECT_EQ(finder->tableView().frame(), (UI::Rect { 110, 210, 508, 375 }));
        bool portrait = UI::isPortrait(orientation);
        saveScreenshot(portrait ? "finder_portrait.png" : "finder_landscape.png");
        finder->tableView().userSelectRow({ 0, Finder::LevelQuestion });
        saveScreenshot(portrait ? "finder_question_portrait.png" : "finder_question_landscape.png");
    }
}

}
