/*
 * Runs HXItemLoader against a server that breaks off, refuses or alters its answers, and checks
 * the reports, the requests and the files left behind. Data is gathered in a temporary file and
 * reaches the target path only on success, so a failed transfer leaves the old file as it was. The
 * scripted replies are used up one per request, and the last one repeats. The final constructor
 * argument decides whether loading begins at once or waits for start().
 */
#include "LoaderFixture.h"

using TestSupport::Reply;
using TestSupport::TestServer;

namespace {

TEST_F(LoaderTest, DownloadReplacesTheFileAndCreatesItsFolders)
{
    std::string content = TestServer::generatedContent(500000);
    server.serveFile("/item.bin", content);
    auto path = localPath("deep/er/item.bin");
    Foundation::FileSystem::createDirectories(Foundation::Paths::deletingLastComponent(path));
    Foundation::FileSystem::writeFileAtomically(path, std::string_view("old"));

    RecordingDelegate delegate;
    HXItemLoader loader("item", path, server.url("/item.bin"), &delegate, false);
    // Creating the loader with false must neither load nor touch the existing file.
    EXPECT_EQ(read(path), "old");
    loader.start();
    ASSERT_TRUE(waitFor([&] { return delegate.done(); }));

    EXPECT_EQ(delegate.events, (std::vector<std::string> { "response", "progress", "finish" }));
    EXPECT_EQ(delegate.statuses, std::vector<long> { 200 });
    EXPECT_FLOAT_EQ(delegate.progress.back(), 1.0f);
    // Compared inside EXPECT_TRUE so that a mismatch does not print half a megabyte.
    EXPECT_TRUE(read(path) == content);
    EXPECT_EQ(ranges("/item.bin"), std::vector<std::string> { "none" });
    EXPECT_EQ(temporaryFileCount(), 0u);
    // A finished loader keeps its connection, so starting it again opens nothing.
    loader.start();
    Foundation::RunLoop::main().runOnce(0.05);
    EXPECT_EQ(server.requests("/item.bin").size(), 1u);
}

TEST_F(LoaderTest, BrokenTransfersResumeByRangeAndEndByteIdentical)
{
    std::string content = TestServer::generatedContent(1000);
    struct Case {
        char const* name;
        std::vector<Reply> replies;
        std::vector<std::string> expectedRanges;
    };
    // The offsets of droppingAt count from the start of the file, so a break at 400 leads to
    // "bytes=400-". When the server ignores the range, its full body must replace the 400 bytes
    // held; appending it would give 1,400. A refused range (416), or a partial answer that does
    // not say where it starts, makes the loader begin again with "bytes=0-".
    std::vector<Case> cases = {
        { "dropped twice", { Reply::droppingAt(400), Reply::droppingAt(700), Reply::plain() }, { "none", "bytes=400-", "bytes=700-" } },
        { "range ignored", { Reply::droppingAt(400), Reply::ignoringRange() }, { "none", "bytes=400-" } },
        { "range refused", { Reply::droppingAt(400), Reply::withStatus(416), Reply::plain() }, { "none", "bytes=400-", "bytes=0-" } },
        { "no length, whole", { Reply::chunkedBody() }, { "none" } },
        // This server answers a range with 206 and the whole body, without Content-Range.
        { "no length", { Reply::droppingAt(400, true), Reply::chunkedBody() }, { "none", "bytes=400-", "bytes=0-" } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one path, so earlier requests would otherwise show up in the ranges
        // compared below.
        server.clearRequests();
        server.serveFile("/f", content, c.replies);
        auto path = localPath("f.bin");
        RecordingDelegate delegate;
        auto loader = HXItemLoader::loaderWithName("", path, server.url("/f"), false);
        loader->setDelegate(&delegate);
        loader->start();
        ASSERT_TRUE(waitFor([&] { return delegate.done(); }));
        EXPECT_TRUE(delegate.finished);
        EXPECT_TRUE(read(path) == content);
        EXPECT_EQ(ranges("/f"), c.expectedRanges);
        EXPECT_FLOAT_EQ(delegate.progress.back(), 1.0f);
    }
}

// Progress is a share of the whole file, not of the current answer: 300 of the 600 bytes declared
// after the resume would alone give 0.5 instead of 0.7. It must also never step back when a
// connection breaks.
TEST_F(LoaderTest, ProgressCountsTheBytesAlreadyHeld)
{
    server.serveFile("/f", TestServer::generatedContent(1000), { Reply::droppingAt(400), Reply::droppingAt(700), Reply::plain() });
    RecordingDelegate delegate;
    HXItemLoader loader("", localPath("f"), server.url("/f"), &delegate, false);
    loader.start();
    ASSERT_TRUE(waitFor([&] { return delegate.done(); }));
    // After the break at 400, the resumed answer declares 600; 300 of them make 700 of 1,000.
    EXPECT_NE(std::find_if(delegate.progress.begin(), delegate.progress.end(), [](float p) { return std::abs(p - 0.7f) < 1e-6; }),
        delegate.progress.end());
    EXPECT_TRUE(std::is_sorted(delegate.progress.begin(), delegate.progress.end()));
}

TEST_F(LoaderTest, FailuresKeepTheOldFileAndLeaveNoTemporaryFile)
{
    struct Case {
        char const* name;
        std::vector<Reply> replies;
        size_t attempts;
        bool hasError;
    };
    // An error status on the first answer ends the transfer after one request, while a 503 on a
    // resume only uses up one attempt. In the last case each stream brings 400 bytes, so five
    // reach the 2,000 allowed and the sixth request is the last.
    std::vector<Case> cases = {
        { "not found", { Reply::withStatus(404, "missing") }, 1, true },
        { "server error", { Reply::withStatus(500) }, 1, true },
        // A chunk restores the allowance; two empty resumes in a row use it up.
        { "three failed attempts", { Reply::droppingAt(100) }, 3, true },
        { "error after resume", { Reply::droppingAt(100), Reply::withStatus(503) , Reply::withStatus(503) }, 3, true },
        // Every stream breaks and every resume starts the file again: chunks keep coming, yet the
        // transfer's budget runs out, of retries here and of bytes (twice the file) below.
        { "endless restarts", { Reply::droppingAtIgnoringRange(100) }, size_t(Net::ResumeBudget::MaximumRetries) + 1, true },
        { "restarts past the bytes allowed", { Reply::droppingAtIgnoringRange(400) }, 6, true },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        server.serveFile("/f", TestServer::generatedContent(1000), c.replies);
        auto path = localPath("kept.bin");
        Foundation::FileSystem::createDirectories(Foundation::Paths::deletingLastComponent(path));
        Foundation::FileSystem::writeFileAtomically(path, std::string_view("old content"));
        RecordingDelegate delegate;
        {
            HXItemLoader loader("", path, server.url("/f"), &delegate, false);
            loader.start();
            ASSERT_TRUE(waitFor([&] { return delegate.done(); }));
            EXPECT_TRUE(delegate.failed);
            EXPECT_FALSE(delegate.finished);
            EXPECT_EQ(delegate.error.has_value(), c.hasError);
            EXPECT_EQ(server.requests("/f").size(), c.attempts);
            EXPECT_LE(loader.budget().received(), 2000u);
            // Checked while the loader still exists, so it is the failure that removes the
            // temporary file and not the destructor. The old content is read after the block, when
            // the destructor has run too.
            EXPECT_EQ(temporaryFileCount(), 0u);
        }
        EXPECT_EQ(read(path), "old content");
    }
}

TEST_F(LoaderTest, AFailureBeforeAnyChunkFailsAtOnce)
{
    int closedPort = 0;
    {
        // A server that has just gone leaves a port number on which nothing listens, so the
        // connection is refused.
        TestServer gone;
        closedPort = gone.port();
    }
    RecordingDelegate delegate;
    HXItemLoader loader("", localPath("x"), "http://127.0.0.1:" + std::to_string(closedPort) + "/x", &delegate, true);
    ASSERT_TRUE(waitFor([&] { return delegate.done(); }));
    ASSERT_TRUE(delegate.error);
    EXPECT_EQ(delegate.error->code, Net::Error::CannotConnect);
    EXPECT_EQ(delegate.events, std::vector<std::string> { "fail" });
}

TEST_F(LoaderTest, CancelStopsReportsAndDestructionRemovesTheTemporaryFile)
{
    // The file is large enough that much of it is still to come when the first progress report
    // cancels the loader from inside its own callback.
    server.serveGeneratedFile("/big", 8 * 1024 * 1024);
    RecordingDelegate delegate;
    auto loader = HXItemLoader::loaderWithName("", localPath("big"), server.url("/big"), false);
    loader->setDelegate(&delegate);
    delegate.onProgress = [](HXFileLoader* self) { self->cancel(); };
    loader->start();
    ASSERT_TRUE(waitFor([&] { return !delegate.progress.empty(); }));
    server.serveFile("/small", "x");
    RecordingDelegate other;
    // A second transfer on the same run loop gives late reports of the cancelled one time to
    // arrive; without it, their absence would prove little.
    HXItemLoader second("", localPath("small"), server.url("/small"), &other, true);
    ASSERT_TRUE(waitFor([&] { return other.done(); }));
    EXPECT_EQ(delegate.progress.size(), 1u);
    EXPECT_FALSE(delegate.done());
    EXPECT_FALSE(loader->hasConnection());
    EXPECT_FALSE(Foundation::FileSystem::exists(localPath("big")));
    // The one file left belongs to the cancelled loader, which keeps it until it is started again
    // or destroyed.
    EXPECT_EQ(temporaryFileCount(), 1u);

    // Started again, it fetches the whole file afresh over what the cancelled attempt left.
    delegate.onProgress = nullptr;
    // The cancelling callback had to be cleared first, or this run would stop at its first chunk
    // too. Waiting on done() works because the cancel reported neither an end nor a failure.
    loader->start();
    ASSERT_TRUE(waitFor([&] { return delegate.done(); }));
    EXPECT_TRUE(delegate.finished);
    EXPECT_EQ(Foundation::FileSystem::fileSize(localPath("big")), 8u * 1024 * 1024);
    EXPECT_TRUE(read(localPath("big")) == TestServer::generatedContent(8 * 1024 * 1024));
    loader.reset();
    EXPECT_EQ(temporaryFileCount(), 0u);
}

TEST_F(LoaderTest, ProtocolsOtherThanHttpAreRefused)
{
    // The refusal comes through the delegate like any other failure, so callers need no separate
    // check of the address.
    RecordingDelegate delegate;
    HXItemLoader loader("", localPath("x"), "file:///etc/hostname", &delegate, true);
    ASSERT_TRUE(waitFor([&] { return delegate.done(); }));
    ASSERT_TRUE(delegate.error);
    EXPECT_EQ(delegate.error->code, Net::Error::UnsupportedURL);
}

}
