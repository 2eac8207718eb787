#pragma once

#include "LoadingActions.h"
#include "LoadingView.h"

#include <download/DownloadTask.h>
#include <download/DownloadTaskDelegate.h>
#include <screens/BaseController.h>

#include <map>
#include <memory>

// The base of every screen that fetches content before it shows it. It starts download tasks with
// success, failure and cancel actions, shows the overlay with progress for the one task it waits for,
// and cancels its own downloads when it goes away: the task behind the overlay at once, the others
// after their file in flight. After a failure, or a cancel that has an action, the subclass hides the
// overlay itself. Screens are always owned by a shared_ptr, which the download manager holds while a
// task of the screen runs.
class BaseLoadingController : public BaseController, public DownloadTaskDelegate, public LoadingViewDelegate {
public:
    BaseLoadingController();
    ~BaseLoadingController() override;
    std::string className() const override { return "BaseLoadingController"; }

    // nil task: an overlay that stands for no download.
    void showLoadingAnimated(bool animated, std::shared_ptr<DownloadTask> const& task);
    // Always the short fade.
    void hideLoadingAnimated(bool animated);
    void cancelDownloads();
    void startDownloadTask(std::shared_ptr<DownloadTask> const& task, bool showLoading, LoadingActions actions);
    // The target keeps the actions from running once it is gone.
    void startDownloadTask(std::shared_ptr<DownloadTask> const& task, bool showLoading, std::weak_ptr<void> target,
        std::function<void()> onSuccess, std::function<void(std::optional<Net::Error> const&)> onFailure,
        std::function<void()> onCancel);

    // Hooks for subclasses, run after the overlay is shown and after it is hidden.
    virtual void loadingStarted() { }
    virtual void loadingFinished() { }

    void layoutPortrait() override;
    void layoutLandscape() override;
    void viewWillDisappear(bool animated) override;

    void downloadTaskFinished(std::shared_ptr<DownloadTask> const& task) override;
    void downloadTask(std::shared_ptr<DownloadTask> const& task, std::optional<Net::Error> const& error) override;
    void downloadTask(std::shared_ptr<DownloadTask> const& task, float progress) override;
    void didTouchCancelButtonInLoadingView(LoadingView& loadingView) override;

    std::shared_ptr<LoadingView> const& loadingView() const { return m_loadingView; }
    std::shared_ptr<DownloadTask> const& currentTask() const { return m_currentTask; }
    void setCurrentTask(std::shared_ptr<DownloadTask> task) { m_currentTask = std::move(task); }
    std::map<DownloadTask const*, LoadingActions> const& loadingActions() const { return m_loadingActions; }

private:
    std::shared_ptr<DownloadTaskDelegate> selfAsDelegate();

    std::shared_ptr<LoadingView> m_loadingView;
    std::shared_ptr<DownloadTask> m_currentTask;
    std::map<DownloadTask const*, LoadingActions> m_loadingActions;
};
