/*
 * Shows a mail form and turns what it holds into a MIME message stored as an .eml file; sending
 * here means writing into the outbox folder, and keeping a draft means writing into the drafts
 * folder. The composer owns the message, and an inner screen shows it. Setters change the composer
 * and refresh the screen, while sending or saving first reads the user's edits back, then builds
 * the text, writes it and tells the delegate the result. A composer finishes once; later requests
 * to send or cancel are ignored.
 */
#include "MailComposeViewController.h"

#include "ActionSheet.h"
#include "BarButtonItem.h"
#include "Label.h"
#include "SystemWords.h"
#include "TextField.h"
#include "TextView.h"

#include <foundation/Digest.h>
#include <foundation/FileSystem.h>
#include <foundation/NumberFormatter.h>
#include <foundation/Paths.h>
#include <foundation/Settings.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <ctime>

namespace UI {

namespace {

// Header values never carry a line break: a subject or a name with one could add header lines.
std::string oneLine(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    // Each character is replaced singly, so the length stays the same and CR LF becomes two
    // spaces.
    for (char c : text)
        out += (c == '\r' || c == '\n') ? ' ' : c;
    return out;
}

bool isPrintableAscii(std::string_view text)
{
    // Accepts space to tilde. Tabs, other control characters and each byte of a non-ASCII UTF-8
    // character fail; an empty text passes.
    for (unsigned char c : text) {
        if (c < 0x20 || c > 0x7e)
            return false;
    }
    return true;
}

// RFC 2047: a header text with anything beyond printable ASCII travels as one encoded word.
std::string headerText(std::string_view text)
{
    // Line breaks go before the test, so they alone do not cause encoding. "Café" becomes
    // =?UTF-8?B?Q2Fmw6k=?=.
    std::string line = oneLine(text);
    if (isPrintableAscii(line))
        return line;
    return "=?UTF-8?B?" + Foundation::Digest::base64Encode(line) + "?=";
}

// A MIME type is a token pair; anything else is sent as plain bytes.
std::string mimeType(std::string_view type)
{
    auto allowed = [](unsigned char c) {
        return std::isalnum(c) || c == '/' || c == '.' || c == '+' || c == '-' || c == '_' || c == '!' || c == '#'
            || c == '$' || c == '&' || c == '^';
    };
    // A type with parameters, such as "text/plain; charset=utf-8", fails on the semicolon and the
    // space and falls back to application/octet-stream, as an empty one does.
    bool ok = !type.empty() && type.find('/') != std::string_view::npos;
    // Read as unsigned because std::isalnum is undefined for negative values.
    for (unsigned char c : type)
        ok = ok && allowed(c);
    return ok ? std::string(type) : "application/octet-stream";
}

// The attachment's name as a Content-Disposition parameter: quoted when plain ASCII, else in the
// RFC 2231 form, so that no quote, backslash or line break can end the header early.
std::string fileNameParameter(std::string_view name)
{
    std::string plain;
    for (char c : oneLine(name)) {
        if (c != '"' && c != '\\')
            plain += c;
    }
    // Tested after the removal, since a name made only of quotes and backslashes ends up empty
    // here as well.
    if (plain.empty())
        plain = "attachment";
    if (isPrintableAscii(plain))
        return "filename=\"" + plain + "\"";
    static char const hex[] = "0123456789ABCDEF";
    std::string encoded;
    for (unsigned char c : plain) {
        if (std::isalnum(c) || c == '.' || c == '-' || c == '_') {
            encoded += char(c);
        } else {
            encoded += '%';
            // The high four bits come first, then the low four: the UTF-8 bytes of "é" become
            // %C3%A9.
            encoded += hex[c >> 4];
            encoded += hex[c & 15];
        }
    }
    return "filename*=UTF-8''" + encoded;
}

std::string wrappedBase64(std::string_view bytes)
{
    std::string text = Foundation::Digest::base64Encode(bytes);
    std::string out;
    out.reserve(text.size() + text.size() / 76 * 2 + 2);
    // MIME allows at most 76 characters of base64 on a line. 100 bytes encode to 136 characters,
    // giving lines of 76 and 60. The last line gets its CR LF too, and messageText relies on that
    // to start the next boundary on a line of its own.
    for (size_t i = 0; i < text.size(); i += 76) {
        out.append(text, i, 76);
        out += "\r\n";
    }
    return out;
}

// The recipients typed into the To field: its entries between commas and semicolons, trimmed,
// blank ones left out.
std::vector<std::string> recipientsIn(std::string const& text)
{
    std::vector<std::string> to;
    std::string current;
    // The added comma closes the last entry, so it needs no handling after the loop. "ann; , bob "
    // gives "ann" and "bob".
    for (char c : text + ",") {
        if (c == ',' || c == ';') {
            // Only spaces are trimmed; an entry with nothing else has no first position and is
            // dropped.
            auto first = current.find_first_not_of(' ');
            if (first != std::string::npos)
                to.push_back(current.substr(first, current.find_last_not_of(' ') - first + 1));
            current.clear();
        } else {
            current += c;
        }
    }
    return to;
}

std::string rfc5322Date(double secondsSince1970)
{
    std::time_t time = std::time_t(secondsSince1970);
    std::tm utc {};
    // The fixed +0000 in the format holds only because the time is broken down as UTC. Zero gives
    // Thu, 01 Jan 1970 00:00:00 +0000.
    gmtime_r(&time, &utc);
    char buffer[64];
    std::strftime(buffer, sizeof buffer, "%a, %d %b %Y %H:%M:%S +0000", &utc);
    return buffer;
}

}

// The screen inside the composer's navigation controller: the fields, the body and the list of
// attachments. It reads the message from the composer and writes the user's edits back before
// the composer sends or keeps a draft.
class MailComposeViewController::ComposeScreen final : public ViewController, public ActionSheetDelegate {
public:
    explicit ComposeScreen(MailComposeViewController& composer)
        : m_composer(&composer)
    {
    }

