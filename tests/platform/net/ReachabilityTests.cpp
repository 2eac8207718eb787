/*
 * Checks how one shared network monitor settles on a status and which addresses it then calls
 * reachable. Readings reach it from the desktop, by hand through setStatus, or from a setting read
 * when monitoring starts, and a change of status posts a notification that the fixture records.
 * The monitor, the settings and the notification center outlive a test, so the fixture puts the
 * monitor back to Wi-Fi and removes the override after each one. The loopback check at the end is
 * static and needs no fixture.
 */
#include <net/Reachability.h>

#include <foundation/NotificationCenter.h>
#include <foundation/RunLoop.h>
#include <foundation/Settings.h>

#include <gtest/gtest.h>

using Net::Reachability;

namespace {

class ReachabilityTest : public testing::Test {
protected:
    void SetUp() override
    {
        Foundation::RunLoop::resetMain();
        // Set before the observer is added, so this change is not recorded and a test starts with
        // an empty list.
        monitor().setStatus(Reachability::ReachableViaWiFi);
        m_observer = Foundation::NotificationCenter::defaultCenter().addObserver(Reachability::ChangedNotification,
            [this](Foundation::Notification const& notification) {
                // The status is read from the monitor while the notification is being delivered,
                // so the list also proves that the new value is in place before the post.
                posted.push_back(monitor().currentReachabilityStatus());
                EXPECT_EQ(notification.sender, &monitor());
            });
    }
    void TearDown() override
    {
        // The observer goes first, so that the return to Wi-Fi below is not recorded.
        m_observer = {};
        monitor().setStatus(Reachability::ReachableViaWiFi);
        // An override left behind would keep the next test's monitor from following the desktop.
        Foundation::Settings::removeOverride(Reachability::OverrideSetting);
    }
    static Reachability& monitor() { return Reachability::shared(); }

    std::vector<Reachability::Status> posted;

private:
    Foundation::ObserverToken m_observer;
};

TEST_F(ReachabilityTest, FollowsTheDesktopUntilAStatusIsSetByHand)
{
    // The desktop's monitor answers on its own thread; whatever it says here, it says something.
    monitor().startDesktopMonitor();
    EXPECT_TRUE(monitor().followsDesktop());
    ASSERT_TRUE(monitor().waitForDesktop());
    // Its first answer, also handed to the run loop before the wait ended, lands before the readings
    // below, which start from Wi-Fi whatever the machine's network is.
    Foundation::RunLoop::main().drain();
    monitor().desktopReading(true, false);
    // Drops what the first answer and the reading above posted, leaving only the changes made by
    // the cases.
    posted.clear();

    struct Case {
        bool available;
        bool metered;
        Reachability::Status status;
    };
    // Each case differs from the status before it, starting at Wi-Fi, so four readings give four
    // posts. The last one shows that metered counts for nothing without a network.
    for (auto [available, metered, status] : { Case { false, false, Reachability::NotReachable }, Case { true, true, Reachability::ReachableViaWWAN },
             Case { true, false, Reachability::ReachableViaWiFi }, Case { false, true, Reachability::NotReachable } }) {
        monitor().desktopReading(available, metered);
        EXPECT_EQ(monitor().currentReachabilityStatus(), status) << available << metered;
    }
    // A reading that changes nothing posts nothing.
    monitor().desktopReading(false, false);
    EXPECT_EQ(posted, (std::vector<Reachability::Status> { Reachability::NotReachable, Reachability::ReachableViaWWAN,
                          Reachability::ReachableViaWiFi, Reachability::NotReachable }));

    // With the desktop's "no network", servers on this machine are still reached.
    EXPECT_TRUE(monitor().canReach("http://127.0.0.1:8080/content"));
    EXPECT_FALSE(monitor().canReach("http://203.0.113.5/content"));

    // A status set by hand holds for the rest of the run, for every address but files.
    monitor().setStatus(Reachability::NotReachable);
    EXPECT_FALSE(monitor().followsDesktop());
    // Followed, this reading would give Wi-Fi.
    monitor().desktopReading(true, false);
    EXPECT_EQ(monitor().currentReachabilityStatus(), Reachability::NotReachable);
    EXPECT_FALSE(monitor().canReach("http://127.0.0.1:8080/content"));
    EXPECT_TRUE(monitor().canReach("file:///srv/zelvo-content"));
    monitor().setStatus(Reachability::ReachableViaWWAN);
    EXPECT_TRUE(monitor().canReach("http://203.0.113.5/content"));
}

TEST_F(ReachabilityTest, OverrideSettingReplacesTheDesktop)
{
    struct Case {
        char const* text;
        std::optional<Reachability::Status> status;
    };
    // Words are accepted whatever their case, as "Cellular" shows, and digits work too. Empty or
    // unknown text gives no status instead of a default.
    for (auto [text, status] : { Case { "none", Reachability::NotReachable }, Case { "Cellular", Reachability::ReachableViaWWAN },
             Case { "wifi", Reachability::ReachableViaWiFi }, Case { "0", Reachability::NotReachable }, Case { "1", Reachability::ReachableViaWWAN },
             Case { "", std::nullopt }, Case { "offline", std::nullopt } })
        EXPECT_EQ(Reachability::parseStatus(text), status) << text;

    Foundation::Settings::setOverride(Reachability::OverrideSetting, "none");
    monitor().startDesktopMonitor();
    EXPECT_FALSE(monitor().followsDesktop());
    EXPECT_EQ(monitor().currentReachabilityStatus(), Reachability::NotReachable);
    // One entry, since "none" replaces the Wi-Fi from SetUp; the run loop is not drained first, so
    // the post must arrive during startDesktopMonitor.
    EXPECT_EQ(posted, std::vector<Reachability::Status> { Reachability::NotReachable });
    EXPECT_FALSE(monitor().waitForDesktop(0));
}

TEST(ReachabilityAddresses, LoopbackHostsAreKnownByNameAndAddress)
{
    struct Case {
        char const* url;
        bool loopback;
    };
    for (auto [url, loopback] : { Case { "http://127.0.0.1:8080/zelvo", true }, Case { "https://127.1.2.3/", true },
             Case { "http://localhost/x", true }, Case { "http://LOCALHOST:80", true }, Case { "http://[::1]:9000/a", true },
             Case { "http://user@127.0.0.1/x", true }, Case { "http://127.0.0.1.example.com/", false },
             Case { "http://127.0.0.1@example.com/", false }, Case { "http://10.0.0.1/", false }, Case { "http://[::2]/", false },
             Case { "http://[::1/", false }, Case { "127.0.0.1", false }, Case { "file:///tmp/x", false }, Case { "", false } })
        EXPECT_EQ(Reachability::isLoopbackURL(url), loopback) << url;
}

}
