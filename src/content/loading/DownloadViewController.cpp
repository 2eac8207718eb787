/*
 * Finds the content files missing on the device, asks the user to confirm, and follows the
 * download manager while it fetches them. A touch on the button takes a snapshot on the main
 * thread and hands it to a worker, whose report comes back to the main thread as an alert or as a
 * quietly stopped indicator. The found items wait in m_itemsToDownload while the alerts are
 * answered, and the tag of the dismissed alert decides the next step. The manager then owns the
 * transfer and calls back with progress, an error or the end, so leaving the screen cancels a
 * gathering but not a download.
 */
#include "DownloadViewController.h"

#include "ContentFailureAlert.h"

#include <ContentPaths.h>
#include <download/DownloadManager.h>
#include <foundation/Bundle.h>
#include <foundation/FileSystem.h>
#include <foundation/Formatter.h>
#include <foundation/RealWork.h>
#include <foundation/RunLoop.h>
#include <foundation/Strings.h>
#include <helpers/HXNSStringAdditions.h>
#include <net/Reachability.h>
#include <ui/Application.h>
#include <ui/MenuController.h>
#include <ui/NavigationController.h>
#include <ui/Pasteboard.h>

namespace {

std::string localized(char const* key, char const* table = "Localizable")
{
    return Foundation::Strings::localized(key, table);
}

// A local content folder needs no network, nor costs cellular data.
bool contentServerOnThisMachine()
{
    return Net::Reachability::shared().isOnThisMachine(ContentPaths::serverBaseURL());
}

}

DownloadViewController::DownloadViewController() = default;

DownloadViewController::~DownloadViewController()
{
    // The alert, the loading view and the web view were handed `this` as their delegate and are
    // shared objects that may outlive the screen, so each link is cut before the members go.
    hideAlertView();
    // The background task goes on; only this screen's display of it ends.
    UI::Application::shared().setIdleTimerDisabled(false);
    // The views exist only once loadView has run; a screen destroyed before that has none of them.
    if (m_loadingView)
        m_loadingView->setDelegate(nullptr);
    if (m_webView) {
        m_webView->setDelegate(nullptr);
        m_webView->stopLoading();
    }
    // A gathering holds the screen until it has reported, so none can run here; a worker that is
    // still winding down after its report is waited for.
    if (m_operationQueue) {
        // The flag is set before the join so that a worker still testing files stops at its next
        // poll. The join itself is required: destroying a joinable std::thread ends the program.
        m_operationQueue->cancelled = true;
        if (m_operationQueue->worker.joinable())
            m_operationQueue->worker.join();
    }
}

