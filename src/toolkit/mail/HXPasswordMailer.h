#pragma once

#include <string>

// Sends a profile's password reminder through the mail relay ("mailer.php") and waits for the
// answer. It holds no state: callers use a temporary of the class whose texts they want
// (`ZelvoPasswordMailer().sendPassword(...)`), and a derived class replaces the two text hooks.
class HXPasswordMailer {
public:
    static constexpr char const* Endpoint = "mailer.php";

    virtual ~HXPasswordMailer() = default;

    // "<product> password".
    virtual std::string subjectForProduct(std::string const& product) const;
    // The reminder text; the e-mail is not used in it.
    virtual std::string messageForUserWithName(std::string const& name, std::string const& password, std::string const& email,
        std::string const& product) const;

    bool sendPassword(std::string const& password, std::string const& username, std::string const& toEmail,
        std::string const& product) const;
    // One blocking request; true only when the relay answered "ok". Without a recipient or a relay
    // address nothing is sent.
    bool sendMessage(std::string const& message, std::string const& subject, std::string const& toEmail) const;
};
