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
#include <foundation/DateSource.h>
#include <foundation/Plist.h>
#include <foundation/StoredList.h>
#include <support/CraftedList.h>
#include <support/RefusingStore.h>
#include <support/StopPoints.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>

using namespace ManagersTest;
using Foundation::FileSystem;
using Foundation::Paths;

namespace {

// Own asanas and imports are made to fail in several ways, and the state afterwards is compared
// with the state before. files() gives the folder's side of that comparison and ownAsanaCount()
// the records' side, while info() supplies the asanas to store. Stores and folders are made to
// refuse, import units are dropped or leave a journal behind, and a form save is stopped at one
// file change after another. ImportUnit::recover() plays the part of the next start wherever a
// journal may be left.
class WholeChangesTest : public ManagersTestBase {
protected:
    // The level goes in as a list of one, so levels().at(0) reads it back. Voice and video stay
    // unset, and a test that wants those files adds them itself.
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
        // Keyed by file name, so comparing two results checks names and bytes together, whatever
        // order the folder is listed in.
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
        // Written anew on every call, so each import unit finds its files whether or not an
        // earlier unit has taken them.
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
    // Photo, thumbnail, voice and video.
    ASSERT_EQ(before.size(), 4u);

    // A neighbour of the folder, not a place inside it, so the real files can wait there while
    // something else stands at the folder's path.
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
                // The folder has to move away first, since a file cannot be written to a path that
                // a folder holds.
                ASSERT_TRUE(FileSystem::move(ownFolder(), kept));
                ASSERT_TRUE(FileSystem::writeFileAtomically(ownFolder(), std::string_view("not a folder")));
            },
            [&] {
                // The reverse order: the file goes first, or the folder could not return to its
                // path.
                ASSERT_TRUE(FileSystem::remove(ownFolder()));
                ASSERT_TRUE(FileSystem::move(kept, ownFolder()));
            } },
        { "store refuses the record", [&] { ASSERT_TRUE(TestSupport::refuseWrites(store("AsanasBase.sqlite"))); },
            [&] { ASSERT_TRUE(TestSupport::allowWrites(store("AsanasBase.sqlite"))); } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        // Every medium differs from the stored one (another photo size, 20 bytes instead of 10),
        // so even one file replaced too early would show in files().
        auto change = info("Renamed", 3);
        change.photo = photo(200, 100);
        change.voice = Foundation::Data(20, 'b');
        change.video = Foundation::Data(20, 'w');
        c.fail();
        EXPECT_FALSE(AsanasManager::manager().updateAsana(asana, change));
        EXPECT_EQ(asana->name(), "Crow") << "in memory";
        // Adding is tried under the same failure as changing, and must leave no file and no record
        // either.
        EXPECT_FALSE(AsanasManager::manager().addOwnAsanaWithAsanaInfo(info("New", 1)));
        // Mended before the files are compared, because in the first case the folder is not in its
        // place until then.
        c.mend();
        EXPECT_EQ(files(), before) << "no file replaced, none left behind";
        // After the update the asana is fetched again by its identifier, so the checks below see
        // the stored record. The next case also goes on with this object.
        AsanasManager::update();
        asana = AsanasManager::manager().asanaWithIdentifier(identifier);
        ASSERT_TRUE(asana);
        EXPECT_EQ(asana->name(), "Crow") << "in the store";
        // 2 is the level Crow was made with; the refused change asked for 3.
        EXPECT_EQ(asana->levels().at(0)->identifier(), 2);
        EXPECT_EQ(ownAsanaCount(), 1u);
    }

    // With nothing in the way the same change goes through, and only the new files remain.
    auto change = info("Renamed", 3);
    change.voice = Foundation::Data(20, 'b');
    ASSERT_TRUE(AsanasManager::manager().updateAsana(asana, change));
    EXPECT_EQ(FileSystem::readFile(*asana->englishVoicePath()), Foundation::Data(20, 'b'));
    // The change brought a photo and a voice but no video, so the count stays at four only if the
    // new files take the place of the old ones and the earlier video is kept.
    EXPECT_EQ(files().size(), 4u);
}

