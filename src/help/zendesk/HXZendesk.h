#pragma once

#include "HXZendeskComment.h"
#include "HXZendeskConnectionDelegate.h"
#include "HXZendeskTicket.h"

#include <data/HXDataBaseManager.h>
#include <foundation/RunLoop.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class HXZendeskConnection;

// Posted on the main thread; the object is the std::shared_ptr<HXZendeskTicket> or
// std::shared_ptr<HXZendeskComment> concerned.
inline constexpr char HXZendeskTicketDidSendNotification[] = "HXZendeskTicketDidSendNotification";
inline constexpr char HXZendeskTicketSendingDidFailNotification[] = "HXZendeskTicketSendingDidFailNotification";
inline constexpr char HXZendeskCommentDidSendNotification[] = "HXZendeskCommentDidSendNotification";
inline constexpr char HXZendeskCommentSendingDidFailNotification[] = "HXZendeskCommentSendingDidFailNotification";
inline constexpr char HXZendeskTicketDidUpdateNotification[] = "HXZendeskTicketDidUpdateNotification";

// The help-desk client of the whole process: the current user's support tickets in memory and in
// the user's ticket store, new tickets and comments sent to the desk, and a poll of the open tickets
// for answers and status changes. Every outcome is told through the notifications above.
//
// Requests belong to the user who started them: pointing the client at another user (and
// cancelRequests, which the shell calls on a user switch, a logout or a profile deletion) drops the
// ones still running, so no answer reaches another user's store.
class HXZendesk final : public HXZendeskConnectionDelegate {
public:
    using TicketList = std::vector<std::shared_ptr<HXZendeskTicket>>;

    // The settings of the desk's account: its name, the user name (an e-mail address) and the password.
    static constexpr char const* AccountNameSetting = "HelpDeskAccountName";
    static constexpr char const* AccountUserSetting = "HelpDeskUserName";
    static constexpr char const* AccountPasswordSetting = "HelpDeskPassword";
    static constexpr int DefaultUpdateInterval = 120;

    static HXZendesk& desk();
    // Drops the client (its requests are cancelled, its poll stopped); the next desk() makes a new one.
    static void update();

    ~HXZendesk() override;
    HXZendesk(HXZendesk const&) = delete;
    HXZendesk& operator=(HXZendesk const&) = delete;

    // Points the client at a user: the ticket store "Zendesk.sqlite" in the user's folder (opened on
    // first use), the user's name and e-mail and the product word put before every subject.
    void updateWithPath(std::string const& path, std::string const& user, std::string const& email, std::string const& product);

    // The in-memory tickets, oldest first, loaded from the store on first use. The same list object
    // until the client is pointed at another user.
    std::shared_ptr<TicketList> const& tickets();
    // Sends a new ticket. It joins the list once the desk has accepted it; a failure is posted,
    // possibly before this returns.
    std::shared_ptr<HXZendeskTicket> addTicketWithSubject(std::string const& subject, std::string const& description);
    // Sends a comment to a ticket; it joins the ticket's conversation once the desk has accepted it.
    std::shared_ptr<HXZendeskComment> addCommentWithText(std::string const& text, std::shared_ptr<HXZendeskTicket> const& ticket);
    void marksAsReadCommentsFromTicket(std::shared_ptr<HXZendeskTicket> const& ticket);
    int unreadCommentsCount();

    // Polling of the open tickets, every updateInterval seconds; the first pass one period after the
    // start. A pass is skipped while the previous one is still in flight.
    void startUpdate();
    void stopUpdate();
    bool isUpdating() const { return m_timer != nullptr; }
    void cancelRequests();
    size_t runningRequestCount() const { return m_objectByConnectionMap.size(); }

    int updateInterval() const { return m_updateInterval; }
    // Takes effect at the next startUpdate.
    void setUpdateInterval(int seconds) { m_updateInterval = seconds; }
    std::string const& user() const { return m_user; }
    void setUser(std::string user) { m_user = std::move(user); }
    std::string const& email() const { return m_email; }
    void setEmail(std::string email) { m_email = std::move(email); }
    std::string const& product() const { return m_product; }
    void setProduct(std::string product) { m_product = std::move(product); }

    // One polling pass (the timer runs it); none while a request of the last pass still runs.
    void updateTickets();
    bool isPolling() const;
    // Writes a ticket and its comments to the store and posts HXZendeskTicketDidUpdateNotification.
    void saveTicket(std::shared_ptr<HXZendeskTicket> const& ticket);

    // Requests' reports.
    void zendeskConnection(HXZendeskConnection& connection, std::optional<Net::Error> const& error) override;
    void zendeskAddUserTicketConnection(HXZendeskConnection& connection, int code, std::optional<std::string> const& ticketId) override;
    void zendeskAddUserCommentConnection(HXZendeskConnection& connection, int code) override;
    void zendeskUserCommentsConnection(HXZendeskConnection& connection, std::optional<Foundation::Value> const& object) override;
    void zendeskUserTicketsConnection(HXZendeskConnection& connection, std::optional<Foundation::Value> const& object) override;

private:
    HXZendesk() = default;

    // A running request and the ticket or comment it concerns.
    struct Entry {
        std::shared_ptr<HXZendeskConnection> connection;
        std::shared_ptr<HXZendeskTicket> ticket;
        std::shared_ptr<HXZendeskComment> comment;
    };

    void reloadTickets();
    void mergeAnswer(std::shared_ptr<HXZendeskTicket> const& ticket, Foundation::Value const& answer);
    std::optional<std::string> keyForConnection(HXZendeskConnection const& connection) const;
    void mapAddConnection(std::shared_ptr<HXZendeskConnection> connection, Entry entry);
    // Removes the request's entry and hands it back; nothing when it has none.
    std::optional<Entry> mapRemoveConnection(HXZendeskConnection const& connection);
    void post(char const* name, std::shared_ptr<HXZendeskTicket> const& ticket);
    void post(char const* name, std::shared_ptr<HXZendeskComment> const& comment);

    std::unique_ptr<HXDataBaseManager> m_dbManager;
    std::map<std::string, Entry> m_objectByConnectionMap;
    std::string m_email;
    std::string m_user;
    std::string m_product;
    std::shared_ptr<Foundation::Timer> m_timer;
    std::shared_ptr<TicketList> m_tickets;
    int m_updateInterval { DefaultUpdateInterval };
};
