// The relax-pose screen: a track on the device is chosen at once, takes the track's length and plays
// once; a missing one is fetched first (success, failure keeping the choice, cancel); typed minutes;
// and the chosen pose is what the practice then plays.
#include "UsersFixture.h"

#include <support/ContentFiles.h>

#include <practice/PracticeFixture.h>

#include <Options.h>
#include <ZelvoMediaPlayer.h>
#include <download/DownloadManager.h>
#include <loading/LoadingView.h>
#include <net/Reachability.h>
#include <users/RelaxPoseOptionsController.h>
#include <ui/TestDriver.h>
#include <users/SwitchableCell.h>
#include <support/EnglishText.h>

namespace {

// Half a second of 16-bit mono silence as a whole WAV file, so the preview player can open it.
// Twenty seconds of silence: the preview it starts still plays when the test looks, however late a
// loaded machine lets the test look.
std::string silentWave()
{
    uint32_t const dataBytes = 88200 * 20;
    auto le = [](uint32_t value, int bytes) {
        std::string out;
        for (int i = 0; i < bytes; ++i)
            out += char((value >> (8 * i)) & 0xff);
        return out;
    };
    return "RIFF" + le(36 + dataBytes, 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(1, 2) + le(44100, 4) + le(88200, 4)
        + le(2, 2) + le(16, 2) + "data" + le(dataBytes, 4) + std::string(dataBytes, '\0');
}

// The screen pushed in the window the way the options list pushes it.
template<typename Fixture>
std::shared_ptr<RelaxPoseOptionsController> openRelax(Fixture& fixture, std::shared_ptr<UI::NavigationController>& navigation)
{
    auto root = std::make_shared<UI::ViewController>();
    navigation = std::make_shared<UI::NavigationController>(root);
    UI::Application::shared().setRootViewController(navigation);
    auto relax = std::make_shared<RelaxPoseOptionsController>();
    relax->setContentSizeForViewInPopover({ 320, 420 });
    navigation->pushViewController(relax, false);
    fixture.settle();
    return relax;
}

class RelaxPracticeTest : public PracticeTest::PracticeTestBase {
public:
    void settle() { advance(0.5); }

protected:
    std::shared_ptr<UI::NavigationController> relaxNavigation;
};

TEST_F(RelaxPracticeTest, ChosenTrackIsPreviewedTypedAndHeardInThePractice)
{
    auto& options = OptionsManager::manager();
    auto track = *options.relaxTrackWithIdentifier("1");
    auto trackPath = writeFile(*track.filePath(), 185.7);
    auto relax = openRelax(*this, relaxNavigation);
    ASSERT_EQ(relax->tableView()->numberOfRowsInSection(1), int(options.relaxTracks().size()) + 1);
    EXPECT_EQ(relax->selectedIndex(), 0) << "no track: the None row is checked";
    EXPECT_FALSE(cellAt(*relax->tableView(), { 1, 0 })->accessoryView()->isHidden());

    relax->tableView()->userSelectRow({ 1, 1 });
    EXPECT_EQ(relax->selectedIndex(), 1);
    EXPECT_EQ(options.profile()->relaxTrackIdentifier(), "1");
    EXPECT_EQ(options.profile()->relaxPoseDuration(), 185);
    auto& player = ZelvoMediaPlayer::player();
    ASSERT_TRUE(player.programVoicePlayer());
    EXPECT_EQ(player.programVoicePlayer()->path(), trackPath);
    EXPECT_TRUE(player.programVoicePlayer()->isPlaying());
    EXPECT_EQ(player.programVoicePlayer()->numberOfLoops(), 0) << "the preview plays once";
    auto* minutes = dynamic_cast<HXEditableValueTableViewCell*>(cellAt(*relax->tableView(), { 0, 1 }));
    ASSERT_NE(minutes, nullptr);
    EXPECT_EQ(minutes->valueTextField().text(), "3");
    EXPECT_TRUE(minutes->valueTextField().isEnabled());

    // Typed minutes: whole minutes up to a day, stored in seconds; what cannot be kept is refused as
    // the typing ends, with the range. The row then shows the stored minutes, never the refused text;
    // after the alert the text comes back into the field, focused, to be corrected, and left as it
    // was it goes.
    struct Typed {
        char const* typed;
        int64_t seconds;
        char const* alertPart; // refused
    };
    for (auto const& t : { Typed { "12", 720, nullptr }, Typed { "", 0, nullptr }, Typed { "99999999999999999999", 0, "from 0\u00A0min to 1440\u00A0min" },
             Typed { "1440", 24 * 60 * 60, nullptr }, Typed { "1441", 24 * 60 * 60, "from 0\u00A0min to 1440\u00A0min" },
             Typed { "1e3", 24 * 60 * 60, "holds \u201ce\u201d, which is not part of a number" }, Typed { "\xD9\xA5", 300, nullptr } }) {
        SCOPED_TRACE(t.typed);
        minutes->valueTextField().setText(t.typed);
        relax->didEndEditingInHXEditableValueTableViewCell(*minutes);
        EXPECT_EQ(OptionsManager::manager().profile()->relaxPoseDuration(), t.seconds);
        auto const& alerts = UI::Application::shared().visibleAlerts();
        if (t.alertPart) {
            ASSERT_FALSE(alerts.empty());
            EXPECT_NE(alerts.back()->title().find(t.alertPart), std::string::npos) << alerts.back()->title();
            auto stored = std::to_string((t.seconds + 30) / 60);
            EXPECT_EQ(minutes->valueTextField().text(), stored) << "the row claims only what is stored";
            UI::TestDriver answering;
            while (!alerts.empty())
                ASSERT_TRUE(answering.answerAlertIndex(0));
            settle();
            EXPECT_TRUE(minutes->valueTextField().isEditing()) << "the field takes the focus again";
            EXPECT_EQ(minutes->valueTextField().text(), t.typed) << "the text comes back to be corrected";
            // Left again as it was, it goes without a second alert; the stored duration shows.
            minutes->valueTextField().resignFirstResponder();
            EXPECT_TRUE(alerts.empty());
            EXPECT_EQ(minutes->valueTextField().text(), stored);
            EXPECT_EQ(OptionsManager::manager().profile()->relaxPoseDuration(), t.seconds);
        } else {
            EXPECT_TRUE(alerts.empty());
        }
    }
    // The switch; switching it off later keeps duration and track.
    auto* relaxSwitch = dynamic_cast<SwitchableCell*>(cellAt(*relax->tableView(), { 0, 0 }));
    ASSERT_NE(relaxSwitch, nullptr);
    relaxSwitch->switchControl().setOn(true);
    relaxSwitch->switchControl().sendActionsForControlEvents(UI::Control::ValueChanged);
    EXPECT_TRUE(options.profile()->relaxPoseEnabled().value_or(false));
    // A fixed-length track locks the minutes.
    writeFile(*options.relaxTrackWithIdentifier("3")->filePath(), 60);
    relax->tableView()->userSelectRow({ 1, 3 });
    minutes = dynamic_cast<HXEditableValueTableViewCell*>(cellAt(*relax->tableView(), { 0, 1 }));
    EXPECT_FALSE(minutes->valueTextField().isEnabled());
    relax->tableView()->userSelectRow({ 1, 1 });
    minutes = dynamic_cast<HXEditableValueTableViewCell*>(cellAt(*relax->tableView(), { 0, 1 }));
    EXPECT_TRUE(minutes->valueTextField().isEnabled());
    minutes->valueTextField().setText("5");
    relax->didEndEditingInHXEditableValueTableViewCell(*minutes);

    relaxNavigation->popViewControllerAnimated(false);
    EXPECT_FALSE(player.programVoicePlayer() && player.programVoicePlayer()->isPlaying()) << "leaving ends the preview";

    // The practice plays the relax pose with the chosen track after the last pose.
    options.setTeacherVoice(false);
    auto c = practice(userProgram({ { "1", 3 } }));
    EXPECT_EQ(c->posesCount(), 2);
    c->startButtonTapped();
    advance(4.0);
    EXPECT_EQ(c->currentPoseIndex(), 1);
    EXPECT_EQ(time(*c), "05:00");
    ASSERT_TRUE(player.programVoicePlayer());
    EXPECT_EQ(player.programVoicePlayer()->path(), trackPath);
    EXPECT_TRUE(player.programVoicePlayer()->isPlaying());

    // Choosing None stores no track and stops a preview.
    relax = openRelax(*this, relaxNavigation);
    EXPECT_EQ(relax->selectedIndex(), 1);
    relax->tableView()->userSelectRow({ 1, 0 });
    EXPECT_FALSE(options.profile()->relaxTrackIdentifier());
    EXPECT_FALSE(player.programVoicePlayer() && player.programVoicePlayer()->isPlaying());
    EXPECT_EQ(options.profile()->relaxPoseDuration(), 300) << "the duration stays";
}

// The first group (switch and minutes) lies a grouped table's gap below the popover's bar, as the
// group of tracks lies below its header: its top edge and rounded corners show.
class RelaxLookTest : public UsersTest::UsersTestBase {
public:
    void settle() { driver.wait(0.5); }

protected:
    void SetUp() override
    {
        UsersTestBase::SetUp();
        ASSERT_TRUE(OptionsManager::manager().loadUserProfileWithUUID(addUser("Rita")));
    }
    void TearDown() override
    {
        relaxNavigation.reset();
        UsersTestBase::TearDown();
    }

    std::shared_ptr<UI::NavigationController> relaxNavigation;
};

TEST_F(RelaxLookTest, FirstGroupHasItsGapUnderTheBar)
{
    auto relax = openRelax(*this, relaxNavigation);
    auto& table = *relax->tableView();
    UI::Application::shared().window().layoutIfNeeded();
    double gap = table.sectionHeaderHeight();
    EXPECT_GE(gap, 10);
    EXPECT_EQ(table.rectForRowAtIndexPath({ 0, 0 }).y(), gap);
    auto* first = cellAt(table, { 0, 0 });
    ASSERT_NE(first, nullptr);
    auto& window = UI::Application::shared().window();
    UI::Rect row = first->convertRect(first->bounds(), &window);
    auto& bar = relaxNavigation->navigationBar();
    UI::Rect barFrame = bar.convertRect(bar.bounds(), &window);
    EXPECT_GE(row.y() - barFrame.maxY(), gap) << "the first row starts " << row.y() - barFrame.maxY() << " points under the bar";
    EXPECT_TRUE(driver.savePNG(screenshotPath("users-relax-options-first-group.png")));
}

// Downloads of a missing track from a loopback content server, on the real clock.
class RelaxDownloadTest : public UsersTest::UsersTestBase {
public:
    void settle() { Foundation::RunLoop::main().runUntil([] { return false; }, 0.4); }

protected:
    void SetUp() override
    {
        UsersTestBase::SetUp();
        Foundation::RunLoop::resetMain();
        UI::Application::reset(UI::InterfaceOrientation::Portrait);
        Net::Reachability::shared().setStatus(Net::Reachability::ReachableViaWiFi);
        DownloadManager::update();
        Foundation::Settings::setOverride("ContentServerBaseURL", Foundation::Value(server.url("/zelvo")));
        addUser("Rita");
        track = *OptionsManager::manager().relaxTrackWithIdentifier("2");
    }
    void TearDown() override
    {
        relaxNavigation.reset();
        UI::Application::reset();
        ZelvoMediaPlayer::reset();
        DownloadManager::update();
        Foundation::Settings::removeOverride("ContentServerBaseURL");
        UsersTestBase::TearDown();
    }
    std::string served() const { return track.serverPath()->substr(server.url("").size()); }

    RelaxTrack track;
    std::shared_ptr<UI::NavigationController> relaxNavigation;
};

TEST_F(RelaxDownloadTest, MissingTrackIsFetchedOrTheChoiceKept)
{
    auto& options = OptionsManager::manager();
    options.profile()->setRelaxTrackIdentifier(std::string("1"));
    options.saveProfile();

    // Failure: the error alert, the overlay goes once it is answered, the choice stays.
    server.respond(served(), 404, "gone");
    auto relax = openRelax(*this, relaxNavigation);
    EXPECT_EQ(relax->selectedIndex(), 1);
    relax->tableView()->userSelectRow({ 1, 2 });
    EXPECT_EQ(relax->downloadingIndex(), 2);
    EXPECT_TRUE(UI::Application::shared().isIdleTimerDisabled());
    ASSERT_TRUE(waitFor([] { return !UI::Application::shared().visibleAlerts().empty(); }));
    // The server answered: the alert does not blame the connection.
    EXPECT_EQ(topAlertText(), englishText("ContentServerErrorAlertTitle"));
    dismissAlerts();
    EXPECT_EQ(relax->downloadingIndex(), 0);
    EXPECT_FALSE(UI::Application::shared().isIdleTimerDisabled());
    EXPECT_EQ(options.profile()->relaxTrackIdentifier(), "1");
    EXPECT_EQ(relax->selectedIndex(), 1);

    // Cancel: nothing is reported back and the choice stays.
    server.serveFile(served(), TestSupport::contentFile("a.mp3", std::string(4000, 'a')), { TestSupport::Reply::delayed(2) });
    relax->tableView()->userSelectRow({ 1, 2 });
    EXPECT_EQ(relax->downloadingIndex(), 2);
    relax->didTouchCancelButtonInLoadingView(*relax->loadingView());
    settle();
    EXPECT_EQ(relax->downloadingIndex(), 0);
    EXPECT_EQ(options.profile()->relaxTrackIdentifier(), "1");
    EXPECT_FALSE(Foundation::FileSystem::exists(*track.filePath()));

    // Success: the row is checked, stored and previewed.
    server.serveFile(served(), silentWave());
    relax->tableView()->userSelectRow({ 1, 2 });
    ASSERT_TRUE(waitFor([&] { return relax->downloadingIndex() == 0; }));
    EXPECT_EQ(relax->selectedIndex(), 2);
    EXPECT_EQ(options.profile()->relaxTrackIdentifier(), "2");
    EXPECT_TRUE(Foundation::FileSystem::exists(*track.filePath()));
    auto* preview = ZelvoMediaPlayer::player().programVoicePlayer();
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->path(), *track.filePath());
    EXPECT_EQ(alertCount(), 0u);
    EXPECT_TRUE(driver.savePNG(screenshotPath("users-relax-pose.png")));
}

}
