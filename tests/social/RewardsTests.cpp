/*
 * Runs the rewards client against a local test server and checks what it sends, what it accepts
 * back and what it keeps on disk. The fixture gives a test its own temporary home and puts the
 * server's address and the signing salt into the settings before the test body makes a client.
 * Calls on the client start requests whose replies are handled while the main run loop turns, so a
 * test prepares the server's answers first, makes the calls, waits for the pending count to reach
 * zero and then reads balances, callbacks and notifications. Where timing itself is tested, the
 * main loop is replaced by one on a virtual clock before the client is made.
 */
#include <social/HXRewards.h>
#include <support/TestServer.h>

#include <foundation/DeviceInfo.h>
#include <foundation/Digest.h>
#include <foundation/FileSystem.h>
#include <foundation/Json.h>
#include <foundation/NotificationCenter.h>
#include <foundation/Paths.h>
#include <foundation/RunLoop.h>
#include <foundation/Settings.h>
#include <ui/Application.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <unistd.h>

using namespace Foundation;

namespace {

// Goes to the client through a settings override and into signedCorrectly directly, so both sides
// of the signature check work from the same text.
constexpr char Salt[] = "t3st-s4lt!";

// Counts the refreshes of the social balances.
struct CountingRewards : HXRewards {
    // Raised before the base class does its work, so a refresh counts even if no request comes of
    // it.
    int refreshes { 0 };
    void updateSocialBalance() override
    {
        ++refreshes;
        HXRewards::updateSocialBalance();
    }
};

// Builds a JSON array of balances with distinct names: a count of 2 gives c0 and c1 with an amount
// of 1 each, and 0 gives an empty array. Distinct names matter because repeated ones could be
// merged and would then not exceed a limit on their number.
std::string manyCurrencies(int count)
{
    std::string list = "[";
    for (int i = 0; i < count; ++i)
        list += (i ? "," : "") + std::string(R"({"amount":1,"currency":"c)") + std::to_string(i) + "\"}";
    return list + "]";
}

// Pastes both arguments in as they are. The user id must therefore hold no quote or backslash, and
// the balance list must already be JSON text.
std::string reply(std::string const& userId, std::string const& balanceList)
{
    return R"({"rewards":[{"user-id":")" + userId + R"(","balance":)" + balanceList + "}]}";
}

class RewardsTest : public testing::Test {
protected:
    // The home and the settings must be in place before the test body constructs a client, because
    // the client reads its stored state and works out its user id from them.
    void SetUp() override
    {
        RunLoop::resetMain();
        auto const* info = testing::UnitTest::GetInstance()->current_test_info();
        // The process id and the test's name keep test processes that run side by side out of one
        // another's folders; whatever an earlier run left under the same name is removed first.
        home = (std::filesystem::temp_directory_path() / ("zelvo-rewards-" + std::to_string(::getpid()) + "-" + info->name())).string();
        std::filesystem::remove_all(home);
        Paths::setHome(home);
        Settings::setOverride("RewardsServiceBaseURL", server.url(""));
        Settings::setOverride("RewardsSigningSalt", Salt);
        posted = NotificationCenter::defaultCenter().addObserver(RewardsBalanceUpdatedNotification,
            [this](Notification const&) { ++notifications; });
    }
    void TearDown() override
    {
        // The observer's callback writes to this fixture, so it is taken away before the rest is
        // undone.
        posted.reset();
        Settings::reload();
        Paths::setHome({});
        std::filesystem::remove_all(home);
    }

    // The service's own check: the digest of everything before "&signature=" followed by the salt.
    static bool signedCorrectly(std::string const& target)
    {
        // The signature has to be the last parameter: anything after it would become part of the
        // text compared with the digest, and the check would fail.
        auto at = target.rfind("&signature=");
        if (at == std::string::npos)
            return false;
        // The digest covers the target as it was sent, with its escapes. Decoding the parameters
        // first would give a different text and a different digest.
        std::string expected = Digest::hex(Digest::md5(target.substr(0, at) + Salt), false);
        // 11 is the length of "&signature=".
        return target.substr(at + 11) == expected;
    }
    // Turns the main loop until no request is pending, for at most 20 seconds, and returns false
    // if some are still open. Callers assert on the result, since balances read earlier would mean
    // nothing.
    bool settle(HXRewards& rewards)
    {
        return RunLoop::main().runUntil([&] { return rewards.pendingRequestCount() == 0; }, 20);
    }

