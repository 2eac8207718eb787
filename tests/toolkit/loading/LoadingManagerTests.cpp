/*
 * Runs an HXLoadingManager against a test server and checks what it posts, what lands on disk and
 * which loaders stay registered. The fixture observes the four loader notifications and appends
 * each one to a shared list in arrival order. A test registers loaders by name, starts them, and
 * turns the run loop through waitFor until a finish or fail entry for that name appears. The
 * assertions then read the list, so its order and the loader pointers in it matter as much as the
 * counts.
 */
#include "LoaderFixture.h"

#include <loading/HXLoadingManager.h>

#include <foundation/NotificationCenter.h>

#include <array>

using TestSupport::Reply;
using TestSupport::TestServer;

namespace {

// One notification flattened for later checks. The loader is kept as a raw pointer, so recording
// it does not extend the loader's life; compare it for identity and do not dereference it after
// the load has ended.
struct Posted {
    std::string name;
    std::string loaderName;
    Foundation::Dictionary userInfo;
    HXItemLoader const* loader;
};

class LoadingManagerTest : public LoaderTest {
protected:
    void SetUp() override
    {
        // The base fixture goes first because the tests use its server, paths and waiting helper.
        LoaderTest::SetUp();
        char const* names[] = { HXLoadingManagerDidReceiveResponseNotification, HXLoadingManagerDidReceiveDataNotification,
            HXLoadingManagerDidFinishNotification, HXLoadingManagerDidFailNotification };
        for (size_t i = 0; i < 4; ++i) {
            // Assigned in place: a token is never moved-constructed here.
            tokens[i] = Foundation::NotificationCenter::defaultCenter().addObserver(names[i], [this](Foundation::Notification const& note) {
                // The notification's object is expected to be a shared_ptr to the loader. If it
                // holds another type, the entry gets a null loader and the pointer comparisons in
                // the tests fail instead of crashing.
                auto const* loader = note.objectAs<std::shared_ptr<HXItemLoader>>();
                posted.push_back({ note.name, note.userInfo.get(HXLoadingManagerUserInfoNameKey).toString(), note.userInfo,
                    loader ? loader->get() : nullptr });
                // The hook runs after the entry is recorded, so a hook that removes the loader
                // still leaves its notification in the list.
                if (onPost)
                    onPost(note);
            });
        }
    }

    size_t count(char const* name, std::string const& loaderName) const
    {
        return size_t(std::count_if(posted.begin(), posted.end(), [&](Posted const& p) { return p.name == name && p.loaderName == loaderName; }));
    }
    // Either outcome counts as an end, so a wait for success returns on a failure too and the
    // assertions after it show which one came.
    bool ended(std::string const& loaderName) const
    {
        return count(HXLoadingManagerDidFinishNotification, loaderName) + count(HXLoadingManagerDidFailNotification, loaderName) > 0;
    }

