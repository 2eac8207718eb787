/*
 * Sends mails through the password mailer and the attachment mailer to a test server that plays
 * the relay, then checks the recorded form fields and the outcome. The fixture points the relay
 * settings at that server and makes both endpoints answer "ok", the one body that counts as
 * success. Password mails return their result directly, while attachment mails report through a
 * delegate on a later run loop turn, so those tests must turn the loop before they look. Failure
 * tests change the answer, the address or the clock first.
 */
#include <mail/HXMailRelay.h>
#include <mail/HXMailer.h>
#include <mail/HXPasswordMailer.h>
#include <support/TestServer.h>

#include <foundation/Digest.h>
#include <foundation/Json.h>
#include <foundation/RunLoop.h>
#include <foundation/Settings.h>

#include <gtest/gtest.h>

#include <chrono>

using TestSupport::RecordedRequest;
using TestSupport::TestServer;
using Fields = std::vector<std::pair<std::string, std::string>>;

namespace {

// Texts that a naive body would split or alter: field separators, "+" that a form decoder reads as
// a space, a line feed and a non-ASCII letter.
constexpr char const* TrickySubject = "Q&A = 1+1 %20 done";
// The space after \xA9 matters: a hex escape takes in every hex digit that follows it, so a letter
// from a to f placed there would change the byte.
constexpr char const* TrickyMessage = "Line one\nCaf\xC3\xA9 & more=yes+no";

class MailTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Each test gets a fresh main loop, so callbacks or a virtual clock left by an earlier
        // test cannot reach it.
        Foundation::RunLoop::resetMain();
        Foundation::Settings::setOverride("MailRelayBaseURL", server.url("/relay"));
        // The password itself holds "&" and "=", so a body that does not escape its values would
        // split it into extra fields.
        Foundation::Settings::setOverride("MailRelayPassword", "s3cret&x=1");
        answer("ok");
    }
    void TearDown() override
    {
        // Overrides outlive the fixture object, so they are removed here; otherwise later tests
        // would see the address of a server that is gone.
        Foundation::Settings::removeOverride("MailRelayBaseURL");
        Foundation::Settings::removeOverride("MailRelayPassword");
    }

    // Both endpoints get the same answer, so a test need not care which mailer it uses. Calling it
    // again replaces the earlier answer.
    void answer(std::string body, int status = 200)
    {
        server.respond("/relay/mailer.php", status, body);
        server.respond("/relay/attmailer.php", status, body);
    }

    RecordedRequest onlyRequest(std::string const& path) const
    {
        auto requests = server.requests(path);
        // ASSERT_EQ cannot be used in a function that returns a value. The check therefore records
        // the failure and goes on, and the empty record below keeps the caller from reading past
        // an empty list.
        EXPECT_EQ(requests.size(), 1u);
        return requests.empty() ? RecordedRequest {} : requests[0];
    }

    TestServer server;
};

// Overrides the subject alone, so the test can tell a subject taken from the hook from the default
// one while the message text stays the base class's.
struct ZelvoLikeMailer : HXPasswordMailer {
    std::string subjectForProduct(std::string const& product) const override { return "Your " + product + " login"; }
};

TEST_F(MailTest, PasswordMailSendsExactlyItsFields)
{
    ZelvoLikeMailer mailer;
    EXPECT_TRUE(mailer.sendPassword("pa+ss/wo=rd", "Anna", "anna@example.com", "Zelvo"));
    auto request = onlyRequest("/relay/mailer.php");
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(request.header("Cache-Control"), "no-cache");
    EXPECT_FALSE(request.header("Cookie"));

    // The expected text comes from a plain HXPasswordMailer, and is itself compared with the
    // literal below. A change in wording thus fails on the literal, not on the encoded field.
    std::string text = HXPasswordMailer().messageForUserWithName("Anna", "pa+ss/wo=rd", "anna@example.com", "Zelvo");
    // The comparison covers order and number as well as values: an extra, missing or moved field
    // fails it.
    EXPECT_EQ(request.params, (Fields { { "version", "2" }, { "password", "s3cret&x=1" }, { "email", "anna@example.com" },
                                  { "subject", "Your Zelvo login" }, { "message", Foundation::Digest::base64Encode(text) } }));
    EXPECT_EQ(text,
        "Hi,\n\n\nThank you for choosing our app!\n\n\nYour login in the Zelvo app is:\n\nAnna\n\n\nYour password in the Zelvo app "
        "is:\n\npa+ss/wo=rd\n\n\nEnjoy the app and have fun reaching your goals!\n\n\nKind regards,\n\nHalvyn Mobile");
    EXPECT_EQ(HXPasswordMailer().subjectForProduct("Zelvo"), "Zelvo password");
}

