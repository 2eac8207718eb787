/*
 * Turns the stored desk name and credential into requests. updateWithDesk() fills the one shared
 * object; the connection methods first ask isOffline(), then read the account from that object and
 * hand it with their own arguments to the create() of the matching request class. The base address
 * is not stored but worked out anew on each use, so a changed name or pattern setting applies to
 * the next request.
 */
#include "HXZendeskFactory.h"

#include <foundation/Formatter.h>
#include <foundation/Settings.h>
#include <net/Reachability.h>

namespace {

// The service files every ticket from this application at this priority, and makes every comment public.
constexpr int64_t TicketPriority = 2;
constexpr bool CommentsArePublic = true;

}

HXZendeskFactory& HXZendeskFactory::factory()
{
    static HXZendeskFactory s_factory;
    return s_factory;
}

void HXZendeskFactory::updateWithDesk(std::string desk, std::string email, std::string password)
{
    auto& self = factory();
    self.m_desk = std::move(desk);
    // An empty user name drops an earlier credential, and without one a connection's start() sends
    // nothing.
    if (email.empty())
        self.m_credential.reset();
    else
        self.m_credential = Net::Credential { {}, std::move(email), std::move(password) };
}

std::string HXZendeskFactory::server() const
{
    if (m_desk.empty())
        return {};
    auto pattern = Foundation::Settings::string(AddressPatternSetting);
    if (pattern.empty())
        return {};
    auto address = Foundation::Formatter::format(pattern, m_desk);
    // Trailing slashes go: the pattern "%@/api//" with the name "demo" gives "demo/api". The empty
    // test comes first because back() needs at least one character.
    while (!address.empty() && address.back() == '/')
        address.pop_back();
    return address;
}

bool HXZendeskFactory::isOffline()
{
    return !Net::Reachability::shared().canReach(factory().server());
}

std::shared_ptr<HXZendeskAddUserTicketConnection> HXZendeskFactory::connectionAddUserTicketWithSubject(std::string const& subject,
    std::string const& description, std::string const& tag, std::optional<int64_t> groupId, std::string const& user,
    std::string const& email, HXZendeskConnectionDelegate* delegate)
{
    if (isOffline())
        return nullptr;
    auto& self = factory();
    // HXZendeskConnection keeps the delegate as a bare pointer, so the delegate must outlive the
    // request or cancel it.
    return HXZendeskAddUserTicketConnection::create(self.m_credential, self.server(), subject, description, tag, TicketPriority,
        groupId, user, email, delegate);
}

std::shared_ptr<HXZendeskAddUserTicketConnection> HXZendeskFactory::connectionAddUserTicketWithSubject(std::string const& subject,
    std::string const& description, std::string const& tag, std::string const& user, std::string const& email,
    HXZendeskConnectionDelegate* delegate)
{
    return connectionAddUserTicketWithSubject(subject, description, tag, std::nullopt, user, email, delegate);
}

std::shared_ptr<HXZendeskAddUserCommentConnection> HXZendeskFactory::connectionAddUserComment(std::string const& comment,
    std::string const& ticketId, std::string const& email, HXZendeskConnectionDelegate* delegate)
{
    if (isOffline())
        return nullptr;
    auto& self = factory();
    // The ticket identifier goes before the comment here, the reverse of this method's own
    // parameters; both are strings, so the compiler would not notice a swap.
    return HXZendeskAddUserCommentConnection::create(self.m_credential, self.server(), ticketId, comment, CommentsArePublic, email, delegate);
}

std::shared_ptr<HXZendeskUserCommentsConnection> HXZendeskFactory::connectionUserCommentsWithTicketId(std::string const& ticketId,
    std::string const& email, HXZendeskConnectionDelegate* delegate)
{
    if (isOffline())
        return nullptr;
    auto& self = factory();
    return HXZendeskUserCommentsConnection::create(self.m_credential, self.server(), ticketId, email, delegate);
}

std::shared_ptr<HXZendeskUserTicketsConnection> HXZendeskFactory::connectionUserTicketsWithEmail(std::string const& email,
    HXZendeskConnectionDelegate* delegate)
{
    if (isOffline())
        return nullptr;
    auto& self = factory();
    return HXZendeskUserTicketsConnection::create(self.m_credential, self.server(), email, delegate);
}
