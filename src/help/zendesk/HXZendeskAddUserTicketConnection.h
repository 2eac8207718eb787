#pragma once

#include "HXZendeskUserConnection.h"

#include <cstdint>

// Creates a ticket whose requester is the end user; reports the status code and the new ticket's
// identifier as soon as the answer's headers arrive.
class HXZendeskAddUserTicketConnection : public HXZendeskUserConnection {
public:
    using HXZendeskUserConnection::HXZendeskUserConnection;

    // The started request, or null when a required text (server path, subject, description, e-mail)
    // is empty or the request cannot be made. Empty optional texts are left out of the ticket.
    static std::shared_ptr<HXZendeskAddUserTicketConnection> create(std::optional<Net::Credential> const& credential,
        std::string const& serverPath, std::string const& subject, std::string const& description, std::string const& tag,
        std::optional<int64_t> priorityId, std::optional<int64_t> groupId, std::string const& user, std::string const& email,
        HXZendeskConnectionDelegate* delegate);

    // The ticket identifier a "Location" header names: its last path component without the
    // extension, accepted only as a plain run of digits (at most 20); nothing otherwise.
    static std::optional<std::string> ticketIdentifierFromLocation(std::optional<std::string> const& location);

protected:
    void processResponse(Net::Response const& response) override;
};
