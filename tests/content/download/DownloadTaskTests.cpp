/*
 * Runs single DownloadTask objects without the manager's queue, calling start, pause and cancelAll
 * directly and letting the run loop carry the transfers. Each test sets a recorder as delegate,
 * starts the task and then compares the recorder's events and progress with the item states, the
 * files on disk and the requests the server saw. The recorder keeps progress apart from events,
 * which hold just "finish" or "fail", so an empty event list means that the task ended silently or
 * has not ended. Pauses and cancels come from inside progress callbacks to catch a transfer
 * midway.
 */
#include "DownloadFixture.h"

using TestSupport::Reply;
using TestSupport::TestServer;

namespace {

using DownloadTaskTest = DownloadTest;

// With nothing to fetch, the delegate is told inside start(), before the run loop turns. Code that
// starts a task must be ready for that.
TEST_F(DownloadTaskTest, AnEmptyTaskFinishesAsSoonAsItStarts)
{
    auto recorder = std::make_shared<TaskRecorder>();
    auto task = DownloadTask::taskWithItems({}, DownloadTask::Urgent);
    EXPECT_TRUE(task->urgent());
    // Copying gives back the same task rather than a second one.
    EXPECT_EQ(task->copy(), task);
    task->setDelegate(recorder);
    task->start();
    EXPECT_EQ(recorder->events, std::vector<std::string> { "finish" });
    EXPECT_FALSE(task->inProgress());
}

TEST_F(DownloadTaskTest, ItemsAreFetchedInOrderAFileListedTwiceOnceAndProgressCountsItems)
{
    std::vector<std::string> contents = { TestServer::generatedContent(100000), "second", TestServer::generatedContent(50000) };
    auto a = servedItem("a.dat", contents[0]);
    auto b = servedItem("b.dat", contents[1]);
    auto c = servedItem("c.dat", contents[2]);
    // A second item object with the same paths as the first, so a single request for a.dat shows
    // that files are matched by path.
    auto again = DownloadItem::ItemWithLocalPath(a->localPath(), a->serverPath());
    auto task = DownloadTask::taskWithItems({ a, b, again, c }, DownloadTask::BackgroundContent);
    auto recorder = std::make_shared<TaskRecorder>();
    std::vector<std::string> currentAtProgress;
    recorder->onProgress = [&](std::shared_ptr<DownloadTask> const& t, float) { currentAtProgress.push_back(Foundation::Paths::lastComponent(t->currentItem()->localPath())); };
    task->setDelegate(recorder);
    task->start();
    EXPECT_TRUE(task->inProgress());
    ASSERT_TRUE(waitFor([&] { return recorder->done(); }));

    EXPECT_EQ(recorder->events, std::vector<std::string> { "finish" });
    for (auto const& item : task->downloadItems())
        EXPECT_EQ(item->downloadState(), DownloadItem::Done);
    EXPECT_TRUE(read(a->localPath()) == contents[0]);
    EXPECT_EQ(read(b->localPath()), contents[1]);
    EXPECT_TRUE(read(c->localPath()) == contents[2]);
    EXPECT_EQ(server.requests("/zelvo/a.dat").size(), 1u);
    // Order of fetching, and the last report of each item, (d + 1) / n before it turns done: the
    // duplicate of a is done as soon as a is, so b ends at 3 / 4.
    currentAtProgress.erase(std::unique(currentAtProgress.begin(), currentAtProgress.end()), currentAtProgress.end());
    // std::unique folds neighbouring repeats only, so going back to an earlier file would still
    // show as an extra entry.
    EXPECT_EQ(currentAtProgress, (std::vector<std::string> { "a.dat", "b.dat", "c.dat" }));
    EXPECT_TRUE(std::is_sorted(recorder->progress.begin(), recorder->progress.end()));
    // The exact search is sound because quarters have exact float values. With d items done, a
    // ends at (0 + 1) / 4, b at (2 + 1) / 4 and c at (3 + 1) / 4.
    for (float expected : { 0.25f, 0.75f, 1.0f })
        EXPECT_NE(std::find(recorder->progress.begin(), recorder->progress.end(), expected), recorder->progress.end()) << expected;
    ASSERT_FALSE(recorder->progress.empty());
    EXPECT_FLOAT_EQ(recorder->progress.back(), 1.0f);
    EXPECT_FALSE(task->inProgress());
}

// Two items done plus half of the third gives (2 + 500 / 1000) / 4 = 0.625.
TEST_F(DownloadTaskTest, ProgressOfTheThirdOfFourItemsAtHalfIsFiveEighths)
{
    // Items 1, 2 and 4 need no real address: the first two are marked done before the start, and
    // the task is paused before it gets to the fourth.
    auto items = std::vector<std::shared_ptr<DownloadItem>> {
        DownloadItem::ItemWithLocalPath("1", "u1"), DownloadItem::ItemWithLocalPath("2", "u2"),
        servedItem("half.bin", TestServer::generatedContent(1000), { Reply::droppingAt(500) }), DownloadItem::ItemWithLocalPath("4", "u4"),
    };
    items[0]->setDownloadState(DownloadItem::Done);
    items[1]->setDownloadState(DownloadItem::Done);
    auto task = DownloadTask::taskWithItems(items, DownloadTask::Urgent);
    auto recorder = std::make_shared<TaskRecorder>();
    // Pausing at the first report stops the task before the dropped connection can count as a
    // failure or lead to another request, so the item ends up paused.
    recorder->onProgress = [](std::shared_ptr<DownloadTask> const& t, float) { t->pause(); };
    task->setDelegate(recorder);
    task->start();
    ASSERT_TRUE(waitFor([&] { return !recorder->progress.empty(); }));
    // The server sends the first 500 of 1,000 bytes in one piece.
    EXPECT_FLOAT_EQ(recorder->progress.front(), 0.625f);
    EXPECT_EQ(items[2]->downloadState(), DownloadItem::Paused);
}

// The items before the broken one stay done and those after it stay new, not cancelled, so an
// item's state tells how far the task got.
TEST_F(DownloadTaskTest, AFailedItemStopsTheTaskAndLeavesLaterItemsNew)
{
    auto first = servedItem("ok.dat", "fine");
    auto broken = servedItem("missing.dat", "", { Reply::withStatus(404) });
    auto later = servedItem("later.dat", "later");
    auto task = DownloadTask::taskWithItems({ first, broken, later }, DownloadTask::Urgent);
    auto recorder = std::make_shared<TaskRecorder>();
    task->setDelegate(recorder);
    task->start();
    ASSERT_TRUE(waitFor([&] { return recorder->done(); }));
    EXPECT_EQ(recorder->events, std::vector<std::string> { "fail" });
    ASSERT_TRUE(recorder->error.has_value());
    // The failing file is requested three times before its item is given up.
    EXPECT_EQ(server.requests("/zelvo/missing.dat").size(), 3u);
    EXPECT_EQ(first->downloadState(), DownloadItem::Done);
    EXPECT_EQ(broken->downloadState(), DownloadItem::Failed);
    EXPECT_EQ(later->downloadState(), DownloadItem::New);
    EXPECT_TRUE(server.requests("/zelvo/later.dat").empty());
    EXPECT_FALSE(task->inProgress());
}

TEST_F(DownloadTaskTest, PausedSecondItemResumesFromItsBytesWhenTheTaskStartsAgain)
{
    std::string big = TestServer::generatedContent(2 * 1024 * 1024);
    auto first = servedItem("first.dat", "first");
    auto second = servedItem("second.dat", big);
    auto task = DownloadTask::taskWithItems({ first, second }, DownloadTask::BackgroundContent);
    auto recorder = std::make_shared<TaskRecorder>();
    bool paused = false;
    recorder->onProgress = [&](std::shared_ptr<DownloadTask> const& t, float) {
        // Pauses once, and only at the second item; the flag keeps the resumed transfer from being
        // paused again.
        if (!paused && t->currentItem() == second) {
            paused = true;
            t->pause();
        }
    };
    task->setDelegate(recorder);
    task->start();
    ASSERT_TRUE(waitFor([&] { return paused; }));
    EXPECT_FALSE(task->inProgress());
    EXPECT_EQ(second->downloadState(), DownloadItem::Paused);
    // The loader survives the pause and keeps its bytes. Starting the task again continues from
    // this offset instead of fetching the file anew.
    uint64_t held = task->currentLoader()->heldBytes();
    ASSERT_GT(held, 0u);
    task->start();
    ASSERT_TRUE(waitFor([&] { return recorder->done(); }));
    EXPECT_TRUE(recorder->finished);
    // The first request has no range, the second starts at the number of bytes held: 1,000 held
    // would give "bytes=1000-".
    EXPECT_EQ(ranges("second.dat"), (std::vector<std::string> { "none", "bytes=" + std::to_string(held) + "-" }));
    EXPECT_TRUE(read(second->localPath()) == big);
}

TEST_F(DownloadTaskTest, CancelAllCancelsTheCurrentAndNewItemsKeepsDoneOnesAndTellsNobody)
{
    auto done = servedItem("done.dat", "done");
    auto running = servedItem("running.dat", TestServer::generatedContent(2 * 1024 * 1024));
    auto waiting = servedItem("waiting.dat", "waiting");
    auto task = DownloadTask::taskWithItems({ done, running, waiting }, DownloadTask::BackgroundContent);
    auto recorder = std::make_shared<TaskRecorder>();
    recorder->onProgress = [&](std::shared_ptr<DownloadTask> const& t, float) {
        // Waits for the second item, so that one item is done, one is running and one is still new
        // when the cancel comes.
        if (t->currentItem() == running)
            t->cancelAll();
    };
    task->setDelegate(recorder);
    task->start();
    // The delegate is not told of a cancel, so the item's state is the thing to wait for. The
    // extra turn of the run loop below gives a stray event time to appear.
    ASSERT_TRUE(waitFor([&] { return running->downloadState() == DownloadItem::Cancelled; }));
    Foundation::RunLoop::main().runUntil([] { return false; }, 0.1);
    EXPECT_EQ(done->downloadState(), DownloadItem::Done);
    EXPECT_EQ(waiting->downloadState(), DownloadItem::Cancelled);
    EXPECT_TRUE(recorder->events.empty());
    EXPECT_FALSE(Foundation::FileSystem::exists(running->localPath()));
    EXPECT_TRUE(server.requests("/zelvo/waiting.dat").empty());
    // Starting it again fetches nothing more and reports the task finished.
    task->start();
    // Cancelled items are passed over like done ones, so "finish" means that nothing is left to
    // fetch, not that each file arrived.
    EXPECT_EQ(recorder->events, std::vector<std::string> { "finish" });
}


// Pictures are checked beside the fetches of the items after them: the list ends with the last
// check, each file placed once it passed, a file listed twice fetched once, the progress never
// going back; a picture refused by its check stops the task as a failed fetch does.
TEST_F(DownloadTaskTest, PicturesCheckedBesideTheNextFetchesEndWithTheLastCheckAndARefusedOneStopsTheTask)
{
    // Produces real picture data, which the check has to be able to read.
    auto encoded = [](char const* format, int side) {
        auto bytes = UI::Image::create(side, side)->encoded(format);
        return std::string(bytes.begin(), bytes.end());
    };
    std::vector<std::string> contents { encoded("png", 300), encoded("jpeg", 200), encoded("png", 40), "plain" };
    auto first = servedItem("first.png", contents[0]);
    auto second = servedItem("second.jpg", contents[1]);
    auto third = servedItem("third.png", contents[2]);
    auto plain = servedItem("plain.dat", contents[3]);
    auto again = DownloadItem::ItemWithLocalPath(first->localPath(), first->serverPath());
    // The repeat of the first picture comes up while that picture may still be under check, and
    // must not cause a second request. The last item is not a picture.
    auto task = DownloadTask::taskWithItems({ first, second, again, third, plain }, DownloadTask::Urgent);
    auto recorder = std::make_shared<TaskRecorder>();
    task->setDelegate(recorder);
    task->start();
    ASSERT_TRUE(waitFor([&] { return recorder->done(); }));
    EXPECT_EQ(recorder->events, std::vector<std::string> { "finish" });
    for (auto const& item : task->downloadItems())
        EXPECT_EQ(item->downloadState(), DownloadItem::Done) << item->localPath();
    EXPECT_TRUE(read(first->localPath()) == contents[0]);
    EXPECT_TRUE(read(second->localPath()) == contents[1]);
    EXPECT_TRUE(read(third->localPath()) == contents[2]);
    EXPECT_EQ(read(plain->localPath()), contents[3]);
    EXPECT_EQ(server.requests("/zelvo/first.png").size(), 1u);
    // Checks may end while later files are being fetched, and still no report may be lower than
    // the one before it.
    EXPECT_TRUE(std::is_sorted(recorder->progress.begin(), recorder->progress.end()));
    ASSERT_FALSE(recorder->progress.empty());
    EXPECT_FLOAT_EQ(recorder->progress.back(), 1.0f);
    EXPECT_FALSE(task->inProgress());

    auto good = servedItem("good.png", contents[0]);
    // The server delivers these bytes as a complete reply, so the fetch itself succeeds and the
    // picture check is what refuses the file.
    auto cut = servedItem("cut.png", contents[0].substr(0, contents[0].size() / 2));
    auto later = servedItem("later.png", contents[2]);
    auto failing = DownloadTask::taskWithItems({ good, cut, later }, DownloadTask::Urgent);
    auto told = std::make_shared<TaskRecorder>();
    failing->setDelegate(told);
    failing->start();
    ASSERT_TRUE(waitFor([&] { return told->done(); }));
    EXPECT_EQ(told->events, std::vector<std::string> { "fail" });
    EXPECT_FALSE(failing->inProgress());
    EXPECT_EQ(cut->downloadState(), DownloadItem::Failed);
    // A refused picture never appears at its final path, so a file found there has passed its
    // check.
    EXPECT_FALSE(Foundation::FileSystem::exists(cut->localPath()));
    // What came before is placed once its check passes; what came after was not fetched, or was
    // fetched whole and checked beside the refused one, never left half.
    ASSERT_TRUE(waitFor([&] { return good->downloadState() == DownloadItem::Done; }));
    EXPECT_TRUE(read(good->localPath()) == contents[0]);
    ASSERT_TRUE(waitFor([&] { return later->downloadState() == DownloadItem::New || later->downloadState() == DownloadItem::Done; }));
    // Timing decides whether this item was fetched before the task stopped, so both outcomes are
    // accepted, each with its matching state on disk.
    if (later->downloadState() == DownloadItem::Done)
        EXPECT_TRUE(read(later->localPath()) == contents[2]);
    else
        EXPECT_FALSE(Foundation::FileSystem::exists(later->localPath()));
}

}
