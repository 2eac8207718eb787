// Asana lists over the bundle's catalogue and the user's own asanas with their media files.
#include "ManagersFixture.h"

#include <Asana.h>
#include <AsanaLevel.h>
#include <AsanaPositionType.h>
#include <ContentModels.h>
#include <store/StringOps.h>

#include <optional>

using namespace ManagersTest;
using Foundation::FileSystem;

namespace {

// The manager joins two stores: the bundle's catalogue behind dbManager(), which refuses saves,
// and the user's own asanas behind dbOwnManager(). The tests that use either store call login()
// first, since own media files live under the current user's directory. AsanasManager::update()
// replaces the shared instance, so a reference or asana taken before it belongs to the earlier
// one.
class AsanasManagerTest : public ManagersTestBase {
protected:
    // Levels and types are given as identifiers, not as list positions. The identifier, voice and
    // video stay unset; without an identifier the manager makes up a UUID.
    AsanaInfo info(std::string name, std::string sanskrit, std::vector<int64_t> levels, std::vector<int64_t> types)
    {
        AsanaInfo result;
        result.name = std::move(name);
        result.sanskritName = std::move(sanskrit);
        result.levels = std::move(levels);
        result.positionTypes = std::move(types);
        result.photo = photo();
        return result;
    }
    static std::vector<std::string> identifiers(std::vector<std::shared_ptr<Asana>> const& list)
    {
        // An asana without an identifier becomes "?", so it still takes its place when two lists
        // are compared.
        std::vector<std::string> result;
        for (auto const& asana : list)
            result.push_back(asana->identifier().value_or("?"));
        return result;
    }
};

TEST_F(AsanasManagerTest, GuardedSingleton)
{
    // Creating an instance directly gives null and leaves a log line that names the accessor to
    // use.
    EXPECT_EQ(AsanasManager::alloc(), nullptr);
    ASSERT_FALSE(logLines.empty());
    EXPECT_EQ(logLines.back(), "AsanasManager use +manager instead.");
}

TEST_F(AsanasManagerTest, CatalogueListsAndLookups)
{
    login();
    auto& manager = AsanasManager::manager();
    auto all = manager.asanas();
    // The catalogue alone holds 50 asanas, and this user has not added any.
    ASSERT_EQ(all.size(), 50u);
    for (size_t i = 1; i < all.size(); ++i)
        EXPECT_LE(Store::StringOps::compareLocalizedCaseInsensitive(*all[i - 1]->sanskritName(), *all[i]->sanskritName()), 0);
    EXPECT_EQ(manager.asanaWithIdentifier(std::string("46"))->sanskritName(), "Nadi Shodhana");
    // The quote must stay part of the value that is looked up. Read as query text, the 1=1
    // condition would match and an asana would come back.
    EXPECT_FALSE(manager.asanaWithIdentifier(std::string("46' OR 1=1 --")));
    EXPECT_FALSE(manager.asanaWithIdentifier(std::nullopt));
    ASSERT_EQ(manager.levels().size(), 4u);
    // Positions count from 0 and identifiers from 1, so position 3 holds level 4.
    EXPECT_EQ(manager.levels()[3]->identifier(), 4);
    ASSERT_EQ(manager.positionTypes().size(), 9u);
    EXPECT_EQ(manager.asanaPositionTypeForPositionType(9)->identifier(), 9);
    EXPECT_FALSE(manager.asanaPositionTypeForPositionType(10));
    EXPECT_FALSE(manager.asanaLevel(0));
    EXPECT_EQ(manager.asanaLevelCount(), 4);
    // Here 5 is no level and gives an empty result, while groupedAsanasWithLevel takes the same 5
    // to mean every asana.
    EXPECT_FALSE(manager.asanasWithLevel(5));
    // Level 4 keeps the order of the full list.
    auto level4 = *manager.asanasWithLevel(4);
    // Builds the expected list by filtering the full one, so a different order fails as well as a
    // missing asana.
    std::vector<std::shared_ptr<Asana>> expected;
    for (auto const& asana : all) {
        for (auto const& level : asana->levels())
            if (level->identifier() == 4)
                expected.push_back(asana);
    }
    EXPECT_EQ(identifiers(level4), identifiers(expected));
}

TEST_F(AsanasManagerTest, CatalogueIsOpenedReadOnly)
{
    login();
    auto& manager = AsanasManager::manager();
    auto asana = manager.asanaWithIdentifier(std::string("1"));
    ASSERT_TRUE(asana);
    // The change is made to the object in memory only; the save is refused, and the instance made
    // by update() reads 30 from the catalogue again.
    asana->setDuration(999);
    EXPECT_FALSE(manager.dbManager()->saveObject(asana));
    AsanasManager::update();
    EXPECT_EQ(AsanasManager::manager().asanaWithIdentifier(std::string("1"))->duration(), 30);
}

TEST_F(AsanasManagerTest, GroupsByPositionType)
{
    login();
    auto& manager = AsanasManager::manager();
    // Level 5: every asana of both stores, in the order of the full list, one group per type.
    auto const& all = manager.groupedAsanasWithLevel(5);
    ASSERT_EQ(all.size(), 9u);
    for (size_t i = 0; i < all.size(); ++i)
        EXPECT_EQ(all[i].positionType->identifier(), int64_t(i + 1));
    // Balasana (types 3 and 9) is listed in both groups.
    auto holds = [](AsanaPositionTypeGroup const& group, char const* identifier) {
        // Searches by identifier, so a group can be checked without knowing where in it the asana
        // stands.
        return std::any_of(group.asanas.begin(), group.asanas.end(), [&](auto const& a) { return a->identifier() == identifier; });
    };
    // With all nine types present, a group's position is its type's identifier less one, so
    // positions 2 and 8 are types 3 and 9.
    EXPECT_TRUE(holds(all[2], "20"));
    EXPECT_TRUE(holds(all[8], "20"));

    // Levels 1 to 4 order by the plain comparison of the Sanskrit name.
    for (int level = 1; level <= 4; ++level) {
        // The index counts the groups this level has. It is not a type identifier: a level whose
        // only asana has type 7 lists it at index 0.
        for (int index = 0; index < manager.asanasPositionTypeCountWithLevel(level); ++index) {
            auto list = *manager.asanasWithLevel(level, index);
            for (size_t i = 1; i < list.size(); ++i)
                EXPECT_LE(*list[i - 1]->sanskritName(), *list[i]->sanskritName());
        }
    }
    // Edges: no asana has level 0 or 6; indices past the end or negative give nothing.
    for (int level : { 0, 6 }) {
        EXPECT_EQ(manager.asanasPositionTypeCountWithLevel(level), 0);
        EXPECT_FALSE(manager.positionTypeGroupAtIndex(0, level));
    }
    // The count is the first index past the end, which makes it the tightest upper edge to try.
    auto count = manager.asanasPositionTypeCountWithLevel(1);
    EXPECT_FALSE(manager.positionTypeGroupAtIndex(count, 1));
    EXPECT_FALSE(manager.positionTypeGroupAtIndex(-1, 1));
    EXPECT_FALSE(manager.asanasWithLevel(1, count));
    EXPECT_FALSE(manager.asanaPositionTypeWithLevel(1, -1));
    // This call returns a plain number, so 0 stands for "no such group"; type identifiers start at
    // 1.
    EXPECT_EQ(manager.positionTypeWithLevel(1, count), 0);
    EXPECT_EQ(manager.positionTypeWithLevel(1, 0), 1);
}

TEST_F(AsanasManagerTest, OwnAsanasJoinTheListsAfterReset)
{
    login();
    auto& manager = AsanasManager::manager();
    // The size is kept as a number, to compare with the cached groups once the asana has been
    // added.
    auto groupsBefore = manager.groupedAsanasWithLevel(4).size();
    auto own = manager.addOwnAsanaWithAsanaInfo(info("Mine", "aaa own", { 4 }, { 2, 5 }));
    ASSERT_TRUE(own);
    EXPECT_TRUE(Foundation::Digest::isUUID(*own->identifier()));
    EXPECT_TRUE(own->isOwnAsana());
    // The caches stay until the caller drops them.
    EXPECT_EQ(manager.groupedAsanasWithLevel(4).size(), groupsBefore);
    // Drops the cached lists, so that the next call builds them again with the new asana included.
    manager.resetAsanas();
    auto const& groups = manager.groupedAsanasWithLevel(4);
    int listed = 0;
    for (auto const& group : groups) {
        // Compares pointers: the groups must hold the very object that addOwnAsanaWithAsanaInfo
        // returned, not a second copy of it.
        bool in = std::any_of(group.asanas.begin(), group.asanas.end(), [&](auto const& a) { return a == own; });
        if (in) {
            ++listed;
            EXPECT_TRUE(group.positionType->identifier() == 2 || group.positionType->identifier() == 5);
            // The group's type is the catalogue's object.
            EXPECT_EQ(group.positionType->managedObjectContext(), manager.dbManager()->managedObjectContext());
        }
    }
    // One entry for each of the types 2 and 5 it was given.
    EXPECT_EQ(listed, 2);
    // The full list grows from 50 to 51: an asana that is in two groups still counts once here.
    EXPECT_EQ(manager.asanas().size(), 51u);
    EXPECT_EQ(manager.asanaWithIdentifier(own->identifier()), own);
    EXPECT_EQ(manager.groupedAsanasWithLevel(5).size(), 9u);
}

TEST_F(AsanasManagerTest, LevelWhoseOnlyAsanaIsOwnHasOneGroup)
{
    login();
    auto& manager = AsanasManager::manager();
    // Seed the own store with an extra level the catalogue's asanas do not use.
    auto own = manager.addOwnAsanaWithAsanaInfo(info("Mine", "Own", { 3 }, { 7 }));
    ASSERT_TRUE(own);
    // Removes the link to level 3 that came with the info, so that the extra level becomes the
    // asana's only one.
    own->setObjects("levels", {});
    // insertObjectWithName returns the general object type; the cast gives access to the level's
    // own setters.
    auto extra = std::dynamic_pointer_cast<AsanaLevel>(manager.dbOwnManager()->insertObjectWithName(AsanaLevel::EntityName));
    extra->setIdentifier(6);
    own->addLevelsObject(extra);
    manager.dbOwnManager()->saveAll();
    manager.resetAsanas();
    // Only type 7 has an asana at level 6, so there is one group and not nine.
    ASSERT_EQ(manager.asanasPositionTypeCountWithLevel(6), 1);
    EXPECT_EQ(manager.asanaPositionTypeWithLevel(6, 0)->identifier(), 7);
    EXPECT_EQ(*manager.asanasWithLevel(6, 0), std::vector<std::shared_ptr<Asana>> { own });
}

TEST_F(AsanasManagerTest, DurationsOfOwnAsanas)
{
    login();
    auto& manager = AsanasManager::manager();
    auto plain = manager.addOwnAsanaWithAsanaInfo(info("Plain", "P", { 1 }, { 1 }));
    ASSERT_TRUE(plain);
    // With neither voice nor film, the duration falls back to 40.
    EXPECT_EQ(plain->duration(), 40);

    // A voice's length comes from its file, a film's from what its probe read, handed with it: the
    // manager never reads a film. Script the files under the paths the asana will use.
    auto folder = Asana::directoryPathToOwnAsanasResources();
    struct Case {
        char const* what;
        std::optional<double> filmLength;
        int64_t duration;
    };
    // A film's length is cut to whole seconds, 30.9 to 30, and wins over the voice. Without it the
    // voice counts and is rounded up, 12.2 to 13.
    Case const cases[] = {
        { "a film handed with its length", 30.9, 30 },
        { "a film handed without one is not read", std::nullopt, 13 },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        // The identifier is chosen beforehand because the media file names are built from it, and
        // the lengths must be scripted under those names before the asana is added.
        auto uuid = Foundation::Digest::uuidString();
        media->setDuration(folder + "/asana_english_" + uuid + ".caf", 12.2);
        // The 45 matches neither expected duration, so a manager that did read the film would be
        // noticed.
        media->setMovie(folder + "/" + uuid + ".mp4", 45, 320, 240);
        auto withBoth = info(c.filmLength ? "Both" : "Both unread", "B", { 1 }, { 1 });
        withBoth.identifier = uuid;
        // The bytes are no real recording; the length comes from what was scripted for the path.
        withBoth.voice = Foundation::Data { 1, 2, 3 };
        withBoth.video = Foundation::Data { 4, 5, 6 };
        withBoth.videoLength = c.filmLength;
        auto both = manager.addOwnAsanaWithAsanaInfo(withBoth);
        ASSERT_TRUE(both);
        EXPECT_EQ(both->identifier(), uuid);
        EXPECT_EQ(both->video(), uuid + ".mp4");
        EXPECT_EQ(both->duration(), c.duration);
    }

    auto other = Foundation::Digest::uuidString();
    media->setDuration(folder + "/asana_english_" + other + ".caf", 61.2);
    auto withVoice = info("Voice", "V", { 1 }, { 1 });
    withVoice.identifier = other;
    withVoice.voice = Foundation::Data { 1 };
    // 61.2 is rounded up to 62 and replaces the default 40.
    EXPECT_EQ(manager.addOwnAsanaWithAsanaInfo(withVoice)->duration(), 62);
}

TEST_F(AsanasManagerTest, UpdateReplacesMediaFilesAndKeepsWhatIsNotGiven)
{
    login();
    auto& manager = AsanasManager::manager();
    auto first = info("Mine", "M", { 2 }, { 3 });
    // The stored photo comes out at 320 by 480 whatever the size given, here from a square of 100
    // by 100, and the thumbnail is 64 wide.
    first.photo = photo(100, 100);
    first.voice = Foundation::Data(10, 'a');
    first.video = Foundation::Data(10, 'v');
    auto asana = manager.addOwnAsanaWithAsanaInfo(first);
    ASSERT_TRUE(asana);
    // The paths are kept because they are needed twice more: to show that the update writes to the
    // same files, and to look for those files once the asana is removed.
    auto photoPath = *asana->photoPath();
    auto thumbPath = *asana->thumbPath();
    auto voicePath = *asana->englishVoicePath();
    auto videoPath = *asana->videoPath();
    EXPECT_EQ(Foundation::Paths::deletingLastComponent(photoPath), OptionsManager::manager().currentUserDirectory() + "/OwnAsanas");
    auto stored = UI::Image::imageWithContentsOfFile(photoPath);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->pixelWidth(), 320);
    EXPECT_EQ(stored->pixelHeight(), 480);
    EXPECT_EQ(UI::Image::imageWithContentsOfFile(thumbPath)->pixelWidth(), 64);
    EXPECT_EQ(asana->fullscreenPhoto(), asana->photo());

