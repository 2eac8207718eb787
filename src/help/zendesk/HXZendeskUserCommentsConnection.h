#pragma once

#include "HXZendeskUserConnection.h"

// Reads one ticket's comments and status on behalf of the end user.
class HXZendeskUserCommentsConnection : public HXZendeskUserConnection {
public:
    using HXZendeskUserConnection::HXZendeskUserConnection;

    // The started request, or null when the server path or e-mail is empty or the identifier is not
    // a plain ticket identifier.
    static std::shared_ptr<HXZendeskUserCommentsConnection> create(std::optional<Net::Credential> const& credential,
        std::string const& serverPath, std::string const& ticketId, std::string const& email, HXZendeskConnectionDelegate* delegate);

protected:
    void processDidFinishLoadingWithObject(std::optional<Foundation::Value> const& object) override;
};