TEST_F(WholeChangesTest, AnImportUnitStoresItsAsanasAndProgramTogether)
{
    login();
    // A catalogue asana as the last step makes the program mix own and built-in asanas. It must
    // not add to the count of own ones.
    auto catalogue = AsanasManager::manager().asanaWithIdentifier(std::string("46"));
    ASSERT_TRUE(catalogue);
    int posted = 0;
    auto observer = Foundation::NotificationCenter::defaultCenter().addObserver(MyProgramAddedNotification,
        [&](Foundation::Notification const&) { ++posted; });
    // Returns nothing, as the ASSERT macros demand of the function they stand in. A failed one
    // ends this lambda, not the test around it.
    auto fill = [&](ImportUnit& unit, std::string const& programUUID) {
        std::vector<EditItem> items;
        for (auto const& name : { "Crow", "Tree" }) {
            auto asanaInfo = info(name, 1);
            // A new identifier each time, so the three units filled in this test never share an
            // asana.
            asanaInfo.identifier = Foundation::Digest::uuidString();
            asanaInfo.voiceFile = looseFile(std::string(name) + ".caf", std::string("voice of ") + name);
            auto asana = unit.addOwnAsana(asanaInfo);
            ASSERT_TRUE(asana);
            EditItem item;
            item.setAsana(asana);
            item.setDuration(30);
            items.push_back(item);
        }
        // The third step gets no duration of its own.
        EditItem step;
        step.setAsana(catalogue);
        items.push_back(step);
        ASSERT_TRUE(unit.addProgram("Balance", items, programUUID, true));
    };

    // A program store that refuses (a full disk) takes the asanas back: nothing is stored.
    auto programs = store("Programs.sqlite");
    // This reading has to come before writes are refused, since it is what brings the store file
    // into being.
    EXPECT_TRUE(ProgramsManager::manager().myPrograms().empty()) << "the store file is made";
    ASSERT_TRUE(TestSupport::refuseWrites(programs));
    {
        // The block ends the unit before the checks, so they also see whatever its destructor
        // does.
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
        // No commit() is called, so taking the asanas back is left to the unit's destructor.
        ImportUnit unit;
        fill(unit, Foundation::Digest::uuidString());
    }
    EXPECT_EQ(ownAsanaCount(), 0u);
    EXPECT_TRUE(files().empty());

    // Kept outside the block, because the program is looked up by it after the unit is gone.
    auto uuid = Foundation::Digest::uuidString();
    {
        ImportUnit unit;
        fill(unit, uuid);
        EXPECT_TRUE(unit.commit());
    }
    // One post for the whole test: the refused and the dropped unit added none.
    EXPECT_EQ(posted, 1);
    EXPECT_FALSE(FileSystem::exists(ImportUnit::journalPath()));
    // Both managers are updated first, so the counts and the program below do not rest on what the
    // commit left in memory.
    ProgramsManager::update();
    AsanasManager::update();
    EXPECT_EQ(ownAsanaCount(), 2u);
    auto program = ProgramsManager::manager().ownProgramWithUUID(uuid);
    ASSERT_TRUE(program);
    // The flag is the last argument that fill passed to addProgram.
    EXPECT_TRUE(program->facebookRewarded().value_or(false));
    auto steps = ProgramsManager::manager().sortedPosesForProgram(program);
    ASSERT_EQ(steps.size(), 3u);
    // The step's identifier, from the program store, has to lead to an asana in the other store.
    EXPECT_TRUE(AsanasManager::manager().asanaWithIdentifier(steps[0]->asanaIdentifier()));
    EXPECT_EQ(files().size(), 6u) << "two photos, two thumbnails, two voices";
}