    // Must be scripted before the update, which works out the duration anew from the replaced
    // voice: 50.5 becomes 51.
    media->setDuration(voicePath, 50.5);
    auto second = info("Renamed", "R", { 3 }, { 4 });
    second.information = "About it";
    second.voice = Foundation::Data(20, 'b');
    ASSERT_TRUE(manager.updateAsana(asana, second));
    EXPECT_EQ(FileSystem::readFile(voicePath), Foundation::Data(20, 'b'));
    // Without a new video the earlier one stays.
    EXPECT_EQ(FileSystem::readFile(videoPath), Foundation::Data(10, 'v'));
    EXPECT_EQ(asana->duration(), 51);
    // The new levels replace the old ones. Had they been merged, levels 2 and 3 would both be
    // here.
    EXPECT_EQ(asana->levels().size(), 1u);
    EXPECT_EQ(asana->levels()[0]->identifier(), 3);
    EXPECT_EQ(asana->positionTypes()[0]->identifier(), 4);

    // Read back from the file through a new instance.
    auto identifier = asana->identifier();
    AsanasManager::update();
    auto reread = AsanasManager::manager().asanaWithIdentifier(identifier);
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->name(), "Renamed");
    EXPECT_EQ(reread->information(), "About it");
    EXPECT_EQ(reread->duration(), 51);

    // Passes the object read by the current instance, since the earlier asana came from the one
    // that update() replaced.
    AsanasManager::manager().removeOwnAsana(reread);
    for (auto const& path : { photoPath, thumbPath, voicePath, videoPath })
        EXPECT_FALSE(FileSystem::exists(path)) << path;
    EXPECT_FALSE(AsanasManager::manager().asanaWithIdentifier(identifier));
}

