#pragma once

#include "DownloadContentSource.h"
#include "DownloadTask.h"
#include "DownloadTaskDelegate.h"

#include <foundation/NotificationCenter.h>

#include <map>
#include <memory>
#include <vector>

// The one download queue of the application. Exactly one queued task, the current task, may run:
// the one of highest priority, the earliest queued among equals; a newly queued task takes over only
// with a strictly higher priority, and the task it pushed aside continues from its paused item when
// it is chosen again. The current task pauses while the application is in the background or the
// network does not allow it; urgent work fails at once without network. A task that fetches only
// from this machine (a local content folder) runs whatever the network.
//
// The manager holds the delegate each task had when it was queued until the task ends or is
// cancelled, and passes the task's messages on to it. The background task (the full content
// download) reports to a delegate of its own that is not held.
class DownloadManager : public DownloadTaskDelegate, public std::enable_shared_from_this<DownloadManager> {
public:
    enum NetworkStatus : uint32_t { NotReachable = 0, ReachableViaWWAN = 1, ReachableViaWiFi = 2 };

    // The one instance, made on first use.
    static DownloadManager& manager();
    // Drops the instance, so that the next manager() makes a new one.
    static void update();
    // Refused: the manager is made only by manager().
    static DownloadManager* alloc();

    ~DownloadManager() override;
    DownloadManager(DownloadManager const&) = delete;
    DownloadManager& operator=(DownloadManager const&) = delete;

    // Queues a task; the manager becomes its delegate and holds the one it had. Without network an
    // urgent task fails before this returns.
    void addDownloadTask(std::shared_ptr<DownloadTask> const& task);
    // Replaces the background task by a priority-1 task over the items, queued without delegate.
    std::shared_ptr<DownloadTask> createBackgroundTask(std::vector<std::shared_ptr<DownloadItem>> items);
    void cancelBackgroundTask();
    // Forgets the task's delegate. With force the task cancels all its items and ends at once;
    // without, only its items that have not started are cancelled and it ends by itself, silently.
    void cancelDownloadTask(std::shared_ptr<DownloadTask> const& task, bool forceStop);
    // Cancels every queued task queued with this delegate (by identity), and clears the background
    // task's delegate when it is this object; the background task itself goes on.
    void cancelDownloadTasksForDelegate(DownloadTaskDelegate const* delegate, bool forceStop);

    bool backgroundTaskInProgress() const { return m_backgroundTask != nullptr; }
    bool isInternetReachable() const { return m_networkStatus != NotReachable; }
    bool isInternetReachableViaWiFi() const { return m_networkStatus == ReachableViaWiFi; }
    void allow3GForAllTasks(bool allowed);

    // Lists of the missing files of a program (its steps in order, then its playlist), of one step
    // and of the program's playlist, as new items. Empty until a content source is installed.
    std::vector<std::shared_ptr<DownloadItem>> contentForProgram(std::shared_ptr<Program> const& program);
    std::vector<std::shared_ptr<DownloadItem>> contentForPose(std::shared_ptr<Pose> const& pose, std::shared_ptr<Program> const& program);
    std::vector<std::shared_ptr<DownloadItem>> contentForPlaylistFromProgram(std::shared_ptr<Program> const& program);
    void setContentSource(std::shared_ptr<DownloadContentSource> source) { m_contentSource = std::move(source); }
    std::shared_ptr<DownloadContentSource> const& contentSource() const { return m_contentSource; }

    // Application state and network changes (the manager observes the notifications itself).
    void didEnterBackground();
    void didEnterForeground();
    void reachabilityChanged();
    // Applies the run policy to the current task.
    void updateCurrentTask();
    // Makes the first of the highest priority the current task.
    void selectNextTask();
    // Ends a task: it leaves the queue, its equal items elsewhere take its finished files.
    void taskFinished(std::shared_ptr<DownloadTask> const& task);

    void downloadTaskFinished(std::shared_ptr<DownloadTask> const& task) override;
    void downloadTask(std::shared_ptr<DownloadTask> const& task, std::optional<Net::Error> const& error) override;
    void downloadTask(std::shared_ptr<DownloadTask> const& task, float progress) override;

    uint32_t networkStatus() const { return m_networkStatus; }
    void setNetworkStatus(uint32_t status) { m_networkStatus = status; }
    std::shared_ptr<DownloadTask> const& currentTask() const { return m_currentTask; }
    void setCurrentTask(std::shared_ptr<DownloadTask> task) { m_currentTask = std::move(task); }
    std::shared_ptr<DownloadTask> const& backgroundTask() const { return m_backgroundTask; }
    void setBackgroundTask(std::shared_ptr<DownloadTask> task) { m_backgroundTask = std::move(task); }
    std::weak_ptr<DownloadTaskDelegate> const& backgroundTaskDelegate() const { return m_backgroundTaskDelegate; }
    void setBackgroundTaskDelegate(std::weak_ptr<DownloadTaskDelegate> delegate) { m_backgroundTaskDelegate = std::move(delegate); }
    bool wwanAllowed() const { return m_wwanAllowed; }
    bool backgroundActive() const { return m_backgroundActive; }
    std::vector<std::shared_ptr<DownloadTask>> const& allTasks() const { return m_allTasks; }

private:
    DownloadManager() = default;
    void hiddenInit();
    void readNetworkStatus();
    // The network status the run policy applies to the task.
    uint32_t networkStatusForTask(DownloadTask const& task) const;
    // The receiver of a queued task's messages: the background delegate or the remembered one.
    std::shared_ptr<DownloadTaskDelegate> receiver(std::shared_ptr<DownloadTask> const& task) const;
    bool isQueued(DownloadTask const* task) const;
    std::vector<std::shared_ptr<DownloadItem>> missingItems(std::vector<DownloadContentFile> const& files) const;

    bool m_wwanAllowed { false };
    bool m_backgroundActive { false };
    bool m_monitorReporting { false };
    std::vector<std::shared_ptr<DownloadTask>> m_allTasks;
    std::map<DownloadTask const*, std::shared_ptr<DownloadTaskDelegate>> m_taskDelegates;
    std::weak_ptr<DownloadTaskDelegate> m_backgroundTaskDelegate;
    std::shared_ptr<DownloadTask> m_backgroundTask;
    uint32_t m_networkStatus { NotReachable };
    std::shared_ptr<DownloadTask> m_currentTask;
    std::shared_ptr<DownloadContentSource> m_contentSource;
    std::vector<Foundation::ObserverToken> m_observers;
};
