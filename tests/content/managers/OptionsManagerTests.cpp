// Users, profiles, passwords, settings, quotes and relax tracks, on real SQLite files in a temporary home.
#include "ManagersFixture.h"

#include <ContentModels.h>
#include <Options.h>
#include <Quote.h>
#include <foundation/Calendar.h>
#include <foundation/Plist.h>

#include <functional>

using namespace ManagersTest;
using Foundation::FileSystem;

namespace {

// Adds a second way into a user's store, so that a test can compare what was saved with what the
// manager holds in memory.
class OptionsManagerTest : public ManagersTestBase {
protected:
    // Reads the stored record straight from the user's file, through a store manager of its own.
    std::shared_ptr<Options> storedOptions(std::string const& uuid)
    {
        // Each call opens the store anew and replaces the reader of the call before, so the result
        // shows what has been saved by then.
        reader = std::make_unique<HXDataBaseManager>(
            OptionsManager::manager().userDirectoryWithUUID(uuid) + "/Options.sqlite", ContentModels::OptionsModelName);
        auto found = reader->objectsWithName(Options::EntityName);
        if (!found || found->empty())
            return nullptr;
        return std::dynamic_pointer_cast<Options>(found->front());
    }
    // Kept as a member so that a test can go on querying the same store, or save a change to it,
    // after storedOptions has returned.
    std::unique_ptr<HXDataBaseManager> reader;
};

TEST_F(OptionsManagerTest, GuardedSingletonRefusesDirectAllocation)
{
    // The refusal is a null pointer plus one log line. The exact count also shows that the
    // fixture's set-up has logged nothing before.
    EXPECT_EQ(OptionsManager::alloc(), nullptr);
    ASSERT_EQ(logLines.size(), 1u);
    EXPECT_EQ(logLines[0], "OptionsManager use +manager instead.");
    EXPECT_EQ(&OptionsManager::manager(), &OptionsManager::manager());
    // No login has happened in this test, so there is no user, no folder and no profile.
    EXPECT_FALSE(OptionsManager::manager().currentUserUUID());
    EXPECT_EQ(OptionsManager::manager().currentUserDirectory(), "");
    EXPECT_EQ(OptionsManager::manager().profile(), nullptr);
}

TEST_F(OptionsManagerTest, NewProfileHasDefaultsAndSeededQuotes)
{
    auto uuid = login("Anna");
    auto& manager = OptionsManager::manager();
    EXPECT_EQ(manager.currentUserUUID(), uuid);
    EXPECT_EQ(manager.currentUserDirectory(), Foundation::Paths::library() + "/" + uuid);
    auto profile = storedOptions(uuid);
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->name(), "Anna");
    // The weight is passed as the number 60 but kept as text with six decimals, while the age was
    // text from the start and stays "30".
    EXPECT_EQ(profile->weight(), "60.000000");
    EXPECT_EQ(profile->age(), "30");
    EXPECT_EQ(profile->height(), 170.0);
    EXPECT_EQ(profile->group(), 1);
    EXPECT_EQ(profile->tapSounds(), true);
    EXPECT_EQ(profile->teacherVoice(), true);
    EXPECT_EQ(profile->teacherVoiceType(), 0);
    EXPECT_EQ(profile->calendarStatistic(), true);
    // The reader is still open from storedOptions above, so the quotes come from the same file as
    // the profile.
    auto quotes = reader->objects(Quote::EntityName, std::shared_ptr<Store::Predicate const>(),
        std::vector<Store::SortDescriptor> { { "position" } }, 0);
    ASSERT_TRUE(quotes);
    ASSERT_FALSE(quotes->empty());
    // Positions run from 0 without gaps in the sorted result, so quote i has position i.
    for (size_t i = 0; i < quotes->size(); ++i)
        EXPECT_EQ(std::dynamic_pointer_cast<Quote>((*quotes)[i])->position(), int64_t(i));
    EXPECT_EQ(std::dynamic_pointer_cast<Quote>(quotes->front())->author(), "Lao Tzu");
}