TEST_F(AsanasManagerTest, IdentifiersFromOutsideMustBeUuids)
{
    login();
    auto& manager = AsanasManager::manager();
    auto bad = info("Bad", "B", { 1 }, { 1 });
    // The identifier becomes part of media file names, so anything that could lead to another
    // folder is refused. An empty string is refused too, unlike an identifier left unset, which is
    // filled in with a new UUID.
    for (std::string identifier : { "../../escape", "a/b", "x", "" }) {
        bad.identifier = identifier;
        EXPECT_FALSE(manager.addOwnAsanaWithAsanaInfo(bad)) << identifier;
    }
    EXPECT_EQ(manager.asanas().size(), 50u);
    auto good = manager.addOwnAsanaWithAsanaInfo(info("Good", "G", { 1 }, { 1 }));
    ASSERT_TRUE(good);
    auto before = good->identifier();
    bad.identifier = "../../escape";
    // A bad identifier refuses the whole update, not just that field: the name is still "Good" and
    // not "Bad".
    EXPECT_FALSE(manager.updateAsana(good, bad));
    EXPECT_EQ(good->identifier(), before);
    EXPECT_EQ(good->name(), "Good");
    EXPECT_FALSE(FileSystem::exists(Foundation::Paths::library() + "/escape"));
}

