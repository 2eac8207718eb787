#pragma once

#include <mail/HXPasswordMailer.h>

#include <string>

// The application's password mails. The stored password is never mailed: the registration mail
// says that a password was set, and the reminder carries a new temporary password that replaces
// the old one only once the relay accepted the mail.
class ZelvoPasswordMailer : public HXPasswordMailer {
public:
    std::string subjectForProduct(std::string const& product) const override;
    std::string messageForUserWithName(std::string const& name, std::string const& password, std::string const& email,
        std::string const& product) const override;

    // What the registration mail says in place of the password.
    static constexpr char const* PasswordSetNote = "the one you chose (for your safety it is not written in any mail)";

    // The product's display name (the bundle's "CFBundleDisplayName").
    static std::string productName();
    static bool sendRegistration(std::string const& username, std::string const& toEmail);
    static bool sendReminder(std::string const& temporaryPassword, std::string const& username, std::string const& toEmail);
    // A new random password of ten letters and digits, without the look-alike ones.
    static std::string makeTemporaryPassword();

private:
    bool m_registration { false };
};