// The quotes of the day and the quotes seeded into a new profile come in the interface language, from
// its folder of the bundle; the authors are the same people, written as that language writes them.
TEST_F(OptionsManagerTest, QuotesComeInTheInterfaceLanguage)
{
    struct Case {
        char const* language;
        char const* author;
        char const* text;
    };
    // The destructor resets the languages on every way out of the test, including the early return
    // of a failed ASSERT.
    struct English {
        ~English() { Foundation::Strings::setPreferredLanguages({}); }
    } back;
    for (auto const& c : { Case { "en", "Lao Tzu", "A journey of a thousand miles" }, Case { "de", "Laotse", "Auch eine Reise" },
             Case { "es", "Lao-Tse", "Un viaje de mil millas" }, Case { "fr", "Lao-tseu", "Un voyage de mille lieues" },
             Case { "it", "Lao Tzu", "Un viaggio di mille miglia" }, Case { "ru", "Лао-цзы", "Путь в тысячу ли" } }) {
        Foundation::Strings::setPreferredLanguages({ c.language, "en" });
        // The manager is dropped after the language has changed, so that the next one starts under
        // the new language.
        OptionsManager::update();
        auto quotes = OptionsManager::getCalendarQuotes();
        ASSERT_GE(quotes.size(), 30u) << c.language;
        EXPECT_EQ(quotes.front().author(), c.author) << c.language;
        // Searching backwards from position 0 can match only at the start, so a result of 0 means
        // "begins with this text".
        EXPECT_EQ(quotes.front().text().rfind(c.text, 0), 0u) << c.language << ": " << quotes.front().text();
        // 1 January 1970 is day 0: the first quote.
        auto first = OptionsManager::manager().quoteWithDate(Foundation::Calendar {}.date(1970, 1, 1, 12, 0));
        ASSERT_TRUE(first) << c.language;
        EXPECT_EQ(first->text(), quotes.front().text()) << c.language;

        auto uuid = login(std::string("Reader ") + c.language);
        // Called only for its side effect: it opens the reader on the new user's store, which the
        // quote query below needs.
        storedOptions(uuid);
        auto seeded = reader->objects(Quote::EntityName, std::shared_ptr<Store::Predicate const>(),
            std::vector<Store::SortDescriptor> { { "position" } }, 0);
        // The size is compared before front() is used, so an empty result stops the test here.
        ASSERT_TRUE(seeded && seeded->size() == quotes.size()) << c.language;
        EXPECT_EQ(std::dynamic_pointer_cast<Quote>(seeded->front())->author(), c.author) << c.language;
        EXPECT_EQ(std::dynamic_pointer_cast<Quote>(seeded->front())->text(), quotes.front().text()) << c.language;
    }
}

TEST_F(OptionsManagerTest, CreatingAnExistingUserAgainReusesItsRecordWithoutSeedingAgain)
{
    auto uuid = login("Anna");
    auto& manager = OptionsManager::manager();
    // Counted before the second call, because seeding again would raise this number while the
    // profile still looked right.
    auto quotesBefore = manager.dbManager()->objectsWithName(Quote::EntityName)->size();
    // The same UUID with other values: the single record is overwritten, as the new name shows,
    // and no second user appears in the list.
    ASSERT_TRUE(manager.createProfileWithUserUUID(uuid, "Anna B", "", "", 2, "31", 70, 171, 0));
    EXPECT_EQ(manager.dbManager()->objectsWithName(Options::EntityName)->size(), 1u);
    EXPECT_EQ(manager.dbManager()->objectsWithName(Quote::EntityName)->size(), quotesBefore);
    EXPECT_EQ(storedOptions(uuid)->name(), "Anna B");
    EXPECT_EQ(manager.users().size(), 1u);
}