TEST_F(WholeChangesTest, WhatAUnitStoredBeforeItsRunEndedIsTakenBackAndNothingElse)
{
    login();
    // Used only through stored(), before the managers are updated further down. Later lines ask
    // for the manager again.
    auto& asanas = AsanasManager::manager();
    auto stored = [&](std::string const& name) {
        auto asanaInfo = info(name, 1);
        asanaInfo.voice = Foundation::Data(5, 'x');
        auto asana = asanas.addOwnAsanaWithAsanaInfo(asanaInfo);
        EXPECT_TRUE(asana);
        return asana->identifier().value_or("");
    };
    auto kept = stored("Kept");
    auto keptFiles = files();
    // Photo, thumbnail and voice; this asana has no video.
    ASSERT_EQ(keptFiles.size(), 3u);

    // A unit whose program store refuses, and whose asanas cannot be taken back at once, leaves its
    // journal; the next start takes back the asanas it made and their files. A journal that names
    // an asana stored before the unit (here, as a damaged or stale one could) never deletes it.
    EXPECT_TRUE(ProgramsManager::manager().myPrograms().empty()) << "the store file is made";
    // Two different refusals work together. The program store takes nothing, so the commit fails;
    // the asana store still accepts the new record but will not delete it, so the commit cannot
    // undo its first half.
    ASSERT_TRUE(TestSupport::refuseWrites(store("Programs.sqlite")));
    ASSERT_TRUE(TestSupport::refuseDeletes(store("AsanasBase.sqlite")));
    std::string late;
    {
        ImportUnit unit;
        auto asanaInfo = info("Late", 1);
        asanaInfo.identifier = Foundation::Digest::uuidString();
        asanaInfo.voiceFile = looseFile("late.caf", "voice of Late");
        auto made = unit.addOwnAsana(asanaInfo);
        ASSERT_TRUE(made);
        // The identifier was chosen by the test, so the asana can still be looked up once the unit
        // is gone.
        late = *asanaInfo.identifier;
        EditItem step;
        step.setAsana(made);
        ASSERT_TRUE(unit.addProgram("Late", { step }, Foundation::Digest::uuidString(), false));
        EXPECT_FALSE(unit.commit());
    }
    ASSERT_TRUE(FileSystem::exists(ImportUnit::journalPath()));
    // Allowing writes also lifts the refusal of deletes, which recover() needs to remove the
    // asana.
    ASSERT_TRUE(TestSupport::allowWrites(store("AsanasBase.sqlite")));
    ASSERT_TRUE(TestSupport::allowWrites(store("Programs.sqlite")));
    AsanasManager::update();
    ProgramsManager::update();
    EXPECT_EQ(ownAsanaCount(), 2u) << "Kept and Late, until the next start";
    auto journal = Foundation::Plist::readFile(ImportUnit::journalPath());
    ASSERT_TRUE(journal && journal->isDictionary());
    auto record = journal->asDictionary();
    // A copy of the journal's list is extended and written back. It now names both Late and Kept,
    // and only Late may be removed.
    auto named = record.get("Asanas").asArray();
    named.emplace_back(kept);
    record.set("Asanas", std::move(named));
    ASSERT_TRUE(Foundation::Plist::writeFile(ImportUnit::journalPath(), Foundation::Value(std::move(record))));
    ImportUnit::recover();
    EXPECT_FALSE(AsanasManager::manager().asanaWithIdentifier(late));
    EXPECT_TRUE(AsanasManager::manager().asanaWithIdentifier(kept));
    EXPECT_EQ(files(), keptFiles) << "the unit's files gone, no hidden file left, the kept asana's files untouched";
    EXPECT_FALSE(FileSystem::exists(ImportUnit::journalPath()));

    // Journals of earlier versions named the asanas after their files were in place, and which of
    // the stored ones the unit made cannot be told: only files that no stored asana has go.
    auto writeEarlierJournal = [](std::vector<std::string> const& identifiers, std::optional<std::string> program) {
        // The journal gets just the list of asanas and, when given, the program. Nothing in it
        // tells which asanas were new.
        Foundation::Array list;
        for (auto const& identifier : identifiers)
            list.emplace_back(identifier);
        Foundation::Dictionary journal { { "Asanas", std::move(list) } };
        if (program)
            journal.set("Program", *program);
        ASSERT_TRUE(Foundation::Plist::writeFile(ImportUnit::journalPath(), Foundation::Value(std::move(journal))));
    };
    // An identifier that no stored asana has, with a photo named after it: the one file that
    // recover() should remove here. The kept asana is named in the same journal and has to keep
    // its record and its three files.
    auto unsaved = Foundation::Digest::uuidString();
    ASSERT_TRUE(FileSystem::writeFileAtomically(Paths::join(ownFolder(), "photo_" + unsaved + ".jpg"), std::string_view("photo")));
    writeEarlierJournal({ kept, unsaved }, Foundation::Digest::uuidString());
    ImportUnit::recover();
    EXPECT_TRUE(AsanasManager::manager().asanaWithIdentifier(kept));
    EXPECT_EQ(files(), keptFiles);
    EXPECT_FALSE(FileSystem::exists(ImportUnit::journalPath()));

    // A journal that cannot be read (the 59-byte list whose count wraps once ended every start) puts
    // back what its change kept aside and is set aside itself, once.
    Foundation::DateSource::setFixed(Foundation::Date { 1700000000.0 });
    for (auto journal : { OwnAsanaFiles::Journal::Change, OwnAsanaFiles::Journal::Import }) {
        // Two journals times two damaged contents make four rounds, each starting from the same
        // files.
        for (auto const& damaged : { TestSupport::wrappingCountList(), std::string("<plist><dict>") }) {
            // Each kind of journal has its own hidden folder inside the own-asana folder, where
            // files wait while a change is under way.
            auto change = Paths::join(ownFolder(), journal == OwnAsanaFiles::Journal::Change ? ".OwnAsanaChange" : ".SharedImportChange");
            ASSERT_TRUE(FileSystem::createDirectories(Paths::join(change, "kept")));
            auto photo = "photo_" + kept + ".jpg";
            // Moving the photo there imitates a change that ended halfway. Until recover() runs,
            // the asana's photo is missing from its place.
            ASSERT_TRUE(FileSystem::move(Paths::join(ownFolder(), photo), Paths::join(change, "kept/" + photo)));
            auto path = OwnAsanaFiles::journalPath(journal);
            ASSERT_TRUE(FileSystem::writeFileAtomically(path, std::string_view(damaged)));
            logLines.clear();
            ImportUnit::recover();
            // files() lists hidden names too, so being equal means that the photo is back and the
            // hidden folder is gone.
            EXPECT_EQ(files(), keptFiles);
            EXPECT_FALSE(FileSystem::exists(path));
            // The name depends on the time. The clock was set to a fixed value before the loop, so
            // the name worked out here is the one recover() used.
            auto aside = Paths::join(Paths::deletingLastComponent(path), Foundation::StoredList::asideName(Paths::lastComponent(path), Foundation::Date::now()));
            EXPECT_EQ(FileSystem::readText(aside), damaged);
            EXPECT_EQ(std::count_if(logLines.begin(), logLines.end(), [&](auto const& line) { return line.find(aside) != std::string::npos; }), 1);
            // With the clock standing still, the next round for this journal would arrive at the
            // same name, so the file is removed.
            FileSystem::remove(aside);
        }
    }
    // Gives later tests the running clock back.
    Foundation::DateSource::reset();
}