void DownloadViewController::loadView()
{
    UI::ViewController::loadView();
    auto const& root = view();
    UI::Rect bounds = root->bounds();
    setTitle(localized("DownloadTitle"));

    m_downloadButton = UI::Button::buttonWithType(UI::Button::Type::Custom);
    auto normal = UI::Image::imageNamed("myprograms_add_program_normal.png");
    auto highlighted = UI::Image::imageNamed("myprograms_add_program_highlighted.png");
    // A missing picture leaves the button without a background but still 40 high, so it can be
    // touched.
    double buttonHeight = normal ? normal->size().height : 40;
    if (normal)
        m_downloadButton->setBackgroundImage(normal->stretchableImage(10, 0), UI::Control::Normal);
    if (highlighted)
        m_downloadButton->setBackgroundImage(highlighted->stretchableImage(10, 0), UI::Control::Highlighted);
    m_downloadButton->setTitle(localized("CheckAvailableContent"));
    m_downloadButton->titleLabel().setFont(UI::Font::boldSystemFont(16));
    m_downloadButton->setFrame({ 0, 0, 260, buttonHeight });
    // A first position only: viewWillAppear moves the centre up to 35, and the indicator with it.
    m_downloadButton->setCenter({ bounds.width() / 2, 85 });
    m_downloadButton->setAutoresizingMask(UI::View::FlexibleLeftMargin | UI::View::FlexibleRightMargin);
    m_downloadButton->addTarget(UI::Control::TouchUpInside, [this](UI::Control&) { downloadButtonTouched(); });
    root->addSubview(m_downloadButton);

    m_label = std::make_shared<UI::Label>(UI::Rect(10, 80, bounds.width() - 20, 18));
    m_label->setBackgroundColor(UI::Color::clear());
    m_label->setTextAlignment(UI::TextAlignment::Center);
    m_label->setFont(UI::Font::systemFont(18));
    m_label->setTextColor(UI::Color::rgb255(250, 111, 176));
    m_label->setText(localized("DownloadOrTitle"));
    root->addSubview(m_label);

    m_downloadContentIndicatorView = std::make_shared<UI::ActivityIndicator>(UI::ActivityIndicator::Style::White);
    m_downloadContentIndicatorView->setCenter(m_downloadButton->center());
    m_downloadContentIndicatorView->setAutoresizingMask(m_downloadButton->autoresizingMask());
    root->addSubview(m_downloadContentIndicatorView);

    // The top lies at 107 and the height is 118 less than the screen's, which leaves 11 below:
    // with bounds 480 high the view is 362 high and ends at 469.
    m_scrollView = std::make_shared<UI::ScrollView>(UI::Rect(12, 107, bounds.width() - 24, bounds.height() - 118));
    m_scrollView->setAutoresizingMask(UI::View::FlexibleSize);
    m_scrollView->setShowsVerticalScrollIndicator(false);
    m_scrollView->setBackgroundColor(UI::Color::clear());
    m_scrollView->setBounces(true);
    root->addSubview(m_scrollView);

    m_webView = std::make_shared<UI::WebView>(UI::Rect({ 0, 0 }, m_scrollView->frame().size));
    m_webView->setAutoresizingMask(UI::View::FlexibleSize);
    m_webView->setBackgroundColor(UI::Color::clear());
    m_webView->setOpaque(false);
    // The page takes no touches itself; the transparent copy button added over it with the same
    // frame receives them and opens the menu.
    m_webView->setUserInteractionEnabled(false);
    m_webView->setDelegate(this);
    m_scrollView->addSubview(m_webView);

    m_copyButton = UI::Button::buttonWithType(UI::Button::Type::Custom);
    m_copyButton->setFrame(m_webView->frame());
    m_copyButton->setAutoresizingMask(m_webView->autoresizingMask());
    m_copyButton->addTarget(UI::Control::TouchUpInside, [this](UI::Control&) { webViewTouched(); });
    // Named by the address it lies over, as a screen reader would read the page.
    m_copyButton->setAccessibilityLabel(m_contentLink);
    m_scrollView->addSubview(m_copyButton);

    // Added last and as large as the screen, so that while it shows it covers the button and the
    // page.
    m_loadingView = std::make_shared<LoadingView>(bounds);
    m_loadingView->setAutoresizingMask(UI::View::FlexibleSize);
    m_loadingView->setDelegate(this);
    root->addSubview(m_loadingView);
}

void DownloadViewController::viewWillAppear(bool animated)
{
    HXViewController::viewWillAppear(animated);
    auto& manager = DownloadManager::manager();
    // The manager's reference to its delegate is weak (viewWillDisappear has to lock it), so
    // registering does not keep this screen alive. It is done before the check for a running task
    // below, so that a screen opened in mid-download gets the further progress.
    manager.setBackgroundTaskDelegate(std::static_pointer_cast<DownloadViewController>(shared_from_this()));
    UI::Rect bounds = view()->bounds();
    m_downloadButton->setCenter({ bounds.width() / 2, 35 });
    m_label->setFrame({ 10, 80, bounds.width() - 20, 18 });
    m_downloadContentIndicatorView->setCenter(m_downloadButton->center());

    // The address offered for copying is the content server this application fetches from, not a
    // fixed text of the strings table.
    m_contentLink = ContentPaths::serverBaseURL();
    m_copyButton->setAccessibilityLabel(m_contentLink);
    std::string page;
    if (auto path = Foundation::Bundle::pathForResource("download", "html"))
        page = Foundation::FileSystem::readText(*path).value_or(std::string());
    // The page is a resource that fills in the link: only %@ is given, by the safe formatter, and the
    // address goes into the HTML escaped, with a break opportunity after each "/" so that a long one
    // wraps within the page instead of running off it.
    std::string shown;
    // Escaping runs over the whole address first; a break tag inserted earlier would be escaped
    // too and appear as text. For "a/b" the loop puts one break between the slash and the "b".
    for (char c : HXNSStringAdditions::htmlEscapedString(m_contentLink)) {
        shown += c;
        if (c == '/')
            shown += "<wbr>";
    }
    m_webView->loadHTMLString(Foundation::Formatter::format(page, shown));

    // A task begun by an earlier screen is still running: the display state that startDownload
    // would have set is restored, without animation, and no second task is created.
    if (manager.backgroundTaskInProgress()) {
        UI::Application::shared().setIdleTimerDisabled(true);
        m_loadingView->showAnimated(false);
    }
}

