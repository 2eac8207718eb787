// The social-network client against a loopback server: the login and its completion through the
// shell's opened URLs, the token file, the API requests and their answers, posts, uploads and
// invitations, and the offline default.
#include "SocialFixture.h"

#include <foundation/Formatter.h>
#include <foundation/HomeLock.h>
#include <foundation/Json.h>
#include <foundation/Paths.h>
#include <social/HXFBPublishController.h>
#include <ui/NavigationController.h>

#include <csignal>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <support/EnglishText.h>
#include <support/OpenerThatCannotStart.h>
#include <support/OpenerThatFails.h>

#include <optional>

// POSIX leaves the declaration of environ to the program; the second-start test copies its entries
// for the child.
extern char** environ;

using namespace SocialTest;

namespace {

class FacebookClientTest : public SocialTestBase { };

// Each row starts from no stored token, may begin a login, and opens one address as if the browser
// had returned to it. openURL says whether a waiting login took the address, which is a separate
// matter from success: a refusal is taken too but leaves no token. After the table, the token
// file, the request and the login page of the last, good row are examined.
TEST_F(FacebookClientTest, OnlyTheGoodLoginCompletionStoresTheTokenAndResumesTheRequest)
{
    answerJSON("/graph/me", 200, R"({"id":"42","name":"Anna"})");
    std::string const scheme = std::string("fb") + ApplicationID;
    struct Case {
        char const* name;
        bool startLogin;
        // A function rather than a string, because the state is made when the login starts and is
        // not known before.
        std::function<std::string(std::string const& state)> url;
        bool accepted;
        // An answer that carries no state of a waiting login belongs to none of them: they wait on.
        bool stillWaiting;
        std::vector<std::string> events;
    };
    // The rows turn on the state: an answer whose state matches ends the login whatever else it
    // says, and one whose state is missing or altered leaves it waiting. So "wrong scheme", with
    // the right state but fb999, is accepted and ends the login with no event and no token, while
    // "wrong state", one digit longer, is refused.
    std::vector<Case> cases {
        { "not pending", false, [&](std::string const&) { return loginAnswer("0123456789abcdef"); }, false, false, {} },
        { "wrong scheme", true, [&](std::string const& state) { return "fb999://authorize#access_token=x&state=" + state; }, true, false, {} },
        { "wrong state", true, [&](std::string const& state) { return loginAnswer(state + "0"); }, false, true, {} },
        { "missing state", true, [&](std::string const&) { return scheme + "://authorize#access_token=" + Token; }, false, true, {} },
        { "error", true, [&](std::string const& state) { return scheme + "://authorize?error=access_denied&state=" + state; }, true, false, { "canceled" } },
        { "good", true, [&](std::string const& state) { return loginAnswer(state); }, true, false, { "login", "aboutMe" } },
    };
    std::string goodURL;
    for (auto const& test : cases) {
        SCOPED_TRACE(test.name);
        // A token left by an earlier row would let loadAboutMe go straight to the server without a
        // login.
        HXFacebook::removeCredentials();
        server.clearRequests();
        auto delegate = std::make_shared<RecordingFacebookDelegate>();
        std::string state;
        if (test.startLogin) {
            ZelvoFacebook::loadAboutMeWithDelegate(delegate);
            EXPECT_TRUE(appDelegate->facebookLoginPending());
            state = sentState();
            EXPECT_EQ(state.size(), 32u);
        }
        auto url = test.url(state);
        EXPECT_EQ(appDelegate->openURL(url), test.accepted);
        EXPECT_EQ(appDelegate->facebookLoginPending(), test.stillWaiting);
        bool good = std::string(test.name) == "good";
        // The login event comes with the answer, but aboutMe waits for the server, so two events
        // are awaited. The other rows instead let things settle, giving a request or event that
        // should not come the time to show itself.
        if (good) {
            goodURL = url;
            EXPECT_TRUE(waitFor([&] { return delegate->events.size() >= 2; }));
        } else {
            settle();
        }
        EXPECT_EQ(delegate->events, test.events);
        EXPECT_EQ(Foundation::FileSystem::exists(tokenFile()), good);
        EXPECT_EQ(server.requests("/graph/me").size(), good ? 1u : 0u);
        EXPECT_TRUE(alerts().empty());
        // The rows share one application delegate, so a login left waiting here would still be
        // pending in the next row, where facebookLoginPending is checked. It is ended with a
        // refusal that carries the unaltered state.
        if (test.stillWaiting) {
            // Its own answer still finds it.
            EXPECT_TRUE(appDelegate->openURL(scheme + "://authorize?error=access_denied&state=" + state));
            EXPECT_EQ(delegate->events, std::vector<std::string> { "canceled" });
            EXPECT_FALSE(appDelegate->facebookLoginPending());
        }
    }

    // The token: only its owner may read the file; the request carried it in a header, not in the URL.
    EXPECT_EQ(modeOf(tokenFile()), 0600u);
    // The good row is the last and a row begins by removing the credentials, so what is stored now
    // is the good row's token.
    auto stored = HXFacebook::storedCredentials();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->accessToken, Token);
    auto requests = server.requests("/graph/me");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("Authorization").value_or(""), std::string("Bearer ") + Token);
    EXPECT_TRUE(requests[0].params.empty());
    // The login page was asked for the application's permissions and its own return address.
    auto page = Social::urlParameters(lastOpenedURL());
    EXPECT_EQ(Social::parameter(page, "client_id").value_or(""), ApplicationID);
    EXPECT_EQ(Social::parameter(page, "redirect_uri").value_or(""), scheme + "://authorize");
    EXPECT_EQ(Social::parameter(page, "scope").value_or(""),
        "read_stream,publish_stream,offline_access,user_about_me,user_birthday,email,user_likes,publish_actions");

    // The good answer opened once more: no login waits, so nothing happens.
    EXPECT_FALSE(appDelegate->openURL(goodURL));
    settle();
    EXPECT_EQ(server.requests("/graph/me").size(), 1u);
    // The token travelled through the opened URL and the request, yet must not show up in the log.
    EXPECT_FALSE(logMentions(Token));
}

