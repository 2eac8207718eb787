/*
 * Drives the main run loop on a virtual clock, so that timers, delayed performs and hand-overs
 * from other threads are checked against exact times instead of real waiting. The fixture gives
 * the loop a fresh clock before each test; a test then queues closures, moves time with advance or
 * takes single turns with runOnce, and compares what the closures recorded. The closures hold
 * locals of the test by reference, so the loop must not run them once the test has returned. The
 * RealWork tests add a limit in real time, and the last test covers observer tokens without a
 * loop.
 */
#include <foundation/RealWork.h>
#include <foundation/RunLoop.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace Foundation;

// The fixture shares ownership of the clock it hands to the loop, so a test reads the same time
// the loop runs by. The main loop belongs to the whole process, which is why it is reset on both
// sides of a test.
class RunLoopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clock = std::make_shared<VirtualClock>();
        RunLoop::resetMain(clock);
    }
    void TearDown() override { RunLoop::resetMain(); }
    RunLoop& loop() { return RunLoop::main(); }
    std::shared_ptr<VirtualClock> clock;
};

TEST_F(RunLoopTest, DelayZeroRunsOnALaterTurnInOrder)
{
    std::vector<int> order;
    // The first turn runs both outer closures, giving 1, 2, 3. The inner one waits for the second
    // turn although it asks for no delay either.
    loop().performLater([&] {
        order.push_back(1);
        // Scheduled during a turn: runs after everything already queued, never in this turn.
        loop().performLater([&] { order.push_back(4); });
        order.push_back(2);
    });
    loop().performLater([&] { order.push_back(3); });
    // Queuing runs nothing by itself, even when called on the loop's own thread.
    EXPECT_TRUE(order.empty());
    loop().runOnce();
    EXPECT_EQ(order, (std::vector<int> { 1, 2, 3 }));
    loop().runOnce();
    EXPECT_EQ(order, (std::vector<int> { 1, 2, 3, 4 }));
}

TEST_F(RunLoopTest, RepeatingTimerFiresExactlyNTimesInNPeriodsAndNeverEarly)
{
    int fired = 0;
    double start = clock->now();
    std::vector<double> times;
    auto timer = loop().scheduleTimer(1.0, true, [&](Timer&) {
        ++fired;
        times.push_back(clock->now() - start);
    });
    loop().advance(0.999);
    EXPECT_EQ(fired, 0);
    loop().advance(0.001);
    EXPECT_EQ(fired, 1);
    // One call crosses 59 deadlines, 2.0 to 60.0, and each must bring its own firing. The clock
    // stops at each of them on the way, so times holds 1, 2, 3 and so on, not 60 over and over.
    loop().advance(59.0);
    EXPECT_EQ(fired, 60);
    for (size_t i = 0; i < times.size(); ++i)
        EXPECT_DOUBLE_EQ(times[i], double(i + 1));
    timer->invalidate();
    loop().advance(10);
    EXPECT_EQ(fired, 60);
}

TEST_F(RunLoopTest, WakeLatenessDelaysEachWakeUpButNotTheTimerGrid)
{
    double start = clock->now();
    std::vector<double> ticks, hops;
    auto timer = loop().scheduleTimer(1.0, true, [&](Timer&) {
        ticks.push_back(clock->now() - start);
        // A perform for the next turn waits for a wake-up of its own.
        loop().performLater([&] { hops.push_back(clock->now() - start); });
    });
    // The second argument is how late a wake-up comes. The first deadline is 1.0, so the loop
    // wakes at 1.003, and 1.0025 ends just short of that.
    loop().advance(1.0025, 0.003);
    EXPECT_TRUE(ticks.empty()) << "not woken yet";
    // This ends at 3.0035. The ticks come at 1.003, 2.003 and 3.003: the lateness does not add up,
    // because deadlines stay on whole seconds. Each hop needs one more late wake-up, at 1.006 and
    // 2.006; the third would be at 3.006, past the end, hence three ticks but two hops.
    loop().advance(2.001, 0.003);
    ASSERT_EQ(ticks.size(), 3u);
    ASSERT_EQ(hops.size(), 2u);
    for (size_t i = 0; i < ticks.size(); ++i)
        EXPECT_NEAR(ticks[i], double(i + 1) + 0.003, 1e-9);
    for (size_t i = 0; i < hops.size(); ++i)
        EXPECT_NEAR(hops[i], double(i + 1) + 0.006, 1e-9);
    timer->invalidate();
}

TEST_F(RunLoopTest, TimersAndPerformsInterleaveByDeadline)
{
    std::vector<std::string> log;
    // Queued first but due second: the deadline decides the order, not the order of the calls.
    auto timer = loop().scheduleTimer(1.0, false, [&](Timer&) { log.push_back("timer1"); });
    loop().performAfterDelay(0.5, [&] { log.push_back("p0.5"); });
    loop().performAfterDelay(1.5, [&] { log.push_back("p1.5"); });
    loop().advance(2);
    EXPECT_EQ(log, (std::vector<std::string> { "p0.5", "timer1", "p1.5" }));
    // A timer that does not repeat becomes invalid by firing.
    EXPECT_FALSE(timer->isValid());
}

