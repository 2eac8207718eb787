// Every change the managers store, against a real store file that refuses writes: the change is
// reported as failed, logged, nothing is posted, and what the managers hand out afterwards is what
// the file holds, before and after they are made again.
#include "ManagersFixture.h"

#include <Asana.h>
#include <Options.h>
#include <Playlist.h>
#include <Pose.h>
#include <Program.h>
#include <ProgramLog.h>
#include <managers/AsanaInfo.h>
#include <support/RefusingStore.h>

#include <functional>
#include <sstream>

using namespace ManagersTest;

namespace {

// A table of changes is run one after another, each with its own login and its own program, log
// and own asana made beforehand. snapshot() writes what the managers show as one text, so
// comparing two texts covers all three stores at once, in memory and again after the user is
// switched. The table's functions capture the shared program and ownAsana by reference, and the
// loop refills both, so the setup has to run before a change is called. Each change is called
// twice, first refused and then accepted.
class RefusedSaveTest : public ManagersTestBase {
protected:
    // What the user's three stores hold, as the managers show it.
    static std::string snapshot()
    {
        std::ostringstream out;
        auto& programs = ProgramsManager::manager();
        for (auto const& program : programs.myPrograms()) {
            // A missing value is written as "?" or "-" instead of being left out, so a value that
            // gets lost changes the text.
            out << "program " << program->name().value_or("?") << " readonly=" << program->isReadonly().value_or(false)
                << " rewarded=" << program->facebookRewarded().value_or(false)
                << " music=" << (program->playlist() ? program->playlist()->title().value_or("?") : "-") << " steps=";
            // Steps go out in their sorted order with their durations, so a swapped step or a
            // changed time shows as well.
            for (auto const& pose : programs.sortedPosesForProgram(program))
                out << pose->asanaIdentifier().value_or("?") << ":" << pose->duration().value_or(0) << ",";
            out << "\n";
        }
        // The range takes in both the log made in the setup (1.6e9) and the one a case tries to
        // add (1.7e9), which would raise this count from 1 to 2.
        out << "logs " << programs.programLogsFromDate(Foundation::Date { 0 }, Foundation::Date { 4e9 }).size() << "\n";
        for (auto const& playlist : programs.userPlaylists().value_or(std::vector<std::shared_ptr<Playlist>> {}))
            out << "playlist " << playlist->title().value_or("?") << "\n";
        out << "built-in playlists " << programs.internalPlaylists().size() << "\n";
        for (auto const& asana : AsanasManager::manager().asanas()) {
            if (asana->isOwnAsana())
                out << "own asana " << asana->name().value_or("?") << "\n";
        }
        auto profile = OptionsManager::manager().profile();
        out << "profile " << (profile ? profile->name().value_or("?") : "-") << " units=" << OptionsManager::manager().measuringSystem()
            << "\n";
        return out.str();
    }

