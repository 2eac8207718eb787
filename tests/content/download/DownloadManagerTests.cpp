/*
 * Drives the process-wide DownloadManager on the main run loop against a test server or a local
 * folder, and checks which task runs when, what the server was asked for and what ends up on disk.
 * A test builds tasks with makeTask or taskWithItems, queues them, spins with waitFor until a
 * recorder or an item state shows the end, then compares finishing order, item states and recorded
 * requests. Interruptions such as preemption, lost network, backgrounding and cancelling are
 * triggered from inside a progress callback, so that they land while bytes are still arriving.
 * Manager, reachability monitor and notification center are shared objects which the tests act on
 * directly, so the order of those calls matters.
 */
#include "DownloadFixture.h"

#include <foundation/Log.h>
#include <foundation/NotificationCenter.h>
#include <ui/Application.h>

using TestSupport::Reply;
using TestSupport::TestServer;

namespace {

// 2 MiB, or 2,097,152 bytes. Tests that interrupt a transfer rely on a progress report arriving
// before the last byte; the first test asserts that the bytes held at that moment lie strictly
// between 0 and this size.
constexpr uint64_t BigSize = 2 * 1024 * 1024;

class DownloadManagerTest : public DownloadTest {
protected:
    // A task over the items, with a recorder as its delegate; `order` collects the names of the tasks
    // as they finish.
    struct Queued {
        std::shared_ptr<DownloadTask> task;
        // Kept here as well as in the task because the manager lets go of a delegate when its task
        // ends, while the checks read the recorder after that.
        std::shared_ptr<TaskRecorder> recorder;
    };
    // Builds the task without queueing it. The caller may still replace onProgress, and has to
    // pass the task to addDownloadTask itself.
    Queued makeTask(std::string const& name, std::vector<std::shared_ptr<DownloadItem>> items, int32_t priority)
    {
        Queued queued { DownloadTask::taskWithItems(std::move(items), priority), std::make_shared<TaskRecorder>() };
        queued.task->setDelegate(queued.recorder);
        // The raw pointer avoids a cycle: the recorder owns onFinish, so a shared_ptr captured in
        // it would keep the recorder alive forever. It cannot dangle, since the callback lives
        // inside the object it points to.
        auto recorder = queued.recorder.get();
        // Runs for a failure as well as a success, so a failed task "broken" is recorded as
        // "broken failed" and both kinds of ending share one sequence.
        recorder->onFinish = [this, name, recorder] { order.push_back(name + (recorder->failed ? " failed" : "")); };
        return queued;
    }
    static DownloadManager& manager() { return DownloadManager::manager(); }
    static bool indicator() { return UI::Application::shared().isNetworkActivityIndicatorVisible(); }
    static void setNetwork(Net::Reachability::Status status) { Net::Reachability::shared().setStatus(status); }
    // Lets the run loop turn for a moment, long enough for a transfer that should not run to show up.
    static void settle() { Foundation::RunLoop::main().runUntil([] { return false; }, 0.1); }

