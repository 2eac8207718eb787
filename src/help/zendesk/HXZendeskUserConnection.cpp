/*
 * Checks the end user's address and puts it in a request header before the base class sends the
 * request.
 */
#include "HXZendeskUserConnection.h"

#include <helpers/HXNSStringAdditions.h>

#include <algorithm>

bool HXZendeskUserConnection::isAcceptableUser(std::string const& user)
{
    // Taking unsigned char matters: as negative signed values, UTF-8 bytes would pass for control
    // characters.
    bool control = std::any_of(user.begin(), user.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; });
    return !user.empty() && !control && HXNSStringAdditions::isContainsEmail(user);
}

bool HXZendeskUserConnection::start(Net::Request request, std::optional<Net::Credential> const& credential,
    std::string const& user, std::optional<Foundation::Dictionary> const& params)
{
    if (!isAcceptableUser(user))
        return false;
    request.setHeader("X-On-Behalf-Of", user);
    return HXZendeskConnection::start(std::move(request), credential, params);
}