    // Gives at most count steps: fewer when the level has fewer asanas, none when it has no list.
    static std::vector<EditItem> steps(size_t count, int64_t seconds)
    {
        std::vector<EditItem> items;
        auto asanas = AsanasManager::manager().asanasWithLevel(5, 0).value_or(AsanasManager::AsanaList {});
        for (size_t i = 0; i < count && i < asanas.size(); ++i) {
            EditItem item;
            item.setAsana(asanas[i]);
            item.setDuration(seconds);
            items.push_back(item);
        }
        return items;
    }
};

TEST_F(RefusedSaveTest, EveryStoredChangeFailsWholeAndSaysSo)
{
    struct Case {
        char const* name;
        char const* store;
        std::function<bool()> change;
    };
    std::shared_ptr<Program> program;
    std::shared_ptr<Asana> ownAsana;
    // The manager is looked up on every call instead of being kept as a reference, because the
    // user is switched between the two calls of a change.
    auto manager = [] () -> ProgramsManager& { return ProgramsManager::manager(); };
    std::vector<Case> const cases {
        { "a program's name and steps", "Programs.sqlite", [&] { return manager().updateMyProgram(program, "Renamed", steps(1, 99)); } },
        { "a new program", "Programs.sqlite", [&] { return manager().addMyProgramWithName("New", steps(2, 30), std::nullopt) != nullptr; } },
        { "a ready-made copy", "Programs.sqlite",
            [&] { return manager().addMyProgramWithQuickReceiptProgram(manager().quickReceiptPrograms().at(0)); } },
        { "the removal of a program", "Programs.sqlite", [&] { return manager().removeMyProgram(program); } },
        { "a program's music", "Programs.sqlite", [&] { return manager().updateMyProgram(program, manager().internalPlaylists().at(0)); } },
        { "a reward mark", "Programs.sqlite", [&] { return manager().updateMyProgram(program, true); } },
        { "a practice log", "Programs.sqlite", [&] { return manager().logProgram(program, 60, Foundation::Date { 1.7e9 }); } },
        { "the removal of a log", "Programs.sqlite",
            [&] { return manager().removeProgramLog(manager().programLogsFromDate(Foundation::Date { 0 }, Foundation::Date { 4e9 }).at(0)); } },
        { "a playlist", "Programs.sqlite", [&] { return manager().addPlaylistWithName("Mine", Media::MediaItemCollection {}) != nullptr; } },
        { "a bonus track", "Programs.sqlite", [&] { return manager().addUserTrackWithName("Bonus", "bonus.mp3", false); } },
        { "the removal of an own asana", "AsanasBase.sqlite", [&] { return AsanasManager::manager().removeOwnAsana(ownAsana); } },
        { "an option", "Options.sqlite",
            [&] {
                // The setter's outcome is judged by reading the value back. This works only while
                // the stored value is not 0 beforehand, or the refused call would look like a
                // success.
                OptionsManager::manager().setMeasuringSystem(0);
                return OptionsManager::manager().measuringSystem() == 0;
            } },
        { "the profile", "Options.sqlite",
            [&] {
                return OptionsManager::manager().updateProfile(OptionsManager::manager().profile(), "Renamed", "anna@example.org",
                    OptionsManager::PasswordChange::Keep, "", 1, "31", 61, 171, 1);
            } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto user = login();
        program = manager().addMyProgramWithName("Morning", steps(2, 40), std::nullopt);
        ASSERT_TRUE(program);
        ASSERT_TRUE(manager().logProgram(program, 30, Foundation::Date { 1.6e9 }));
        AsanaInfo info;
        info.name = "Mine";
        info.sanskritName = "Mama";
        // The photo gives the asana a file on disk, whose survival is checked after the refused
        // change.
        info.photo = photo();
        ownAsana = AsanasManager::manager().addOwnAsanaWithAsanaInfo(info);
        ASSERT_TRUE(ownAsana);
        auto ownPhoto = ownAsana->photoPath().value_or("");
        auto ownIdentifier = ownAsana->identifier();
        // Taken once the setup is stored and before writes are refused, so it is the state that
        // every later comparison must find again.
        auto before = snapshot();
        // Only the store that the case names refuses.
        auto store = Foundation::Paths::join(OptionsManager::manager().currentUserDirectory(), c.store);
        ASSERT_TRUE(TestSupport::refuseWrites(store));
        int posted = 0;
        auto observer = Foundation::NotificationCenter::defaultCenter().addObserver(MyProgramAddedNotification,
            [&](Foundation::Notification const&) { ++posted; });
        // Emptied right before the change, so the last line found below was logged by it.
        logLines.clear();

        EXPECT_FALSE(c.change());
        EXPECT_EQ(posted, 0);
        // An assertion that ends the test, because back() on an empty list is undefined.
        ASSERT_FALSE(logLines.empty());
        EXPECT_NE(logLines.back().find("error: cannot save"), std::string::npos) << logLines.back();
        EXPECT_EQ(snapshot(), before) << "in memory";
        EXPECT_TRUE(Foundation::FileSystem::exists(ownPhoto)) << "an own asana keeps its files";
        // The store still refuses writes here, so loading the user again has to work by reading
        // alone.
        OptionsManager::update();
        switchTo(user);
        EXPECT_EQ(snapshot(), before) << "on disk";

        // Once the store takes writes again, the same change goes through.
        ASSERT_TRUE(TestSupport::allowWrites(store));
        // The objects held so far came from before the switch. The program and the asana are
        // fetched again, and the table's functions see the new ones through their captured
        // references.
        switchTo(user);
        program = manager().myPrograms().at(0);
        ownAsana = AsanasManager::manager().asanaWithIdentifier(ownIdentifier);
        EXPECT_TRUE(c.change());
    }
}

}
