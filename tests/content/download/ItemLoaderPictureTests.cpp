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


// A picture fetched ahead of any view (the whole content) and waited for by none is checked as
// strictly at an eighth of its size, and keeps nothing for views; one a view waits for keeps its
// decode.
TEST_F(ItemLoaderPictureTest, APictureFetchedAheadOfItsViewsIsCheckedAsStrictlyAndKeepsNothing)
{
    struct Ahead : KeptWhenTold {
        bool ahead { true };
        bool fetchesAheadOfViews() const override { return ahead; }
    };
    TestSupport::JpegKind baseline;
    auto jpeg = TestSupport::jpeg(baseline, 640, 480, [](int x, int y, int c) { return uint8_t((x * 7 + y * 3 + c * 50) % 256); });
    std::string const whole(jpeg.begin(), jpeg.end());
    std::string changed = whole;
    // Bytes of the scan changed on the way.
    for (size_t i = changed.size() / 2; i < changed.size() / 2 + 64; ++i)
        changed[i] = char(0xa7);
    // A JPEG in several scans is checked in the views' box, where its check costs the least.
    TestSupport::JpegKind progressive;
    progressive.progressive = true;
    auto scans = TestSupport::jpeg(progressive, 640, 480, [](int x, int y, int c) { return uint8_t((x * 5 + y * 9 + c * 30) % 256); });
    std::string const severalScans(scans.begin(), scans.end());
    struct Case {
        char const* what;
        std::string bytes;
        bool waited;
        bool taken;
        bool kept;
    };
    Case const cases[] = {
        { "whole", whole, false, true, false },
        { "whole, a view waiting", whole, true, true, true },
        { "cut short", whole.substr(0, whole.size() * 2 / 3), false, false, false },
        { "changed in its scan", changed, false, false, false },
        { "in several scans", severalScans, false, true, false },
        { "in several scans, cut short", severalScans.substr(0, severalScans.size() * 2 / 3), false, false, false },
    };
    int n = 0;
    for (auto const& c : cases) {
        for (bool ahead : { true, false }) {
            SCOPED_TRACE(std::string(c.what) + (ahead ? ", ahead" : ", for views"));
            std::string name = "ahead" + std::to_string(n++) + ".jpg";
            server.respond("/zelvo/" + name, 200, c.bytes, "image/jpeg");
            auto item = DownloadItem::ItemWithLocalPath(localPath(name), server.url("/zelvo/" + name));
            auto view = c.waited ? Pictures::KeptDecodes::awaitShown(item->localPath(), 320, 240) : nullptr;
            Ahead delegate;
            delegate.ahead = ahead;
            delegate.path = item->localPath();
            auto loader = std::make_shared<ItemLoader>(item, &delegate);
            loader->start();
            ASSERT_TRUE(waitFor([&] { return delegate.finished || delegate.failed; }));
            EXPECT_EQ(delegate.finished, c.taken);
            EXPECT_EQ(Foundation::FileSystem::exists(item->localPath()), c.taken);
            bool kept = c.kept || !ahead;
            if (c.taken) {
                EXPECT_EQ(delegate.kept, (std::vector<bool> { kept, kept }));
            }
            Pictures::KeptDecodes::forget(item->localPath());
        }
    }
}
