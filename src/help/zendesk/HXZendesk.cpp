/*
 * Keeps the user's support tickets in memory and in a database, and exchanges them with the help
 * desk. updateWithPath sets the user, the database and the account, and tickets() loads the list
 * on first use. Every request started here is kept in m_objectByConnectionMap with the ticket or
 * comment it concerns. Its answer arrives in one of the zendesk...Connection callbacks, which
 * takes the entry out, changes the ticket, saves it where needed and posts a notification. A
 * repeating timer asks for new comments on unfinished tickets.
 */
#include "HXZendesk.h"

#include "HXZendeskFactory.h"
#include "HXZendeskModel.h"
#include "HXZendeskUserCommentsConnection.h"
#include "Ticket.h"
#include "TicketComment.h"

#include <foundation/DateSource.h>
#include <foundation/Digest.h>
#include <foundation/Formatter.h>
#include <foundation/NotificationCenter.h>
#include <foundation/Paths.h>
#include <foundation/Settings.h>

#include <algorithm>
#include <map>

namespace {

HXZendesk* s_desk = nullptr;

// Author identifiers are numbers; anything else never equals.
bool sameAuthor(Foundation::Value const& a, Foundation::Value const& b)
{
    if (!a.isNumber() || !b.isNumber() || a.isBool() || b.isBool())
        return false;
    // Integers are compared as integers because doubles lose precision above 2^53:
    // 9007199254740992 and 9007199254740993 would be equal as doubles.
    if (a.isInteger() && b.isInteger())
        return a.toInt() == b.toInt();
    return a.toDouble() == b.toDouble();
}

}

HXZendesk& HXZendesk::desk()
{
    if (!s_desk) {
        // The model is registered first, since the database manager made in updateWithPath refers
        // to it by name.
        HXZendeskModel::registerModel();
        s_desk = new HXZendesk;
    }
    return *s_desk;
}

void HXZendesk::update()
{
    // References obtained from desk() are invalid after this. The next desk() makes a new object,
    // which has no user or database until updateWithPath is called.
    delete s_desk;
    s_desk = nullptr;
}

HXZendesk::~HXZendesk()
{
    // The timer's callback captures this object and the connections report to it, so both must end
    // before it goes.
    stopUpdate();
    cancelRequests();
}

void HXZendesk::updateWithPath(std::string const& path, std::string const& user, std::string const& email, std::string const& product)
{
    // What still runs was asked for by the previous user.
    cancelRequests();
    // An empty path means no database: the ticket list then starts empty, saveTicket does nothing
    // and the unread count is 0.
    m_dbManager = path.empty() ? nullptr : std::make_unique<HXDataBaseManager>(Foundation::Paths::join(path, "Zendesk.sqlite"), HXZendeskModel::Name);
    // The next call of tickets() reads the new user's list from the new database.
    m_tickets.reset();
    m_user = user;
    m_email = email;
    m_product = product;
    HXZendeskFactory::updateWithDesk(Foundation::Settings::string(AccountNameSetting), Foundation::Settings::string(AccountUserSetting),
        Foundation::Settings::string(AccountPasswordSetting));
}

std::shared_ptr<HXZendesk::TicketList> const& HXZendesk::tickets()
{
    if (!m_tickets)
        reloadTickets();
    return m_tickets;
}

void HXZendesk::reloadTickets()
{
    // The list exists before anything can fail, so tickets() returns an empty list, not null, when
    // the store cannot be read.
    m_tickets = std::make_shared<TicketList>();
    if (!m_dbManager)
        return;
    auto records = m_dbManager->objectsWithName(Ticket::EntityName);
    if (!records)
        return;
    for (auto const& record : Store::objectsOfClass<Ticket>(*records)) {
        auto ticket = std::make_shared<HXZendeskTicket>();
        ticket->setIdentifier(record->identifier());
        ticket->setSubject(record->subject().value_or(""));
        ticket->setStatus(int(record->status().value_or(0)));
        ticket->setRecordUUID(record->uuid().value_or(""));
        auto stored = record->comments();
        // A comment's index in the ticket must match its stored position, because saveTicket pairs
        // the two by that number. Comments without a position count as 0 and keep their relative
        // order.
        std::stable_sort(stored.begin(), stored.end(), [](auto const& a, auto const& b) { return a->position().value_or(0) < b->position().value_or(0); });
        for (auto const& comment : stored)
            ticket->comments().push_back(std::make_shared<HXZendeskComment>(comment->text().value_or(""), ticket, comment->isMy().value_or(false)));
        m_tickets->push_back(std::move(ticket));
    }
}