#ifdef ZELVO_TEST_EXECUTABLE
// The browser hands the login's return to a new start of the application, as the desktop entry
// declares; that start passes it to the copy running in its window and ends.
TEST_F(FacebookClientTest, ALoginReturningToASecondStartCompletesInTheRunningCopy)
{
    answerJSON("/graph/me", 200, R"({"id":"42","name":"Anna"})");
    // This process is the copy running on the home: it holds it.
    Foundation::HomeLock lock(Foundation::Paths::home());
    ASSERT_EQ(lock.state(), Foundation::HomeLock::State::Held);
    // The running copy has to listen before the child starts, or the child would find the home
    // held and nobody to take its address.
    ASSERT_TRUE(appDelegate->listenForOpenedURLs());
    auto delegate = std::make_shared<RecordingFacebookDelegate>();
    ZelvoFacebook::loadAboutMeWithDelegate(delegate);
    ASSERT_TRUE(appDelegate->facebookLoginPending());

    // The second start has no display of its own: had it not handed the address over, it could not
    // open a window and would end with a failure.
    std::vector<std::string> environment { "ZELVO_HOME=" + Foundation::Paths::home() };
    for (char** variable = environ; *variable; ++variable) {
        std::string text = *variable;
        if (text.rfind("DISPLAY=", 0) != 0 && text.rfind("WAYLAND_DISPLAY=", 0) != 0 && text.rfind("ZELVO_HOME=", 0) != 0)
            environment.push_back(text);
    }
    // envp holds pointers into the strings, so it is filled after the last string was added: a
    // growing vector moves its strings and could leave the pointers dangling. posix_spawn needs
    // the null at the end.
    std::vector<char*> envp;
    for (auto& variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::string program = ZELVO_TEST_EXECUTABLE;
    std::string url = loginAnswer(sentState());
    char* argv[] = { program.data(), url.data(), nullptr };
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    int status = -1;
    // WNOHANG makes waitpid return at once while the child lives, so waitFor can keep polling and
    // this process stays able to take the address the child hands over. A blocking wait could
    // leave the two waiting for each other.
    bool ended = waitFor([&] { return ::waitpid(child, &status, WNOHANG) == child; });
    // A child that overstays is killed and reaped before the assertion leaves the test, so neither
    // a running process nor a zombie stays behind.
    if (!ended) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    ASSERT_TRUE(ended);
    // WIFEXITED comes first, as WEXITSTATUS means something only for a child that exited by
    // itself, not by a signal.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the second start handed the address over";

    ASSERT_TRUE(waitFor([&] { return delegate->events.size() >= 2; }));
    EXPECT_EQ(delegate->events, (std::vector<std::string> { "login", "aboutMe" }));
    EXPECT_FALSE(appDelegate->facebookLoginPending());
    auto stored = HXFacebook::storedCredentials();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->accessToken, Token);
}
#endif

