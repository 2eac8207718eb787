#pragma once

#include "FullDownloadSnapshot.h"
#include "LoadingView.h"

#include <download/DownloadItem.h>
#include <download/DownloadTaskDelegate.h>
#include <screens/HXViewController.h>
#include <ui/ActivityIndicator.h>
#include <ui/AlertView.h>
#include <ui/Button.h>
#include <ui/Label.h>
#include <ui/ScrollView.h>
#include <ui/WebView.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// The options screen that fetches every catalogue content file not yet on the device in one go. The
// missing files are gathered on a worker of the screen's own from a snapshot taken on the main
// thread; after the user confirms, they become the download manager's background task, which goes on
// when the screen goes away and whose progress a new screen shows again.
class DownloadViewController : public HXViewController,
                               public DownloadTaskDelegate,
                               public LoadingViewDelegate,
                               public UI::AlertViewDelegate,
                               public UI::WebViewDelegate {
public:
    enum AlertTag { ErrorAlert = 1, ConfirmAlert = 2, WiFiAlert = 3, AllLoadedAlert = 4 };

    DownloadViewController();
    ~DownloadViewController() override;
    std::string className() const override { return "DownloadViewController"; }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(UI::InterfaceOrientation orientation) override;
    std::string portraitBackgroundImageName() const override { return "base_popover_background.jpg"; }
    std::string landscapeBackgroundImageName() const override { return "base_popover_background.jpg"; }

    void didTouchCancelButtonInLoadingView(LoadingView& loadingView) override;
    void didDismissWithButtonIndex(UI::AlertView& alert, int buttonIndex) override;

    void updateDownloadInfo();
    // The alert for no network, or for a failed download (which says what failed, see ContentFailureAlert).
    void showErrorAlert(std::optional<Net::Error> const& error = std::nullopt);
    void showWiFiAlert();
    void hideAlertView();
    void startDownload(std::vector<std::shared_ptr<DownloadItem>> const& items);
    void stopDownload();
    void updateProgressWith(float progress);
    void cancelDownloading();
    void cancelGatheringDownloadInfo();
    void endCheckingDownloadInfoWithItems(std::optional<std::vector<std::shared_ptr<DownloadItem>>> items);
    void allContentDownloaded();

    void downloadTaskFinished(std::shared_ptr<DownloadTask> const& task) override;
    void downloadTask(std::shared_ptr<DownloadTask> const& task, std::optional<Net::Error> const& error) override;
    void downloadTask(std::shared_ptr<DownloadTask> const& task, float progress) override;

    void webViewDidFinishLoad(UI::WebView& webView) override;
    void webViewTouched();
    void copyURLItemTouched();
    void downloadButtonTouched();

    std::shared_ptr<UI::Button> const& downloadButton() const { return m_downloadButton; }
    std::shared_ptr<UI::ActivityIndicator> const& downloadContentIndicatorView() const { return m_downloadContentIndicatorView; }
    std::shared_ptr<LoadingView> const& loadingView() const { return m_loadingView; }
    std::vector<std::shared_ptr<DownloadItem>> const& itemsToDownload() const { return m_itemsToDownload; }
    std::shared_ptr<UI::WebView> const& webView() const { return m_webView; }
    std::string const& contentLink() const { return m_contentLink; }
    std::shared_ptr<UI::AlertView> const& alertView() const { return m_alertView; }
    void setAlertView(std::shared_ptr<UI::AlertView> alert) { m_alertView = std::move(alert); }
    // Whether a gathering runs now (its report has not been handled).
    bool isGathering() const { return m_operationQueue != nullptr; }
    // Whether the edit menu with the copy command shows.
    bool isCopyMenuVisible() const;

private:
    // One gathering: its worker and the flag by which the screen cancels it.
    struct Gathering {
        std::atomic<bool> cancelled { false };
        std::thread worker;
    };
    void showAlert(int tag, std::string const& title, std::string const& message, std::string const& cancel, std::vector<std::string> others);
    void showDownloadButton();

    std::shared_ptr<UI::Button> m_downloadButton;
    std::shared_ptr<UI::ActivityIndicator> m_downloadContentIndicatorView;
    std::shared_ptr<UI::Label> m_label;
    std::shared_ptr<LoadingView> m_loadingView;
    std::shared_ptr<Gathering> m_operationQueue;
    std::vector<std::shared_ptr<DownloadItem>> m_itemsToDownload;
    std::shared_ptr<UI::Button> m_copyButton;
    std::shared_ptr<UI::ScrollView> m_scrollView;
    std::shared_ptr<UI::WebView> m_webView;
    std::string m_contentLink;
    std::shared_ptr<UI::AlertView> m_alertView;
};
