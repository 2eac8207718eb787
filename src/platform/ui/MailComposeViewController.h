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
// attachments, with Cancel and Send in its bar. The desktop gives the application no mail account,
// so a sent mail is written as a whole message file (RFC 5322 with MIME parts) into the outbox
// folder, where the user's own mail program takes it; a draft kept on Cancel goes to the drafts
// folder. Nothing the caller gives (subject, names, recipients) can add a header line.
class MailComposeViewController : public NavigationController {
public:
    MailComposeViewController();
    ~MailComposeViewController() override;
    std::string className() const override { return "MailComposeViewController"; }

    // Whether mail can be handed over at all: the setting "MailAccountAvailable", on by default.
    static bool canSendMail();
    // The setting "MailOutboxFolder", else Documents/Outbox; drafts go beside it, in Drafts.
    static std::string outboxFolder();
    static std::string draftsFolder();

    void setSubject(std::string subject);
    void setToRecipients(std::vector<std::string> recipients);
    void setMessageBody(std::string body, bool isHTML);
    void addAttachmentData(std::string bytes, std::string mimeType, std::string fileName);

    MailComposeViewControllerDelegate* mailComposeDelegate() const { return m_delegate; }
    void setMailComposeDelegate(MailComposeViewControllerDelegate* delegate) { m_delegate = delegate; }

    struct Attachment {
        std::string bytes;
        std::string mimeType;
        std::string fileName;
    };
    std::string const& subject() const { return m_subject; }
    std::vector<std::string> const& toRecipients() const { return m_to; }
    std::string const& messageBody() const { return m_body; }
    bool isBodyHTML() const { return m_bodyIsHTML; }
    std::vector<Attachment> const& attachments() const { return m_attachments; }

    // The whole message as it is written out, with the date given.
    std::string messageText(double secondsSince1970) const;

    // What the bar's buttons do: Send writes the message to the outbox, only once it has a
    // recipient (the button is off until then, and a send without one does nothing); Cancel asks
    // whether to keep a draft (saveDraft true) or drop it. The To and Subject fields are known by
    // the names "To" and "Subject" in the language.
    void send();
    void cancel(bool saveDraft);
    // The folder the last Send or Save Draft wrote the message into, or tried to; empty before either.
    std::string const& writtenFolder() const { return m_writtenFolder; }
    // Why the last Send or Save Draft could not write the message, as the error of the step that
    // failed (errno: ENOSPC for a disk without room, ENOTDIR where the folder's path runs through a
    // file...); 0 when it was written.
    int writeFailure() const { return m_writeFailure; }

private:
    class ComposeScreen;
    void finish(MailComposeResult result, std::optional<std::string> error);
    std::optional<std::string> writeMessage(std::string const& folder);
    void takeEdits();

    std::shared_ptr<ComposeScreen> m_screen;
    std::string m_subject;
    std::vector<std::string> m_to;
    std::string m_body;
    bool m_bodyIsHTML { false };
    std::vector<Attachment> m_attachments;
    MailComposeViewControllerDelegate* m_delegate { nullptr };
    bool m_finished { false };
    std::string m_writtenFolder;
    int m_writeFailure { 0 };
};

}