// The pending count through the test: two logins give 2, the answer to the second leaves 1, the
// invitation dialog makes it 2 again, and the answers to the dialog and to the first login bring
// it to 0. Matching goes by state, not by the order of starting.
TEST_F(FacebookClientTest, EachLoginAndDialogWaitsForItsOwnAnswer)
{
    answerJSON("/graph/me", 200, R"({"id":"42","name":"Anna"})");
    auto aboutMe = std::make_shared<RecordingFacebookDelegate>();
    ZelvoFacebook::loadAboutMeWithDelegate(aboutMe);
    // The state is that of the page just opened, so it is read before the next request opens
    // another.
    auto aboutMeState = sentState();
    auto signIn = std::make_shared<RecordingFacebookDelegate>();
    ZelvoFacebook::signInWithParentController(nullptr, signIn);
    auto signInState = sentState();
    ASSERT_NE(aboutMeState, signInState);
    EXPECT_EQ(appDelegate->pendingLoginCount(), 2u);

    // The later login's answer completes it alone; the earlier one waits on for its own.
    ASSERT_TRUE(appDelegate->openURL(loginAnswer(signInState, "tok-second")));
    // The sign-in had no request to resume, hence login alone; aboutMe further down gets its
    // request's answer as a second event.
    EXPECT_EQ(signIn->events, std::vector<std::string> { "login" });
    EXPECT_TRUE(aboutMe->events.empty());
    EXPECT_EQ(appDelegate->pendingLoginCount(), 1u);

    // With a login at hand, an invitation dialog joins the one still waiting.
    auto invitations = std::make_shared<RecordingFacebookDelegate>();
    ZelvoFacebook::sendAppInvitations("Join me", invitations);
    // Draining runs what the call queued on the main loop. Without it the last opened page could
    // still be the sign-in's and dialogState would hold the wrong state.
    Foundation::RunLoop::main().drain();
    auto dialogState = sentState();
    EXPECT_EQ(appDelegate->pendingLoginCount(), 2u);
    ASSERT_TRUE(appDelegate->openURL(std::string("fb") + ApplicationID + "://dialog?success=1&to[0]=7&state=" + dialogState));
    EXPECT_EQ(invitations->events, std::vector<std::string> { "invitations" });

    ASSERT_TRUE(appDelegate->openURL(loginAnswer(aboutMeState)));
    ASSERT_TRUE(waitFor([&] { return aboutMe->events.size() >= 2; }));
    EXPECT_EQ(aboutMe->events, (std::vector<std::string> { "login", "aboutMe" }));
    EXPECT_FALSE(appDelegate->facebookLoginPending());
    EXPECT_TRUE(alerts().empty());
}

TEST_F(FacebookClientTest, APageThatCannotBeOpenedFailsAtOnceAndLeavesTheOthersWaiting)
{
    answerJSON("/graph/me", 200, R"({"id":"42","name":"Anna"})");
    auto waiting = std::make_shared<RecordingFacebookDelegate>();
    ZelvoFacebook::loadAboutMeWithDelegate(waiting);
    auto waitingState = sentState();
    auto const networkAlert = std::vector<std::string> { englishText("InternetShortErrorAlert") };

    // Addresses without a scheme cannot be handed to the browser.
    Foundation::Settings::setOverride("FacebookAuthorizationURL", "oauth-page");
    auto login = std::make_shared<RecordingFacebookDelegate>();
    ZelvoFacebook::signInWithParentController(nullptr, login);
    // One entry is left, the earlier login's: the failed one does not stay pending. Its delegate
    // hears nothing; the user gets the alert.
    EXPECT_EQ(appDelegate->pendingLoginCount(), 1u);
    EXPECT_EQ(alertTitles(), networkAlert);
    EXPECT_TRUE(login->events.empty());
    dismissAlerts();

    // With a token at hand the invitation goes to the dialog instead of opening a login page
    // first.
    storeToken();
    Foundation::Settings::setOverride("FacebookDialogBaseURL", "dialog-page");
    auto invitations = std::make_shared<RecordingFacebookDelegate>();
    ZelvoFacebook::sendAppInvitations("Join me", invitations);
    Foundation::RunLoop::main().drain();
    EXPECT_EQ(appDelegate->pendingLoginCount(), 1u);
    EXPECT_EQ(alertTitles(), networkAlert);
    EXPECT_TRUE(logMentions("Send invitations fails"));
    dismissAlerts();

    // The token saved for the dialog is dropped and configure sets the addresses anew, so the
    // first login ends under the conditions it was started in.
    HXFacebook::removeCredentials();
    configure();
    ASSERT_TRUE(appDelegate->openURL(loginAnswer(waitingState)));
    ASSERT_TRUE(waitFor([&] { return waiting->events.size() >= 2; }));
    EXPECT_EQ(waiting->events, (std::vector<std::string> { "login", "aboutMe" }));
    EXPECT_FALSE(appDelegate->facebookLoginPending());
}

