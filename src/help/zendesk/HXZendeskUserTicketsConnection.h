#pragma once

#include "HXZendeskUserConnection.h"

// Reads the end user's tickets; the answer is handed on as decoded.
class HXZendeskUserTicketsConnection : public HXZendeskUserConnection {
public:
    using HXZendeskUserConnection::HXZendeskUserConnection;

    static std::shared_ptr<HXZendeskUserTicketsConnection> create(std::optional<Net::Credential> const& credential,
        std::string const& serverPath, std::string const& email, HXZendeskConnectionDelegate* delegate);

protected:
    void processDidFinishLoadingWithObject(std::optional<Foundation::Value> const& object) override;
};
