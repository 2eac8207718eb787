#pragma once

#include <foundation/Value.h>
#include <net/Connection.h>
#include <net/FormEncoding.h>

#include <memory>
#include <string>
#include <vector>

// Keys of an attachment description.
extern char const* const HXMailerFileNameKey; // "name": file name shown to the recipient
extern char const* const HXMailerFileTypeKey; // "type": MIME type
extern char const* const HXMailerFileDataKey; // "data": the file's bytes

class HXMailer;

// Both methods are optional; exactly one of them comes for each mailer.
class HXMailerDelegate {
public:
    virtual ~HXMailerDelegate() = default;
    virtual void mailerDidFinish(HXMailer*) { }
    virtual void mailerDidFail(HXMailer*) { }
};

// Sends one mail with attachments through the mail relay ("attmailer.php") without blocking and
// reports to its delegate (not owned), which may destroy the mailer from inside that call. A mail
// with a missing (empty) address, subject or message, or with no relay set up, is not sent; the
// delegate hears of the failure on a later turn.
class HXMailer {
public:
    static constexpr double RequestTimeout = 60;
    static constexpr char const* Endpoint = "attmailer.php";

    // One attachment in the single-file fields (sent when type, name and bytes are all present).
    HXMailer(HXMailerDelegate* delegate, std::string const& email, std::string const& subject, std::string const& message,
        std::string const& filetype, std::string const& filename, Foundation::Data const& filedata);
    // The attachments as a JSON list; an empty list sends no "files" field.
    HXMailer(HXMailerDelegate* delegate, std::string const& email, std::string const& subject, std::string const& message,
        std::vector<Foundation::Dictionary> const& fileItems);
    ~HXMailer();
    HXMailer(HXMailer const&) = delete;
    HXMailer& operator=(HXMailer const&) = delete;

    // No callback follows.
    void cancel();

    Foundation::Data const& data() const { return m_data; }
    void setData(Foundation::Data data) { m_data = std::move(data); }

private:
    void send(Net::FormFields fields);
    void reportMissingParts();
    void connectionDidReceiveData(char const* bytes, size_t length);
    void connectionDidFinishLoading();
    void connectionDidFailWithError();

    HXMailerDelegate* m_delegate { nullptr };
    std::unique_ptr<Net::Connection> m_connection;
    Foundation::Data m_data;
    long m_statusCode { 0 };
    bool m_reportPending { false };
};