TEST_F(AsanasManagerTest, CatalogueAsanasAreNeitherChangedNorRemoved)
{
    login();
    auto& manager = AsanasManager::manager();
    auto catalogue = manager.asanaWithIdentifier(std::string("1"));
    auto name = catalogue->name();
    EXPECT_FALSE(manager.updateAsana(catalogue, info("x", "x", { 1 }, { 1 })));
    // Removal returns nothing to check, so the lookup below shows that a catalogue asana is left
    // alone; null is accepted and does nothing.
    manager.removeOwnAsana(catalogue);
    manager.removeOwnAsana(nullptr);
    EXPECT_TRUE(manager.asanaWithIdentifier(std::string("1")));
    EXPECT_EQ(catalogue->name(), name);
}

TEST_F(AsanasManagerTest, SeedingReplacesExistingLevels)
{
    login();
    auto& manager = AsanasManager::manager();
    // Seeds once so that the second call meets existing levels; if it only added to them, there
    // would be more than four.
    manager.addOwnAsanasLevels();
    // A level outside 1 to 4, which the second seeding has to remove along with the earlier four.
    auto stray = manager.dbOwnManager()->insertObjectWithName(AsanaLevel::EntityName);
    stray->setValue("identifier", 9);
    manager.dbOwnManager()->saveAll();
    manager.addOwnAsanasLevels();
    auto levels = Store::objectsOfClass<AsanaLevel>(*manager.dbOwnManager()->objectsWithName(AsanaLevel::EntityName));
    ASSERT_EQ(levels.size(), 4u);
    for (size_t i = 0; i < levels.size(); ++i) {
        EXPECT_EQ(levels[i]->identifier(), int64_t(i + 1));
        // Titles come from the string table by identifier, so level 1 takes the text under
        // AsanaLevel_1.
        EXPECT_EQ(levels[i]->title(), Foundation::Strings::localized("AsanaLevel_" + std::to_string(i + 1), "Localizable_Asanas"));
    }
    // The own store has position types 1 to 9 as the catalogue does, and asking past the last one
    // gives null.
    EXPECT_EQ(manager.ownAsanaPositionType(9)->identifier(), 9);
    EXPECT_FALSE(manager.ownAsanaPositionType(10));
}

}
