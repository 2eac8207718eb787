// The new-profile form and the registration panel: the registration check, the registration mail
// (which never carries the password), the storing with the form's UUID and the single login report.
#include "UsersFixture.h"

#include <Options.h>
#include <foundation/PasswordHash.h>
#include <foundation/FileSystem.h>
#include <foundation/Formatter.h>
#include <foundation/Paths.h>
#include <helpers/NameLimits.h>
#include <loading/ContentFailureAlert.h>
#include <support/LabelFit.h>
#include <support/SmallDisk.h>
#include <users/ProfileStep1Controller_iPad.h>
#include <users/ProfileStep2Controller_iPad.h>
#include <support/EnglishText.h>

#include <sys/statvfs.h>

using namespace UsersTest;
using TestSupport::SmallDisk;

namespace {

// Each test drives the form either through its setters and validate() or through taps and keys,
// then compares four outcomes: the logins the recorder collected, the alerts on screen, what
// OptionsManager holds under the panel's UUID, and what reached the mail relay. A new test should
// look at all that apply, since a registration can look right in one and be wrong in another.
class RegistrationTest : public UsersTestBase {
protected:
    // The delegate is attached after the panel is shown and before anything is validated, so each
    // login report of the panel reaches the recorder. Every call gives a new panel with its own
    // UUID.
    std::shared_ptr<ProfileStep1Controller_iPad> openPanel()
    {
        auto panel = show(std::make_shared<ProfileStep1Controller_iPad>());
        panel->setDelegate(&recorder);
        return panel;
    }

