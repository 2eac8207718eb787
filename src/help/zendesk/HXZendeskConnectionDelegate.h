#pragma once

#include <foundation/Value.h>
#include <net/Response.h>

#include <optional>
#include <string>

class HXZendeskConnection;

// What a help-desk request reports to its owner, always on the main thread, the request itself
// first. Each request ends with at most one failure or one finished answer; the two creating
// requests report their status code as soon as the answer's headers are in.
class HXZendeskConnectionDelegate {
public:
    virtual ~HXZendeskConnectionDelegate() = default;
    // Network error, time-out or refused authentication.
    virtual void zendeskConnection(HXZendeskConnection&, std::optional<Net::Error> const& /*error*/) { }
    virtual void zendeskAddUserTicketConnection(HXZendeskConnection&, int /*code*/, std::optional<std::string> const& /*ticketId*/) { }
    virtual void zendeskAddUserCommentConnection(HXZendeskConnection&, int /*code*/) { }
    // The decoded answer, or nothing when it was not a usable JSON answer.
    virtual void zendeskUserCommentsConnection(HXZendeskConnection&, std::optional<Foundation::Value> const& /*object*/) { }
    virtual void zendeskUserTicketsConnection(HXZendeskConnection&, std::optional<Foundation::Value> const& /*object*/) { }
};
