/*
 * Sets up the social tests: a signed-in user, one loopback server behind several service
 * addresses, and a delegate that records callbacks. SetUp builds this state and points the
 * settings at the server; a test then triggers a request, runs the main run loop until the server
 * has seen it, and checks the recorded events, opened URLs or log lines. Settings, run loop, URL
 * opener and device info are shared by the whole process, so TearDown puts them back for the next
 * test.
 */
#pragma once

#include "ShareFixture.h"

#include <social/HXFacebook.h>
#include <social/MicroblogAccount.h>
#include <social/ZelvoFacebook.h>
#include <social/ZelvoTwitter.h>
#include <support/TestServer.h>

#include <ZelvoAppDelegate.h>
#include <foundation/DeviceInfo.h>
#include <foundation/RunLoop.h>
#include <foundation/Settings.h>
#include <net/URLOpener.h>
#include <ui/PopoverController.h>

#include <sys/stat.h>

namespace SocialTest {

inline constexpr char ApplicationID[] = "4711";
inline constexpr char Token[] = "tok-9f8e7d";

// Everything a request told its delegate, in order.
struct RecordingFacebookDelegate : HXFacebookDelegate {
    // One word per callback in order of arrival, so a test can compare the whole sequence and
    // notice a callback that came twice.
    std::vector<std::string> events;
    std::vector<std::string> recipients;
    // Shared by the about-me, likes and posts callbacks, so it holds only the latest answer; the
    // last matching entry in events tells which kind it is.
    Foundation::Value loaded;
    std::optional<Foundation::Dictionary> details;
    // Shared ownership keeps the controller alive for as long as the recorder holds it.
    std::shared_ptr<UI::PopoverController> popover;

    void shouldDismissFacebookController() override { events.push_back("dismiss"); }
    void facebookCanceled() override { events.push_back("canceled"); }
    void facebookDidLogin() override { events.push_back("login"); }
    void facebookDidSignUpWithUserDetails(std::optional<Foundation::Dictionary> const& row) override
    {
        // A sign-up without details gets its own word, and details is then emptied too, so an
        // earlier row can't be mistaken for this answer.
        events.push_back(row ? "signUp" : "signUp nothing");
        details = row;
    }
    void facebookSignUpFailed() override { events.push_back("signUpFailed"); }
    void facebookInvitationsSentWithRecipients(std::vector<std::string> const& ids) override
    {
        events.push_back("invitations");
        recipients = ids;
    }
    void facebookDidLogout() override { events.push_back("logout"); }
    void aboutMeDidLoad(Foundation::Value const& value) override
    {
        events.push_back("aboutMe");
        loaded = value;
    }
    void facebookAboutMeFailed() override { events.push_back("aboutMeFailed"); }
    void likesDidLoad(Foundation::Value const& value) override
    {
        events.push_back("likes");
        loaded = value;
    }
    void userPostsDidLoad(Foundation::Value const& value) override
    {
        events.push_back("posts");
        loaded = value;
    }
    void userPostsRequestFailedWithError(Net::Error const&) override { events.push_back("postsFailed"); }
    // The error itself is dropped; only whether there was one shows in the word.
    void postToTimelineFailedWithError(std::optional<Net::Error> const& error) override { events.push_back(error ? "timelineFailed" : "timelineFailed nil"); }
    void postToTimelineSucceded() override { events.push_back("timelineSucceeded"); }
    void setActivePopoverController(std::shared_ptr<UI::PopoverController> active) override
    {
        events.push_back("popover");
        popover = std::move(active);
    }
};

// A signed-in user's stores in a temporary home, the application delegate that routes opened URLs, a
// loopback server standing in for the social network, the services server and the microblog, and
// the virtual clock.
class SocialTestBase : public ShareTest::ShareTestBase {
protected:
    void SetUp() override
    {
        ShareTestBase::SetUp();
        Foundation::RunLoop::resetMain(std::make_shared<Foundation::VirtualClock>());
        Foundation::NotificationCenter::defaultCenter().removeAllObservers();
        Net::URLOpener::shared().clearOpenedURLs();
        appDelegate = std::make_unique<ZelvoAppDelegate>();
        user = login();
        // Comes last, so the delegate's constructor and the login run before these overrides are
        // set.
        configure();
    }
    void TearDown() override
    {
        for (auto const* name : SettingNames)
            Foundation::Settings::removeOverride(name);
        // The delegate goes while the application, run loop and temporary home it was used with
        // are still in place.
        appDelegate.reset();
        UI::Application::reset();
        Foundation::DeviceInfo::reset();
        Foundation::RunLoop::resetMain(std::make_shared<Foundation::VirtualClock>());
        Net::URLOpener::shared().clearOpenedURLs();
        ShareTestBase::TearDown();
    }

