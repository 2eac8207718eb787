/*
 * Builds the subject and body of the application's password mails and makes the temporary
 * passwords. Both static senders create a short-lived mailer and call the inherited sendPassword
 * on it; m_registration, set before that call, decides whether the body may get the localized
 * addition.
 */
#include "ZelvoPasswordMailer.h"

#include <foundation/Bundle.h>
#include <foundation/Digest.h>
#include <foundation/Formatter.h>
#include <foundation/Strings.h>

std::string ZelvoPasswordMailer::subjectForProduct(std::string const& product) const
{
    return Foundation::Formatter::format(Foundation::Strings::localized("ProfilePasswordMailSubject"), product);
}

std::string ZelvoPasswordMailer::messageForUserWithName(std::string const& name, std::string const& password, std::string const&,
    std::string const& product) const
{
    auto body = Foundation::Formatter::format("Dear, %@\n\nYou've just set up a profile for %@ app!\n\nYour username is: %@\n"
                                              "Your password is: %@\n\nThank you for choosing %@! If you have any questions or "
                                              "suggestions, we'd be happy to hear them.\n\nKind regards,\n%@ support team",
        name, product, name, password, product, product);
    // The localized addition tells of a new temporary password: only the reminder carries one.
    auto extra = Foundation::Strings::localized("ProfilePasswordMailMessage");
    // An empty text or the key itself counts as no translation, and the body then ends at the
    // signature.
    if (!m_registration && !extra.empty() && extra != "ProfilePasswordMailMessage")
        body += "\n\n" + Foundation::Formatter::format(extra, name, name, password);
    return body;
}

std::string ZelvoPasswordMailer::productName()
{
    auto name = Foundation::Bundle::infoDictionary().get("CFBundleDisplayName");
    return name.isString() && !name.asString().empty() ? name.asString() : std::string("Zelvo");
}

bool ZelvoPasswordMailer::sendRegistration(std::string const& username, std::string const& toEmail)
{
    ZelvoPasswordMailer mailer;
    mailer.m_registration = true;
    // The note travels in the password parameter, so the body shows it after "Your password is:"
    // and this method never needs the real password.
    return mailer.sendPassword(PasswordSetNote, username, toEmail, productName());
}

bool ZelvoPasswordMailer::sendReminder(std::string const& temporaryPassword, std::string const& username, std::string const& toEmail)
{
    return ZelvoPasswordMailer().sendPassword(temporaryPassword, username, toEmail, productName());
}

std::string ZelvoPasswordMailer::makeTemporaryPassword()
{
    static constexpr char Alphabet[] = "abcdefghjkmnpqrstuvwxyzACDEFGHJKLMNPQRSTUVWXYZ23456789";
    // Leaves out the terminating zero, which gives 54 characters.
    constexpr size_t count = sizeof(Alphabet) - 1;
    std::string password;
    while (password.size() < 10) {
        // Of the 256 byte values 256 % 54 = 40 are left over, so bytes 216 to 255 are skipped and
        // the rest cover each character four times; byte 60, for one, gives index 6, 'g'. When
        // fewer than ten of the 16 bytes are accepted, the outer loop draws more.
        for (auto byte : Foundation::Digest::randomBytes(16)) {
            // Rejecting the top of the byte range keeps every character equally likely.
            if (uint8_t(byte) >= 256 - 256 % count)
                continue;
            password.push_back(Alphabet[uint8_t(byte) % count]);
            if (password.size() == 10)
                break;
        }
    }
    return password;
}
