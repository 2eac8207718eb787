/*
 * Runs a queue of download tasks by putting itself between each task and its delegate. Queueing
 * stores the task's delegate in a map and installs the manager instead; messages then come back
 * through receiver(), are passed on, and at the end of a task lead to taskFinished(), which picks
 * the next one. Every change of queue, network or application state ends in updateCurrentTask(),
 * which alone decides between start, pause and failure. The content lists at the end only build
 * items and queue nothing.
 */
#include "DownloadManager.h"

#include <foundation/FileSystem.h>
#include <foundation/Log.h>
#include <net/Reachability.h>
#include <ui/Application.h>

#include <algorithm>
#include <set>

static std::shared_ptr<DownloadManager>& instanceSlot()
{
    static std::shared_ptr<DownloadManager> s_instance;
    return s_instance;
}

DownloadManager& DownloadManager::manager()
{
    // The slot is filled before hiddenInit() runs, so a manager() call made during the set-up
    // finds this instance instead of building a second one. The private constructor rules out
    // std::make_shared.
    auto& slot = instanceSlot();
    if (!slot) {
        slot = std::shared_ptr<DownloadManager>(new DownloadManager());
        slot->hiddenInit();
    }
    return *slot;
}

void DownloadManager::update()
{
    // Moved out first, so that a manager() called while the old one winds down makes a new one.
    auto old = std::move(instanceSlot());
    old.reset();
}

DownloadManager* DownloadManager::alloc()
{
    Foundation::Log::message("%@ use +manager instead.", "DownloadManager");
    return nullptr;
}

void DownloadManager::hiddenInit()
{
    // The handlers capture a bare `this`, so their tokens live in m_observers and are dropped
    // first in the destructor.
    auto& center = Foundation::NotificationCenter::defaultCenter();
    m_observers.push_back(center.addObserver(UI::ApplicationDidEnterBackgroundNotification,
        [this](Foundation::Notification const&) { didEnterBackground(); }));
    m_observers.push_back(center.addObserver(UI::ApplicationWillEnterForegroundNotification,
        [this](Foundation::Notification const&) { didEnterForeground(); }));
    m_observers.push_back(center.addObserver(Net::Reachability::ChangedNotification,
        [this](Foundation::Notification const& notification) {
            // The monitor of the internet connection is the only one there is.
            if (notification.sender == &Net::Reachability::shared())
                reachabilityChanged();
        }));
    readNetworkStatus();
    // Set last: until then reachabilityChanged() returns at once, and the first status comes from
    // the direct read above.
    m_monitorReporting = true;
}

DownloadManager::~DownloadManager()
{
    m_observers.clear();
    m_monitorReporting = false;
    if (m_currentTask) {
        // The delegate is detached before cancelling, so that nothing the cancel reports is sent
        // to a manager being torn down.
        m_currentTask->setDelegate({});
        m_currentTask->cancelAll();
    }
    for (auto const& task : m_allTasks)
        task->setDelegate({});
    m_currentTask.reset();
    m_backgroundTask.reset();
    m_allTasks.clear();
    m_taskDelegates.clear();
}

void DownloadManager::readNetworkStatus()
{
    // The number is later compared with this class's NetworkStatus values, so both enumerations
    // must number their states alike.
    m_networkStatus = uint32_t(Net::Reachability::shared().currentReachabilityStatus());
}

bool DownloadManager::isQueued(DownloadTask const* task) const
{
    return std::any_of(m_allTasks.begin(), m_allTasks.end(), [task](auto const& queued) { return queued.get() == task; });
}

void DownloadManager::addDownloadTask(std::shared_ptr<DownloadTask> const& task)
{
    // A task runs in one queue place only; queueing it again would run and report it twice.
    if (!task || isQueued(task.get()))
        return;
    auto keep = task;
    // The delegate must be read before the next statement replaces it with the manager. A task
    // without a live delegate gets no map entry, and its messages are then dropped.
    if (auto delegate = task->delegate().lock())
        m_taskDelegates[task.get()] = delegate;
    task->setDelegate(weak_from_this());
    m_allTasks.push_back(task);
    // An equal priority waits: with a current task of priority 2, a new 2 stays queued while a new
    // 3 pauses it and takes over.
    if (m_currentTask && m_currentTask->priority() >= task->priority())
        return;
    if (m_currentTask)
        m_currentTask->pause();
    m_currentTask = task;
    updateCurrentTask();
}

void DownloadManager::selectNextTask()
{
    std::shared_ptr<DownloadTask> next;
    for (auto const& task : m_allTasks) {
        // The strict comparison keeps the earliest among equals: priorities 1, 3, 3 give the first
        // 3. An empty queue leaves no current task, and updateCurrentTask() then turns the
        // indicator off.
        if (!next || task->priority() > next->priority())
            next = task;
    }
    m_currentTask = next;
    updateCurrentTask();
}

