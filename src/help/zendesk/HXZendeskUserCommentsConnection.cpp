/*
 * Requests one ticket's JSON for an end user and hands the decoded answer, which may be empty, to
 * the delegate.
 */
#include "HXZendeskUserCommentsConnection.h"

#include "HXZendeskTicketIdentifier.h"

std::shared_ptr<HXZendeskUserCommentsConnection> HXZendeskUserCommentsConnection::create(std::optional<Net::Credential> const& credential,
    std::string const& serverPath, std::string const& ticketId, std::string const& email, HXZendeskConnectionDelegate* delegate)
{
    // The identifier becomes part of the request path, so it is checked before the address is
    // built.
    if (serverPath.empty() || email.empty() || !isPlainTicketIdentifier(ticketId))
        return nullptr;
    auto connection = std::make_shared<HXZendeskUserCommentsConnection>(delegate);
    // A non-empty e-mail can still be refused here.
    if (!connection->start(Net::Request(serverPath + "/requests/" + ticketId + ".json"), credential, email, std::nullopt))
        return nullptr;
    return connection;
}

void HXZendeskUserCommentsConnection::processDidFinishLoadingWithObject(std::optional<Foundation::Value> const& object)
{
    if (auto* target = delegate())
        target->zendeskUserCommentsConnection(*this, object);
}
