// The help desk's requests against a loopback server: their forms, bodies, the ticket identifier of
// a new ticket, how answers are decoded, refused credentials, the time-out and what is never sent.

#include "HelpTestSupport.h"

#include <HXZendeskAddUserTicketConnection.h>
#include <HXZendeskFactory.h>
#include <foundation/Digest.h>

#include <pugixml.hpp>

using namespace HelpTest;
using RawReply = TestSupport::TestServer::RawReply;

namespace {

// These tests drive single connections made by HXZendeskFactory and read what a recording delegate
// was told. No HXZendesk and no ticket store take part, so codes and failures appear here as they
// are reported, before anything judges them.
class ProtocolTest : public HelpTestBase {
protected:
    void SetUp() override
    {
        // The general set-up has to come first. The account is then handed to the factory
        // directly, because no client object is there to do it.
        HelpTestBase::SetUp();
        HXZendeskFactory::updateWithDesk("support", AccountUser, AccountPassword);
    }

    // Answers the path with a fixed reply, behind the account's credential.
    void answer(std::string const& path, RawReply reply, std::string const& password = AccountPassword)
    {
        // The password the server demands is a parameter of its own, so a test can make the desk
        // expect another one than the factory sends.
        server.handleRaw(deskPath(path), [reply](TestSupport::RecordedRequest const&) { return reply; });
        server.requireAuthentication(deskPath(path), AccountUser, password);
    }

    // An empty content type leaves the header out altogether, which is a different case from a
    // header with an unsuitable value.
    static RawReply json(std::string body, std::string contentType = "application/json", int status = 200)
    {
        RawReply reply { status, std::move(body), {}, 0 };
        if (!contentType.empty())
            reply.headers.emplace_back("Content-Type", contentType);
        return reply;
    }

    // Runs a request to its end and gives what it reported.
    std::vector<std::string> run(std::function<std::shared_ptr<HXZendeskConnection>(RecordingConnectionDelegate&)> const& make)
    {
        // The delegate lives only as long as this call, so the connection has to be over before it
        // returns and the results are copied to the members below. Settling after the end lets a
        // second, late report still reach the list; callers compare the whole list, so a duplicate
        // fails the test.
        RecordingConnectionDelegate delegate;
        auto connection = make(delegate);
        EXPECT_TRUE(connection);
        // Without a connection the empty list makes the caller's comparison fail as well, and
        // nothing is dereferenced.
        if (!connection)
            return {};
        EXPECT_TRUE(pump([&] { return !connection->isRunning(); }));
        settle();
        lastObject = delegate.object;
        lastTicketId = delegate.ticketId;
        lastError = delegate.error;
        return delegate.events;
    }

