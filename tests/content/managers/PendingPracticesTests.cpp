// A finished practice that the user's program store refuses is kept, in the user's folder when it can
// be written and for the run otherwise, and recorded exactly once when the store takes it again: after
// a restart, after a run that stopped between recording and forgetting, for a program since deleted,
// from a damaged list. Against real store files that refuse writes and a small real disk.
#include "ManagersFixture.h"

#include <PendingPracticeLogs.h>
#include <Program.h>
#include <ProgramLog.h>
#include <foundation/Plist.h>
#include <data/HXDataBaseManager.h>
#include <support/DamagedPage.h>
#include <support/EnglishText.h>
#include <support/RefusingStore.h>
#include <support/SmallDisk.h>

#include <cerrno>
#include <cmath>

using namespace ManagersTest;
using Foundation::FileSystem;
using Foundation::Paths;
using TestSupport::SmallDisk;

namespace {

class PendingPracticesTest : public ManagersTestBase {
protected:
    void TearDown() override
    {
        PendingPracticeLogs::forgetThisRun();
        ManagersTestBase::TearDown();
    }
    static ProgramsManager& programs() { return ProgramsManager::manager(); }
    static std::string folder() { return OptionsManager::manager().currentUserDirectory(); }
    static std::string listPath() { return PendingPracticeLogs::path(folder()); }
    static std::string storePath() { return Paths::join(folder(), "Programs.sqlite"); }
    static std::vector<std::shared_ptr<ProgramLog>> allLogs()
    {
        return programs().programLogsFromDate(Foundation::Date { 0 }, Foundation::Date { 4e9 });
    }
    // The application ends and starts again with the same user: nothing of the run stays in memory.
    void restart(std::string const& user)
    {
        PendingPracticeLogs::forgetThisRun();
        ProgramsManager::update();
        AsanasManager::update();
        OptionsManager::update();
        switchTo(user);
    }
    std::shared_ptr<Program> ownProgram(std::string const& name)
    {
        std::vector<EditItem> items(1);
        items[0].setAsana(AsanasManager::manager().asanas().at(0));
        items[0].setDuration(30);
        return programs().addMyProgramWithName(name, items, std::nullopt);
    }
};

TEST_F(PendingPracticesTest, ARefusedPracticeIsKeptAndRecordedOnceWithItsOwnFields)
{
    auto user = login();
    auto own = ownProgram("Morning");
    ASSERT_TRUE(own);
    ASSERT_TRUE(programs().addMyProgramWithQuickReceiptProgram(programs().quickReceiptPrograms().at(0)));
    auto copy = programs().userProgramWithId(programs().quickReceiptPrograms().at(0)->identifier().value_or(-1));
    ASSERT_TRUE(copy);
    // What the programs are known by after a restart, when these objects are gone with their store.
    auto ownUUID = own->uuid();
    auto copyIdentifier = copy->identifier().value_or(-1);
    auto copyName = copy->localizedName();
    // How the store writes the copy's level title when it takes a practice at once.
    ASSERT_TRUE(programs().logProgram(copy, 1, Foundation::Date { 1.0e9 }));
    auto copyLevel = allLogs().at(0)->levelTitle();

    Foundation::Date const morning { 1.7e9 + 0.1234 };
    Foundation::Date const evening { 1.7e9 + 36000.9876 };
    ASSERT_TRUE(TestSupport::refuseWrites(storePath()));
    auto first = programs().logFinishedPractice(own, 754, morning);
    EXPECT_FALSE(first.recorded);
    EXPECT_TRUE(first.kept);
    EXPECT_TRUE(first.keptInFolder);
    EXPECT_EQ(first.storePath, storePath());
    auto second = programs().logFinishedPractice(copy, 1200, evening);
    EXPECT_TRUE(second.keptInFolder);
    EXPECT_EQ(allLogs().size(), 1u) << "the refused store holds only the earlier log";
    EXPECT_TRUE(FileSystem::exists(listPath()));
    EXPECT_EQ(programs().recordPendingPracticeLogs(), 0u) << "still refused";
    EXPECT_EQ(PendingPracticeLogs::practices(folder()).size(), 2u);

    // The next start, with room again.
    ASSERT_TRUE(TestSupport::allowWrites(storePath()));
    restart(user);
    int posted = 0;
    auto observer = Foundation::NotificationCenter::defaultCenter().addObserver(PendingPracticeLogsRecordedNotification,
        [&](Foundation::Notification const&) { ++posted; });
    EXPECT_EQ(programs().recordPendingPracticeLogs(), 2u);
    EXPECT_EQ(posted, 1);
    EXPECT_FALSE(FileSystem::exists(listPath()));
    auto logs = programs().programLogsFromDate(Foundation::Date { 1.5e9 }, Foundation::Date { 4e9 });
    ASSERT_EQ(logs.size(), 2u);
    std::sort(logs.begin(), logs.end(), [](auto const& a, auto const& b) { return a->date() < b->date(); });
    struct Expected {
        std::string name;
        std::optional<std::string> level;
        int64_t duration;
        Foundation::Date date;
        std::shared_ptr<Program> program;
    };
    Expected const expected[] = {
        { "Morning", englishText("DayStatisticIndividual"), 754, morning, programs().ownProgramWithUUID(ownUUID) },
        { copyName, copyLevel, 1200, evening, programs().userProgramWithId(copyIdentifier) },
    };
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(logs[i]->name(), expected[i].name);
        EXPECT_EQ(logs[i]->levelTitle(), expected[i].level);
        EXPECT_EQ(logs[i]->duration(), expected[i].duration);
        EXPECT_NEAR(logs[i]->date().value_or(Foundation::Date {}).seconds, expected[i].date.seconds, 0.001);
        EXPECT_EQ(logs[i]->program(), expected[i].program);
        EXPECT_TRUE(logs[i]->isFinished().value_or(false));
    }
    EXPECT_EQ(programs().recordPendingPracticeLogs(), 0u);
    EXPECT_EQ(allLogs().size(), 3u) << "each once";

