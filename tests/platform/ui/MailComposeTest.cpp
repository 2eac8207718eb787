// The desktop mail composer: what it writes to the outbox and the drafts, that nothing the caller
// gives can add a header line, and the results its delegate hears.
#include "UITestSupport.h"

#include <ui/MailComposeViewController.h>
#include <ui/SystemWords.h>
#include <ui/TextField.h>

#include <foundation/Digest.h>
#include <foundation/FileSystem.h>
#include <foundation/Paths.h>
#include <foundation/Settings.h>
#include <foundation/Strings.h>

#include <gmock/gmock.h>

#include <optional>

using UI::MailComposeResult;
using UI::MailComposeViewController;

namespace {

// Runs a mail composer against a throwaway home folder and reads back, as text, what it leaves in
// the outbox and the drafts. A test fills in the composer, presents it over a plain screen, then
// acts through the test driver or calls the composer directly. The outcome comes back through a
// delegate that notes each result and closes the composer, so checks compare the noted results
// with the messages on disk. Language is global state, which the tests that change it put back at
// their end.
class Recorder : public UI::MailComposeViewControllerDelegate {
public:
    void mailComposeControllerDidFinish(MailComposeViewController& composer, MailComposeResult result,
        std::optional<std::string> const& error) override
    {
        results.push_back(result);
        lastError = error;
        // Closing is done here, by the delegate, so that a test can present another composer on
        // the same screen afterwards.
        composer.dismissModalViewControllerAnimated(false);
    }
    // Each finish is appended, so comparing the whole vector also proves that the composer
    // reported exactly once.
    std::vector<MailComposeResult> results;
    // Holds only the latest finish's error; a finish without one empties it again.
    std::optional<std::string> lastError;
};

class MailComposeTest : public UITest {
protected:
    // The order matters: the folder exists before it becomes the home, and the settings are
    // reloaded only after the switch.
    void SetUp() override
    {
        UITest::SetUp();
        // The fresh identifier gives each test its own folder, so message counts are not disturbed
        // by another run.
        home = std::filesystem::temp_directory_path() / ("zelvo-mail-" + Foundation::Digest::uuidString());
        std::filesystem::create_directories(home / "Documents");
        Foundation::Paths::setHome(home.string());
        Foundation::Settings::reload();
        screen = std::make_shared<UI::ViewController>();
        UI::Application::shared().setRootViewController(screen);
        driver.wait(1);
    }
    // The composer and screen references are dropped before the folder is deleted, and the base
    // fixture is taken down last.
    void TearDown() override
    {
        composer.reset();
        screen.reset();
        Foundation::Settings::reload();
        std::filesystem::remove_all(home);
        UITest::TearDown();
    }

    // Presents whichever composer the fixture holds now, so a test that replaces it must call this
    // again. The delegate is set first, so that no result can be missed.
    void present()
    {
        composer->setMailComposeDelegate(&recorder);
        screen->presentModalViewController(composer, false);
        driver.wait(1);
    }

    // A file that cannot be read still counts, as an empty string, so the size of the result is
    // the number of names listed.
    std::vector<std::string> messagesIn(std::string const& folder)
    {
        std::vector<std::string> texts;
        for (auto const& name : Foundation::FileSystem::list(folder))
            texts.push_back(Foundation::FileSystem::readText(Foundation::Paths::join(folder, name)).value_or(""));
        return texts;
    }

    // Collects lines up to the first empty one, which separates headers from body. In "A: 1\r\nB:
    // 2\r\n\r\nbody" the breaks are found at 4 and 10; the next search starts at 12 and finds a
    // break right there, so it stops with two lines. Headers of later parts are therefore not
    // included.
    static std::vector<std::string> headerLines(std::string const& message)
    {
        std::vector<std::string> lines;
        size_t start = 0;
        while (true) {
            size_t end = message.find("\r\n", start);
            if (end == std::string::npos || end == start)
                break;
            lines.push_back(message.substr(start, end - start));
            start = end + 2;
        }
        return lines;
    }

