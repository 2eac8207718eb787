// Groups of ready-made programs and the program finder, over a small catalogue made for the cases.
#include "ManagersFixture.h"

#include <ContentModels.h>
#include <Program.h>
#include <ProgramLevel.h>
#include <ProgramStyle.h>
#include <ProgramTarget.h>

using namespace ManagersTest;
using Foundation::FileSystem;

namespace {

// One row of the catalogue, turned into a stored program by SetUp. Rows are filled by position, so
// a new field belongs at the end. A row that stops after its styles keeps the wide defaults, ages
// 0 to 100 and weights 0 to 200 with both flags true. A range of 0 to 0 keeps a row out of the
// finder cases, whose users are 30 or older.
struct ProgramSpec {
    int64_t identifier;
    char const* name;
    int64_t duration;
    std::vector<int64_t> levels;
    std::vector<int64_t> targets;
    std::vector<int64_t> styles;
    int64_t ageMin { 0 }, ageMax { 100 }, weightMin { 0 }, weightMax { 200 };
    bool quickReceipt { true }, readonly { true };
};

// Walking order is the order below.
std::vector<ProgramSpec> const Catalogue = {
    { 1, "Charlie", 2700, { 1 }, { 1, 3, 4 }, { 1 } },
    { 2, "Alpha", 2759, { 2 }, { 1, 2 }, { 2 } },
    { 3, "Bravo", 2760, { 5 }, { 3 }, { 2 } },
    { 4, "Delta", 600, { 1 }, { 1 }, { 1 }, 0, 100, 0, 200, true, false },
    { 5, "Echo", 600, { 1 }, { 1, 2 }, { 1 }, 60, 90, 0, 200 },
    { 6, "Foxtrot", 1200, { 1, 2 }, { 2 }, { 1 }, 0, 100, 100, 150 },
    { 7, "Hotel", 600, { 1 }, { 1 }, { 1 }, 0, 100, 0, 200, false, true },
    { 8, "Golf", 600, { 3 }, { 1 }, { 1 }, 0, 0, 0, 0 },
    { 9, "India", 600, {}, { 1 }, { 1 }, 0, 0, 0, 0 },
    { 10, "Juliett", 600, { 7 }, { 1 }, { 1 }, 0, 0, 0, 0 },
};

// Writes the catalogue into a store file in a temporary bundle and points the application at it,
// so the tests read these ten programs through the manager.
class ProgramCatalogueTest : public ManagersTestBase {
protected:
    void SetUp() override
    {
        ManagersTestBase::SetUp();
        ContentModels::registerModels();
        FileSystem::createDirectories(bundle.path() + "/en.lproj");
        for (char const* table : { "Localizable_Programs.strings", "Localizable.strings" })
            FileSystem::copyFile(realBundle() + "/en.lproj/" + table, bundle.path() + "/en.lproj/" + table);
        {
            // The store lives in this inner block so that it is saved and destroyed before the
            // bundle path is switched and the user logs in.
            HXDataBaseManager store(bundle.path() + "/QRPrograms.sqlite", ContentModels::ProgramsModelName);
            std::map<int64_t, std::shared_ptr<Store::ManagedObject>> levels, targets, styles;
            auto make = [&](char const* entity, int64_t identifier) {
                auto object = store.insertObjectWithName(entity);
                object->setValue("identifier", identifier);
                return object;
            };
            // Level 4 is made but no row uses it, which leaves a gap in the groups by level. Goal
            // 5 below plays the same part for the groups by goal.
            for (int64_t i : { 1, 2, 3, 4, 5, 7 })
                levels[i] = make(ProgramLevel::EntityName, i);
            for (int64_t i : { 1, 2, 3, 4, 5 })
                targets[i] = make(ProgramTarget::EntityName, i);
            for (int64_t i : { 1, 2 })
                styles[i] = make(ProgramStyle::EntityName, i);
            for (auto const& entry : Catalogue) {
                auto program = std::dynamic_pointer_cast<Program>(store.insertObjectWithName(Program::EntityName));
                program->setIdentifier(entry.identifier);
                program->setName(std::string(entry.name));
                program->setDuration(entry.duration);
                program->setAgeMin(entry.ageMin);
                program->setAgeMax(entry.ageMax);
                program->setWeightMin(entry.weightMin);
                program->setWeightMax(entry.weightMax);
                program->setIsQuickReceipt(entry.quickReceipt);
                program->setIsReadonly(entry.readonly);
                // An identifier that was not made above would give a null pointer here, because
                // operator[] of a map adds an empty entry. A new row must keep to the levels,
                // targets and styles made above.
                for (auto i : entry.levels)
                    program->addObject("levels", levels[i]);
                for (auto i : entry.targets)
                    program->addObject("targets", targets[i]);
                for (auto i : entry.styles)
                    program->addObject("styles", styles[i]);
            }
            ASSERT_TRUE(store.saveAll());
        }
        Foundation::Paths::setBundle(bundle.path());
        // Texts cached from the bundle used before would otherwise still be found.
        Foundation::Strings::clearCache();
        login();
    }

