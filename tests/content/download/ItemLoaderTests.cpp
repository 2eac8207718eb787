#include "DownloadFixture.h"

#include <download/ItemLoader.h>

using TestSupport::Reply;
using TestSupport::TestServer;

namespace {

struct LoaderRecorder : ItemLoaderDelegate {
    std::vector<std::string> events;
    std::vector<float> progress;
    std::vector<long> statuses;
    std::optional<Net::Error> error;
    bool finished { false };
    bool failed { false };
    std::function<void()> onProgress;

    void loaderDidFinishLoading(ItemLoader*) override
    {
        events.push_back("finish");
        finished = true;
    }
    void loader(ItemLoader*, float value) override
    {
        if (events.empty() || events.back() != "progress")
            events.push_back("progress");
        progress.push_back(value);
        if (onProgress)
            onProgress();
    }
    void loader(ItemLoader*, std::optional<Net::Error> const& failure) override
    {
        events.push_back("fail");
        failed = true;
        error = failure;
    }
    void loader(ItemLoader*, Net::Response const& response) override { statuses.push_back(response.statusCode); }
    bool done() const { return finished || failed; }
};

using ItemLoaderTest = DownloadTest;

TEST_F(ItemLoaderTest, FetchReplacesTheFileAtTheLocalPathAndCreatesItsFolders)
{
    std::string content = TestServer::generatedContent(300000);
    auto item = servedItem("image.jpg", content);
    item->setLocalPath(localPath("deep/er/image.jpg"));
    Foundation::FileSystem::createDirectories(localPath("deep/er"));
    Foundation::FileSystem::writeFileAtomically(item->localPath(), std::string_view("old"));

    LoaderRecorder delegate;
    auto loader = std::make_shared<ItemLoader>(item, &delegate);
    EXPECT_EQ(item->downloadState(), DownloadItem::New);
    loader->start();
    EXPECT_EQ(item->downloadState(), DownloadItem::Loading);
    ASSERT_TRUE(waitFor([&] { return delegate.done(); }));

    EXPECT_EQ(delegate.events, (std::vector<std::string> { "progress", "finish" }));
    EXPECT_EQ(delegate.statuses, std::vector<long> { 200 });
    ASSERT_FALSE(delegate.progress.empty());
    EXPECT_FLOAT_EQ(delegate.progress.back(), 1.0f);
    EXPECT_TRUE(std::is_sorted(delegate.progress.begin(), delegate.progress.end()));
    EXPECT_EQ(item->downloadState(), DownloadItem::Done);
    EXPECT_TRUE(read(item->localPath()) == content);
    EXPECT_EQ(ranges("image.jpg"), std::vector<std::string> { "none" });
    loader.reset();
    EXPECT_EQ(partialFileCount(), 0u);
}

TEST_F(ItemLoaderTest, AnswersAreJudgedByStatusRangeAndLength)
{
    std::string content = TestServer::generatedContent(1000);
    struct Case {
        char const* name;
        std::vector<Reply> replies;
        std::vector<std::string> expectedRanges;
        bool succeeds;
    };
    std::vector<Case> cases = {
        { "dropped transfer resumes", { Reply::droppingAt(400), Reply::plain() }, { "none", "bytes=400-" }, true },
        { "resume answered 200 starts again", { Reply::droppingAt(400), Reply::ignoringRange() }, { "none", "bytes=400-" }, true },
        { "range refused starts again", { Reply::droppingAt(400), Reply::withStatus(416), Reply::plain() }, { "none", "bytes=400-", "none" }, true },
        { "no declared length ends cleanly", { Reply::chunkedBody() }, { "none" }, true },
        { "two failures, data, two failures",
            { Reply::withStatus(500), Reply::withStatus(503), Reply::droppingAt(300), Reply::withStatus(500), Reply::plain() },
            { "none", "none", "none", "bytes=300-", "bytes=300-" }, true },
        { "three errors in a row fail", { Reply::withStatus(404) }, { "none", "none", "none" }, false },
        { "error page never lands in the file", { Reply::withStatus(500, "oops"), Reply::plain() }, { "none", "none" }, true },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        auto item = servedItem("f.mp3", content, c.replies);
        std::filesystem::remove(item->localPath());
        LoaderRecorder delegate;
        auto loader = std::make_shared<ItemLoader>(item, &delegate);
        loader->start();
        ASSERT_TRUE(waitFor([&] { return delegate.done(); }));
        EXPECT_EQ(ranges("f.mp3"), c.expectedRanges);
        EXPECT_EQ(delegate.finished, c.succeeds);
        if (c.succeeds) {
            EXPECT_EQ(item->downloadState(), DownloadItem::Done);
            EXPECT_TRUE(read(item->localPath()) == content);
        } else {
            EXPECT_EQ(item->downloadState(), DownloadItem::Failed);
            ASSERT_TRUE(delegate.error.has_value());
            EXPECT_EQ(delegate.error->code, Net::Error::BadServerResponse);
            EXPECT_FALSE(Foundation::FileSystem::exists(item->localPath()));
            // A failed item keeps no partial file.
            EXPECT_EQ(partialFileCount(), 0u);
        }
    }
}

TEST_F(ItemLoaderTest, ADoneItemReportsFinishedWithoutARequest)
{
    auto item = servedItem("done.jpg", "x");
    item->setDownloadState(DownloadItem::Done);
    LoaderRecorder delegate;
    auto loader = std::make_shared<ItemLoader>(item, &delegate);
    loader->start();
    EXPECT_TRUE(delegate.finished);
    loader->pause();
    loader->cancel();
    EXPECT_EQ(item->downloadState(), DownloadItem::Done);
    Foundation::RunLoop::main().runOnce(0.05);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(ItemLoaderTest, AFileThatCannotBeMovedIntoPlaceFailsTheItem)
{
    // The local path's folder is a plain file, so neither the folder nor the file can be made.
    Foundation::FileSystem::createDirectories(localPath(""));
    Foundation::FileSystem::writeFileAtomically(localPath("blocker"), std::string_view("x"));
    auto item = servedItem("f.jpg", "content");
    item->setLocalPath(localPath("blocker/f.jpg"));
    LoaderRecorder delegate;
    auto loader = std::make_shared<ItemLoader>(item, &delegate);
    loader->start();
    ASSERT_TRUE(waitFor([&] { return delegate.done(); }));
    EXPECT_TRUE(delegate.failed);
    EXPECT_EQ(item->downloadState(), DownloadItem::Failed);
    ASSERT_TRUE(delegate.error.has_value());
    EXPECT_EQ(delegate.error->code, Net::Error::CannotWriteFile);
    EXPECT_EQ(partialFileCount(), 0u);
}

TEST_F(ItemLoaderTest, OnlyTheContentServersSchemeIsFetched)
{
    std::string folder = home + "/server";
    Foundation::FileSystem::createDirectories(folder + "/ipad_image");
    Foundation::FileSystem::writeFileAtomically(folder + "/ipad_image/a.jpg", std::string_view("local picture"));
    struct Case {
        std::string base;
        std::string url;
        bool fetched;
    };
    std::vector<Case> cases = {
        { server.url("/zelvo"), "file://" + folder + "/ipad_image/a.jpg", false },
        { server.url("/zelvo"), "ftp://127.0.0.1/a.jpg", false },
        { server.url("/zelvo"), "https://127.0.0.1:1/a.jpg", false },
        { "file://" + folder, "file://" + folder + "/ipad_image/a.jpg", true },
        { "file://" + folder, server.url("/zelvo/a.jpg"), false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.base + " " + c.url);
        Foundation::Settings::setOverride("ContentServerBaseURL", Foundation::Value(c.base));
        auto item = DownloadItem::ItemWithLocalPath(localPath("a.jpg"), c.url);
        std::filesystem::remove(item->localPath());
        LoaderRecorder delegate;
        auto loader = std::make_shared<ItemLoader>(item, &delegate);
        loader->start();
        ASSERT_TRUE(waitFor([&] { return delegate.done(); }));
        EXPECT_EQ(delegate.finished, c.fetched);
        if (c.fetched) {
            EXPECT_EQ(read(item->localPath()), "local picture");
        } else {
            ASSERT_TRUE(delegate.error.has_value());
            EXPECT_EQ(delegate.error->code, Net::Error::UnsupportedURL);
        }
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(ItemLoaderTest, PauseKeepsTheBytesAndResumeAsksForTheRest)
{
    std::string content = TestServer::generatedContent(2 * 1024 * 1024);
    auto item = servedItem("video.mp4", content);
    LoaderRecorder delegate;
    auto loader = std::make_shared<ItemLoader>(item, &delegate);
    delegate.onProgress = [&] {
        loader->pause();
        delegate.onProgress = nullptr;
    };
    loader->start();
    ASSERT_TRUE(waitFor([&] { return !delegate.progress.empty(); }));
    EXPECT_EQ(item->downloadState(), DownloadItem::Paused);
    uint64_t held = loader->heldBytes();
    ASSERT_GT(held, 0u);
    ASSERT_LT(held, content.size());
    EXPECT_NEAR(loader->currentProgress(), double(held) / double(content.size()), 1e-9);
    loader->resume();
    EXPECT_EQ(item->downloadState(), DownloadItem::Loading);
    ASSERT_TRUE(waitFor([&] { return delegate.done(); }));
    EXPECT_TRUE(delegate.finished);
    EXPECT_EQ(ranges("video.mp4"), (std::vector<std::string> { "none", "bytes=" + std::to_string(held) + "-" }));
    EXPECT_TRUE(read(item->localPath()) == content);
}

}