void DownloadViewController::viewWillDisappear(bool animated)
{
    HXViewController::viewWillDisappear(animated);
    auto& manager = DownloadManager::manager();
    // Another screen may have registered itself by now, and its registration must stay. The cast
    // matters because the class has several bases: the address of the DownloadTaskDelegate part
    // can differ from `this`.
    if (manager.backgroundTaskDelegate().lock().get() == static_cast<DownloadTaskDelegate*>(this))
        manager.setBackgroundTaskDelegate({});
    cancelGatheringDownloadInfo();
    if (isCopyMenuVisible())
        UI::MenuController::sharedMenuController().setMenuVisible(false);
}

bool DownloadViewController::shouldAutorotateToInterfaceOrientation(UI::InterfaceOrientation orientation)
{
    return orientation == UI::InterfaceOrientation::Portrait;
}

void DownloadViewController::didTouchCancelButtonInLoadingView(LoadingView&)
{
    cancelDownloading();
}

// The tag is what didDismissWithButtonIndex later uses to tell which question was answered. An
// alert already open is not closed here, so a caller that may find one calls hideAlertView first.
// The member is set before the alert shows, so that the screen can reach it from then on.
void DownloadViewController::showAlert(int tag, std::string const& title, std::string const& message, std::string const& cancel,
    std::vector<std::string> others)
{
    auto alert = std::make_shared<UI::AlertView>(title, message, this, cancel, std::move(others));
    alert->setTag(tag);
    m_alertView = alert;
    alert->show();
}

void DownloadViewController::showDownloadButton()
{
    if (m_downloadButton)
        m_downloadButton->setHidden(false);
}

void DownloadViewController::updateDownloadInfo()
{
    auto gathering = std::make_shared<Gathering>();
    m_operationQueue = gathering;
    // Managers and their objects belong to the main thread: the worker gets plain values only.
    auto snapshot = std::make_shared<FullDownloadSnapshot>(FullDownloadSnapshot::take());
    // The screen stays alive until this gathering has reported; the hold ends on the main thread.
    auto self = std::static_pointer_cast<DownloadViewController>(shared_from_this());
    // The worker holds its own gathering until the main thread has joined it, so a new check that
    // replaces a cancelled one never drops a running worker.
    // A headless wait lasts until the gathering has reported.
    auto work = Foundation::RealWork::begin();
    // The worker starts before the assignment to `worker` is complete, but its report reads that
    // member on the main thread, which is busy here until the assignment is done.
    gathering->worker = std::thread([snapshot, self, gathering, work]() mutable {
        auto items = gatherMissingContent(*snapshot, [&gathering] { return gathering->cancelled.load(); });
        // Moving `self` and `gathering` into the report leaves the worker without a reference to
        // either. Were the last reference to the screen dropped on the worker, the destructor
        // would run there and the worker would have to join itself.
        Foundation::RunLoop::main().performOnMain([self = std::move(self), items = std::move(items), gathering = std::move(gathering), work = std::move(work)]() mutable {
            work.reset();
            if (gathering->worker.joinable())
                gathering->worker.join();
            // A late report of a cancelled gathering changes nothing on the screen.
            if (gathering->cancelled)
                items.reset();
            // Three cases. If this gathering is the current one, the member is emptied first, so
            // isGathering() is already false when the result is handled. If a newer gathering is
            // running, this report is dropped and the newer one will end the indicator. If a newer
            // one has already finished, the member is null and the late report, emptied when
            // cancelled, merely stops the indicator.
            if (self->m_operationQueue == gathering) {
                self->m_operationQueue.reset();
                self->endCheckingDownloadInfoWithItems(std::move(items));
            } else if (!self->m_operationQueue) {
                self->endCheckingDownloadInfoWithItems(std::move(items));
            }
        });
    });
}

