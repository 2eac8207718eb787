#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

class HXZendeskComment;

// One support ticket in memory: the subject as the user typed it and the conversation, oldest first
// (the first comment is the question itself).
class HXZendeskTicket {
public:
    using CommentList = std::vector<std::shared_ptr<HXZendeskComment>>;

    // Statuses of the desk from which a ticket is closed for good: it is not asked about again.
    static constexpr int SolvedStatus = 3;
    static constexpr int ClosedStatus = 4;

    // The desk's identifier; nothing until the desk has accepted the ticket (or when it named none).
    std::optional<std::string> const& identifier() const { return m_identifier; }
    void setIdentifier(std::optional<std::string> identifier) { m_identifier = std::move(identifier); }
    std::string const& subject() const { return m_subject; }
    void setSubject(std::string subject) { m_subject = std::move(subject); }
    CommentList& comments() { return m_comments; }
    CommentList const& comments() const { return m_comments; }
    // 0 for a new ticket, 1 after the user added a comment, otherwise the desk's status.
    int status() const { return m_status; }
    void setStatus(int status) { m_status = status; }
    bool isFinished() const { return m_status == SolvedStatus || m_status == ClosedStatus; }

    // The ticket's record in the user's ticket store; empty until it has been stored.
    std::string const& recordUUID() const { return m_recordUUID; }
    void setRecordUUID(std::string uuid) { m_recordUUID = std::move(uuid); }

private:
    std::optional<std::string> m_identifier;
    std::string m_subject;
    CommentList m_comments;
    int m_status { 0 };
    std::string m_recordUUID;
};