    std::string home;
    // Constructed with the fixture, so its address can be asked for when SetUp writes the
    // settings.
    TestSupport::TestServer server;
    ObserverToken posted;
    int notifications { 0 };
};

}

// Sends one request of four kinds, then checks in turn the signatures, the decoded parameters, the
// refreshes that followed, the balances and the state a second client reads back.
TEST_F(RewardsTest, RequestsAreSignedOverTheTextSentAndRepliesApplied)
{
    CountingRewards rewards;
    EXPECT_EQ(rewards.userId(), Digest::md5Hex(DeviceInfo::identifier()));
    // The user id inside a reply decides whether it changes the client's own balances or those of
    // the social account, so the two replies carry different ids as well as different currencies.
    std::string const own = reply(rewards.userId(), R"([{"amount":3,"currency":"pts"}])");
    std::string const social = reply("fb&1=2", R"([{"amount":12,"currency":"invts"}])");
    for (auto const* path : { "/rewardPoints/put", "/rewardPoints/withdraw" })
        server.respond(path, 200, own, "application/json");
    for (auto const* path : { "/invites/signup", "/invites/add" })
        server.respond(path, 200, social, "application/json");
    server.respond("/rewardPoints/balance", 200, social, "application/json");

    std::vector<std::string> outcomes;
    rewards.put(5, "pts + more", this, [&] { outcomes.push_back("put ok"); }, [&] { outcomes.push_back("put failed"); });
    // Withdrawing is given no failure callback, which the client has to accept.
    rewards.withdraw(2, "pts", this, [&] { outcomes.push_back("withdraw ok"); }, nullptr);
    // A social id holding "&" and "=" stays one field.
    rewards.serviceSignUp("facebook", "fb&1=2");
    rewards.serviceInvite("facebook", { "11", "22", "33" });
    ASSERT_TRUE(settle(rewards));

    // The two requests run side by side, so their answers may come in either order.
    std::sort(outcomes.begin(), outcomes.end());
    EXPECT_EQ(outcomes, (std::vector<std::string> { "put ok", "withdraw ok" }));
    auto put = server.requests("/rewardPoints/put");
    ASSERT_EQ(put.size(), 1u);
    EXPECT_TRUE(signedCorrectly(put[0].target)) << put[0].target;
    // A plus sign left unescaped in a query is commonly read back as a space, so this currency
    // shows that both the spaces and the plus were escaped.
    EXPECT_EQ(put[0].param("currency"), "pts + more");
    EXPECT_EQ(put[0].param("amount"), "5");
    EXPECT_EQ(put[0].param("userId"), rewards.userId());
    // The value is the client's own choice and can't be foreseen here, so just its length is
    // checked.
    EXPECT_EQ(put[0].param("operationId")->size(), 32u);
    for (auto const* path : { "/rewardPoints/withdraw", "/invites/signup", "/invites/add" }) {
        auto requests = server.requests(path);
        ASSERT_EQ(requests.size(), 1u) << path;
        EXPECT_TRUE(signedCorrectly(requests[0].target)) << requests[0].target;
        EXPECT_EQ(requests[0].param("application"), rewards.applicationId());
    }
    auto signup = server.requests("/invites/signup")[0];
    EXPECT_EQ(signup.param("userId"), "fb&1=2");
    EXPECT_EQ(signup.param("service"), "facebook");
    // Three invited ids travel in one request, joined by commas, and not in three requests.
    EXPECT_EQ(server.requests("/invites/add")[0].param("to"), "11,22,33");
    // Sign-up and invitations are each followed by a refresh of the social account's balance,
    // which is read unsigned.
    auto balances = server.requests("/rewardPoints/balance");
    // Asserted and not merely expected, because the next lines index into the list.
    ASSERT_EQ(balances.size(), 2u);
    EXPECT_EQ(balances[0].param("userId"), "fb&1=2");
    EXPECT_EQ(balances[0].target.find("signature"), std::string::npos);
    EXPECT_EQ(rewards.refreshes, 2);

    // Both put and withdraw were answered with 3, and the result is 3 and not 6: a reply replaces
    // the stored balance, it doesn't add to it. The lookup covers own and social balances alike
    // and gives 0 for a currency found in neither.
    EXPECT_EQ(rewards.balanceForCurrency("pts"), 3);
    EXPECT_EQ(rewards.balanceForCurrency("invts"), 12);
    EXPECT_EQ(rewards.balanceForCurrency("gold"), 0);
    EXPECT_GE(notifications, 4);

    // The state is read back by the next client; no temporary file is left behind.
    HXRewards next;
    // The first client is still alive here, so the state must have been written when the replies
    // were applied and not on destruction.
    EXPECT_EQ(next.balanceForCurrency("pts"), 3);
    EXPECT_EQ(next.balanceForCurrency("invts"), 12);
    EXPECT_EQ(next.socialIds().get("facebook").toString(), "fb&1=2");
    for (auto const& name : FileSystem::list(Paths::library()))
        EXPECT_TRUE(name == "HXRewards.state" || name == "DeviceIdentifier") << name;
    for (auto const& name : FileSystem::list(Paths::tmp()))
        EXPECT_FALSE(name.starts_with("rewards-")) << name;
}