// Nothing means cancelled and raises no alert; an empty list means that no file is missing and
// leads to the alert that closes the screen; otherwise the items are kept until the user has
// answered.
void DownloadViewController::endCheckingDownloadInfoWithItems(std::optional<std::vector<std::shared_ptr<DownloadItem>>> items)
{
    if (!items) {
        m_downloadContentIndicatorView->stopAnimating();
        return;
    }
    if (items->empty()) {
        m_downloadContentIndicatorView->stopAnimating();
        allContentDownloaded();
        return;
    }
    m_itemsToDownload = std::move(*items);
    hideAlertView();
    showAlert(ConfirmAlert, {},
        Foundation::Formatter::format(localized("OptionsDownloadInfo", "Localizable_iPad"), int64_t(m_itemsToDownload.size())),
        localized("CancelButtonTitle"), { localized("DownloadButtonTitle") });
    m_downloadContentIndicatorView->stopAnimating();
}

// Raises the flag and returns without waiting. The gathering stays in m_operationQueue until its
// report arrives, so isGathering() remains true for a while and the indicator turns until then.
void DownloadViewController::cancelGatheringDownloadInfo()
{
    if (m_operationQueue)
        m_operationQueue->cancelled = true;
    showDownloadButton();
}

void DownloadViewController::showErrorAlert(std::optional<Net::Error> const& error)
{
    hideAlertView();
    auto texts = ContentFailureAlert::forError(error);
    showAlert(ErrorAlert, texts.title, texts.message, localized("OkButtonTitle"), {});
}

void DownloadViewController::showWiFiAlert()
{
    showAlert(WiFiAlert, {}, localized("InternetWiFiAlertTitle"), localized("CancelButtonTitle"), { localized("DownloadButtonTitle") });
}

void DownloadViewController::allContentDownloaded()
{
    showAlert(AllLoadedAlert, localized("AllContentLoaded"), {}, localized("OkButtonTitle"), {});
}

void DownloadViewController::hideAlertView()
{
    if (!m_alertView)
        return;
    // The member is emptied and the delegate cut before the dismissal, so that closing an alert
    // from code does not count as an answer in didDismissWithButtonIndex. The index -1 stands for
    // no button.
    auto alert = std::move(m_alertView);
    alert->setDelegate(nullptr);
    alert->dismissWithClickedButtonIndex(-1, false);
}

void DownloadViewController::didDismissWithButtonIndex(UI::AlertView& alert, int buttonIndex)
{
    // Popping the screen in the last case may release the navigation's reference to it; this one
    // keeps the object alive until the method returns.
    auto keep = shared_from_this();
    // Emptied before the switch, because the WiFi question may store a new alert in the same
    // member, and a later reset would lose it.
    m_alertView.reset();
    bool cancelled = buttonIndex == alert.cancelButtonIndex();
    auto& manager = DownloadManager::manager();
    switch (alert.tag()) {
    case ErrorAlert:
        stopDownload();
        showDownloadButton();
        break;
    case ConfirmAlert:
        if (cancelled) {
            showDownloadButton();
            m_itemsToDownload.clear();
        } else if (manager.isInternetReachableViaWiFi() || manager.wwanAllowed() || contentServerOnThisMachine()) {
            auto items = std::move(m_itemsToDownload);
            m_itemsToDownload.clear();
            startDownload(items);
        } else {
            // The items stay in m_itemsToDownload, as the answer to this second question still
            // needs them.
            showWiFiAlert();
        }
        break;
    case WiFiAlert:
        if (cancelled) {
            showDownloadButton();
            m_itemsToDownload.clear();
        } else {
            // The permission is given before the task it is meant for is created.
            manager.allow3GForAllTasks(true);
            auto items = std::move(m_itemsToDownload);
            m_itemsToDownload.clear();
            startDownload(items);
        }
        break;
    case AllLoadedAlert:
        if (auto* navigation = navigationController())
            navigation->popViewControllerAnimated(true);
        break;
    default:
        break;
    }
}

