// The microblog against a loopback service: the account asked for once and kept privately, the
// status with its hashtag, the answers' alerts, the tweet form, and the offline default.
#include "SocialFixture.h"

#include <social/HXSocialMessages.h>
#include <social/HXTwitterPublishController.h>
#include <ui/NavigationController.h>
#include <ui/TextField.h>

using namespace SocialTest;

namespace {

// Every case is answered and counted at this one path. Its "/micro" prefix is also the base the
// refused case builds for TwitterAPIBaseURL, so the two must change together.
constexpr char UpdatePath[] = "/micro/1/statuses/update.json";

class MicroblogTest : public SocialTestBase {
protected:
    // A failing ASSERT_TRUE returns from this helper only, and the calling test runs on. The key
    // is the one the Authorization check and the log check look for.
    void storeAccount() { ASSERT_TRUE(MicroblogAccount::store({ "anna", "key-5a5a" })); }
    std::string localizedTwitter(std::string const& key) { return Foundation::Strings::localized(key, "Localizable_HXTwitter"); }
};

// Counts the dismissals and keeps the popover alive, so a test can reach the form inside it
// through raw pointers. Nothing resets the count between posts.
struct RecordingTwitterDelegate : HXTwitterDelegate {
    int dismissals { 0 };
    std::shared_ptr<UI::PopoverController> popover;
    void shouldDismissTwitterController() override { ++dismissals; }
    void setActivePopoverController(std::shared_ptr<UI::PopoverController> active) override { popover = std::move(active); }
};

TEST_F(MicroblogTest, AnswersMapToTheirAlertsAndTheHashtagIsAppended)
{
    storeAccount();
    struct Case {
        char const* name;
        int status;
        char const* body;
        bool refused;
        char const* alert;
    };
    // A 200 alone is not success: the body must parse as JSON too, so "ok" ends in the same alert
    // as a 500. The refused row stays last, because its base URL override is not undone within the
    // loop.
    std::vector<Case> cases {
        { "200", 200, R"({"id":1})", false, "Twitter_PostSuccessAlert" },
        { "200 not json", 200, "ok", false, "Twitter_InternetErrorAlert" },
        { "403", 403, R"({"errors":[]})", false, "Twitter_PostLimitAlert" },
        { "401", 401, "", false, "Twitter_InternetErrorAlert" },
        { "500", 500, "", false, "Twitter_InternetErrorAlert" },
        { "refused", 0, "", true, "Twitter_InternetErrorAlert" },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.name);
        // An alert left from the previous case would satisfy the wait below at once, and an old
        // request would break the count of one.
        dismissAlerts();
        server.clearRequests();
        if (test.refused) {
            // A port that was open a moment ago and is closed now refuses the connection.
            std::string closed;
            {
                TestSupport::TestServer gone;
                closed = gone.url("/micro");
            }
            Foundation::Settings::setOverride("TwitterAPIBaseURL", closed);
        } else {
            answerJSON(UpdatePath, test.status, test.body);
        }
        ZelvoTwitter::updateWithMessage("Done", nullptr);
        ASSERT_TRUE(waitFor([&] { return !alerts().empty(); }));
        EXPECT_EQ(alertTitles(), std::vector<std::string> { localizedTwitter(test.alert) });
        if (!test.refused) {
            auto requests = server.requests(UpdatePath);
            ASSERT_EQ(requests.size(), 1u);
            // Comparing the whole parameter list also proves that nothing but the status is sent:
            // "Done" goes out as "Done #zelvo".
            EXPECT_EQ(requests[0].params, (std::vector<std::pair<std::string, std::string>> { { "status", "Done #zelvo" } }));
            EXPECT_EQ(requests[0].header("Authorization").value_or(""), "Bearer key-5a5a");
        }
    }
    // Checked after the loop, so it covers the successful, failed and refused posts together.
    EXPECT_FALSE(logMentions("key-5a5a"));
}