    // All panels of one test report here and the list only grows, so a test that makes several
    // attempts clears logins before each one it measures.
    LoginRecorder recorder;
};

// Walks one table through the setters. The rows share the stored profiles and the mail server, so
// the mail checks after the loop judge the whole table at once.
TEST_F(RegistrationTest, CheckAlertsOrStoresWithTheFormsUUID)
{
    struct Case {
        char const* label;
        std::optional<std::string> name, password, repeat, email;
        char const* alert; // nullptr: the profile is stored
        std::optional<std::string> storedName {}; // when it is not the name given
    };
    // Far more combining marks than a name may carry. The row that uses them expects the letter
    // and four marks to remain.
    std::string marks;
    for (int i = 0; i < 10'000; ++i)
        marks += "\u0336";
    std::string controls;
    // Each pass adds three invisible characters, so the string holds 3,000 code points and nothing
    // a reader could see. Alone it counts as no name; around "Di" and "na" it has to vanish and
    // leave "Dina".
    for (int i = 0; i < 1'000; ++i)
        controls += "\u202E\u2066\u200B";
    std::string directionMarks;
    for (int i = 0; i < 100; ++i)
        directionMarks += "\u200F";
    // The rows pin down some easily missed rules. An e-mail of spaces counts as missing, not as
    // malformed, and a leading space is not trimmed but refused. The e-mail is judged only when
    // there is a password: "not an address" without one is stored as given. In the last row the
    // bell, the escape and the noncharacter disappear while the line break becomes a space, which
    // gives "Ed[1m die".
    Case const cases[] = {
        { "blank name", "  \n\t", std::nullopt, std::nullopt, std::nullopt, "ProfileEnterNameAlert" },
        { "no name", std::nullopt, std::nullopt, std::nullopt, std::nullopt, "ProfileEnterNameAlert" },
        { "repeat without password", "Ada", std::nullopt, "secret", "ada@example.org", "ProfilePasswordsDoNotMatchAlert" },
        { "passwords differing in case", "Ada", "Secret", "secret", "ada@example.org", "ProfilePasswordsDoNotMatchAlert" },
        { "password without e-mail", "Ada", "secret", "secret", "   ", "ProfileEnterEmailAlert" },
        { "five-letter domain", "Ada", "secret", "secret", "ada@example.house", "ProfileCheckEmailAlert" },
        { "leading space", "Ada", "secret", "secret", " ada@example.org", "ProfileCheckEmailAlert" },
        { "no at sign", "Ada", "secret", "secret", "ada.example.org", "ProfileCheckEmailAlert" },
        { "no password, bad e-mail", "Ada", std::nullopt, std::nullopt, "not an address", nullptr },
        { "name only", "Bea", std::nullopt, std::nullopt, std::nullopt, nullptr },
        { "protected", "Cy", "Open Sesame 1", "Open Sesame 1", "cy@example.org", nullptr },
        // Names are bounded and cleaned as names from elsewhere are.
        { "nothing but direction controls", controls, std::nullopt, std::nullopt, std::nullopt, "ProfileEnterNameAlert" },
        { "nothing but direction marks", directionMarks, std::nullopt, std::nullopt, std::nullopt, "ProfileEnterNameAlert" },
        { "no-break and ideographic spaces", "\u00A0\u3000", std::nullopt, std::nullopt, std::nullopt, "ProfileEnterNameAlert" },
        { "a letter under 10,000 marks", "a" + marks, std::nullopt, std::nullopt, std::nullopt, nullptr,
            "a\u0336\u0336\u0336\u0336" },
        { "3,000 direction controls", controls + "Di" + controls + "na", std::nullopt, std::nullopt, std::nullopt, nullptr, "Dina" },
        { "a word of 20,000 letters", std::string(20'000, 'w'), std::nullopt, std::nullopt, std::nullopt, nullptr,
            std::string(NameLimits::MaximumLength, 'w') },
        { "control characters and noncharacters", "Ed\a\x1b[1m\uFFFE\ndie", std::nullopt, std::nullopt, std::nullopt, nullptr,
            "Ed[1m die" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.label);
        recorder.logins.clear();
        auto panel = openPanel();
        panel->setName(c.name);
        // An absent password is never passed on, so the panel stays as it is when the user leaves
        // the field untouched.
        if (c.password)
            panel->setPassword(c.password);
        if (c.repeat)
            panel->setRepeatPassword(c.repeat);
        panel->setEmail(c.email);
        // Read before validate(), so that a refused row can still ask the manager whether anything
        // was stored under this UUID.
        auto uuid = panel->userUUID();
        EXPECT_EQ(panel->userUUID(), uuid) << "the UUID is made once";
        panel->validate();
        // The mail goes out on a later turn of the run loop, and the login report may wait for it,
        // so nothing can be judged right after validate().
        driver.wait(0.1);
        if (c.alert) {
            EXPECT_EQ(topAlertText(), englishText(c.alert));
            EXPECT_TRUE(recorder.logins.empty());
            EXPECT_FALSE(OptionsManager::manager().storedPasswordForUserUUID(uuid)) << "nothing stored";
            dismissAlerts();
            continue;
        }
        // The whole list is compared, so a second report for the same profile fails as surely as a
        // missing one.
        ASSERT_EQ(recorder.logins, std::vector<std::string> { uuid });
        auto stored = OptionsManager::manager().profileForUserUUID(uuid);
        ASSERT_TRUE(stored);
        // A row without storedName expects the name back exactly as given; the others name the
        // cleaned or shortened form.
        EXPECT_EQ(stored->name(), c.storedName ? c.storedName : c.name);
        // An absent e-mail and an empty one count as the same here.
        EXPECT_EQ(stored->email().value_or(""), c.email.value_or(""));
        auto hash = stored->password().value_or("");
        // A password is kept only as an Argon2id hash that the manager can check the plain text
        // against, and its registration ends with the notice that the mail was sent. Without a
        // password there is no hash, no mail and therefore no alert.
        if (c.password) {
            EXPECT_TRUE(Foundation::PasswordHash::isArgon2id(hash)) << hash;
            EXPECT_TRUE(OptionsManager::manager().checkPasswordForUserUUID(uuid, *c.password));
            EXPECT_EQ(topAlertText(), englishText("PasswordForgotSentAlert"));
        } else {
            EXPECT_EQ(hash, "");
            EXPECT_EQ(alertCount(), 0u);
        }
        dismissAlerts();
    }
    // The one protected registration sent one mail; it names the user but never the password.
    auto mailed = everythingMailed();
    // Counted over all rows. Only the "Cy" row has a password and passes the check, so a mail for
    // a refused row or for one without a password would make this two.
    EXPECT_EQ(server.requests("/relay/mailer.php").size(), 1u);
    EXPECT_NE(mailed.find("Cy"), std::string::npos);
    EXPECT_EQ(mailed.find("Open Sesame"), std::string::npos);
    EXPECT_EQ(server.requests("/relay/mailer.php")[0].param("email"), "cy@example.org");
}

// A mail that cannot be sent must not cost the user the profile: each row breaks the relay in
// another way and expects the alert, the login report and a working password all the same.
TEST_F(RegistrationTest, RelayFailuresShowTheErrorAndStillStoreTheProfile)
{
    // The inner block starts a server just to learn a port and then ends it, so the port has no
    // listener and a connection to it is refused.
    int refusedPort = 0;
    {
        TestSupport::TestServer gone;
        refusedPort = gone.port();
    }
    struct Case {
        char const* label;
        std::function<void()> arrange;
        // A relay with no address is not set up, which trying again later would not change.
        char const* alert { "PasswordForgotSendingErrorAlert" };
    };
    // The order matters: the last two rows override the relay's address and nothing in the loop
    // takes that back, so the rows that set the answer of the test server come first. The "ok "
    // row shows that status 200 is not enough, as one trailing space makes the answer a failure.
    Case const cases[] = {
        { "server error", [&] { relayAnswers(500, "ok"); } },
        { "not exactly ok", [&] { relayAnswers(200, "ok "); } },
        { "refused connection",
            [&] { Foundation::Settings::setOverride("MailRelayBaseURL", "http://127.0.0.1:" + std::to_string(refusedPort) + "/relay"); } },
        { "no relay", [&] { Foundation::Settings::setOverride("MailRelayBaseURL", ""); }, "ServiceNotSetUpAlert" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.label);
        c.arrange();
        recorder.logins.clear();
        auto panel = openPanel();
        panel->setName("Dora");
        panel->setPassword("pa55word");
        panel->setRepeatPassword("pa55word");
        panel->setEmail("dora@example.org");
        panel->validate();
        EXPECT_TRUE(recorder.logins.empty()) << "the mail goes on a later turn";
        driver.wait(0.1);
        EXPECT_EQ(topAlertText(), englishText(c.alert));
        EXPECT_EQ(recorder.logins, std::vector<std::string> { panel->userUUID() }) << "stored while the alert shows";
        EXPECT_TRUE(OptionsManager::manager().checkPasswordForUserUUID(panel->userUUID(), "pa55word"));
        dismissAlerts();
    }
    // The relay received the mails of the rows that reached it even though it answered badly, so
    // their text is searched too.
    EXPECT_EQ(everythingMailed().find("pa55word"), std::string::npos);
}

// A registration the disk refuses (full, or read-only) says why and leaves no user folder and no empty
// store; the user who was current stays current, and the same form stores the profile once there is
// room.
TEST_F(RegistrationTest, ARefusedRegistrationLeavesNothingAndSaysWhy)
{
    auto disk = Foundation::Paths::join(home.path(), "small-disk");
    ASSERT_TRUE(Foundation::FileSystem::createDirectories(disk));
    OptionsManager::update();
    // The checks inside the run go through found.expect and are judged afterwards as one text. An
    // unset result means the disk could not be mounted, which is different from an empty text,
    // where every check held.
    auto findings = SmallDisk::run(disk, [&](SmallDisk::Findings& found) {
        Foundation::Paths::setHome(disk);
        Foundation::UserDefaults::resetStandard();
        // Asked for after the home has moved, so the path lies on the small disk. The read-only
        // alert must name this very folder.
        auto library = Foundation::Paths::library();
        // Olga is added while there is still room. She is the current user and the only folder
        // that must both survive the refusals.
        auto olga = addUser("Olga");
        // Only directories count, so plain files in the library do not disturb the comparison with
        // the state before.
        auto userFolders = [&] {
            std::vector<std::string> names;
            for (auto const& name : Foundation::FileSystem::list(library))
                if (Foundation::FileSystem::isDirectory(Foundation::Paths::join(library, name)))
                    names.push_back(name);
            return names;
        };
        auto const before = userFolders();
        found.expect(before == std::vector<std::string> { olga }, "one user folder to begin with");
        // One panel serves all three attempts, so the name and the UUID stay the same and the last
        // attempt shows that a refused form can be used again. It has no password, which keeps
        // mail and its alerts out of this test.
        auto panel = openPanel();
        panel->setName(std::string("Ada"));
        // Runs one refused attempt. With exactly one alert the text compared is its title, " | "
        // and its message; otherwise it is a count such as "2 alerts", which then appears in the
        // finding. The alerts are dismissed at the end so that the next attempt counts from none.
        auto attempt = [&](std::string const& expectedReason, char const* when) {
            recorder.logins.clear();
            panel->validate();
            driver.wait(0.1);
            auto const& alerts = UI::Application::shared().visibleAlerts();
            auto shown = alerts.size() == 1 ? alerts[0]->title() + " | " + alerts[0]->message() : std::to_string(alerts.size()) + " alerts";
            found.expect(shown == englishText("ProfileSaveErrorAlert") + " | " + expectedReason, std::string(when) + ": " + shown);
            found.expect(recorder.logins.empty(), std::string(when) + ": no login is reported");
            found.expect(userFolders() == before, std::string(when) + ": no folder is left for the refused profile");
            found.expect(OptionsManager::manager().currentUserUUID() == olga, std::string(when) + ": the current user stays");
            found.expect(OptionsManager::manager().users().size() == 1, std::string(when) + ": the user list holds one profile");
            dismissAlerts();
        };

        found.expect(SmallDisk::fill(disk), "the disk is filled");
        // Read after the filling, because the alert quotes the space still left. The widening
        // comes before the multiplication so that the product is made in 64 bits: 3 free blocks of
        // 4,096 bytes give 12,288. The expected text fits only if nothing changes the free space
        // before the alert is built.
        struct statvfs space { };
        statvfs(disk.c_str(), &space);
        attempt(Foundation::Formatter::format(englishText("ContentDiskFullAlertMessage"), disk,
                    ContentFailureAlert::byteCountText(uint64_t(space.f_bavail) * space.f_frsize)),
            "full disk");
        SmallDisk::empty(disk);
        OptionsManager::update();
        found.expect(SmallDisk::setReadOnly(disk, true), "the disk is made read-only");
        // Olga is loaded again so that this attempt, too, starts with her as the current user.
        OptionsManager::manager().loadUserProfileWithUUID(olga);
        // Here the reason names the library folder, while the full-disk message names the disk's
        // path and the bytes left.
        attempt(Foundation::Formatter::format(englishText("FolderNotWritableAlertMessage"), library), "read-only disk");
        OptionsManager::update();
        found.expect(SmallDisk::setReadOnly(disk, false), "the disk is writable again");

        recorder.logins.clear();
        // No field is set again: the form alone must still hold all it needs, and the login must
        // carry the UUID it had during the refusals.
        panel->validate();
        driver.wait(0.1);
        found.expect(recorder.logins == std::vector<std::string> { panel->userUUID() }, "stored once there is room");
        // Olga's folder and the new one.
        found.expect(userFolders().size() == 2, "the new profile has its folder");
        dismissAlerts();
        // The screens are let go inside the run, while the small disk is still the home they work
        // on.
        navigation.reset();
        OptionsManager::update();
    });
    // GTEST_SKIP returns from the test, so the result is read below only when there is one.
    if (!findings)
        GTEST_SKIP() << "no file system can be mounted here";
    EXPECT_EQ(*findings, "");
}

// The welcome mail of a registration goes only with a profile that was saved: one the full disk
// refuses is told as refused and announced to no one; the same form, once there is room, stores the
// profile and then mails.
TEST_F(RegistrationTest, ARefusedRegistrationSendsNoWelcomeMail)
{
    auto disk = Foundation::Paths::join(home.path(), "small-disk");
    ASSERT_TRUE(Foundation::FileSystem::createDirectories(disk));
    OptionsManager::update();
    auto findings = SmallDisk::run(disk, [&](SmallDisk::Findings& found) {
        Foundation::Paths::setHome(disk);
        Foundation::UserDefaults::resetStandard();
        // The form has a password and an e-mail because only such a registration sends a mail at
        // all.
        auto panel = openPanel();
        panel->setName("Dora");
        panel->setPassword("pa55word");
        panel->setRepeatPassword("pa55word");
        panel->setEmail("dora@example.org");
        // Returns what the alerts said, title and message joined without a separator. The texts
        // are copied before the alerts are dismissed, so they can be compared after the screen is
        // clear.
        auto attempt = [&] {
            recorder.logins.clear();
            panel->validate();
            driver.wait(0.1);
            std::vector<std::string> shown;
            for (auto const& alert : UI::Application::shared().visibleAlerts())
                shown.push_back(alert->title() + alert->message());
            dismissAlerts();
            return shown;
        };
        found.expect(SmallDisk::fill(disk), "the disk is filled");
        auto shown = attempt();
        // Exactly one alert is allowed, so a notice about the mail next to the refusal would fail
        // here as well.
        found.expect(shown.size() == 1 && shown[0].starts_with(englishText("ProfileSaveErrorAlert")),
            "only the refusal is told: " + std::to_string(shown.size()) + " alerts");
        found.expect(server.requests("/relay/mailer.php").empty(), "no mail for the refused profile");
        found.expect(recorder.logins.empty(), "no login");
        SmallDisk::empty(disk);
        shown = attempt();
        found.expect(recorder.logins == std::vector<std::string> { panel->userUUID() }, "stored once there is room");
        // The count covers both attempts: one request now means that the refused attempt did not
        // leave a mail behind to be sent later.
        found.expect(server.requests("/relay/mailer.php").size() == 1, "the mail goes with the saved profile");
        found.expect(shown == std::vector<std::string> { englishText("PasswordForgotSentAlert") }, "the mail is told sent");
        navigation.reset();
        OptionsManager::update();
    });
    if (!findings)
        GTEST_SKIP() << "no file system can be mounted here";
    EXPECT_EQ(*findings, "");
}

// Goes through the real controls instead of the setters: the name is still being edited when Next
// is tapped, so the panel has to take it from the field itself.
TEST_F(RegistrationTest, NextTakesTheNameBeingTypedAndReportsOneLogin)
{
    auto panel = openPanel();
    EXPECT_EQ(panel->tableView()->numberOfRowsInSection(0), 1) << "only the name row is listed";
    ASSERT_TRUE(driver.tap(cellAt(*panel->tableView(), { 0, 0 })));
    ASSERT_TRUE(driver.type("Eve"));
    ASSERT_TRUE(driver.tap(panel->nextButton().get()));
    // The second tap stands for an impatient user. It has to land on the button, yet the list
    // below may hold one login only.
    ASSERT_TRUE(driver.tap(panel->nextButton().get()));
    driver.wait(0.5);
    ASSERT_EQ(recorder.logins, std::vector<std::string> { panel->userUUID() });
    auto stored = OptionsManager::manager().profileForUserUUID(panel->userUUID());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->name(), "Eve");
    // What a profile gets when nothing but the name was given: group 0, no age and no password
    // value at all, not even an empty one.
    EXPECT_EQ(stored->group(), 0);
    EXPECT_EQ(stored->age().value_or(""), "");
    EXPECT_FALSE(stored->password());

    // A fresh panel makes a fresh UUID.
    auto second = openPanel();
    EXPECT_NE(second->userUUID(), panel->userUUID());
}

// What is typed into the name is cleaned before it is cut, as every name is: the field shows what
// will be stored, whether the text comes key by key or pasted whole.
TEST_F(RegistrationTest, TheNameFieldHoldsTheNameAsItWillBeStored)
{
    auto times = [](std::string_view piece, int count) { return std::vector<std::string>(size_t(count), std::string(piece)); };
    auto joined = [](std::vector<std::string> const& pieces) {
        std::string text;
        for (auto const& piece : pieces)
            text += piece;
        return text;
    };
    // The number of pieces decides how they are entered: a single one is pasted whole, several are
    // typed one after another. The same text can thus be tried both ways and must end the same.
    struct Case {
        char const* label;
        std::vector<std::string> typed;
        char const* alert; // nullptr: stored as shown
        std::string stored {};
    };
    auto overrides = times("\u202E", 300);
    auto accents = times("\u0301", 1000);
    auto marks = times("\u200F", 100);
    // Takes the first list by value, so the shared lists of overrides and accents stay as they are
    // for the other rows.
    auto plus = [](std::vector<std::string> pieces, std::vector<std::string> const& more) {
        pieces.insert(pieces.end(), more.begin(), more.end());
        return pieces;
    };
    // The first accent merges with the Z into one letter, U+0179, and only then are marks counted.
    // Of 1,000 accents one is merged, four are kept and 995 are dropped.
    std::string accented = "\u0179\u0301\u0301\u0301\u0301";
    // Cutting before cleaning could let 300 invisible characters use up the length and lose "Bob".
    // The Persian row guards the other side: its non-joiner, U+200C, is invisible too but belongs
    // to the spelling and must stay.
    Case const cases[] = {
        { "300 overrides, then Bob, key by key", plus(overrides, { "B", "o", "b" }), nullptr, "Bob" },
        { "300 overrides and Bob pasted", { joined(overrides) + "Bob" }, nullptr, "Bob" },
        { "300 right-to-left marks, then Bob, key by key", plus(times("\u200F", 300), { "B", "o", "b" }), nullptr, "Bob" },
        { "300 right-to-left marks and Bob pasted", { joined(times("\u200F", 300)) + "Bob" }, nullptr, "Bob" },
        { "Z and 1000 accents, key by key", plus({ "Z" }, accents), nullptr, accented },
        { "Z and 1000 accents pasted", { "Z" + joined(accents) }, nullptr, accented },
        { "a Persian word with its non-joiner key", { "\u0645", "\u06CC", "\u200C", "\u062E" }, nullptr, "\u0645\u06CC\u200C\u062E" },
        { "100 direction marks", marks, "ProfileEnterNameAlert" },
        { "no-break and ideographic spaces", { "\u00A0", "\u3000" }, "ProfileEnterNameAlert" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.label);
        recorder.logins.clear();
        auto panel = openPanel();
        auto* cell = dynamic_cast<HXEditableValueTableViewCell*>(cellAt(*panel->tableView(), { 0, 0 }));
        ASSERT_TRUE(cell);
        ASSERT_TRUE(driver.tap(cell));
        // A single piece is pasted, as Ctrl+V does; the others are keys.
        for (auto const& piece : c.typed)
            ASSERT_TRUE(c.typed.size() == 1 ? driver.paste(piece) : driver.type(piece));
        // Checked before Next is tapped, so it proves that the field cleans while text is entered
        // and not just when the profile is stored.
        if (!c.alert) {
            EXPECT_EQ(cell->valueTextField().text(), c.stored) << "the field shows what is stored";
        }
        ASSERT_TRUE(driver.tap(panel->nextButton().get()));
        driver.wait(0.5);
        if (c.alert) {
            EXPECT_EQ(topAlertText(), englishText(c.alert));
            EXPECT_TRUE(recorder.logins.empty());
            dismissAlerts();
            continue;
        }
        ASSERT_EQ(recorder.logins, std::vector<std::string> { panel->userUUID() });
        auto stored = OptionsManager::manager().profileForUserUUID(panel->userUUID());
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->name(), c.stored);
        dismissAlerts();
    }
}

TEST_F(RegistrationTest, NameRowIsLabelledWithTheFieldNameInEveryLanguage)
{
    for (char const* language : { "en", "ru", "de", "es", "it", "fr" }) {
        // Set before the panel is made, so the panel takes its texts in this language. The
        // expected label is looked up with the language named outright and does not depend on the
        // preference.
        Foundation::Strings::setPreferredLanguages({ language });
        auto panel = openPanel();
        auto* cell = cellAt(*panel->tableView(), { 0, 0 });
        ASSERT_TRUE(cell) << language;
        EXPECT_EQ(cell->textLabel().text(), Foundation::Strings::localized("Name", "Localizable", language)) << language;
    }
    // The preference is cleared again so that it does not outlast this test.
    Foundation::Strings::setPreferredLanguages({});
}

TEST_F(RegistrationTest, PanelInBothOrientations)
{
    for (auto orientation : { UI::InterfaceOrientation::LandscapeLeft, UI::InterfaceOrientation::Portrait }) {
        // The application is reset to the orientation before the panel is opened, so the panel is
        // laid out for it from the start.
        UI::Application::reset(orientation);
        auto panel = openPanel();
        ASSERT_TRUE(driver.tap(cellAt(*panel->tableView(), { 0, 0 })));
        driver.type("Frida");
        // Gives users-registration-landscape.png and users-registration-portrait.png. The pictures
        // are only saved, not compared; the checks are that the button's title and the panel's
        // title can be found on screen.
        auto name = std::string("users-registration-") + (UI::isPortrait(orientation) ? "portrait" : "landscape") + ".png";
        EXPECT_TRUE(driver.savePNG(screenshotPath(name)));
        EXPECT_NE(driver.findByText(localized("NextButtonTitle")), nullptr);
        EXPECT_NE(driver.findByText(localized("RegistrationTitle", "Localizable_iPad")), nullptr);
    }
}

// The panel's description and the second step's are read whole in every language and orientation.
TEST_F(RegistrationTest, DescriptionIsReadWholeInEveryLanguage)
{
    for (char const* language : { "en", "ru", "de", "es", "it", "fr" }) {
        Foundation::Strings::setPreferredLanguages({ language });
        auto text = Foundation::Strings::localized("RegistrationDescriptionTitle", "Localizable_iPad", language);
        for (auto orientation : { UI::InterfaceOrientation::LandscapeLeft, UI::InterfaceOrientation::Portrait }) {
            SCOPED_TRACE(std::string(language) + (UI::isPortrait(orientation) ? " portrait" : " landscape"));
            UI::Application::reset(orientation);
            auto panel = openPanel();
            // The label is found by its full text, so this shows that the right words are there;
            // whether they fit is a separate question, answered by showsWholeText. The font size
            // is printed on failure.
            auto* description = dynamic_cast<UI::Label*>(driver.findByText(text));
            ASSERT_NE(description, nullptr);
            EXPECT_TRUE(TestSupport::showsWholeText(*description)) << description->effectiveFont().pointSize();
            panel->setName("Nina");
            // Called directly, without a tap on the button, because this test is about the text
            // and not about the way to the second step.
            panel->showNextStep();
            driver.wait(0.5);
            ASSERT_NE(dynamic_cast<ProfileStep2Controller_iPad*>(navigation->topViewController()), nullptr);
            // Searched for again because the second step shows the same text on its own screen;
            // the label found before belongs to the first panel.
            description = dynamic_cast<UI::Label*>(driver.findByText(text));
            ASSERT_NE(description, nullptr);
            EXPECT_TRUE(TestSupport::showsWholeText(*description)) << "second step, " << description->effectiveFont().pointSize();
        }
    }
    Foundation::Strings::setPreferredLanguages({});
}

}
