/*
 * Builds and starts the PUT request that adds a comment to an existing ticket, then passes the
 * answer's status code to the delegate. Ticket 42, for example, is addressed as requests/42.xml
 * below the server path.
 */
#include "HXZendeskAddUserCommentConnection.h"

#include "HXZendeskConnectionKeys.h"
#include "HXZendeskTicketIdentifier.h"

std::shared_ptr<HXZendeskAddUserCommentConnection> HXZendeskAddUserCommentConnection::create(
    std::optional<Net::Credential> const& credential, std::string const& serverPath, std::string const& ticketId,
    std::string const& comment, std::optional<bool> isPublic, std::string const& email, HXZendeskConnectionDelegate* delegate)
{
    // The identifier goes into the path unescaped, so the plain form is required to keep slashes
    // and query characters out. The public flag has no default: a missing one refuses the request.
    if (serverPath.empty() || comment.empty() || email.empty() || !isPublic || !isPlainTicketIdentifier(ticketId))
        return nullptr;
    Foundation::Dictionary body { { HXZendeskConnectionValueKey, comment }, { HXZendeskConnectionIsPublicKey, *isPublic } };
    Net::Request request(serverPath + "/requests/" + ticketId + ".xml", "PUT");
    request.setHeader("Content-Type", "application/xml");
    auto connection = std::make_shared<HXZendeskAddUserCommentConnection>(delegate);
    if (!connection->start(std::move(request), credential, email, Foundation::Dictionary { { HXZendeskConnectionCommentKey, body } }))
        return nullptr;
    return connection;
}

void HXZendeskAddUserCommentConnection::processResponse(Net::Response const& response)
{
    // The code is passed on whatever its value, so judging success is up to the delegate.
    if (auto* target = delegate())
        target->zendeskAddUserCommentConnection(*this, int(response.statusCode));
}
