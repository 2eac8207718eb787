/*
 * Files a new ticket with a POST request and reads the new ticket's identifier from the answer's
 * Location header. create checks the texts, fills the ticket dictionary and starts the request
 * under the account's own user, while the end user's name and e-mail travel inside the ticket.
 * Once the headers arrive, processResponse gives the delegate the status code together with the
 * identifier, if there is one.
 */
#include "HXZendeskAddUserTicketConnection.h"

#include "HXZendeskConnectionKeys.h"
#include "HXZendeskTicketIdentifier.h"

#include <foundation/Log.h>

std::shared_ptr<HXZendeskAddUserTicketConnection> HXZendeskAddUserTicketConnection::create(
    std::optional<Net::Credential> const& credential, std::string const& serverPath, std::string const& subject,
    std::string const& description, std::string const& tag, std::optional<int64_t> priorityId, std::optional<int64_t> groupId,
    std::string const& user, std::string const& email, HXZendeskConnectionDelegate* delegate)
{
    if (serverPath.empty() || subject.empty() || description.empty() || email.empty())
        return nullptr;
    Foundation::Dictionary ticket {
        { HXZendeskConnectionSubjectKey, subject },
        { HXZendeskConnectionDescriptionKey, description },
        { HXZendeskConnectionRequesterEmailKey, email },
    };
    if (!user.empty())
        ticket.set(HXZendeskConnectionRequesterNameKey, user);
    if (!tag.empty())
        ticket.set(HXZendeskConnectionSetTagsKey, tag);
    if (groupId)
        ticket.set(HXZendeskConnectionGroupIdKey, *groupId);
    if (priorityId)
        ticket.set(HXZendeskConnectionPriorityIdKey, *priorityId);

    Net::Request request(serverPath + "/tickets.xml", "POST");
    request.setHeader("Content-Type", "application/xml");
    auto connection = std::make_shared<HXZendeskAddUserTicketConnection>(delegate);
    // The account itself files the ticket; the end user is its requester.
    std::string onBehalfOf = credential ? credential->user : std::string();
    // The desk takes the account user only as an e-mail address: anything else never reaches it, and
    // the screen can only say that the question was not sent, so the log names the setting (never
    // its value).
    if (credential && !HXZendeskUserConnection::isAcceptableUser(onBehalfOf)) {
        Foundation::Log::message("help desk - question not sent: the account user (setting \"HelpDeskUserName\") is not an e-mail address");
        return nullptr;
    }
    if (!connection->start(std::move(request), credential, onBehalfOf, Foundation::Dictionary { { HXZendeskConnectionTicketKey, ticket } }))
        return nullptr;
    return connection;
}

// Cuts the header down step by step: "/tickets/123.xml?x=1" loses its query, then everything up to
// the last slash, then the extension, which leaves "123".
std::optional<std::string> HXZendeskAddUserTicketConnection::ticketIdentifierFromLocation(std::optional<std::string> const& location)
{
    if (!location)
        return std::nullopt;
    std::string_view address = *location;
    address = address.substr(0, std::min(address.find_first_of("?#"), address.size()));
    auto slash = address.rfind('/');
    auto component = slash == std::string_view::npos ? address : address.substr(slash + 1);
    // A component that begins with its only dot is kept whole and then fails the digits test. A
    // trailing slash leaves an empty component, which fails it too.
    if (auto dot = component.rfind('.'); dot != std::string_view::npos && dot > 0)
        component = component.substr(0, dot);
    std::string identifier(component);
    if (!isPlainTicketIdentifier(identifier))
        return std::nullopt;
    return identifier;
}

void HXZendeskAddUserTicketConnection::processResponse(Net::Response const& response)
{
    // An empty identifier can accompany any status code, so the delegate has to look at both.
    if (auto* target = delegate())
        target->zendeskAddUserTicketConnection(*this, int(response.statusCode), ticketIdentifierFromLocation(response.header("Location")));
}