// A stored token is used by loadLikes but passed over by the sign-in, whose answer then replaces
// it. The count of opened pages tells the two apart: 0 after the first, 1 after the second, 2 once
// the token is gone and the likes are asked for again.
TEST_F(FacebookClientTest, SignInAlwaysLogsInAndOtherRequestsUseTheStoredToken)
{
    storeToken();
    answerJSON("/graph/me/likes", 200, R"({"data":[{"id":"1"}]})");
    auto delegate = std::make_shared<RecordingFacebookDelegate>();
    ZelvoFacebook::loadLikesWithDelegate(delegate);
    EXPECT_TRUE(openedURLs().empty());
    ASSERT_TRUE(waitFor([&] { return !delegate->events.empty(); }));
    EXPECT_EQ(delegate->events, std::vector<std::string> { "likes" });
    EXPECT_TRUE(alerts().empty()) << "likes show no success alert";

    auto signIn = std::make_shared<RecordingFacebookDelegate>();
    ZelvoFacebook::signInWithParentController(nullptr, signIn);
    EXPECT_EQ(openedURLs().size(), 1u);
    EXPECT_TRUE(appDelegate->openURL(loginAnswer(sentState(), "tok-new")));
    EXPECT_EQ(signIn->events, std::vector<std::string> { "login" });
    EXPECT_EQ(HXFacebook::storedCredentials()->accessToken, "tok-new");

    // Log-out and clean-up forget the token; the next request logs in again.
    ZelvoFacebook::logoutWithDelegate(signIn);
    EXPECT_EQ(signIn->events.back(), "logout");
    EXPECT_FALSE(Foundation::FileSystem::exists(tokenFile()));
    storeToken();
    ZelvoFacebook::cleanup();
    EXPECT_FALSE(Foundation::FileSystem::exists(tokenFile()));
    ZelvoFacebook::loadLikesWithDelegate(delegate);
    EXPECT_EQ(openedURLs().size(), 2u);

    // Deleting the profile takes the token with the user's folder.
    storeToken();
    // The path is read before the profile goes, so the check looks at the deleted user's file
    // whoever is current afterwards.
    auto path = tokenFile();
    OptionsManager::manager().deleteCurrentProfile();
    EXPECT_FALSE(Foundation::FileSystem::exists(path));
}

// Runs requests with a token at hand and compares two outcomes, the delegate's event and the
// alert, which do not go hand in hand. A failed status brings both here, but a likes answer with a
// string for its data raises the alert without an event, and a sign-up answer that is an object
// instead of a list brings neither.
TEST_F(FacebookClientTest, AnswersCountOnlyWithSuccessAndTheExpectedShape)
{
    storeToken();
    struct Case {
        char const* path;
        int status;
        char const* body;
        std::function<void(std::shared_ptr<HXFacebookDelegate>)> start;
        char const* event;
        bool failureAlert;
    };
    auto aboutMe = [](std::shared_ptr<HXFacebookDelegate> d) { ZelvoFacebook::loadAboutMeWithDelegate(d); };
    auto likes = [](std::shared_ptr<HXFacebookDelegate> d) { ZelvoFacebook::loadLikesWithDelegate(d); };
    auto posts = [](std::shared_ptr<HXFacebookDelegate> d) { ZelvoFacebook::loadUserPostsWithDelegate(d); };
    auto signUp = [](std::shared_ptr<HXFacebookDelegate> d) { ZelvoFacebook::signUpWithParentController(nullptr, d); };
    // A 500 with a good body and a 200 with an error object both fail, so neither status nor body
    // is enough alone. An empty sign-up list is a success without a user, reported as "signUp
    // nothing".
    std::vector<Case> cases {
        { "/graph/me", 200, R"({"id":"42"})", aboutMe, "aboutMe", false },
        { "/graph/me", 500, R"({"id":"42"})", aboutMe, "aboutMeFailed", true },
        { "/graph/me", 200, "<html>", aboutMe, "aboutMeFailed", true },
        { "/graph/me", 200, R"({"error":{"message":"expired"}})", aboutMe, "aboutMeFailed", true },
        { "/graph/me/likes", 200, R"({"data":"none"})", likes, "", true },
        { "/graph/me/posts", 200, R"({"data":[]})", posts, "posts", false },
        { "/graph/me/posts", 404, "", posts, "postsFailed", true },
        { "/graph/method/facebook.fql.query", 200, R"([{"uid":"7","name":"Anna"}])", signUp, "signUp", false },
        { "/graph/method/facebook.fql.query", 200, R"([])", signUp, "signUp nothing", false },
        { "/graph/method/facebook.fql.query", 200, R"({"uid":"7"})", signUp, "", false },
        { "/graph/method/facebook.fql.query", 503, "", signUp, "signUpFailed", true },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(std::string(test.path) + " " + std::to_string(test.status) + " " + test.body);
        dismissAlerts();
        server.clearRequests();
        answerJSON(test.path, test.status, test.body);
        auto delegate = std::make_shared<RecordingFacebookDelegate>();
        test.start(delegate);
        // The request's arrival comes before its answer is handled, so things settle once more
        // before events and alerts are compared.
        ASSERT_TRUE(waitForRequests(test.path));
        settle();
        EXPECT_EQ(delegate->events, std::string(test.event).empty() ? std::vector<std::string> {} : std::vector<std::string> { test.event });
        EXPECT_EQ(alertTitles(), test.failureAlert ? std::vector<std::string> { englishText("InternetShortErrorAlert") }
                                                   : std::vector<std::string> {});
    }
    // Requests are cleared for each row, so this is the last row's query; the question asked does
    // not depend on the 503 it was answered with.
    auto query = server.requests("/graph/method/facebook.fql.query");
    ASSERT_FALSE(query.empty());
    EXPECT_EQ(query[0].param("query").value_or(""), "select uid, username, name, birthday_date, sex, email from user where uid = me()");
}

