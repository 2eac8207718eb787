// The user list's sign-up through the social network as the application wires it: the network's
// login button on the list, the login, the person's profile from a loopback server that answers as
// the network does, and the report to the rewards service.
#include <ApplicationServices.h>
#include <social/SocialFixture.h>

#include <Options.h>
#include <PracticeServices.h>
#include <asanas/AsanasServices.h>
#include <calendar/CalendarServices.h>
#include <foundation/Calendar.h>
#include <foundation/Json.h>
#include <programs/ProgramsServices.h>
#include <screens/HXNavigationController.h>
#include <shell/UserListDelegate.h>
#include <social/HXFacebookButton.h>
#include <social/ZelvoRewards.h>
#include <support/LabelFit.h>
#include <ui/CameraDevice.h>
#include <ui/ImageView.h>
#include <ui/Label.h>
#include <ui/LayoutCheck.h>
#include <ui/TestDriver.h>
#include <ui/Window.h>
#include <users/UserListController_iPad.h>
#include <users/UsersServices.h>

#include <filesystem>

using namespace SocialTest;

namespace {

struct LoginRecorder final : UserListDelegate {
    void didLoginWithProfileController(UI::ViewController*, std::string const& userUUID) override { logins.push_back(userUUID); }
    std::vector<std::string> logins;
};

class SocialSignUpTest : public SocialTestBase {
protected:
    void SetUp() override
    {
        SocialTestBase::SetUp();
        installApplicationServices();
        Foundation::Settings::setOverride("RewardsServiceBaseURL", server.url("/rewards"));
        Foundation::Settings::setOverride("RewardsSigningSalt", "salt-12345");
        server.respond("/rewards/invites/signup", 200, R"({"rewards":[]})");
        server.respond("/rewards/rewardPoints/balance", 200, R"({"rewards":[]})");
    }
    void TearDown() override
    {
        navigation.reset();
        ZelvoRewards::rewards().socialSignout();
        Foundation::Settings::removeOverride("RewardsServiceBaseURL");
        Foundation::Settings::removeOverride("RewardsSigningSalt");
        ShellServices::install(nullptr);
        ProgramsServices::install(nullptr);
        PracticeServices::install(nullptr);
        CalendarServices::install(nullptr);
        UsersServices::install(nullptr);
        AsanasServices::install(nullptr);
        UI::CameraDevice::install(nullptr);
        Foundation::Strings::setPreferredLanguages({ "en" });
        Foundation::Strings::clearCache();
        SocialTestBase::TearDown();
    }

    std::shared_ptr<UserListController_iPad> showUserList()
    {
        auto list = std::dynamic_pointer_cast<UserListController_iPad>(ShellServices::shared().makeUserList(&recorder));
        EXPECT_TRUE(list);
        navigation = std::make_shared<HXNavigationController>(list);
        UI::Application::shared().setRootViewController(navigation);
        driver.wait(0.5);
        return list;
    }

    static std::string screenshotPath(std::string const& name)
    {
        char const* build = std::getenv("ZELVO_TEST_BUILD_DIR");
        auto dir = std::filesystem::path(build ? build : std::filesystem::temp_directory_path().string()) / "screenshots";
        std::filesystem::create_directories(dir);
        return (dir / name).string();
    }

    LoginRecorder recorder;
    std::shared_ptr<HXNavigationController> navigation;
    UI::TestDriver driver;
};

TEST_F(SocialSignUpTest, TheProfileComesFromThePersonsNetworkProfileAndOnlyAnAccountIsRegistered)
{
    Foundation::DateSource::setFixed(Foundation::Calendar().date(2026, 6, 15, 12, 0, 0));
    // The network answers "me" with the person's fields, and its old profile query with fields of
    // other names, as it does.
    answerJSON("/graph/me", 200,
        R"({"id":"1000123","username":"gita.k","name":"Gita K","gender":"female","birthday":"06/16/1990","email":"gita@example.org"})");
    answerJSON("/graph/method/facebook.fql.query", 200,
        R"([{"uid":1000123,"username":"gita.k","name":"Gita K","birthday_date":"06/16/1990","sex":"female","email":"gita@example.org"}])");
    answerJSON("/graph/method/stream.publish", 200, R"({"id":"1_2"})");
    answerJSON("/graph/me/likes", 200, R"({"data":[]})");
    showUserList();
    // Every request ends before the next step: the start announcement, and the likes the rewards
    // rules read once an account is known.
    auto settleRequests = [&](std::vector<char const*> const& paths) {
        for (auto const* path : paths)
            EXPECT_TRUE(waitForRequests(path)) << path;
        settle();
        dismissAlerts();
    };

    auto signUp = [&] {
        recorder.logins.clear();
        Net::URLOpener::shared().clearOpenedURLs();
        EXPECT_TRUE(driver.tapText(Foundation::Strings::localized("LoginButtonTitle", "Localizable_HXFacebook")));
        EXPECT_TRUE(appDelegate->openURL(loginAnswer(sentState())));
        EXPECT_TRUE(waitFor([&] { return !recorder.logins.empty(); }));
        return recorder.logins.empty() ? std::string() : recorder.logins.front();
    };
    auto before = user;
    auto uuid = signUp();
    // The login of the sign-up belongs to the new profile, not to the user at hand, and the start
    // announcement goes out with it: the browser was asked once.
    EXPECT_EQ(OptionsManager::manager().currentUserUUID().value_or(""), uuid);
    ASSERT_TRUE(HXFacebook::storedCredentials());
    EXPECT_EQ(HXFacebook::storedCredentials()->accessToken, Token);
    EXPECT_FALSE(Foundation::FileSystem::exists(Foundation::Paths::join(userFolder(before), "HXFacebookCredentials.plist")));
    EXPECT_EQ(openedURLs().size(), 1u);
    auto stored = OptionsManager::manager().profileForUserUUID(uuid);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->name(), "gita.k");
    EXPECT_EQ(stored->group(), 1);
    EXPECT_EQ(stored->age().value_or(""), "35");
    ASSERT_TRUE(waitForRequests("/rewards/invites/signup"));
    auto registered = server.requests("/rewards/invites/signup");
    ASSERT_EQ(registered.size(), 1u);
    EXPECT_EQ(registered[0].param("userId").value_or(""), "1000123");
    EXPECT_EQ(registered[0].param("service").value_or(""), "facebook");
    EXPECT_EQ(ZelvoRewards::rewards().socialIds().get("facebook").toString(), "1000123");
    settleRequests({ "/graph/method/stream.publish", "/graph/me/likes" });
    // The start announcement is its message alone: no name or description goes with it.
    auto announced = server.requests("/graph/method/stream.publish");
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_EQ(announced[0].param("message").value_or(""), Foundation::Strings::localized("FacebookStartMessage"));
    auto attachment = Foundation::Json::parse(announced[0].param("attachment").value_or(""));
    ASSERT_TRUE(attachment && attachment->isDictionary());
    EXPECT_FALSE(attachment->asDictionary().contains("name"));
    EXPECT_FALSE(attachment->asDictionary().contains("description"));