TEST_F(MicroblogTest, AnAnswerThatTricklesEndsAtItsDeadline)
{
    // The social-network exchanges keep the run loop's (virtual) clock; the service trickles for real.
    storeAccount();
    // Leading spaces are valid JSON, so this body would count as a success if it arrived whole.
    // The error alert below can therefore come only from the deadline, not from parsing.
    server.serveFile(UpdatePath, std::string(5000, ' ') + R"({"id":1})", { TestSupport::Reply::trickling(0.01) });
    ZelvoTwitter::updateWithMessage("Done", nullptr);
    // The request has to reach the service before the clock moves, so that the exchange is already
    // waiting for its answer.
    ASSERT_TRUE(waitForRequests(UpdatePath));
    auto& loop = Foundation::RunLoop::main();
    // Stops one short of the deadline, where no alert may show yet; the next advance of 2 ends one
    // past it.
    loop.advance(Social::AnswerDeadline - 1);
    EXPECT_TRUE(alerts().empty());
    loop.advance(2);
    EXPECT_EQ(alertTitles(), std::vector<std::string> { localizedTwitter("Twitter_InternetErrorAlert") });
}

TEST_F(MicroblogTest, TheAccountIsAskedForOnceAndKeptPrivately)
{
    answerJSON(UpdatePath, 200, R"({"id":1})");
    EXPECT_TRUE(ZelvoTwitter::twitterIsAvailable());
    EXPECT_FALSE(ZelvoTwitter::twitterIsEnabled());

    // Cancelled: the account error, nothing sent.
    ZelvoTwitter::updateWithMessage("Done", nullptr);
    // The question is up as soon as the call returns, so no wait is needed here.
    ASSERT_EQ(alerts().size(), 1u);
    alerts()[0]->tapButtonAtIndex(alerts()[0]->cancelButtonIndex());
    EXPECT_EQ(alertTitles(), std::vector<std::string> { localizedTwitter("Twitter_AccountError") });
    dismissAlerts();

    // Given: kept in a 0600 file, the post goes on, and the next post asks nothing.
    ZelvoTwitter::updateWithMessage("Done", nullptr);
    auto question = alerts().at(0);
    // Field 0 takes the name and field 1 the key; the second one comes back in the Bearer header.
    question->textFieldAtIndex(0)->setText("anna");
    question->textFieldAtIndex(1)->setText("key-77");
    question->tapButtonAtIndex(question->firstOtherButtonIndex());
    EXPECT_EQ(modeOf(MicroblogAccount::path()), 0600u);
    EXPECT_TRUE(ZelvoTwitter::twitterIsEnabled());
    ASSERT_TRUE(waitForRequests(UpdatePath));
    // The first post's own alert must come and be dismissed before the next post starts.
    ASSERT_TRUE(waitFor([&] { return !alerts().empty(); }));
    dismissAlerts();
    ZelvoTwitter::updateWithMessage("Again", nullptr);
    // Requests are not cleared in between, so the count of 2 includes the first post and index 1
    // is "Again". It arrives without any alert being answered, which shows that the stored account
    // was used.
    ASSERT_TRUE(waitForRequests(UpdatePath, 2));
    EXPECT_EQ(server.requests(UpdatePath)[1].header("Authorization").value_or(""), "Bearer key-77");
}

