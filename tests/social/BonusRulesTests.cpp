/*
 * Tests the rules by which invitations and a page like earn a bonus program and a bonus track.
 * TestRewards feeds ZelvoRewards the balance and like answers it would otherwise get from the
 * network; the tests then call its update methods and count what landed in the user's store
 * through ProgramsManager. The program needs ten invitations, the track needs the like, and
 * repeated calls must not add a second copy. An import may still run after updateBonusPrograms
 * returns, so the counts are read after finishImports. Settings and the URL opener are shared by
 * the process, so changes to them are undone or cleared.
 */
#include "ShareFixture.h"

#include <Playlist.h>
#include <ProgramsManager.h>
#include <RatePrompt.h>
#include <Track.h>
#include <social/ZelvoRewards.h>

#include <ContentModels.h>
#include <data/HXDataBaseManager.h>
#include <foundation/Formatter.h>
#include <foundation/Settings.h>
#include <net/URLOpener.h>
#include <support/OpenerThatCannotStart.h>
#include <support/PrivateDesktop.h>

#include <filesystem>

namespace {

using namespace ShareTest;
using Foundation::Settings;

constexpr char PageId[] = "424242";

// Rules with a bonus program file of the test's own and the count of invitations set directly.
struct TestRewards : ZelvoRewards {
    std::string programPath;
    std::string bonusProgramPath() const override { return programPath; }
    void setInvites(int count)
    {
        // The count goes in through the parser for the balance answer, under the current user's
        // id. For 10 the entry reads amount 10, currency invts, and facebookInvites then returns
        // 10.
        parseBalance(R"({"rewards":[{"user-id":")" + userId() + R"(","balance":[{"amount":)" + std::to_string(count)
            + R"(,"currency":"invts"}]}]})");
    }
    void setLiked(bool liked)
    {
        // Mimics the answer to the likes request: a data list with one page. The id "1" is some
        // other page, so passing false replaces an earlier like.
        likesDidLoad(Foundation::Dictionary { { "data",
            Foundation::Array { Foundation::Dictionary { { "id", liked ? PageId : "1" } } } } });
    }
};

struct FakeRatePrompt : RatePrompt {
    bool rated { false };
    int opened { 0 };
    bool isAppRated() const override { return rated; }
    void rateTheApp() override { ++opened; }
};

class BonusRulesTest : public ShareTestBase {
protected:
    void SetUp() override
    {
        ShareTestBase::SetUp();
        Settings::setOverride("FacebookPageID", PageId);
        // A non-empty address lets the rules count themselves online, which the run prompt depends
        // on, while the loopback host keeps requests on this machine.
        Settings::setOverride("RewardsServiceBaseURL", "http://127.0.0.1:9");
    }
    void TearDown() override
    {
        Settings::removeOverride("FacebookPageID");
        Settings::removeOverride("RewardsServiceBaseURL");
        ShareTestBase::TearDown();
    }
    static size_t rewardedPrograms()
    {
        size_t count = 0;
        for (auto const& program : ProgramsManager::manager().myPrograms())
            count += program->facebookRewarded().value_or(false) ? 1 : 0;
        return count;
    }
    static bool isBonus(Track const& track) { return track.fileName() == std::optional<std::string>(ZelvoRewards::BonusTrackFile); }
    // Every copy of the bonus track in the current user's store (the built-in list shows one per title).
    static size_t bonusTracks()
    {
        // With no store open the answer is 0 too, so an expected 0 says something only after a
        // login.
        auto* store = ProgramsManager::manager().dbManager();
        if (!store)
            return 0;
        size_t count = 0;
        for (auto const& track : Store::objectsOfClass<Track>(store->objectsWithName(Track::EntityName).value_or(Store::ObjectList {})))
            count += isBonus(*track) ? 1 : 0;
        return count;
    }
    static std::vector<std::string> bonusPlaylistTitles()
    {
        // A title is repeated for each bonus track its playlist holds, so comparing with a
        // one-element list also rules out duplicates.
        std::vector<std::string> titles;
        for (auto const& playlist : ProgramsManager::manager().internalPlaylists())
            for (auto const& track : playlist->tracks())
                if (isBonus(*track))
                    titles.push_back(playlist->title().value_or("?"));
        return titles;
    }
};

TEST_F(BonusRulesTest, InvitationsLikesAndTheRunPrompt)
{
    struct Case {
        int invites;
        bool liked;
        bool enough;
        bool available;
    };
    TestRewards rewards;
    // The four rows straddle the limit of ten and combine it with the like. At 10 without the like
    // the invitations are enough but the track is still to be earned, so bonuses stay available;
    // with 10 and the like nothing is left.
    for (auto const& test : std::vector<Case> { { 9, false, false, true }, { 9, true, false, true },
             { 10, false, true, true }, { 10, true, true, false } }) {
        rewards.setInvites(test.invites);
        rewards.setLiked(test.liked);
        std::string name = std::to_string(test.invites) + (test.liked ? " liked" : " not liked");
        EXPECT_EQ(rewards.facebookInvites(), test.invites) << name;
        EXPECT_EQ(rewards.pageLiked(), test.liked) << name;
        EXPECT_EQ(rewards.facebookInvitesEnough(), test.enough) << name;
        EXPECT_EQ(rewards.bonusesAvailable(), test.available) << name;
        // Runs 4 and 7 offer the screen while a bonus can be earned; run 5 never does.
        for (int run : { 4, 5, 7 }) {
            rewards.setGetBonusScheduled(false);
            rewards.processRun(run);
            EXPECT_EQ(rewards.getBonusScheduled(), run != 5 && test.available) << name << " run " << run;
        }
    }
    // Offline the prompt is never scheduled.
    Settings::setOverride("RewardsServiceBaseURL", "");
    // With no invitations a bonus is still open and run 4 would offer it, so the empty address
    // alone must hold the prompt back.
    rewards.setInvites(0);
    rewards.setGetBonusScheduled(false);
    rewards.processRun(4);
    EXPECT_FALSE(rewards.getBonusScheduled());

    // A like answer that is not a dictionary changes nothing; sign-out forgets the like.
    rewards.setLiked(true);
    rewards.likesDidLoad(Foundation::Value("nonsense"));
    EXPECT_TRUE(rewards.pageLiked());
    rewards.socialSignout();
    EXPECT_FALSE(rewards.pageLiked());

    auto prompt = std::make_shared<FakeRatePrompt>();
    // The prompt is marked rated after rateApp, so appRated has to take its answer from the prompt
    // at the time of the call.
    rewards.setRatePrompt(prompt);
    rewards.rateApp();
    prompt->rated = true;
    EXPECT_EQ(prompt->opened, 1);
    EXPECT_TRUE(rewards.appRated());
}

TEST_F(BonusRulesTest, TheLikeOpensTheWebPageWhenNoProgramTakesThePageLink)
{
    Settings::setOverride("FacebookPageURL", "https://social.example/zelvo");
    TestRewards rewards;
    rewards.aboutMeDidLoad(Foundation::Dictionary { { "id", "777" } });
    struct Case {
        char const* what;
        bool handler;
        char const* opened;
    };
    for (auto const& c : { Case { "no program for \"fb\" links", false, "https://social.example/zelvo" },
             Case { "the social network's program", true, "fb://page/424242" } }) {
        SCOPED_TRACE(c.what);
        TestSupport::PrivateDesktop desktop;
        if (c.handler)
            desktop.installEntry("social.desktop", "[Desktop Entry]\nType=Application\nExec=social %u\nMimeType=x-scheme-handler/fb;\n");
        Net::URLOpener::shared().clearOpenedURLs();
        rewards.likePage();
        EXPECT_EQ(Net::URLOpener::shared().openedURLs(), std::vector<std::string> { c.opened });
    }
    // With no program to open even the web page, the user is told so and shown its address.
    {
        TestSupport::OpenerThatCannotStart missing;
        rewards.likePage();
        auto alerts = UI::Application::shared().visibleAlerts();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0]->title(), englishText("LinkNotOpenedAlert"));
        EXPECT_EQ(alerts[0]->message(), Foundation::Formatter::format(englishText("LinkNotOpenedAlertMessage"), "https://social.example/zelvo"));
        alerts[0]->dismissWithClickedButtonIndex(alerts[0]->cancelButtonIndex(), false);
    }
    Net::URLOpener::shared().clearOpenedURLs();
    Settings::removeOverride("FacebookPageURL");
}