TEST_F(OptionsManagerTest, UsersAreScannedFromUuidFoldersThatHoldAnOptionsStore)
{
    auto bob = login("Bob");
    auto alice = login("alice", "secret");
    auto nameless = Foundation::Digest::uuidString();
    ASSERT_TRUE(OptionsManager::manager().createProfileWithUserUUID(nameless, "", "", "", 1, "", 70, 170, 1));
    // A profile without a name is listed as "User" but keeps no name.
    auto record = OptionsManager::manager().profile();
    // The profile was created with empty texts. Setting both fields to no value makes the scan
    // deal with a missing name, not just an empty one.
    record->setName(std::nullopt);
    record->setEmail(std::nullopt);
    OptionsManager::manager().saveProfile();

    // Not users: a folder that is no UUID (even with a store), a UUID folder without store, a file.
    auto library = Foundation::Paths::library();
    FileSystem::createDirectories(library + "/Sharing");
    // Bob's real store is copied, so the folder's name is the only reason left to skip it.
    ASSERT_TRUE(FileSystem::copyFile(library + "/" + bob + "/Options.sqlite", library + "/Sharing/Options.sqlite"));
    auto empty = Foundation::Digest::uuidString();
    FileSystem::createDirectories(library + "/" + empty);
    FileSystem::writeFileAtomically(library + "/" + Foundation::Digest::uuidString(), std::string_view("x"));

    auto& manager = OptionsManager::manager();
    // The folders were changed behind the manager's back, so the list has to be read again.
    manager.reloadUsers();
    auto const& users = manager.users();
    // Three users remain, sorted by byte value with capitals before small letters: "Bob", "User",
    // "alice". The substitute name "User" takes part in the sorting like a real one.
    ASSERT_EQ(users.size(), 3u);
    EXPECT_EQ(users[0].get("name").asString(), "Bob");
    EXPECT_EQ(users[1].get("name").asString(), "User");
    EXPECT_EQ(users[2].get("name").asString(), "alice");
    EXPECT_EQ(users[0].get("uuid").asString(), bob);
    EXPECT_EQ(users[0].get("email").asString(), "anna@example.org");
    // A missing value leaves its key out altogether; callers test with contains() and do not get
    // an empty text.
    EXPECT_FALSE(users[0].contains("password"));
    EXPECT_FALSE(users[1].contains("email"));
    EXPECT_EQ(users[2].get("uuid").asString(), alice);
    // The list only learns that the profile is protected.
    ASSERT_TRUE(users[2].contains("password"));
    EXPECT_FALSE(users[2].get("password").asString().empty());
    EXPECT_EQ(users[2].get("password").asString().find("secret"), std::string::npos);
    EXPECT_EQ(users[2].get("password").asString().find("argon2"), std::string::npos);
    // Scanning created no store anywhere.
    EXPECT_TRUE(FileSystem::list(library + "/" + empty).empty());
}

TEST_F(OptionsManagerTest, PasswordsAreKeptAsSaltedHashesAndChecked)
{
    auto uuid = login("Anna", "correct horse");
    auto stored = storedOptions(uuid)->password();
    ASSERT_TRUE(stored);
    // The prefix names the hash scheme within the stored text itself, so a hash can be told from a
    // password kept in clear.
    EXPECT_EQ(stored->rfind("$argon2id$", 0), 0u);
    EXPECT_EQ(stored->find("correct horse"), std::string::npos);
    auto& manager = OptionsManager::manager();
    EXPECT_TRUE(manager.checkPasswordForUserUUID(uuid, "correct horse"));
    // One letter short must fail, and so must the empty text, which opens only profiles without a
    // password.
    EXPECT_FALSE(manager.checkPasswordForUserUUID(uuid, "correct hors"));
    EXPECT_FALSE(manager.checkPasswordForUserUUID(uuid, ""));
    // Same password, new salt: two hashes differ.
    EXPECT_NE(OptionsManager::passwordHash("x"), OptionsManager::passwordHash("x"));
    // Text that is not a usable hash never matches. This includes clear text equal to the
    // password: "plain" against "plain" is refused, so there is no fallback to a direct
    // comparison.
    EXPECT_FALSE(OptionsManager::verifyPassword("pbkdf2-sha256$0$AAAA$AAAA", "x"));
    EXPECT_FALSE(OptionsManager::verifyPassword("plain", "plain"));

    // An unprotected profile accepts only the empty text.
    auto open = login("Open");
    // The login did not update OptionsManager, so the reference taken earlier in the test is still
    // good.
    EXPECT_TRUE(manager.checkPasswordForUserUUID(open, ""));
    EXPECT_FALSE(manager.checkPasswordForUserUUID(open, "x"));
}

TEST_F(OptionsManagerTest, ClearPasswordOfAnOlderStoreIsConvertedOnFirstLoad)
{
    auto uuid = login("Anna");
    {
        // The clear password is written through the separate reader, because the manager's own
        // ways of setting one would store a hash.
        auto old = storedOptions(uuid);
        old->setPassword(std::string("1234"));
        ASSERT_TRUE(reader->saveAll());
        // The reader is closed before the manager opens the store again, so the two do not hold
        // the file at the same time.
        reader.reset();
    }
    // The running instance still has the profile as it was before the change; dropping it forces a
    // new read from the file.
    OptionsManager::update();
    auto& manager = OptionsManager::manager();
    manager.reloadUsers();
    // Nobody has logged in again at this point: starting the manager and scanning the users is
    // enough to turn the clear text into a hash.
    auto stored = storedOptions(uuid)->password();
    ASSERT_TRUE(stored);
    EXPECT_TRUE(OptionsManager::isPasswordHash(*stored));
    // The conversion keeps the password usable: the user still types the same "1234".
    EXPECT_TRUE(manager.checkPasswordForUserUUID(uuid, "1234"));
}

