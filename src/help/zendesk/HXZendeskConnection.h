#pragma once

#include "HXZendeskConnectionDelegate.h"

#include <foundation/RunLoop.h>
#include <foundation/Value.h>
#include <net/Connection.h>

#include <memory>
#include <optional>
#include <string>

// One asynchronous request to the help desk. It starts when it is made and ends after exactly one of:
// the finished answer, a failure (network error, time-out, refused authentication) or cancel(). While
// it runs it keeps itself alive, so its owner may let go of it inside any of its reports.
//
// The account's credential only answers the service's challenges, and only over https or to this
// machine; it is never written anywhere. A request sends no cookies and takes nothing from a cache.
class HXZendeskConnection : public std::enable_shared_from_this<HXZendeskConnection> {
public:
    // Seconds without progress before the request fails.
    static constexpr double TimeoutInterval = 5;
    // Seconds for the whole answer, however steadily it trickles in (plus the time a body takes to
    // go out at Net::Request::MinimumUploadRate).
    static constexpr double AnswerDeadline = 30;
    // An answer longer than this is not read: the request ends as if it had answered nothing.
    static constexpr size_t MaximumAnswerLength = 1024 * 1024;

    explicit HXZendeskConnection(HXZendeskConnectionDelegate* delegate) : m_delegate(delegate) { }
    virtual ~HXZendeskConnection();
    HXZendeskConnection(HXZendeskConnection const&) = delete;
    HXZendeskConnection& operator=(HXZendeskConnection const&) = delete;

    // The body text of a parameter value: a text as XML character data, a dictionary as one element
    // per entry ("<key>value</key>", in the dictionary's order); nothing for any other value and for
    // an entry whose key is no XML name. Characters XML cannot carry are left out.
    static std::optional<std::string> XMLRepresentationOfObject(Foundation::Value const& object);

    Net::Credential const& credential() const { return m_credential; }
    Net::Response const& response() const { return m_response; }
    HXZendeskConnectionDelegate* delegate() const { return m_delegate; }
    bool isRunning() const { return m_connection != nullptr; }

    // Stops the request if it still runs; no report follows.
    void cancel();

protected:
    // Checks and starts the request: false (nothing is sent) without a request address or a
    // credential, or when the credential would travel in the clear. The parameters become the body
    // by the request's content type: XML for "application/xml", JSON for "application/json".
    bool start(Net::Request request, std::optional<Net::Credential> const& credential,
        std::optional<Foundation::Dictionary> const& params);

    // Hooks of the kinds of request.
    virtual void processResponse(Net::Response const&) { }
    virtual void processLoadingDidFail(std::optional<Net::Error> const& error);
    virtual void processDidFinishLoadingWithObject(std::optional<Foundation::Value> const&) { }

private:
    void didReceiveResponse(Net::Response const& response);
    void didReceiveData(char const* bytes, size_t length);
    void didFinish(std::optional<Net::Error> const& error);
    void fail(Net::Error error);
    void restartTimeout();
    std::optional<Foundation::Value> decodedAnswer() const;

    std::unique_ptr<Net::Connection> m_connection;
    Net::Credential m_credential;
    HXZendeskConnectionDelegate* m_delegate { nullptr };
    std::string m_data;
    Net::Response m_response;
    std::shared_ptr<Foundation::Timer> m_timeout;
    std::shared_ptr<HXZendeskConnection> m_self;
};
