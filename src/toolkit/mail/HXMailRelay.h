#pragma once

#include <net/FormEncoding.h>
#include <net/Request.h>

#include <cstddef>
#include <string>

// What the two relay clients share: the relay's address and password (settings "MailRelayBaseURL" and
// "MailRelayPassword", never logged) and the shape of a relay request.
class HXMailRelay {
public:
    static constexpr char const* URLSetting = "MailRelayBaseURL";
    static constexpr char const* PasswordSetting = "MailRelayPassword";
    // Seconds the relay's answer has to come whole, plus the time the mail takes to go out at
    // Net::Request::MinimumUploadRate.
    static constexpr double AnswerDeadline = 60;
    // The relay answers a few letters; a longer answer is not read on (the mail counts as failed),
    // as with the other services that give small answers.
    static constexpr size_t MaximumAnswerBytes = 1024 * 1024;

    // The relay's base address followed by the endpoint ("mailer.php", "attmailer.php").
    static std::string endpointURL(std::string const& endpoint);
    static std::string password();
    // Whether the relay has an address; without one nothing is sent and no retry can succeed.
    static bool isSetUp();
    // A POST of the fields, form-encoded one by one, that no cache answers and no cookie joins,
    // with AnswerDeadline for the whole exchange and, sent synchronously, MaximumAnswerBytes for
    // its answer.
    static Net::Request request(std::string const& endpoint, Net::FormFields const& fields, double timeout);
    // The relay accepted the mail: a 2xx answer whose body is exactly "ok".
    static bool isAccepted(long statusCode, std::string const& body);
};