TEST_F(OptionsManagerTest, IdentifiersThatAreNoUuidNeverBecomeFolders)
{
    auto& manager = OptionsManager::manager();
    // Each text is tried both for creating and for loading, since both take an identifier that
    // names a folder.
    for (std::string bad : { "../escape", "", "not-a-uuid", "a/b" }) {
        EXPECT_FALSE(manager.createProfileWithUserUUID(bad, "x", "", "", 1, "", 70, 170, 1)) << bad;
        EXPECT_FALSE(manager.loadUserProfileWithUUID(bad)) << bad;
    }
    // Used as a folder name, "../escape" would climb out of the library folder, so the test looks
    // one level up as well.
    EXPECT_FALSE(FileSystem::exists(Foundation::Paths::home() + "/escape"));
    EXPECT_FALSE(manager.currentUserUUID());
}

TEST_F(OptionsManagerTest, SwitchingAndDeletingUsers)
{
    auto first = login("First");
    // The setting belongs to the first user only: the second one starts with 0, and the 3 is back
    // after switching.
    OptionsManager::manager().setTimerPeriod(3);
    auto second = login("Second");
    EXPECT_EQ(OptionsManager::manager().timerPeriod(), 0);
    switchTo(first);
    EXPECT_EQ(OptionsManager::manager().timerPeriod(), 3);
    // Each step of the period stands for ten seconds, so 3 gives 30.
    EXPECT_EQ(OptionsManager::manager().timerPeriodInSeconds(), 30);

    // Deleting also ends the manager's instance, so the lines below ask for manager() each time
    // and keep no reference across the call.
    OptionsManager::manager().deleteCurrentProfile();
    EXPECT_FALSE(FileSystem::exists(Foundation::Paths::library() + "/" + first));
    EXPECT_TRUE(FileSystem::exists(Foundation::Paths::library() + "/" + second));
    // The instance was ended: the next one starts without user and sees one user left.
    EXPECT_FALSE(OptionsManager::manager().currentUserUUID());
    ASSERT_EQ(OptionsManager::manager().users().size(), 1u);
    EXPECT_EQ(OptionsManager::manager().users()[0].get("uuid").asString(), second);
    // Without a current user nothing is deleted.
    OptionsManager::manager().deleteCurrentProfile();
    EXPECT_TRUE(FileSystem::exists(Foundation::Paths::library() + "/" + second));
}

