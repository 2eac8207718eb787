/*
 * Builds a password reminder for one product and posts it as a form to the mail relay, blocking
 * until the relay answers. Both texts come from virtual methods, so a derived class changes the
 * wording while the sending stays in sendMessage. Success is the relay's verdict on status code
 * and body, not merely a completed request.
 */
#include "HXPasswordMailer.h"

#include "HXMailRelay.h"

#include <foundation/Digest.h>
#include <net/Connection.h>

std::string HXPasswordMailer::subjectForProduct(std::string const& product) const
{
    return product + " password";
}

std::string HXPasswordMailer::messageForUserWithName(std::string const& name, std::string const& password, std::string const&,
    std::string const& product) const
{
    return "Hi,\n\n\nThank you for choosing our app!\n\n\nYour login in the " + product + " app is:\n\n" + name
        + "\n\n\nYour password in the " + product + " app is:\n\n" + password
        + "\n\n\nEnjoy the app and have fun reaching your goals!\n\n\nKind regards,\n\nHalvyn Mobile";
}

bool HXPasswordMailer::sendPassword(std::string const& password, std::string const& username, std::string const& toEmail,
    std::string const& product) const
{
    std::string message = messageForUserWithName(username, password, toEmail, product);
    std::string subject = subjectForProduct(product);
    return sendMessage(message, subject, toEmail);
}

bool HXPasswordMailer::sendMessage(std::string const& message, std::string const& subject, std::string const& toEmail) const
{
    // Tested before anything else, so an unset relay is not asked for its password or a request.
    if (toEmail.empty() || !HXMailRelay::isSetUp())
        return false;
    // Only the message is Base64-encoded, which carries its line breaks through the form as plain
    // characters; address and subject go as they are.
    Net::FormFields fields {
        { "version", "2" },
        { "password", HXMailRelay::password() },
        { "email", toEmail },
        { "subject", subject },
        { "message", Foundation::Digest::base64Encode(message) },
    };
    // The platform's default time-out for a request that blocks its caller.
    auto result = Net::sendSynchronousRequest(HXMailRelay::request(Endpoint, fields, 60));
    if (result.error)
        return false;
    return HXMailRelay::isAccepted(result.response.statusCode, result.body);
}