    // These hold the results of the latest run that had a connection. A run without one returns
    // earlier and leaves the old values, so read them only after checking the events.
    std::optional<Foundation::Value> lastObject;
    std::optional<std::string> lastTicketId;
    std::optional<Net::Error> lastError;
};

// One row per kind of request, each checked for method, path, headers, body and the single report
// that follows. The desk answers all four paths from the start, so a request with the wrong path
// would not get the expected report.
TEST_F(ProtocolTest, RequestFormsTable)
{
    answer("/tickets.xml", RawReply { 201, "", { { "Location", "https://desk.example.com/api/tickets/4711.xml" } }, 0 });
    answer("/requests/42.xml", RawReply { 200, "", {}, 0 });
    answer("/requests/42.json", json(R"({"status_id":2,"comments":[]})"));
    answer("/requests.json", json(R"({"requests":[]})"));

    struct Case {
        char const* name;
        std::function<std::shared_ptr<HXZendeskConnection>(RecordingConnectionDelegate&)> make;
        char const* method;
        char const* path;
        // No value means that the header must be absent and the body empty; the two are checked
        // together further down.
        std::optional<std::string> contentType;
        std::string onBehalfOf;
        char const* report;
    };
    // A new ticket is sent on behalf of the account's own user, while the other three requests go
    // out on behalf of the customer's address.
    std::vector<Case> cases = {
        { "new ticket",
            [](auto& d) { return HXZendeskFactory::connectionAddUserTicketWithSubject("Subject", "Question", "", "Anna", UserEmail, &d); },
            "POST", "/tickets.xml", "application/xml", AccountUser, "ticket 201" },
        { "new comment", [](auto& d) { return HXZendeskFactory::connectionAddUserComment("Thanks", "42", UserEmail, &d); }, "PUT",
            "/requests/42.xml", "application/xml", UserEmail, "comment 200" },
        { "comments", [](auto& d) { return HXZendeskFactory::connectionUserCommentsWithTicketId("42", UserEmail, &d); }, "GET",
            "/requests/42.json", std::nullopt, UserEmail, "comments" },
        { "tickets", [](auto& d) { return HXZendeskFactory::connectionUserTicketsWithEmail(UserEmail, &d); }, "GET", "/requests.json",
            std::nullopt, UserEmail, "tickets" },
    };
    // Basic authentication joins user and password with a colon and encodes the result in Base64:
    // user "a" with password "b" would give "Basic YTpi".
    std::string authorization = "Basic " + Foundation::Digest::base64Encode(std::string(AccountUser) + ":" + AccountPassword);
    for (auto const& c : cases) {
        // With the earlier requests gone, the first one recorded is this case's opening attempt
        // and the last one its authenticated repeat.
        server.clearRequests();
        EXPECT_EQ(run(c.make), std::vector<std::string> { c.report }) << c.name;
        auto requests = server.requests(deskPath(c.path));
        ASSERT_FALSE(requests.empty()) << c.name;
        // The credential only answers the desk's challenge.
        EXPECT_FALSE(requests.front().header("Authorization")) << c.name;
        auto const& request = requests.back();
        EXPECT_EQ(request.header("Authorization"), authorization) << c.name;
        EXPECT_EQ(request.method, c.method) << c.name;
        EXPECT_EQ(request.header("Content-Type"), c.contentType) << c.name;
        EXPECT_EQ(request.header("X-On-Behalf-Of"), c.onBehalfOf) << c.name;
        EXPECT_FALSE(request.header("Cookie")) << c.name;
        EXPECT_EQ(request.body.empty(), !c.contentType) << c.name;
    }
}

// The subject tests escaping and must come back unchanged. The description tests removal:
// characters that XML 1.0 forbids cannot be escaped either, and leaving one in would make the
// whole body unreadable.
TEST_F(ProtocolTest, XMLBodiesEscapeTextAndLeaveOutWhatXMLCannotCarry)
{
    answer("/tickets.xml", RawReply { 201, "", {}, 0 });
    answer("/requests/42.xml", RawReply { 200, "", {}, 0 });
    std::string subject = "Q&A <b>bold</b> > \"quoted\" 'single'";
    // A bell, a vertical tab, U+FFFE and a stray byte go; tab, line feed and "é" stay.
    std::string description = std::string("line one\nline\ttwo\x07\x0b end \xef\xbf\xbe caf\xc3\xa9\xff");
    // Two spaces stand before "café" because only U+FFFE between them is dropped, not the space on
    // either side of it.
    std::string kept = "line one\nline\ttwo end  caf\xc3\xa9";

    run([&](auto& d) { return HXZendeskFactory::connectionAddUserTicketWithSubject(subject, description, "", "", UserEmail, &d); });
    auto body = server.requests(deskPath("/tickets.xml")).back().body;
    EXPECT_EQ(body.rfind("<ticket>", 0), 0u) << body;
    // The raw text is checked too, because a parser also accepts a bare ">" and the parsed
    // document alone would not show whether it had been escaped.
    EXPECT_NE(body.find("Q&amp;A &lt;b&gt;bold&lt;/b&gt; &gt;"), std::string::npos) << body;
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string(body.c_str())) << body;
    auto ticket = document.child("ticket");
    // Exactly one top-level element, so nothing in the subject or description has broken out of
    // the ticket.
    EXPECT_EQ(std::distance(document.children().begin(), document.children().end()), 1);
    EXPECT_EQ(std::string(ticket.child_value("subject")), subject);
    EXPECT_EQ(std::string(ticket.child_value("description")), kept);
    EXPECT_EQ(std::string(ticket.child_value("requester_email")), UserEmail);
    // No user name or tag was given; numbers are not written.
    std::vector<std::string> names;
    // Collecting the names of all children also catches an element that should not be there, such
    // as an empty one for the user name or the tag, and fixes their order.
    for (auto child : ticket.children())
        names.emplace_back(child.name());
    EXPECT_EQ(names, (std::vector<std::string> { "subject", "description", "requester_email" }));

