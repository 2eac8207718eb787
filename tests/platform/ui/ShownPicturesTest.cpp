// A view's picture from a file is decoded on the decode workers, never on the window's thread: a
// view that moves on drops its decode, so the one it shows is never queued behind the ones it
// skipped; views of the same picture share one decode, a picture shown before comes at once, and
// a picture decoded ahead (queued once the window's thread is done with what asked for it) becomes
// the view's decode when it asks.
#include "UITestSupport.h"

#include <support/HeldDecodeWorkers.h>
#include <ui/ImageView.h>
#include <ui/Painter.h>
#include <pictures/DecodeQueue.h>

#include <foundation/Digest.h>
#include <foundation/FileSystem.h>
#include <foundation/Paths.h>

#include <filesystem>
#include <vector>

using Pictures::DecodeQueue;
using Urgency = Pictures::DecodeQueue::Urgency;

namespace {

class ShownPicturesTest : public UITest {
protected:
    void SetUp() override
    {
        UITest::SetUp();
        folder = Foundation::Paths::join(std::filesystem::temp_directory_path().string(), "zelvo-shown-" + Foundation::Digest::uuidString());
        ASSERT_TRUE(Foundation::FileSystem::createDirectories(folder));
    }
    void TearDown() override
    {
        DecodeQueue::waitUntilIdle();
        UI::Image::clearCache();
        Foundation::FileSystem::remove(folder);
        UITest::TearDown();
    }
    // A picture of one colour, `shade` of red out of 255.
    std::string picture(std::string const& name, int shade)
    {
        auto image = UI::Painter::renderImage({ 120, 80 }, 1, [&](UI::Painter& p) { p.fillRect({ 0, 0, 120, 80 }, UI::Color::rgb255(shade, 0, 0)); });
        auto path = Foundation::Paths::join(folder, name);
        EXPECT_TRUE(Foundation::FileSystem::writeFileAtomically(path, image->encoded("png")));
        return path;
    }
    static bool shows(UI::ImageView const& view) { return view.image() != nullptr; }
    std::string folder;
};

TEST_F(ShownPicturesTest, AViewThatMovesOnDropsItsDecodeSoTheOneShownWaitsBehindNone)
{
    std::vector<std::string> files;
    for (int i = 0; i < 8; ++i)
        files.push_back(picture("pose" + std::to_string(i) + ".png", 30 * i + 20));
    auto view = std::make_shared<UI::ImageView>(UI::Rect { 0, 0, 60, 40 });
    {
        TestSupport::HeldDecodeWorkers workers;
        for (auto const& file : files) {
            view->setImageFromFile(file, { 60, 40 });
            // Nothing is decoded on this thread.
            EXPECT_FALSE(shows(*view));
        }
        EXPECT_EQ(DecodeQueue::waitingCount(), 1u);
    }
    ASSERT_TRUE(Foundation::RunLoop::main().runUntil([&] { return shows(*view); }));
    EXPECT_NEAR(view->image()->pixel(60, 40).red * 255, 230, 1);

    // A view gone takes its decode with it.
    {
        TestSupport::HeldDecodeWorkers workers;
        auto gone = std::make_shared<UI::ImageView>(UI::Rect { 0, 0, 60, 40 });
        gone->setImageFromFile(picture("gone.png", 99), { 60, 40 });
        EXPECT_EQ(DecodeQueue::waitingCount(), 1u);
        gone.reset();
        EXPECT_EQ(DecodeQueue::waitingCount(), 0u);
    }
}

TEST_F(ShownPicturesTest, ViewsOfOnePictureShareItsDecodeAndAPictureShownBeforeComesAtOnce)
{
    auto file = picture("tile.png", 200);
    auto first = std::make_shared<UI::ImageView>(), second = std::make_shared<UI::ImageView>();
    {
        TestSupport::HeldDecodeWorkers workers;
        first->setImageFromFile(file, { 60, 40 });
        second->setImageFromFile(file, { 60, 40 });
        EXPECT_EQ(DecodeQueue::waitingCount(), 1u);
        // One of them moving on leaves the decode to the other.
        first->setImage(nullptr);
        EXPECT_EQ(DecodeQueue::waitingCount(), 1u);
    }
    ASSERT_TRUE(Foundation::RunLoop::main().runUntil([&] { return shows(*second); }));
    EXPECT_FALSE(shows(*first));

    // A row that comes back into view: the picture is there at once, no decode asked.
    TestSupport::HeldDecodeWorkers workers;
    first->setImageFromFile(file, { 60, 40 });
    EXPECT_TRUE(shows(*first));
    EXPECT_EQ(DecodeQueue::waitingCount(), 0u);
    // Another size is another picture.
    first->setImageFromFile(file, { 30, 20 });
    EXPECT_FALSE(shows(*first));
    EXPECT_EQ(DecodeQueue::waitingCount(), 1u);
}

TEST_F(ShownPicturesTest, APictureDecodedAheadBecomesTheViewsDecodeAndGoesWhenNobodyWantsIt)
{
    auto next = picture("next.png", 120), skipped = picture("skipped.png", 60);
    auto view = std::make_shared<UI::ImageView>();
    {
        TestSupport::HeldDecodeWorkers workers;
        auto ahead = UI::ImageView::prepareImageFromFile(next, { 60, 40 });
        auto dropped = UI::ImageView::prepareImageFromFile(skipped, { 60, 40 });
        // Queued once the window's thread is done with what asked for them.
        EXPECT_EQ(DecodeQueue::waitingCount(), 0u);
        Foundation::RunLoop::main().drain();
        EXPECT_EQ(DecodeQueue::waitingCount(Urgency::Ahead), 2u);
        dropped.reset();
        EXPECT_EQ(DecodeQueue::waitingCount(Urgency::Ahead), 1u);
        // The view asking for the picture made ahead takes that decode, first in the queue.
        view->setImageFromFile(next, { 60, 40 });
        EXPECT_EQ(DecodeQueue::waitingCount(Urgency::Ahead), 0u);
        EXPECT_EQ(DecodeQueue::waitingCount(Urgency::Shown), 1u);
        // It stays the view's when the screen no longer wants it ahead.
        ahead.reset();
        EXPECT_EQ(DecodeQueue::waitingCount(), 1u);
    }
    ASSERT_TRUE(Foundation::RunLoop::main().runUntil([&] { return shows(*view); }));
    EXPECT_NEAR(view->image()->pixel(60, 40).red * 255, 120, 1);

    // A view that asks before the decode made ahead is queued takes it as its own, queued once.
    auto asked = picture("asked.png", 200);
    auto other = std::make_shared<UI::ImageView>();
    {
        TestSupport::HeldDecodeWorkers workers;
        auto token = UI::ImageView::prepareImageFromFile(asked, { 60, 40 });
        other->setImageFromFile(asked, { 60, 40 });
        Foundation::RunLoop::main().drain();
        EXPECT_EQ(DecodeQueue::waitingCount(Urgency::Shown), 1u);
        EXPECT_EQ(DecodeQueue::waitingCount(), 1u);
    }
    ASSERT_TRUE(Foundation::RunLoop::main().runUntil([&] { return shows(*other); }));
    EXPECT_NEAR(other->image()->pixel(60, 40).red * 255, 200, 1);

    // Made ahead with no view waiting, it is there when the view asks.
    auto later = picture("later.png", 180);
    auto token = UI::ImageView::prepareImageFromFile(later, { 60, 40 });
    Foundation::RunLoop::main().drain();
    DecodeQueue::waitUntilIdle();
    Foundation::RunLoop::main().drain();
    view->setImageFromFile(later, { 60, 40 });
    EXPECT_TRUE(shows(*view));
}

}