    std::vector<std::shared_ptr<ProgramTarget>> goals(std::vector<int> identifiers)
    {
        std::vector<std::shared_ptr<ProgramTarget>> result;
        for (int i : identifiers)
            result.push_back(ProgramsManager::manager().programTarget(i));
        return result;
    }
    static std::vector<std::string> names(std::vector<std::shared_ptr<Program>> const& programs)
    {
        std::vector<std::string> result;
        // A program without a name still takes a place in the list, so a comparison shows it
        // instead of coming out one short.
        for (auto const& program : programs)
            result.push_back(program->name().value_or("?"));
        return result;
    }

    TemporaryFolder bundle;
};

// A match of level counts first, then the share of the program's targets that were asked for, then
// the place in the catalogue. For goals 1 and 2, Charlie scores 1/3 and Alpha 2/2, yet Charlie
// wins at level 1. Delta and Hotel would score 1 at that level, but each has one flag false and is
// passed over.
TEST_F(ProgramCatalogueTest, FinderChoosesByLevelThenGoalThenCatalogueOrder)
{
    struct Case {
        char const* what;
        int age, weight;
        std::vector<int> goals;
        int level;
        int style;
        int minDuration, maxDuration;
        bool analyze;
        std::optional<int64_t> expected;
    };
    // Minutes are whole: 2759 / 60 gives 45 and passes a limit of 45, while 2760 / 60 gives 46 and
    // does not. In the weight case Foxtrot scores 1/1 against 1/2 for Alpha, although Alpha comes
    // first in the catalogue and has level 2 as well.
    std::vector<Case> const cases = {
        { "level beats goal; flags are tested", 30, 70, { 1, 2 }, 1, 0, 0, 0, false, 1 },
        { "the same with a style chosen", 30, 70, { 1, 2 }, 1, 2, 0, 0, false, 1 },
        { "higher goal score among level matches", 30, 70, { 1, 2 }, 2, 0, 0, 0, false, 2 },
        { "level 5 suits every level", 30, 70, { 1, 2 }, 3, 0, 0, 0, false, 3 },
        { "time test: 2760 s counts 46 minutes", 30, 70, { 1, 2 }, 3, 0, 30, 45, true, 2 },
        { "time test: 2759 s counts 45 minutes", 30, 70, { 2 }, 2, 0, 45, 45, true, 2 },
        { "time test: 2700 s passes", 30, 70, { 3 }, 1, 0, 45, 45, true, 1 },
        { "equal scores: first in the catalogue", 30, 70, {}, 4, 0, 30, 45, true, 1 },
        { "goal score 1/3 loses to 1", 70, 70, { 1, 2 }, 1, 0, 0, 0, false, 5 },
        { "weight range", 30, 120, { 2 }, 2, 0, 0, 0, false, 6 },
        { "nobody fits the age", 150, 70, { 1 }, 1, 0, 0, 0, false, std::nullopt },
        { "nobody fits the time", 30, 70, { 1 }, 1, 0, 1, 2, true, std::nullopt },
    };
    auto& manager = ProgramsManager::manager();
    for (auto const& c : cases) {
        auto level = manager.programLevel(c.level);
        // Style 0 in a case means no style, passed as null. A chosen style does not exclude a
        // program: the second case asks for style 2 and still gets Charlie, which has style 1.
        auto found = manager.findProgramWithAge(c.age, c.weight, goals(c.goals), level, c.style ? manager.programStyle(c.style) : nullptr,
            c.minDuration, c.maxDuration, c.analyze);
        if (c.expected) {
            ASSERT_TRUE(found) << c.what;
            EXPECT_EQ(found->identifier(), c.expected) << c.what;
        } else {
            EXPECT_FALSE(found) << c.what;
        }
    }
}

// This overload returns a list and does not test the flags, so Delta and Hotel are kept. Echo
// falls out by age, Foxtrot by weight and Alpha by level and style. Goal 5 belongs to no program
// and gives an empty list.
TEST_F(ProgramCatalogueTest, OlderFinderKeepsEveryMatchInCatalogueOrder)
{
    auto& manager = ProgramsManager::manager();
    auto kept = manager.findProgramWithAge(30, 70, goals({ 1 }), manager.programLevel(1), manager.programStyle(1), 0);
    EXPECT_EQ(names(kept), (std::vector<std::string> { "Charlie", "Delta", "Hotel" }));
    EXPECT_TRUE(manager.findProgramWithAge(30, 70, goals({ 5 }), manager.programLevel(1), manager.programStyle(1), 0).empty());
}

TEST_F(ProgramCatalogueTest, GroupsByLevelAndByGoal)
{
    auto& manager = ProgramsManager::manager();
    // Level 4 has no program, so index 3 is level 5.
    ASSERT_EQ(manager.quickReceiptProgramLevelCount(), 5);
    // The used levels are 1, 2, 3, 5 and 7, so an index counts groups and is not a level
    // identifier.
    EXPECT_EQ(manager.quickReceiptProgramLevelAtIndex(3)->identifier(), 5);
    EXPECT_EQ(names(manager.quickReceiptProgramsAtIndex(0)), (std::vector<std::string> { "Charlie", "Delta", "Echo", "Foxtrot", "Hotel" }));
    EXPECT_EQ(names(manager.quickReceiptProgramsAtIndex(1)), (std::vector<std::string> { "Alpha", "Foxtrot" }));
    EXPECT_EQ(manager.quickReceiptProgramTargetCount(), 4);
    // Within a group the order is by name: Bravo has identifier 3 and Charlie 1, yet Bravo comes
    // first.
    EXPECT_EQ(names(manager.quickReceiptProgramsGroupedByTargetAtIndex(2)), (std::vector<std::string> { "Bravo", "Charlie" }));
    EXPECT_EQ(manager.quickReceiptProgramTargetAtIndex(3)->identifier(), 4);
    EXPECT_FALSE(manager.quickReceiptProgramLevelAtIndex(9));
    // The same address twice shows that the groups are built once and kept. The pointer is not
    // used after the reset below, which may discard what it points to.
    auto const* first = &manager.groupedPrograms();
    EXPECT_EQ(first, &manager.groupedPrograms());
    manager.reset();
    EXPECT_EQ(manager.quickReceiptProgramLevelCount(), 5);
    EXPECT_EQ(names(manager.quickReceiptProgramsAtIndex(1)), (std::vector<std::string> { "Alpha", "Foxtrot" }));
    EXPECT_EQ(manager.programLevels().size(), 6u);
    EXPECT_EQ(manager.programStyles().size(), 2u);
    EXPECT_EQ(manager.programTargets().size(), 5u);
    EXPECT_FALSE(manager.programStyle(3));
}

// The three programs differ in their levels: a level with a text gives that text, no level gives
// no title, and level 7 gives an empty title. Absent and empty are different results here.
TEST_F(ProgramCatalogueTest, LevelTitlesOfAddedCopies)
{
    auto& manager = ProgramsManager::manager();
    struct Case {
        int64_t program;
        std::optional<std::string> title;
    };
    for (auto const& c : std::vector<Case> { { 8, Foundation::Strings::localized("Level_3", "Localizable_Programs") }, { 9, std::nullopt },
             { 10, std::string() } }) {
        manager.addMyProgramWithQuickReceiptProgram(manager.qrProgramWithProgramID(c.program));
        auto copy = manager.userProgramWithId(c.program);
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->levelTitle(), c.title) << c.program;
    }
    // Makes sure that the first case compared a real text and not the key handed back.
    EXPECT_NE(Foundation::Strings::localized("Level_3", "Localizable_Programs"), "Level_3");
}

}