    // Called by the composer's destructor. Others may still hold the screen then, so each method
    // that uses m_composer tests it for null first.
    void detach() { m_composer = nullptr; }

    void loadView() override
    {
        ViewController::loadView();
        auto& root = *view();
        root.setBackgroundColor(Color::white());
        double width = root.bounds().size.width;
        // The field names take the room the longer of them needs in the language ("Oggetto:"), and
        // the fields begin a little after it.
        Font nameFont = Font::systemFont(17);
        double names = std::max(70.0, std::ceil(std::max(nameFont.sizeOfText(SystemWords::text("To:")).width,
                                                 nameFont.sizeOfText(SystemWords::text("Subject:")).width)));
        // With the least name width of 70 the fields begin at 88, and in a view 320 wide they are
        // 222 wide, leaving a margin of 10.
        double fieldX = 10 + names + 8;
        auto fieldLabel = [&](std::string text, double y) {
            auto label = std::make_shared<Label>(Rect { 10, y, names, 30 });
            label->setText(std::move(text));
            label->setFont(nameFont);
            label->setTextColor(Color::gray());
            root.addSubview(label);
        };
        // Each field is known by its label's name, and its text is centred in its line as the
        // label's is, so both stand on one baseline.
        auto field = [&](std::string name, double y) {
            auto text = std::make_shared<TextField>(Rect { fieldX, y, width - fieldX - 10, 30 });
            text->setAutoresizingMask(View::FlexibleWidth);
            text->setFont(nameFont);
            text->setContentVerticalAlignment(Control::ContentVerticalAlignment::Center);
            text->setAccessibilityLabel(std::move(name));
            root.addSubview(text);
            return text;
        };
        fieldLabel(SystemWords::text("To:"), 10);
        m_to = field(SystemWords::text("To"), 10);
        fieldLabel(SystemWords::text("Subject:"), 50);
        m_subject = field(SystemWords::text("Subject"), 50);
        m_attachments = std::make_shared<Label>(Rect { 10, 90, width - 20, 20 });
        m_attachments->setAutoresizingMask(View::FlexibleWidth);
        m_attachments->setTextColor(Color::gray());
        m_attachments->setNumberOfLines(0);
        root.addSubview(m_attachments);
        // The height leaves out the 120 points above the body and a margin of 10 below it.
        m_body = std::make_shared<TextView>(Rect { 10, 120, width - 20, root.bounds().size.height - 130 });
        m_body->setAutoresizingMask(View::FlexibleSize);
        m_body->setFont(Font::systemFont(14));
        root.addSubview(m_body);

        // The handlers are stored in objects the screen itself holds; a strong pointer in them
        // would form a cycle and keep the screen alive for good.
        std::weak_ptr<ViewController> weak = weak_from_this();
        m_to->addTarget(Control::EditingChanged, [weak](Control&) {
            if (auto self = std::dynamic_pointer_cast<ComposeScreen>(weak.lock()))
                self->updateSend();
        });
        navigationItem().setLeftBarButtonItem(std::make_shared<BarButtonItem>(BarButtonItem::SystemItem::Cancel, [weak](BarButtonItem& item) {
            if (auto self = std::dynamic_pointer_cast<ComposeScreen>(weak.lock()))
                self->askAboutDraft(item);
        }));
        navigationItem().setRightBarButtonItem(std::make_shared<BarButtonItem>(SystemWords::text("Send"), BarButtonItem::Style::Done, [weak](BarButtonItem&) {
            // The locked pointer also keeps the screen alive until send returns, even if the
            // delegate lets go of the composer meanwhile.
            if (auto self = std::dynamic_pointer_cast<ComposeScreen>(weak.lock()); self && self->m_composer)
                self->m_composer->send();
        }));
        // Calls to refresh made before the view was loaded did nothing, so this one brings in what
        // the setters have stored so far.
        refresh();
    }