TEST_F(OptionsManagerTest, EverySetterSavesAtOnce)
{
    // One row per setting: a name for the failure message, the call that changes it and a check on
    // the stored record.
    struct Case {
        char const* name;
        std::function<void(OptionsManager&)> set;
        std::function<bool(Options const&)> stored;
    };
    // The values differ from the defaults of a new profile where those are known, such as tap
    // sounds and teacher voice going from true to false; otherwise a setter that saves nothing
    // could pass. Some setters write a field with another name: setAsanaNameLanguage fills
    // teacherVoiceType and setTimerPeriod fills timerPeriodType.
    std::vector<Case> cases = {
        { "liveSupportEmail", [](auto& m) { m.setLiveSupportEmail("help@example.org"); }, [](auto const& o) { return o.supportEmail() == "help@example.org"; } },
        { "measuringSystem", [](auto& m) { m.setMeasuringSystem(0); }, [](auto const& o) { return o.measurementSystem() == 0; } },
        { "asanaNameLanguage", [](auto& m) { m.setAsanaNameLanguage(2); }, [](auto const& o) { return o.teacherVoiceType() == 2; } },
        { "timerPeriod", [](auto& m) { m.setTimerPeriod(5); }, [](auto const& o) { return o.timerPeriodType() == 5; } },
        { "tapSounds", [](auto& m) { m.setTapSounds(false); }, [](auto const& o) { return o.tapSounds() == false; } },
        { "playVideoAtStart", [](auto& m) { m.setPlayVideoAtStart(true); }, [](auto const& o) { return o.playVideoAtStart() == true; } },
        { "facebookSharing", [](auto& m) { m.setFacebookSharing(true); }, [](auto const& o) { return o.facebookSharing() == true; } },
        { "facebookSharingProgramStart", [](auto& m) { m.setFacebookSharingProgramStart(true); }, [](auto const& o) { return o.facebookSharingProgramStart() == true; } },
        { "facebookSharingProgramFinish", [](auto& m) { m.setFacebookSharingProgramFinish(true); }, [](auto const& o) { return o.facebookSharingProgramFinish() == true; } },
        { "facebookSharingProgramCreate", [](auto& m) { m.setFacebookSharingProgramCreate(true); }, [](auto const& o) { return o.facebookSharingProgramCreate() == true; } },
        { "facebookSharingAsanaCreate", [](auto& m) { m.setFacebookSharingAsanaCreate(true); }, [](auto const& o) { return o.facebookSharingAsanaCreate() == true; } },
        { "teacherVoice", [](auto& m) { m.setTeacherVoice(false); }, [](auto const& o) { return o.teacherVoice() == false; } },
        { "sanskritVoice", [](auto& m) { m.setSanskritVoice(true); }, [](auto const& o) { return o.sanskritVoice() == true; } },
        { "calendarAlreadyOpened", [](auto& m) { m.setCalendarAlreadyOpened(true); }, [](auto const& o) { return o.calendarAlreadyOpened() == true; } },
        { "age", [](auto& m) { m.setAge("44"); }, [](auto const& o) { return o.age() == "44"; } },
        { "weight", [](auto& m) { m.setWeight("81.5"); }, [](auto const& o) { return o.weight() == "81.5"; } },
        { "calendarStatistic", [](auto& m) { m.setCalendarStatistic(false); }, [](auto const& o) { return o.calendarStatistic() == false; } },
        { "preloadContent", [](auto& m) { m.setPreloadContent(false); }, [](auto const& o) { return o.preloadContent() == false; } },
    };
    auto uuid = login();
    for (auto const& c : cases) {
        // No saveProfile call follows, so the value can reach the file only if the setter saves by
        // itself.
        c.set(OptionsManager::manager());
        auto stored = storedOptions(uuid);
        ASSERT_TRUE(stored) << c.name;
        EXPECT_TRUE(c.stored(*stored)) << c.name;
        // Closed before the next setter writes, so that each round reads the file with a new
        // reader.
        reader.reset();
    }
    // These two answer YES whatever is stored.
    EXPECT_TRUE(OptionsManager::manager().calendarStatistic());
    EXPECT_TRUE(OptionsManager::manager().preloadContent());
}

TEST_F(OptionsManagerTest, DerivedSettings)
{
    login();
    auto& manager = OptionsManager::manager();
    // Types 0 to 6 give ten seconds per step, as in 1 to 10 and 6 to 60. A type beyond that range,
    // such as 7, and a missing one both give 0.
    for (auto [type, seconds] : std::vector<std::pair<std::optional<int64_t>, int>> { { 0, 0 }, { 1, 10 }, { 3, 30 }, { 6, 60 }, { 7, 0 }, { std::nullopt, 0 } }) {
        // Set on the profile in memory without saving, because the derived values are computed
        // from that object.
        manager.profile()->setTimerPeriodType(type);
        EXPECT_EQ(manager.timerPeriodInSeconds(), seconds);
    }
    auto profile = manager.profile();
    profile->setRelaxPoseEnabled(true);
    // The switch alone is not enough: with no duration, or a duration of 0, the pose stays off,
    // and only a positive value such as 120 turns it on.
    EXPECT_FALSE(manager.relaxPoseIsEnabled());
    profile->setRelaxPoseDuration(0);
    EXPECT_FALSE(manager.relaxPoseIsEnabled());
    profile->setRelaxPoseDuration(120);
    EXPECT_TRUE(manager.relaxPoseIsEnabled());
    // A track counts as available only if its identifier is set and found in the bundle's list,
    // which has "2" but not "99".
    EXPECT_FALSE(manager.relaxTrackIsAvailable());
    profile->setRelaxTrackIdentifier(std::string("2"));
    EXPECT_TRUE(manager.relaxTrackIsAvailable());
    profile->setRelaxTrackIdentifier(std::string("99"));
    EXPECT_FALSE(manager.relaxTrackIsAvailable());
}

// A bundle of our own for the quote and relax-track lists.
class OptionsListsTest : public OptionsManagerTest {
protected:
    void SetUp() override
    {
        // The base points the paths at the real bundle, so the replacement has to come after it.
        // The new bundle is an empty folder until a test writes a list into it.
        OptionsManagerTest::SetUp();
        Foundation::Paths::setBundle(bundle.path());
    }
    TemporaryFolder bundle;
};

