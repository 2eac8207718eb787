/*
 * Builds a form from a mail and its attachments, posts it straight from the constructor and tells
 * the delegate the outcome. A complete mail goes through send(), whose callbacks collect the
 * status and body until the whole answer can be judged; an incomplete one queues a failure report
 * instead. The connection's callbacks and the queued report hold a bare pointer to the mailer, so
 * cancel() drops both, and the destructor relies on it.
 */
#include "HXMailer.h"

#include "HXMailRelay.h"

#include <foundation/Digest.h>
#include <foundation/Json.h>
#include <foundation/RunLoop.h>

char const* const HXMailerFileNameKey = "name";
char const* const HXMailerFileTypeKey = "type";
char const* const HXMailerFileDataKey = "data";

static bool isComplete(std::string const& email, std::string const& subject, std::string const& message)
{
    return !email.empty() && !subject.empty() && !message.empty() && HXMailRelay::isSetUp();
}

HXMailer::HXMailer(HXMailerDelegate* delegate, std::string const& email, std::string const& subject, std::string const& message,
    std::string const& filetype, std::string const& filename, Foundation::Data const& filedata)
    : m_delegate(delegate)
{
    if (!isComplete(email, subject, message)) {
        reportMissingParts();
        return;
    }
    Net::FormFields fields { { "password", HXMailRelay::password() }, { "email", email }, { "subject", subject }, { "message", message } };
    // All three parts are needed; otherwise the mail goes out without the attachment and the
    // delegate is not told of the omission.
    if (!filetype.empty() && !filename.empty() && !filedata.empty()) {
        fields.emplace_back("filetype", filetype);
        fields.emplace_back("filename", filename);
        fields.emplace_back("filedata", Foundation::Digest::base64Encode(filedata));
    }
    send(std::move(fields));
}

HXMailer::HXMailer(HXMailerDelegate* delegate, std::string const& email, std::string const& subject, std::string const& message,
    std::vector<Foundation::Dictionary> const& fileItems)
    : m_delegate(delegate)
{
    if (!isComplete(email, subject, message)) {
        reportMissingParts();
        return;
    }
    Net::FormFields fields { { "password", HXMailRelay::password() }, { "email", email }, { "subject", subject }, { "message", message } };
    if (!fileItems.empty()) {
        Foundation::Array files;
        for (auto const& item : fileItems) {
            // The file's bytes go in as base64, since JSON text cannot carry arbitrary binary
            // data.
            files.push_back(Foundation::Dictionary {
                { "name", item.get(HXMailerFileNameKey).toString() },
                { "type", item.get(HXMailerFileTypeKey).toString() },
                { "data", Foundation::Digest::base64Encode(item.get(HXMailerFileDataKey).asData()) },
            });
        }
        fields.emplace_back("files", Foundation::Json::write(Foundation::Value(std::move(files))));
    }
    send(std::move(fields));
}

HXMailer::~HXMailer()
{
    cancel();
}

// The answer collected so far stays, so the delegate can still read data() when it hears the
// outcome.
void HXMailer::cancel()
{
    m_connection.reset();
    if (m_reportPending) {
        Foundation::RunLoop::main().cancelPerforms(this);
        m_reportPending = false;
    }
}

void HXMailer::reportMissingParts()
{
    // Reported on a later turn: the owner has not even stored the mailer yet.
    m_reportPending = true;
    // Passing `this` as the last argument ties the task to the mailer, which lets cancel()
    // withdraw it.
    Foundation::RunLoop::main().performLater([this] {
        // Cleared before the delegate call, which may destroy the mailer; cancel() then has no
        // report left to withdraw.
        m_reportPending = false;
        if (m_delegate)
            m_delegate->mailerDidFail(this);
    }, this);
}

void HXMailer::send(Net::FormFields fields)
{
    m_connection = std::make_unique<Net::Connection>(HXMailRelay::request(Endpoint, fields, RequestTimeout));
    // Kept until the end, because the body alone does not decide whether the mail was accepted.
    m_connection->onResponse = [this](Net::Response const& response) { m_statusCode = response.statusCode; };
    m_connection->onData = [this](char const* bytes, size_t length) { connectionDidReceiveData(bytes, length); };
    m_connection->onFinish = [this](std::optional<Net::Error> const& error) {
        // An end without an error only means that the answer came whole; the relay may still have
        // refused the mail.
        if (error)
            connectionDidFailWithError();
        else
            connectionDidFinishLoading();
    };
    // Started last, once the three callbacks are in place.
    m_connection->start();
}

void HXMailer::connectionDidReceiveData(char const* bytes, size_t length)
{
    // Checked before appending, so an oversized chunk is not stored. With 1,048,570 bytes held, a
    // chunk of 6 just fits the limit of 1,048,576 and a chunk of 7 fails the mail.
    if (m_data.size() + length > HXMailRelay::MaximumAnswerBytes) {
        // The delegate may destroy this mailer; nothing touches it afterwards.
        connectionDidFailWithError();
        return;
    }
    m_data.insert(m_data.end(), bytes, bytes + length);
}

void HXMailer::connectionDidFinishLoading()
{
    bool accepted = HXMailRelay::isAccepted(m_statusCode, std::string(m_data.begin(), m_data.end()));
    cancel();
    // The delegate may destroy this mailer; nothing touches it afterwards.
    if (!m_delegate)
        return;
    if (accepted)
        m_delegate->mailerDidFinish(this);
    else
        m_delegate->mailerDidFail(this);
}

void HXMailer::connectionDidFailWithError()
{
    cancel();
    if (m_delegate)
        m_delegate->mailerDidFail(this);
}
