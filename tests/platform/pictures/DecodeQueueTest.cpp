// The decode workers take the most urgent work first and drop work nobody wants: taken from the
// queue before it starts, told to stop while it runs; a decode told to stop stops as it goes,
// whatever the kind of picture, and a view's decode that stopped leaves nothing behind.
#include "PictureTestSupport.h"

#include <support/HeldDecodeWorkers.h>

#include <pictures/DecodeQueue.h>
#include <pictures/KeptDecodes.h>
#include <pictures/PictureDecoder.h>

#include <foundation/Digest.h>
#include <foundation/FileSystem.h>
#include <foundation/Paths.h>

#include <cerrno>
#include <condition_variable>
#include <filesystem>
#include <thread>
#include <future>
#include <latch>
#include <mutex>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

using Pictures::DecodeQueue;
using Pictures::KeptDecodes;
using Pictures::PictureDecoder;
using Urgency = Pictures::DecodeQueue::Urgency;

namespace {

using HeldWorkers = TestSupport::HeldDecodeWorkers;

TEST(DecodeQueueTest, TheMostUrgentWorkRunsFirstAndWorkNobodyWantsIsDropped)
{
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> ran;
    auto work = [&](std::string name) {
        return [&, name](std::atomic<bool> const&) {
            std::lock_guard lock(mutex);
            ran.push_back(name);
            changed.notify_all();
        };
    };
    // What a dropped job holds goes with it: its token expires without the job running.
    auto token = std::make_shared<int>(0);
    std::weak_ptr<int> held = token;
    HeldWorkers workers;
    DecodeQueue::add(Urgency::Kept, work("kept"));
    auto ahead = DecodeQueue::add(Urgency::Ahead, work("ahead"));
    auto dropped = DecodeQueue::add(Urgency::Shown, [token = std::move(token)](std::atomic<bool> const&) { ADD_FAILURE() << "dropped work ran"; });
    auto later = DecodeQueue::add(Urgency::Ahead, work("promoted"));
    DecodeQueue::add(Urgency::Shown, work("shown"));
    EXPECT_EQ(DecodeQueue::waitingCount(), 5u);
    DecodeQueue::cancel(dropped);
    EXPECT_TRUE(held.expired());
    DecodeQueue::promote(later, Urgency::Shown);
    // Never to a less urgent place.
    DecodeQueue::promote(ahead, Urgency::Kept);
    EXPECT_EQ(DecodeQueue::waitingCount(Urgency::Shown), 2u);
    EXPECT_EQ(DecodeQueue::waitingCount(), 4u);

    // One worker let go takes the jobs one after another, the most urgent first.
    workers.releaseOne();
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return ran.size() == 4; });
    }
    EXPECT_EQ(ran, (std::vector<std::string> { "shown", "promoted", "ahead", "kept" }));
}

// A worker runs below the priority of the thread that started it, so that where the two share a
// core the window's thread is not held.
TEST(DecodeQueueTest, AWorkerGivesWayToTheThreadThatQueuedIt)
{
    errno = 0;
    int ours = ::getpriority(PRIO_PROCESS, ::gettid());
    ASSERT_EQ(errno, 0);
    std::promise<int> seen;
    DecodeQueue::add(Urgency::Shown, [&](std::atomic<bool> const&) { seen.set_value(::getpriority(PRIO_PROCESS, ::gettid())); });
    int theirs = seen.get_future().get();
    EXPECT_EQ(theirs, std::min(ours + 5, 19));
    EXPECT_EQ(::getpriority(PRIO_PROCESS, ::gettid()), ours);
}

// Pictures made ahead or kept never take the last worker: the picture a view asks for next runs at
// once beside them, not after one of them ends.
TEST(DecodeQueueTest, WorkNoViewWaitsForLeavesAWorkerFree)
{
    int const workers = DecodeQueue::workerCount();
    std::promise<void> gate;
    auto held = gate.get_future().share();
    std::atomic<int> started { 0 };
    std::latch busy(workers - 1);
    for (int i = 0; i < workers + 2; ++i) {
        DecodeQueue::add(i % 2 ? Urgency::Kept : Urgency::Ahead, [&, held](std::atomic<bool> const&) {
            ++started;
            busy.count_down();
            held.wait();
        });
    }
    busy.wait();
    std::promise<void> shown;
    DecodeQueue::add(Urgency::Shown, [&](std::atomic<bool> const&) { shown.set_value(); });
    shown.get_future().wait();
    EXPECT_EQ(started.load(), workers - 1);
    EXPECT_EQ(DecodeQueue::waitingCount(), size_t(3));
    gate.set_value();
    DecodeQueue::waitUntilIdle();
    EXPECT_EQ(started.load(), workers + 2);
}

TEST(DecodeQueueTest, RunningWorkIsToldToStop)
{
    std::promise<void> started, told;
    std::promise<bool> saw;
    auto job = DecodeQueue::add(Urgency::Shown, [&](std::atomic<bool> const& cancelled) {
        started.set_value();
        told.get_future().wait();
        saw.set_value(cancelled.load());
    });
    started.get_future().wait();
    DecodeQueue::cancel(job);
    told.set_value();
    EXPECT_TRUE(saw.get_future().get());
    DecodeQueue::waitUntilIdle();
}

PictureDecoder::Options box(int width, int height)
{
    PictureDecoder::Options options;
    options.maxPixelWidth = width;
    options.maxPixelHeight = height;
    return options;
}

