/*
 * Gives the promotion tests a common fixture and a delegate that writes down what it is told. The
 * code under test works with process-wide state such as settings, the main loop, the date and the
 * delegate set, so SetUp brings each to a known value and TearDown takes it back. Time stands
 * still unless a test moves it: pump turns the main loop and its virtual clock, while advanceDays
 * moves the separate calendar date.
 */
#pragma once

#include <HXAdvertService.h>
#include <PromoSupport.h>
#include <support/TestServer.h>

#include <foundation/DateSource.h>
#include <foundation/DeviceInfo.h>
#include <foundation/FileSystem.h>
#include <foundation/Json.h>
#include <foundation/Log.h>
#include <foundation/NotificationCenter.h>
#include <foundation/Paths.h>
#include <foundation/RunLoop.h>
#include <foundation/Settings.h>
#include <foundation/Strings.h>
#include <foundation/UserDefaults.h>
#include <net/URLOpener.h>
#include <ui/Application.h>
#include <ui/Image.h>

#include <support/FreshHome.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace PromoTest {

// A whole number of seconds, so adding whole or half days stays exact in a double and stored dates
// can be compared for equality.
inline constexpr double kStartDate = 1'800'000'000.0;

// A fresh home, the bundle, a virtual clock and date, the service addresses on the loopback server,
// and no delegates left from another test.
class PromoTestBase : public ::testing::Test {
protected:
    void SetUp() override
    {
        home = TestSupport::makeFreshHome("zelvo-promo");
        // Fixes the language, which the requests send along and the localized texts depend on.
        Foundation::UserDefaults::standard().set(Foundation::UserDefaults::AppleLanguagesKey, Foundation::Array { "en" });
        Foundation::RunLoop::resetMain(std::make_shared<Foundation::VirtualClock>());
        Foundation::NotificationCenter::defaultCenter().removeAllObservers();
        Foundation::DateSource::setFixed(Foundation::Date { kStartDate });
        Foundation::DeviceInfo::reset();
        // Comes after the reset, which would drop it, and before the application is set up for
        // this device.
        Foundation::DeviceInfo::setIdiom(Foundation::DeviceInfo::Idiom::Pad);
        UI::Application::reset(UI::InterfaceOrientation::LandscapeLeft);
        UI::Image::clearCache();
        Net::URLOpener::shared().clearOpenedURLs();
        // Both services point at the loopback server, whose port is known because the server is
        // built together with the fixture.
        Foundation::Settings::setOverride("CrossPromotionBaseURL", server.url(""));
        Foundation::Settings::setOverride("ServicesServerBaseURL", server.url(""));
        HXAdvertService::removeAllDelegates();
        // The sink keeps a pointer to this fixture, so TearDown has to take it out before the
        // fixture is destroyed.
        Foundation::Log::setSink([this](std::string_view line) { logLines.emplace_back(line); });
    }

    void TearDown() override
    {
        // Has to come first: workers still running may use the delegates, the home folder or a
        // handler that reads fields of the derived test.
        pump([] { return PromoSupport::activeWorkers() == 0; });
        HXAdvertService::removeAllDelegates();
        Foundation::Log::setSink(nullptr);
        UI::Application::reset();
        Foundation::RunLoop::resetMain(std::make_shared<Foundation::VirtualClock>());
        Foundation::NotificationCenter::defaultCenter().removeAllObservers();
        // Holds more names than SetUp sets, so a test may override these and leave them. A test
        // that overrides another setting has to remove it itself.
        for (auto const* name : { "CrossPromotionBaseURL", "ServicesServerBaseURL", "StoreIdentifier", "StoreWebAddress",
                 "MakerMobileWebAddress", "IPLookupURL", "AffiliateTrackingURL", "AffiliateOfferID", "DefaultBannerLink" })
            Foundation::Settings::removeOverride(name);
        Foundation::DateSource::reset();
        Foundation::DeviceInfo::reset();
        Foundation::UserDefaults::resetStandard();
        Foundation::Strings::setPreferredLanguages({});
        Foundation::Paths::setHome({});
        Foundation::Paths::setBundle({});
        // With an error code the removal does not throw, so a folder that cannot be deleted fails
        // no test.
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
    }

