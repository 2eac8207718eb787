// Practice logs by local day, built-in and user playlists, tracks and the device-wide playlist map.
#include "ManagersFixture.h"

#include <Playlist.h>
#include <Program.h>
#include <ProgramLevel.h>
#include <ProgramLog.h>
#include <Track.h>
#include <foundation/Calendar.h>

using namespace ManagersTest;
using Foundation::FileSystem;

namespace {

// Each test begins with a logged-in user, four songs in the music library and the clock zone set
// to Berlin. The zone belongs to the whole process, so the earlier value is kept and put back when
// the test ends.
class LogsAndPlaylistsTest : public ManagersTestBase {
protected:
    void SetUp() override
    {
        // The base must run first: it sets the home folder that the login below writes into.
        ManagersTestBase::SetUp();
        char const* zone = std::getenv("TZ");
        // The text is copied because a later setenv may invalidate the pointer from getenv. An
        // unset variable is kept apart from an empty one, so that TearDown knows whether to set it
        // or to remove it.
        savedTZ = zone ? std::optional<std::string>(zone) : std::nullopt;
        setenv("TZ", "Europe/Berlin", 1);
        // The C library reads the variable again only here, so each change of TZ is followed by
        // this call.
        tzset();
        // A music library of four songs.
        for (char const* song : { "Artist - One.mp3", "Artist - Two.mp3", "Other - Three.mp3", "Other - Four.mp3" })
            FileSystem::writeFileAtomically(music.path() + "/" + song, std::string_view("x"));
        Media::MusicLibrary::defaultLibrary().setRootPath(music.path());
        user = login();
    }
    void TearDown() override
    {
        if (savedTZ)
            setenv("TZ", savedTZ->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
        // The base goes last, in the reverse order of SetUp. It also clears the music library's
        // root, and the music folder itself goes only when the fixture is destroyed after that.
        ManagersTestBase::TearDown();
    }
    // Picks songs by their position in the library's item list. A position past the end makes at()
    // throw, so a wrong index fails the test instead of reading beyond the list.
    static Media::MediaItemCollection songs(std::vector<size_t> indices)
    {
        auto const& items = Media::MusicLibrary::defaultLibrary().items();
        std::vector<Media::MediaItem> chosen;
        for (auto i : indices)
            chosen.push_back(items.at(i));
        return Media::MediaItemCollection(chosen);
    }

    std::optional<std::string> savedTZ;
    TemporaryFolder music;
    std::string user;
};

TEST_F(LogsAndPlaylistsTest, LogsByLocalDayAcrossMidnight)
{
    auto& manager = ProgramsManager::manager();
    auto own = manager.addMyProgramWithName("Morning", {}, std::nullopt);
    manager.addMyProgramWithQuickReceiptProgram(manager.qrProgramWithProgramID(2));
    auto copy = manager.userProgramWithId(2);
    Foundation::Calendar berlin;
    // The entries sit on both edges of 30 March: 00:00 and 23:59 belong to that day, while 23:59
    // on the 29th and 00:00 on the 31st are each one minute outside it.
    manager.logProgram(own, 600, berlin.date(2013, 3, 30, 0, 0));
    manager.logProgram(copy, 1250, berlin.date(2013, 3, 30, 23, 59));
    manager.logProgram(own, 100, berlin.date(2013, 3, 31, 0, 0));
    // Midnight in Berlin is 23:00 the day before in UTC.
    manager.logProgram(own, 5, berlin.date(2013, 3, 29, 23, 59));

    // The time within the asked date must not matter: midnight, noon and the last minute all give
    // the same two logs, the earlier one first.
    for (auto [hour, minute] : std::vector<std::pair<int, int>> { { 0, 0 }, { 12, 0 }, { 23, 59 } }) {
        auto logs = manager.programLogsForDate(berlin.date(2013, 3, 30, hour, minute));
        ASSERT_EQ(logs.size(), 2u);
        EXPECT_EQ(logs[0]->duration(), 600);
        EXPECT_EQ(logs[1]->duration(), 1250);
    }
    // The next day is the day of the switch to summer time: 23 hours long.
    EXPECT_EQ(manager.programLogsForDate(berlin.date(2013, 3, 31, 22, 0)).size(), 1u);
    // The total covers all days: 600 + 1250 + 100 + 5 = 1955.
    EXPECT_EQ(manager.overallProgramLogsDuration(), 1955);

    auto logs = manager.programLogsForDate(berlin.date(2013, 3, 30));
    EXPECT_EQ(logs[0]->name(), "Morning");
    EXPECT_EQ(logs[0]->levelTitle(), Foundation::Strings::localized("DayStatisticIndividual", "Localizable"));
    EXPECT_EQ(logs[0]->isFinished(), true);
    EXPECT_EQ(logs[0]->program(), own);
    // The expected title key is built from the first level of the catalogue program, because the
    // log was made for the user's copy of that program. The program the user made has the
    // "individual" title instead.
    auto level = manager.qrProgramWithProgramID(2)->levels().front()->identifier().value_or(0);
    EXPECT_EQ(logs[1]->levelTitle(), Foundation::Strings::localized("Level_" + std::to_string(level), "Localizable_Programs"));

    // Removing the 600 second log leaves 1955 - 600 = 1355. The update drops the manager, so the
    // checks fetch a new one and see what was really stored, not what the old instance remembered.
    manager.removeProgramLog(logs[0]);
    ProgramsManager::update();
    EXPECT_EQ(ProgramsManager::manager().programLogsForDate(berlin.date(2013, 3, 30)).size(), 1u);
    EXPECT_EQ(ProgramsManager::manager().overallProgramLogsDuration(), 1355);
}

TEST_F(LogsAndPlaylistsTest, NoLogsNoDuration)
{
    EXPECT_EQ(ProgramsManager::manager().overallProgramLogsDuration(), 0);
    EXPECT_TRUE(ProgramsManager::manager().programLogsForDate(Foundation::Date { 1.4e9 }).empty());
}

TEST_F(LogsAndPlaylistsTest, BuiltInPlaylistsAndPerUserCopies)
{
    auto& manager = ProgramsManager::manager();
    auto builtIn = manager.internalPlaylists();
    ASSERT_FALSE(builtIn.empty());
    // Baseline for the counts below, taken before the user has any playlist.
    auto catalogueCount = builtIn.size();
    auto first = manager.playlistWithID(1);
    ASSERT_TRUE(first);
    EXPECT_FALSE(manager.playlistWithID(12345));

    // Every track file is missing at first; once present it is no longer listed.
    auto missing = manager.trackFilenamesToDownload();
    // Holds because each built-in playlist contributes one file name to the list, so the loop
    // below needs to write only the first track of each.
    EXPECT_EQ(missing.size(), catalogueCount);
    for (auto const& playlist : builtIn) {
        auto path = playlist->tracks().front()->filePath();
        ASSERT_TRUE(path);
        // The parent folder may not exist yet in the fresh home, so it is made before the file is
        // written.
        FileSystem::createDirectories(Foundation::Paths::deletingLastComponent(*path));
        FileSystem::writeFileAtomically(*path, std::string_view("m"));
    }
    EXPECT_TRUE(manager.trackFilenamesToDownload().empty());

    // Choosing a built-in playlist for a program stores a copy, which then hides the catalogue one.
    auto program = manager.addMyProgramWithName("P", {}, std::nullopt);
    manager.updateMyProgram(program, first);
    auto copy = program->playlist();
    ASSERT_TRUE(copy);
    // This compares the pointers, so it proves a separate object; the title and file name checks
    // after it show that the content was carried over.
    EXPECT_NE(copy, first);
    EXPECT_EQ(copy->title(), first->title());
    EXPECT_EQ(copy->tracks().front()->fileName(), first->tracks().front()->fileName());
    auto shown = manager.internalPlaylists();
    // The count stays the same because the copy takes the place of the catalogue entry instead of
    // being listed beside it.
    EXPECT_EQ(shown.size(), catalogueCount);
    EXPECT_NE(std::find(shown.begin(), shown.end(), copy), shown.end());
    EXPECT_EQ(std::find(shown.begin(), shown.end(), first), shown.end());
    EXPECT_FALSE(manager.itemCollectionWithPlaylistID(*first->identifier()));

    // The program's own playlist again: nothing is stored; nil: no music.
    auto playlistsBefore = manager.dbManager()->objectsWithName(Playlist::EntityName)->size();
    manager.updateMyProgram(program, copy);
    EXPECT_EQ(manager.dbManager()->objectsWithName(Playlist::EntityName)->size(), playlistsBefore);
    manager.updateMyProgram(program, nullptr);
    EXPECT_FALSE(program->playlist());

    // The bonus track: a built-in playlist in the user's store.
    manager.addUserTrackWithName("Bonus", "bonus.mp3", true);
    EXPECT_EQ(manager.internalPlaylists().size(), catalogueCount + 1);
    // Only the bonus file is missing, since the files of the catalogue tracks were written above.
    EXPECT_EQ(manager.trackFilenamesToDownload(), std::vector<std::string> { "bonus.mp3" });
    // The catalogue is never written.
    manager.addInternalTrackWithName("New", "new.mp3", false);
    EXPECT_EQ(manager.internalPlaylists().size(), catalogueCount + 1);
}

TEST_F(LogsAndPlaylistsTest, UserPlaylistsKeepTheirSongsInTheDeviceMap)
{
    // With the clock standing still, all playlists here are made at the same instant, so their
    // identifiers cannot differ by time alone.
    Foundation::DateSource::setFixed(Foundation::Date { 1.5e9 });
    auto& manager = ProgramsManager::manager();
    auto calm = manager.addPlaylistWithName("Calm", songs({ 0, 1 }));
    auto brisk = manager.addPlaylistWithName("Brisk", songs({ 2 }));
    ASSERT_TRUE(calm && brisk);
    EXPECT_NE(calm->identifier(), brisk->identifier());
    EXPECT_EQ(manager.itemCollectionWithPlaylistID(*calm->identifier()), songs({ 0, 1 }));
    EXPECT_EQ(manager.itemCollectionWithPlaylistID(*brisk->identifier()), songs({ 2 }));
    auto listed = *manager.userPlaylists();
    ASSERT_EQ(listed.size(), 2u);
    // "Brisk" was added second but comes first, so the list does not follow the order of adding.
    // The removal near the end depends on this: its first entry is "Brisk".
    EXPECT_EQ(listed[0]->title(), "Brisk");
    for (auto const& playlist : manager.internalPlaylists())
        EXPECT_TRUE(playlist->isInternal().value_or(false));

    // The new choice replaces the old one as a whole: songs 0 and 1 give way to song 3.
    manager.updatePlaylist(calm, songs({ 3 }));
    // A built-in playlist has no songs to change.
    manager.updatePlaylist(manager.playlistWithID(1), songs({ 0 }));
    EXPECT_FALSE(manager.itemCollectionWithPlaylistID(1));

    // Another user of the device, at the same moment, gets identifiers of its own.
    auto calmID = *calm->identifier();
    auto briskID = *brisk->identifier();
    login("Other");
    auto other = ProgramsManager::manager().addPlaylistWithName("Theirs", songs({ 1 }));
    EXPECT_NE(other->identifier(), calmID);
    EXPECT_NE(other->identifier(), briskID);
    // The list of playlists belongs to one user, although the map of songs is shared by the whole
    // device.
    EXPECT_EQ(ProgramsManager::manager().userPlaylists()->size(), 1u);
    auto otherID = *other->identifier();

    // Back to the first user after a restart: the songs are still the ones chosen.
    switchTo(user);
    auto& again = ProgramsManager::manager();
    EXPECT_EQ(again.itemCollectionWithPlaylistID(calmID), songs({ 3 }));
    EXPECT_EQ(again.itemCollectionWithPlaylistID(briskID), songs({ 2 }));
    auto stored = *again.userPlaylists();
    ASSERT_EQ(stored.size(), 2u);
    // Removing a playlist must also drop its songs from the map. This is checked at once and again
    // after a reopening, and the other user's entry has to survive the rewritten map.
    again.removePlaylist(stored[0]);
    EXPECT_FALSE(again.itemCollectionWithPlaylistID(briskID));
    ProgramsManager::update();
    EXPECT_FALSE(ProgramsManager::manager().itemCollectionWithPlaylistID(briskID));
    EXPECT_EQ(ProgramsManager::manager().userPlaylists()->size(), 1u);
    EXPECT_EQ(ProgramsManager::manager().itemCollectionWithPlaylistID(otherID), songs({ 1 }));
}

TEST_F(LogsAndPlaylistsTest, UnreadableMapIsEmpty)
{
    // The damaged file is in place before the test fetches the manager, so the map is read from
    // it.
    FileSystem::writeFileAtomically(Foundation::Paths::library() + "/playlists.archive", std::string_view("not a plist"));
    auto& manager = ProgramsManager::manager();
    EXPECT_TRUE(manager.playlistMap().empty());
    // Adding a playlist has to replace the damaged file with a readable one; the lookup after the
    // update proves it, because the new manager has only the stored map to go by.
    auto identifier = *manager.addPlaylistWithName("New", songs({ 0 }))->identifier();
    ProgramsManager::update();
    EXPECT_EQ(ProgramsManager::manager().itemCollectionWithPlaylistID(identifier), songs({ 0 }));
}

}
