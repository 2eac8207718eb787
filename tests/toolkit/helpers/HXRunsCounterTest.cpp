/*
 * Drives the run counter through simulated app activations, with a clock and a bundle version that
 * the tests control. An activation moves the clock on and then asks the counter to update; its
 * return value says whether the run was counted. Results are read back through the counter and
 * through the user defaults where it stores its state, which the base fixture renews for each
 * test.
 */
#include "HelpersFixture.h"

#include <foundation/Plist.h>
#include <helpers/HXRunsCounter.h>

using namespace Foundation;

class HXRunsCounterTest : public HelpersFixture {
protected:
    void SetUp() override
    {
        HelpersFixture::SetUp();
        HXRunsCounter::setBundleVersion("1.0");
        // The provider reads the member now at each call, so moving it moves the counter's clock.
        // It captures this, so the base TearDown has to reset the source before the test object
        // goes away.
        DateSource::setProvider([this] { return now; });
    }
    void TearDown() override
    {
        HXRunsCounter::setBundleVersion(std::nullopt);
        HelpersFixture::TearDown();
    }
    // The time passed is relative to the previous activation, not to the start of the test.
    bool activate(double after, bool force = false)
    {
        now = now.adding(after);
        return HXRunsCounter::updateVersionsAndNumberOfRunsForce(force);
    }
    Date now { 1.7e9 };
};

TEST_F(HXRunsCounterTest, FirstActivationCountsAndRecordsTheVersion)
{
    EXPECT_EQ(HXRunsCounter::numberOfRuns(), 0);
    EXPECT_FALSE(HXRunsCounter::lastUpdateDate());
    EXPECT_TRUE(activate(0));
    EXPECT_EQ(HXRunsCounter::numberOfRuns(), 1);
    EXPECT_EQ(HXRunsCounter::numberOfRunsLastVersion(), 1);
    EXPECT_EQ(defaults().string(HXRunsCounterVersionKey), "1.0");
    EXPECT_EQ(HXRunsCounter::lastUpdateDate(), now);
    // Written to disk at once.
    auto stored = Plist::readFile(defaults().path());
    ASSERT_TRUE(stored);
    EXPECT_EQ((*stored)[HXRunsCounterNumberOfRunsKey], Value(1));
    EXPECT_EQ((*stored)[HXRunsCounterLastRunDateKey], Value(now));
}

// An uncounted activation still stores its date, and so restarts the wait. The third one comes
// 2400 s after the last counted run but exactly 1800 s after the previous activation, and is
// refused.
TEST_F(HXRunsCounterTest, HalfHourGapMeasuredFromThePreviousActivation)
{
    ASSERT_TRUE(activate(0));
    EXPECT_FALSE(activate(600));
    EXPECT_EQ(defaults().date(HXRunsCounterLastRunDateKey), now);
    EXPECT_FALSE(activate(1800)); // exactly 1800 s does not count
    EXPECT_FALSE(activate(1799));
    EXPECT_TRUE(activate(1801));
    EXPECT_EQ(HXRunsCounter::numberOfRuns(), 2);
    // Forcing counts the run after just 10 s.
    EXPECT_TRUE(activate(10, true));
    EXPECT_EQ(HXRunsCounter::numberOfRuns(), 3);
    EXPECT_EQ(HXRunsCounter::numberOfRunsLastVersion(), 3);
}

TEST_F(HXRunsCounterTest, VersionCounts)
{
    struct Step {
        char const* version;
        int32_t expectedRunsOfVersion;
        char const* expectedStoredVersion;
    } steps[] = {
        { "1.0", 1, "1.0" },
        { "1.1", 1, "1.1" }, // newer: restarts
        { "1.1", 2, "1.1" },
        { "1.9", 1, "1.9" },
        { "1.10", 1, "1.10" }, // newer, number by number
        { "1.9", 2, "1.10" }, // going back changes nothing
        { "2.0", 1, "2.0" },
        { "2.0.1", 1, "2.0.1" },
        { "", 2, "2.0.1" },
    };
    int32_t total = 0;
    for (auto const& step : steps) {
        HXRunsCounter::setBundleVersion(step.version);
        // An hour passes between steps, so the half-hour rule never holds a run back and only the
        // version decides the per-version count.
        ASSERT_TRUE(activate(3600)) << step.version;
        ++total;
        EXPECT_EQ(HXRunsCounter::numberOfRunsLastVersion(), step.expectedRunsOfVersion) << step.version;
        EXPECT_EQ(defaults().string(HXRunsCounterVersionKey), step.expectedStoredVersion) << step.version;
        EXPECT_EQ(HXRunsCounter::numberOfRuns(), total);
    }
}

// With version "0" the run itself is counted, but neither version nor date is stored.
TEST_F(HXRunsCounterTest, BundleVersionZeroRecordsNothingAndVersionComparison)
{
    HXRunsCounter::setBundleVersion("0");
    EXPECT_TRUE(activate(0));
    EXPECT_FALSE(defaults().contains(HXRunsCounterVersionKey));
    EXPECT_FALSE(HXRunsCounter::lastUpdateDate());
    EXPECT_EQ(HXRunsCounter::numberOfRunsLastVersion(), 1);

    EXPECT_LT(HXRunsCounter::compareVersions("1.9", "1.10"), 0);
    // Missing parts count as zero, and text without numbers compares equal to an empty version.
    EXPECT_EQ(HXRunsCounter::compareVersions("2", "2.0.0"), 0);
    EXPECT_GT(HXRunsCounter::compareVersions("10", "9.99"), 0);
    EXPECT_EQ(HXRunsCounter::compareVersions("abc", ""), 0);
}

TEST_F(HXRunsCounterTest, BundleVersionFromInfoPlist)
{
    // Lifts the version fixed in SetUp, so that the one in Info.plist is read.
    HXRunsCounter::setBundleVersion(std::nullopt);
    auto bundle = home + "/bundle";
    FileSystem::createDirectories(bundle);
    Plist::writeFile(bundle + "/Info.plist", Dictionary { { "CFBundleVersion", "3.4" } });
    Paths::setBundle(bundle);
    EXPECT_EQ(HXRunsCounter::bundleVersion(), "3.4");
    Paths::setBundle({});
}