    // A cancelled task leaves no entry, because its delegate is not told. Comparing the whole
    // vector therefore also proves that cancelled tasks stayed silent.
    std::vector<std::string> order;
};

// Four tasks show the whole ordering rule: the urgent one overtakes the running one, the
// interrupted one goes on before a later task of equal priority, and the preload comes last
// although it was queued before two of the others.
TEST_F(DownloadManagerTest, HigherPriorityPreemptsAndThePreemptedTaskResumesFromItsBytes)
{
    std::string big = TestServer::generatedContent(BigSize);
    auto background = makeTask("3", { servedItem("big.dat", big) }, DownloadTask::BackgroundContent);
    auto urgent = makeTask("4", { servedItem("pose.dat", "pose") }, DownloadTask::Urgent);
    auto preload = makeTask("1", { servedItem("track.dat", "track") }, DownloadTask::BackgroundPreload);
    auto sameAsBackground = makeTask("3b", { servedItem("other.dat", "other") }, DownloadTask::BackgroundContent);

    uint64_t heldAtPreemption = 0;
    background.recorder->onProgress = [&](std::shared_ptr<DownloadTask> const& task, float) {
        // True for the first report only: once the block has run the list holds four tasks, and
        // when the big download resumes the urgent recorder already has its "finish" event.
        if (urgent.recorder->events.empty() && manager().allTasks().size() == 1) {
            manager().addDownloadTask(preload.task);
            manager().addDownloadTask(sameAsBackground.task);
            // Neither a lower nor an equal priority pushes the running task aside.
            EXPECT_EQ(manager().currentTask(), background.task);
            // Preemption happens inside this call. When it returns, the big download is already
            // paused, so heldBytes below is the final count from which it must resume.
            manager().addDownloadTask(urgent.task);
            heldAtPreemption = task->currentLoader()->heldBytes();
            EXPECT_EQ(task->currentItem()->downloadState(), DownloadItem::Paused);
            EXPECT_EQ(manager().currentTask(), urgent.task);
        }
    };
    manager().addDownloadTask(background.task);
    EXPECT_EQ(manager().currentTask(), background.task);
    EXPECT_TRUE(indicator());
    ASSERT_TRUE(waitFor([&] { return order.size() == 4; }));

    EXPECT_EQ(order, (std::vector<std::string> { "4", "3", "3b", "1" }));
    // With nothing held, or everything held, the range check below would not prove a resume in the
    // middle of the file.
    ASSERT_GT(heldAtPreemption, 0u);
    ASSERT_LT(heldAtPreemption, BigSize);
    // One entry for each request: the first asks for the whole file, the second continues at the
    // first byte not yet held. With 65,536 bytes held it would read "bytes=65536-".
    EXPECT_EQ(ranges("big.dat"), (std::vector<std::string> { "none", "bytes=" + std::to_string(heldAtPreemption) + "-" }));
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both two-megabyte strings on a
    // mismatch.
    EXPECT_TRUE(read(localPath("big.dat")) == big);
    EXPECT_TRUE(manager().allTasks().empty());
    EXPECT_EQ(manager().currentTask(), nullptr);
    EXPECT_FALSE(indicator());
}

// Queue position decides among equals, and one task at a time is in progress. The check samples
// the whole queue at each progress report, whichever task sent it.
TEST_F(DownloadManagerTest, EqualPrioritiesRunInQueueOrderOneAtATime)
{
    std::vector<Queued> tasks;
    for (std::string name : { "a", "b", "c" })
        tasks.push_back(makeTask(name, { servedItem(name + ".dat", name) }, DownloadTask::BackgroundContent));
    std::vector<size_t> runningAtProgress;
    for (auto& queued : tasks) {
        queued.recorder->onProgress = [&](std::shared_ptr<DownloadTask> const&, float) {
            size_t running = 0;
            for (auto const& task : manager().allTasks())
                running += task->inProgress() ? 1 : 0;
            runningAtProgress.push_back(running);
        };
        manager().addDownloadTask(queued.task);
    }
    // Queueing the same task again changes nothing.
    manager().addDownloadTask(tasks[1].task);
    EXPECT_EQ(manager().allTasks().size(), 3u);
    ASSERT_TRUE(waitFor([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<std::string> { "a", "b", "c" }));
    // The expected value is a list of ones as long as the samples, since the number of progress
    // reports is not fixed.
    EXPECT_EQ(runningAtProgress, std::vector<size_t>(runningAtProgress.size(), 1));
    // Gives a wrongly doubled entry for "b" time to run; it would show up as a fourth name in the
    // order.
    settle();
    EXPECT_EQ(order.size(), 3u);
}

// Losing the network keeps a background task queued with its bytes, while an urgent task is
// refused on the spot. The two must not disturb each other: the paused preload stays current while
// the urgent one fails.
TEST_F(DownloadManagerTest, LostNetworkPausesAndItsReturnResumes)
{
    std::string big = TestServer::generatedContent(BigSize);
    auto preload = makeTask("1", { servedItem("big.dat", big) }, DownloadTask::BackgroundPreload);
    uint64_t held = 0;
    preload.recorder->onProgress = [&](std::shared_ptr<DownloadTask> const& task, float) {
        // Doubles as a once-only guard. After the first report held is above zero, so reports from
        // the resumed transfer do not cut the network again.
        if (held == 0) {
            setNetwork(Net::Reachability::NotReachable);
            // Read after the status change, which pauses the transfer before it returns, so this
            // is the offset the second request has to start at.
            held = task->currentLoader()->heldBytes();
        }
    };
    manager().addDownloadTask(preload.task);
    ASSERT_TRUE(waitFor([&] { return held > 0; }));
    EXPECT_FALSE(manager().isInternetReachable());
    EXPECT_EQ(preload.task->currentItem()->downloadState(), DownloadItem::Paused);
    EXPECT_FALSE(indicator());

    // Urgent work without network fails at once, before it is even queued for long.
    auto urgent = makeTask("4", { servedItem("pose.dat", "pose") }, DownloadTask::Urgent);
    manager().addDownloadTask(urgent.task);
    // Checked with no run loop turn in between: the failure reaches the delegate during
    // addDownloadTask, so callers must be ready for it before that call returns.
    EXPECT_EQ(urgent.recorder->events, std::vector<std::string> { "fail" });
    // No transfer was attempted, so there is no error to hand over. Delegates have to cope with a
    // failure that carries none.
    EXPECT_FALSE(urgent.recorder->error.has_value());
    EXPECT_EQ(urgent.task->downloadItems()[0]->downloadState(), DownloadItem::Cancelled);
    // Being the current task does not mean running: the preload is paused here and still current.
    EXPECT_EQ(manager().currentTask(), preload.task);

    settle();
    // The one request is the interrupted one; a premature resume would have made a second.
    EXPECT_EQ(server.requests("/zelvo/big.dat").size(), 1u);
    EXPECT_TRUE(server.requests("/zelvo/pose.dat").empty());

    setNetwork(Net::Reachability::ReachableViaWiFi);
    EXPECT_TRUE(manager().isInternetReachableViaWiFi());
    // The resume takes place inside setNetwork, so the indicator is back before the run loop
    // turns.
    EXPECT_TRUE(indicator());
    ASSERT_TRUE(waitFor([&] { return preload.recorder->done(); }));
    EXPECT_TRUE(preload.recorder->finished);
    EXPECT_EQ(ranges("big.dat"), (std::vector<std::string> { "none", "bytes=" + std::to_string(held) + "-" }));
    EXPECT_TRUE(read(localPath("big.dat")) == big);
}

// The same network conditions stop or delay work from a server in the neighbouring tests; here
// they must make no difference until the content comes from the server again at the end.
TEST_F(DownloadManagerTest, LocalContentFolderNeedsNoNetwork)
{
    // A content server in a local folder: its transfers run offline, and over cellular without the
    // permission, exactly as on Wi-Fi.
    std::string folder = home + "/demo-content";
    // Stays in force for the local cases and the missing file, until the test server's address
    // replaces it further down.
    Foundation::Settings::setOverride("ContentServerBaseURL", Foundation::Value("file://" + folder));
    auto localItem = [&](std::string const& name) {
        Foundation::FileSystem::createDirectories(folder);
        // The source file is written before the item is returned, so it exists by the time a
        // transfer looks for it.
        EXPECT_TRUE(Foundation::FileSystem::writeFileAtomically(folder + "/" + name, std::string_view("bytes of " + name)));
        return DownloadItem::ItemWithLocalPath(localPath(name), "file://" + folder + "/" + name);
    };
    struct Case {
        Net::Reachability::Status network;
        int32_t priority;
    };
    // For a network server these three would, in turn, fail at once, wait for a connection, and
    // wait for the cellular permission.
    for (auto [network, priority] : { Case { Net::Reachability::NotReachable, DownloadTask::Urgent },
             Case { Net::Reachability::NotReachable, DownloadTask::BackgroundPreload },
             Case { Net::Reachability::ReachableViaWWAN, DownloadTask::BackgroundContent } }) {
        setNetwork(network);
        // Network and priority both go into the name, so each case has its own source and target,
        // and a file left by an earlier case cannot satisfy a later one.
        std::string name = "file-" + std::to_string(network) + "-" + std::to_string(priority) + ".dat";
        auto queued = makeTask(name, { localItem(name) }, priority);
        manager().addDownloadTask(queued.task);
        ASSERT_TRUE(waitFor([&] { return queued.recorder->done(); })) << name;
        EXPECT_TRUE(queued.recorder->finished) << name;
        EXPECT_EQ(read(localPath(name)), "bytes of " + name);
    }
    // The cellular case above therefore did not pass because permission had been granted along the
    // way.
    EXPECT_FALSE(manager().wwanAllowed());

    // A file the folder lacks fails at its first attempt, as missing.
    setNetwork(Net::Reachability::NotReachable);
    auto missing = makeTask("missing", { DownloadItem::ItemWithLocalPath(localPath("gone.dat"), "file://" + folder + "/gone.dat") },
        DownloadTask::Urgent);
    manager().addDownloadTask(missing.task);
    ASSERT_TRUE(waitFor([&] { return missing.recorder->done(); }));
    // An error is present here, unlike when an urgent server task is refused offline: the transfer
    // was really tried and found no file.
    ASSERT_TRUE(missing.recorder->error.has_value());
    EXPECT_EQ(missing.recorder->error->code, Net::Error::FileNotFound);

    // Work from a server on the network still waits for the network.
    Foundation::Settings::setOverride("ContentServerBaseURL", Foundation::Value(server.url("/zelvo")));
    // A preload rather than an urgent task, because an urgent one would fail at once without
    // network instead of waiting.
    auto remote = makeTask("remote", { servedItem("remote.dat", "remote") }, DownloadTask::BackgroundPreload);
    manager().addDownloadTask(remote.task);
    settle();
    EXPECT_FALSE(remote.task->inProgress());
    // Counts requests for every path, so it also shows that the local transfers above never went
    // to the server.
    EXPECT_TRUE(server.requests().empty());
    setNetwork(Net::Reachability::ReachableViaWiFi);
    ASSERT_TRUE(waitFor([&] { return remote.recorder->done(); }));
    EXPECT_TRUE(remote.recorder->finished);
}

// Over cellular a background task is accepted and queued but not started, while an urgent one
// queued after it runs straight away. Granting the permission is what releases the first.
TEST_F(DownloadManagerTest, CellularRunsOnlyUrgentTasksUntilAllowed)
{
    setNetwork(Net::Reachability::ReachableViaWWAN);
    auto content = makeTask("3", { servedItem("a.dat", "a") }, DownloadTask::BackgroundContent);
    manager().addDownloadTask(content.task);
    settle();
    EXPECT_FALSE(content.task->inProgress());
    EXPECT_TRUE(server.requests().empty());
    EXPECT_FALSE(indicator());

    auto urgent = makeTask("4", { servedItem("b.dat", "b") }, DownloadTask::Urgent);
    manager().addDownloadTask(urgent.task);
    ASSERT_TRUE(waitFor([&] { return urgent.recorder->done(); }));
    // The pushed-aside task stays paused after the urgent one ends, without the permission.
    settle();
    EXPECT_EQ(order, std::vector<std::string> { "4" });

    // Starts the waiting task by itself; it is not queued a second time.
    manager().allow3GForAllTasks(true);
    EXPECT_TRUE(manager().wwanAllowed());
    ASSERT_TRUE(waitFor([&] { return content.recorder->done(); }));
    EXPECT_EQ(order, (std::vector<std::string> { "4", "3" }));
}

// Going to the background pauses the transfer and coming back continues it, both driven by the
// application's notifications. Network changes in between must not start it early.
TEST_F(DownloadManagerTest, BackgroundingPausesAndComingBackResumes)
{
    std::string big = TestServer::generatedContent(BigSize);
    auto content = makeTask("3", { servedItem("big.dat", big) }, DownloadTask::BackgroundContent);
    auto& center = Foundation::NotificationCenter::defaultCenter();
    bool backgrounded = false;
    content.recorder->onProgress = [&](std::shared_ptr<DownloadTask> const&, float) {
        // The resumed transfer reports progress too; without the flag it would send the
        // application to the background again.
        if (!backgrounded) {
            backgrounded = true;
            center.post(UI::ApplicationDidEnterBackgroundNotification);
        }
    };
    manager().addDownloadTask(content.task);
    ASSERT_TRUE(waitFor([&] { return backgrounded; }));
    EXPECT_TRUE(manager().backgroundActive());
    EXPECT_EQ(content.task->currentItem()->downloadState(), DownloadItem::Paused);
    // While in the background the network monitor is not listened to.
    setNetwork(Net::Reachability::ReachableViaWWAN);
    // In the foreground, Wi-Fi coming back starts paused work. Here the server must still have
    // seen a single request afterwards.
    setNetwork(Net::Reachability::ReachableViaWiFi);
    settle();
    EXPECT_EQ(server.requests("/zelvo/big.dat").size(), 1u);

    center.post(UI::ApplicationWillEnterForegroundNotification);
    ASSERT_TRUE(waitFor([&] { return content.recorder->done(); }));
    EXPECT_TRUE(content.recorder->finished);
    // One request before the pause and one for the resume.
    EXPECT_EQ(server.requests("/zelvo/big.dat").size(), 2u);
    EXPECT_TRUE(read(localPath("big.dat")) == big);
}

// Two urgent tasks share one delegate and are cancelled together through it, while a task with
// another delegate survives. The survivor is queued first and pushed aside by the urgent work, so
// it has to be picked up again once both are gone.
TEST_F(DownloadManagerTest, CancellingADelegatesTasksLeavesTheOthersAlone)
{
    std::string big = TestServer::generatedContent(BigSize);
    auto screen = std::make_shared<TaskRecorder>();
    auto other = makeTask("other", { servedItem("other.dat", "other") }, DownloadTask::BackgroundContent);
    auto first = DownloadTask::taskWithItems({ servedItem("big.dat", big), servedItem("next.dat", "next") }, DownloadTask::Urgent);
    auto second = DownloadTask::taskWithItems({ servedItem("second.dat", "second") }, DownloadTask::Urgent);
    first->setDelegate(screen);
    second->setDelegate(screen);
    bool cancelled = false;
    screen->onProgress = [&](std::shared_ptr<DownloadTask> const&, float) {
        if (!cancelled) {
            cancelled = true;
            // Called from within a progress report of one of the tasks being cancelled, so manager
            // and task must bear their state changing while that callback is still on the stack.
            manager().cancelDownloadTasksForDelegate(screen.get(), true);
        }
    };
    manager().addDownloadTask(other.task);
    manager().addDownloadTask(first);
    manager().addDownloadTask(second);
    ASSERT_TRUE(waitFor([&] { return other.recorder->done(); }));
    // Lets a late event from a cancelled task show up before the recorder is checked.
    settle();

    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(screen->events.empty());
    EXPECT_EQ(order, std::vector<std::string> { "other" });
    EXPECT_TRUE(manager().allTasks().empty());
    EXPECT_EQ(first->downloadItems()[0]->downloadState(), DownloadItem::Cancelled);
    EXPECT_EQ(first->downloadItems()[1]->downloadState(), DownloadItem::Cancelled);
    EXPECT_EQ(second->downloadItems()[0]->downloadState(), DownloadItem::Cancelled);
    // A forced cancel drops the file in flight: nothing partial is left at its final path.
    EXPECT_FALSE(Foundation::FileSystem::exists(localPath("big.dat")));
    EXPECT_TRUE(server.requests("/zelvo/next.dat").empty());
    EXPECT_TRUE(server.requests("/zelvo/second.dat").empty());
}

// Unlike a forced cancel, this one lets the current file complete and be stored, and drops just
// the items after it. The delegate hears nothing in either case.
TEST_F(DownloadManagerTest, CancellingWithoutForceLetsTheFileInFlightArriveAndTellsNobody)
{
    std::string big = TestServer::generatedContent(BigSize);
    auto task = makeTask("task", { servedItem("big.dat", big), servedItem("next.dat", "next") }, DownloadTask::Urgent);
    auto waiting = makeTask("waiting", { servedItem("w.dat", "w") }, DownloadTask::BackgroundPreload);
    bool cancelled = false;
    task.recorder->onProgress = [&](std::shared_ptr<DownloadTask> const& t, float) {
        if (!cancelled) {
            cancelled = true;
            manager().cancelDownloadTask(t, false);
        }
    };
    manager().addDownloadTask(task.task);
    manager().addDownloadTask(waiting.task);
    // The cancelled task reports no end, so the finish of the task behind it is the signal to wait
    // for. The big file must be complete by then.
    ASSERT_TRUE(waitFor([&] { return waiting.recorder->done(); }));
    EXPECT_EQ(order, std::vector<std::string> { "waiting" });
    EXPECT_TRUE(read(localPath("big.dat")) == big);
    EXPECT_EQ(task.task->downloadItems()[1]->downloadState(), DownloadItem::Cancelled);
    EXPECT_TRUE(server.requests("/zelvo/next.dat").empty());
}

// A caller may hand over a delegate and forget it: it stays alive exactly as long as the task is
// queued or running. Weak pointers observe this without adding a reference of their own.
TEST_F(DownloadManagerTest, TheManagerHoldsATasksDelegateUntilTheTaskEnds)
{
    auto task = DownloadTask::taskWithItem(servedItem("a.dat", "a"), DownloadTask::Urgent);
    bool finished = false;
    std::weak_ptr<TaskRecorder> watched;
    {
        // The block ends the test's own reference, so after it only the download code can keep the
        // recorder alive. The callback captures the flag, not the recorder, for the same reason.
        auto recorder = std::make_shared<TaskRecorder>();
        recorder->onFinish = [&] { finished = true; };
        watched = recorder;
        task->setDelegate(recorder);
        manager().addDownloadTask(task);
    }
    EXPECT_FALSE(watched.expired());
    ASSERT_TRUE(waitFor([&] { return finished; }));
    // The task variable is still in scope here, so a strong reference left behind in the task
    // would show.
    EXPECT_TRUE(watched.expired());

    // A cancelled task lets go of its delegate at once.
    auto second = DownloadTask::taskWithItem(servedItem("b.dat", "b"), DownloadTask::Urgent);
    {
        auto recorder = std::make_shared<TaskRecorder>();
        watched = recorder;
        second->setDelegate(recorder);
        manager().addDownloadTask(second);
    }
    // The checks follow without a run loop turn: delegate and queue entry must be gone when the
    // call returns.
    manager().cancelDownloadTask(second, true);
    EXPECT_TRUE(watched.expired());
    EXPECT_TRUE(manager().allTasks().empty());
}

// The background task outlives the screen that listens to it. Cancelling by that delegate only
// detaches it, while for ordinary tasks the same call cancels the downloads.
TEST_F(DownloadManagerTest, TheBackgroundTaskReportsToItsOwnDelegateWhichIsNotHeld)
{
    std::string big = TestServer::generatedContent(BigSize);
    auto screen = std::make_shared<TaskRecorder>();
    manager().setBackgroundTaskDelegate(screen);
    // Creates and queues in one step; there is no addDownloadTask call for this task.
    auto task = manager().createBackgroundTask({ servedItem("big.dat", big), servedItem("b.dat", "b") });
    EXPECT_EQ(task->priority(), DownloadTask::BackgroundPreload);
    EXPECT_TRUE(manager().backgroundTaskInProgress());
    // Makes sure the download is under way, and has been heard, before the listener leaves.
    ASSERT_TRUE(waitFor([&] { return !screen->progress.empty(); }));

    // The screen goes away: its delegate is cleared, the download goes on.
    manager().cancelDownloadTasksForDelegate(screen.get(), true);
    EXPECT_TRUE(manager().backgroundTaskDelegate().expired());
    size_t heard = screen->progress.size();
    std::weak_ptr<TaskRecorder> watched = screen;
    screen.reset();
    // Resetting the test's pointer freed the recorder, so the manager had no strong reference to
    // it.
    EXPECT_TRUE(watched.expired());
    // With no delegate left to report the end, the state of the last item is what can be watched.
    ASSERT_TRUE(waitFor([&] { return task->downloadItems()[1]->downloadState() == DownloadItem::Done; }));
    EXPECT_GT(heard, 0u);
    EXPECT_TRUE(read(localPath("big.dat")) == big);
    EXPECT_FALSE(manager().backgroundTaskInProgress());

    // A new background task replaces a running one, which is cancelled.
    auto listener = std::make_shared<TaskRecorder>();
    manager().setBackgroundTaskDelegate(listener);
    // The delayed reply keeps this task unfinished until the next line replaces it.
    auto old = manager().createBackgroundTask({ servedItem("slow.dat", big, { Reply::delayed(0.5) }) });
    auto replacement = manager().createBackgroundTask({ servedItem("c.dat", "c") });
    EXPECT_EQ(old->downloadItems()[0]->downloadState(), DownloadItem::Cancelled);
    ASSERT_TRUE(waitFor([&] { return listener->done(); }));
    // The single "finish" belongs to the replacement; the replaced task adds no event although
    // both shared this listener.
    EXPECT_EQ(listener->events, std::vector<std::string> { "finish" });
    EXPECT_EQ(read(localPath("c.dat")), "c");
    EXPECT_FALSE(manager().backgroundTaskInProgress());
    // The listener is still alive here, so an expired pointer means that the manager cleared it
    // when the task ended.
    EXPECT_TRUE(manager().backgroundTaskDelegate().expired());
}

TEST_F(DownloadManagerTest, AFinishedTaskMarksTheSameFilesOfWaitingTasksDone)
{
    auto shared = servedItem("shared.dat", "shared");
    auto first = makeTask("first", { shared }, DownloadTask::Urgent);
    // A separate object with the same two paths. The state can reach it only by matching files,
    // not because both tasks hold the same item.
    auto copy = DownloadItem::ItemWithLocalPath(shared->localPath(), shared->serverPath());
    auto second = makeTask("second", { copy, servedItem("own.dat", "own") }, DownloadTask::BackgroundContent);
    manager().addDownloadTask(first.task);
    manager().addDownloadTask(second.task);
    ASSERT_TRUE(waitFor([&] { return order.size() == 2; }));
    EXPECT_EQ(order, (std::vector<std::string> { "first", "second" }));
    EXPECT_EQ(copy->downloadState(), DownloadItem::Done);
    // The second task skipped the shared file: a fetch of its own would be request number two.
    EXPECT_EQ(server.requests("/zelvo/shared.dat").size(), 1u);
}

// A failure ends its own task, including the items behind the broken one, but the queue moves on
// to the next task.
TEST_F(DownloadManagerTest, AFailedItemFailsItsTaskAndTheNextTaskRuns)
{
    auto broken = makeTask("broken", { servedItem("missing.dat", "", { Reply::withStatus(404) }), servedItem("later.dat", "later") },
        DownloadTask::Urgent);
    auto next = makeTask("next", { servedItem("next.dat", "next") }, DownloadTask::BackgroundContent);
    manager().addDownloadTask(broken.task);
    manager().addDownloadTask(next.task);
    ASSERT_TRUE(waitFor([&] { return order.size() == 2; }));
    EXPECT_EQ(order, (std::vector<std::string> { "broken failed", "next" }));
    ASSERT_TRUE(broken.recorder->error.has_value());
    EXPECT_EQ(broken.recorder->error->code, Net::Error::BadServerResponse);
    // The item counts as failed after three requests, and the task gives up only then.
    EXPECT_EQ(server.requests("/zelvo/missing.dat").size(), 3u);
    EXPECT_TRUE(server.requests("/zelvo/later.dat").empty());
}

TEST_F(DownloadManagerTest, ALocalFolderAsContentBaseWorks)
{
    std::string folder = home + "/demo-content";
    Foundation::FileSystem::createDirectories(folder + "/music");
    std::string track = TestServer::generatedContent(300000);
    Foundation::FileSystem::writeFileAtomically(folder + "/music/track_1.dat", std::string_view(track));
    Foundation::Settings::setOverride("ContentServerBaseURL", Foundation::Value("file://" + folder));
    auto task = makeTask("file", { DownloadItem::ItemWithLocalPath(localPath("track_1.dat"), "file://" + folder + "/music/track_1.dat") },
        DownloadTask::Urgent);
    manager().addDownloadTask(task.task);
    ASSERT_TRUE(waitFor([&] { return task.recorder->done(); }));
    EXPECT_TRUE(task.recorder->finished);
    EXPECT_TRUE(read(localPath("track_1.dat")) == track);
    ASSERT_FALSE(task.recorder->progress.empty());
    // With a single item the last report is (0 + 1) / 1, so a local copy must also report its full
    // size at the end.
    EXPECT_FLOAT_EQ(task.recorder->progress.back(), 1.0f);
}

// Covers how the manager turns a content source's file lists into new items: which duplicates it
// drops, what it leaves out and in which order the lists are joined.
TEST_F(DownloadManagerTest, ContentListsComeFromTheContentSourceWithoutFilesAlreadyThere)
{
    // Hands back whatever the test stored in it. Poses serve as map keys by address and are never
    // dereferenced; an unknown one yields an empty list, since operator[] inserts it.
    struct Source : DownloadContentSource {
        std::vector<std::shared_ptr<Pose>> poses;
        std::map<Pose const*, std::vector<DownloadContentFile>> files;
        std::vector<DownloadContentFile> playlist;
        std::vector<std::shared_ptr<Pose>> sortedPosesForProgram(std::shared_ptr<Program> const&) override { return poses; }
        std::vector<DownloadContentFile> contentFilesForPose(std::shared_ptr<Pose> const& pose, std::shared_ptr<Program> const&) override
        {
            return files[pose.get()];
        }
        std::vector<DownloadContentFile> contentFilesForPlaylist(std::shared_ptr<Program> const&) override { return playlist; }
    };
    // The manager only passes steps and programs through, so stand-in addresses are enough here.
    int tokens[3] = {};
    // The aliasing constructor with an empty owner gives a pointer without a control block:
    // nothing is deleted when it goes, and the tokens array must outlive it.
    auto stand = [](int& token) { return std::shared_ptr<int>(std::shared_ptr<void>(), &token); };
    auto pose1 = std::reinterpret_pointer_cast<Pose>(stand(tokens[0]));
    auto pose2 = std::reinterpret_pointer_cast<Pose>(stand(tokens[1]));
    auto program = std::reinterpret_pointer_cast<Program>(stand(tokens[2]));
    auto source = std::make_shared<Source>();
    source->poses = { pose1, pose2 };
    auto file = [&](std::string const& name) { return DownloadContentFile { localPath(name), server.url("/zelvo/" + name) }; };
    // Holds a repeat within one pose, a file already on disk, and voice.dat, which the second pose
    // also lists.
    source->files[pose1.get()] = { file("p1.dat"), file("p1.dat"), file("there.dat"), file("voice.dat") };
    source->files[pose2.get()] = { file("voice.dat"), file("p2.dat") };
    source->playlist = { file("music.dat"), file("there.dat") };
    // The folder has to exist before the file can be written. One byte is enough to have there.dat
    // left out of the lists.
    Foundation::FileSystem::createDirectories(localPath(""));
    Foundation::FileSystem::writeFileAtomically(localPath("there.dat"), std::string_view("x"));

    // Without a source the answer is an empty list, so this has to come before setContentSource.
    EXPECT_TRUE(manager().contentForProgram(program).empty());
    manager().setContentSource(source);
    // Pairs the last component of the local path with that of the server path, such as "p1.dat
    // p1.dat", so an item with mixed-up paths would be noticed.
    auto names = [](std::vector<std::shared_ptr<DownloadItem>> const& items) {
        std::vector<std::string> found;
        for (auto const& item : items) {
            EXPECT_EQ(item->downloadState(), DownloadItem::New);
            found.push_back(Foundation::Paths::lastComponent(item->localPath()) + " " + item->serverPath().substr(item->serverPath().rfind('/') + 1));
        }
        return found;
    };
    EXPECT_EQ(names(manager().contentForPose(pose1, program)), (std::vector<std::string> { "p1.dat p1.dat", "voice.dat voice.dat" }));
    EXPECT_EQ(names(manager().contentForPlaylistFromProgram(program)), std::vector<std::string> { "music.dat music.dat" });
    // Repeats are dropped within one pose but not across poses, so voice.dat appears twice. Each
    // pose's files come in pose order, then the playlist.
    EXPECT_EQ(names(manager().contentForProgram(program)),
        (std::vector<std::string> { "p1.dat p1.dat", "voice.dat voice.dat", "voice.dat voice.dat", "p2.dat p2.dat", "music.dat music.dat" }));
}

// Calling alloc logs a line and yields null, and manager() returns the same object each time.
TEST_F(DownloadManagerTest, OnlyManagerMakesTheInstance)
{
    std::vector<std::string> lines;
    Foundation::Log::setSink([&](std::string_view line) { lines.emplace_back(line); });
    EXPECT_EQ(DownloadManager::alloc(), nullptr);
    // The sink refers to the local vector, so it must be removed before the test returns.
    Foundation::Log::setSink({});
    EXPECT_EQ(lines, std::vector<std::string> { "DownloadManager use +manager instead." });
    auto* first = &DownloadManager::manager();
    EXPECT_EQ(first, &DownloadManager::manager());
    EXPECT_FALSE(first->wwanAllowed());
}

}