// The icon's address is a base plus /facebook_icon.png: the public content address in the third
// row, the content server in the last two. A file: base yields no picture and a file: store no
// link, each judged by itself. In the second row only the store is on the web, so the post has a
// link and no picture; the fourth row is the reverse.
TEST_F(FacebookClientTest, PostsCarryOnlyAddressesAnyoneCanOpen)
{
    storeToken();
    answerJSON("/graph/method/stream.publish", 200, R"({"id":"1_2"})");
    struct Case {
        char const* content;
        char const* publicContent;
        char const* store;
        char const* icon; // empty: no picture
        char const* link; // empty: no link
    };
    Case const cases[] = {
        { "file:///opt/zelvo/demo-content", "", "", "", "" },
        { "file:///opt/zelvo/demo-content", "", "https://store.example/zelvo", "", "https://store.example/zelvo" },
        { "file:///opt/zelvo/demo-content", "https://cdn.example/zelvo", "", "https://cdn.example/zelvo/facebook_icon.png", "" },
        { "http://content.example/zelvo", "", "file:///tmp/store", "http://content.example/zelvo/facebook_icon.png", "" },
        { "http://content.example/zelvo", "", "http://store.example/zelvo", "http://content.example/zelvo/facebook_icon.png",
            "http://store.example/zelvo" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.content) + " " + c.publicContent + " " + c.store);
        Foundation::Settings::setOverride("ContentServerBaseURL", c.content);
        Foundation::Settings::setOverride("PublicContentBaseURL", c.publicContent);
        Foundation::Settings::setOverride("AppStorePageURL", c.store);
        server.clearRequests();
        ZelvoFacebook::streamPublishWithMessage(std::string("Practised"), std::string("Zelvo"), std::string("Yoga"), nullptr, nullptr);
        ASSERT_TRUE(waitForRequests("/graph/method/stream.publish"));
        settle();
        dismissAlerts();
        auto sent = server.requests("/graph/method/stream.publish")[0];
        // Goes over all the fields, so a local path is caught even in one that the checks below do
        // not name.
        for (auto const& [name, value] : sent.params)
            EXPECT_EQ(value.find("file:"), std::string::npos) << name << " = " << value;
        auto attachment = Foundation::Json::parse(sent.param("attachment").value_or(""));
        ASSERT_TRUE(attachment);
        // find gives null where the attachment has no media, which the table writes as an empty
        // icon. The picture's href is the store link, so it is expected only when there is a
        // picture.
        auto const* media = attachment->asDictionary().find("media");
        EXPECT_EQ(media ? media->asArray().at(0)["src"].toString() : "", c.icon);
        EXPECT_EQ(media ? media->asArray().at(0)["href"].toString() : "", media ? c.link : "");
        // A missing field is read as an empty list, so a post without links may leave action_links
        // out or send it empty.
        auto links = Foundation::Json::parse(sent.param("action_links").value_or("[]"));
        ASSERT_TRUE(links && links->isArray());
        EXPECT_EQ(links->asArray().empty() ? "" : links->asArray().at(0)["href"].toString(), c.link);
    }
}

