#pragma once

#include "HXZendeskConnection.h"

// A help-desk request made on behalf of an end user, named in the "X-On-Behalf-Of" header.
class HXZendeskUserConnection : public HXZendeskConnection {
public:
    using HXZendeskConnection::HXZendeskConnection;

    // Whether a text may stand in the header: a whole e-mail address by the application's e-mail rule
    // (which also keeps out line breaks and every other control character).
    static bool isAcceptableUser(std::string const& user);

protected:
    // False (nothing is sent) unless the user is an acceptable e-mail address; otherwise as the base.
    bool start(Net::Request request, std::optional<Net::Credential> const& credential, std::string const& user,
        std::optional<Foundation::Dictionary> const& params);
};