    // Shows what the composer holds now.
    void refresh()
    {
        if (!isViewLoaded() || !m_composer)
            return;
        std::string to;
        for (auto const& recipient : m_composer->m_to)
            to += (to.empty() ? "" : ", ") + recipient;
        // Every field is overwritten from the composer, so edits that takeEdits has not yet read
        // back are replaced. The ", " between recipients is what recipientsIn splits again.
        m_to->setText(to);
        m_subject->setText(m_composer->m_subject);
        m_body->setText(m_composer->m_body);
        std::string files;
        for (auto const& attachment : m_composer->m_attachments)
            files += (files.empty() ? SystemWords::text("Attached:") + " " : std::string(", ")) + attachment.fileName + " ("
                + Foundation::NumberFormatter::fileSize(attachment.bytes.size()) + ")";
        m_attachments->setText(files);
        setTitle(m_composer->m_subject.empty() ? SystemWords::text("New Message") : m_composer->m_subject);
        // Comes after the To field is filled, because it reads the field and not the composer's
        // list.
        updateSend();
    }

    // A mail goes nowhere without a recipient: Send stays off until the To field names one.
    void updateSend()
    {
        auto const& item = navigationItem().rightBarButtonItem();
        if (!item || !m_to)
            return;
        bool on = !recipientsIn(m_to->text()).empty();
        item->setEnabled(on);
    }

    // The user's edits, read back into the composer.
    void takeEdits()
    {
        // If the view was never loaded there are no fields to read, and the values given to the
        // setters stand.
        if (!isViewLoaded() || !m_composer)
            return;
        m_composer->m_subject = m_subject->text();
        m_composer->m_body = m_body->text();
        m_composer->m_to = recipientsIn(m_to->text());
    }

    void askAboutDraft(BarButtonItem& item)
    {
        m_sheet = std::make_shared<ActionSheet>(std::string(), this, std::string(), SystemWords::text("Delete Draft"),
            std::vector<std::string> { SystemWords::text("Save Draft") });
        m_sheet->showFromBarButtonItem(item, true);
    }

