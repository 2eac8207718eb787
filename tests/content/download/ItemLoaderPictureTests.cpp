// A picture fetched is shown first from the decode its check made.
#include "DownloadFixture.h"

#include <download/ItemLoader.h>
#include <support/JpegWriter.h>

namespace {

// What a view asking for the picture as soon as it is told would find: the check's decode kept.
struct KeptWhenTold : ItemLoaderDelegate {
    std::string path;
    std::vector<bool> kept;
    bool checking { false };
    bool finished { false };
    bool failed { false };

    void loaderDidFinishLoading(ItemLoader*) override
    {
        finished = true;
        kept.push_back(Pictures::KeptDecodes::has(path));
    }
    void loaderIsChecking(ItemLoader*) override { checking = true; }
    // The file placed after its check is reported whole.
    void loader(ItemLoader*, float progress) override
    {
        if (checking && progress >= 1)
            kept.push_back(Pictures::KeptDecodes::has(path));
    }
    void loader(ItemLoader*, std::optional<Net::Error> const&) override { failed = true; }
};

class ItemLoaderPictureTest : public DownloadTest { };

}

// The decode a download's check made is kept for the picture's views before the file is said to be
// there, whole or done: a view that asks at once (the asana base's photo as its download ends, a
// pose) is made from it, where it had decoded the file again beside the check's keeping it.
TEST_F(ItemLoaderPictureTest, APicturesFirstViewIsMadeFromItsChecksDecode)
{
    TestSupport::JpegKind baseline;
    auto jpeg = TestSupport::jpeg(baseline, 200, 150, [](int x, int y, int c) { return uint8_t((x * 3 + y * 5 + c * 40) % 256); });
    server.respond("/zelvo/photo.jpg", 200, std::string(jpeg.begin(), jpeg.end()), "image/jpeg");
    auto item = DownloadItem::ItemWithLocalPath(localPath("photo.jpg"), server.url("/zelvo/photo.jpg"));
    KeptWhenTold delegate;
    delegate.path = item->localPath();
    auto loader = std::make_shared<ItemLoader>(item, &delegate);
    loader->start();
    ASSERT_TRUE(waitFor([&] { return delegate.finished || delegate.failed; }));
    ASSERT_TRUE(delegate.finished);
    EXPECT_EQ(delegate.kept, (std::vector<bool> { true, true }));
    Pictures::KeptDecodes::forget(item->localPath());
}

// The check decodes a photo for the view waiting for it, the asana base's tile: a JPEG in one scan
// is made at the scale of that view and kept for it in memory, where one no view waits for is made
// for the largest box and, stored four times larger, kept on disk too.
TEST_F(ItemLoaderPictureTest, APictureIsCheckedForTheViewWaitingForIt)
{
    TestSupport::JpegKind baseline;
    auto jpeg = TestSupport::jpeg(baseline, 3000, 2000, [](int, int, int c) { return uint8_t(c * 100); });
    std::string const bytes(jpeg.begin(), jpeg.end());
    for (bool waited : { true, false }) {
        SCOPED_TRACE(waited ? "a view waits" : "no view waits");
        std::string name = waited ? "waited.jpg" : "unwaited.jpg";
        server.respond("/zelvo/" + name, 200, bytes, "image/jpeg");
        auto item = DownloadItem::ItemWithLocalPath(localPath(name), server.url("/zelvo/" + name));
        auto view = waited ? Pictures::KeptDecodes::awaitShown(item->localPath(), 352, 528) : nullptr;
        KeptWhenTold delegate;
        delegate.path = item->localPath();
        auto loader = std::make_shared<ItemLoader>(item, &delegate);
        loader->start();
        ASSERT_TRUE(waitFor([&] { return delegate.finished || delegate.failed; }));
        ASSERT_TRUE(delegate.finished);
        EXPECT_EQ(delegate.kept, (std::vector<bool> { true, true }));
        Pictures::KeptDecodes::waitForKeptPictures();
        EXPECT_EQ(Foundation::FileSystem::exists(localPath("." + name + ".kept.jpg")), !waited);
        Pictures::KeptDecodes::forget(item->localPath());
    }
}

