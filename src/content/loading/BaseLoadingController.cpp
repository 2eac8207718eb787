/*
 * Runs a screen's download tasks and the overlay for the one it waits for. startDownloadTask files
 * the actions under the task's address, makes the screen its delegate and hands it to the manager,
 * whose reports come back through the downloadTask methods. The end of a task takes its record out
 * of m_loadingActions before an action runs, so an action runs at most once. Clearing that map is
 * how cancelDownloads silences whatever is still running.
 */
#include "BaseLoadingController.h"

#include <download/DownloadManager.h>
#include <ui/Application.h>

BaseLoadingController::BaseLoadingController()
    : m_loadingView(std::make_shared<LoadingView>())
{
    m_loadingView->setDelegate(this);
}

BaseLoadingController::~BaseLoadingController()
{
    // The manager held this screen while any task of it ran with a delegate, so what is left here
    // are tasks it no longer reports: cut them short by identity without asking for a shared pointer.
    m_loadingActions.clear();
    auto& manager = DownloadManager::manager();
    if (m_currentTask) {
        // Empties the member while the local pointer keeps the task alive through the call.
        auto task = std::move(m_currentTask);
        manager.cancelDownloadTask(task, true);
    }
    manager.cancelDownloadTasksForDelegate(this, false);
    m_loadingView->setDelegate(nullptr);
    // Undoes what showLoadingAnimated set if the overlay is still up. hideLoadingAnimated is not
    // used, as a virtual hook called from a destructor no longer reaches the subclass.
    if (m_loadingView->alpha() > 0)
        UI::Application::shared().setIdleTimerDisabled(false);
}

std::shared_ptr<DownloadTaskDelegate> BaseLoadingController::selfAsDelegate()
{
    // The cast goes down to this class first, since only from here does the pointer convert to the
    // delegate interface. The result shares ownership of the screen.
    return std::static_pointer_cast<BaseLoadingController>(shared_from_this());
}

void BaseLoadingController::showLoadingAnimated(bool animated, std::shared_ptr<DownloadTask> const& task)
{
    m_currentTask = task;
    UI::Application::shared().setIdleTimerDisabled(true);
    m_loadingView->showAnimated(animated);
    loadingStarted();
}

void BaseLoadingController::hideLoadingAnimated(bool)
{
    m_currentTask.reset();
    UI::Application::shared().setIdleTimerDisabled(false);
    m_loadingView->hideAnimated(false);
    // cancelDownloads comes here whether or not an overlay was up, so an override must bear a call
    // without a loadingStarted before it.
    loadingFinished();
}

void BaseLoadingController::cancelDownloads()
{
    // Cleared first, so a report made during the cancelling finds no action to run.
    m_loadingActions.clear();
    auto& manager = DownloadManager::manager();
    if (auto task = m_currentTask)
        manager.cancelDownloadTask(task, true);
    manager.cancelDownloadTasksForDelegate(this, false);
    hideLoadingAnimated(false);
}

void BaseLoadingController::startDownloadTask(std::shared_ptr<DownloadTask> const& task, bool showLoading, LoadingActions actions)
{
    if (!task)
        return;
    // The copies hold the task and the screen until the end, even if a call below lets go of the
    // caller's pointer.
    auto keep = task;
    auto self = shared_from_this();
    keep->setDelegate(selfAsDelegate());
    // Must be filed before the task is added, so that a task which ends early still finds its
    // actions.
    m_loadingActions[keep.get()] = std::move(actions);
    if (showLoading)
        showLoadingAnimated(false, keep);
    DownloadManager::manager().addDownloadTask(keep);
}

void BaseLoadingController::startDownloadTask(std::shared_ptr<DownloadTask> const& task, bool showLoading, std::weak_ptr<void> target,
    std::function<void()> onSuccess, std::function<void(std::optional<Net::Error> const&)> onFailure, std::function<void()> onCancel)
{
    // Any action may be empty; each is tested before it is called.
    LoadingActions actions;
    actions.successAction = std::move(onSuccess);
    actions.failureAction = std::move(onFailure);
    actions.cancelAction = std::move(onCancel);
    actions.hasTarget = true;
    actions.target = std::move(target);
    startDownloadTask(task, showLoading, std::move(actions));
}

void BaseLoadingController::layoutPortrait()
{
    BaseController::layoutPortrait();
    m_loadingView->layoutPortrait();
}

void BaseLoadingController::layoutLandscape()
{
    BaseController::layoutLandscape();
    m_loadingView->layoutLandscape();
}

void BaseLoadingController::viewWillDisappear(bool animated)
{
    BaseController::viewWillDisappear(animated);
    // With the actions dropped, a file that arrives late cannot open a video from a screen the
    // user has left.
    cancelDownloads();
}

void BaseLoadingController::downloadTaskFinished(std::shared_ptr<DownloadTask> const& task)
{
    auto self = shared_from_this();
    // Hidden before the success action runs: that action may wait for a new task, whose overlay a
    // later hide would take down.
    if (task && task == m_currentTask)
        hideLoadingAnimated(true);
    auto found = m_loadingActions.find(task.get());
    if (found == m_loadingActions.end())
        return;
    // An ended task's record is never used again; dropping it keeps a later task made at the same
    // address from finding it. The action may start new tasks.
    auto actions = std::move(found->second);
    m_loadingActions.erase(found);
    if (actions.successAction && actions.targetAlive())
        actions.successAction();
}

void BaseLoadingController::downloadTask(std::shared_ptr<DownloadTask> const& task, std::optional<Net::Error> const& error)
{
    auto self = shared_from_this();
    auto found = m_loadingActions.find(task.get());
    if (found == m_loadingActions.end())
        return;
    auto actions = std::move(found->second);
    m_loadingActions.erase(found);
    // The error may be empty and is passed on as it is, so a failure action must not count on one.
    if (actions.failureAction && actions.targetAlive())
        actions.failureAction(error);
}

void BaseLoadingController::downloadTask(std::shared_ptr<DownloadTask> const& task, float progress)
{
    // Background tasks report here too; only the awaited one moves the bar.
    if (task && task == m_currentTask)
        m_loadingView->setProgress(progress);
}

void BaseLoadingController::didTouchCancelButtonInLoadingView(LoadingView&)
{
    auto self = shared_from_this();
    // True for an overlay without a task, and for a second touch after a cancel action left the
    // overlay up.
    if (!m_currentTask) {
        hideLoadingAnimated(true);
        return;
    }
    auto task = std::move(m_currentTask);
    DownloadManager::manager().cancelDownloadTask(task, true);
    LoadingActions actions;
    if (auto found = m_loadingActions.find(task.get()); found != m_loadingActions.end()) {
        actions = std::move(found->second);
        m_loadingActions.erase(found);
    }
    if (actions.cancelAction && actions.targetAlive()) {
        actions.cancelAction();
        return;
    }
    hideLoadingAnimated(true);
}