    // TearDown and goOffline both walk this list. A setting that configure overrides but that is
    // missing here would keep its override into the next test.
    static constexpr char const* SettingNames[] = { "FacebookApplicationID", "FacebookAuthorizationURL", "FacebookGraphBaseURL",
        "FacebookDialogBaseURL", "ServicesServerBaseURL", "ContentServerBaseURL", "AppStorePageURL", "TwitterAPIBaseURL", "PublicContentBaseURL" };

    void configure()
    {
        // The services share one server and are told apart by path, so a handler must be
        // registered under the full path, such as one starting with /graph or /micro.
        Foundation::Settings::setOverride("FacebookApplicationID", ApplicationID);
        Foundation::Settings::setOverride("FacebookAuthorizationURL", server.url("/dialog/oauth"));
        Foundation::Settings::setOverride("FacebookGraphBaseURL", server.url("/graph"));
        Foundation::Settings::setOverride("FacebookDialogBaseURL", server.url("/dialog"));
        Foundation::Settings::setOverride("ServicesServerBaseURL", server.url(""));
        Foundation::Settings::setOverride("ContentServerBaseURL", "http://content.example/zelvo");
        Foundation::Settings::setOverride("AppStorePageURL", "http://store.example/zelvo");
        Foundation::Settings::setOverride("TwitterAPIBaseURL", server.url("/micro"));
    }
    // The default: every address empty.
    void goOffline()
    {
        // Overrides with an empty text instead of removing the override, and blanks the
        // application ID along with the addresses.
        for (auto const* name : SettingNames)
            Foundation::Settings::setOverride(name, "");
    }

    void storeToken(std::string const& token = Token)
    {
        // A failed ASSERT leaves only this helper; the test body goes on after it.
        ASSERT_TRUE(HXFacebook::storeCredentials({ token, Foundation::DateSource::now().adding(3600) }));
    }
    std::string tokenFile() const { return HXFacebook::credentialsPath(); }
    static unsigned modeOf(std::string const& path)
    {
        // lstat looks at a symbolic link itself, not at its target. A missing file gives 0, the
        // same as a file with no permission bits.
        struct stat info { };
        if (::lstat(path.c_str(), &info) != 0)
            return 0;
        // Drops the file type and the special bits: 0100600 for a regular file becomes 0600.
        return info.st_mode & 0777;
    }

    std::vector<std::string> openedURLs() const { return Net::URLOpener::shared().openedURLs(); }
    std::string lastOpenedURL() const
    {
        auto urls = openedURLs();
        return urls.empty() ? std::string() : urls.back();
    }
    // Reads the most recently opened URL, so call it before anything else is opened; pass the
    // result to loginAnswer to answer that very request.
    std::string sentState() const { return Social::parameter(Social::urlParameters(lastOpenedURL()), "state").value_or(""); }
    std::string loginAnswer(std::string const& state, std::string const& token = Token) const
    {
        return std::string("fb") + ApplicationID + "://authorize#access_token=" + token + "&expires_in=3600&state=" + state;
    }

    // Runs the loop (real time for the sockets, virtual time standing still) until the server has
    // seen that many requests for the path.
    bool waitForRequests(std::string const& path, size_t count = 1)
    {
        // At least, not exactly, count requests: extra ones don't fail the wait, so check the
        // number separately where it matters.
        return Foundation::RunLoop::main().runUntil([&] { return server.requests(path).size() >= count; }, 10);
    }
    bool waitFor(std::function<bool()> const& predicate) { return Foundation::RunLoop::main().runUntil(predicate, 10); }
    // Lets the answers already on their way arrive: a short stretch of real time.
    void settle() { Foundation::RunLoop::main().runUntil([] { return false; }, 0.3); }

    void answerJSON(std::string const& path, int status, std::string body)
    {
        // Status and body are captured by copy because the handler runs after this call has
        // returned, and again for each further request.
        server.handleRaw(path, [status, body](TestSupport::RecordedRequest const&) {
            return TestSupport::TestServer::RawReply { status, body, { { "Content-Type", "application/json" } }, 0 };
        });
    }

    bool logMentions(std::string const& text) const
    {
        for (auto const& line : logLines) {
            if (line.find(text) != std::string::npos)
                return true;
        }
        return false;
    }

    // Constructed with the fixture, before SetUp runs, so configure can already ask it for URLs.
    TestSupport::TestServer server;
    std::unique_ptr<ZelvoAppDelegate> appDelegate;
    std::string user;
};

}
