/*
 * Requests the list of an end user's tickets and passes the decoded answer, which may be empty, to
 * the delegate.
 */
#include "HXZendeskUserTicketsConnection.h"

std::shared_ptr<HXZendeskUserTicketsConnection> HXZendeskUserTicketsConnection::create(std::optional<Net::Credential> const& credential,
    std::string const& serverPath, std::string const& email, HXZendeskConnectionDelegate* delegate)
{
    if (serverPath.empty() || email.empty())
        return nullptr;
    auto connection = std::make_shared<HXZendeskUserTicketsConnection>(delegate);
    // start also refuses a non-empty text that is not an acceptable e-mail, so null covers that
    // case too.
    if (!connection->start(Net::Request(serverPath + "/requests.json"), credential, email, std::nullopt))
        return nullptr;
    return connection;
}

void HXZendeskUserTicketsConnection::processDidFinishLoadingWithObject(std::optional<Foundation::Value> const& object)
{
    if (auto* target = delegate())
        target->zendeskUserTicketsConnection(*this, object);
}
