// The compiled catalogue stores and the user stores' delete rules, on real SQLite files.
#include "ContentTestSupport.h"

#include <Asana.h>
#include <AsanaLevel.h>
#include <AsanaPositionType.h>
#include <CatalogueCompiler.h>
#include <ContentEnvironment.h>
#include <ContentModels.h>
#include <Options.h>
#include <Quote.h>
#include <Playlist.h>
#include <Pose.h>
#include <Program.h>
#include <ProgramLevel.h>
#include <ProgramLog.h>
#include <ProgramStyle.h>
#include <ProgramTarget.h>
#include <Track.h>
#include <data/HXDataBaseManager.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

// Fetches every object of T's entity and narrows the untyped list to T. A fetch without a result
// becomes an empty list, so callers that go on to use an element check the size first.
template<typename T>
std::vector<std::shared_ptr<T>> all(HXDataBaseManager& manager)
{
    return Store::objectsOfClass<T>(manager.objectsWithName(T::EntityName).value_or(Store::ObjectList {}));
}

// Compiles the catalogue source afresh for each test into a temporary folder and opens both
// resulting stores. The parsed source stays at hand, so tests compare store sizes with it instead
// of with fixed numbers.
class CompiledCatalogue : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        auto loaded = CatalogueSource::load(ContentTest::catalogueDir(), &error);
        // A fatal failure in SetUp makes the framework skip the test body, but TearDown still
        // runs, then with managers that may be null. Resetting a null pointer does nothing.
        ASSERT_TRUE(loaded) << error;
        source = *loaded;
        // Both files have to be complete before the managers below open them.
        ASSERT_TRUE(CatalogueCompiler::compile(source, folder.path() + "/Asanas.sqlite", folder.path() + "/QRPrograms.sqlite", &error))
            << error;
        asanas = std::make_unique<HXDataBaseManager>(folder.path() + "/Asanas.sqlite", ContentModels::AsanasModelName);
        programs = std::make_unique<HXDataBaseManager>(folder.path() + "/QRPrograms.sqlite", ContentModels::ProgramsModelName);
        asanas->setIsReadOnly(true);
        programs->setIsReadOnly(true);
        // Programs live in another store than asanas and name them only by identifier, so poses
        // reach their asana through this lookup. A failed fetch and an unknown identifier both
        // give nullptr.
        ContentEnvironment::setAsanaLookup([this](std::string const& identifier) -> std::shared_ptr<Asana> {
            auto found = asanas->objects(Asana::EntityName, "identifier", Store::Argument(identifier));
            if (!found || found->empty())
                return nullptr;
            return std::dynamic_pointer_cast<Asana>(found->front());
        });
    }
    void TearDown() override
    {
        // The lookup captures this fixture and reads the asana manager, so it is dropped before
        // that manager goes.
        ContentEnvironment::reset();
        programs.reset();
        asanas.reset();
    }

    // Declared first and therefore destroyed last, after the managers whose files lie in it.
    ContentTest::TemporaryFolder folder;
    CatalogueSource::Catalogue source;
    std::unique_ptr<HXDataBaseManager> asanas;
    std::unique_ptr<HXDataBaseManager> programs;
};

}

TEST_F(CompiledCatalogue, AsanaStoreHoldsEveryAsanaWithItsLevelsAndPositionTypes)
{
    auto stored = all<Asana>(*asanas);
    ASSERT_EQ(stored.size(), source.asanas.size());
    std::set<int64_t> levels, types;
    // Collecting into a set removes repeats. A level without an identifier enters as 0, which the
    // expected sets lack, so it fails the comparison below just as an extra or missing level does.
    for (auto const& level : all<AsanaLevel>(*asanas))
        levels.insert(level->identifier().value_or(0));
    for (auto const& type : all<AsanaPositionType>(*asanas))
        types.insert(type->identifier().value_or(0));
    EXPECT_EQ(levels, (std::set<int64_t> { 1, 2, 3, 4 }));
    EXPECT_EQ(types, (std::set<int64_t> { 1, 2, 3, 4, 5, 6, 7, 8, 9 }));

    for (auto const& asana : stored) {
        auto identifier = asana->identifier().value_or("");
        EXPECT_FALSE(asana->levels().empty()) << identifier;
        EXPECT_FALSE(asana->asanaPositionTypesStringArray().empty()) << identifier;
        EXPECT_FALSE(asana->isOwnAsana()) << identifier;
        EXPECT_TRUE(asana->photo() && asana->thumb() && asana->voice()) << identifier;
        // A breathing asana has a breathing video in place of the ordinary video and muscle
        // picture. The two branches are strict: here either ordinary file is an error, while the
        // other branch requires both.
        if (asana->isBreathing().value_or(false)) {
            EXPECT_TRUE(asana->breathingVideo()) << identifier;
            EXPECT_FALSE(asana->video() || asana->muscle()) << identifier;
        } else {
            EXPECT_TRUE(asana->video() && asana->muscle()) << identifier;
        }
    }
    // Goes through the installed lookup instead of the manager, so the lookup itself is exercised
    // too. This is the closing rest that the breathing test leaves out of its count.
    auto relax = ContentEnvironment::asanaWithIdentifier("110");
    ASSERT_TRUE(relax);
    EXPECT_EQ(relax->sanskritName(), "Savasana");
}