std::shared_ptr<HXZendeskTicket> HXZendesk::addTicketWithSubject(std::string const& subject, std::string const& description)
{
    auto ticket = std::make_shared<HXZendeskTicket>();
    ticket->setSubject(subject);
    ticket->comments().push_back(std::make_shared<HXZendeskComment>(description, ticket, true));
    // The desk gets the product in front of the subject: product "Game" and subject "Lost items"
    // are sent as "[Game] Lost items". The ticket itself keeps the plain subject, and joins the
    // list only when the desk has confirmed it.
    auto connection = HXZendeskFactory::connectionAddUserTicketWithSubject(Foundation::Formatter::format("[%@] %@", m_product, subject),
        description, {}, m_user, m_email, this);
    if (!connection) {
        // Posted before the method returns, so observers hear of the failure before the caller has
        // the ticket.
        post(HXZendeskTicketSendingDidFailNotification, ticket);
        return ticket;
    }
    mapAddConnection(std::move(connection), Entry { nullptr, ticket, nullptr });
    return ticket;
}

std::shared_ptr<HXZendeskComment> HXZendesk::addCommentWithText(std::string const& text, std::shared_ptr<HXZendeskTicket> const& ticket)
{
    auto comment = std::make_shared<HXZendeskComment>(text, ticket, true);
    if (ticket)
        ticket->setStatus(1);
    std::shared_ptr<HXZendeskAddUserCommentConnection> connection;
    // A ticket without an identifier cannot be addressed at the desk; the connection stays null
    // and the failure is reported below.
    if (ticket && ticket->identifier())
        connection = HXZendeskFactory::connectionAddUserComment(text, *ticket->identifier(), m_email, this);
    if (!connection) {
        post(HXZendeskCommentSendingDidFailNotification, comment);
        return comment;
    }
    // The comment waits in the entry and is added to the ticket once the desk accepts it.
    mapAddConnection(std::move(connection), Entry { nullptr, ticket, comment });
    return comment;
}

void HXZendesk::marksAsReadCommentsFromTicket(std::shared_ptr<HXZendeskTicket> const& ticket)
{
    if (!ticket)
        return;
    for (auto const& comment : ticket->comments())
        comment->setIsNew(false);
    // Saving writes the cleared marks to the store, where unreadCommentsCount looks for them.
    saveTicket(ticket);
}

int HXZendesk::unreadCommentsCount()
{
    if (!m_dbManager)
        return 0;
    auto unread = m_dbManager->objects(TicketComment::EntityName, "isNew", Store::Argument(true));
    return unread ? int(unread->size()) : 0;
}

void HXZendesk::startUpdate()
{
    // A second start replaces the running timer instead of adding another.
    stopUpdate();
    m_timer = Foundation::RunLoop::main().scheduleTimer(m_updateInterval, true, [this](Foundation::Timer&) { updateTickets(); });
}

void HXZendesk::stopUpdate()
{
    if (m_timer) {
        m_timer->invalidate();
        m_timer.reset();
    }
}

void HXZendesk::cancelRequests()
{
    // The map is emptied before anything is cancelled. A callback made during cancel() then finds
    // no entry and posts no failure, and cannot change the container being walked.
    auto running = std::move(m_objectByConnectionMap);
    m_objectByConnectionMap.clear();
    for (auto& [key, entry] : running)
        entry.connection->cancel();
}

bool HXZendesk::isPolling() const
{
    return std::any_of(m_objectByConnectionMap.begin(), m_objectByConnectionMap.end(), [](auto const& entry) {
        // Only requests for comments count; a ticket or comment still being sent does not hold up
        // the next pass.
        return dynamic_cast<HXZendeskUserCommentsConnection const*>(entry.second.connection.get()) != nullptr;
    });
}

void HXZendesk::updateTickets()
{
    // A slow desk still answering the last pass gets no second connection for the same tickets.
    if (isPolling())
        return;
    // A copy: a request refused at once must not disturb the walk.
    auto list = *tickets();
    for (auto const& ticket : list) {
        // A ticket the desk named no identifier for cannot be asked about.
        if (ticket->isFinished() || !ticket->identifier())
            continue;
        if (auto connection = HXZendeskFactory::connectionUserCommentsWithTicketId(*ticket->identifier(), m_email, this))
            mapAddConnection(std::move(connection), Entry { nullptr, ticket, nullptr });
    }
}