TEST_F(MicroblogTest, TheFormSendsItsTextAndAnEmptyTextSendsNothing)
{
    storeAccount();
    answerJSON(UpdatePath, 200, R"({"id":1})");
    auto parent = std::make_shared<UI::ViewController>();
    UI::Application::shared().setRootViewController(std::make_shared<UI::NavigationController>(parent));
    auto delegate = std::make_shared<RecordingTwitterDelegate>();
    // The last argument picks the presentation: true hands the delegate a popover, false further
    // down presents the form modally on the parent.
    ZelvoTwitter::updateWithMessage("Practised 20 minutes", parent, delegate, true);
    ASSERT_TRUE(delegate->popover);
    auto* navigation = dynamic_cast<UI::NavigationController*>(delegate->popover->contentViewController().get());
    ASSERT_TRUE(navigation);
    auto* form = dynamic_cast<HXTwitterPublishController*>(navigation->topViewController());
    ASSERT_TRUE(form);
    EXPECT_EQ(form->className(), "HXTwitterPublishController_iPhone");
    EXPECT_EQ(form->textView()->text(), "Practised 20 minutes");
    form->textView()->setText("");
    form->rightNavigationButtonTapped();
    EXPECT_EQ(delegate->dismissals, 1);
    // An absence can be checked only after pending work has had its chance to run.
    settle();
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(alerts().empty());

    // Cancel closes the form and sends nothing either.
    ZelvoTwitter::updateWithMessage("Practised", parent, delegate, false);
    auto* modal = dynamic_cast<UI::NavigationController*>(parent->presentedViewController());
    ASSERT_TRUE(modal);
    dynamic_cast<HXTwitterPublishController*>(modal->topViewController())->leftNavigationButtonTapped();
    // The count carries on from the first form, so one more dismissal makes 2.
    EXPECT_EQ(delegate->dismissals, 2);
    settle();
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(MicroblogTest, OfflineTheMicroblogIsUnavailableAndNothingIsSent)
{
    // With an account stored, the account error below can come only from being offline.
    storeAccount();
    goOffline();
    EXPECT_FALSE(ZelvoTwitter::twitterIsAvailable());
    ZelvoTwitter::updateWithMessage("Done", nullptr);
    settle();
    EXPECT_EQ(alertTitles(), std::vector<std::string> { localizedTwitter("Twitter_AccountError") });
    EXPECT_TRUE(server.requests().empty());
}

TEST(SocialMessagesTest, PicksEveryTextOfAKeyAndNothingForAMissingOne)
{
    Foundation::Array three { "a", "b", "c" };
    std::set<std::string> seen;
    // With even draws, the chance of missing a given text in 300 tries is (2/3)^300, practically
    // zero. A draw without a value would add "" to the set and fail the comparison.
    for (int i = 0; i < 300; ++i)
        seen.insert(HXSocialMessages::randomMessageFromArray(three).value_or(""));
    EXPECT_EQ(seen, (std::set<std::string> { "a", "b", "c" }));
    EXPECT_EQ(HXSocialMessages::randomMessageFromArray(Foundation::Array { "only" }), "only");
    EXPECT_FALSE(HXSocialMessages::randomMessageFromArray(Foundation::Array {}));
    EXPECT_FALSE(HXSocialMessages::randomMessageFromArray(Foundation::Value()));

    // The bundle's own lists hold what the practice screen fills.
    Foundation::Paths::setBundle(ManagersTest::realBundle());
    auto training = HXSocialMessages::facebookMessageWithKey("training");
    ASSERT_TRUE(training);
    EXPECT_EQ(Foundation::Formatter::argumentCount(*training), 1u);
    // A missing list turns into "", which has no three arguments, so this also checks that the key
    // exists.
    EXPECT_EQ(Foundation::Formatter::argumentCount(HXSocialMessages::twitterMessageWithKey("training_duration").value_or("")), 3u);
    EXPECT_FALSE(HXSocialMessages::facebookMessageWithKey("no such key"));
    // In the interface language, as the unit the caller puts in is.
    Foundation::Strings::setPreferredLanguages({ "ru" });
    auto russian = HXSocialMessages::twitterMessageWithKey("training_duration").value_or("");
    EXPECT_NE(russian.find("йоги"), std::string::npos) << russian;
    // The language and the bundle are process-wide settings, so both are put back for the tests
    // that follow.
    Foundation::Strings::setPreferredLanguages({});
    Foundation::Paths::setBundle({});
}

}