    // A run that stopped after recording a practice but before forgetting it: the list still names
    // it, and the next recording finds it stored.
    auto stored = PendingPracticeLogs::practice(PendingPracticeLogs::entry({ "Morning", logs[0]->levelTitle().value_or(""), 754,
        PendingPracticeLogs::keptDate(morning), std::nullopt, ownUUID }));
    ASSERT_TRUE(stored);
    ASSERT_TRUE(Foundation::Plist::writeFile(listPath(), Foundation::Value(Foundation::Array { PendingPracticeLogs::entry(*stored) })));
    restart(user);
    EXPECT_EQ(programs().recordPendingPracticeLogs(), 0u);
    EXPECT_EQ(allLogs().size(), 3u);
    EXPECT_FALSE(FileSystem::exists(listPath()));

    // A practice of a program deleted before the store took it keeps its name, with no program.
    ASSERT_TRUE(TestSupport::refuseWrites(storePath()));
    EXPECT_TRUE(programs().logFinishedPractice(programs().ownProgramWithUUID(ownUUID), 60, Foundation::Date { 1.71e9 }).keptInFolder);
    ASSERT_TRUE(TestSupport::allowWrites(storePath()));
    PendingPracticeLogs::forgetThisRun();
    ASSERT_TRUE(programs().removeMyProgram(programs().ownProgramWithUUID(ownUUID)));
    EXPECT_EQ(programs().recordPendingPracticeLogs(), 1u);
    auto orphan = programs().programLogsForDate(Foundation::Date { 1.71e9 });
    ASSERT_EQ(orphan.size(), 1u);
    EXPECT_EQ(orphan[0]->name(), "Morning");
    EXPECT_FALSE(orphan[0]->program());

    // A damaged list is set aside; the start goes on.
    ASSERT_TRUE(FileSystem::writeFileAtomically(listPath(), std::string_view("<?xml version=\"1.0\"?><plist><array><dict>")));
    restart(user);
    logLines.clear();
    EXPECT_EQ(programs().recordPendingPracticeLogs(), 0u);
    EXPECT_FALSE(FileSystem::exists(listPath()));
    bool setAside = false;
    for (auto const& name : FileSystem::list(folder()))
        setAside = setAside || name.starts_with("PendingPractices-damaged-");
    EXPECT_TRUE(setAside);
    EXPECT_EQ(allLogs().size(), 4u);
}