TEST_F(BonusRulesTest, BonusProgramAndTrackAreGrantedOnce)
{
    login("Anna");
    auto shared = program("Bonus flow", { { catalogueAsana() } });
    ASSERT_TRUE(shared);
    TestRewards rewards;
    // The program is made and archived to get a valid bonus file, then removed from the list. The
    // archive has to be written before the removal, and the import must bring the program back
    // from it marked as rewarded.
    rewards.programPath = ShareManager::archiveForProgram(shared);
    ASSERT_FALSE(rewards.programPath.empty());
    ProgramsManager::manager().removeMyProgram(shared);

    rewards.setInvites(9);
    rewards.updateBonusPrograms();
    finishImports();
    EXPECT_EQ(rewardedPrograms(), 0u);
    rewards.setInvites(10);
    rewards.updateBonusPrograms();
    // Asked again while the first import runs, and after it ended: granted once.
    rewards.updateBonusPrograms();
    finishImports();
    rewards.updateBonusPrograms();
    finishImports();
    EXPECT_EQ(rewardedPrograms(), 1u);
    EXPECT_TRUE(alerts().empty());
    // Deleted, it comes back on the next listing.
    for (auto const& program : ProgramsManager::manager().myPrograms())
        if (program->facebookRewarded().value_or(false))
            ProgramsManager::manager().removeMyProgram(program);
    rewards.updateBonusPrograms();
    finishImports();
    EXPECT_EQ(rewardedPrograms(), 1u);
}