// The own-asana form's save (a change and a new asana) stopped dead at each change of a file in
// turn: after the next start the asanas and their files are all as they were or all as saved, and
// nothing hidden is left.
TEST_F(WholeChangesTest, AFormSaveStoppedAtAnyChangeIsWholeBeforeOrAfter)
{
    auto user = login();
    auto first = info("Crow", 2);
    first.voice = Foundation::Data(10, 'a');
    first.video = Foundation::Data(10, 'v');
    auto identifier = AsanasManager::manager().addOwnAsanaWithAsanaInfo(first)->identifier();
    auto userFolder = OptionsManager::manager().currentUserDirectory();
    auto keptFolder = Paths::join(home.path(), "kept-user");
    // Called before the user's folder is copied or replaced, so the managers do not carry their
    // state across the swap.
    auto close = [] {
        ProgramsManager::update();
        AsanasManager::update();
        OptionsManager::update();
    };
    auto reopen = [&] {
        // The profile is loaded first, because the current user's folder, where the other stores
        // lie, depends on it.
        ASSERT_TRUE(OptionsManager::manager().loadUserProfileWithUUID(user));
        AsanasManager::update();
        ProgramsManager::update();
    };
    // Each own asana by name: its level and its files' bytes (a new asana's identifier differs from
    // run to run), and any file of the own-asana folder that no asana has.
    auto state = [&] {
        std::map<std::string, std::string> seen;
        auto folder = files();
        for (auto const& asana : AsanasManager::manager().asanas()) {
            if (!asana->isOwnAsana())
                continue;
            auto name = asana->name().value_or("-");
            seen[name] = std::to_string(asana->levels().size());
            for (auto const& path : { asana->photoPath(), asana->thumbPath(), asana->englishVoicePath(), asana->videoPath() }) {
                auto file = Paths::lastComponent(path.value_or(""));
                auto found = folder.find(file);
                // The key takes only the first six characters of the file name, "photo_" for a
                // photo, which leaves the identifier out. The hash stands in for the bytes and
                // keeps a failure message short.
                seen[name + " " + file.substr(0, 6)] = found == folder.end() ? "missing" : std::to_string(std::hash<std::string> {}(found->second));
                // Files that belong to an asana are struck off, so whatever is left after the loop
                // has no owner.
                if (found != folder.end())
                    folder.erase(found);
            }
        }
        for (auto const& [file, bytes] : folder)
            seen["stray " + file] = bytes;
        return seen;
    };
    auto hidden = [&] {
        std::vector<std::string> found;
        std::error_code error;
        // Walks the whole user folder, since files() would look only into the own-asana folder.
        for (auto it = std::filesystem::recursive_directory_iterator(userFolder, error); !error && it != std::filesystem::end(it); it.increment(error)) {
            auto name = it->path().filename().string();
            if (name.starts_with(".") || name.find("Journal") != std::string::npos)
                found.push_back(name);
        }
        return found;
    };
    struct Step {
        char const* what;
        std::function<bool()> save;
    };
    std::vector<Step> const steps {
        { "a change of every file",
            [&] {
                auto change = info("Renamed", 3);
                change.photo = photo(200, 100);
                change.voice = Foundation::Data(20, 'b');
                change.video = Foundation::Data(20, 'w');
                // The asana is looked up when the save runs, because the managers are reopened
                // before each run.
                return AsanasManager::manager().updateAsana(AsanasManager::manager().asanaWithIdentifier(identifier), change);
            } },
        { "a new asana",
            [&] {
                auto added = info("New", 1);
                added.voice = Foundation::Data(30, 'n');
                return AsanasManager::manager().addOwnAsanaWithAsanaInfo(added) != nullptr;
            } },
    };
    close();
    ASSERT_TRUE(FileSystem::copyItem(userFolder, keptFolder));
    auto restore = [&] {
        // The old folder is removed before copying, so files that a stopped save added cannot
        // survive into the next run.
        ASSERT_TRUE(FileSystem::remove(userFolder));
        ASSERT_TRUE(FileSystem::copyItem(keptFolder, userFolder));
    };
    for (auto const& step : steps) {
        SCOPED_TRACE(step.what);
        reopen();
        auto before = state();
        close();
        // With 0 the save is not stopped, which yields the finished state to compare with.
        ASSERT_EQ(TestSupport::runStoppedAt(0, reopen, step.save), TestSupport::StepEnd::Finished);
        reopen();
        auto after = state();
        // If the two states were equal, the check for one or the other would prove nothing.
        EXPECT_NE(after, before);
        close();
        size_t stops = 0;
        // The number says at which file change to stop. A save with 7 file changes would be
        // stopped in runs 1 to 7 and finish in run 8, which ends the loop; 100 is only an upper
        // bound.
        for (size_t change = 1; change < 100; ++change) {
            // Every run starts from the kept folder, since the one before may have ended in either
            // state.
            restore();
            auto end = TestSupport::runStoppedAt(change, reopen, step.save);
            ASSERT_NE(end, TestSupport::StepEnd::Failed);
            if (end == TestSupport::StepEnd::Finished)
                break;
            ++stops;
            // The user has to be loaded before recover(), which works on that user's stores and
            // files.
            reopen();
            ImportUnit::recover();
            auto now = state();
            EXPECT_TRUE(now == before || now == after) << "stop " << change << ": " << ::testing::PrintToString(now);
            EXPECT_EQ(hidden(), std::vector<std::string> {}) << "stop " << change;
            close();
        }
        // Guards against a loop that ends at once and so checks hardly anything.
        EXPECT_GE(stops, 5u);
        // The next save must start from Crow as first stored, not from the renamed asana.
        restore();
    }
    reopen();
}

}