// Every way a picture becomes pixels asks as it goes whether to stop, and stops at once when told.
TEST(DecodeQueueTest, ADecodeToldToStopStopsWhateverItsKind)
{
    auto grain = [](int x, int y, int c) { return uint8_t((x * 7 + y * 13 + c * 29) % 251); };
    PictureTest::JpegKind progressive;
    progressive.progressive = true;
    struct Case {
        char const* what;
        Foundation::Data bytes;
        PictureDecoder::Options options;
    };
    std::vector<Case> cases {
        { "baseline JPEG, scaled", PictureTest::jpeg({}, 640, 480, grain), box(200, 200) },
        { "progressive JPEG at its own size", PictureTest::jpeg(progressive, 640, 480, grain), {} },
        { "PNG at its own size", PictureTest::rgbPng(640, 480, grain), {} },
        { "PNG made small", PictureTest::rgbPng(640, 480, grain), box(200, 200) },
    };
    for (auto& c : cases) {
        int asked = 0;
        c.options.cancelled = [&] { return ++asked, false; };
        EXPECT_TRUE(PictureDecoder::decode(c.bytes, c.options)) << c.what;
        EXPECT_GT(asked, 2) << c.what;
        asked = 0;
        c.options.cancelled = [&] { return ++asked, true; };
        auto stopped = PictureDecoder::decode(c.bytes, c.options);
        EXPECT_FALSE(stopped) << c.what;
        EXPECT_EQ(stopped.error, PictureDecoder::Error::Cancelled) << c.what;
        // Once as it went, once more to tell why it ended.
        EXPECT_LE(asked, 2) << c.what;
    }
}

// A view's decode of a picture stored larger than any view that stops keeps nothing, in memory or
// on disk: the next view of it decodes it.
TEST(DecodeQueueTest, AViewsDecodeThatStoppedLeavesNothingKept)
{
    auto folder = Foundation::Paths::join(std::filesystem::temp_directory_path().string(), "zelvo-decode-queue-" + Foundation::Digest::uuidString());
    ASSERT_TRUE(Foundation::FileSystem::createDirectories(folder));
    auto path = Foundation::Paths::join(folder, "large.png");
    ASSERT_TRUE(Foundation::FileSystem::writeFileAtomically(path, PictureTest::rgbPng(3000, 2000, PictureTest::flat(0, 200, 0))));
    std::atomic<bool> cancelled { true };
    EXPECT_FALSE(KeptDecodes::toShow(path, 180, 180, &cancelled));
    EXPECT_FALSE(Foundation::FileSystem::isFile(Foundation::Paths::join(folder, ".large.png.kept.jpg")));
    cancelled = false;
    auto shown = KeptDecodes::toShow(path, 180, 180, &cancelled);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->width(), 180);
    KeptDecodes::waitForKeptPictures();
    EXPECT_TRUE(Foundation::FileSystem::isFile(Foundation::Paths::join(folder, ".large.png.kept.jpg")));
    KeptDecodes::forgetShownPictures();
    Foundation::FileSystem::remove(folder);
}

}

namespace {

// The decode one view makes of a large picture is shared with the other views of it: a view asking
// while it runs gets it, one that moves on while it runs leaves (with nothing, unless its own decode
// is the one another view waits for, which then goes on), and the picture is kept whichever came
// first.
TEST(DecodeQueueTest, APictureBeingKeptIsSharedWithItsViewsAndLeftByThoseThatMoveOn)
{
    auto folder = Foundation::Paths::join(std::filesystem::temp_directory_path().string(), "zelvo-decode-queue-" + Foundation::Digest::uuidString());
    ASSERT_TRUE(Foundation::FileSystem::createDirectories(folder));
    auto grain = [](int x, int y, int c) { return uint8_t((x * 7 + y * 13 + c * 29) % 251); };
    // A few rounds, as which of the view and the kept decode comes first varies.
    for (int round = 0; round < 4; ++round) {
        auto name = "large" + std::to_string(round) + ".png";
        auto path = Foundation::Paths::join(folder, name);
        ASSERT_TRUE(Foundation::FileSystem::writeFileAtomically(path, PictureTest::rgbPng(3000, 2000, grain)));
        std::atomic<bool> gone { true }, wanted { false };
        Pictures::PixelsRef other;
        std::thread otherView([&] { other = KeptDecodes::toShow(path, 300, 300, &wanted); });
        // A view that moved on while the picture is decoded leaves, whether it came before the other
        // view's decode started or while it runs.
        KeptDecodes::toShow(path, 180, 180, &gone);
        auto shown = KeptDecodes::toShow(path, 180, 180, &wanted);
        otherView.join();
        ASSERT_TRUE(other) << round;
        EXPECT_EQ(other->width(), 300);
        ASSERT_TRUE(shown) << round;
        EXPECT_EQ(shown->width(), 180);
        EXPECT_EQ(shown->height(), 120);
        KeptDecodes::waitForKeptPictures();
        EXPECT_TRUE(Foundation::FileSystem::isFile(Foundation::Paths::join(folder, "." + name + ".kept.jpg"))) << round;
        // A picture already made is there at once, even for a view on its way out.
        EXPECT_TRUE(KeptDecodes::toShow(path, 180, 180, &gone)) << round;
        // Read back from what was kept on disk, the same picture.
        KeptDecodes::forgetShownPictures();
        auto again = KeptDecodes::toShow(path, 180, 180, &wanted);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->width(), 180);
        auto a = shown->at(90, 60), b = again->at(90, 60);
        for (int c = 0; c < 32; c += 8)
            EXPECT_NEAR(int((a >> c) & 0xff), int((b >> c) & 0xff), 12) << round;
    }
    KeptDecodes::forgetShownPictures();
    Foundation::FileSystem::remove(folder);
}

}