TEST_F(CompiledCatalogue, ReadyMadeProgramsLastAsLongAsTheirPoses)
{
    auto stored = all<Program>(*programs);
    ASSERT_EQ(stored.size(), source.programs.size());
    for (auto const& program : stored) {
        auto number = program->identifier().value_or(0);
        // Ready-made programs carry both flags. The copies in a user's own store, checked in the
        // demo test, keep only the read-only one.
        EXPECT_TRUE(program->isReadonly().value_or(false) && program->isQuickReceipt().value_or(false)) << number;
        // One empty list among the three is enough to fail.
        EXPECT_FALSE(program->levels().empty() || program->styles().empty() || program->targets().empty()) << number;
        // Fatal because the next lines dereference the playlist. It ends the whole test, not just
        // this program's round.
        ASSERT_TRUE(program->playlist()) << number;
        EXPECT_TRUE(program->playlist()->isInternal().value_or(false)) << number;
        EXPECT_EQ(program->playlist()->tracks().size(), 1u) << number;

        // The order in which poses come back is not relied on, so positions are collected and
        // sorted first. Positions 0, 2, 1 pass, 0, 1, 1 fail at index 2, and a pose without a
        // position enters as -1 and fails at index 0.
        std::vector<int64_t> positions;
        for (auto const& pose : program->poses()) {
            positions.push_back(pose->position().value_or(-1));
            EXPECT_TRUE(pose->voice()) << number;
            EXPECT_TRUE(ContentEnvironment::asanaWithIdentifier(pose->asanaIdentifier().value_or(""))) << number;
        }
        std::sort(positions.begin(), positions.end());
        for (size_t i = 0; i < positions.size(); ++i)
            EXPECT_EQ(positions[i], static_cast<int64_t>(i)) << "program " << number << " numbers its poses without gaps";

        // Takes the compiled length before reloadDurations replaces it with the sum worked out
        // from the poses. Inside the loop body this name hides the program list, which the loop
        // itself still walks.
        auto stored = program->duration();
        program->reloadDurations();
        EXPECT_EQ(program->duration(), stored) << number;
    }
    std::set<int64_t> levels;
    for (auto const& level : all<ProgramLevel>(*programs))
        levels.insert(level->identifier().value_or(0));
    EXPECT_EQ(levels, (std::set<int64_t> { 1, 2, 3, 4, 5 }));
}

TEST_F(CompiledCatalogue, BreathingPracticesCarryTheBreathingGoal)
{
    constexpr int64_t breathingGoal = 5;
    // Searches by title and gives no value when none matches. An empty optional never equals a
    // number, so a missing "Breathing" goal fails the first comparison below.
    auto goalTitled = [&](std::string const& title) -> std::optional<int64_t> {
        for (auto const& target : all<ProgramTarget>(*programs)) {
            if (target->title() == title)
                return target->identifier();
        }
        return std::nullopt;
    };
    EXPECT_EQ(goalTitled("Breathing"), breathingGoal);
    auto weightControl = goalTitled("Weight control");
    // Has to hold before the value is dereferenced; without it a missing goal would be read as a
    // number.
    ASSERT_TRUE(weightControl) << "weight control keeps a goal of its own";
    EXPECT_NE(*weightControl, breathingGoal);

    // A breathing practice: most of its poses before the closing rest are breathing exercises.
    int breathingPractices = 0;
    for (auto const& program : all<Program>(*programs)) {
        int poses = 0, breathing = 0;
        for (auto const& pose : program->poses()) {
            auto asana = ContentEnvironment::asanaWithIdentifier(pose->asanaIdentifier().value_or(""));
            // The closing rest counts neither as a breathing pose nor towards the total, so it
            // cannot tip a short practice below half.
            if (!asana || asana->identifier() == "110")
                continue;
            ++poses;
            breathing += asana->isBreathing().value_or(false) ? 1 : 0;
        }
        // A strict majority in whole numbers: 3 of 5 gives 6 > 5 and is a practice, 2 of 4 gives 4
        // > 4 and is not. A program with no counted poses gives 0 > 0, also not.
        bool practice = 2 * breathing > poses;
        auto targets = program->targets();
        bool carries = std::any_of(targets.begin(), targets.end(),
            [&](auto const& target) { return target->identifier() == breathingGoal; });
        // Works in both directions: a practice lacking the goal fails, and so does any other
        // program that has it.
        EXPECT_EQ(carries, practice) << program->identifier().value_or(0);
        breathingPractices += practice ? 1 : 0;
    }
    // Without this, a catalogue with no breathing practice at all could satisfy the loop above.
    EXPECT_GT(breathingPractices, 0);
}

