/*
 * Drives the chain of prompts in HXAlerts: a message from the server comes first, then a request
 * to rate the app or to become a fan, chosen from run counts and stored flags. Tests write the
 * counts into the user defaults, set the server's answers and call runChain(), which waits for the
 * background work and returns the alert on screen. They then press a button through the test
 * driver and look at the opened addresses and the stored flags. The parsing of message bodies is
 * tested apart, without the fixture.
 */
#include "PromoTestSupport.h"

#include <HXAlerts.h>
#include <HXAlertsInfo.h>
#include <helpers/HXRunsCounter.h>

#include <ui/AlertView.h>
#include <ui/TestDriver.h>
#include <support/EnglishText.h>

using namespace PromoTest;
using Foundation::Array;
using Foundation::Dictionary;

namespace {

class AlertsTest : public PromoTestBase {
protected:
    void SetUp() override
    {
        PromoTestBase::SetUp();
        Foundation::Settings::setOverride("StoreIdentifier", "123456");
        Foundation::Settings::setOverride("StoreWebAddress", "https://store.example");
        Foundation::Settings::setOverride("MakerMobileWebAddress", "https://m.maker.example");
        // With the default identifierAnswer, an empty array, there is no message and the chain
        // goes on to the prompts that depend on run counts.
        server.handle("/json/", [this](TestSupport::RecordedRequest const& request, std::string& body, std::string& type) {
            type = "application/json";
            body = request.param("onlyid") ? identifierAnswer : fullAnswer;
            return 200;
        });
    }

    // Writes the counters directly instead of counting runs: total covers all runs, version those
    // of the current version. Both are needed, since the same total can lead to different prompts.
    void setRuns(int total, int version)
    {
        auto& defaults = Foundation::UserDefaults::standard();
        defaults.set(HXRunsCounterNumberOfRunsKey, total);
        defaults.set(HXRunsCounterNumberOfRunsLastVersionKey, version);
    }

    // Runs the chain of one counted run and returns the alert it shows, if any.
    UI::AlertView* runChain()
    {
        // Read before the chain starts, so the wait below ends only when the number of delegates
        // is back at this value and no worker runs. Draining the main loop afterwards lets work
        // still queued there put up its alert before the list is read.
        auto count = HXAdvertService::delegateCount();
        HXAlerts::alerts()->chain();
        EXPECT_TRUE(pump([&] { return HXAdvertService::delegateCount() == count && PromoSupport::activeWorkers() == 0; }));
        Foundation::RunLoop::main().drain();
        auto const& alerts = UI::Application::shared().visibleAlerts();
        // The application's list keeps the alert alive, so the pointer is good only until the
        // alert is answered or the application is reset.
        return alerts.empty() ? nullptr : alerts.back().get();
    }

    static std::string text(char const* key) { return englishText(key, "HXAlertsLocalization"); }

    std::string identifierAnswer { "[]" };
    std::string fullAnswer;
    UI::TestDriver driver;
};

}

// The rows pin down the order of the prompts. Runs 5 and 10 of a version ask for a rating, 6 and
// 11 do not. At 20 runs with 5 in this version an unrated app gets the rating prompt and a rated
// one the fan prompt, so rating wins when both are due. At 40/7 only the fan prompt is due, and
// 0/0 shows nothing although zero is a multiple of every step.
TEST_F(AlertsTest, RunTablePicksTheRightPrompt)
{
    struct Case {
        int total;
        int version;
        bool rated;
        bool fan;
        int tag;  // -1: no alert
    };
    for (auto const& c : std::vector<Case> {
             { 5, 5, false, false, HXAlerts::RateTag },
             { 10, 10, false, false, HXAlerts::RateTag },
             { 6, 6, false, false, -1 },
             { 11, 11, false, false, -1 },
             { 5, 5, true, false, -1 },
             { 20, 5, false, false, HXAlerts::RateTag },
             { 20, 5, true, false, HXAlerts::FanTag },
             { 40, 7, false, false, HXAlerts::FanTag },
             { 40, 7, false, true, -1 },
             { 0, 0, false, false, -1 },
             { 30, 2, false, false, -1 },
         }) {
        SCOPED_TRACE(std::to_string(c.total) + "/" + std::to_string(c.version));
        // Clears the alert of the row before, which was never answered and would otherwise be
        // taken for this row's result.
        UI::Application::reset(UI::InterfaceOrientation::LandscapeLeft);
        setRuns(c.total, c.version);
        // Both flags are written for every row, because the defaults keep their values from one
        // row to the next.
        Foundation::UserDefaults::standard().set(HXAlertsAppIsAlreadyRatedKey, c.rated);
        Foundation::UserDefaults::standard().set(HXAlertsUserIsAlreadyFanKey, c.fan);
        auto* alert = runChain();
        if (c.tag < 0) {
            EXPECT_FALSE(alert);
            continue;
        }
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->tag(), c.tag);
        EXPECT_EQ(alert->buttonTitleAtIndex(alert->cancelButtonIndex()), text("HXAlerts_NoThanks"));
        EXPECT_EQ(alert->message(), text(c.tag == HXAlerts::RateTag ? "HXAlerts_RateTitle" : "HXAlerts_FanTitle"));
    }
}