void HXZendesk::saveTicket(std::shared_ptr<HXZendeskTicket> const& ticket)
{
    if (!ticket || !m_dbManager)
        return;
    // A ticket with an identifier is its record with that identifier; one without is only ever its
    // own record, so two such tickets never share one.
    std::shared_ptr<Ticket> record;
    std::optional<Store::ObjectList> found;
    if (ticket->identifier())
        found = m_dbManager->objects(Ticket::EntityName, "identifier", Store::Argument(*ticket->identifier()));
    else if (!ticket->recordUUID().empty())
        found = m_dbManager->objects(Ticket::EntityName, "uuid", Store::Argument(ticket->recordUUID()));
    if (found && !found->empty())
        record = std::dynamic_pointer_cast<Ticket>(found->front());
    if (!record) {
        record = std::dynamic_pointer_cast<Ticket>(m_dbManager->insertObjectWithName(Ticket::EntityName));
        if (!record)
            return;
        record->setUuid(Foundation::Digest::uuidString());
        // The identifier and subject are written only when the record is created, so a new ticket
        // must have its identifier before its first save.
        record->setIdentifier(ticket->identifier());
        record->setSubject(ticket->subject());
    }
    auto now = Foundation::DateSource::now();
    auto stored = record->comments();
    // Comments are paired by position. With 3 stored and 5 in memory, positions 0 to 2 get their
    // new mark and date updated, and 3 and 4 are inserted. If memory holds fewer than the store,
    // the stored comments are left alone and just the ticket's status and date are written.
    if (ticket->comments().size() >= stored.size()) {
        std::map<int64_t, std::shared_ptr<TicketComment>> byPosition;
        // A comment without a position goes under -1, which no index matches; of two with the same
        // position the first is kept.
        for (auto const& comment : stored)
            byPosition.emplace(comment->position().value_or(-1), comment);
        for (size_t i = 0; i < ticket->comments().size(); ++i) {
            auto const& comment = ticket->comments()[i];
            auto it = byPosition.find(int64_t(i));
            std::shared_ptr<TicketComment> storedComment = it == byPosition.end() ? nullptr : it->second;
            if (!storedComment) {
                storedComment = std::dynamic_pointer_cast<TicketComment>(m_dbManager->insertObjectWithName(TicketComment::EntityName));
                if (!storedComment)
                    continue;
                storedComment->setUuid(Foundation::Digest::uuidString());
                storedComment->setText(comment->text());
                storedComment->setIsMy(comment->isMy());
                storedComment->setPosition(int64_t(i));
                record->addComment(storedComment);
            }
            storedComment->setIsNew(comment->isNew());
            storedComment->setModificationDate(now);
        }
    }
    record->setStatus(ticket->status());
    record->setModificationDate(now);
    // One transaction for the record and its comments: a failed save leaves the store, and the cache
    // in memory, as they were; the next update stores the ticket again.
    if (m_dbManager->saveChanges("a support ticket") && ticket->recordUUID().empty())
        ticket->setRecordUUID(record->uuid().value_or(""));
    // Posted whether or not the save succeeded, since the ticket in memory has changed; the early
    // returns above post nothing.
    post(HXZendeskTicketDidUpdateNotification, ticket);
}

std::optional<std::string> HXZendesk::keyForConnection(HXZendeskConnection const& connection) const
{
    for (auto const& [key, entry] : m_objectByConnectionMap) {
        // The map's keys are random, so a connection is found by its address.
        if (entry.connection.get() == &connection)
            return key;
    }
    return std::nullopt;
}

void HXZendesk::mapAddConnection(std::shared_ptr<HXZendeskConnection> connection, Entry entry)
{
    entry.connection = std::move(connection);
    m_objectByConnectionMap.emplace(Foundation::Digest::uuidString(), std::move(entry));
}

std::optional<HXZendesk::Entry> HXZendesk::mapRemoveConnection(HXZendeskConnection const& connection)
{
    auto key = keyForConnection(connection);
    if (!key)
        return std::nullopt;
    auto it = m_objectByConnectionMap.find(*key);
    // Taking the entry out makes a request count as answered once: a later callback for the same
    // connection finds nothing. The returned entry also shares ownership of the connection,
    // keeping it alive while the caller holds the entry.
    Entry entry = std::move(it->second);
    m_objectByConnectionMap.erase(it);
    return entry;
}

void HXZendesk::post(char const* name, std::shared_ptr<HXZendeskTicket> const& ticket)
{
    Foundation::NotificationCenter::defaultCenter().post(name, this, ticket);
}

void HXZendesk::post(char const* name, std::shared_ptr<HXZendeskComment> const& comment)
{
    Foundation::NotificationCenter::defaultCenter().post(name, this, comment);
}