// The same call posts at once with no parent and shows a form with one. The first post checks the
// fields, the second that a post with no message loses its name and description, the third that
// the text edited in the form is what gets sent.
TEST_F(FacebookClientTest, PostsGoOutFieldByFieldThroughTheFormOrAtOnce)
{
    storeToken();
    answerJSON("/graph/method/stream.publish", 200, R"({"id":"1_2"})");

    // Without a parent screen the post goes out at once.
    ZelvoFacebook::streamPublishWithMessage(std::string("Hello & welcome=1"), std::string("Zelvo"), std::string("Yoga"), nullptr, nullptr);
    ASSERT_TRUE(waitForRequests("/graph/method/stream.publish"));
    settle();
    auto sent = server.requests("/graph/method/stream.publish")[0];
    EXPECT_EQ(sent.method, "POST");
    // The ampersand and the equals sign would split the field if the body were not encoded.
    EXPECT_EQ(sent.param("message").value_or(""), "Hello & welcome=1");
    EXPECT_EQ(sent.param("method").value_or(""), "stream.publish");
    auto attachment = Foundation::Json::parse(sent.param("attachment").value_or(""));
    ASSERT_TRUE(attachment);
    EXPECT_EQ((*attachment)["name"].toString(), "Zelvo");
    EXPECT_EQ((*attachment)["description"].toString(), "Yoga");
    EXPECT_EQ((*attachment)["media"].asArray().at(0)["src"].toString(), "http://content.example/zelvo/facebook_icon.png");
    EXPECT_EQ((*attachment)["media"].asArray().at(0)["href"].toString(), "http://store.example/zelvo");
    auto links = Foundation::Json::parse(sent.param("action_links").value_or(""));
    ASSERT_TRUE(links && links->isArray());
    EXPECT_EQ(links->asArray().at(0)["text"].toString(), Foundation::Strings::localized("ZELVOHD_APP_NAME"));
    // The success alert has an empty title and says its text in the message.
    EXPECT_EQ(alertTitles(), std::vector<std::string> { "" });
    EXPECT_EQ(alerts().at(0)->message(), englishText("CalendarQuotePostedSuccessfully"));
    dismissAlerts();

    // A post without a message carries no name or description either.
    server.clearRequests();
    ZelvoFacebook::streamPublishWithMessage(std::nullopt, std::string("Zelvo"), std::string("Yoga"), nullptr, nullptr);
    ASSERT_TRUE(waitForRequests("/graph/method/stream.publish"));
    sent = server.requests("/graph/method/stream.publish")[0];
    EXPECT_FALSE(sent.param("message"));
    // One entry is left, the media, where the first post had name, description and media.
    EXPECT_EQ(Foundation::Json::parse(sent.param("attachment").value_or(""))->asDictionary().size(), 1u);
    settle();
    dismissAlerts();

    // With a parent the form comes first; what the text view holds at the tap is published, and a
    // failure shows the network alert.
    answerJSON("/graph/method/stream.publish", 500, "");
    server.clearRequests();
    auto parent = std::make_shared<UI::ViewController>();
    auto navigation = std::make_shared<UI::NavigationController>(parent);
    UI::Application::shared().setRootViewController(navigation);
    auto delegate = std::make_shared<RecordingFacebookDelegate>();
    ZelvoFacebook::streamPublishWithMessage(std::string("Draft"), std::string("Zelvo"), std::string("Yoga"), parent, delegate, true);
    ASSERT_TRUE(delegate->popover);
    // The popover wraps the form in a navigation controller, so the form is found as its top
    // screen.
    auto content = std::dynamic_pointer_cast<UI::NavigationController>(delegate->popover->contentViewController());
    ASSERT_TRUE(content);
    auto* form = dynamic_cast<HXFBPublishController*>(content->topViewController());
    ASSERT_TRUE(form);
    EXPECT_EQ(form->className(), "HXFBPublishController_iPhone");
    EXPECT_EQ(form->contentSizeForViewInPopover().width, 320);
    EXPECT_EQ(form->contentSizeForViewInPopover().height, 420);
    EXPECT_EQ(form->textView()->text(), "Draft");
    EXPECT_EQ(form->nameLabel()->text(), "Zelvo");
    EXPECT_TRUE(server.requests().empty());
    form->textView()->setText("");
    form->rightNavigationButtonTapped();
    EXPECT_EQ(delegate->events, std::vector<std::string>({ "popover", "dismiss" }));
    ASSERT_TRUE(waitForRequests("/graph/method/stream.publish"));
    settle();
    EXPECT_EQ(server.requests("/graph/method/stream.publish")[0].param("message").value_or("<none>"), "");
    EXPECT_EQ(alertTitles(), std::vector<std::string> { englishText("InternetShortErrorAlert") });
}

TEST_F(FacebookClientTest, PhotoAndVideoUploadsCarryTheirFieldsAndFiles)
{
    storeToken();
    answerJSON("/graph/method/photos.upload", 200, R"({"pid":"1"})");
    answerJSON("/graph/videos", 200, R"({"id":"9"})");
    ZelvoFacebook::photosUploadWithCaption(std::string("My pose"), photo(8, 6));
    ASSERT_TRUE(waitForRequests("/graph/method/photos.upload"));
    auto photoRequest = server.requests("/graph/method/photos.upload")[0];
    EXPECT_NE(photoRequest.header("Content-Type").value_or("").find("multipart/form-data"), std::string::npos);
    ASSERT_TRUE(photoRequest.part("caption"));
    EXPECT_EQ(photoRequest.part("caption")->content, "My pose");
    ASSERT_TRUE(photoRequest.part("image"));
    EXPECT_EQ(photoRequest.part("image")->contentType, "image/jpeg");
    EXPECT_TRUE(UI::Image::imageWithData(Foundation::Data(photoRequest.part("image")->content.begin(), photoRequest.part("image")->content.end())));
    // Each post is told; the photo's is answered before the film goes, as an alert like one up is dropped.
    auto told = [&] { return alerts().size() == 1 && alerts().front()->message() == englishText("CalendarQuotePostedSuccessfully"); };
    ASSERT_TRUE(waitFor(told));
    dismissAlerts();

    auto video = Foundation::Paths::join(home.path(), "clip.mov");
    // The test compares bytes, so plain text does for the film.
    ASSERT_TRUE(TestSupport::writeBytes(video, "movie bytes"));
    ZelvoFacebook::uploadVideoFile(video, std::string("Sun salute"), std::string("Morning"), nullptr);
    ASSERT_TRUE(waitForRequests("/graph/videos"));
    auto videoRequest = server.requests("/graph/videos")[0];
    ASSERT_TRUE(videoRequest.part("title") && videoRequest.part("privacy") && videoRequest.part("video.mov"));
    EXPECT_EQ(videoRequest.part("title")->content, "Sun salute");
    EXPECT_EQ(videoRequest.part("description")->content, "Morning");
    EXPECT_EQ(videoRequest.part("privacy")->content, R"({"value":"EVERYONE"})");
    EXPECT_EQ(videoRequest.part("contentType")->content, "video/quicktime");
    EXPECT_EQ(videoRequest.part("video.mov")->content, "movie bytes");
    // The name sent is not that of the file on disk, which is clip.mov here.
    EXPECT_EQ(videoRequest.part("video.mov")->fileName, "video.mov");
    ASSERT_TRUE(waitFor(told));
}

