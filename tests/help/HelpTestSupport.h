#pragma once

#include <HXZendesk.h>
#include <HXZendeskConnection.h>
#include <HXZendeskFactory.h>
#include <support/TestServer.h>

#include <foundation/FileSystem.h>
#include <foundation/Log.h>
#include <foundation/NotificationCenter.h>
#include <foundation/Paths.h>
#include <foundation/RunLoop.h>
#include <foundation/Settings.h>
#include <foundation/Strings.h>
#include <foundation/UserDefaults.h>
#include <net/Reachability.h>
#include <net/URLOpener.h>
#include <ui/Application.h>
#include <ui/NavigationController.h>
#include <ui/PopoverController.h>
#include <ui/TestDriver.h>

#include <support/FreshHome.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace HelpTest {

// The help desk's account as the tests configure it; the desk lives under "/support/api" of the
// loopback server.
inline constexpr char const* AccountUser = "agent@example.com";
inline constexpr char const* AccountPassword = "pa55word";
inline constexpr char const* UserEmail = "anna@example.org";

// Everything a report of a request says, in order.
struct RecordingConnectionDelegate : HXZendeskConnectionDelegate {
    std::vector<std::string> events;
    std::optional<Net::Error> error;
    std::optional<std::string> ticketId;
    std::optional<Foundation::Value> object;

    void zendeskConnection(HXZendeskConnection&, std::optional<Net::Error> const& failure) override
    {
        events.push_back("fail");
        error = failure;
    }
    void zendeskAddUserTicketConnection(HXZendeskConnection&, int code, std::optional<std::string> const& identifier) override
    {
        events.push_back("ticket " + std::to_string(code));
        ticketId = identifier;
    }
    void zendeskAddUserCommentConnection(HXZendeskConnection&, int code) override { events.push_back("comment " + std::to_string(code)); }
    void zendeskUserCommentsConnection(HXZendeskConnection&, std::optional<Foundation::Value> const& answer) override
    {
        events.push_back(answer ? "comments" : "comments nothing");
        object = answer;
    }
    void zendeskUserTicketsConnection(HXZendeskConnection&, std::optional<Foundation::Value> const& answer) override
    {
        events.push_back(answer ? "tickets" : "tickets nothing");
        object = answer;
    }
};

// A fresh home, the bundle, a virtual clock, a help-desk account on the loopback server and a fresh
// help-desk client for every test.
class HelpTestBase : public ::testing::Test {
protected:
    void SetUp() override
    {
        home = TestSupport::makeFreshHome("zelvo-help");
        Foundation::RunLoop::resetMain(std::make_shared<Foundation::VirtualClock>());
        Foundation::NotificationCenter::defaultCenter().removeAllObservers();
        UI::Application::reset(UI::InterfaceOrientation::LandscapeLeft);
        Net::Reachability::shared().setStatus(Net::Reachability::ReachableViaWiFi);
        Net::URLOpener::shared().clearOpenedURLs();
        configureAccount(server.url("/%@/api"));
        HXZendesk::update();
        // The stores say when they open; the tests have no use for it.
        Foundation::Log::setSink([](std::string_view) { });
    }
    void TearDown() override
    {
        HXZendesk::update();
        Foundation::Log::setSink(nullptr);
        UI::Application::reset();
        Foundation::RunLoop::resetMain(std::make_shared<Foundation::VirtualClock>());
        Foundation::NotificationCenter::defaultCenter().removeAllObservers();
        for (auto const* name : { "HelpDeskAccountName", "HelpDeskUserName", "HelpDeskPassword", "HelpDeskAddressPattern",
                 "SupportMailboxAddress", "SupportMailSubject" })
            Foundation::Settings::removeOverride(name);
        HXZendeskFactory::updateWithDesk({}, {}, {});
        Net::Reachability::shared().setStatus(Net::Reachability::ReachableViaWiFi);
        Foundation::UserDefaults::resetStandard();
        Foundation::Strings::setPreferredLanguages({});
        Foundation::Paths::setHome({});
        Foundation::Paths::setBundle({});
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
    }

    void configureAccount(std::string const& addressPattern, std::string const& accountName = "support")
    {
        Foundation::Settings::setOverride("HelpDeskAccountName", accountName);
        Foundation::Settings::setOverride("HelpDeskUserName", AccountUser);
        Foundation::Settings::setOverride("HelpDeskPassword", AccountPassword);
        Foundation::Settings::setOverride("HelpDeskAddressPattern", addressPattern);
    }

    // A user's folder, made on first use.
    std::string userFolder(std::string const& name)
    {
        auto folder = Foundation::Paths::join(home, name);
        Foundation::FileSystem::createDirectories(folder);
        return folder;
    }

    // Points the client at a user's folder with the user's e-mail.
    HXZendesk& deskFor(std::string const& name, std::string const& email = UserEmail)
    {
        auto& desk = HXZendesk::desk();
        desk.updateWithPath(userFolder(name), {}, email, "Zelvo");
        return desk;
    }

    static std::string deskPath(std::string const& path) { return "/support/api" + path; }

    // Runs the loop until the condition holds: sockets wake it at once; when nothing is due the
    // virtual clock creeps on by a millisecond, far below any time-out.
    static bool pump(std::function<bool()> const& done, double seconds = 10)
    {
        auto start = std::chrono::steady_clock::now();
        auto& loop = Foundation::RunLoop::main();
        while (!done()) {
            if (!loop.runOnce(0.005))
                loop.advance(0.001);
            if (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > seconds)
                return done();
        }
        return true;
    }

    // A few more turns for anything that might still arrive.
    static void settle() { pump([] { return false; }, 0.05); }

    std::string home;
    TestSupport::TestServer server;
};

// The names of the client's notifications in the order they were posted.
class NotificationLog {
public:
    NotificationLog()
    {
        for (auto const* name : { HXZendeskTicketDidSendNotification, HXZendeskTicketSendingDidFailNotification,
                 HXZendeskCommentDidSendNotification, HXZendeskCommentSendingDidFailNotification, HXZendeskTicketDidUpdateNotification })
            m_tokens.push_back(Foundation::NotificationCenter::defaultCenter().addObserver(name,
                [this](Foundation::Notification const& notification) { names.push_back(notification.name); }));
    }
    std::vector<std::string> names;

private:
    std::vector<Foundation::ObserverToken> m_tokens;
};

}