TEST_F(MailTest, PasswordMailKeepsEveryCharacterOfItsFields)
{
    // The Base64 of these bytes holds "+", "/" and "=".
    std::string message = std::string("\xfb\xff\xfe", 3) + TrickyMessage;
    EXPECT_TRUE(HXPasswordMailer().sendMessage(message, TrickySubject, "a+b@example.com"));
    auto request = onlyRequest("/relay/mailer.php");
    std::string encoded = Foundation::Digest::base64Encode(message);
    // Guards the test itself. The three leading bytes encode as "+//+", so the field does hold
    // characters that a form decoder would alter if they were sent unescaped.
    ASSERT_NE(encoded.find_first_of("+/"), std::string::npos);
    EXPECT_EQ(request.params, (Fields { { "version", "2" }, { "password", "s3cret&x=1" }, { "email", "a+b@example.com" },
                                  { "subject", TrickySubject }, { "message", encoded } }));
    // Decoding what the server received shows that the message survives both layers, the Base64
    // and the form encoding.
    auto decoded = Foundation::Digest::base64Decode(*request.param("message"));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(std::string(decoded->begin(), decoded->end()), message);
}

TEST_F(MailTest, OnlyAnExactOkCounts)
{
    struct Case {
        std::string body;
        int status;
        bool accepted;
    };
    // The body is compared whole, so a trailing line feed, a leading space or capitals are
    // refusals. The last case shows that a correct body does not make up for a failing status.
    std::vector<Case> cases = { { "ok", 200, true }, { "ok\n", 200, false }, { " ok", 200, false }, { "OK", 200, false },
        { "", 200, false }, { "<html>error</html>", 200, false }, { "ok", 500, false } };
    for (auto const& c : cases) {
        answer(c.body, c.status);
        EXPECT_EQ(HXPasswordMailer().sendMessage("m", "s", "e@example.com"), c.accepted) << c.body << " " << c.status;
    }

    // The server is created just to learn a port number and is destroyed at the end of the block.
    // The address then points at a port where nobody listens, which tests a failed connection
    // instead of a bad answer.
    int closedPort = 0;
    {
        TestServer gone;
        closedPort = gone.port();
    }
    Foundation::Settings::setOverride("MailRelayBaseURL", "http://127.0.0.1:" + std::to_string(closedPort) + "/");
    EXPECT_FALSE(HXPasswordMailer().sendMessage("m", "s", "e@example.com"));
}

// Records the callbacks in order. The hook runs after the entry is added and may destroy the
// mailer, so nothing here touches the mailer afterwards.
struct RecordingMailerDelegate : HXMailerDelegate {
    std::vector<std::string> calls;
    std::function<void(HXMailer*)> then;
    void mailerDidFinish(HXMailer* mailer) override
    {
        calls.push_back("finish");
        if (then)
            then(mailer);
    }
    void mailerDidFail(HXMailer* mailer) override
    {
        calls.push_back("fail");
        if (then)
            then(mailer);
    }
};

