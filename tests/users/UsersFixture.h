#pragma once

#include <content/managers/ManagersFixture.h>
#include <support/TestServer.h>

#include <foundation/Digest.h>
#include <foundation/RunLoop.h>
#include <foundation/Settings.h>
#include <foundation/UserDefaults.h>
#include <render/Renderer.h>
#include <screens/HXNavigationController.h>
#include <support/StandInShellServices.h>
#include <shell/UserListDelegate.h>
#include <ui/AlertView.h>
#include <ui/Button.h>
#include <ui/Application.h>
#include <ui/TableView.h>
#include <ui/TestDriver.h>
#include <ui/Window.h>
#include <users/UsersServices.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The cell of a row once the window is laid out (tables make cells only for the rows in sight).
inline UI::TableViewCell* cellAt(UI::TableView& table, UI::IndexPath indexPath)
{
    UI::Application::shared().window().layoutIfNeeded();
    return table.cellForRowAtIndexPath(indexPath);
}

namespace UsersTest {

// The login reports the screens send.
struct LoginRecorder final : UserListDelegate {
    void didLoginWithProfileController(UI::ViewController*, std::string const& userUUID) override { logins.push_back(userUUID); }
    std::vector<std::string> logins;
};

// The social services as these tests use them: every call is recorded in order, the about-me
// request waits for the test to answer it, the login button is a plain one, there is no sharing
// options screen and the help menu is a plain screen.
class RecordingUsersServices : public UsersServices {
public:
    void facebookCleanup() override { record("facebookCleanup"); }
    void socialSignout() override { record("socialSignout"); }
    void loadAboutMe(std::function<void(Foundation::Value const&)> done) override
    {
        record("loadAboutMe");
        pendingAboutMe = std::move(done);
    }
    void facebookSignUp(std::string const& userId) override { record("facebookSignUp " + userId); }
    void streamPublishWithMessage(std::string const& message) override { record("streamPublish " + message); }
    std::shared_ptr<UI::ViewController> makeSharingOptions() override
    {
        record("makeSharingOptions");
        return nullptr;
    }
    std::shared_ptr<UI::ViewController> makeHelpMenu() override
    {
        record("makeHelpMenu");
        auto help = std::make_shared<UI::ViewController>();
        help->setTitle("Help");
        return help;
    }

    // A plain stand-in of the network's login button, of its size.
    std::shared_ptr<UI::Button> makeLoginButton() override
    {
        auto button = UI::Button::buttonWithType(UI::Button::Type::Custom);
        button->setFrame({ 0, 0, 240, 40 });
        return button;
    }

    std::vector<std::string> const& calls() const { return m_calls; }
    void clearCalls() { m_calls.clear(); }
    // The last about-me request, for the test to answer.
    std::function<void(Foundation::Value const&)> pendingAboutMe;

private:
    void record(std::string call) { m_calls.push_back(std::move(call)); }

    std::vector<std::string> m_calls;
};

// A temporary home over the real bundle, a fresh application on a virtual clock, the recording
// social services, and a mail relay on 127.0.0.1 that accepts every mail until told otherwise.
class UsersTestBase : public ManagersTest::ManagersTestBase {
protected:
    void SetUp() override
    {
        Foundation::RunLoop::resetMain(std::make_shared<Foundation::VirtualClock>());
        ManagersTestBase::SetUp();
        // The user defaults of this test's home, which the screens write.
        Foundation::UserDefaults::resetStandard();
        UI::Application::reset(UI::InterfaceOrientation::LandscapeLeft);
        UI::Image::clearCache();
        services = std::make_shared<RecordingUsersServices>();
        UsersServices::install(services);
        ShellServices::install(std::make_unique<TestSupport::StandInShellServices>());
        Foundation::Settings::setOverride("MailRelayBaseURL", server.url("/relay"));
        Foundation::Settings::setOverride("MailRelayPassword", "relay-secret");
        relayAnswers(200, "ok");
    }
    void TearDown() override
    {
        navigation.reset();
        UI::Application::reset();
        UsersServices::install(nullptr);
        ShellServices::install(nullptr);
        Foundation::Settings::removeOverride("MailRelayBaseURL");
        Foundation::Settings::removeOverride("MailRelayPassword");
        Foundation::UserDefaults::standard().remove("NSUserDefaultsLastUserKey");
        Foundation::UserDefaults::standard().remove("ApplicationLanguageKey");
        ManagersTestBase::TearDown();
        Foundation::RunLoop::resetMain(std::make_shared<Foundation::VirtualClock>());
    }

