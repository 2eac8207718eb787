// The help-desk client on real per-user ticket stores against a loopback desk: sending tickets and
// comments, polling, the stored state, and requests that outlive their user.

#include "HelpTestSupport.h"

#include <HXZendeskModel.h>
#include <Ticket.h>
#include <TicketComment.h>
#include <data/HXDataBaseManager.h>

#include <pugixml.hpp>

#include <algorithm>
#include <atomic>
#include <thread>

using namespace HelpTest;
using RawReply = TestSupport::TestServer::RawReply;

namespace {

// Values are copied out of the store's records, so the tests can still compare them after the
// store that was read has closed. A record without a text reads as "", one without flags as false,
// and one without a position as -1.
struct StoredComment {
    std::string text;
    bool isMy;
    bool isNew;
    int64_t position;
};

// The identifier stays optional because the desk may accept a ticket without naming it, and such a
// ticket is stored too. A status of -1 stands for a record without one, which keeps it apart from
// the 0 of a ticket just sent.
struct StoredTicket {
    std::optional<std::string> identifier;
    std::string subject;
    int64_t status;
    std::vector<StoredComment> comments;
};

class ClientTest : public HelpTestBase {
protected:
    // The reply is captured by value, so it outlives the call and serves each later request to the
    // path. Tests call this again for the same path to change what the desk says between two
    // requests.
    void answer(std::string const& path, RawReply reply)
    {
        server.handleRaw(deskPath(path), [reply](TestSupport::RecordedRequest const&) { return reply; });
        server.requireAuthentication(deskPath(path), AccountUser, AccountPassword);
    }

    // The client learns a new ticket's identifier from the last part of Location: "4711" comes
    // back as ".../tickets/4711.xml". The host there is not the loopback server, and that does not
    // matter, since the address is only read for its identifier.
    static RawReply created(std::string const& identifier)
    {
        return { 201, "", { { "Location", "https://desk.example.com/api/tickets/" + identifier + ".xml" } }, 0 };
    }

    static RawReply json(std::string body) { return { 200, std::move(body), { { "Content-Type", "application/json" } }, 0 }; }

    // What a user's ticket store holds, read through a store of its own.
    std::vector<StoredTicket> stored(std::string const& user)
    {
        // Opening the user's file a second time shows what has been saved, not what the client
        // merely holds in memory.
        HXDataBaseManager store(Foundation::Paths::join(userFolder(user), "Zendesk.sqlite"), HXZendeskModel::Name);
        std::vector<StoredTicket> result;
        auto records = store.objectsWithName(Ticket::EntityName);
        // A store that gives no records counts as one without tickets.
        if (!records)
            return result;
        for (auto const& record : Store::objectsOfClass<Ticket>(*records)) {
            StoredTicket ticket { record->identifier(), record->subject().value_or(""), record->status().value_or(-1), {} };
            for (auto const& comment : record->comments())
                ticket.comments.push_back({ comment->text().value_or(""), comment->isMy().value_or(false), comment->isNew().value_or(false),
                    comment->position().value_or(-1) });
            // Sorting by position makes an index in the result the place in the conversation, so
            // the checks do not depend on the order in which the record hands out its comments.
            std::sort(ticket.comments.begin(), ticket.comments.end(), [](auto const& a, auto const& b) { return a.position < b.position; });
            result.push_back(std::move(ticket));
        }
        return result;
    }

    // A ticket the desk knows, kept in the client's list and the store.
    std::shared_ptr<HXZendeskTicket> knownTicket(HXZendesk& desk, std::string const& identifier, std::string const& question)
    {
        // Builds the state a sent ticket would leave, without a request. The identifier is what
        // lets polling ask about the ticket, and the comment has to be added before saveTicket or
        // the stored ticket would lack its question. The list and the store are filled separately
        // here, because saveTicket is not relied on to extend the list.
        auto ticket = std::make_shared<HXZendeskTicket>();
        ticket->setIdentifier(identifier);
        ticket->setSubject("About " + identifier);
        ticket->comments().push_back(std::make_shared<HXZendeskComment>(question, ticket, true));
        desk.tickets()->push_back(ticket);
        desk.saveTicket(ticket);
        return ticket;
    }