    std::filesystem::path home;
    std::shared_ptr<UI::ViewController> screen;
    // Built with the fixture, before SetUp moves the home; tests that need a second composer
    // assign a new one.
    std::shared_ptr<MailComposeViewController> composer { std::make_shared<MailComposeViewController>() };
    // Declared after the composer and so destroyed before it, which is why TearDown lets go of the
    // composer first.
    Recorder recorder;
};

TEST_F(MailComposeTest, SendWritesOneWholeMessageToTheOutbox)
{
    composer->setSubject("Morning Wake-Up");
    composer->setToRecipients({ "anna@example.org" });
    composer->setMessageBody("Nine poses.\nAbout eight minutes.", false);
    // The length is given because the data holds a zero byte: built from the bare literal, the
    // string would end after 9 of its 18 bytes.
    composer->addAttachmentData(std::string("%PDF-1.4\n\x00\xff binary", 18), "application/pdf", "program_printout.pdf");
    present();
    ASSERT_TRUE(driver.tapText("Send"));

    EXPECT_EQ(recorder.results, (std::vector<MailComposeResult> { MailComposeResult::Sent }));
    auto messages = messagesIn(MailComposeViewController::outboxFolder());
    ASSERT_EQ(messages.size(), 1u);
    auto const& message = messages[0];
    EXPECT_THAT(headerLines(message), testing::Contains("Subject: Morning Wake-Up"));
    EXPECT_THAT(headerLines(message), testing::Contains("To: anna@example.org"));
    EXPECT_THAT(headerLines(message), testing::Contains("MIME-Version: 1.0"));
    // Searched in the whole message, because an attachment's headers lie below the blank line
    // where headerLines stops.
    EXPECT_NE(message.find("Content-Type: application/pdf\r\nContent-Disposition: attachment; filename=\"program_printout.pdf\""), std::string::npos);
    // The attachment travels in Base64 and comes back byte for byte.
    std::string marker = "filename=\"program_printout.pdf\"\r\nContent-Transfer-Encoding: base64\r\n\r\n";
    size_t start = message.find(marker);
    ASSERT_NE(start, std::string::npos);
    start += marker.size();
    // Base64 has no hyphen in its alphabet, so the first "--" after the data must belong to the
    // boundary that follows.
    size_t end = message.find("--", start);
    ASSERT_NE(end, std::string::npos);
    std::string encoded;
    // Line breaks inside the encoded data are only wrapping and are taken out before decoding.
    for (char c : message.substr(start, end - start)) {
        if (c != '\r' && c != '\n')
            encoded += c;
    }
    auto decoded = Foundation::Digest::base64Decode(encoded);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(std::string(decoded->begin(), decoded->end()), std::string("%PDF-1.4\n\x00\xff binary", 18));
    EXPECT_TRUE(messagesIn(MailComposeViewController::draftsFolder()).empty());
}

// The composer speaks the interface language, as the system's own composer does.
TEST_F(MailComposeTest, ComposerSpeaksTheInterfaceLanguage)
{
    // The composer already exists at this point, so the test also shows that the language is not
    // fixed at construction.
    Foundation::Strings::setPreferredLanguages({ "de" });
    composer->setToRecipients({ "anna@example.org" });
    composer->addAttachmentData("x", "application/pdf", "program_printout.pdf");
    present();
    for (char const* text : { "An:", "Betreff:", "Senden", "Neue E-Mail", "Anhang: program_printout.pdf (1\u00A0Byte)" })
        EXPECT_TRUE(driver.findByText(text)) << text;
    // The fields are known by their labels' names.
    EXPECT_TRUE(driver.findOf<UI::TextField>([](UI::TextField& field) { return field.accessibilityLabel() == "An"; }));
    EXPECT_TRUE(driver.findOf<UI::TextField>([](UI::TextField& field) { return field.accessibilityLabel() == "Betreff"; }));
    // "Senden" is on screen and contains "Send", so this holds only because the search does not
    // match part of a text.
    EXPECT_FALSE(driver.findByText("Send"));
    ASSERT_TRUE(driver.tapText("Senden"));
    EXPECT_EQ(recorder.results, (std::vector<MailComposeResult> { MailComposeResult::Sent }));
    Foundation::Strings::setPreferredLanguages({});
}

TEST_F(MailComposeTest, CallerTextsCannotAddHeaderLines)
{
    composer->setSubject("Hello\r\nBcc: someone@example.com");
    composer->setToRecipients({ "a@example.com\nX-Injected: 1" });
    composer->addAttachmentData("x", "text/plain\r\nX-Type: 1", "a\"b\r\nX-Name: 1.txt");
    composer->addAttachmentData("y", "image/png", "Программа.png");
    // The text is built without presenting or sending. The argument 0 is the message's time, which
    // makes the Date line checked below predictable.
    auto message = composer->messageText(0);
    for (auto const& line : headerLines(message)) {
        // Searching backwards from position 0 can match only at the line's beginning, so the same
        // words later in a line are allowed.
        EXPECT_EQ(line.rfind("Bcc:", 0), std::string::npos) << line;
        EXPECT_EQ(line.rfind("X-", 0), std::string::npos) << line;
    }
    // Covers the attachments' headers too, which the loop above does not reach.
    EXPECT_EQ(message.find("\r\nX-"), std::string::npos);
    EXPECT_NE(message.find("Content-Type: application/octet-stream"), std::string::npos) << "a broken type is sent as bytes";
    // The quote is dropped and the carriage return and line feed become one space each, hence the
    // two spaces; the rest of the name stays on the same line.
    EXPECT_NE(message.find("filename=\"ab  X-Name: 1.txt\""), std::string::npos);
    EXPECT_NE(message.find("filename*=UTF-8''%D0%9F"), std::string::npos) << "a name beyond ASCII is percent-encoded";
    EXPECT_THAT(headerLines(message), testing::Contains("Date: Thu, 01 Jan 1970 00:00:00 +0000"));
}

TEST_F(MailComposeTest, CancelDropsOrKeepsADraftWithTheUsersEdits)
{
    composer->setSubject("First");
    present();
    composer->cancel(false);
    EXPECT_EQ(recorder.results.back(), MailComposeResult::Cancelled);
    EXPECT_TRUE(messagesIn(MailComposeViewController::draftsFolder()).empty());

    // The first composer has finished, so the second half needs a new one; the recorder keeps both
    // results, hence the checks on the last.
    composer = std::make_shared<MailComposeViewController>();
    composer->setSubject("Second");
    present();
    auto* subject = driver.findOf<UI::TextField>([](UI::TextField& field) { return field.text() == "Second"; });
    ASSERT_TRUE(subject);
    // The draft must carry what the field holds at the end, not the subject set before presenting.
    subject->setText("Edited subject");
    ASSERT_TRUE(driver.tapText("Cancel"));
    ASSERT_TRUE(driver.answerActionSheet("Save Draft"));
    EXPECT_EQ(recorder.results.back(), MailComposeResult::Saved);
    auto drafts = messagesIn(MailComposeViewController::draftsFolder());
    ASSERT_EQ(drafts.size(), 1u);
    EXPECT_THAT(headerLines(drafts[0]), testing::Contains("Subject: Edited subject"));
    EXPECT_TRUE(messagesIn(MailComposeViewController::outboxFolder()).empty());
}

TEST_F(MailComposeTest, AccountSettingAndAnUnwritableOutbox)
{
    EXPECT_TRUE(MailComposeViewController::canSendMail());
    Foundation::Settings::setOverride("MailAccountAvailable", Foundation::Value(false));
    EXPECT_FALSE(MailComposeViewController::canSendMail());

    // A file where the outbox folder should be: sending fails and says so.
    auto blocked = (home / "blocked").string();
    ASSERT_TRUE(Foundation::FileSystem::writeFileAtomically(blocked, std::string_view("not a folder")));
    // With a plain file at that path, the outbox folder can be neither created nor written into.
    Foundation::Settings::setOverride("MailOutboxFolder", Foundation::Value(blocked));
    composer->setToRecipients({ "anna@example.org" });
    present();
    composer->send();
    EXPECT_EQ(recorder.results, (std::vector<MailComposeResult> { MailComposeResult::Failed }));
    EXPECT_TRUE(recorder.lastError);
    composer->send();
    EXPECT_EQ(recorder.results.size(), 1u) << "a finished composer reports once";
}

// A mail needs a recipient: Send stays off while the field known as "To" names none, and a send
// without one writes nothing and leaves the composer open; typed into that field, the recipient
// turns Send on and the mail is written to it.
TEST_F(MailComposeTest, SendWaitsForARecipientTypedIntoTheToField)
{
    composer->setSubject("Program sheet");
    present();
    auto* send = driver.findByText("Send");
    ASSERT_TRUE(send);
    // The cast gives null if the search found something other than a text field, and the assertion
    // below then stops the test.
    auto* to = dynamic_cast<UI::TextField*>(driver.findByText("To"));
    auto* subject = dynamic_cast<UI::TextField*>(driver.findByText("Subject"));
    ASSERT_TRUE(to && subject);
    EXPECT_EQ(subject->text(), "Program sheet");

    struct Case {
        char const* typed;
        bool sendOn;
    };
    // Blanks and bare separators name nobody. The valid address must stay last, since the loop
    // ends there and the mail is sent from that state.
    Case const cases[] = { { "", false }, { "  ", false }, { " , ;", false }, { "bob@example.org", true } };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.typed);
        ASSERT_TRUE(driver.tap(to));
        // Removes what the previous case typed, one character at a time, as a user would.
        while (!to->text().empty())
            ASSERT_TRUE(driver.deleteBackward());
        if (*c.typed) {
            ASSERT_TRUE(driver.type(c.typed));
        }
        EXPECT_EQ(to->text(), c.typed);
        auto const& item = composer->topViewController()->navigationItem().rightBarButtonItem();
        ASSERT_TRUE(item);
        EXPECT_EQ(item->isEnabled(), c.sendOn);
        if (c.sendOn)
            break;
        driver.tapText("Send");
        // Calls send directly, past the disabled button, to show that the composer itself refuses
        // without a recipient.
        composer->send();
        EXPECT_TRUE(recorder.results.empty()) << "no result: the composer stays open";
        EXPECT_TRUE(messagesIn(MailComposeViewController::outboxFolder()).empty());
    }
    ASSERT_TRUE(driver.tapText("Send"));
    EXPECT_EQ(recorder.results, (std::vector<MailComposeResult> { MailComposeResult::Sent }));
    auto messages = messagesIn(MailComposeViewController::outboxFolder());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_THAT(headerLines(messages[0]), testing::Contains("To: bob@example.org"));
}

