// The user's programs over the bundle's program catalogue: added copies, own programs and their steps.
#include "ManagersFixture.h"

#include <Asana.h>
#include <EditItem.h>
#include <Playlist.h>
#include <Pose.h>
#include <Program.h>
#include <ProgramLevel.h>

using namespace ManagersTest;
using Foundation::FileSystem;

namespace {

// Logs a user in and records the program carried by each notice of an added program, so tests can
// check both the result of a call and what was announced. The helpers turn short lists into steps
// and stored steps back into plain tuples that can be compared whole.
class ProgramsManagerTest : public ManagersTestBase {
protected:
    void SetUp() override
    {
        ManagersTestBase::SetUp();
        login();
        observer = Foundation::NotificationCenter::defaultCenter().addObserver(MyProgramAddedNotification,
            [this](Foundation::Notification const& note) {
                auto const* program = note.objectAs<std::shared_ptr<Program>>();
                // A notice without a program is recorded as null, so the size of the list still
                // equals the number of notices.
                added.push_back(program ? *program : nullptr);
            });
    }
    std::shared_ptr<Asana> asana(char const* identifier) { return AsanasManager::manager().asanaWithIdentifier(std::string(identifier)); }
    // Each tuple is an asana identifier, a duration and a breath count; {} leaves a value unset,
    // which is not the same as 0.
    std::vector<EditItem> steps(std::vector<std::tuple<char const*, std::optional<int64_t>, std::optional<int64_t>>> const& list)
    {
        std::vector<EditItem> items;
        for (auto const& [identifier, duration, breaths] : list) {
            EditItem item;
            item.setAsana(asana(identifier));
            item.setDuration(duration);
            item.setBreathCount(breaths);
            items.push_back(item);
        }
        return items;
    }
    // Positions, asanas, durations and breath counts of the program's steps, in order.
    std::vector<std::tuple<int64_t, std::string, int64_t, int64_t>> layout(std::shared_ptr<Program> const& program)
    {
        std::vector<std::tuple<int64_t, std::string, int64_t, int64_t>> result;
        // An unset number is shown as -1, so a step without a duration can be told from one with a
        // duration of 0.
        for (auto const& pose : ProgramsManager::manager().sortedPosesForProgram(program))
            result.emplace_back(pose->position().value_or(-1), pose->asanaIdentifier().value_or(""), pose->duration().value_or(-1),
                pose->breathCount().value_or(-1));
        return result;
    }
    size_t storedPoseCount()
    {
        // Counts the steps of the whole user store, not of one program, so steps left behind by a
        // shortened or deleted program would show.
        return ProgramsManager::manager().dbManager()->objectsWithName(Pose::EntityName)->size();
    }

