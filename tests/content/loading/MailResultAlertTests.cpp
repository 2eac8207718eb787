// What a mail that could not be written is told with: the reason the write itself met, whether the
// disk ran out of room part way (with a few hundred kilobytes still free, which a look at the folder
// afterwards takes for room) or the outbox's path runs through a file.
#include "LoadingFixture.h"

#include <foundation/Formatter.h>

#include <loading/ContentFailureAlert.h>
#include <loading/MailResultAlert.h>
#include <support/EnglishText.h>
#include <support/SmallDisk.h>
#include <ui/MailComposeViewController.h>

namespace {

class MailResultAlertTest : public LoadingTest {
protected:
    // Sends a mail with an attachment of `bytes` to the outbox `folder`; the texts of its alert.
    std::optional<MailResultAlert::Texts> send(std::string const& folder, size_t bytes)
    {
        Foundation::Settings::setOverride("MailOutboxFolder", Foundation::Value(folder));
        auto screen = std::make_shared<UI::ViewController>();
        UI::Application::shared().setRootViewController(screen);
        auto composer = std::make_shared<UI::MailComposeViewController>();
        composer->setToRecipients({ "anna@example.org" });
        composer->setSubject("Morning Wake-Up");
        composer->addAttachmentData(std::string(bytes, 'p'), "application/pdf", "program_printout.pdf");
        screen->presentModalViewController(composer, false);
        composer->send();
        auto texts = MailResultAlert::texts(*composer, composer->writeFailure() ? UI::MailComposeResult::Failed : UI::MailComposeResult::Sent);
        Foundation::Settings::removeOverride("MailOutboxFolder");
        return texts;
    }
};

TEST_F(MailResultAlertTest, AMailThatCouldNotBeWrittenSaysWhyTheWriteFailed)
{
    // A file where the outbox's folder, or one above it, was to be.
    auto blocker = home + "/Documents/Blocker";
    ASSERT_TRUE(Foundation::FileSystem::createDirectories(home + "/Documents"));
    ASSERT_TRUE(Foundation::FileSystem::writeFileAtomically(blocker, std::string_view("a file")));
    for (auto const& outbox : { blocker + "/Outbox", blocker }) {
        SCOPED_TRACE(outbox);
        auto texts = send(outbox, 100);
        ASSERT_TRUE(texts);
        EXPECT_EQ(texts->title, Foundation::Formatter::format(englishText("MailNotWrittenAlert"), outbox));
        EXPECT_EQ(texts->message, Foundation::Formatter::format(englishText("PathThroughFileAlertMessage"), blocker));
    }

    // A disk with 150 KB free, which a mail with its printout does not fit in.
    auto disk = home + "/disk";
    ASSERT_TRUE(Foundation::FileSystem::createDirectories(disk));
    auto findings = TestSupport::SmallDisk::run(disk, [&](TestSupport::SmallDisk::Findings& found) {
        found.expect(TestSupport::SmallDisk::fill(disk), "the disk is filled");
        auto filler = disk + "/filler";
        std::filesystem::resize_file(filler, std::filesystem::file_size(filler) - 150 * 1024);
        auto texts = send(disk + "/Outbox", 400 * 1024);
        auto room = ContentFailureAlert::diskHolding(disk);
        found.expect(room && room->availableBytes >= 100 * 1024, "the room is given back");
        auto expected = room ? Foundation::Formatter::format(englishText("ContentDiskFullAlertMessage"), disk,
                                   ContentFailureAlert::byteCountText(room->availableBytes))
                             : std::string();
        found.expect(texts && texts->message == expected, "told: " + (texts ? texts->message : std::string("nothing")));
        found.expect(Foundation::FileSystem::list(disk + "/Outbox").empty(), "nothing is left in the outbox");
    });
    if (!findings)
        GTEST_SKIP() << "no file system can be mounted here";
    EXPECT_EQ(*findings, "");
}

}
