// The user list and the password prompt: logins through the stored hash only, the reminder that
// replaces the password only once the relay accepted it, older hashes upgraded at login, and the
// social-network sign-up with its late or repeated answers.
#include "UsersFixture.h"

#include <helpers/NameLimits.h>

#include <Options.h>
#include <algorithm>
#include <foundation/Calendar.h>
#include <foundation/DateSource.h>
#include <foundation/PasswordHash.h>
#include <users/PasswordControllerForPopover.h>
#include <users/ProfileStep1Controller_iPad.h>
#include <users/UserListController_iPad.h>
#include <support/LabelFit.h>
#include <render/WindowHost.h>
#include <ui/LayoutCheck.h>
#include <ui/TextEngine.h>

#include <cstdlib>
#include <support/EnglishText.h>

using namespace UsersTest;

namespace {

// Drives the user list through simulated taps and checks what the screens report, what is stored
// and what goes out. Each test prepares users in the temporary store, lets openList put a new list
// at the root of the window, then acts through tapUser and answer or through the sign-up button.
// Logins arrive in the recorder, mails at the local relay and social calls in the recording
// services, so a test compares those records with the stored profiles. Records and alerts pile up
// within a test, which is why they are cleared or dismissed between steps. Users that a test wants
// as rows must be stored before openList, which hands the manager's users to the list.
class UserListTest : public UsersTestBase {
protected:
    std::shared_ptr<UserListController_iPad> openList()
    {
        auto list = std::make_shared<UserListController_iPad>();
        list->setDelegate(&recorder);
        show(list);
        list->setUserList(OptionsManager::manager().users());
        return list;
    }

    // Looks the row up in the list's own order, so tests need not know how users are sorted. An
    // unknown uuid marks the test as failed but does not stop it: the caller goes on with row 0.
    size_t rowOf(UserListController& list, std::string const& uuid)
    {
        for (size_t i = 0; i < list.userList().size(); ++i) {
            if (list.userList()[i].get("uuid").toString() == uuid)
                return i;
        }
        ADD_FAILURE() << "no row for " << uuid;
        return 0;
    }

    // Taps the user's row; a protected profile opens the prompt, which is returned.
    PasswordControllerForPopover* tapUser(UserListController_iPad& list, std::string const& uuid)
    {
        list.tableView()->userSelectRow({ 0, int(rowOf(list, uuid)) });
        driver.wait(0.5);
        // Null stands for two outcomes: no popover at all, or a popover whose top screen is not
        // the password prompt. The returned pointer owns nothing; the prompt lives as long as its
        // popover holds it.
        if (!list.activePopoverController())
            return nullptr;
        auto content = std::dynamic_pointer_cast<UI::NavigationController>(list.activePopoverController()->contentViewController());
        return content ? dynamic_cast<PasswordControllerForPopover*>(content->topViewController()) : nullptr;
    }

    // Types into the prompt and taps Done; true when the check ended.
    bool answer(PasswordControllerForPopover& prompt, std::string const& typed)
    {
        // A login closes the popover, which lets the prompt go.
        auto keep = prompt.shared_from_this();
        // The text must be in the field before Done is tapped, since the tap starts the check. The
        // check is still running when the tap returns, so the result has to be waited for.
        prompt.textField()->setText(typed);
        prompt.rightNavigationButtonTapped();
        EXPECT_TRUE(prompt.isChecking());
        EXPECT_NE(prompt.dimView(), nullptr) << "the check runs behind a dim view";
        bool ended = waitFor([&] { return !prompt.isChecking(); });
        // The end of the check is not yet the end of the screen's reaction; the extra half second
        // lets the alert appear or the popover close before the caller looks. A check that
        // outlasts waitFor's 20 seconds makes this method return false.
        driver.wait(0.5);
        return ended;
    }