    // A profile answer without an account id still makes the profile, and tells the rewards service
    // nothing.
    answerJSON("/graph/me", 200, R"({"name":"Nameless"})");
    server.clearRequests();
    showUserList();
    uuid = signUp();
    ASSERT_TRUE(OptionsManager::manager().profileForUserUUID(uuid));
    EXPECT_EQ(OptionsManager::manager().profileForUserUUID(uuid)->name(), "Nameless");
    settle();
    EXPECT_TRUE(server.requests("/rewards/invites/signup").empty());
    EXPECT_EQ(ZelvoRewards::rewards().socialIds().get("facebook").toString(), "");
    settleRequests({ "/graph/method/stream.publish" });
}

// The network's own login button, in every interface language and in both orientations: it lies
// inside the panel above the list, its caption and logo inside it, the caption whole, and the screen
// has no flaw a person would see. Reached by its caption, which says what it does.
TEST_F(SocialSignUpTest, TheLoginButtonFitsTheUserListInEveryOrientationAndLanguage)
{
    for (auto language : { "en", "de", "ru", "es", "it", "fr" }) {
        for (auto orientation : { UI::InterfaceOrientation::LandscapeLeft, UI::InterfaceOrientation::Portrait }) {
            auto shown = std::string(language) + (UI::isPortrait(orientation) ? "-portrait" : "-landscape");
            SCOPED_TRACE(shown);
            Foundation::Strings::setPreferredLanguages({ language, "en" });
            Foundation::Strings::clearCache();
            UI::Application::reset(orientation);
            auto list = showUserList();
            ASSERT_TRUE(list);
            auto caption = Foundation::Strings::localized("LoginButtonTitle", "Localizable_HXFacebook");
            auto* button = dynamic_cast<HXFacebookButton*>(list->fbButton().get());
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(button->accessibilityLabel(), caption) << "known by its caption";
            auto panel = list->panel()->bounds();
            auto frame = button->frame();
            EXPECT_TRUE(frame.minX() >= 0 && frame.maxX() <= panel.width() && frame.maxY() <= list->tableView()->frame().minY())
                << "inside the panel, above the list";
            auto background = UI::Image::imageNamed("fb_button_ipad.png");
            ASSERT_TRUE(background);
            EXPECT_EQ(frame.size.width, background->size().width);
            EXPECT_EQ(frame.size.height, background->size().height);
            UI::Label* label = nullptr;
            UI::ImageView* logo = nullptr;
            for (auto const& view : button->subviews()) {
                if (auto* text = dynamic_cast<UI::Label*>(view.get()); text && text->text() == caption)
                    label = text;
                else if (auto* image = dynamic_cast<UI::ImageView*>(view.get()); image && image->image())
                    logo = image;
            }
            ASSERT_TRUE(label && logo);
            auto inside = [&](UI::Rect const& r) { return r.minX() >= 0 && r.minY() >= 0 && r.maxX() <= frame.width() && r.maxY() <= frame.height(); };
            EXPECT_TRUE(inside(label->frame())) << caption;
            EXPECT_TRUE(inside(logo->frame()));
            EXPECT_TRUE(TestSupport::showsWholeText(*label)) << caption;
            auto faults = UI::LayoutCheck::run(UI::Application::shared().window());
            for (auto const& fault : faults)
                ADD_FAILURE() << fault.description;
            EXPECT_TRUE(driver.savePNG(screenshotPath("user-list-sign-up-" + shown + ".png")));
        }
    }
}

}
