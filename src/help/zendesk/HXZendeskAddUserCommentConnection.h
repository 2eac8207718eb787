#pragma once

#include "HXZendeskUserConnection.h"

// Adds a comment to a ticket on behalf of the end user; reports the status code as soon as the
// answer's headers arrive.
class HXZendeskAddUserCommentConnection : public HXZendeskUserConnection {
public:
    using HXZendeskUserConnection::HXZendeskUserConnection;

    // The started request, or null when the server path, ticket identifier, comment or e-mail is
    // empty, the public flag is missing, or the identifier is not a plain ticket identifier.
    static std::shared_ptr<HXZendeskAddUserCommentConnection> create(std::optional<Net::Credential> const& credential,
        std::string const& serverPath, std::string const& ticketId, std::string const& comment, std::optional<bool> isPublic,
        std::string const& email, HXZendeskConnectionDelegate* delegate);

protected:
    void processResponse(Net::Response const& response) override;
};