TEST_F(BonusRulesTest, TheBonusTrackIsAddedOnceAfterALike)
{
    // A catalogue of one playlist that is not the bonus; everything else from the real bundle.
    ManagersTest::TemporaryFolder bundle;
    // The real bundle is linked entry by entry except for its catalogue, so the file written below
    // under that name is a new one and the real catalogue is left alone.
    for (auto const& entry : std::filesystem::directory_iterator(ManagersTest::realBundle()))
        if (entry.path().filename() != "QRPrograms.sqlite")
            std::filesystem::create_symlink(entry.path(), std::filesystem::path(bundle.path()) / entry.path().filename());
    {
        // The block ends the catalogue's life, after saving, before the bundle is switched to this
        // folder.
        ContentModels::registerModels();
        HXDataBaseManager catalogue(bundle.path() + "/QRPrograms.sqlite", ContentModels::ProgramsModelName);
        auto playlist = std::dynamic_pointer_cast<Playlist>(catalogue.insertObjectWithName(Playlist::EntityName));
        auto track = std::dynamic_pointer_cast<Track>(catalogue.insertObjectWithName(Track::EntityName));
        ASSERT_TRUE(playlist && track);
        playlist->setIdentifier(1);
        playlist->setTitle(std::string("Morning Light"));
        playlist->setIsInternal(true);
        track->setFileName(std::string("morning_light.mp3"));
        track->setPosition(0);
        playlist->addTracksObject(track);
        ASSERT_TRUE(catalogue.saveAll());
    }
    Foundation::Paths::setBundle(bundle.path());
    auto anna = login("Anna");
    TestRewards rewards;

    rewards.updateBonusTracks();
    EXPECT_EQ(bonusTracks(), 0u) << "not before the like";
    rewards.setLiked(true);
    rewards.updateBonusTracks();
    rewards.updateBonusTracks();
    EXPECT_EQ(bonusTracks(), 1u);
    EXPECT_EQ(bonusPlaylistTitles(), std::vector<std::string> { rewards.likeBonusTrackName() });
    // The next launch finds it in the user's store; withdrawing the like keeps it.
    ProgramsManager::update();
    rewards.updateBonusTracks();
    rewards.setLiked(false);
    rewards.updateBonusTracks();
    EXPECT_EQ(bonusTracks(), 1u);

    // Each user's store gets its own, once.
    login("Boris");
    rewards.setLiked(true);
    rewards.updateBonusTracks();
    rewards.updateBonusTracks();
    EXPECT_EQ(bonusTracks(), 1u);
    switchTo(anna);
    EXPECT_EQ(bonusTracks(), 1u);
}

TEST_F(BonusRulesTest, TheBuiltInPlaylistsHoldNoBonusTrack)
{
    login("Anna");
    EXPECT_EQ(bonusPlaylistTitles(), std::vector<std::string> {});
}

TEST_F(BonusRulesTest, TheBundledBonusProgramImports)
{
    login("Anna");
    TestRewards rewards;
    // The qualified call goes past the override to the base class's path; a plain call would
    // return programPath, which is still empty.
    rewards.programPath = rewards.ZelvoRewards::bonusProgramPath();
    ASSERT_FALSE(rewards.programPath.empty());
    // Above the limit rather than on it: the rule is at least ten.
    rewards.setInvites(12);
    rewards.updateBonusPrograms();
    finishImports();
    EXPECT_EQ(rewardedPrograms(), 1u);
    EXPECT_TRUE(alerts().empty());
}

}