TEST_F(MailTest, AttachmentMailSendsTheFilesAsAJsonList)
{
    Foundation::Data photo { 0xff, 0xd8, 0xfb, 0xff, 0x00 };
    std::vector<Foundation::Dictionary> items = {
        { { HXMailerFileNameKey, "front.jpg" }, { HXMailerFileTypeKey, "image/jpeg" }, { HXMailerFileDataKey, photo } },
        { { HXMailerFileNameKey, "side&=.png" }, { HXMailerFileTypeKey, "image/png" }, { HXMailerFileDataKey, Foundation::Data { 1, 2 } } },
    };
    RecordingMailerDelegate delegate;
    // The form releases the mailer inside its callback.
    auto mailer = std::make_unique<HXMailer>(&delegate, "requests@example.com", TrickySubject, TrickyMessage, items);
    // The hook can be set after the mailer is constructed because the outcome is reported on a
    // later turn. It captures the unique_ptr by reference, so it can both compare the pointer and
    // release the mailer from inside the callback.
    delegate.then = [&](HXMailer* m) {
        EXPECT_EQ(m, mailer.get());
        mailer.reset();
    };
    ASSERT_TRUE(Foundation::RunLoop::main().runUntil([&] { return !delegate.calls.empty(); }));
    EXPECT_EQ(delegate.calls, std::vector<std::string> { "finish" });

    auto request = onlyRequest("/relay/attmailer.php");
    ASSERT_EQ(request.params.size(), 5u);
    // Unlike the password mail, this one sends no version field, and its message goes as plain
    // text instead of Base64.
    EXPECT_EQ(Fields(request.params.begin(), request.params.begin() + 4),
        (Fields { { "password", "s3cret&x=1" }, { "email", "requests@example.com" }, { "subject", TrickySubject }, { "message", TrickyMessage } }));
    EXPECT_EQ(request.params[4].first, "files");
    // The list is one form value holding JSON. File contents are Base64 inside it, as JSON text
    // cannot carry raw bytes such as 0xff.
    auto files = Foundation::Json::parse(request.params[4].second);
    ASSERT_TRUE(files);
    ASSERT_EQ(files->size(), 2u);
    EXPECT_EQ(files->at(0)["name"].toString(), "front.jpg");
    EXPECT_EQ(files->at(0)["type"].toString(), "image/jpeg");
    EXPECT_EQ(files->at(0)["data"].toString(), Foundation::Digest::base64Encode(photo));
    // The name holds "&" and "=", which would end the field early if the JSON were put into the
    // body unescaped.
    EXPECT_EQ(files->at(1)["name"].toString(), "side&=.png");
}

TEST_F(MailTest, AttachmentMailFieldVariants)
{
    RecordingMailerDelegate delegate;
    {
        // An empty list leaves the files field out altogether; it is not sent as an empty array.
        HXMailer mailer(&delegate, "e@example.com", "s", "m", std::vector<Foundation::Dictionary> {});
        // The wait stays inside the block because the mailer must live until it reports.
        // Destroying it earlier would leave the delegate uncalled.
        ASSERT_TRUE(Foundation::RunLoop::main().runUntil([&] { return !delegate.calls.empty(); }));
    }
    EXPECT_EQ(onlyRequest("/relay/attmailer.php").params,
        (Fields { { "password", "s3cret&x=1" }, { "email", "e@example.com" }, { "subject", "s" }, { "message", "m" } }));

    // Both records are emptied before the second mail: onlyRequest expects a single request, and
    // the wait would return at once if the old callback were still listed.
    server.clearRequests();
    delegate.calls.clear();
    {
        // This constructor takes one file as separate arguments and sends it as three fields of
        // its own, filetype, filename and filedata, instead of a JSON list.
        HXMailer mailer(&delegate, "e@example.com", "s", "m", "text/plain", "a b.txt", Foundation::Data { 'h', 'i', '+' });
        ASSERT_TRUE(Foundation::RunLoop::main().runUntil([&] { return !delegate.calls.empty(); }));
    }
    EXPECT_EQ(onlyRequest("/relay/attmailer.php").params,
        (Fields { { "password", "s3cret&x=1" }, { "email", "e@example.com" }, { "subject", "s" }, { "message", "m" },
            { "filetype", "text/plain" }, { "filename", "a b.txt" }, { "filedata", Foundation::Digest::base64Encode(std::string("hi+")) } }));
}