// A field's text stands on its label's baseline: the same words in the label and in its field are
// inked in the same rows.
TEST_F(MailComposeTest, LabelsAndTheirFieldsShareABaseline)
{
    for (char const* language : { "en", "fr", "ru" }) {
        SCOPED_TRACE(language);
        Foundation::Strings::setPreferredLanguages({ language });
        composer = std::make_shared<MailComposeViewController>();
        std::string toLabel = UI::SystemWords::text("To:"), subjectLabel = UI::SystemWords::text("Subject:");
        // The label's own words serve as the field's content, so both draw the same letters and
        // their rows can be compared.
        composer->setToRecipients({ toLabel });
        composer->setSubject(subjectLabel);
        present();
        auto shot = driver.snapshot();
        ASSERT_TRUE(shot);
        // The rows a text's ink covers within a view's frame (in the window), first and last: the
        // rows where some pixel is at least half covered by the text's colour on the white page.
        auto inkRows = [&](UI::View const& view, double textLightness) {
            auto frame = view.convertRect(view.bounds(), nullptr);
            // Frames are in points and the snapshot in pixels, so coordinates are multiplied by
            // the scale.
            double scale = shot->scale();
            int top = -1, bottom = -1;
            for (int y = int(frame.y() * scale); y < int(frame.maxY() * scale); ++y) {
                for (int x = int(frame.x() * scale); x < int(frame.maxX() * scale); ++x) {
                    auto p = shot->pixel(x, y);
                    double lightness = (p.red + p.green + p.blue) / 3;
                    // Dividing by the text's own contrast makes grey and black comparable: a pixel
                    // of lightness 0.7 is 0.6 covered by grey text (0.3 / 0.5) and counts, but
                    // only 0.3 covered by black and does not.
                    if ((1 - lightness) / (1 - textLightness) > 0.5) {
                        if (top < 0)
                            top = y;
                        bottom = y;
                        // One inked pixel settles the row; top keeps the first such row and bottom
                        // moves on to the latest.
                        break;
                    }
                }
            }
            return std::make_pair(top, bottom);
        };
        for (auto const& words : { toLabel, subjectLabel }) {
            auto shown = driver.findAllByText(words);
            UI::View* label = nullptr;
            UI::View* field = nullptr;
            for (auto* view : shown)
                (dynamic_cast<UI::TextField*>(view) ? field : label) = view;
            ASSERT_TRUE(label && field) << words;
            auto labelRows = inkRows(*label, 0.5); // grey
            // Without ink both rows are -1, and two blank views would compare equal; this check
            // rules that out.
            EXPECT_GE(labelRows.first, 0) << words;
            EXPECT_EQ(labelRows, inkRows(*field, 0)) << words; // black
        }
        composer->cancel(false);
        driver.wait(1);
        // Cancelling reported a result, which is cleared before the next language's round.
        recorder.results.clear();
    }
    Foundation::Strings::setPreferredLanguages({});
}

}
