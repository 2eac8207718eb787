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