TEST_F(MailTest, AttachmentMailFailures)
{
    // Each pair breaks one condition: a wrong body with a good status, then a right body with a
    // bad status.
    for (auto [body, status] : std::vector<std::pair<std::string, int>> { { "error", 200 }, { "ok", 404 } }) {
        answer(body, status);
        RecordingMailerDelegate delegate;
        HXMailer mailer(&delegate, "e@example.com", "s", "m", std::vector<Foundation::Dictionary> {});
        ASSERT_TRUE(Foundation::RunLoop::main().runUntil([&] { return !delegate.calls.empty(); }));
        EXPECT_EQ(delegate.calls, std::vector<std::string> { "fail" });
        // The answer stays readable after a failure, so a caller can look at what the relay said.
        EXPECT_EQ(std::string(mailer.data().begin(), mailer.data().end()), body);
    }

    // A missing part sends nothing and fails on a later turn, never inside the constructor.
    server.clearRequests();
    RecordingMailerDelegate delegate;
    HXMailer noSubject(&delegate, "e@example.com", "", "m", std::vector<Foundation::Dictionary> {});
    EXPECT_TRUE(delegate.calls.empty());
    // The result of the wait is not checked here. If the two seconds pass without a callback, the
    // comparison on the next line fails.
    Foundation::RunLoop::main().runUntil([&] { return !delegate.calls.empty(); }, 2);
    EXPECT_EQ(delegate.calls, std::vector<std::string> { "fail" });
    EXPECT_TRUE(server.requests().empty());
}