TEST_F(OptionsListsTest, QuoteOfTheDayDependsOnTheLocalCalendarDay)
{
    Foundation::Array quotes;
    // Each text carries its own index, so a failed check shows at once which quote was picked.
    for (int i = 0; i < 100; ++i)
        quotes.push_back(Foundation::Dictionary { { "text", "Quote " + std::to_string(i) }, { "author", "A" } });
    ASSERT_TRUE(Foundation::Plist::writeFile(bundle.path() + "/quotes.plist", quotes));
    char const* oldTZ = std::getenv("TZ");
    // The value is copied before the loop overwrites the variable. Afterwards oldTZ only tells
    // whether there was a value and is not read through again.
    std::string saved = oldTZ ? oldTZ : "";
    // The zones lie far apart so that the local day and the UTC day disagree: midnight on 28 May
    // in Auckland is still the 27th in UTC, and 23:59 in Los Angeles is already the 29th.
    for (char const* zone : { "Pacific/Auckland", "America/Los_Angeles", "UTC" }) {
        setenv("TZ", zone, 1);
        tzset();
        OptionsManager::update();
        auto& manager = OptionsManager::manager();
        Foundation::Calendar local;
        for (auto [hour, minute] : std::vector<std::pair<int, int>> { { 0, 0 }, { 12, 30 }, { 23, 59 } }) {
            auto quote = manager.quoteWithDate(local.date(2012, 5, 28, hour, minute));
            ASSERT_TRUE(quote) << zone;
            // 28 May 2012 is day 15488 counted from 1 January 1970, and 15488 modulo 100 quotes is
            // 88.
            EXPECT_EQ(quote->text(), "Quote 88") << zone << " " << hour;
        }
        // One minute after the last time in the loop the local day changes, and with it the quote.
        EXPECT_EQ(manager.quoteWithDate(local.date(2012, 5, 29, 0, 0))->text(), "Quote 89") << zone;
    }
    if (oldTZ)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST_F(OptionsListsTest, MissingListsGiveNothing)
{
    // The bundle folder is still empty here, so both list files are absent; the answers are a null
    // quote and empty lists.
    auto& manager = OptionsManager::manager();
    EXPECT_FALSE(manager.quoteWithDate(Foundation::Date { 1.3e9 }));
    EXPECT_TRUE(manager.relaxTracks().empty());
    EXPECT_TRUE(OptionsManager::getCalendarQuotes().empty());
}

TEST_F(OptionsListsTest, RelaxTracksKeepThePlistOrderAndARepeatedIdentifierItsLastEntry)
{
    Foundation::Array tracks;
    // The entries are chosen to expose sorting and loose comparison: "10" follows "2", "b" and "B"
    // differ only in case, and "2" appears twice with different flags.
    for (auto [identifier, fixed] : std::vector<std::pair<char const*, bool>> { { "2", false }, { "10", false }, { "b", true }, { "B", false }, { "2", true } })
        tracks.push_back(Foundation::Dictionary { { "identifier", identifier }, { "is_fixed_length", fixed } });
    ASSERT_TRUE(Foundation::Plist::writeFile(bundle.path() + "/relax_tracks.plist", tracks));
    auto list = OptionsManager::manager().relaxTracks();
    std::vector<std::string> identifiers;
    for (auto const& track : list)
        identifiers.push_back(track.identifier());
    // Five entries give four tracks. The repeated "2" keeps its first place in the order but takes
    // the flag of its last entry, which is why list[0] has a fixed length.
    EXPECT_EQ(identifiers, (std::vector<std::string> { "2", "10", "b", "B" }));
    EXPECT_TRUE(OptionsManager::manager().relaxTrackWithIdentifier("2")->isFixedLength()) << "the later entry replaces the earlier";
    EXPECT_TRUE(list[0].isFixedLength());
    // An identifier that is not in the list gives an empty result, so callers have to test it
    // before use.
    EXPECT_FALSE(OptionsManager::manager().relaxTrackWithIdentifier("3"));
}

// A plain test without the fixture: the function is static and needs no user, home or bundle, only
// a known time zone, which the test sets itself.
TEST(OptionsManagerFormats, DateAsString)
{
    setenv("TZ", "UTC", 1);
    tzset();
    // The calendar is made after the zone is set. Day and month are padded to two digits and the
    // day comes first, so 8 May becomes "08.05".
    EXPECT_EQ(OptionsManager::dateAsStringForDate(Foundation::Calendar().date(2012, 5, 8)), "08.05.2012");
    unsetenv("TZ");
    tzset();
}

}
