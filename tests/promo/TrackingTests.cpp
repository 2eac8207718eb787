/*
 * Drives the tracking and affiliate reports against a recording test server and checks what
 * reaches it. A state answer decides whether a report follows, and the answer to that report
 * decides whether an error line is logged. The tests steer this through two answer strings of the
 * fixture, call the tracker and then count the recorded requests, so the record has to be cleared
 * between cases that count. The affiliate report works differently: it looks up an address first
 * and keeps its success in the user defaults.
 */
#include "PromoTestSupport.h"

#include <HXAdsTrack.h>
#include <HXEthernetInfo.h>
#include <HXOfferMobi.h>
#include <HXSponsormob.h>

#include <net/Reachability.h>

using namespace PromoTest;

namespace {

class TrackingTest : public PromoTestBase {
protected:
    void SetUp() override
    {
        PromoTestBase::SetUp();
        // The handlers read the answer strings when a request arrives, so a test can change them
        // between calls without registering again. The HTTP code stays 200; a case such as
        // {"status":500} is told by the body alone.
        server.handle("/track/state.php", [this](TestSupport::RecordedRequest const&, std::string& body, std::string& type) {
            type = "application/json";
            body = stateAnswer;
            return 200;
        });
        server.handle("/track/track.php", [this](TestSupport::RecordedRequest const&, std::string& body, std::string& type) {
            type = "application/json";
            body = reportAnswer;
            return 200;
        });
    }

    std::string stateAnswer;
    // Accepted by default, so a test that looks at the request alone need not set it.
    std::string reportAnswer { R"({"status":200})" };
};

}

TEST_F(TrackingTest, StateTableGivesNoneOrOneReport)
{
    // A report needs both status 200 and enabled true at the top level of an object. Status 500
    // with enabled true gives none, and so do a lacking enabled, the same object wrapped in an
    // array, and plain text. The state itself is asked for once in each case.
    for (auto [state, reports] : { std::pair { R"({"status":200,"enabled":true})", 1u }, std::pair { R"({"status":200,"enabled":false})", 0u },
             std::pair { R"({"status":500,"enabled":true})", 0u }, std::pair { R"({"status":200})", 0u },
             std::pair { R"([{"status":200,"enabled":true}])", 0u }, std::pair { "tracking on", 0u } }) {
        server.clearRequests();
        stateAnswer = state;
        HXAdsTrack().checkState();
        EXPECT_EQ(server.requests("/track/state.php").size(), 1u) << state;
        EXPECT_EQ(server.requests("/track/track.php").size(), reports) << state;
    }
}

TEST_F(TrackingTest, ReportCarriesExactlyTheFieldsAndNoHardwareAddress)
{
    // The fraction tells cutting from rounding: 1800000123.75 has to arrive as 1800000123, while
    // rounding would give 1800000124.
    Foundation::DateSource::setFixed(Foundation::Date { 1'800'000'123.75 });
    // The space and the ampersand would split or change a form field that was sent unencoded.
    Foundation::DeviceInfo::setModel("Tablet Model&1");
    stateAnswer = R"({"status":200,"enabled":true})";
    HXAdsTrack().checkState();
    auto reports = server.requests("/track/track.php");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].method, "POST");
    std::vector<std::string> names;
    for (auto const& [name, value] : reports[0].params)
        names.push_back(name);
    // Vectors compare in order, so an added, dropped or moved field fails here.
    EXPECT_EQ(names, (std::vector<std::string> { "app_id", "app_version", "open_udid", "mac_id", "device_type", "os_name", "os_version",
                         "country_code", "device_language", "timestamp", "version" }));
    EXPECT_EQ(reports[0].param("timestamp"), "1800000123");
    EXPECT_EQ(reports[0].param("version"), "2");
    EXPECT_EQ(reports[0].param("device_type"), "Tablet Model&1");
    EXPECT_EQ(reports[0].param("device_language"), "en");
    auto identifier = PromoSupport::installIdentifier();
    EXPECT_EQ(reports[0].param("open_udid"), identifier);
    EXPECT_EQ(identifier.size(), 40u);
    // The hardware-address field carries a value derived from the per-install identifier.
    EXPECT_EQ(reports[0].param("mac_id"), PromoSupport::installIdentifierDigits());
    EXPECT_NE(*reports[0].param("mac_id"), identifier.substr(0, 12));
    EXPECT_FALSE(HXEthernetInfo::ethernetInfo().mac());
}