    // The same rules hold for a comment: "<" and "&&" survive the round trip and the control
    // character at the end is dropped.
    run([&](auto& d) { return HXZendeskFactory::connectionAddUserComment("a < b && c\x01", "42", UserEmail, &d); });
    body = server.requests(deskPath("/requests/42.xml")).back().body;
    ASSERT_TRUE(document.load_string(body.c_str())) << body;
    EXPECT_EQ(std::string(document.child("comment").child_value("value")), "a < b && c");
    EXPECT_FALSE(document.child("comment").child("is_public"));
}

// Nothing and an empty text are different results. An empty text renders to "" and keeps its
// element, as in <c></c>, whereas a number, a flag or a list renders to nothing and takes its
// whole entry with it.
TEST_F(ProtocolTest, BodyWriterTable)
{
    using Foundation::Dictionary;
    using Foundation::Value;
    struct Case {
        char const* name;
        Value value;
        std::optional<std::string> xml;
    };
    // Entries are written in the order given, so "b" precedes "a". A key that cannot be an element
    // name, such as "a b", "<c>" or an empty one, is left out together with its value, since
    // writing it would break the markup around it.
    std::vector<Case> cases = {
        { "text", Value("a<b & c>d"), "a&lt;b &amp; c&gt;d" },
        { "empty text", Value(""), "" },
        { "number", Value(2), std::nullopt },
        { "nothing", Value(), std::nullopt },
        { "dictionary in order", Value(Dictionary { { "b", "1" }, { "a", Dictionary { { "c", "" } } } }), "<b>1</b><a><c></c></a>" },
        { "entries that render to nothing", Value(Dictionary { { "n", 2 }, { "flag", true }, { "list", Foundation::Array { "x" } }, { "t", "x" } }),
            "<t>x</t>" },
        { "no XML name", Value(Dictionary { { "a b", "x" }, { "<c>", "y" }, { "", "z" }, { "ok", "w" } }), "<ok>w</ok>" },
        { "empty dictionary", Value(Dictionary {}), "" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(HXZendeskConnection::XMLRepresentationOfObject(c.value), c.xml) << c.name;
}

// The identifier later becomes part of a request path, so only 1 to 20 digits are accepted from
// the last part of the address, without its ".xml".
TEST_F(ProtocolTest, TicketIdentifierFromLocationTable)
{
    struct Case {
        std::optional<std::string> location;
        std::optional<std::string> identifier;
    };
    // Query and fragment have to go before the last slash is looked for: otherwise
    // "/tickets/12.xml?next=../../etc/passwd" would yield "passwd" instead of "12". Escapes are
    // not decoded, so "12%2F..%2F13" is one part that is not all digits. Twenty sevens are more
    // than a 64-bit integer can hold, so the identifier has to stay text.
    std::vector<Case> cases = {
        { "https://desk.example.com/api/tickets/4711.xml", "4711" },
        { "4711.xml", "4711" },
        { "/tickets/12.xml?next=../../etc/passwd", "12" },
        { "/tickets/12.xml#top", "12" },
        { "/tickets/" + std::string(20, '7') + ".xml", std::string(20, '7') },
        { std::nullopt, std::nullopt },
        { "", std::nullopt },
        { "..", std::nullopt },
        { "/tickets/..", std::nullopt },
        { "/tickets/?id=12", std::nullopt },
        { "/tickets/12%2F..%2F13.xml", std::nullopt },
        { "/tickets/x12.xml", std::nullopt },
        { "/tickets/" + std::string(21, '7') + ".xml", std::nullopt },
    };
    for (auto const& c : cases)
        EXPECT_EQ(HXZendeskAddUserTicketConnection::ticketIdentifierFromLocation(c.location), c.identifier) << c.location.value_or("(none)");

    // As the desk answers: the code is reported unchanged, with the identifier only when named.
    struct Answer {
        RawReply reply;
        char const* report;
        std::optional<std::string> identifier;
    };
    for (auto const& [reply, report, identifier] : { Answer { { 201, "", { { "Location", "/api/tickets/4711.xml" } }, 0 }, "ticket 201", "4711" },
             Answer { { 201, "", {}, 0 }, "ticket 201", std::nullopt },
             Answer { { 200, "", { { "Location", "/api/tickets/4711.xml" } }, 0 }, "ticket 200", "4711" } }) {
        answer("/tickets.xml", reply);
        EXPECT_EQ(run([](auto& d) { return HXZendeskFactory::connectionAddUserTicketWithSubject("S", "D", "", "", UserEmail, &d); }),
            std::vector<std::string> { report });
        // The second answer has no Location and follows one that did, so this also shows that no
        // identifier is carried over from the request before.
        EXPECT_EQ(lastTicketId, identifier);
    }
    // A comment's code is passed on in the same way, even though the client treats 201 as a
    // refusal.
    answer("/requests/42.xml", RawReply { 201, "", {}, 0 });
    EXPECT_EQ(run([](auto& d) { return HXZendeskFactory::connectionAddUserComment("C", "42", UserEmail, &d); }),
        std::vector<std::string> { "comment 201" });
}

// An answer is decoded only with a suitable code, a JSON content type, a text that is neither
// blank nor malformed, and a limited size. In the other cases the delegate still gets its one
// report, with nothing in it, and no failure is reported.
TEST_F(ProtocolTest, ReadDecodingTable)
{
    std::string valid = R"({"status_id":2,"comments":[{"value":"Hi","author_id":7}]})";
    struct Case {
        char const* name;
        RawReply reply;
        bool decoded;
    };
    // Each refused row has one thing wrong. The 2 MB body is well-formed and has a comments list,
    // with 2,097,152 characters of padding, so only its size can be the reason. Parameters after
    // the content type and blanks around the text do no harm.
    std::vector<Case> cases = {
        { "json", json(valid), true },
        { "charset parameter", json(valid, "application/json; charset=utf-8"), true },
        { "spaces and tabs around", json(" \t" + valid + "\t "), true },
        { "text/html", json(valid, "text/html"), false },
        { "no content type", json(valid, ""), false },
        { "404", json(valid, "application/json", 404), false },
        { "blank", json(" \t \t"), false },
        { "malformed", json(R"({"status_id":2,"comments":[)"), false },
        { "2 MB", json(R"({"comments":[],"padding":")" + std::string(2 * 1024 * 1024, 'x') + "\"}"), false },
    };
    for (auto const& c : cases) {
        answer("/requests/42.json", c.reply);
        EXPECT_EQ(run([](auto& d) { return HXZendeskFactory::connectionUserCommentsWithTicketId("42", UserEmail, &d); }),
            std::vector<std::string> { c.decoded ? "comments" : "comments nothing" })
            << c.name;
        // The report has already been compared above; this looks inside. The second condition
        // avoids reading a missing object when that comparison has failed.
        if (c.decoded && lastObject) {
            EXPECT_EQ((*lastObject)["comments"].asArray().size(), 1u) << c.name;
        }
    }
}

// The desk refuses the credential after its challenge, for a write as well as for a read. Both end
// in a single failure instead of a code or an empty answer, and the connection does not go on
// trying.
TEST_F(ProtocolTest, WrongPasswordGivesOneFailure)
{
    answer("/tickets.xml", RawReply { 201, "", { { "Location", "/api/tickets/1.xml" } }, 0 }, "another password");
    answer("/requests/42.json", json("{}"), "another password");
    EXPECT_EQ(run([](auto& d) { return HXZendeskFactory::connectionAddUserTicketWithSubject("S", "D", "", "", UserEmail, &d); }),
        std::vector<std::string> { "fail" });
    EXPECT_EQ(run([](auto& d) { return HXZendeskFactory::connectionUserCommentsWithTicketId("42", UserEmail, &d); }),
        std::vector<std::string> { "fail" });
}

TEST_F(ProtocolTest, SilenceBeyondTheTimeOutGivesOneTimeOutFailure)
{
    // The desk holds the answer back longer than the test runs.
    answer("/requests/42.json", RawReply { 200, "{}", { { "Content-Type", "application/json" } }, 5 });
    // Declared before the connection and therefore destroyed after it, so the connection does not
    // outlive the delegate it was given.
    RecordingConnectionDelegate delegate;
    auto connection = HXZendeskFactory::connectionUserCommentsWithTicketId("42", UserEmail, &delegate);
    ASSERT_TRUE(connection);
    // Two requests have to arrive first, the unauthenticated one and its repeat. Only then is the
    // client waiting for the answer that is held back, and the clock can be moved.
    ASSERT_TRUE(pump([&] { return server.requests(deskPath("/requests/42.json")).size() == 2; }));
    auto& loop = Foundation::RunLoop::main();
    // The advance stops half a second short of the limit, where nothing may be reported yet. One
    // more second takes it half a second past, so the limit is pinned down from both sides without
    // waiting in real time.
    loop.advance(HXZendeskConnection::TimeoutInterval - 0.5);
    EXPECT_TRUE(delegate.events.empty());
    loop.advance(1);
    EXPECT_EQ(delegate.events, std::vector<std::string> { "fail" });
    ASSERT_TRUE(delegate.error);
    EXPECT_EQ(delegate.error->code, Net::Error::TimedOut);
    EXPECT_FALSE(connection->isRunning());
    // Anything still on its way for the ended request gets time to arrive, and the count of one
    // shows that it is not reported.
    settle();
    EXPECT_EQ(delegate.events.size(), 1u);
}

// An account user that is not an e-mail address stops every question before it is sent, and the
// screen can only say that it was not sent: the log names the setting to mend, never its value.
TEST_F(ProtocolTest, AccountUserThatIsNoEmailAddressIsNamedInTheLog)
{
    std::vector<std::string> lines;
    Foundation::Log::setSink([&](std::string_view line) { lines.emplace_back(line); });
    // A new ticket is sent on behalf of the account's user, so "agent-7" makes the request
    // impossible and the factory gives no connection.
    HXZendeskFactory::updateWithDesk("support", "agent-7", AccountPassword);
    RecordingConnectionDelegate delegate;
    EXPECT_FALSE(HXZendeskFactory::connectionAddUserTicketWithSubject("S", "D", "", "", UserEmail, &delegate));
    // The sink writes into a local list. It is replaced before the first ASSERT, which would
    // otherwise leave the test with the sink still pointing at a list that is gone.
    Foundation::Log::setSink([](std::string_view) { });
    // A single line, so the message is not repeated for one refused request.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("\"HelpDeskUserName\""), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("not an e-mail address"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[0].find("agent-7"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[0].find(AccountPassword), std::string::npos) << lines[0];

    // With an e-mail address nothing of the kind is logged.
    lines.clear();
    // Collecting starts again with a valid account. Other lines may be logged during a request
    // that succeeds, so the check below only rules out those naming the setting.
    Foundation::Log::setSink([&](std::string_view line) { lines.emplace_back(line); });
    HXZendeskFactory::updateWithDesk("support", AccountUser, AccountPassword);
    answer("/tickets.xml", RawReply { 201, "", { { "Location", "/api/tickets/1.xml" } }, 0 });
    EXPECT_EQ(run([](auto& d) { return HXZendeskFactory::connectionAddUserTicketWithSubject("S", "D", "", "", UserEmail, &d); }),
        std::vector<std::string> { "ticket 201" });
    Foundation::Log::setSink([](std::string_view) { });
    for (auto const& line : lines)
        EXPECT_EQ(line.find("HelpDeskUserName"), std::string::npos) << line;
}

// A request that is refused beforehand shows as a missing connection and as nothing else: the
// delegate hears nothing, so the caller has to check the result and report the failure itself.
TEST_F(ProtocolTest, RequestsThatCannotBeMadeSafelySendNothing)
{
    // The address with a user name in it points at this test's own server, so a request that did
    // go out would be recorded and fail the final check.
    auto port = std::to_string(server.port());
    struct Case {
        char const* name;
        std::function<void()> setUp;
        std::function<std::shared_ptr<HXZendeskConnection>(RecordingConnectionDelegate&)> make;
    };
    // Its arguments are valid, so in the cases that use it only the set-up can be the reason for
    // the refusal.
    auto anyRequest = [](auto& d) { return HXZendeskFactory::connectionUserCommentsWithTicketId("42", UserEmail, &d); };
    // Three groups share the table: account, address or network that rule out any request; values
    // that do not fit a header, such as an address with a line break; and identifiers or texts
    // that would change the path or leave the body without content.
    std::vector<Case> cases = {
        { "no account", [] { HXZendeskFactory::updateWithDesk("", "", ""); }, anyRequest },
        { "no account user", [] { HXZendeskFactory::updateWithDesk("support", "", ""); }, anyRequest },
        { "no address pattern", [] { Foundation::Settings::setOverride("HelpDeskAddressPattern", ""); }, anyRequest },
        { "password in the clear", [] { Foundation::Settings::setOverride("HelpDeskAddressPattern", "http://help.example.com/%@"); },
            anyRequest },
        { "user name in the address",
            [port] { Foundation::Settings::setOverride("HelpDeskAddressPattern", "http://someone@127.0.0.1:" + port + "/%@/api"); }, anyRequest },
        { "offline", [] { Net::Reachability::shared().setStatus(Net::Reachability::NotReachable); }, anyRequest },
        { "header injection", {},
            [](auto& d) { return HXZendeskFactory::connectionUserCommentsWithTicketId("42", "anna@example.org\r\nX-Other: 1", &d); } },
        { "no e-mail address", {}, [](auto& d) { return HXZendeskFactory::connectionUserTicketsWithEmail("anna", &d); } },
        { "account user no e-mail", [] { HXZendeskFactory::updateWithDesk("support", "agent", AccountPassword); },
            [](auto& d) { return HXZendeskFactory::connectionAddUserTicketWithSubject("S", "D", "", "", UserEmail, &d); } },
        { "identifier leaving the path", {}, [](auto& d) { return HXZendeskFactory::connectionUserCommentsWithTicketId("../42", UserEmail, &d); } },
        { "identifier with a query", {}, [](auto& d) { return HXZendeskFactory::connectionAddUserComment("C", "42?x=1", UserEmail, &d); } },
        { "empty subject", {}, [](auto& d) { return HXZendeskFactory::connectionAddUserTicketWithSubject("", "D", "", "", UserEmail, &d); } },
        { "empty comment", {}, [](auto& d) { return HXZendeskFactory::connectionAddUserComment("", "42", UserEmail, &d); } },
    };
    for (auto const& c : cases) {
        // Each case starts from a working account, address and network, because the set-ups change
        // shared settings that outlast their row. Without this a later row could be refused for an
        // earlier row's reason.
        HXZendeskFactory::updateWithDesk("support", AccountUser, AccountPassword);
        configureAccount(server.url("/%@/api"));
        Net::Reachability::shared().setStatus(Net::Reachability::ReachableViaWiFi);
        // Rows that need no set-up hold an empty function, and calling one would throw.
        if (c.setUp)
            c.setUp();
        RecordingConnectionDelegate delegate;
        EXPECT_FALSE(c.make(delegate)) << c.name;
        EXPECT_TRUE(delegate.events.empty()) << c.name;
    }
    settle();
    // The server's record is never cleared in this test, so one check at the end, after things
    // have settled, covers the whole table.
    EXPECT_TRUE(server.requests().empty());
}

}
