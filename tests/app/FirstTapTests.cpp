// The application's first tap while its media engine is still starting beside the window (as the
// executable starts it after the first frame): the screen tapped into shows in the same turn, and
// the tap's sound plays once the engine has started, not before and not twice.

#include <ApplicationServices.h>

#include <AsanasManager.h>
#include <OptionsManager.h>
#include <ProgramsManager.h>
#include <ZelvoAppDelegate.h>
#include <ZelvoMediaPlayer.h>
#include <asanas/AsanaBaseController.h>

#include <foundation/Bundle.h>
#include <foundation/Digest.h>
#include <foundation/FileSystem.h>
#include <foundation/NotificationCenter.h>
#include <foundation/Paths.h>
#include <foundation/RunLoop.h>
#include <foundation/Settings.h>
#include <foundation/UserDefaults.h>
#include <media/ScriptedBackend.h>
#include <screens/TapSoundPlayer.h>
#include <shell/ShellServices.h>
#include <ui/Application.h>
#include <ui/NavigationController.h>
#include <ui/TestDriver.h>

#include <support/FreshHome.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

// The executable's tap sound before anything has made the audio player.
class FirstTapMakesPlayer final : public TapSoundPlayer {
public:
    // The player is looked up at each tap rather than held as a member, so installing this object
    // in SetUp does not touch the player.
    void playTap() override { ZelvoMediaPlayer::player().playTap(); }
};

// Each test gets a whole launched application on its own home folder. The services behind it are
// process-wide, so TearDown has to put back what SetUp installed.
class FirstTapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        home = TestSupport::makeFreshHome("zelvo-first-tap");
        Foundation::Settings::setOverride("ContentServerBaseURL", "file://" + (home / "no-content").string());
        for (auto const& folder : { Foundation::Paths::documents(), Foundation::Paths::library(), Foundation::Paths::caches() })
            Foundation::FileSystem::createDirectories(folder);
        // A player left by an earlier test of this binary would have made its short sounds already.
        ZelvoMediaPlayer::reset();
        media = Media::ScriptedBackend::install();
        // Set before the test calls startInBackground(), so that the start stays pending until
        // endStart() and the test decides when the engine is ready.
        media->setStartsInBackground(true);
        installApplicationServices();
        TapSoundPlayer::install(std::make_shared<FirstTapMakesPlayer>());
        Foundation::RunLoop::resetMain(std::make_shared<Foundation::VirtualClock>());
        Foundation::NotificationCenter::defaultCenter().removeAllObservers();
        UI::Application::reset(UI::InterfaceOrientation::LandscapeLeft);
        auto uuid = Foundation::Digest::uuidString();
        ASSERT_TRUE(OptionsManager::manager().createProfileWithUserUUID(uuid, "Tap user", "", "", 1, "", 0, 0, 1));
        OptionsManager::manager().setTapSounds(true);
        OptionsManager::update();
        // This is the uuid of the profile created above, stored before the delegate exists and
        // launching begins.
        Foundation::UserDefaults::standard().set("NSUserDefaultsLastUserKey", Foundation::Value(uuid));
        delegate = std::make_unique<ZelvoAppDelegate>();
        // The application gets a raw pointer while the fixture keeps ownership, so the delegate
        // has to stay alive for the whole test body.
        UI::Application::shared().setDelegate(delegate.get());
        UI::Application::shared().finishLaunching();
        driver.wait(2);
    }

    void TearDown() override
    {
        // The screens are let go first, while the delegate, the player and the services are still
        // in place.
        UI::Application::shared().setRootViewController(nullptr);
        delegate.reset();
        UI::Application::reset();
        ZelvoMediaPlayer::reset();
        TapSoundPlayer::install(nullptr);
        Media::Backend::install(nullptr);
        Foundation::RunLoop::resetMain(std::make_shared<Foundation::VirtualClock>());
        Foundation::NotificationCenter::defaultCenter().removeAllObservers();
        ProgramsManager::update();
        AsanasManager::update();
        OptionsManager::update();
        ShellServices::install(nullptr);
        Foundation::UserDefaults::resetStandard();
        Foundation::Settings::removeOverride("ContentServerBaseURL");
        Foundation::Paths::setHome({});
        Foundation::Paths::setBundle({});
        // With an error code passed in, a folder that cannot be removed does not throw out of
        // TearDown.
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
    }

    // Gives the top of the navigation stack, or null when the root is not a navigation controller
    // or its stack is empty. The pointer is borrowed from the stack.
    UI::ViewController* shownScreen()
    {
        auto* navigation = dynamic_cast<UI::NavigationController*>(UI::Application::shared().rootViewController().get());
        return navigation && !navigation->viewControllers().empty() ? navigation->viewControllers().back().get() : nullptr;
    }

    std::filesystem::path home;
    std::shared_ptr<Media::ScriptedBackend> media;
    std::unique_ptr<ZelvoAppDelegate> delegate;
    UI::TestDriver driver;
};

TEST_F(FirstTapTest, TheAsanaBaseShowsAtOnceAndTheTapSoundsOnceTheEngineHasStarted)
{
    // The backend's calls are counted by text, a verb followed by this path.
    auto tap = Foundation::Bundle::pathForResource("tap", "wav").value_or("");
    ZelvoMediaPlayer::startInBackground();
    ASSERT_TRUE(media->isStarting());

    // Nothing waits between the tap and the lookup, so the new screen must be on the stack by the
    // time tapTag() returns.
    ASSERT_TRUE(driver.tapTag(302));
    auto* base = dynamic_cast<AsanaBaseController*>(shownScreen());
    ASSERT_TRUE(base);
    EXPECT_TRUE(base->isViewLoaded() && base->view()->window());
    EXPECT_TRUE(base->asanaInfoView()->asana());
    // Gives a sound that did not wait for the engine the time to show up in the count.
    driver.wait(1);
    EXPECT_EQ(media->count("play " + tap), 0u);

    // The counts are read straight after this call, so the held tap must play within it. One open
    // and one play mean it was neither lost nor repeated.
    media->endStart();
    EXPECT_EQ(media->count("open " + tap), 1u);
    EXPECT_EQ(media->count("play " + tap), 1u);
    // From then on each tap sounds in its own turn.
    base->backNavigationButtonTapped();
    // Counts add up over the test: one play from the first tap and one from this one make 2.
    EXPECT_EQ(media->count("play " + tap), 2u);
}

}