TEST_F(AlertsTest, AcceptingAndDecliningThePrompts)
{
    // The number of live answerers before the first alert. It must be reached again once the
    // alerts are answered, otherwise an answerer outlives its alert.
    auto answerers = HXAlerts::liveAnswererCount();
    setRuns(5, 5);
    ASSERT_TRUE(runChain());
    ASSERT_TRUE(driver.answerAlert(text("HXAlerts_NoThanks")));
    EXPECT_TRUE(opened().empty());
    EXPECT_FALSE(HXAlerts::alerts()->isAppRated());

    // Declining stored nothing, so the same counts bring the same prompt again.
    ASSERT_TRUE(runChain());
    ASSERT_TRUE(driver.answerAlert(text("HXAlerts_RateTheApp")));
    EXPECT_EQ(opened(), std::vector<std::string> { "https://store.example/WebObjects/MZStore.woa/wa/viewContentsUserReviews?id=123456"
                                                    "&pageNumber=0&sortOrdering=1&type=Purple+Software&mt=8" });
    EXPECT_TRUE(RatePrompt::make()->isAppRated());
    // An answerer may be released only by work queued on the main loop, so the loop is drained
    // before counting.
    Foundation::RunLoop::main().drain();
    EXPECT_EQ(HXAlerts::liveAnswererCount(), answerers);

    setRuns(40, 3);
    ASSERT_TRUE(runChain());
    ASSERT_TRUE(driver.answerAlert(text("HXAlerts_BeFan")));
    // The rating page opened earlier is still in the list, so only the last entry is compared.
    EXPECT_EQ(opened().back(), "https://m.maker.example/fan.html");
    EXPECT_TRUE(Foundation::UserDefaults::standard().boolean(HXAlertsUserIsAlreadyFanKey));
}

// Accepting a prompt records the answer only when its page opened; without the page's address
// nothing opens and the prompt stays due.
TEST_F(AlertsTest, AcceptedPromptRecordsOnlyAnOpenedPage)
{
    struct Case {
        int total;
        int version;
        char const* setting;
        char const* value; // no address at all, or one that cannot be opened
        char const* button;
        char const* key;
    };
    for (auto const& c : { Case { 5, 5, "StoreIdentifier", "", "HXAlerts_RateTheApp", HXAlertsAppIsAlreadyRatedKey },
             Case { 5, 5, "StoreWebAddress", "store.example", "HXAlerts_RateTheApp", HXAlertsAppIsAlreadyRatedKey },
             Case { 40, 3, "MakerMobileWebAddress", "", "HXAlerts_BeFan", HXAlertsUserIsAlreadyFanKey },
             Case { 40, 3, "MakerMobileWebAddress", "m.maker.example", "HXAlerts_BeFan", HXAlertsUserIsAlreadyFanKey } }) {
        SCOPED_TRACE(std::string(c.setting) + "=" + c.value);
        // All three settings are restored before one is spoiled, because the override of the
        // previous case is still in force. Each case therefore fails for one reason only.
        Foundation::Settings::setOverride("StoreIdentifier", "123456");
        Foundation::Settings::setOverride("StoreWebAddress", "https://store.example");
        Foundation::Settings::setOverride("MakerMobileWebAddress", "https://m.maker.example");
        Foundation::Settings::setOverride(c.setting, c.value);
        // The list of opened addresses must start empty, or the check after the answer would judge
        // an earlier case.
        Net::URLOpener::shared().clearOpenedURLs();
        UI::Application::reset(UI::InterfaceOrientation::LandscapeLeft);
        setRuns(c.total, c.version);
        ASSERT_TRUE(runChain());
        ASSERT_TRUE(driver.answerAlert(text(c.button)));
        EXPECT_TRUE(opened().empty());
        EXPECT_FALSE(Foundation::UserDefaults::standard().boolean(c.key));
        UI::Application::reset(UI::InterfaceOrientation::LandscapeLeft);
        EXPECT_TRUE(runChain()) << "the prompt comes again on its next run";
    }
}

TEST_F(AlertsTest, MessagesTakePrecedenceAndShowTheirText)
{
    auto answerers = HXAlerts::liveAnswererCount();
    // Run 5 would bring the rating prompt, so a message alert here proves that messages come
    // first.
    setRuns(5, 5);
    identifierAnswer = json(Array { Dictionary { { "id_ad", "m1" } } });
    // The text value is itself JSON inside a string. For this two-button message only its inner
    // text is shown, and the relative link opens under the server's address.
    fullAnswer = json(Array { Dictionary { { "title", "News" }, { "text", R"({"text":"Our new app is out"})" },
        { "yesbuttontext", "Show" }, { "yesbuttonlink", "apps/new" }, { "nobuttontext", "Later" } } });
    auto* alert = runChain();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->tag(), HXAlerts::MessageTag);
    EXPECT_EQ(alert->title(), "News");
    EXPECT_EQ(alert->message(), "Our new app is out");
    ASSERT_TRUE(driver.answerAlert("Show"));
    EXPECT_EQ(opened(), std::vector<std::string> { server.url("/apps/new") });
    Foundation::RunLoop::main().drain();
    EXPECT_EQ(HXAlerts::liveAnswererCount(), answerers);

    // A one-button message shows its body as it came.
    UI::Application::reset(UI::InterfaceOrientation::LandscapeLeft);
    identifierAnswer = json(Array { Dictionary { { "id_ad", "m2" } } });
    fullAnswer = json(Array { Dictionary { { "title", "Note" }, { "text", R"({"text":"raw"})" }, { "yesbuttontext", "OK" } } });
    alert = runChain();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message(), R"({"text":"raw"})");
}

// Only a JSON object with a text member is unpacked. Broken JSON and a JSON array come back
// unchanged, and an absent body gives no text instead of an empty one.
TEST(AlertsInfo, MessageBodies)
{
    for (auto [body, shown] : { std::pair { "Plain words", "Plain words" }, std::pair { R"({"text":"From JSON"})", "From JSON" },
             std::pair { "{ not json", "{ not json" }, std::pair { R"(["text"])", R"(["text"])" } })
        EXPECT_EQ(HXAlertsInfo::infoWithText(std::string(body)).text(), std::string(shown)) << body;
    EXPECT_FALSE(HXAlertsInfo::infoWithText(std::nullopt).text());
}