void DownloadViewController::startDownload(std::vector<std::shared_ptr<DownloadItem>> const& items)
{
    // Without items there would be no task to report an end, and the loading view would stay up,
    // so nothing is shown either.
    if (items.empty())
        return;
    UI::Application::shared().setIdleTimerDisabled(true);
    m_loadingView->showAnimated(true);
    DownloadManager::manager().createBackgroundTask(items);
}

// Ends the display only; the manager's task is untouched. Whoever wants the transfer itself to
// stop calls cancelDownloading.
void DownloadViewController::stopDownload()
{
    UI::Application::shared().setIdleTimerDisabled(false);
    m_loadingView->hideAnimated(true);
}

void DownloadViewController::updateProgressWith(float progress)
{
    m_loadingView->setProgress(progress);
}

void DownloadViewController::cancelDownloading()
{
    DownloadManager::manager().cancelBackgroundTask();
    stopDownload();
    showDownloadButton();
}

void DownloadViewController::downloadTaskFinished(std::shared_ptr<DownloadTask> const&)
{
    auto keep = shared_from_this();
    stopDownload();
    showDownloadButton();
    allContentDownloaded();
}

// The download button is not brought back here but when the error alert is dismissed, so a new
// attempt starts after the user has seen the reason.
void DownloadViewController::downloadTask(std::shared_ptr<DownloadTask> const&, std::optional<Net::Error> const& error)
{
    auto keep = shared_from_this();
    m_loadingView->setComment({});
    stopDownload();
    showErrorAlert(error);
}

void DownloadViewController::downloadTask(std::shared_ptr<DownloadTask> const&, float progress)
{
    updateProgressWith(progress);
}

void DownloadViewController::webViewDidFinishLoad(UI::WebView& webView)
{
    // The page's height is known only after layout, so it is asked of the page itself. An answer
    // of "340" makes the page, the copy button over it and the scrollable content all 350 high; an
    // empty answer leaves the sizes as they were.
    std::string answer = webView.stringByEvaluatingJavaScriptFromString("document.body.offsetHeight;");
    if (answer.empty())
        return;
    double height = Foundation::leadingDouble(answer);
    UI::Rect frame = webView.frame();
    frame.size.height = height + 10;
    webView.setFrame(frame);
    m_copyButton->setFrame(frame);
    m_scrollView->setContentSize({ frame.width(), height + 10 });
}

void DownloadViewController::webViewTouched()
{
    if (!m_webView)
        return;
    auto& menu = UI::MenuController::sharedMenuController();
    // The menu is shared by the application and can outlive this screen, so its command holds a
    // weak reference and does nothing once the screen is gone.
    std::weak_ptr<UI::ViewController> weak = shared_from_this();
    menu.setMenuItems({ { localized("CopyContentLinkTitle"), [weak] {
                             if (auto self = weak.lock())
                                 static_cast<DownloadViewController&>(*self).copyURLItemTouched();
                         } } });
    UI::Point middle = m_webView->center();
    // A 20 by 20 target around the middle of the page: a centre of (150, 175) gives the origin
    // (140, 165). The centre is expressed in the superview's coordinates, hence the view passed
    // along.
    menu.setTargetRect({ middle.x - 10, middle.y - 10, 20, 20 }, m_webView->superview());
    menu.setMenuVisible(true, true);
}

// Since the menu is shared, one that is showing may belong to another view; ours is recognised by
// having a single item with the copy title. viewWillDisappear relies on this to leave other menus
// open.
bool DownloadViewController::isCopyMenuVisible() const
{
    auto const& menu = UI::MenuController::sharedMenuController();
    return menu.isMenuVisible() && menu.menuItems().size() == 1 && menu.menuItems()[0].title == localized("CopyContentLinkTitle");
}

void DownloadViewController::copyURLItemTouched()
{
    UI::Pasteboard::generalPasteboard().setURL(m_contentLink);
}

void DownloadViewController::downloadButtonTouched()
{
    // The button is hidden while the check runs, which keeps a second check from being started by
    // touch; the paths that end in a cancel, an error or a finished download show it again.
    if (DownloadManager::manager().isInternetReachable() || contentServerOnThisMachine()) {
        m_downloadContentIndicatorView->startAnimating();
        m_downloadButton->setHidden(true);
        updateDownloadInfo();
    } else {
        showErrorAlert();
    }
}