    // The list gets a plain pointer to this member. TearDown lets go of the navigation before the
    // fixture's members are destroyed, so the recorder outlives the screens that report to it.
    LoginRecorder recorder;
};

TEST_F(UserListTest, ProtectedProfilesOpenOnlyWithTheirPassword)
{
    auto open = addUser("Anna");
    auto guarded = addUser("Boris", "Correct Horse");
    auto list = openList();
    // Two users and the row for a new profile make three; that extra row comes last, at index 2,
    // and is the one with the insert control.
    ASSERT_EQ(list->tableView()->numberOfRowsInSection(0), 3);
    EXPECT_EQ(cellAt(*list->tableView(), { 0, 2 })->textLabel().text(), localized("AddNewProfile"));
    EXPECT_EQ(list->editingStyleForRowAtIndexPath(*list->tableView(), { 0, 2 }), UI::TableViewCellEditingStyle::Insert);
    EXPECT_EQ(list->editingStyleForRowAtIndexPath(*list->tableView(), { 0, 0 }), UI::TableViewCellEditingStyle::None);

    EXPECT_EQ(tapUser(*list, open), nullptr);
    EXPECT_EQ(recorder.logins, std::vector<std::string> { open }) << "no prompt without a password";
    // Without this the open profile's login would still be in the record, and the later
    // comparisons with an empty list and with the guarded user alone would fail.
    recorder.logins.clear();

    auto* prompt = tapUser(*list, guarded);
    ASSERT_NE(prompt, nullptr);
    // The list's marker is not the password; nor is the stored hash; nor a case variant.
    auto storedHash = *OptionsManager::manager().storedPasswordForUserUUID(guarded);
    // All wrong entries go into the same prompt, which also shows that a refusal leaves it usable.
    // The right password has to come last, because success closes the popover and the prompt with
    // it.
    for (std::string wrong : { std::string("1"), std::string(""), std::string("correct horse"), storedHash }) {
        SCOPED_TRACE(wrong);
        ASSERT_TRUE(answer(*prompt, wrong));
        EXPECT_EQ(topAlertText(), englishText("PasswordIncorrectAlert"));
        EXPECT_TRUE(recorder.logins.empty());
        EXPECT_TRUE(list->activePopoverController()) << "the prompt stays open";
        // An alert left standing would satisfy the next round's check of the alert text even if
        // that round showed none.
        dismissAlerts();
    }
    ASSERT_TRUE(answer(*prompt, "Correct Horse"));
    EXPECT_EQ(recorder.logins, std::vector<std::string> { guarded });
    EXPECT_FALSE(list->activePopoverController()) << "the popover closes before the report";
    EXPECT_EQ(alertCount(), 0u);
}

TEST_F(UserListTest, ReminderReplacesThePasswordOnlyWhenTheRelayAccepted)
{
    auto guarded = addUser("Clara", "old secret", "clara@example.org");
    auto list = openList();
    auto* prompt = tapUser(*list, guarded);
    ASSERT_NE(prompt, nullptr);

    // Refused: the old password stays.
    relayAnswers(500, "ok");
    // The relay's body is "ok" here too, so it is the status 500 alone that must count as a
    // refusal. The alert is read right after the tap, without running the loop: sending has to be
    // over when the tap returns.
    prompt->leftNavigationButtonTapped();
    EXPECT_EQ(topAlertText(), englishText("PasswordForgotSendingErrorAlert"));
    dismissAlerts();
    EXPECT_TRUE(OptionsManager::manager().checkPasswordForUserUUID(guarded, "old secret"));

    // No relay set up: nothing is sent, and the alert says so rather than "try again later".
    Foundation::Settings::setOverride("MailRelayBaseURL", "");
    // The relay would accept a mail now, so the alert and the unchanged password can only come
    // from the empty address.
    relayAnswers(200, "ok");
    prompt->leftNavigationButtonTapped();
    EXPECT_EQ(topAlertText(), englishText("ServiceNotSetUpAlert"));
    dismissAlerts();
    EXPECT_TRUE(OptionsManager::manager().checkPasswordForUserUUID(guarded, "old secret"));
    Foundation::Settings::setOverride("MailRelayBaseURL", server.url("/relay"));

    // Accepted: a temporary password replaces it.
    relayAnswers(200, "ok");
    prompt->leftNavigationButtonTapped();
    EXPECT_EQ(topAlertText(), englishText("PasswordForgotSentAlert"));
    dismissAlerts();
    auto requests = server.requests("/relay/mailer.php");
    // One request from the refused attempt, none while the address was empty, one from the
    // accepted attempt: two in all.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests.back().param("email"), "clara@example.org");
    auto message = lastMailedMessage();
    ASSERT_TRUE(message);
    auto marker = std::string("Your password is: ");
    auto at = message->find(marker);
    ASSERT_NE(at, std::string::npos);
    // The temporary password is the 10 characters after the marker. A change of its length or of
    // the mail's wording shows up here or in the password check below.
    auto temporary = message->substr(at + marker.size(), 10);
    // This searches both requests, the refused one included, in their raw bodies, their fields and
    // the decoded Base64 text.
    EXPECT_EQ(everythingMailed().find("old secret"), std::string::npos);
    EXPECT_FALSE(OptionsManager::manager().checkPasswordForUserUUID(guarded, "old secret"));
    EXPECT_TRUE(OptionsManager::manager().checkPasswordForUserUUID(guarded, temporary));
    ASSERT_TRUE(answer(*prompt, temporary));
    EXPECT_EQ(recorder.logins, std::vector<std::string> { guarded });
}

TEST_F(UserListTest, OlderHashVerifiesAndIsUpgradedAtLogin)
{
    auto guarded = addUser("Dmitri", "placeholder");
    auto legacy = OptionsManager::legacyPasswordHash("from 2019", 1000);
    // The profile is created with a current hash first and then given the older one, since
    // registration itself cannot produce that state.
    ASSERT_TRUE(OptionsManager::manager().replacePasswordHashForUserUUID(guarded, std::nullopt, legacy));
    auto list = openList();
    auto* prompt = tapUser(*list, guarded);
    ASSERT_NE(prompt, nullptr);
    ASSERT_TRUE(answer(*prompt, "from 2020"));
    // The wrong entry differs from the right one in its last digit only. Only a successful check
    // may rewrite the hash, as only then is the typed text known to be the password.
    EXPECT_EQ(OptionsManager::manager().storedPasswordForUserUUID(guarded), legacy) << "a refused check changes nothing";
    dismissAlerts();
    ASSERT_TRUE(answer(*prompt, "from 2019"));
    EXPECT_EQ(recorder.logins, std::vector<std::string> { guarded });
    // A missing hash becomes empty text, so the next line reports a failure instead of reading an
    // empty optional.
    auto upgraded = OptionsManager::manager().storedPasswordForUserUUID(guarded).value_or("");
    EXPECT_TRUE(Foundation::PasswordHash::isArgon2id(upgraded)) << upgraded;
    // In the Argon2 text format m is the memory in KiB and t the number of passes: 19456 KiB is 19
    // MiB, gone over twice.
    EXPECT_NE(upgraded.find("m=19456,t=2"), std::string::npos) << upgraded;
    EXPECT_TRUE(OptionsManager::manager().checkPasswordForUserUUID(guarded, "from 2019"));
}

TEST_F(UserListTest, EmptyListOffersOnlyRegistration)
{
    auto list = openList();
    ASSERT_EQ(list->tableView()->numberOfRowsInSection(0), 1);
    // Asking for the cell also lays the window out; tables make cells only for rows in sight, and
    // the editing control tapped next belongs to this one.
    ASSERT_NE(cellAt(*list->tableView(), { 0, 0 }), nullptr);
    list->tableView()->userTapEditingControl({ 0, 0 });
    driver.wait(0.5);
    auto* panel = dynamic_cast<ProfileStep1Controller_iPad*>(navigation->topViewController());
    ASSERT_NE(panel, nullptr);
    // The registration screen inherits the list's delegate, so a login that follows a registration
    // reaches the same receiver.
    EXPECT_EQ(panel->delegate(), &recorder);
    // The first panel must be gone before the row is tapped, or the last check would find it still
    // on top and prove nothing about the second way in.
    navigation->popViewControllerAnimated(false);
    list->tableView()->userSelectRow({ 0, 0 });
    driver.wait(0.5);
    EXPECT_NE(dynamic_cast<ProfileStep1Controller_iPad*>(navigation->topViewController()), nullptr);
}

TEST_F(UserListTest, ListInBothOrientations)
{
    addUser("Anna");
    addUser("Boris", "secret");
    std::string const longName = "Александра Константиновна Преображенская-Длинноименная";
    addUser(longName);
    for (auto orientation : { UI::InterfaceOrientation::LandscapeLeft, UI::InterfaceOrientation::Portrait }) {
        // The reset gives each orientation a new application and drops the popover left open by
        // the pass before; the stored users stay.
        UI::Application::reset(orientation);
        openList();
        EXPECT_NE(driver.findByText("Boris"), nullptr);
        auto* longRow = dynamic_cast<UI::Label*>(driver.findByText(longName));
        ASSERT_NE(longRow, nullptr);
        EXPECT_TRUE(TestSupport::showsWholeText(*longRow)) << "a long name is read whole";
        EXPECT_NE(driver.findByText(localized("AddNewProfile")), nullptr);
        auto* description = dynamic_cast<UI::Label*>(driver.findByText(Foundation::Strings::localized("RegistrationDescriptionTitle", "Localizable_iPad")));
        ASSERT_NE(description, nullptr);
        EXPECT_TRUE(TestSupport::showsWholeText(*description)) << description->effectiveFont().pointSize();
        auto suffix = std::string(UI::isPortrait(orientation) ? "portrait" : "landscape") + ".png";
        EXPECT_TRUE(driver.savePNG(screenshotPath("users-list-" + suffix)));
        auto list = std::dynamic_pointer_cast<UserListController_iPad>(navigation->viewControllers().front());
        ASSERT_TRUE(list);
        // Index 1 is Boris, the only one of the three with a password. If the list's order
        // changed, another row would open no prompt and this would fail.
        ASSERT_NE(tapUser(*list, list->userList()[1].get("uuid").toString()), nullptr);
        EXPECT_TRUE(driver.savePNG(screenshotPath("users-password-prompt-" + suffix)));
    }
}

// Profiles named in other scripts: each name is drawn with its own glyphs, no box in their place,
// in the screenshots and in the desktop window alike.
TEST_F(UserListTest, NamesInEveryScriptShowEveryGlyph)
{
    // Chinese, Japanese, right-to-left Arabic and Hebrew, Devanagari with its combined letters,
    // and Latin text followed by an emoji joined from several code points: each needs other fonts
    // or shaping than the plain names above.
    std::vector<std::string> const names {
        "王小明", "山田 さくら", "ليلى العربي", "דוד כהן", "राहुल शर्मा", "Anna 🧘‍♀️🌸",
    };
    for (auto const& name : names)
        addUser(name);
    // Only glyph faults count here; other layout faults are passed over. The result carries the
    // fault's description into the failure message.
    auto noGlyphFaults = [&] {
        for (auto const& fault : driver.layoutFaults()) {
            if (fault.kind == UI::LayoutCheck::Kind::Glyphs)
                return ::testing::AssertionFailure() << fault.description;
        }
        return ::testing::AssertionSuccess();
    };
    for (auto orientation : { UI::InterfaceOrientation::LandscapeLeft, UI::InterfaceOrientation::Portrait }) {
        UI::Application::reset(orientation);
        openList();
        for (auto const& name : names)
            EXPECT_NE(driver.findByText(name), nullptr) << name;
        EXPECT_TRUE(noGlyphFaults());
        // The counter is a running total, so only its growth while the picture is drawn says
        // anything about this picture.
        auto before = UI::TextEngine::unknownGlyphsDrawn();
        auto suffix = std::string(UI::isPortrait(orientation) ? "portrait" : "landscape") + ".png";
        EXPECT_TRUE(driver.savePNG(screenshotPath("users-list-scripts-" + suffix)));
        EXPECT_EQ(UI::TextEngine::unknownGlyphsDrawn(), before) << "no name is drawn with boxes";
    }

    // The skip comes after the screenshot checks, so without a display those have still run and
    // only the window part is left out.
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no display for the window";
    Render::WindowHost host;
    if (!host.open("Zelvo names"))
        GTEST_SKIP() << "no window: " << host.lastError();
    auto before = UI::TextEngine::unknownGlyphsDrawn();
    host.redraw();
    EXPECT_TRUE(host.saveScreenshot(screenshotPath("users-list-scripts-window.png")));
    EXPECT_EQ(UI::TextEngine::unknownGlyphsDrawn(), before) << "no name is drawn with boxes in the window";
}

// A name stored as typed before names were bounded and cleaned is listed as one stored now would be.
TEST_F(UserListTest, NamesStoredAsTypedAreListedBoundedAndClean)
{
    auto uuid = addUser("Placeholder");
    auto profile = OptionsManager::manager().profileForUserUUID(uuid);
    ASSERT_TRUE(profile);
    std::string marks;
    for (int i = 0; i < 10'000; ++i)
        marks += "\u0336";
    // Written straight to the profile, past the registration: a bell character, a right-to-left
    // override, 10,000 combining marks on one letter and 20,000 letters. Saving and reloading then
    // make the manager read it from the store.
    profile->setName("Old\a\u202E" + marks + std::string(20'000, 'o'));
    ASSERT_TRUE(profile->managedObjectContext()->save());
    OptionsManager::manager().reloadUsers();
    openList();
    // The two control characters vanish and four of the marks remain. "Old" and four marks are 7
    // characters, so MaximumLength - 7 letters fill the name exactly to the limit, counted in
    // characters and not in bytes, of which each mark takes two.
    std::string shown = "Old\u0336\u0336\u0336\u0336" + std::string(NameLimits::MaximumLength - 7, 'o');
    EXPECT_NE(driver.findByText(shown), nullptr);
}

TEST_F(UserListTest, SocialSignUpCreatesOneProfilePerAwaitedAnswer)
{
    // Ages depend on today, so the date is fixed at 15 June 2026. Born on 06/15/1990 gives 36 on
    // the birthday itself; 06/16/1990 is a day short and gives 35.
    Foundation::DateSource::setFixed(Foundation::Calendar().date(2026, 6, 15, 12, 0, 0));
    struct Case {
        char const* label;
        Foundation::Dictionary aboutMe;
        std::optional<std::string> name; // nothing: no profile
        int group;
        std::string age;
    };
    auto about = [](std::initializer_list<std::pair<char const*, char const*>> fields) {
        Foundation::Dictionary info;
        for (auto const& [key, value] : fields)
            info.set(key, std::string(value));
        return info;
    };
    // Group 1 needs the exact lower-case "female"; "Female", "male" and a missing gender give 0.
    // An age below one year and a birthday in another format are both stored as no age, and the
    // profile is created all the same.
    Case const cases[] = {
        { "user name wins", about({ { "id", "42" }, { "username", "yogi" }, { "name", "Yogi Bear" }, { "gender", "male" }, { "birthday", "06/15/1990" } }),
            "yogi", 0, "36" },
        { "capital Female", about({ { "id", "43" }, { "name", "Gita" }, { "gender", "Female" }, { "birthday", "06/16/1990" } }), "Gita", 0, "35" },
        { "female, under a year", about({ { "id", "44" }, { "name", "Tara" }, { "gender", "female" }, { "birthday", "01/01/2026" } }), "Tara", 1, "" },
        { "unparsable birthday", about({ { "id", "45" }, { "name", "Uma" }, { "birthday", "1990-06-15" } }), "Uma", 0, "" },
        { "no name", about({ { "id", "46" }, { "email", "x@example.org" } }), std::nullopt, 0, "" },
        { "no account id", about({ { "name", "Vera" }, { "gender", "female" } }), "Vera", 1, "" },
    };
    auto list = openList();
    for (auto const& c : cases) {
        SCOPED_TRACE(c.label);
        // One list serves all cases, so the records of the case before must go, or the exact
        // comparisons below would see them.
        services->clearCalls();
        recorder.logins.clear();
        ASSERT_TRUE(driver.tap(list->fbButton().get()));
        EXPECT_EQ(services->calls(), (std::vector<std::string> { "facebookCleanup", "socialSignout", "loadAboutMe" }));
        // A copy of the callback is kept so that the same request can be answered several times.
        auto reply = services->pendingAboutMe;
        ASSERT_TRUE(reply);
        // An answer of the wrong type creates nothing and does not use up the request: the proper
        // answer right after it still counts.
        reply(Foundation::Value("not a dictionary"));
        EXPECT_TRUE(recorder.logins.empty());
        reply(Foundation::Value(c.aboutMe));
        if (!c.name) {
            EXPECT_TRUE(recorder.logins.empty());
            // The next case taps the same button again, which shows that a refused answer does not
            // block a new sign-up.
            continue;
        }
        ASSERT_EQ(recorder.logins.size(), 1u);
        auto uuid = recorder.logins[0];
        auto stored = OptionsManager::manager().profileForUserUUID(uuid);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->name(), c.name);
        EXPECT_EQ(stored->group(), c.group);
        EXPECT_EQ(stored->age().value_or(""), c.age);
        EXPECT_EQ(stored->measurementSystem(), 0);
        EXPECT_FALSE(stored->password());
        EXPECT_EQ(Foundation::UserDefaults::standard().string("NSUserDefaultsLastUserKey"), uuid);
        EXPECT_FALSE(Foundation::UserDefaults::standard().contains("facebook_userinfo_" + uuid)) << "the about-me data stays out";
        auto& manager = OptionsManager::manager();
        EXPECT_TRUE(manager.facebookSharing() && manager.facebookSharingProgramStart() && manager.facebookSharingProgramFinish()
            && manager.facebookSharingProgramCreate() && manager.facebookSharingAsanaCreate());
        EXPECT_EQ(services->calls().back(), "streamPublish " + localized("FacebookStartMessage"));
        // Only an account with an id is registered with the rewards service.
        auto id = c.aboutMe.get("id");
        // Counts the calls that begin with the sign-up's name, so a second registration or one
        // with a wrong id would be noticed too.
        auto registered = std::count_if(services->calls().begin(), services->calls().end(),
            [](std::string const& call) { return call.rfind("facebookSignUp", 0) == 0; });
        EXPECT_EQ(registered, id.isString() ? 1 : 0);
        if (id.isString()) {
            EXPECT_NE(std::find(services->calls().begin(), services->calls().end(), "facebookSignUp " + id.asString()), services->calls().end());
        }
        // The same answer again, or late, is ignored.
        reply(Foundation::Value(c.aboutMe));
        EXPECT_EQ(recorder.logins.size(), 1u);
    }

    // An answer for a list no longer shown creates nothing.
    list->fbButtonTouched();
    auto reply = services->pendingAboutMe;
    auto before = OptionsManager::manager().users().size();
    // Only the root changes; the test and the fixture still hold the list. The late answer
    // therefore reaches a living controller, which has to ignore it because it is off the screen.
    UI::Application::shared().setRootViewController(std::make_shared<UI::ViewController>());
    recorder.logins.clear();
    reply(Foundation::Value(about({ { "id", "50" }, { "name", "Late" } })));
    EXPECT_TRUE(recorder.logins.empty());
    // Reloading brings in what is stored, so a profile that was saved without a login report would
    // be counted as well.
    OptionsManager::manager().reloadUsers();
    EXPECT_EQ(OptionsManager::manager().users().size(), before);
}

}