    // Runs the loop until the client counts no request in flight. The result has to be checked:
    // false means that the wait ran out with a request still open, and later checks would then
    // look at a half-finished state.
    bool settled(HXZendesk& desk) { return pump([&] { return desk.runningRequestCount() == 0; }); }
};

// A new ticket goes out, is accepted with 201, is saved and is then announced, first as updated
// and then as sent. The test follows that order and also compares what the desk received with what
// was stored.
TEST_F(ClientTest, AcceptedTicketIsStoredBeforeItIsAnnounced)
{
    answer("/tickets.xml", created("4711"));
    auto& desk = deskFor("anna");
    // Fetched before the send, so that the comparison further down shows the accepted ticket
    // joining this very list and not a replacement that a screen holding the old one would miss.
    auto list = desk.tickets();
    NotificationLog log;
    std::vector<StoredTicket> storedAtUpdate;
    // The store is read inside the notification itself. A read after the request has settled would
    // also pass if the ticket were saved after the announcement, and an observer reloading from
    // the store would then miss it.
    auto token = Foundation::NotificationCenter::defaultCenter().addObserver(HXZendeskTicketDidUpdateNotification,
        [&](Foundation::Notification const&) { storedAtUpdate = stored("anna"); });

    auto ticket = desk.addTicketWithSubject("Mat slips", "Which mat do you suggest?");
    ASSERT_TRUE(settled(desk));
    EXPECT_EQ(log.names, (std::vector<std::string> { HXZendeskTicketDidUpdateNotification, HXZendeskTicketDidSendNotification }));
    EXPECT_EQ(ticket->identifier(), "4711");
    EXPECT_EQ(desk.tickets(), list);
    ASSERT_FALSE(list->empty());
    EXPECT_EQ(list->back(), ticket);

    // The desk sees the product word before the subject; the store keeps the subject as typed.
    pugi::xml_document body;
    // The last request is the one to read: the desk first challenges a request without the
    // credential, and the repeated one is the one it accepts.
    ASSERT_TRUE(body.load_string(server.requests(deskPath("/tickets.xml")).back().body.c_str()));
    EXPECT_EQ(std::string(body.child("ticket").child_value("subject")), "[Zelvo] Mat slips");
    ASSERT_EQ(storedAtUpdate.size(), 1u);
    auto const& record = storedAtUpdate[0];
    EXPECT_EQ(record.identifier, "4711");
    EXPECT_EQ(record.subject, "Mat slips");
    EXPECT_EQ(record.status, 0);
    ASSERT_EQ(record.comments.size(), 1u);
    EXPECT_EQ(record.comments[0].text, "Which mat do you suggest?");
    EXPECT_TRUE(record.comments[0].isMy);
    EXPECT_EQ(record.comments[0].position, 0);
}

// Only 201 counts as success for a new ticket, so even a 200 ends as a failure. Whatever the
// cause, the user hears of it exactly once, and neither the list nor the store keeps a trace of
// the ticket.
TEST_F(ClientTest, EveryFailedSendEndsInOneFailureAndStoresNothing)
{
    struct Case {
        char const* name;
        std::function<void()> setUp;
        // True where no request can be started at all. The failure is then announced inside
        // addTicketWithSubject, before the loop has run; the other cases need an answer or a
        // refused connection first.
        bool failsAtOnce;
    };
    int closedPort = 0;
    {
        // This server lives only to the end of the block. It yields a port number that was just in
        // use and on which nobody listens any more, so connecting is refused.
        TestSupport::TestServer gone;
        closedPort = gone.port();
    }
    std::vector<Case> cases = {
        { "answered 200", [&] { answer("/tickets.xml", RawReply { 200, "", {}, 0 }); }, false },
        { "answered 500", [&] { answer("/tickets.xml", RawReply { 500, "", {}, 0 }); }, false },
        { "nobody listening", [&] { configureAccount("http://127.0.0.1:" + std::to_string(closedPort) + "/%@/api"); }, false },
        { "offline", [] { Net::Reachability::shared().setStatus(Net::Reachability::NotReachable); }, true },
        { "no account", [&] { configureAccount(server.url("/%@/api"), ""); }, true },
    };
    for (auto const& c : cases) {
        // Account and network are put back in order before each case, since the set-ups leave
        // their changes behind; without this, "offline" would also decide the outcome of "no
        // account". The client is fetched after the set-up, so it works under the changed
        // settings.
        configureAccount(server.url("/%@/api"));
        Net::Reachability::shared().setStatus(Net::Reachability::ReachableViaWiFi);
        c.setUp();
        auto& desk = deskFor("anna");
        NotificationLog log;
        desk.addTicketWithSubject("Subject", "Question");
        if (c.failsAtOnce) {
            EXPECT_EQ(log.names.size(), 1u) << c.name;
        }
        ASSERT_TRUE(settled(desk)) << c.name;
        // A second notification could still be waiting in the loop when the last request is over.
        // Letting things settle first gives it the chance to show up in the log, where the
        // comparison with a list of one would catch it.
        settle();
        EXPECT_EQ(log.names, std::vector<std::string> { HXZendeskTicketSendingDidFailNotification }) << c.name;
        EXPECT_TRUE(desk.tickets()->empty()) << c.name;
        EXPECT_TRUE(stored("anna").empty()) << c.name;
    }
}

// The codes are the reverse of those for a new ticket: a comment is accepted with 200 and refused
// with 201.
TEST_F(ClientTest, CommentJoinsTheConversationOnceAccepted)
{
    auto& desk = deskFor("anna");
    auto ticket = knownTicket(desk, "42", "Question");
    NotificationLog log;

    answer("/requests/42.xml", RawReply { 200, "", {}, 0 });
    auto comment = desk.addCommentWithText("More details", ticket);
    // The comment is handed back at once, but the conversation still has only the question,
    // because the loop has not run and the desk has not answered.
    EXPECT_EQ(ticket->comments().size(), 1u);
    ASSERT_TRUE(settled(desk));
    EXPECT_EQ(log.names, (std::vector<std::string> { HXZendeskTicketDidUpdateNotification, HXZendeskCommentDidSendNotification }));
    ASSERT_EQ(ticket->comments().size(), 2u);
    EXPECT_EQ(ticket->comments().back(), comment);
    auto records = stored("anna");
    ASSERT_EQ(records.size(), 1u);
    // The accepted comment moves the status from 0 to 1, in the store as well. The new comment
    // takes position 1, right after the question at 0.
    EXPECT_EQ(records[0].status, 1);
    ASSERT_EQ(records[0].comments.size(), 2u);
    EXPECT_EQ(records[0].comments[1].text, "More details");
    EXPECT_EQ(records[0].comments[1].position, 1);

    // Refused: one failure, the conversation and the store as they were.
    answer("/requests/42.xml", RawReply { 201, "", {}, 0 });
    log.names.clear();
    desk.addCommentWithText("Again", ticket);
    ASSERT_TRUE(settled(desk));
    EXPECT_EQ(log.names, std::vector<std::string> { HXZendeskCommentSendingDidFailNotification });
    EXPECT_EQ(ticket->comments().size(), 2u);
    EXPECT_EQ(stored("anna")[0].comments.size(), 2u);
}

// One ticket with an identifier is polled through four answers or passes while two tickets without
// one sit beside it. The log is cleared between passes, so each check sees only what that pass
// announced.
TEST_F(ClientTest, PollingMergesAnswersUntilTheTicketIsFinished)
{
    auto& desk = deskFor("anna");
    knownTicket(desk, "42", "Question");
    // Accepted without an identifier, twice: two tickets of their own that are never asked about.
    answer("/tickets.xml", RawReply { 201, "", {}, 0 });
    desk.addTicketWithSubject("First", "One");
    ASSERT_TRUE(settled(desk));
    desk.addTicketWithSubject("Second", "Two");
    ASSERT_TRUE(settled(desk));
    // The known ticket and the two unnamed ones make three records. If a missing identifier were
    // treated as a key when saving, the second unnamed ticket would overwrite the first and only
    // two would be left.
    ASSERT_EQ(stored("anna").size(), 3u);

    // Author 7 wrote the user's own question, which is how "Thanks!" from 7 comes to be the user's
    // and "Try a thicker mat" from 9 the desk's. One comment is known and three arrive, so the
    // last two are added.
    std::string question = R"({"value":"Question","author_id":7})";
    answer("/requests/42.json",
        json(R"({"status_id":2,"comments":[)" + question + R"(,{"value":"Try a thicker mat","author_id":9},{"value":"Thanks!","author_id":7}]})"));
    NotificationLog log;
    auto& loop = Foundation::RunLoop::main();
    desk.startUpdate();
    // Starting the updates does not ask at once: one second before the interval is over, the desk
    // has still seen nothing. The first pass below therefore needs to advance by only 1.
    loop.advance(HXZendesk::DefaultUpdateInterval - 1);
    EXPECT_TRUE(server.requests(deskPath("/requests/42.json")).empty());
    // Each pass ends the advance, so no request's own time-out runs out in the same move.
    auto pass = [&](double seconds = HXZendesk::DefaultUpdateInterval) {
        loop.advance(seconds);
        EXPECT_TRUE(settled(desk));
    };
    pass(1);
    auto ticket = desk.tickets()->front();
    ASSERT_EQ(ticket->comments().size(), 3u);
    EXPECT_FALSE(ticket->comments()[1]->isMy());
    EXPECT_TRUE(ticket->comments()[1]->isNew());
    EXPECT_TRUE(ticket->comments()[2]->isMy());
    EXPECT_EQ(ticket->status(), 2);
    // Two added comments and a changed status arrive in one answer and are announced once, not
    // once per change.
    EXPECT_EQ(log.names, std::vector<std::string> { HXZendeskTicketDidUpdateNotification });

    // The same answer again changes nothing and tells nothing.
    log.names.clear();
    pass();
    EXPECT_TRUE(log.names.empty());

    // Fewer comments than known add none, but the new status counts; solved tickets are not asked again.
    answer("/requests/42.json", json(R"({"status_id":3,"comments":[)" + question + "]}"));
    pass();
    EXPECT_EQ(ticket->status(), 3);
    EXPECT_EQ(ticket->comments().size(), 3u);
    EXPECT_EQ(log.names, std::vector<std::string> { HXZendeskTicketDidUpdateNotification });
    // The number of requests is remembered after the ticket reached status 3. Another pass leaves
    // it as it is, which shows that the ticket is no longer polled.
    auto asked = server.requests(deskPath("/requests/42.json")).size();
    pass();
    EXPECT_EQ(server.requests(deskPath("/requests/42.json")).size(), asked);
    // A poll for a ticket without an identifier would go to some other path, so checking the path
    // of each request covers both unnamed tickets.
    for (auto const& request : server.requests())
        EXPECT_TRUE(request.path == deskPath("/tickets.xml") || request.path == deskPath("/requests/42.json")) << request.path;

    // After a restart: the stored order, comments in order, none of them new any more.
    HXZendesk::update();
    auto& restarted = deskFor("anna");
    auto const& tickets = *restarted.tickets();
    ASSERT_EQ(tickets.size(), 3u);
    EXPECT_EQ(tickets[0]->identifier(), "42");
    EXPECT_EQ(tickets[1]->subject(), "First");
    EXPECT_EQ(tickets[2]->subject(), "Second");
    ASSERT_EQ(tickets[0]->comments().size(), 3u);
    EXPECT_EQ(tickets[0]->comments()[1]->text(), "Try a thicker mat");
    EXPECT_EQ(tickets[0]->status(), 3);
    EXPECT_TRUE(std::none_of(tickets[0]->comments().begin(), tickets[0]->comments().end(), [](auto const& c) { return c->isNew(); }));
}

// Two clocks are at work: the server trickles in real time, while the client's intervals and
// deadline follow the loop's advanced time.
TEST_F(ClientTest, ASlowDeskSeesOnePollAtATimeAndATricklingAnswerEndsAtItsDeadline)
{
    auto& desk = deskFor("anna");
    knownTicket(desk, "42", "Question");
    // A byte every 20 ms: steady enough for the time-out without progress, never done in time.
    std::string const path = deskPath("/requests/42.json");
    // At one byte every 0.02 s, 5000 bytes would take 100 s of real time.
    server.serveFile(path, std::string(5000, ' '), { TestSupport::Reply::trickling(0.02) });
    server.requireAuthentication(path, AccountUser, AccountPassword);
    // Each poll arrives first without the credential and again with it after the challenge.
    // Counting only the requests that carry Authorization keeps one poll from counting as two.
    auto polls = [&] {
        auto requests = server.requests(path);
        return std::count_if(requests.begin(), requests.end(), [](auto const& request) { return request.header("Authorization").has_value(); });
    };
    auto& loop = Foundation::RunLoop::main();
    desk.setUpdateInterval(2);
    desk.startUpdate();
    loop.advance(2);
    ASSERT_TRUE(pump([&] { return polls() == 1; }));

    // Passes fall due every 2 s while the answer trickles in, and each finds the last one in flight.
    double elapsed = 0;
    // Stops short of the deadline. Were it 10 s, the passes would end at 2, 4, 6 and 8, because 8
    // + 2 is no longer below 10.
    while (elapsed + 2 < HXZendeskConnection::AnswerDeadline) {
        // A condition that is never met turns this into a plain wait of 0.05 s. About two bytes
        // arrive meanwhile, and that progress keeps the time-out from ending the request when the
        // clock jumps on by 2 s.
        pump([] { return false; }, 0.05);
        loop.advance(2);
        elapsed += 2;
        ASSERT_EQ(desk.runningRequestCount(), 1u) << elapsed;
    }
    EXPECT_EQ(polls(), 1);

    // The deadline ends the answer, whatever still trickles, and only then does a pass ask again.
    loop.advance(HXZendeskConnection::AnswerDeadline - elapsed + 2);
    // The advance above goes 2 s beyond the deadline, enough for one more pass to fall due once
    // the old request has ended.
    EXPECT_TRUE(pump([&] { return polls() == 2; }));
    EXPECT_LE(desk.runningRequestCount(), 1u);
    EXPECT_EQ(desk.tickets()->front()->comments().size(), 1u);
    desk.stopUpdate();
}

// An answer is taken as a whole or not at all. The bad bodies with a status carry 5, so a client
// that took the status before checking the comments would be caught by the ticket no longer being
// at 0.
TEST_F(ClientTest, UnusablePollAnswersChangeNothing)
{
    auto& desk = deskFor("anna");
    auto ticket = knownTicket(desk, "42", "Question");
    NotificationLog log;
    desk.startUpdate();
    auto& loop = Foundation::RunLoop::main();
    // Offline a pass asks nothing.
    Net::Reachability::shared().setStatus(Net::Reachability::NotReachable);
    loop.advance(HXZendesk::DefaultUpdateInterval);
    EXPECT_EQ(desk.runningRequestCount(), 0u);
    settle();
    EXPECT_TRUE(server.requests().empty());
    Net::Reachability::shared().setStatus(Net::Reachability::ReachableViaWiFi);
    // The offline pass came after one full interval, so this leaves the next one a second away.
    // The first body waits for that second, the later ones for a whole interval each.
    loop.advance(HXZendesk::DefaultUpdateInterval - 1);
    double wait = 1;
    // In turn: no dictionary, no comments, comments that are no list, and lists holding entries
    // that are no dictionaries. In the fourth, one bad entry spoils the answer although the entry
    // before it is usable.
    for (auto const* body : { "[]", R"({"status_id":5})", R"({"status_id":5,"comments":{"value":"x"}})",
             R"({"status_id":5,"comments":[{"value":"Question","author_id":7},"Answer"]})", R"({"status_id":5,"comments":[1,2]})" }) {
        answer("/requests/42.json", json(body));
        loop.advance(wait);
        wait = HXZendesk::DefaultUpdateInterval;
        ASSERT_TRUE(settled(desk)) << body;
        EXPECT_TRUE(log.names.empty()) << body;
        EXPECT_EQ(ticket->status(), 0) << body;
        EXPECT_EQ(ticket->comments().size(), 1u) << body;
    }
    // Odd values inside a usable answer: texts that are no texts read as empty, authors that are no
    // numbers are never the user.
    answer("/requests/42.json", json(R"({"status_id":2,"comments":[{"value":"Question","author_id":"7"},{"value":null,"author_id":"7"}]})"));
    loop.advance(HXZendesk::DefaultUpdateInterval);
    ASSERT_TRUE(settled(desk));
    ASSERT_EQ(ticket->comments().size(), 2u);
    EXPECT_EQ(ticket->comments()[1]->text(), "");
    EXPECT_FALSE(ticket->comments()[1]->isMy());
    EXPECT_EQ(stored("anna")[0].comments.size(), 2u);
}

// The answer is held back until another user is in place. It then reaches a client whose requests
// were cancelled, and must neither announce anything nor be saved for either user.
TEST_F(ClientTest, UserSwitchMidRequestLeavesTheOtherUsersStoreUntouched)
{
    std::atomic<bool> entered { false };
    std::atomic<bool> release { false };
    std::atomic<bool> answered { false };
    server.handleRaw(deskPath("/tickets.xml"), [&](TestSupport::RecordedRequest const&) {
        entered = true;
        // The wait gives up after 5000 rounds of at least 1 ms, so a test that ends early does not
        // block the server forever.
        for (int i = 0; i < 5000 && !release; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        answered = true;
        return created("4711");
    });
    server.requireAuthentication(deskPath("/tickets.xml"), AccountUser, AccountPassword);

    auto& desk = deskFor("anna");
    NotificationLog log;
    desk.addTicketWithSubject("Subject", "Question");
    // Waiting for the handler makes sure that the request has reached the desk; cancelled any
    // earlier, it might never have been sent and the test would show nothing.
    ASSERT_TRUE(pump([&] { return entered.load(); }));

    // What the shell does when another user logs in.
    desk.cancelRequests();
    deskFor("ben", "ben@example.org");
    release = true;
    ASSERT_TRUE(pump([&] { return answered.load(); }));
    // The flag is set before the handler returns its reply, so the answer still needs time to
    // travel back and do any harm.
    settle();
    EXPECT_TRUE(log.names.empty());
    EXPECT_TRUE(desk.tickets()->empty());
    EXPECT_TRUE(stored("ben").empty());
    EXPECT_TRUE(stored("anna").empty());
}

}