TEST_F(CompiledCatalogue, StoresNeedNoCompanionFiles)
{
    // Bytes 18 and 19 of an SQLite file give its journal mode: 1 rollback, 2 write-ahead log. A
    // write-ahead-log store cannot be opened read-only from a folder nobody may write to.
    for (auto const* name : { "/Asanas.sqlite", "/QRPrograms.sqlite" }) {
        auto bytes = Foundation::FileSystem::readFile(folder.path() + name);
        // The size check keeps the two index reads below within the data, and the fatal form stops
        // before them if the file could not be read.
        ASSERT_TRUE(bytes && bytes->size() > 100) << name;
        EXPECT_EQ((*bytes)[18], 1) << name;
        EXPECT_EQ((*bytes)[19], 1) << name;
        EXPECT_FALSE(Foundation::FileSystem::exists(folder.path() + name + "-wal")) << name;
    }
}

TEST_F(CompiledCatalogue, BundleCarriesTheCompiledStores)
{
    // The variable names a built bundle. Runs without one are skipped instead of failing, and with
    // one the stores must hold as many entries as the present source.
    char const* bundle = std::getenv("ZELVO_BUNDLE");
    if (!bundle)
        GTEST_SKIP() << "no bundle";
    HXDataBaseManager bundled(std::string(bundle) + "/QRPrograms.sqlite", ContentModels::ProgramsModelName);
    bundled.setIsReadOnly(true);
    EXPECT_EQ(all<Program>(bundled).size(), source.programs.size());
    HXDataBaseManager bundledAsanas(std::string(bundle) + "/Asanas.sqlite", ContentModels::AsanasModelName);
    bundledAsanas.setIsReadOnly(true);
    EXPECT_EQ(all<Asana>(bundledAsanas).size(), source.asanas.size());
}

TEST(UserProgramStore, DeletingAProgramKeepsItsLogsAndDropsItsSteps)
{
    ContentTest::TemporaryFolder folder;
    ContentModels::registerModels();
    std::string path = folder.path() + "/Programs.sqlite";
    {
        // The inner scope ends this manager's life before the file is opened again, so the checks
        // afterwards see what reached the disk and not objects still in memory.
        HXDataBaseManager store(path, ContentModels::ProgramsModelName);
        auto program = std::dynamic_pointer_cast<Program>(store.insertObjectWithName(Program::EntityName));
        auto playlist = std::dynamic_pointer_cast<Playlist>(store.insertObjectWithName(Playlist::EntityName));
        ASSERT_TRUE(program && playlist);
        program->setUuid("5E0B7F3C-6B1D-4E0A-9A55-3C1D2B0E4F11");
        program->setPlaylist(playlist);
        for (int i = 0; i < 3; ++i) {
            auto pose = std::dynamic_pointer_cast<Pose>(store.insertObjectWithName(Pose::EntityName));
            pose->setPosition(i);
            pose->setAsanaIdentifier("1");
            program->addPosesObject(pose);
        }
        auto log = std::dynamic_pointer_cast<ProgramLog>(store.insertObjectWithName(ProgramLog::EntityName));
        log->setName("Morning");
        log->setDuration(600);
        log->setDate(Foundation::Date { 1.7e9 });
        log->setIsFinished(true);
        program->addLogsObject(log);
        // Saved first, so the removal acts on stored rows and not on pending inserts. No save
        // follows the removal, yet the reopened store has to show it.
        ASSERT_TRUE(store.saveAll());

        store.removeObject(program);
    }
    HXDataBaseManager reopened(path, ContentModels::ProgramsModelName);
    EXPECT_TRUE(all<Program>(reopened).empty());
    EXPECT_TRUE(all<Pose>(reopened).empty()) << "steps go with their program";
    auto logs = all<ProgramLog>(reopened);
    // Deleting a program treats its relations in three ways: poses are deleted with it, logs stay
    // but lose their link to it, and the playlist is left alone.
    ASSERT_EQ(logs.size(), 1u) << "the practice log outlives its program";
    EXPECT_EQ(logs[0]->name(), "Morning");
    EXPECT_EQ(logs[0]->duration(), 600);
    EXPECT_FALSE(logs[0]->program());
    EXPECT_EQ(all<Playlist>(reopened).size(), 1u) << "a playlist may serve other programs";
}