TEST_F(TrackingTest, ReportAnswersAndTheLaunchPair)
{
    stateAnswer = R"({"status":200,"enabled":true})";
    // An object whose status is lacking or other than 200 logs the error line. Answers that are no
    // object, "[]" and "oops", log nothing.
    for (auto [answer, logged] : { std::pair { R"({"status":404})", true }, std::pair { R"({"result":1})", true },
             std::pair { R"({"status":200})", false }, std::pair { "[]", false }, std::pair { "oops", false } }) {
        logLines.clear();
        reportAnswer = answer;
        HXAdsTrack().checkState();
        EXPECT_EQ(std::count(logLines.begin(), logLines.end(), "track error"), logged ? 1 : 0) << answer;
    }

    server.clearRequests();
    reportAnswer = R"({"status":200})";
    HXAdsTrack::track();
    HXAdsTrack::track();
    // The static call works in the background, so the test waits for both reports and also for the
    // workers to end before it goes on.
    ASSERT_TRUE(pump([&] { return server.requests("/track/track.php").size() == 2 && PromoSupport::activeWorkers() == 0; }));
    EXPECT_EQ(server.requests("/track/state.php").size(), 2u);

    // No address: nothing leaves the machine.
    server.clearRequests();
    Foundation::Settings::setOverride("ServicesServerBaseURL", "");
    EXPECT_FALSE(HXAdsTrack().checkState());
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(TrackingTest, AffiliateReport)
{
    Foundation::Settings::setOverride("IPLookupURL", server.url("/ip.php"));
    Foundation::Settings::setOverride("AffiliateTrackingURL", server.url(""));
    Foundation::Settings::setOverride("AffiliateOfferID", "42");
    server.respond("/ip.php", 200, R"({"result":{"ip":"10.0.0.1"}})", "application/json");
    server.respond("/aff_lm", 200, R"({"success":"true"})", "application/json");

    Net::Reachability::shared().setStatus(Net::Reachability::NotReachable);
    auto& reporter = HXOfferMobi::offerMobi();
    // Without a connection the request is not begun, so the reporter is not running right after
    // the call.
    reporter.sendRequest();
    EXPECT_FALSE(reporter.isRunning());
    Net::Reachability::shared().setStatus(Net::Reachability::ReachableViaWiFi);

    reporter.sendRequest();
    ASSERT_TRUE(pump([] { return Foundation::UserDefaults::standard().boolean(RequestedOfferMobiSuccessfully); }));
    auto reports = server.requests("/aff_lm");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].param("mobile_ip"), "10.0.0.1");
    EXPECT_EQ(reports[0].param("adv_sub"), PromoSupport::installIdentifier() + "5");
    EXPECT_EQ(reports[0].param("offer_id"), "42");
    EXPECT_EQ(&HXOfferMobi::offerMobi(), &reporter);

    // Success is the text "true"; the JSON boolean true does not count.
    for (auto [answer, success] : { std::pair { R"({"success":"true"})", true }, std::pair { R"({"success":"false"})", false },
             std::pair { R"({"success":true})", false } })
        EXPECT_EQ(HXOfferMobi::isSuccessAnswer(answer), success) << answer;

    // The stored flag alone decides here: set, the call declines; removed, it reports.
    Foundation::UserDefaults::standard().set(HXSponsormobIsReportedKey, true);
    EXPECT_FALSE(HXSponsormob::reportIfNeeded());
    Foundation::UserDefaults::standard().remove(HXSponsormobIsReportedKey);
    EXPECT_TRUE(HXSponsormob::reportIfNeeded());
}