    void relayAnswers(int status, std::string body) { server.respond("/relay/mailer.php", status, std::move(body)); }

    // Every field of every mail the relay received, the Base64 message decoded as well.
    std::string everythingMailed() const
    {
        std::string all;
        for (auto const& request : server.requests("/relay/mailer.php")) {
            all += request.body + "\n";
            for (auto const& [name, value] : request.params) {
                all += name + "=" + value + "\n";
                if (auto decoded = Foundation::Digest::base64Decode(value))
                    all += std::string(decoded->begin(), decoded->end()) + "\n";
            }
        }
        return all;
    }
    std::optional<std::string> lastMailedMessage() const
    {
        auto requests = server.requests("/relay/mailer.php");
        if (requests.empty())
            return std::nullopt;
        auto message = requests.back().param("message");
        if (!message)
            return std::nullopt;
        auto decoded = Foundation::Digest::base64Decode(*message);
        if (!decoded)
            return std::nullopt;
        return std::string(decoded->begin(), decoded->end());
    }

    // A stored user as registration leaves it.
    std::string addUser(std::string const& name, std::string const& password = {}, std::string const& email = "user@example.org")
    {
        auto uuid = Foundation::Digest::uuidString();
        EXPECT_TRUE(OptionsManager::manager().createProfileWithUserUUID(uuid, name, email, password, 1, "30", 60, 170, 1));
        return uuid;
    }

    // The screen as the root of a navigation controller that is the window's root.
    template<typename Screen>
    std::shared_ptr<Screen> show(std::shared_ptr<Screen> screen)
    {
        navigation = std::make_shared<HXNavigationController>(screen);
        UI::Application::shared().setRootViewController(navigation);
        driver.wait(0.5);
        return screen;
    }

    // The title of the alert on top (its message when it has no title); "" when none is shown.
    static std::string topAlertText()
    {
        auto const& alerts = UI::Application::shared().visibleAlerts();
        if (alerts.empty())
            return {};
        auto const& alert = alerts.back();
        return alert->title().empty() ? alert->message() : alert->title();
    }
    static size_t alertCount() { return UI::Application::shared().visibleAlerts().size(); }
    void dismissAlerts()
    {
        while (!UI::Application::shared().visibleAlerts().empty())
            driver.answerAlertIndex(0);
        driver.wait(0.5);
    }

    // Runs the loop until the worker threads' answers have landed.
    static bool waitFor(std::function<bool()> const& predicate, double seconds = 20)
    {
        return Foundation::RunLoop::main().runUntil(predicate, seconds);
    }

    static std::string localized(char const* key, char const* table = "Localizable")
    {
        return Foundation::Strings::localized(key, table);
    }

    static std::string screenshotPath(std::string const& name)
    {
        char const* build = std::getenv("ZELVO_TEST_BUILD_DIR");
        std::filesystem::path dir = std::filesystem::path(build ? build : std::filesystem::temp_directory_path().string()) / "screenshots";
        std::filesystem::create_directories(dir);
        return (dir / name).string();
    }

    TestSupport::TestServer server;
    std::shared_ptr<RecordingUsersServices> services;
    std::shared_ptr<HXNavigationController> navigation;
    UI::TestDriver driver;
};

}
