// Timeline actions against a loopback services server: which actions the sharing switches let
// through, the exact fields each one sends, the token's place, and the endpoint's answers.
#include "SocialFixture.h"

#include <algorithm>
#include <support/EnglishText.h>

using namespace SocialTest;
using Fields = std::vector<std::pair<std::string, std::string>>;

namespace {

// The same path serves to register answers, to wait for requests and to find the request in the
// log.
constexpr char Endpoint[] = "/facebook/zelvo/action.php";

// Gives each test a server that already answers the endpoint with success, so a test sets an
// answer only when it wants another one.
class TimelineTest : public SocialTestBase {
protected:
    void SetUp() override
    {
        // The base class goes first, so that the answer is registered on a server that has already
        // been prepared.
        SocialTestBase::SetUp();
        answerJSON(Endpoint, 200, R"({"id":"77"})");
    }

    // Moves the four event switches together, so one call suits every action; the value of "own"
    // therefore says nothing about which single switch an action reads.
    void setSwitches(bool master, bool own)
    {
        auto& options = OptionsManager::manager();
        options.setFacebookSharing(master);
        options.setFacebookSharingProgramStart(own);
        options.setFacebookSharingProgramFinish(own);
        options.setFacebookSharingProgramCreate(own);
        options.setFacebookSharingAsanaCreate(own);
    }