    HXLoadingManager registry;
    std::array<Foundation::ObserverToken, 4> tokens;
    std::vector<Posted> posted;
    std::function<void(Foundation::Notification const&)> onPost;
};

TEST_F(LoadingManagerTest, NotificationsFollowTheLoaderAndItLeavesTheRegistry)
{
    EXPECT_EQ(std::string(HXLoadingManagerDidFinishNotification), "HXLoadingManagerDidFinishNotification");
    std::string content = TestServer::generatedContent(2000);
    server.serveFile("/thumb", content);
    // The last argument is false, so nothing is requested until start() is called; the tests that
    // pass true do not call it.
    auto loader = registry.addLoaderWithName("ArticleLoader_1_thumb", localPath("thumb.jpg"), server.url("/thumb"), false);
    // Kept for identity checks, since the shared reference is given up before the load ends.
    HXItemLoader const* raw = loader.get();
    EXPECT_EQ(registry.loaderWithName("ArticleLoader_1_thumb"), loader);
    EXPECT_EQ(loader->delegate(), &registry);
    loader->start();
    loader.reset(); // the registry holds the last reference
    ASSERT_TRUE(waitFor([&] { return ended("ArticleLoader_1_thumb"); }));

    // The shortest successful run is a response, one data report and a finish. More data reports
    // may come between, which is why the checks look at the front and the back.
    ASSERT_GE(posted.size(), 3u);
    EXPECT_EQ(posted.front().name, HXLoadingManagerDidReceiveResponseNotification);
    EXPECT_EQ(posted.front().userInfo.get(HXLoadingManagerUserInfoResponseKey)["statusCode"].toInt(), 200);
    EXPECT_EQ(posted.back().name, HXLoadingManagerDidFinishNotification);
    // A finish carries just the loader's name, with no progress, response or error beside it.
    EXPECT_EQ(posted.back().userInfo.size(), 1u);
    // The entry before the finish is the last data report, and it must stand at exactly 1.0.
    auto const& progress = posted[posted.size() - 2];
    EXPECT_EQ(progress.name, HXLoadingManagerDidReceiveDataNotification);
    EXPECT_DOUBLE_EQ(progress.userInfo.get(HXLoadingManagerUserInfoProgressKey).toDouble(), 1.0);
    for (auto const& p : posted) {
        EXPECT_EQ(p.loader, raw);
        EXPECT_EQ(p.loaderName, "ArticleLoader_1_thumb");
    }
    EXPECT_FALSE(registry.loaderWithName("ArticleLoader_1_thumb"));
    EXPECT_TRUE(read(localPath("thumb.jpg")) == content);
}

TEST_F(LoadingManagerTest, FailureCarriesTheErrorAndRemovesTheLoader)
{
    server.serveFile("/archive", "x", { Reply::withStatus(404) });
    registry.addLoaderWithName("a", localPath("archive.zip"), server.url("/archive"), true);
    ASSERT_TRUE(waitFor([&] { return ended("a"); }));
    EXPECT_EQ(count(HXLoadingManagerDidFailNotification, "a"), 1u);
    // A 404 is still a response, so it is reported first and the failure follows it.
    EXPECT_EQ(posted.front().name, HXLoadingManagerDidReceiveResponseNotification);
    auto const& failure = posted.back().userInfo;
    EXPECT_EQ(failure.get(HXLoadingManagerUserInfoErrorKey)["code"].toInt(), int(Net::Error::BadServerResponse));
    EXPECT_FALSE(registry.loaderWithName("a"));
}

TEST_F(LoadingManagerTest, ObserversMayDropTheLoaderWhileItReports)
{
    // The body is large enough that plenty is left to report after the first notification, so
    // silence afterwards means something.
    server.serveFile("/f", TestServer::generatedContent(100000));
    registry.addLoaderWithName("first", localPath("f"), server.url("/f"), false)->start();
    // The observer removes the loader on its first report; the loader is mid-callback then.
    onPost = [&](Foundation::Notification const&) { registry.removeLoaderWithName("first"); };
    ASSERT_TRUE(waitFor([&] { return !posted.empty(); }));
    onPost = nullptr;
    // The second load gives the run loop real work to wait for. Had the removed loader gone on
    // reporting, its entries would have had this time to arrive.
    server.serveFile("/g", "g");
    registry.addLoaderWithName("second", localPath("g"), server.url("/g"), true);
    ASSERT_TRUE(waitFor([&] { return ended("second"); }));
    EXPECT_EQ(count(HXLoadingManagerDidReceiveResponseNotification, "first"), 1u);
    EXPECT_FALSE(ended("first"));
}

TEST_F(LoadingManagerTest, ReplacedLoadersPostNothing)
{
    // The delay keeps the first load unanswered while it is being replaced under the same name.
    server.serveFile("/slow", "old one", { Reply::delayed(0.3) });
    server.serveFile("/fast", "new one");
    auto first = registry.addLoaderWithName("same", localPath("first"), server.url("/slow"), true);
    auto second = HXItemLoader::loaderWithName("same", localPath("second"), server.url("/fast"), false);
    registry.addLoader(second);
    EXPECT_EQ(registry.loaderWithName("same"), second);
    second->start();
    ASSERT_TRUE(waitFor([&] { return ended("same"); }));
    // The replaced loader still writes its file. Waiting for that file proves its load ran to the
    // end, so the missing notifications are not just late ones.
    ASSERT_TRUE(waitFor([&] { return Foundation::FileSystem::exists(localPath("first")); }));
    for (auto const& p : posted)
        EXPECT_EQ(p.loader, second.get());

    // Nameless loaders are not registered; unknown or empty names change nothing.
    registry.addLoader(HXItemLoader::loaderWithName("", localPath("x"), server.url("/fast"), false));
    EXPECT_FALSE(registry.loaderWithName(""));
    registry.removeLoaderWithName("");
    registry.removeLoaderWithName("unknown");
}

TEST_F(LoadingManagerTest, AutoModeLoadsOneAfterTheOther)
{
    server.serveFile("/a", "aaa");
    server.serveFile("/b", "bbb");
    for (std::string name : { "a", "b" }) {
        auto loader = registry.addLoaderWithName(name, localPath(name), server.url("/" + name), false);
        loader->setAutoLoading(true);
        loader->start(); // ignored in auto mode
    }
    registry.addLoaderWithName("manual", localPath("manual"), server.url("/a"), false);
    // One short turn gives a wrongly started load the chance to send its request before the list
    // is checked.
    Foundation::RunLoop::main().runOnce(0.05);
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(registry.autoModeState(), HXLoadingManager::AutoModeNeverStarted);

    registry.startAutoMode();
    ASSERT_TRUE(waitFor([&] { return ended("a") && ended("b"); }));
    // The mode stops by itself once the two auto loaders are done, although the manual loader is
    // still registered.
    EXPECT_EQ(registry.autoModeState(), HXLoadingManager::AutoModeStopped);
    EXPECT_EQ(read(localPath("a")), "aaa");
    EXPECT_EQ(read(localPath("b")), "bbb");
    auto requests = server.requests();
    // Two requests, in the order of registration, show that neither the manual loader nor the
    // earlier start() calls reached the server.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].path, "/a");
    EXPECT_EQ(requests[1].path, "/b");
    EXPECT_TRUE(registry.loaderWithName("manual"));
}

}