uint32_t DownloadManager::networkStatusForTask(DownloadTask const& task) const
{
    if (m_networkStatus == ReachableViaWiFi)
        return m_networkStatus;
    // A task that fetches only from this machine (a local content folder) needs no network and
    // costs no cellular data: it runs as on Wi-Fi.
    auto const& monitor = Net::Reachability::shared();
    // Finished items no longer count. Offline, a task with a done remote item and a pending local
    // one still gets ReachableViaWiFi, while a single pending remote item brings back the real
    // status.
    for (auto const& item : task.downloadItems()) {
        if (item->downloadState() != DownloadItem::Done && !monitor.isOnThisMachine(item->serverPath()))
            return m_networkStatus;
    }
    return ReachableViaWiFi;
}

void DownloadManager::updateCurrentTask()
{
    auto task = m_currentTask;
    if (task) {
        uint32_t networkStatus = networkStatusForTask(*task);
        // Tested before the network, so an urgent task without network is paused in the background
        // rather than failed.
        if (m_backgroundActive) {
            task->pause();
        } else if (networkStatus == NotReachable) {
            if (task->urgent()) {
                task->cancelAll();
                // Handled as a failure with no error: the delegate hears it, the task ends and the
                // next one is chosen, all before this returns.
                downloadTask(task, std::optional<Net::Error>());
                return;
            }
            task->pause();
        } else if (networkStatus == ReachableViaWWAN) {
            // Urgent tasks use cellular data even when m_wwanAllowed is false.
            if (task->urgent() || m_wwanAllowed)
                task->start();
            else
                task->pause();
        } else {
            task->start();
        }
    }
    // Starting may have ended the task and chosen another; the indicator follows what is current now.
    UI::Application::shared().setNetworkActivityIndicatorVisible(m_currentTask && m_currentTask->inProgress());
}

std::shared_ptr<DownloadTaskDelegate> DownloadManager::receiver(std::shared_ptr<DownloadTask> const& task) const
{
    // The background task is looked up first and never falls back to the map; once its delegate is
    // gone, its messages go nowhere.
    if (task && task == m_backgroundTask)
        return m_backgroundTaskDelegate.lock();
    auto found = m_taskDelegates.find(task.get());
    return found == m_taskDelegates.end() ? nullptr : found->second;
}

void DownloadManager::downloadTaskFinished(std::shared_ptr<DownloadTask> const& task)
{
    auto keep = task;
    // The delegate may call update() and drop the instance; this reference keeps the manager alive
    // until taskFinished() has run.
    auto self = shared_from_this();
    if (auto target = receiver(keep))
        target->downloadTaskFinished(keep);
    taskFinished(keep);
}

void DownloadManager::downloadTask(std::shared_ptr<DownloadTask> const& task, std::optional<Net::Error> const& error)
{
    auto keep = task;
    auto self = shared_from_this();
    if (auto target = receiver(keep))
        target->downloadTask(keep, error);
    taskFinished(keep);
}

void DownloadManager::downloadTask(std::shared_ptr<DownloadTask> const& task, float progress)
{
    auto keep = task;
    if (auto target = receiver(keep))
        target->downloadTask(keep, progress);
}

void DownloadManager::taskFinished(std::shared_ptr<DownloadTask> const& task)
{
    if (!task)
        return;
    // The argument may refer to the very pointer erased from the queue below, so a copy keeps the
    // task alive to the end.
    auto keep = task;
    m_taskDelegates.erase(keep.get());
    auto place = std::find(m_allTasks.begin(), m_allTasks.end(), keep);
    // A task that has already left the queue stops here, so ending it twice neither marks items
    // again nor chooses another task.
    if (place == m_allTasks.end())
        return;
    m_allTasks.erase(place);

    // Done items are passed on before the next task is chosen, so it starts with them already
    // marked. Both paths must match: the same local path with another URL stays pending.
    for (auto const& item : keep->downloadItems()) {
        if (item->downloadState() != DownloadItem::Done)
            continue;
        for (auto const& other : m_allTasks) {
            for (auto const& waiting : other->downloadItems()) {
                if (waiting->isEqualToItem(*item))
                    waiting->setDownloadState(DownloadItem::Done);
            }
        }
    }
    // Ending a waiting task leaves the running one undisturbed.
    if (keep == m_currentTask)
        selectNextTask();
    if (keep == m_backgroundTask) {
        m_backgroundTask.reset();
        m_backgroundTaskDelegate.reset();
    }
}