TEST_F(RunLoopTest, CancelPerformsByTarget)
{
    int a = 0, b = 0;
    // Only the addresses matter, as marks to cancel by; the values are not read.
    int targetA, targetB;
    loop().performAfterDelay(1, [&] { ++a; }, &targetA);
    loop().performAfterDelay(1, [&] { ++b; }, &targetB);
    loop().cancelPerforms(&targetA);
    loop().advance(2);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
}

TEST_F(RunLoopTest, TimerInvalidatedInsideItsCallback)
{
    int fired = 0;
    // The returned timer is not kept, so the loop has to hold it, and the callback reaches it
    // through its argument.
    loop().scheduleTimer(1.0, true, [&](Timer& t) {
        if (++fired == 3)
            t.invalidate();
    });
    loop().advance(10);
    EXPECT_EQ(fired, 3);
    EXPECT_EQ(loop().pendingTimerCount(), 0u);
}

TEST_F(RunLoopTest, WorkerHandOver)
{
    int value = 0;
    // The worker blocks in the first call until this thread has run the closure, so value is 42
    // before the increment is queued. Both closures run on this thread, which is why value needs
    // no atomic.
    std::thread worker([&] {
        loop().performOnMainAndWait([&] { value = 42; });
        loop().performOnMain([&] { value += 1; });
    });
    // The loop has to run before the join: joined first, the worker would wait for a loop that
    // nobody turns.
    ASSERT_TRUE(loop().runUntil([&] { return value == 43; }, 5.0));
    worker.join();
}

// A headless wait: timers fire at their deadlines as with advance, and the wait lasts until real work
// that is in flight has reported back, with the clock keeping pace meanwhile.
TEST_F(RunLoopTest, WaitWithRealWorkLastsUntilTheWorkHasReported)
{
    std::vector<double> fired;
    double start = clock->now();
    loop().performAfterDelay(0.3, [&] { fired.push_back(clock->now() - start); });
    loop().performAfterDelay(0.12, [&] { fired.push_back(clock->now() - start); });
    EXPECT_TRUE(RealWork::advance(loop(), 1, 10));
    ASSERT_EQ(fired.size(), 2u);
    EXPECT_NEAR(fired[0], 0.12, 1e-9);
    EXPECT_NEAR(fired[1], 0.3, 1e-9);
    EXPECT_DOUBLE_EQ(clock->now(), start + 1);

    // Work that takes longer in real time than the wait in virtual time.
    std::atomic<bool> release { false };
    bool reported = false;
    // The work counts as in flight for as long as a copy of this token is held.
    auto token = RealWork::begin();
    std::thread worker([&, token]() mutable {
        while (!release)
            std::this_thread::yield();
        // The token travels with the closure, so the work ends when the report has run on the
        // loop, not when the worker has queued it. Otherwise the wait could end with reported
        // still false.
        loop().performOnMain([&, token = std::move(token)]() mutable {
            reported = true;
            token.reset();
        });
    });
    // The worker has its own copy. Were this one kept, the work would still be in flight after the
    // report and the wait would run into its limit.
    token.reset();
    // Released from inside the wait, so the report cannot arrive before the wait has begun. It may
    // come after the virtual 0.1 is over, hence the check for at least that time below.
    loop().performAfterDelay(0.05, [&] { release = true; });
    start = clock->now();
    EXPECT_TRUE(RealWork::advance(loop(), 0.1, 10));
    EXPECT_TRUE(reported);
    EXPECT_FALSE(RealWork::inFlight());
    EXPECT_GE(clock->now(), start + 0.1);
    worker.join();
}

TEST_F(RunLoopTest, WaitGivesUpAfterItsRealLimitAndAResetForgetsOldWork)
{
    auto stuck = RealWork::begin();
    EXPECT_TRUE(RealWork::inFlight());
    // The virtual 0.01 passes, but the token is still held, so the wait gives up after 0.2 real
    // seconds and returns false.
    EXPECT_FALSE(RealWork::advance(loop(), 0.01, 0.2));
    RunLoop::resetMain(clock);
    EXPECT_FALSE(RealWork::inFlight());
    // Work begun before the reset is given back only now. It must not be counted against what
    // begins afterwards, or fresh would not show as in flight.
    stuck.reset();
    auto fresh = RealWork::begin();
    EXPECT_TRUE(RealWork::inFlight());
    fresh.reset();
    EXPECT_FALSE(RealWork::inFlight());
}

#include <foundation/NotificationCenter.h>

TEST(NotificationCenterTest, MovedTokenKeepsObservingAndResetStops)
{
    int seen = 0;
    std::vector<ObserverToken> tokens;
    {
        auto token = NotificationCenter::defaultCenter().addObserver("MovedTokenTest", [&](Notification const&) { ++seen; });
        // The emptied token is destroyed at the end of the block, and that must not end the
        // observation, which now belongs to the one in the vector.
        tokens.push_back(std::move(token));
    }
    NotificationCenter::defaultCenter().post("MovedTokenTest");
    EXPECT_EQ(seen, 1);
    tokens.clear();
    NotificationCenter::defaultCenter().post("MovedTokenTest");
    EXPECT_EQ(seen, 1);
}