// Runs a table of replies through one client. The rows build on one another: the expected balances
// are those standing after the row, so moving or removing a row changes what the later ones must
// say.
TEST_F(RewardsTest, OnlyAWholeValidReplyWithSuccessStatusChangesBalances)
{
    struct Case {
        char const* name;
        int status;
        std::string body;
        int64_t own;
        int64_t social;
        // Whether the reply is accepted. A refused one must post no notification and leave the
        // state file as it was.
        bool posted;
    };
    HXRewards rewards;
    std::string const id = rewards.userId();
    // An element without an amount or with an empty currency is skipped and the rest of the reply
    // still counts, as in the first row, which keeps its 7. An element that is no object refuses
    // the whole reply, so the 9 beside it is dropped. The reply past the byte cap is valid JSON
    // followed by spaces, which leaves its size as the sole ground for refusing it.
    std::vector<Case> cases {
        { "own id", 200, reply(id, R"([{"amount":7,"currency":"pts"},{"currency":"x"},{"amount":1,"currency":""}])"), 7, 0, true },
        { "social id", 200, reply("777", R"([{"amount":4,"currency":"invts"}])"), 7, 4, true },
        { "unknown id", 200, reply("999", R"([{"amount":50,"currency":"invts"}])"), 7, 4, false },
        { "element not an object", 200, reply(id, R"([{"amount":9,"currency":"pts"},5])"), 7, 4, false },
        { "not JSON", 200, "<html>busy</html>", 7, 4, false },
        { "empty rewards", 200, R"({"rewards":[]})", 7, 4, false },
        { "500 with a valid body", 500, reply(id, R"([{"amount":100,"currency":"pts"}])"), 7, 4, false },
        // Counts and balances outside a plausible range, or too many of them, refuse the whole reply.
        { "count past any plausible range", 200, reply(id, R"([{"amount":9223372036854775807,"currency":"invts"}])"), 7, 4, false },
        { "negative balance", 200, reply(id, R"([{"amount":3,"currency":"pts"},{"amount":-5,"currency":"gold"}])"), 7, 4, false },
        { "one balance more than a reply may hold", 200, reply(id, manyCurrencies(int(HXRewards::MaximumCurrencies) + 1)), 7, 4, false },
        { "overlong currency name", 200, reply(id, R"([{"amount":1,"currency":")" + std::string(200, 'c') + R"("}])"), 7, 4, false },
        { "reply past the byte cap", 200, reply(id, R"([{"amount":8,"currency":"pts"}])") + std::string(HXRewards::MaximumReplyBytes, ' '), 7, 4, false },
        { "largest plausible count", 200, reply(id, R"([{"amount":10000000,"currency":"pts"}])"), 10000000, 4, true },
    };
    // Known to the client as a social account, but never told to the service.
    rewards.serviceSignUp("facebook", "777");
    // The sign-up must be over before the first row, or a notification or state change it causes
    // would be counted against that row.
    ASSERT_TRUE(settle(rewards));
    server.clearRequests();
    for (auto const& test : cases) {
        server.respond("/rewardPoints/balance", test.status, test.body, "application/json");
        int before = notifications;
        // Read before the request goes out, so that a refused reply can be shown to have left the
        // same text, or the same absence of a file.
        auto stored = FileSystem::readText(HXRewards::statePath());
        // The request is for the client's own account, yet the row answering for "777" changes the
        // social balance: the id in the reply is what counts.
        rewards.updateBalance();
        ASSERT_TRUE(settle(rewards)) << test.name;
        EXPECT_EQ(rewards.balanceForCurrency("pts"), test.own) << test.name;
        // Read from the social balances themselves, so an own balance in the same currency
        // couldn't hide a wrong result.
        EXPECT_EQ(rewards.socialBalances().get("invts").toInt(), test.social) << test.name;
        EXPECT_EQ(notifications > before, test.posted) << test.name;
        if (!test.posted) {
            EXPECT_EQ(FileSystem::readText(HXRewards::statePath()), stored) << test.name;
        }
    }
    for (auto const& name : FileSystem::list(Paths::tmp()))
        EXPECT_FALSE(name.starts_with("rewards-") || name.ends_with(".tmp")) << name;
}

