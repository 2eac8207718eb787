#pragma once

#include "HXZendeskAddUserCommentConnection.h"
#include "HXZendeskAddUserTicketConnection.h"
#include "HXZendeskUserCommentsConnection.h"
#include "HXZendeskUserTicketsConnection.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// Holds the help-desk account (its name and credential) and makes every request with it. Each
// request method answers the started request, or null when none could be made: no account, a
// required text missing, or no network; a caller takes null as an immediate failure.
class HXZendeskFactory {
public:
    // The setting whose pattern turns the account name into the desk's base address ("%@" for the name).
    static constexpr char const* AddressPatternSetting = "HelpDeskAddressPattern";

    static HXZendeskFactory& factory();
    HXZendeskFactory(HXZendeskFactory const&) = delete;
    HXZendeskFactory& operator=(HXZendeskFactory const&) = delete;

    // The account: its name at the service, and the user name and password that answer challenges.
    // The password stays in memory only.
    static void updateWithDesk(std::string desk, std::string email, std::string password);

    std::string const& desk() const { return m_desk; }
    // Null until an account user name is known.
    std::optional<Net::Credential> const& credential() const { return m_credential; }
    // The account's base address; empty without an account name or an address pattern.
    std::string server() const;

    static std::shared_ptr<HXZendeskAddUserTicketConnection> connectionAddUserTicketWithSubject(std::string const& subject,
        std::string const& description, std::string const& tag, std::optional<int64_t> groupId, std::string const& user,
        std::string const& email, HXZendeskConnectionDelegate* delegate);
    static std::shared_ptr<HXZendeskAddUserTicketConnection> connectionAddUserTicketWithSubject(std::string const& subject,
        std::string const& description, std::string const& tag, std::string const& user, std::string const& email,
        HXZendeskConnectionDelegate* delegate);
    static std::shared_ptr<HXZendeskAddUserCommentConnection> connectionAddUserComment(std::string const& comment,
        std::string const& ticketId, std::string const& email, HXZendeskConnectionDelegate* delegate);
    static std::shared_ptr<HXZendeskUserCommentsConnection> connectionUserCommentsWithTicketId(std::string const& ticketId,
        std::string const& email, HXZendeskConnectionDelegate* delegate);
    static std::shared_ptr<HXZendeskUserTicketsConnection> connectionUserTicketsWithEmail(std::string const& email,
        HXZendeskConnectionDelegate* delegate);

private:
    HXZendeskFactory() = default;
    // Offline nothing is asked, so a send fails at once and a poll is skipped.
    static bool isOffline();

    std::string m_desk;
    std::optional<Net::Credential> m_credential;
};