TEST(UserProgramStore, RemovingOneStepKeepsTheProgramAndOtherSteps)
{
    ContentTest::TemporaryFolder folder;
    ContentModels::registerModels();
    HXDataBaseManager store(folder.path() + "/Programs.sqlite", ContentModels::ProgramsModelName);
    auto program = std::dynamic_pointer_cast<Program>(store.insertObjectWithName(Program::EntityName));
    std::vector<std::shared_ptr<Pose>> poses;
    for (int i = 0; i < 2; ++i) {
        poses.push_back(std::dynamic_pointer_cast<Pose>(store.insertObjectWithName(Pose::EntityName)));
        program->addPosesObject(poses.back());
    }
    ASSERT_TRUE(store.saveAll());
    store.removeObject(poses[0]);
    EXPECT_EQ(all<Program>(store).size(), 1u);
    // Asks the program object already in memory, not a fresh fetch, so the removal has to update
    // live relationships as well.
    EXPECT_EQ(program->poses().size(), 1u);
}

TEST(OwnAsanaStore, DeletingAnAsanaKeepsTheSharedLevels)
{
    ContentTest::TemporaryFolder folder;
    ContentModels::registerModels();
    HXDataBaseManager store(folder.path() + "/AsanasBase.sqlite", ContentModels::AsanasModelName);
    auto level = std::dynamic_pointer_cast<AsanaLevel>(store.insertObjectWithName(AsanaLevel::EntityName));
    level->setIdentifier(1);
    auto asana = std::dynamic_pointer_cast<Asana>(store.insertObjectWithName(Asana::EntityName));
    asana->setIsOwn(true);
    asana->addLevelsObject(level);
    ASSERT_TRUE(store.saveAll());
    // Only the asana's side of the relation was set; the level's side has to follow by itself.
    // After the removal it has to empty again while the level remains.
    ASSERT_EQ(level->asanas().size(), 1u);
    store.removeObject(asana);
    EXPECT_EQ(all<AsanaLevel>(store).size(), 1u);
    EXPECT_TRUE(level->asanas().empty());
}

TEST_F(CompiledCatalogue, DemoUserHoldsAProfileProgramsAndAWeekOfPractice)
{
    std::string error;
    std::string demo = folder.path() + "/demo_data";
    // Built from the parsed source into its own subfolder, apart from the stores the fixture has
    // open.
    ASSERT_TRUE(CatalogueCompiler::compileDemoData(source, demo, &error)) << error;

    HXDataBaseManager options(demo + "/Options.sqlite", ContentModels::OptionsModelName);
    auto profiles = all<Options>(options);
    ASSERT_EQ(profiles.size(), 1u) << "a user folder is a user only with exactly one profile";
    EXPECT_EQ(profiles[0]->teacherVoice(), true);
    EXPECT_EQ(profiles[0]->weight(), "70");
    // Tests whether a value is present, so a stored false would fail here too.
    EXPECT_FALSE(profiles[0]->relaxPoseEnabled()) << "never set reads as nil";
    EXPECT_EQ(all<Quote>(options).size(), source.quotes.size());

    HXDataBaseManager user(demo + "/Programs.sqlite", ContentModels::ProgramsModelName);
    size_t copies = 0, own = 0;
    for (auto const& program : all<Program>(user)) {
        // The presence of a catalogue identifier tells the two kinds apart: copies of ready-made
        // programs have one, the user's own program has a uuid instead.
        if (program->identifier()) {
            ++copies;
            EXPECT_TRUE(program->isReadonly().value_or(false));
            EXPECT_FALSE(program->isQuickReceipt().value_or(false));
            // A copy has its own playlist but no poses, so code that reads poses straight from a
            // copy finds nothing.
            EXPECT_TRUE(program->poses().empty()) << "an added copy plays the ready-made program's steps";
            ASSERT_TRUE(program->playlist());
            EXPECT_EQ(program->playlist()->tracks().size(), 1u);
        } else {
            ++own;
            EXPECT_TRUE(program->uuid());
            EXPECT_FALSE(program->isReadonly().value_or(false));
            EXPECT_FALSE(program->poses().empty());
        }
    }
    EXPECT_EQ(copies, 2u);
    EXPECT_EQ(own, 1u);
    EXPECT_EQ(all<ProgramLog>(user).size(), 7u);
}