TEST_F(RewardsTest, ATricklingReplyEndsAtItsDeadlineWithNothingChanged)
{
    // The deadline is a run-loop timer: virtual time ends a reply that trickles in for real, and
    // no resume follows it.
    RunLoop::resetMain(std::make_shared<VirtualClock>());
    // Taken after the reset above, since a reference to the earlier loop would not be the one the
    // client's timers run on.
    auto& loop = RunLoop::main();
    HXRewards rewards;
    // A complete, valid balance comes first and 3000 spaces keep the reply running after it. A
    // client that applied whatever had arrived by the deadline would show 5 points below.
    server.serveFile("/rewardPoints/balance", reply(rewards.userId(), R"([{"amount":5,"currency":"pts"}])") + std::string(3000, ' '),
        { TestSupport::Reply::trickling(0.01) });
    rewards.updateBalance();
    auto start = std::chrono::steady_clock::now();
    // Waits in real time, for at most ten seconds, until the server has seen the request. Virtual
    // time moves by a thousandth of a second when a turn of the loop reports nothing done, so
    // hardly any of the deadline is used up here.
    while (server.requests("/rewardPoints/balance").empty() && std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
        if (!loop.runOnce(0.005))
            loop.advance(0.001);
    }
    // Stops a second short of the deadline, where the request must still be open. That second also
    // absorbs the small steps made while waiting; the two seconds that follow then pass the
    // deadline.
    loop.advance(HXRewards::ReplyDeadline - 1);
    EXPECT_EQ(rewards.pendingRequestCount(), 1u);
    loop.advance(2);
    EXPECT_EQ(rewards.pendingRequestCount(), 0u);
    EXPECT_EQ(server.requests("/rewardPoints/balance").size(), 1u);
    EXPECT_EQ(rewards.balanceForCurrency("pts"), 0);
    EXPECT_EQ(notifications, 0);
    EXPECT_TRUE(FileSystem::list(Paths::tmp()).empty());
}

