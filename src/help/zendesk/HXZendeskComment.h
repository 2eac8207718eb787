#pragma once

#include <memory>
#include <string>

class HXZendeskTicket;

// One comment of a ticket's conversation.
class HXZendeskComment {
public:
    HXZendeskComment() = default;
    HXZendeskComment(std::string text, std::shared_ptr<HXZendeskTicket> const& ticket, bool isMy, bool isNew = false)
        : m_text(std::move(text))
        , m_ticket(ticket)
        , m_isMy(isMy)
        , m_isNew(isNew)
    {
    }

    std::string const& text() const { return m_text; }
    void setText(std::string text) { m_text = std::move(text); }
    // The ticket owns its comments; this is the way back.
    std::shared_ptr<HXZendeskTicket> ticket() const { return m_ticket.lock(); }
    void setTicket(std::shared_ptr<HXZendeskTicket> const& ticket) { m_ticket = ticket; }
    // Written by the end user (true) or by support (false).
    bool isMy() const { return m_isMy; }
    void setIsMy(bool value) { m_isMy = value; }
    // Arrived from the desk and not marked read yet.
    bool isNew() const { return m_isNew; }
    void setIsNew(bool value) { m_isNew = value; }

private:
    std::string m_text;
    std::weak_ptr<HXZendeskTicket> m_ticket;
    bool m_isMy { false };
    bool m_isNew { false };
};
