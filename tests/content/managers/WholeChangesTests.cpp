// Changes that write several things, against real stores and files: an own asana's record and media
// files, and an import's asanas and program in two stores. Whatever fails, everything stays as it
// was, in memory, in the stores and in the own-asana folder.
#include "ManagersFixture.h"

#include <Asana.h>
#include <AsanaLevel.h>
#include <ImportUnit.h>
#include <OwnAsanaFiles.h>
#include <Pose.h>
#include <Program.h>
#include <foundation/Plist.h>
#include <support/RefusingStore.h>

#include <functional>
#include <map>

using namespace ManagersTest;
using Foundation::FileSystem;
using Foundation::Paths;

namespace {

class WholeChangesTest : public ManagersTestBase {
protected:
    static AsanaInfo info(std::string name, int64_t level)
    {
        AsanaInfo result;
        result.name = name;
        result.sanskritName = name + "asana";
        result.levels = { level };
        result.positionTypes = { 3 };
        result.photo = photo(120, 90);
        return result;
    }
    static std::string ownFolder() { return Asana::directoryPathToOwnAsanasResources(); }
    static std::string store(char const* name) { return Paths::join(OptionsManager::manager().currentUserDirectory(), name); }
    // Every file of the own-asana folder (hidden ones too) with its bytes.
    static std::map<std::string, std::string> files()
    {
        std::map<std::string, std::string> found;
        for (auto const& name : FileSystem::list(ownFolder()))
            found[name] = FileSystem::readText(Paths::join(ownFolder(), name)).value_or("?");
        return found;
    }
    static size_t ownAsanaCount()
    {
        size_t count = 0;
        for (auto const& asana : AsanasManager::manager().asanas())
            count += asana->isOwnAsana();
        return count;
    }
    // A file outside the own-asana folder, as an import hands its unpacked media over.
    std::string looseFile(std::string const& name, std::string const& text)
    {
        auto path = Paths::join(home.path(), name);
        EXPECT_TRUE(FileSystem::writeFileAtomically(path, std::string_view(text)));
        return path;
    }
};

TEST_F(WholeChangesTest, AnOwnAsanaChangeIsStoredWholeOrNotAtAll)
{
    login();
    auto first = info("Crow", 2);
    first.voice = Foundation::Data(10, 'a');
    first.video = Foundation::Data(10, 'v');
    auto asana = AsanasManager::manager().addOwnAsanaWithAsanaInfo(first);
    ASSERT_TRUE(asana);
    auto identifier = asana->identifier();
    auto before = files();
    ASSERT_EQ(before.size(), 4u);

    auto kept = ownFolder() + ".kept";
    struct Case {
        char const* what;
        std::function<void()> fail;
        std::function<void()> mend;
    };
    std::vector<Case> const cases {
        // The folder cannot take a file (a file stands where it should be), whoever runs the test.
        { "media folder refuses writes",
            [&] {
                ASSERT_TRUE(FileSystem::move(ownFolder(), kept));
                ASSERT_TRUE(FileSystem::writeFileAtomically(ownFolder(), std::string_view("not a folder")));
            },
            [&] {
                ASSERT_TRUE(FileSystem::remove(ownFolder()));
                ASSERT_TRUE(FileSystem::move(kept, ownFolder()));
            } },
        { "store refuses the record", [&] { ASSERT_TRUE(TestSupport::refuseWrites(store("AsanasBase.sqlite"))); },
            [&] { ASSERT_TRUE(TestSupport::allowWrites(store("AsanasBase.sqlite"))); } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        auto change = info("Renamed", 3);
        change.photo = photo(200, 100);
        change.voice = Foundation::Data(20, 'b');
        change.video = Foundation::Data(20, 'w');
        c.fail();
        EXPECT_FALSE(AsanasManager::manager().updateAsana(asana, change));
        EXPECT_EQ(asana->name(), "Crow") << "in memory";
        EXPECT_FALSE(AsanasManager::manager().addOwnAsanaWithAsanaInfo(info("New", 1)));
        c.mend();
        EXPECT_EQ(files(), before) << "no file replaced, none left behind";
        AsanasManager::update();
        asana = AsanasManager::manager().asanaWithIdentifier(identifier);
        ASSERT_TRUE(asana);
        EXPECT_EQ(asana->name(), "Crow") << "in the store";
        EXPECT_EQ(asana->levels().at(0)->identifier(), 2);
        EXPECT_EQ(ownAsanaCount(), 1u);
    }

    // With nothing in the way the same change goes through, and only the new files remain.
    auto change = info("Renamed", 3);
    change.voice = Foundation::Data(20, 'b');
    ASSERT_TRUE(AsanasManager::manager().updateAsana(asana, change));
    EXPECT_EQ(FileSystem::readFile(*asana->englishVoicePath()), Foundation::Data(20, 'b'));
    EXPECT_EQ(files().size(), 4u);
}

TEST_F(WholeChangesTest, AnImportUnitStoresItsAsanasAndProgramTogether)
{
    login();
    auto catalogue = AsanasManager::manager().asanaWithIdentifier(std::string("46"));
    ASSERT_TRUE(catalogue);
    int posted = 0;
    auto observer = Foundation::NotificationCenter::defaultCenter().addObserver(MyProgramAddedNotification,
        [&](Foundation::Notification const&) { ++posted; });
    auto fill = [&](ImportUnit& unit, std::string const& programUUID) {
        std::vector<EditItem> items;
        for (auto const& name : { "Crow", "Tree" }) {
            auto asanaInfo = info(name, 1);
            asanaInfo.identifier = Foundation::Digest::uuidString();
            asanaInfo.voiceFile = looseFile(std::string(name) + ".caf", std::string("voice of ") + name);
            auto asana = unit.addOwnAsana(asanaInfo);
            ASSERT_TRUE(asana);
            EditItem item;
            item.setAsana(asana);
            item.setDuration(30);
            items.push_back(item);
        }
        EditItem step;
        step.setAsana(catalogue);
        items.push_back(step);
        ASSERT_TRUE(unit.addProgram("Balance", items, programUUID, true));
    };

    // A program store that refuses (a full disk) takes the asanas back: nothing is stored.
    auto programs = store("Programs.sqlite");
    EXPECT_TRUE(ProgramsManager::manager().myPrograms().empty()) << "the store file is made";
    ASSERT_TRUE(TestSupport::refuseWrites(programs));
    {
        ImportUnit unit;
        fill(unit, Foundation::Digest::uuidString());
        EXPECT_FALSE(unit.commit());
    }
    EXPECT_EQ(ownAsanaCount(), 0u);
    EXPECT_TRUE(ProgramsManager::manager().myPrograms().empty());
    EXPECT_TRUE(files().empty());
    EXPECT_FALSE(FileSystem::exists(ImportUnit::journalPath()));
    EXPECT_EQ(posted, 0);
    ASSERT_TRUE(TestSupport::allowWrites(programs));

    // A unit dropped without a commit leaves nothing either.
    {
        ImportUnit unit;
        fill(unit, Foundation::Digest::uuidString());
    }
    EXPECT_EQ(ownAsanaCount(), 0u);
    EXPECT_TRUE(files().empty());

    auto uuid = Foundation::Digest::uuidString();
    {
        ImportUnit unit;
        fill(unit, uuid);
        EXPECT_TRUE(unit.commit());
    }
    EXPECT_EQ(posted, 1);
    EXPECT_FALSE(FileSystem::exists(ImportUnit::journalPath()));
    ProgramsManager::update();
    AsanasManager::update();
    EXPECT_EQ(ownAsanaCount(), 2u);
    auto program = ProgramsManager::manager().ownProgramWithUUID(uuid);
    ASSERT_TRUE(program);
    EXPECT_TRUE(program->facebookRewarded().value_or(false));
    auto steps = ProgramsManager::manager().sortedPosesForProgram(program);
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_TRUE(AsanasManager::manager().asanaWithIdentifier(steps[0]->asanaIdentifier()));
    EXPECT_EQ(files().size(), 6u) << "two photos, two thumbnails, two voices";
}

TEST_F(WholeChangesTest, WhatAUnitStoredBeforeItsRunEndedIsTakenBack)
{
    login();
    auto& asanas = AsanasManager::manager();
    auto stored = [&](std::string const& name) {
        auto asanaInfo = info(name, 1);
        asanaInfo.voice = Foundation::Data(5, 'x');
        auto asana = asanas.addOwnAsanaWithAsanaInfo(asanaInfo);
        EXPECT_TRUE(asana);
        return asana->identifier().value_or("");
    };
    auto writeJournal = [](std::vector<std::string> const& identifiers, std::optional<std::string> program) {
        Foundation::Array list;
        for (auto const& identifier : identifiers)
            list.emplace_back(identifier);
        Foundation::Dictionary journal { { "Asanas", std::move(list) } };
        if (program)
            journal.set("Program", *program);
        ASSERT_TRUE(Foundation::Plist::writeFile(ImportUnit::journalPath(), Foundation::Value(std::move(journal))));
    };

    // The run ended after the asanas' save, before the program's: the asanas go with their files.
    auto orphan = stored("Orphan");
    writeJournal({ orphan }, Foundation::Digest::uuidString());
    ImportUnit::recover();
    EXPECT_FALSE(asanas.asanaWithIdentifier(orphan));
    EXPECT_TRUE(files().empty());
    EXPECT_FALSE(FileSystem::exists(ImportUnit::journalPath()));

    // It ended before any save: only files lie there, and they go.
    auto unsaved = Foundation::Digest::uuidString();
    ASSERT_TRUE(FileSystem::createDirectories(ownFolder()));
    ASSERT_TRUE(FileSystem::writeFileAtomically(Paths::join(ownFolder(), "photo_" + unsaved + ".jpg"), std::string_view("photo")));
    writeJournal({ unsaved }, std::nullopt);
    ImportUnit::recover();
    EXPECT_TRUE(files().empty());

    // It ended after the last save, before the journal went: everything stays.
    auto kept = stored("Kept");
    auto program = ProgramsManager::manager().addMyProgramWithName("Done", {}, std::nullopt);
    ASSERT_TRUE(program);
    writeJournal({ kept }, program->uuid());
    ImportUnit::recover();
    EXPECT_TRUE(asanas.asanaWithIdentifier(kept));
    EXPECT_FALSE(FileSystem::exists(ImportUnit::journalPath()));

    // A take-back the store refuses now is made at the next start.
    ASSERT_TRUE(TestSupport::refuseWrites(store("Programs.sqlite")));
    ASSERT_TRUE(TestSupport::refuseDeletes(store("AsanasBase.sqlite")));
    {
        ImportUnit unit;
        auto asanaInfo = info("Late", 1);
        asanaInfo.identifier = Foundation::Digest::uuidString();
        auto late = unit.addOwnAsana(asanaInfo);
        ASSERT_TRUE(late);
        EditItem step;
        step.setAsana(late);
        ASSERT_TRUE(unit.addProgram("Late", { step }, Foundation::Digest::uuidString(), false));
        EXPECT_FALSE(unit.commit());
        EXPECT_TRUE(FileSystem::exists(ImportUnit::journalPath()));
        ASSERT_TRUE(TestSupport::allowWrites(store("AsanasBase.sqlite")));
        ASSERT_TRUE(TestSupport::allowWrites(store("Programs.sqlite")));
        AsanasManager::update();
        ProgramsManager::update();
        EXPECT_EQ(ownAsanaCount(), 2u) << "Kept and Late, until the next start";
        ImportUnit::recover();
        EXPECT_FALSE(AsanasManager::manager().asanaWithIdentifier(*asanaInfo.identifier));
    }
    EXPECT_EQ(ownAsanaCount(), 1u);
    EXPECT_FALSE(FileSystem::exists(ImportUnit::journalPath()));
}

}