    Foundation::ObserverToken observer;
    std::vector<std::shared_ptr<Program>> added;
};

// The manager is reached through manager(); alloc() gives null and logs a line instead of making a
// second one.
TEST_F(ProgramsManagerTest, GuardedSingletonAndCatalogue)
{
    EXPECT_EQ(ProgramsManager::alloc(), nullptr);
    EXPECT_EQ(logLines.back(), "ProgramsManager use +manager instead.");
    auto& manager = ProgramsManager::manager();
    EXPECT_EQ(ProgramsManager::currentDbManager(), manager.dbManager());
    EXPECT_EQ(manager.quickReceiptPrograms().size(), 12u);
    EXPECT_EQ(manager.qrProgramWithProgramID(3)->identifier(), 3);
    EXPECT_FALSE(manager.quickReceiptProgramWithIdentifier(99));
    EXPECT_TRUE(manager.myPrograms().empty());
}

// A copy is recognised by the identifier it shares with its source. Adding the source again
// returns false and stores nothing, but the notice is still posted, with the copy that already
// exists.
TEST_F(ProgramsManagerTest, AddingAReadyMadeProgramTwiceStoresOneCopy)
{
    auto& manager = ProgramsManager::manager();
    auto source = manager.qrProgramWithProgramID(1);
    ASSERT_TRUE(source);
    EXPECT_TRUE(manager.addMyProgramWithQuickReceiptProgram(source));
    ASSERT_EQ(added.size(), 1u);
    auto copy = added[0];
    EXPECT_EQ(copy->identifier(), 1);
    EXPECT_EQ(copy->isReadonly(), true);
    EXPECT_EQ(copy->isQuickReceipt(), false);
    // The copy holds no steps of its own and no UUID; it takes over the identifier, the duration
    // and the age limit of the source.
    EXPECT_TRUE(copy->poses().empty());
    EXPECT_FALSE(copy->uuid());
    EXPECT_EQ(copy->duration(), source->duration());
    EXPECT_EQ(copy->ageMax(), source->ageMax());
    EXPECT_EQ(copy->levelTitle(), Foundation::Strings::localized("Level_1", "Localizable_Programs"));
    // The playlist is a per-user copy.
    ASSERT_TRUE(copy->playlist());
    EXPECT_NE(copy->playlist(), source->playlist());
    EXPECT_EQ(copy->playlist()->title(), source->playlist()->title());
    // The playlist must belong to the user's store like the copy itself, not to the store of the
    // catalogue.
    EXPECT_EQ(copy->playlist()->managedObjectContext(), manager.dbManager()->managedObjectContext());

    EXPECT_FALSE(manager.addMyProgramWithQuickReceiptProgram(source));
    ASSERT_EQ(added.size(), 2u);
    EXPECT_EQ(added[1], copy);
    EXPECT_EQ(manager.myPrograms().size(), 1u);
    EXPECT_EQ(manager.readonlyPrograms()->size(), 1u);
    EXPECT_TRUE(manager.editablePrograms().empty());

    // Also after a restart the stored copy is found.
    ProgramsManager::update();
    // Emptied so that the entry checked below is the one from after the restart. The manager is
    // also fetched anew from here on, since update() ends the use of the earlier reference.
    added.clear();
    EXPECT_FALSE(ProgramsManager::manager().addMyProgramWithQuickReceiptProgram(ProgramsManager::manager().qrProgramWithProgramID(1)));
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0]->identifier(), 1);
    EXPECT_EQ(ProgramsManager::manager().myPrograms().size(), 1u);
}

// Follows one program through replacements with fewer steps, more steps and explicit durations.
// After each, the positions run from 0 without a gap and the old steps are gone.
TEST_F(ProgramsManagerTest, OwnProgramsKeepTheirStepsNumberedWithoutGaps)
{
    auto& manager = ProgramsManager::manager();
    auto program = manager.addMyProgramWithName("Mine", steps({ { "1", 30, {} }, { "2", 20, {} }, { "46", 60, 5 }, { "3", 10, {} }, { "4", 15, {} } }), std::nullopt);
    ASSERT_TRUE(program);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0], program);
    EXPECT_TRUE(Foundation::Digest::isUUID(*program->uuid()));
    // An own program is known by its UUID and has no identifier, the reverse of a fresh copy of a
    // ready-made one.
    EXPECT_FALSE(program->identifier());
    // The sum of the steps: 30 + 20 + 60 + 10 + 15.
    EXPECT_EQ(program->duration(), 135);
    EXPECT_EQ(manager.editablePrograms().size(), 1u);

    // Shorter: exactly three steps remain, the others leave the store.
    manager.updateMyProgram(program, "Shorter", steps({ { "5", 11, {} }, { "6", 12, 3 }, { "7", std::nullopt, {} } }));
    using Layout = std::vector<std::tuple<int64_t, std::string, int64_t, int64_t>>;
    EXPECT_EQ(layout(program), (Layout { { 0, "5", 11, -1 }, { 1, "6", 12, 3 }, { 2, "7", -1, -1 } }));
    // There were five steps before; a count of 3 shows that the two surplus ones were deleted and
    // not just detached from the program.
    EXPECT_EQ(storedPoseCount(), 3u);
    EXPECT_EQ(program->name(), "Shorter");

    // Longer.
    manager.updateMyProgram(program, "Longer", steps({ { "1", 5, {} }, { "2", 6, {} }, { "3", 7, {} }, { "4", 8, {} } }));
    EXPECT_EQ(layout(program), (Layout { { 0, "1", 5, -1 }, { 1, "2", 6, -1 }, { 2, "3", 7, -1 }, { 3, "4", 8, -1 } }));
    EXPECT_EQ(program->duration(), 26);

    // With explicit durations, below 1 becomes 1.
    manager.updateMyProgram(program, "Durations", std::vector<std::shared_ptr<Asana>> { asana("8"), asana("9") }, std::vector<int64_t> { 0, 45 });
    EXPECT_EQ(layout(program), (Layout { { 0, "8", 1, -1 }, { 1, "9", 45, -1 } }));

    // Stored as shown: reopen.
    auto uuid = program->uuid();
    // The UUID is taken before this call, because the program has to be looked up again in the
    // reopened store.
    ProgramsManager::update();
    auto reread = ProgramsManager::manager().ownProgramWithUUID(uuid);
    ASSERT_TRUE(reread);
    EXPECT_EQ(layout(reread), (Layout { { 0, "8", 1, -1 }, { 1, "9", 45, -1 } }));
    EXPECT_EQ(reread->name(), "Durations");
}