    std::string localizedFormat(char const* key, Foundation::Array const& arguments)
    {
        return Foundation::Formatter::format(Foundation::Strings::localized(key), arguments);
    }
};

// Runs each of the 4 actions under the 4 switch combinations. Only both switches on may send, so 4
// of the 16 passes expect a request and the other 12 expect silence.
TEST_F(TimelineTest, MasterAndOwnSwitchesDecideAndEachActionSendsItsExactFields)
{
    storeToken();
    auto asana = ownAsana("Tree");
    // A name that would add a field if it were spliced into the query.
    auto own = program("a&access_token=x", { { catalogueAsana(), 65 } });
    auto readyMade = ProgramsManager::manager().quickReceiptPrograms().at(0);
    ProgramsManager::manager().addMyProgramWithQuickReceiptProgram(readyMade);
    // The user's copy is looked up under the identifier of the ready-made program. Should that be
    // missing, -1 is looked up instead, and the assertion below stops the test if nothing is
    // found.
    auto copy = ProgramsManager::manager().userProgramWithId(readyMade->identifier().value_or(-1));
    ASSERT_TRUE(asana && own && copy && copy->isQuickReceipt().has_value());
    auto duration = [](Program const& p) { return std::to_string(p.duration().value_or(0)); };
    auto minutes = [](Program const& p) { return Foundation::Value(p.durationString()); };

    // The expected fields are worked out once, when the list is built, and the send function runs
    // again in each switch combination.
    struct Action {
        char const* name;
        std::function<void()> send;
        Fields fields;
    };
    // Only the copied ready-made program sends an "id"; the user's own program has none in its
    // fields. The finish action is given 59 seconds, and both its duration and the "00:59" in its
    // text come from that number, not from the program's own 65.
    std::vector<Action> actions {
        { "program create", [&] { ZelvoFacebook::postToTimelineProgramCreate(own); },
            { { "bundle", "org.zelvo.app" }, { "name", "create" }, { "object", "program" }, { "title", "a&access_token=x" },
                { "description", localizedFormat("FacebookMessageProgramCreate", { "a&access_token=x", minutes(*own) }) }, { "duration", "65" },
                { "access_token", Token } } },
        { "asana create", [&] { ZelvoFacebook::postToTimelineAsanaCreate(asana); },
            { { "bundle", "org.zelvo.app" }, { "name", "create" }, { "object", "asana" }, { "title", asana->localizedSanskritName() },
                { "description", localizedFormat("FacebookMessageAsanaCreate", { asana->localizedName() }) }, { "access_token", Token } } },
        { "program start", [&] { ZelvoFacebook::postToTimelineProgramStart(copy); },
            { { "bundle", "org.zelvo.app" }, { "name", "start" }, { "object", "program" }, { "id", std::to_string(*copy->identifier()) },
                { "title", copy->localizedName() }, { "description", localizedFormat("FacebookMessageProgramStart", { minutes(*copy) }) },
                { "duration", duration(*copy) }, { "access_token", Token } } },
        { "program finish", [&] { ZelvoFacebook::postToTimelineProgramFinish(own, 59); },
            { { "bundle", "org.zelvo.app" }, { "name", "finish" }, { "object", "program" }, { "title", "a&access_token=x" },
                { "description", localizedFormat("FacebookMessageProgramFinish", { "00:59" }) }, { "duration", "59" }, { "access_token", Token } } },
    };
    for (auto const& action : actions) {
        for (bool master : { false, true }) {
            for (bool ownSwitch : { false, true }) {
                SCOPED_TRACE(std::string(action.name) + (master ? " master on" : " master off") + (ownSwitch ? " own on" : " own off"));
                // Cleared in each pass, so that the first request found below belongs to this pass
                // and silence is not hidden by an earlier one.
                server.clearRequests();
                setSwitches(master, ownSwitch);
                action.send();
                if (master && ownSwitch) {
                    ASSERT_TRUE(waitForRequests(Endpoint));
                    auto request = server.requests(Endpoint).at(0);
                    EXPECT_EQ(request.method, "GET");
                    // The server's parser gives query fields sorted by name; each field came once.
                    auto expected = action.fields;
                    // Sorted to match the server's order and compared whole, so a missing, extra
                    // or repeated field fails. Had the title been spliced in unescaped, it would
                    // come back as "a" with a second access_token of "x".
                    std::sort(expected.begin(), expected.end());
                    EXPECT_EQ(request.params, expected);
                } else {
                    settle();
                    EXPECT_TRUE(server.requests().empty());
                }
            }
        }
    }
    // The token was stored at the start, so no action, sent or held back by its switches, had a
    // reason to open the login page.
    EXPECT_TRUE(openedURLs().empty());
    // Timeline actions are never alerted.
    for (auto const& alert : alerts()) {
        EXPECT_NE(alert->title(), englishText("InternetShortErrorAlert"));
        EXPECT_NE(alert->title(), englishText("ServiceNotSetUpAlert"));
        EXPECT_NE(alert->message(), englishText("CalendarQuotePostedSuccessfully"));
    }
    // The address of the request is logged, but the token it carried must not be.
    EXPECT_TRUE(logMentions("request - " + server.url(Endpoint)));
    EXPECT_FALSE(logMentions(Token));
}

// With both switches on and no token, the action is held back and a login page is opened in its
// place. The login's answer then stores the token and releases the action.
TEST_F(TimelineTest, AnActionThatWaitedForTheLoginCarriesTheNewToken)
{
    setSwitches(true, true);
    auto own = program("Morning", { { catalogueAsana(), 30 } });
    ZelvoFacebook::postToTimelineProgramStart(own);
    EXPECT_TRUE(server.requests().empty());
    // The state is taken from the login page that the action opened, so this line works only after
    // the action was posted.
    ASSERT_TRUE(appDelegate->openURL(loginAnswer(sentState(), "tok-after-login")));
    ASSERT_TRUE(waitForRequests(Endpoint));
    EXPECT_EQ(server.requests(Endpoint)[0].param("access_token").value_or(""), "tok-after-login");
    EXPECT_FALSE(logMentions("tok-after-login"));
}

TEST_F(TimelineTest, TheEndpointsAnswersReachTheDelegate)
{
    storeToken();
    struct Case {
        int status;
        char const* body;
        // An empty list means that the delegate hears nothing at all, which is expected of an
        // answer with neither an id nor an error and of one that is not JSON.
        std::vector<std::string> events;
    };
    // The status is weighed before the body: the last case carries a good id, yet its 500 makes it
    // a failure.
    std::vector<Case> cases {
        { 200, R"({"id":"1"})", { "timelineSucceeded" } },
        { 200, R"({"error":"bad"})", { "timelineFailed nil" } },
        { 200, R"({"other":1})", {} },
        { 200, "not json", {} },
        { 500, R"({"id":"1"})", { "timelineFailed" } },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.body);
        server.clearRequests();
        answerJSON(Endpoint, test.status, test.body);
        auto delegate = std::make_shared<RecordingFacebookDelegate>();
        // Called directly and not through one of the actions, because this call takes a delegate
        // that can record the outcome.
        ZelvoFacebook::postToTimelineWithRequestURLString(ZelvoFacebook::FacebookTimelinePostURLString(), { { "name", "start" } }, delegate);
        ASSERT_TRUE(waitForRequests(Endpoint));
        // The server sees the request before the application has handled the answer. The pause
        // lets the events arrive, and gives the silent cases time to prove silent.
        settle();
        EXPECT_EQ(delegate->events, test.events);
    }

    // Without a services server nothing is sent and no login is asked for.
    HXFacebook::removeCredentials();
    // Both switches are on, so that they cannot be the reason why nothing is sent; only the empty
    // server address is left to stop the action.
    setSwitches(true, true);
    Foundation::Settings::setOverride("ServicesServerBaseURL", "");
    server.clearRequests();
    ZelvoFacebook::postToTimelineProgramFinish(program("Evening", { { catalogueAsana(), 30 } }), 30);
    settle();
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(openedURLs().empty());
}

}