// Every wall post (the quote of the day, a magazine article, the sign-up announcement, a photo or a
// film) is told with this one text: in every language it names no kind of post.
TEST_F(FacebookClientTest, ThePostedTextNamesNoKindOfPost)
{
    struct Language {
        char const* code;
        std::vector<char const*> kinds;
    };
    // The Russian fragments leave out the first letters, so they match whether the word begins
    // with a capital or not, and with various endings.
    for (auto const& language : std::vector<Language> { { "en", { "quote", "Quote", "article" } }, { "ru", { "итат", "тать" } },
             { "de", { "Zitat", "Artikel" } }, { "es", { "cita", "Cita", "artículo" } }, { "fr", { "citation", "Citation", "article" } },
             { "it", { "citazione", "Citazione", "articolo" } } }) {
        Foundation::Strings::setPreferredLanguages({ language.code });
        auto text = Foundation::Strings::localized("CalendarQuotePostedSuccessfully");
        // A key without a translation comes back as itself, so equality would mean the text is
        // missing, and the search for words below would pass for the wrong reason.
        EXPECT_NE(text, "CalendarQuotePostedSuccessfully") << language.code;
        for (auto const* kind : language.kinds)
            EXPECT_EQ(text.find(kind), std::string::npos) << language.code << ": " << text;
    }
    // The languages are set for the whole process, so later tests would otherwise run in Italian,
    // the last of the list.
    Foundation::Strings::setPreferredLanguages({});
}

TEST_F(FacebookClientTest, InvitationRecipientsAreDigitsOnlyAndEachOnce)
{
    storeToken();
    auto delegate = std::make_shared<RecordingFacebookDelegate>();
    ZelvoFacebook::sendAppInvitations("Join me", delegate);
    Foundation::RunLoop::main().drain();
    auto page = Social::urlParameters(lastOpenedURL());
    EXPECT_EQ(Social::parameter(page, "message").value_or(""), "Join me");
    auto base = std::string("fb") + ApplicationID + "://dialog?success=1&request=5";
    // to%5B0%5D decodes to to[0] and gives 123; 12ab is not all digits; the second 123 is a
    // repeat; 456 is taken; to[x] has no numeric index, so 789 is dropped. The result keeps the
    // order: 123, 456.
    ASSERT_TRUE(appDelegate->openURL(base + "&to%5B0%5D=123&to[1]=12ab&to[2]=123&to[3]=456&to[x]=789&state=" + sentState()));
    EXPECT_EQ(delegate->events, std::vector<std::string> { "invitations" });
    EXPECT_EQ(delegate->recipients, std::vector<std::string>({ "123", "456" }));

    // A dialog that did not succeed is only logged; one without recipients reports an empty list.
    ZelvoFacebook::sendAppInvitations("Join me", delegate);
    Foundation::RunLoop::main().drain();
    ASSERT_TRUE(appDelegate->openURL(std::string("fb") + ApplicationID + "://dialog?error_code=4201&state=" + sentState()));
    // Still the one event from the first dialog, since this one ended with an error code.
    EXPECT_EQ(delegate->events.size(), 1u);
    EXPECT_TRUE(logMentions("Send invitations fails"));
    ZelvoFacebook::sendAppInvitations("Join me", delegate);
    Foundation::RunLoop::main().drain();
    ASSERT_TRUE(appDelegate->openURL(base + "&state=" + sentState()));
    EXPECT_EQ(delegate->events.size(), 2u);
    // The recorder held 123 and 456 from before, so an empty list shows that the delegate was
    // called with one.
    EXPECT_TRUE(delegate->recipients.empty());
}