// An entry of the list that is not a practice is left out; the others are read.
TEST_F(PendingPracticesTest, EntriesThatAreNotPracticesAreLeftOut)
{
    PendingPracticeLogs::Practice good { "Flow", "", 300, Foundation::Date { 1.7e9 }, 7, std::nullopt };
    auto withField = [&](char const* key, Foundation::Value value) {
        auto entry = PendingPracticeLogs::entry(good).asDictionary();
        if (value.isNull())
            entry.remove(key);
        else
            entry.set(key, std::move(value));
        return Foundation::Value(std::move(entry));
    };
    struct Case {
        char const* what;
        Foundation::Value entry;
    };
    Case const refused[] = {
        { "a text", Foundation::Value("Flow") },
        { "no name", withField("Name", nullptr) },
        { "a duration as text", withField("Duration", "300") },
        { "no start", withField("Start", nullptr) },
        { "a start as a date", withField("Start", Foundation::Date { 1.7e9 }) },
        { "an identifier as text", withField("ProgramIdentifier", "7") },
        { "a UUID as a number", withField("ProgramUUID", 12) },
    };
    for (auto const& c : refused)
        EXPECT_FALSE(PendingPracticeLogs::practice(c.entry)) << c.what;
    EXPECT_EQ(PendingPracticeLogs::practice(PendingPracticeLogs::entry(good)), good);
}

// With the disk full, the user's folder gives up its reserve to keep the first practice; one more is
// kept for the run, goes into the folder as soon as the disk has room while the store still refuses,
// and both are recorded after the next start, which makes the reserve again.
TEST_F(PendingPracticesTest, OnAFullDiskTheReserveKeepsThePracticeAndTheRunKeepsTheNext)
{
    auto disk = Paths::join(home.path(), "small-disk");
    ASSERT_TRUE(FileSystem::createDirectories(disk));
    auto findings = SmallDisk::run(disk, [&](SmallDisk::Findings& found) {
        Foundation::Paths::setHome(disk);
        auto user = login();
        auto own = ownProgram("Evening");
        found.expect(own != nullptr, "the program is stored");
        if (!own)
            return;
        auto reserve = PendingPracticeLogs::reservePath(folder());
        found.expect(FileSystem::fileSize(reserve).value_or(0) == PendingPracticeLogs::ReserveBytes, "the reserve is made with the store");
        found.expect(SmallDisk::fill(disk), "the disk is filled");
        auto outcome = programs().logFinishedPractice(own, 900, Foundation::Date { 1.7e9 });
        found.expect(!outcome.recorded && outcome.kept && outcome.keptInFolder, "kept in the folder, in the reserve's room");
        found.expect(outcome.failure == ENOSPC, "the disk is named full: " + std::to_string(outcome.failure));
        found.expect(!FileSystem::exists(reserve) && FileSystem::exists(listPath()), "the reserve gave way to the list");
        // What the reserve left free is taken too.
        found.expect(SmallDisk::fill(disk), "the disk is filled again");
        outcome = programs().logFinishedPractice(own, 300, Foundation::Date { 1.7e9 + 3600 });
        found.expect(outcome.kept && !outcome.keptInFolder, "the next is kept for the run only");
        found.expect(programs().recordPendingPracticeLogs() == 0, "nothing recorded while the disk is full");

        // Room again, but the store still refuses: what the run held goes into the user's folder.
        SmallDisk::empty(disk);
        found.expect(TestSupport::refuseWrites(storePath()), "the store refuses");
        found.expect(programs().recordPendingPracticeLogs() == 0, "the store refuses the kept practices");
        PendingPracticeLogs::forgetThisRun();
        found.expect(PendingPracticeLogs::practices(folder()).size() == 2, "both are in the user's folder now");
        found.expect(TestSupport::allowWrites(storePath()), "the store takes writes again");
        restart(user);
        found.expect(programs().recordPendingPracticeLogs() == 2, "recorded after the start");
        auto logs = programs().programLogsForDate(Foundation::Date { 1.7e9 });
        found.expect(logs.size() == 2, "two logs that day");
        for (auto const& log : logs)
            found.expect(log->program() != nullptr, "a log with its program");
        found.expect(FileSystem::exists(reserve), "the reserve is made again");
        ProgramsManager::update();
        AsanasManager::update();
        OptionsManager::update();
    }, "size=4m");
    if (!findings)
        GTEST_SKIP() << "no file system can be mounted here";
    EXPECT_EQ(*findings, "");
}