// Both update overloads leave a read-only program alone, its name included. Removal differs: a
// ready-made program stays in the catalogue, while the user's copy of it is deleted.
TEST_F(ProgramsManagerTest, StepsOfCopiesAndReadyMadeProgramsAreNeverReplaced)
{
    auto& manager = ProgramsManager::manager();
    auto source = manager.qrProgramWithProgramID(2);
    manager.addMyProgramWithQuickReceiptProgram(source);
    auto copy = manager.myPrograms().front();
    auto poses = source->poses().size();
    manager.updateMyProgram(copy, "x", steps({ { "1", 5, {} } }));
    manager.updateMyProgram(source, "x", steps({ { "1", 5, {} } }));
    manager.updateMyProgram(source, "x", std::vector<std::shared_ptr<Asana>> { asana("1") });
    EXPECT_TRUE(copy->poses().empty());
    EXPECT_EQ(source->poses().size(), poses);
    EXPECT_NE(copy->name(), "x");
    manager.removeMyProgram(source);
    EXPECT_TRUE(manager.qrProgramWithProgramID(2));
    manager.removeMyProgram(copy);
    EXPECT_TRUE(manager.myPrograms().empty());
}

// Steps are matched by asana identifier. "Mixed" loses its first and third step, keeps 20 + 40 =
// 60 and is numbered anew from 0; "Only" has no step left and is deleted as a whole.
TEST_F(ProgramsManagerTest, RemovingAnAsanaFromProgramsRenumbersOrDeletes)
{
    auto& manager = ProgramsManager::manager();
    auto mixed = manager.addMyProgramWithName("Mixed", steps({ { "1", 10, {} }, { "2", 20, {} }, { "1", 30, {} }, { "3", 40, {} } }), std::nullopt);
    auto only = manager.addMyProgramWithName("Only", steps({ { "1", 10, {} }, { "1", 10, {} } }), std::nullopt);
    auto untouched = manager.addMyProgramWithName("Other", steps({ { "2", 10, {} } }), std::nullopt);
    manager.addMyProgramWithQuickReceiptProgram(manager.qrProgramWithProgramID(1));
    ASSERT_EQ(manager.myPrograms().size(), 4u);

    manager.removeFromAllEditableProgramsPosesWithOwnAsanaIdentifier("1");
    using Layout = std::vector<std::tuple<int64_t, std::string, int64_t, int64_t>>;
    EXPECT_EQ(layout(mixed), (Layout { { 0, "2", 20, -1 }, { 1, "3", 40, -1 } }));
    EXPECT_EQ(mixed->duration(), 60);
    EXPECT_EQ(layout(untouched), (Layout { { 0, "2", 10, -1 } }));
    auto remaining = manager.myPrograms();
    EXPECT_EQ(remaining.size(), 3u);
    // Compares pointers and does not read the deleted program.
    EXPECT_EQ(std::count(remaining.begin(), remaining.end(), only), 0);
    // Two steps of "Mixed" and one of "Other"; the ready-made copy adds none.
    EXPECT_EQ(storedPoseCount(), 3u);
}

TEST_F(ProgramsManagerTest, ProgramsFromAsanasTakeTheirLengths)
{
    auto& manager = ProgramsManager::manager();
    // Catalogue asana 1 has a duration of 30; a new own asana has 40 (no voice).
    AsanaInfo info;
    info.name = "Own";
    info.sanskritName = "Own";
    info.levels = { 1 };
    info.positionTypes = { 1 };
    info.photo = photo();
    auto own = AsanasManager::manager().addOwnAsanaWithAsanaInfo(info);
    // With 0 the asana offers no length of its own, so the 40 expected below is the fallback.
    own->setDuration(0);
    manager.addMyProgramWithName("From asanas", std::vector<std::shared_ptr<Asana>> { asana("1"), own });
    ASSERT_EQ(added.size(), 1u);
    auto program = added[0];
    // This overload, which takes asanas instead of steps, stores the program without a UUID.
    EXPECT_FALSE(program->uuid());
    using Layout = std::vector<std::tuple<int64_t, std::string, int64_t, int64_t>>;
    EXPECT_EQ(layout(program), (Layout { { 0, "1", 30, -1 }, { 1, *own->identifier(), 40, -1 } }));
}