    // Runs the loop until the condition holds, with the virtual clock creeping on when idle.
    static bool pump(std::function<bool()> const& done, double seconds = 10)
    {
        // The limit is measured in real time, because the loop's own clock is virtual and moves
        // only as this function or a test drives it.
        auto start = std::chrono::steady_clock::now();
        auto& loop = Foundation::RunLoop::main();
        while (!done()) {
            // The clock moves by a millisecond only in a round that found nothing to run. A timer
            // 0.3 seconds ahead thus comes due after about 300 idle rounds.
            if (!loop.runOnce(0.005))
                loop.advance(0.001);
            // The condition is asked once more, since the last round may just have met it.
            if (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > seconds)
                return done();
        }
        return true;
    }

    // Moves the calendar date only; timers on the main loop do not notice. For example, 1.5 days
    // add 129600 seconds.
    static void advanceDays(double days)
    {
        Foundation::DateSource::setFixed(Foundation::Date { Foundation::DateSource::now().seconds + days * 86400 });
    }

    static std::string json(Foundation::Value const& value) { return Foundation::Json::write(value); }

    // Every file under the folder with its bytes, to show that a failure changed nothing.
    static std::map<std::string, std::string> snapshot(std::string const& folder)
    {
        std::map<std::string, std::string> files;
        std::error_code error;
        // A missing folder gives the same empty map as a folder without files.
        if (!std::filesystem::exists(folder, error))
            return files;
        // Names are relative to the folder, so snapshots of two places can be compared. A file
        // that cannot be read counts as empty.
        for (auto const& entry : std::filesystem::recursive_directory_iterator(folder, error))
            if (entry.is_regular_file())
                files[entry.path().lexically_relative(folder).string()] = Foundation::FileSystem::readText(entry.path().string()).value_or("");
        return files;
    }

    static std::vector<std::string> opened() { return Net::URLOpener::shared().openedURLs(); }

    // Writes under the build folder if the variable names one, else under the system's temporary
    // folder, and creates the target so that saving cannot fail for lack of it.
    static std::string screenshotPath(std::string const& name)
    {
        char const* build = std::getenv("ZELVO_TEST_BUILD_DIR");
        std::filesystem::path dir = std::filesystem::path(build ? build : std::filesystem::temp_directory_path().string()) / "screenshots";
        std::filesystem::create_directories(dir);
        return (dir / name).string();
    }

    std::string home;
    std::vector<std::string> logLines;
    // Declared last, so it is destroyed before the other fields of this class.
    TestSupport::TestServer server;
};

// Records every result a delegate receives.
struct RecordingDelegate : HXAdvertServiceDelegate {
    // A check that found nothing adds a null entry, so the size counts callbacks and not messages.
    std::vector<std::shared_ptr<HXMessageObject>> messages;
    std::vector<std::shared_ptr<HXAdvertPopupObject>> popups;
    int downloads { 0 };
    std::vector<HXAdvertError> errors;
    // Runs after the message has been stored, so a callback that removes this delegate still
    // leaves the result readable.
    std::function<void()> onMessage;

    void didFinishRequestingMessageObject(std::shared_ptr<HXMessageObject> const& message) override
    {
        messages.push_back(message);
        if (onMessage)
            onMessage();
    }
    void didFinishRequestingPopupObject(std::shared_ptr<HXAdvertPopupObject> const& popup) override { popups.push_back(popup); }
    void didDownloadedNewAdverts() override { ++downloads; }
    void didFailedDownloadNewAdvertsWithError(HXAdvertError const& error) override { errors.push_back(error); }
};

}