// A program store opened while the disk was full can only be read; once the disk has room again in
// the same run, the next practice is recorded, and the one kept before it with it.
TEST_F(PendingPracticesTest, AStoreOpenedOnAFullDiskRecordsOnceTheDiskHasRoomInTheSameRun)
{
    auto disk = Paths::join(home.path(), "small-disk");
    ASSERT_TRUE(FileSystem::createDirectories(disk));
    auto findings = SmallDisk::run(disk, [&](SmallDisk::Findings& found) {
        Foundation::Paths::setHome(disk);
        login();
        auto stored = ownProgram("Evening");
        found.expect(stored && stored->uuid(), "the program is stored");
        if (!stored)
            return;
        auto uuid = stored->uuid();
        stored.reset();
        // The store is opened again (as at a start) while the disk is full.
        ProgramsManager::update();
        found.expect(SmallDisk::fill(disk), "the disk is filled");
        auto own = programs().ownProgramWithUUID(uuid);
        found.expect(own != nullptr, "the program is read");
        if (!own)
            return;
        auto outcome = programs().logFinishedPractice(own, 900, Foundation::Date { 1.7e9 });
        found.expect(!outcome.recorded && outcome.kept, "the first practice is kept");
        found.expect(outcome.failure == ENOSPC, "the disk is named full: " + std::to_string(outcome.failure));
        SmallDisk::empty(disk);
        outcome = programs().logFinishedPractice(own, 300, Foundation::Date { 1.7e9 + 3600 });
        found.expect(outcome.recorded, "the next practice is recorded once there is room");
        found.expect(allLogs().size() == 2, "the kept one with it: " + std::to_string(allLogs().size()));
        found.expect(!PendingPracticeLogs::any(folder()), "nothing is kept any more");
        ProgramsManager::update();
        AsanasManager::update();
        OptionsManager::update();
    }, "size=4m");
    if (!findings)
        GTEST_SKIP() << "no file system can be mounted here";
    EXPECT_EQ(*findings, "");
}

}

// A program store damaged inside (a table's first page zeroed; its header and schema whole) opens, and
// the first read or write of that table sets it aside, told once: a ready-made program's Start stores
// its copy in the new store, and a practice run to its end is recorded there and found at the next
// start.
TEST_F(PendingPracticesTest, DamageInsideTheProgramStoreSetsItAsideAndTheNewStoreTakesThePractice)
{
    for (char const* table : { "Program", "ProgramLog" }) {
        SCOPED_TRACE(table);
        auto user = login();
        auto own = ownProgram("Evening");
        ASSERT_TRUE(own);
        ASSERT_TRUE(programs().logFinishedPractice(own, 600, Foundation::Date { 1.7e9 }).recorded);
        auto ownUUID = own->uuid();
        ProgramsManager::update();
        ASSERT_TRUE(TestSupport::zeroRootPage(storePath(), table));
        auto damaged = FileSystem::readFile(storePath());
        ASSERT_TRUE(damaged);

        std::vector<HXDataBaseManager::StoreSetAside> told;
        auto observer = Foundation::NotificationCenter::defaultCenter().addObserver(HXDataBaseManagerStoreSetAsideNotification,
            [&told](Foundation::Notification const& notification) {
                if (auto const* store = notification.objectAs<HXDataBaseManager::StoreSetAside>())
                    told.push_back(*store);
            });
        // A practice of an earlier run, kept while the store refused it, of the program now in the
        // damaged file.
        Foundation::Date const waited { 1.75e9 };
        ASSERT_TRUE(PendingPracticeLogs::keep(folder(), { "Evening", "", 300, waited, std::nullopt, ownUUID }));
        restart(user);
        EXPECT_EQ(programs().recordPendingPracticeLogs(), 1u);
        EXPECT_FALSE(PendingPracticeLogs::any(folder()));
        ASSERT_TRUE(programs().addMyProgramWithQuickReceiptProgram(programs().quickReceiptPrograms().at(0)));
        auto copy = programs().userProgramWithId(programs().quickReceiptPrograms().at(0)->identifier().value_or(-1));
        ASSERT_TRUE(copy);
        Foundation::Date const practised { 1.8e9 };
        auto outcome = programs().logFinishedPractice(copy, 900, practised);
        EXPECT_TRUE(outcome.recorded);
        EXPECT_FALSE(outcome.kept);
        ASSERT_EQ(told.size(), 1u) << "told once";
        EXPECT_EQ(told[0].path, storePath());
        EXPECT_EQ(FileSystem::readFile(told[0].aside), damaged) << "kept byte for byte";

        restart(user);
        auto logs = allLogs();
        ASSERT_EQ(logs.size(), 2u) << "both practices are in the calendar; the older log stays in the file kept aside";
        EXPECT_EQ(logs[0]->duration(), 300);
        EXPECT_EQ(logs[1]->duration(), 900);
        EXPECT_EQ(told.size(), 1u);
    }
}
