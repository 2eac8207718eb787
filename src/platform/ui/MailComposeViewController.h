#pragma once

#include "NavigationController.h"

#include <optional>
#include <string>
#include <vector>

namespace UI {

class MailComposeViewController;

enum class MailComposeResult { Cancelled, Saved, Sent, Failed };

class MailComposeViewControllerDelegate {
public:
    virtual ~MailComposeViewControllerDelegate() = default;
    // The composer does not dismiss itself: the delegate does, whatever the result.
    virtual void mailComposeControllerDidFinish(MailComposeViewController&, MailComposeResult, std::optional<std::string> const& /*error*/) { }
};

// The desktop's mail composer: a screen with the recipients, the subject, the body and the
// attachments, and Cancel and Send in its bar. The desktop has no mail account of its own, so a sent
// mail is written as a whole message file (RFC 5322, MIME attachments) into the outbox folder, where
// the user's own mail program picks it up; a saved draft goes to the drafts folder.
class MailComposeViewController : public NavigationController {
public:
    MailComposeViewController();
    ~MailComposeViewController() override;
    std::string className() const override { return "MailComposeViewController"; }

    // Whether mail can be handed over at all (the setting "MailAccountAvailable", on by default).
    static bool canSendMail();

    void setSubject(std::string subject);
    void setToRecipients(std::vector<std::string> recipients);
    void setMessageBody(std::string body, bool isHTML);
    void addAttachmentData(std::string bytes, std::string mimeType, std::string fileName);

    MailComposeViewControllerDelegate* mailComposeDelegate() const;
    void setMailComposeDelegate(MailComposeViewControllerDelegate* delegate);
};

}