// Without a program to show the social network's pages, a log-in and the invitations' dialog end
// with the alert that the page cannot be opened, showing its address without the request's fields
// (its state among them); the connection is not blamed and no login stays pending. So it is when no
// opener can be started (at once) and when the opener ends finding no program for the page (then).
TEST_F(FacebookClientTest, APageNoProgramCanShowIsToldWithItsAddress)
{
    for (bool started : { false, true }) {
        SCOPED_TRACE(started ? "the opener ends with status 3" : "no opener can be started");
        // Optionals let just one of the two openers be built for a pass, in place, and be undone
        // when the pass ends.
        std::optional<TestSupport::OpenerThatCannotStart> missing;
        std::optional<TestSupport::OpenerThatFails> failing;
        if (started)
            failing.emplace();
        else
            missing.emplace();
        configure();
        auto delegate = std::make_shared<RecordingFacebookDelegate>();
        struct Case {
            char const* what;
            std::function<void()> start;
            std::string address;
        };
        std::vector<Case> cases = {
            { "sign-in", [&] { ZelvoFacebook::signInWithParentController(nullptr, delegate); }, server.url("/dialog/oauth") },
            { "invitations", [&] { ZelvoFacebook::sendAppInvitations("Join me", delegate); }, server.url("/dialog/apprequests") },
        };
        for (auto const& c : cases) {
            SCOPED_TRACE(c.what);
            // An invitation with no token would open the login page instead, and the alert would
            // show the address of /dialog/oauth.
            if (std::string(c.what) == "invitations")
                storeToken();
            Net::URLOpener::shared().clearOpenedURLs();
            c.start();
            Foundation::RunLoop::main().drain();
            ASSERT_EQ(openedURLs().size(), 1u);
            // Only a ceiling: the alert comes as soon as the opener's end is heard.
            ASSERT_TRUE(Foundation::RunLoop::main().runUntil([&] { return !alerts().empty(); }, 120));
            EXPECT_FALSE(appDelegate->facebookLoginPending());
            ASSERT_EQ(alertTitles(), std::vector<std::string> { englishText("LinkNotOpenedAlert") });
            // A started opener that found no program did not fail to start one.
            EXPECT_EQ(alerts()[0]->message(),
                Foundation::Formatter::format(englishText(started ? "LinkNotTakenAlertMessage" : "LinkNotOpenedAlertMessage"), c.address));
            EXPECT_EQ(alerts()[0]->message().find("state="), std::string::npos);
            dismissAlerts();
        }
        // Both failures reach the user through the alert alone: the delegate hears nothing and no
        // request goes to the server.
        EXPECT_TRUE(delegate->events.empty());
        EXPECT_TRUE(server.requests().empty());
    }
}

// The rest of the network is set up and a login is at hand; only the invitation dialog's address is
// missing, so nothing is tried and the connection is not to blame.
TEST_F(FacebookClientTest, InvitationsWithoutTheDialogsAddressSayTheServiceIsNotSetUp)
{
    storeToken();
    // An empty address means not set up, unlike the unusable "dialog-page" of the earlier test,
    // which ends in the network alert.
    Foundation::Settings::setOverride("FacebookDialogBaseURL", "");
    auto delegate = std::make_shared<RecordingFacebookDelegate>();
    ZelvoFacebook::sendAppInvitations("Join me", delegate);
    settle();
    EXPECT_TRUE(openedURLs().empty());
    EXPECT_FALSE(appDelegate->facebookLoginPending());
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(delegate->recipients.empty());
    EXPECT_EQ(alertTitles(), std::vector<std::string> { englishText("ServiceNotSetUpAlert") });
}

TEST_F(FacebookClientTest, NotSetUpNothingLeavesTheMachineAndSharingSaysTheServiceIsNotSetUp)
{
    goOffline();
    auto delegate = std::make_shared<RecordingFacebookDelegate>();
    ZelvoFacebook::loadAboutMeWithDelegate(delegate);
    ZelvoFacebook::streamPublishWithMessage(std::string("Hi"), std::string("Zelvo"), std::string("Yoga"), nullptr, delegate);
    settle();
    EXPECT_TRUE(openedURLs().empty());
    EXPECT_FALSE(appDelegate->facebookLoginPending());
    EXPECT_TRUE(server.requests().empty());
    // Told once: the second alert like it is dropped.
    EXPECT_EQ(alertTitles(), std::vector<std::string>(1, englishText("ServiceNotSetUpAlert")));

    // A login kept from earlier does not reach a network whose address is gone.
    dismissAlerts();
    storeToken();
    ZelvoFacebook::loadAboutMeWithDelegate(delegate);
    settle();
    EXPECT_TRUE(server.requests().empty());
    // The list of events covers both rounds, so its one entry also shows that the first load, made
    // with no token, reported nothing to the delegate.
    EXPECT_EQ(delegate->events, std::vector<std::string> { "aboutMeFailed" });
    EXPECT_EQ(alertTitles(), std::vector<std::string> { englishText("ServiceNotSetUpAlert") });
}

}