void HXZendesk::zendeskConnection(HXZendeskConnection& connection, std::optional<Net::Error> const&)
{
    // Gone already when the status code was handled and only the rest of the answer failed.
    auto entry = mapRemoveConnection(connection);
    if (!entry)
        return;
    // Requests for comments carry a ticket too, so the connection's type has to tell a failed
    // sending from a failed poll. A failed poll is not announced; a later pass can ask again.
    if (entry->comment)
        post(HXZendeskCommentSendingDidFailNotification, entry->comment);
    else if (dynamic_cast<HXZendeskAddUserTicketConnection*>(&connection))
        post(HXZendeskTicketSendingDidFailNotification, entry->ticket);
}

void HXZendesk::zendeskAddUserTicketConnection(HXZendeskConnection& connection, int code, std::optional<std::string> const& ticketId)
{
    auto entry = mapRemoveConnection(connection);
    if (!entry)
        return;
    auto const& ticket = entry->ticket;
    if (code != 201) {
        post(HXZendeskTicketSendingDidFailNotification, ticket);
        return;
    }
    // Must come before saveTicket, which looks the record up by identifier and stores the
    // identifier only on insertion.
    ticket->setIdentifier(ticketId);
    // When the list is not loaded yet, nothing is added here; the saved record is read with the
    // others on the first call of tickets().
    if (m_tickets)
        m_tickets->push_back(ticket);
    saveTicket(ticket);
    post(HXZendeskTicketDidSendNotification, ticket);
}

void HXZendesk::zendeskAddUserCommentConnection(HXZendeskConnection& connection, int code)
{
    auto entry = mapRemoveConnection(connection);
    if (!entry)
        return;
    if (code != 200 || !entry->ticket) {
        post(HXZendeskCommentSendingDidFailNotification, entry->comment);
        return;
    }
    // Added before the save, because saveTicket stores what the ticket's list holds. A refused
    // comment never gets this far.
    entry->ticket->comments().push_back(entry->comment);
    saveTicket(entry->ticket);
    post(HXZendeskCommentDidSendNotification, entry->comment);
}

void HXZendesk::zendeskUserCommentsConnection(HXZendeskConnection& connection, std::optional<Foundation::Value> const& object)
{
    auto entry = mapRemoveConnection(connection);
    // An answer without a readable object leaves the ticket unchanged.
    if (!entry || !entry->ticket || !object)
        return;
    mergeAnswer(entry->ticket, *object);
}

void HXZendesk::mergeAnswer(std::shared_ptr<HXZendeskTicket> const& owner, Foundation::Value const& answer)
{
    auto& ticket = *owner;
    if (!answer.isDictionary())
        return;
    auto const& comments = answer["comments"];
    if (!comments.isArray())
        return;
    auto const& list = comments.asArray();
    // One malformed comment rejects the whole answer. Skipping it would shift the later ones, and
    // new comments are found by their index.
    if (!std::all_of(list.begin(), list.end(), [](Foundation::Value const& comment) { return comment.isDictionary(); }))
        return;
    bool appended = false;
    // The answer is taken as the full conversation, oldest first, so what lies beyond the known
    // count is new: with 2 comments known and 4 answered, indexes 2 and 3 are appended. The list
    // is not empty here, so front() is valid.
    if (list.size() > ticket.comments().size()) {
        // The author of the first comment is taken as the user who opened the ticket; comments by
        // the same author count as the user's own.
        auto const& endUser = list.front()["author_id"];
        for (size_t i = ticket.comments().size(); i < list.size(); ++i) {
            auto const& text = list[i]["value"];
            bool isMy = sameAuthor(list[i]["author_id"], endUser);
            // A comment whose text is no string is kept with empty text, so that the count stays
            // in step with the desk's.
            ticket.comments().push_back(std::make_shared<HXZendeskComment>(text.isString() ? text.asString() : std::string(), owner, isMy, true));
        }
        appended = true;
    }
    auto const& status = answer["status_id"];
    // The status may come as a number or a string. When it is missing or of another type, the
    // ticket keeps the one it has.
    bool hasStatus = (status.isNumber() && !status.isBool()) || status.isString();
    if (hasStatus && int(status.toInt()) != ticket.status()) {
        ticket.setStatus(int(status.toInt()));
        // One save covers a changed status and any appended comments. An answer that brings
        // neither writes nothing and posts no update.
        saveTicket(owner);
    } else if (appended) {
        saveTicket(owner);
    }
}

void HXZendesk::zendeskUserTicketsConnection(HXZendeskConnection& connection, std::optional<Foundation::Value> const&)
{
    // Just ends the bookkeeping for the request; the answer itself is not used.
    mapRemoveConnection(connection);
}