    void clickedButtonAtIndex(ActionSheet& sheet, int index) override
    {
        // Dismissing the sheet without a choice leaves the composer open with its edits untouched.
        if (!m_composer || index < 0 || index == sheet.cancelButtonIndex())
            return;
        // The argument says whether to save: false for Delete Draft, true for the remaining
        // button.
        m_composer->cancel(index != sheet.destructiveButtonIndex());
    }

private:
    // Not owning, since the composer owns this screen through m_screen; null once the composer is
    // gone.
    MailComposeViewController* m_composer;
    std::shared_ptr<TextField> m_to;
    std::shared_ptr<TextField> m_subject;
    std::shared_ptr<TextView> m_body;
    std::shared_ptr<Label> m_attachments;
    std::shared_ptr<ActionSheet> m_sheet;
};

MailComposeViewController::MailComposeViewController()
    : m_screen(std::make_shared<ComposeScreen>(*this))
{
    setViewControllers({ m_screen });
}

MailComposeViewController::~MailComposeViewController()
{
    m_screen->detach();
}

bool MailComposeViewController::canSendMail()
{
    // Reads a setting and nothing else; neither an account nor the outbox folder is tried.
    return Foundation::Settings::boolean("MailAccountAvailable", true);
}

std::string MailComposeViewController::outboxFolder()
{
    auto folder = Foundation::Settings::string("MailOutboxFolder");
    return folder.empty() ? Foundation::Paths::join(Foundation::Paths::documents(), "Outbox") : folder;
}

std::string MailComposeViewController::draftsFolder()
{
    // Drafts lie beside the outbox, so a changed outbox setting moves both: /mail/Outbox gives
    // /mail/Drafts.
    return Foundation::Paths::join(Foundation::Paths::deletingLastComponent(outboxFolder()), "Drafts");
}

void MailComposeViewController::setSubject(std::string subject)
{
    m_subject = std::move(subject);
    m_screen->refresh();
}

void MailComposeViewController::setToRecipients(std::vector<std::string> recipients)
{
    m_to = std::move(recipients);
    m_screen->refresh();
}

void MailComposeViewController::setMessageBody(std::string body, bool isHTML)
{
    m_body = std::move(body);
    // Affects only the Content-Type written in messageText; the screen shows the body text as it
    // was given.
    m_bodyIsHTML = isHTML;
    m_screen->refresh();
}

void MailComposeViewController::addAttachmentData(std::string bytes, std::string mimeType, std::string fileName)
{
    // Type and name are stored unchecked; messageText cleans them through mimeType and
    // fileNameParameter when it writes the headers.
    m_attachments.push_back({ std::move(bytes), std::move(mimeType), std::move(fileName) });
    m_screen->refresh();
}

std::string MailComposeViewController::messageText(double secondsSince1970) const
{
    // Cannot turn up inside a part: all bodies are base64, whose alphabet has no hyphen, while
    // each boundary line begins with two.
    std::string boundary = "zelvo-" + Foundation::Digest::uuidString();
    std::string message;
    auto from = Foundation::Settings::string("MailFromAddress");
    if (!from.empty())
        message += "From: " + headerText(from) + "\r\n";
    std::string to;
    for (auto const& recipient : m_to)
        to += (to.empty() ? "" : ", ") + headerText(recipient);
    // A draft may have no recipients, and then carries no To line at all.
    if (!to.empty())
        message += "To: " + to + "\r\n";
    message += "Subject: " + headerText(m_subject) + "\r\n";
    message += "Date: " + rfc5322Date(secondsSince1970) + "\r\n";
    // The .invalid domain is reserved and never names a real host; the fresh UUID alone makes the
    // identifier unique.
    message += "Message-ID: <" + Foundation::Digest::uuidString() + "@zelvo.invalid>\r\n";
    message += "MIME-Version: 1.0\r\n";
    // The second CR LF makes the empty line that ends the headers. Each part below needs the same
    // before its content.
    message += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";

    message += "--" + boundary + "\r\n";
    message += std::string("Content-Type: ") + (m_bodyIsHTML ? "text/html" : "text/plain") + "; charset=utf-8\r\n";
    message += "Content-Transfer-Encoding: base64\r\n\r\n";
    message += wrappedBase64(m_body);
    for (auto const& attachment : m_attachments) {
        message += "--" + boundary + "\r\n";
        message += "Content-Type: " + mimeType(attachment.mimeType) + "\r\n";
        message += "Content-Disposition: attachment; " + fileNameParameter(attachment.fileName) + "\r\n";
        message += "Content-Transfer-Encoding: base64\r\n\r\n";
        message += wrappedBase64(attachment.bytes);
    }
    // The two closing hyphens mark the end of the last part; without them a reader would expect
    // another.
    message += "--" + boundary + "--\r\n";
    return message;
}

std::optional<std::string> MailComposeViewController::writeMessage(std::string const& folder)
{
    // Returns nothing on success and a sentence for people on failure. The folder and the error
    // code stay in members for use after the call.
    m_writtenFolder = folder;
    m_writeFailure = 0;
    if (!Foundation::FileSystem::createDirectories(folder, m_writeFailure))
        return "The folder " + folder + " cannot be made.";
    // Cleared again so that a code left behind by making the folder is not taken for a failure of
    // the write.
    m_writeFailure = 0;
    auto path = Foundation::Paths::join(folder, Foundation::Digest::uuidString() + ".eml");
    if (!Foundation::FileSystem::writeFileAtomically(path, std::string_view(messageText(Foundation::Date::now().seconds)))) {
        // Read before the sentence below is built, as other calls may change errno. EIO stands in
        // for zero, so a failed write has a nonzero code.
        m_writeFailure = errno ? errno : EIO;
        return "The message cannot be written to " + folder + ".";
    }
    return std::nullopt;
}

void MailComposeViewController::takeEdits()
{
    m_screen->takeEdits();
}

void MailComposeViewController::send()
{
    if (m_finished)
        return;
    // Has to come before the recipient test, which would otherwise judge the list as it was before
    // the user typed.
    takeEdits();
    // As its button is off, Send with no recipient writes nothing and the composer stays open.
    if (m_to.empty())
        return;
    auto error = writeMessage(outboxFolder());
    // Sent means that the file was written to the outbox, not that a server took it.
    finish(error ? MailComposeResult::Failed : MailComposeResult::Sent, error);
}

void MailComposeViewController::cancel(bool saveDraft)
{
    if (m_finished)
        return;
    if (!saveDraft) {
        // A discarded draft is neither read back from the screen nor written.
        finish(MailComposeResult::Cancelled, std::nullopt);
        return;
    }
    // Unlike in send, no recipient is required: an unfinished message can be kept.
    takeEdits();
    auto error = writeMessage(draftsFolder());
    finish(error ? MailComposeResult::Failed : MailComposeResult::Saved, error);
}

void MailComposeViewController::finish(MailComposeResult result, std::optional<std::string> error)
{
    // Set before the delegate is told, so a send or cancel made from inside that call returns at
    // once. A failed write ends the composer too. The shared_from_this below requires that a
    // shared_ptr owns the composer.
    m_finished = true;
    // The delegate usually dismisses (and so may release) the composer inside this call.
    auto keepAlive = shared_from_this();
    if (m_delegate)
        m_delegate->mailComposeControllerDidFinish(*this, result, error);
}

}