std::shared_ptr<DownloadTask> DownloadManager::createBackgroundTask(std::vector<std::shared_ptr<DownloadItem>> items)
{
    if (m_backgroundTask) {
        // A copy is needed because cancelDownloadTask() clears the member.
        auto previous = m_backgroundTask;
        cancelDownloadTask(previous, true);
        m_backgroundTask.reset();
    }
    auto task = DownloadTask::taskWithItems(std::move(items), DownloadTask::BackgroundPreload);
    m_backgroundTask = task;
    addDownloadTask(task);
    return task;
}

void DownloadManager::cancelBackgroundTask()
{
    if (m_backgroundTask) {
        auto task = m_backgroundTask;
        cancelDownloadTask(task, true);
    }
}

void DownloadManager::cancelDownloadTask(std::shared_ptr<DownloadTask> const& task, bool forceStop)
{
    if (!task)
        return;
    auto keep = task;
    // Cleared before taskFinished() can compare it, so m_backgroundTaskDelegate survives a cancel
    // and also serves a background task created afterwards. Only a background task that ends by
    // itself clears that delegate.
    if (keep == m_backgroundTask)
        m_backgroundTask.reset();
    // Forgotten before the cancel, so whatever the task reports from here on finds no receiver.
    m_taskDelegates.erase(keep.get());
    if (forceStop) {
        keep->cancelAll();
        taskFinished(keep);
    } else {
        // The task stays queued, and may stay current, until its own final message reaches
        // taskFinished().
        keep->cancelInactive();
    }
}

void DownloadManager::cancelDownloadTasksForDelegate(DownloadTaskDelegate const* delegate, bool forceStop)
{
    if (!delegate)
        return;
    if (m_backgroundTaskDelegate.lock().get() == delegate)
        m_backgroundTaskDelegate.reset();
    // Collected first, because a forced cancel erases from m_allTasks and would invalidate a loop
    // running over it.
    std::vector<std::shared_ptr<DownloadTask>> tasks;
    for (auto const& task : m_allTasks) {
        auto found = m_taskDelegates.find(task.get());
        if (found != m_taskDelegates.end() && found->second.get() == delegate)
            tasks.push_back(task);
    }
    for (auto const& task : tasks)
        cancelDownloadTask(task, forceStop);
}

void DownloadManager::allow3GForAllTasks(bool allowed)
{
    m_wwanAllowed = allowed;
    updateCurrentTask();
}

void DownloadManager::didEnterBackground()
{
    m_backgroundActive = true;
    // Changes are ignored while in the background; didEnterForeground() makes up for them by
    // reading the status afresh before it applies the policy.
    m_monitorReporting = false;
    readNetworkStatus();
    updateCurrentTask();
}

void DownloadManager::didEnterForeground()
{
    m_backgroundActive = false;
    m_monitorReporting = true;
    readNetworkStatus();
    updateCurrentTask();
}

void DownloadManager::reachabilityChanged()
{
    if (!m_monitorReporting)
        return;
    readNetworkStatus();
    updateCurrentTask();
}

std::vector<std::shared_ptr<DownloadItem>> DownloadManager::missingItems(std::vector<DownloadContentFile> const& files) const
{
    std::vector<std::shared_ptr<DownloadItem>> items;
    std::set<std::string> listed;
    for (auto const& file : files) {
        if (file.localPath.empty() || file.serverPath.empty() || Foundation::FileSystem::exists(file.localPath))
            continue;
        // The first entry for a local path wins, even when a later one names another URL, so one
        // list never has two items writing to the same place.
        if (!listed.insert(file.localPath).second)
            continue;
        items.push_back(DownloadItem::ItemWithLocalPath(file.localPath, file.serverPath));
    }
    return items;
}

std::vector<std::shared_ptr<DownloadItem>> DownloadManager::contentForPose(std::shared_ptr<Pose> const& pose,
    std::shared_ptr<Program> const& program)
{
    if (!m_contentSource || !pose)
        return {};
    return missingItems(m_contentSource->contentFilesForPose(pose, program));
}

std::vector<std::shared_ptr<DownloadItem>> DownloadManager::contentForPlaylistFromProgram(std::shared_ptr<Program> const& program)
{
    if (!m_contentSource || !program)
        return {};
    return missingItems(m_contentSource->contentFilesForPlaylist(program));
}

std::vector<std::shared_ptr<DownloadItem>> DownloadManager::contentForProgram(std::shared_ptr<Program> const& program)
{
    if (!m_contentSource || !program)
        return {};
    // A file two steps need is listed twice; the task fetches it once.
    std::vector<std::shared_ptr<DownloadItem>> items;
    // Duplicates are removed within each step only: steps needing {a, b} and {b} give a, b, b, as
    // three separate items.
    for (auto const& pose : m_contentSource->sortedPosesForProgram(program)) {
        auto list = contentForPose(pose, program);
        items.insert(items.end(), list.begin(), list.end());
    }
    auto playlist = contentForPlaylistFromProgram(program);
    items.insert(items.end(), playlist.begin(), playlist.end());
    return items;
}