// A relay without an address sends nothing: the password mail is refused at once and the mail with
// attachments fails on a later turn, as a mail with a missing part does.
TEST_F(MailTest, NoRelayAddressSendsNothing)
{
    EXPECT_TRUE(HXMailRelay::isSetUp());
    // An empty address counts as not set up, although the password is still configured.
    Foundation::Settings::setOverride("MailRelayBaseURL", "");
    EXPECT_FALSE(HXMailRelay::isSetUp());
    // The server would accept a mail, so the failures below can come only from the missing address
    // and not from a refusal.
    answer("ok", 200);
    EXPECT_FALSE(HXPasswordMailer().sendMessage("m", "s", "e@example.com"));
    RecordingMailerDelegate delegate;
    HXMailer mailer(&delegate, "e@example.com", "s", "m", std::vector<Foundation::Dictionary> {});
    EXPECT_TRUE(delegate.calls.empty());
    Foundation::RunLoop::main().runUntil([&] { return !delegate.calls.empty(); }, 2);
    EXPECT_EQ(delegate.calls, std::vector<std::string> { "fail" });
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(MailTest, AnOversizedAnswerFailsTheMailWithoutBeingReadWhole)
{
    // Far more than a relay ever answers, with its length declared and as a chunked body.
    constexpr uint64_t Oversized = 64ull << 20;
    // The two forms need different checks: a declared length can be refused before the body is
    // read, but a chunked body shows its size only as it arrives.
    for (auto reply : { TestSupport::Reply::plain(), TestSupport::Reply::chunkedBody() }) {
        SCOPED_TRACE(reply.chunked ? "chunked" : "with its length");
        server.serveGeneratedFile("/relay/mailer.php", Oversized, { reply });
        server.serveGeneratedFile("/relay/attmailer.php", Oversized, { reply });
        EXPECT_FALSE(HXPasswordMailer().sendMessage("m", "s", "e@example.com"));

        RecordingMailerDelegate delegate;
        HXMailer mailer(&delegate, "e@example.com", "s", "m", std::vector<Foundation::Dictionary> {});
        // The longer limit leaves room for a large transfer on a slow machine.
        ASSERT_TRUE(Foundation::RunLoop::main().runUntil([&] { return !delegate.calls.empty(); }, 30));
        EXPECT_EQ(delegate.calls, std::vector<std::string> { "fail" });
        // Whatever was kept of the answer must stay within the cap, which shows that the mailer
        // did not collect the whole body before failing.
        EXPECT_LE(mailer.data().size(), HXMailRelay::MaximumAnswerBytes);
        // Draining runs the callbacks that are still queued, so a second report for the same mail
        // would show up in the count.
        Foundation::RunLoop::main().drain();
        EXPECT_EQ(delegate.calls.size(), 1u);
    }
    // An answer within the cap is read as before.
    answer("ok");
    EXPECT_TRUE(HXPasswordMailer().sendMessage("m", "s", "e@example.com"));
}

TEST_F(MailTest, ARelayThatTricklesItsAnswerFailsTheMailAtItsDeadline)
{
    // The deadline keeps the run loop's clock; the relay trickles in real time. A mail with an
    // attachment gets the time it takes to go out besides.
    auto clock = std::make_shared<Foundation::VirtualClock>();
    // The clock must be in place before the mailer is made, because the mailer sets its deadline
    // on the main loop of that moment.
    Foundation::RunLoop::resetMain(clock);
    auto& loop = Foundation::RunLoop::main();
    // The accepted text lies behind 1000 spaces, so the answer is still arriving when the virtual
    // deadline passes.
    server.serveFile("/relay/attmailer.php", std::string(1000, ' ') + "ok", { TestSupport::Reply::trickling(0.01) });
    // 160 KiB are 163,840 bytes, which grow to 218,456 characters in Base64. The size is chosen to
    // make the upload allowance large enough to measure.
    Foundation::Data photo(160 * 1024, 7);
    RecordingMailerDelegate delegate;
    HXMailer mailer(&delegate, "e@example.com", "s", "m", "image/jpeg", "photo.jpg", photo);
    auto start = std::chrono::steady_clock::now();
    // Sending needs real network time, so the loop is turned in short steps with a real limit of
    // ten seconds. The virtual clock moves by a millisecond only when a turn found nothing to do,
    // which keeps it far from the deadline.
    while (server.requests("/relay/attmailer.php").empty() && std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
        if (!loop.runOnce(0.005))
            loop.advance(0.001);
    }
    auto sent = onlyRequest("/relay/attmailer.php");
    // The allowance is computed from the body as sent, in seconds: its bytes divided by the lowest
    // upload rate that is tolerated.
    double allowance = double(sent.body.size()) / Net::Request::MinimumUploadRate;
    // With more than one second of allowance, the first step below goes past the bare answer
    // deadline. A mailer that ignored the upload time would already have failed there.
    ASSERT_GT(allowance, 1.0);
    // Stops about one second short of the full limit; the next step of two seconds ends about one
    // second beyond it. The small advances made while sending fit within that margin.
    loop.advance(HXMailRelay::AnswerDeadline + allowance - 1);
    EXPECT_TRUE(delegate.calls.empty());
    loop.advance(2);
    EXPECT_EQ(delegate.calls, std::vector<std::string> { "fail" });
}

TEST_F(MailTest, CancelledMailerCallsNothing)
{
    RecordingMailerDelegate delegate;
    {
        // The empty address would be reported on a later turn, but the mailer is destroyed before
        // the loop runs. Its pending failure must go with it, as the delegate would otherwise get
        // a dangling pointer.
        HXMailer missing(&delegate, "", "s", "m", std::vector<Foundation::Dictionary> {});
    }
    HXMailer mailer(&delegate, "e@example.com", "s", "m", std::vector<Foundation::Dictionary> {});
    mailer.cancel();
    // The probe is sent after the cancelled mail and goes through the same server and loop. Once
    // it has finished, an answer to the mail would have had its chance to arrive too, so no fixed
    // wait is needed.
    server.respond("/probe", 200, "x");
    bool probed = false;
    Net::Connection probe(Net::Request(server.url("/probe")));
    probe.onFinish = [&](auto const&) { probed = true; };
    probe.start();
    ASSERT_TRUE(Foundation::RunLoop::main().runUntil([&] { return probed; }));
    Foundation::RunLoop::main().drain();
    EXPECT_TRUE(delegate.calls.empty());
}

}