// The length is the larger of the asana's duration and its voice rounded up to whole seconds: 30
// against 42.3 gives 43, 60 against 42.3 gives 60. With neither, or with an identifier that names
// no asana, it is 40.
TEST_F(ProgramsManagerTest, PoseLengthFromTheAsanaVoice)
{
    auto& manager = ProgramsManager::manager();
    auto program = manager.addMyProgramWithName("P", steps({ { "1", 5, {} } }), std::nullopt);
    auto pose = program->poses().front();
    auto catalogue = asana("1");
    auto voice = *catalogue->voicePath();
    struct Case {
        std::optional<int64_t> asanaDuration;
        std::optional<double> voice;
        std::string identifier;
        int64_t expected;
    };
    for (auto const& c : std::vector<Case> { { 30, 42.3, "1", 43 }, { 60, 42.3, "1", 60 }, { 0, std::nullopt, "1", 40 }, { 60, 42.3, "nope", 40 } }) {
        catalogue->setDuration(c.asanaDuration);
        // The file of the round before must go, or the case without a voice would still find one.
        FileSystem::remove(voice);
        if (c.voice) {
            FileSystem::createDirectories(Foundation::Paths::deletingLastComponent(voice));
            FileSystem::writeFileAtomically(voice, std::string_view("v"));
            // The length comes from this setting; the file written above holds a single letter and
            // only has to exist.
            media->setDuration(voice, *c.voice);
        }
        // The unknown identifier comes last, with a duration and a voice still in place for asana
        // 1, to show that neither is used.
        pose->setAsanaIdentifier(c.identifier);
        manager.durationAsAsanaVoiceDurationForPose(pose);
        EXPECT_EQ(pose->duration(), c.expected) << c.expected;
    }
}

TEST_F(ProgramsManagerTest, SmallOperations)
{
    auto& manager = ProgramsManager::manager();
    // Components count from 0, so "a|b|c" has the indexes 0 to 2; an index outside them, or no
    // text at all, gives no value.
    EXPECT_EQ(ProgramsManager::componentOfString(std::string("a|b|c"), 1, "|"), "b");
    EXPECT_FALSE(ProgramsManager::componentOfString(std::string("a|b|c"), 3, "|"));
    EXPECT_FALSE(ProgramsManager::componentOfString(std::string("a|b|c"), -1, "|"));
    EXPECT_FALSE(ProgramsManager::componentOfString(std::nullopt, 0, "|"));

    auto given = Foundation::Digest::uuidString();
    // A given UUID is taken as it is, even twice. The lookup then returns the program stored
    // first.
    auto first = manager.addMyProgramWithName("A", steps({ { "1", 5, {} } }), given);
    auto second = manager.addMyProgramWithName("B", steps({ { "1", 5, {} } }), given);
    EXPECT_EQ(second->uuid(), given);
    EXPECT_EQ(manager.ownProgramWithUUID(given), first);
    EXPECT_FALSE(manager.ownProgramWithUUID(std::string("' OR 1=1 --")));
    EXPECT_TRUE(manager.editableProgramExistWithUUID(given));
    EXPECT_FALSE(manager.editableProgramExistWithUUID(std::nullopt));

    manager.updateDurationForProgram(first);
    EXPECT_EQ(first->duration(), 5);
    // The bool picks the overload that sets the reward mark; name and steps are not passed.
    manager.updateMyProgram(first, true);
    EXPECT_EQ(first->facebookRewarded(), true);
    // A copy without uuid gets one.
    manager.addMyProgramWithQuickReceiptProgram(manager.qrProgramWithProgramID(4));
    auto copy = manager.readonlyPrograms()->front();
    // Gives a UUID to a copy that has none. The identifier stays, so the copy is still found by 4
    // afterwards.
    manager.updateProgramIdentifierIfNeeded(copy);
    EXPECT_TRUE(Foundation::Digest::isUUID(copy->uuid().value_or("")));
    EXPECT_EQ(manager.userProgramWithId(4), copy);

    // A new list each time.
    auto list = manager.sortedPosesForProgram(first);
    // Emptying the returned list must not touch the program, which still has its one step.
    list.clear();
    EXPECT_EQ(manager.sortedPosesForProgram(first).size(), 1u);
}

}