TEST_F(RewardsTest, FailedStatusReportsFailureOnce)
{
    // The body is a well-formed reply, so the status alone has to make the request fail.
    server.respond("/rewardPoints/put", 503, reply("x", "[]"), "application/json");
    HXRewards rewards;
    int failures = 0, successes = 0;
    rewards.put(1, "pts", this, [&] { ++successes; }, [&] { ++failures; });
    ASSERT_TRUE(settle(rewards));
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(successes, 0);
}

TEST_F(RewardsTest, SignoutCancelsPendingSignUpButNotBalanceRequests)
{
    HXRewards rewards;
    std::string const body = reply(rewards.userId(), R"([{"amount":2,"currency":"pts"}])");
    // Answers both paths with the same body and holds the answer back, so that both requests are
    // still open when the sign-out comes.
    auto slow = [&](TestSupport::RecordedRequest const&) {
        return TestSupport::TestServer::RawReply { 200, body, { { "Content-Type", "application/json" } }, 0.5 };
    };
    server.handleRaw("/invites/signup", slow);
    server.handleRaw("/rewardPoints/balance", slow);
    rewards.serviceSignUp("facebook", "555");
    rewards.updateBalance();
    ASSERT_EQ(rewards.pendingRequestCount(), 2u);

    rewards.socialSignout();
    // The count drops at once, without a turn of the loop: the sign-up is gone and the balance
    // request remains.
    EXPECT_EQ(rewards.pendingRequestCount(), 1u);
    EXPECT_TRUE(rewards.socialIds().empty());
    ASSERT_TRUE(settle(rewards));
    EXPECT_EQ(rewards.balanceForCurrency("pts"), 2);
    // The cancelled sign-up brought no refresh of the forgotten account.
    for (auto const& request : server.requests("/rewardPoints/balance"))
        EXPECT_EQ(request.param("userId"), rewards.userId());
}

TEST_F(RewardsTest, ActivationRefreshesOnceAfterTwoSeconds)
{
    auto clock = std::make_shared<VirtualClock>();
    // The virtual clock has to be in place before the client is constructed, so that its timers
    // run on it.
    RunLoop::resetMain(clock);
    Settings::setOverride("RewardsServiceBaseURL", "");
    CountingRewards rewards;
    NotificationCenter::defaultCenter().post(UI::ApplicationDidBecomeActiveNotification);
    RunLoop::main().advance(1.0);
    NotificationCenter::defaultCenter().post(UI::ApplicationDidBecomeActiveNotification);
    RunLoop::main().advance(0.5);
    EXPECT_EQ(rewards.refreshes, 0);
    RunLoop::main().advance(1.0);
    EXPECT_EQ(rewards.refreshes, 1);
    RunLoop::main().advance(10);
    EXPECT_EQ(rewards.refreshes, 1);
    // The repeating refresh runs on its own every ten minutes.
    RunLoop::main().advance(600);
    EXPECT_EQ(rewards.refreshes, 2);
}

TEST_F(RewardsTest, OfflineSendsNothingAndUnreadableStateIsIgnored)
{
    Settings::setOverride("RewardsServiceBaseURL", "");
    // The folder has to exist before the state file can be written into it, as no client has run
    // in this home yet.
    FileSystem::createDirectories(Paths::library());
    FileSystem::writeFileAtomically(HXRewards::statePath(), std::string_view("not a property list"));
    HXRewards rewards;
    // Constructing a client over a state file that can't be parsed leaves it with empty balances
    // and doesn't throw.
    EXPECT_TRUE(rewards.balances().empty());
    int failures = 0;
    rewards.put(1, "pts", this, nullptr, [&] { ++failures; });
    rewards.updateBalance();
    EXPECT_EQ(rewards.pendingRequestCount(), 0u);
    // The result isn't checked, because the count on the next line tells a missing callback from a
    // repeated one.
    RunLoop::main().runUntil([&] { return failures > 0; }, 5);
    EXPECT_EQ(failures, 1);
    EXPECT_TRUE(server.requests().empty());
}
