#pragma once

#include "UserListDelegate.h"

#include <foundation/NotificationCenter.h>
#include <helpers/ApplicationNotifications.h>
#include <helpers/SharedFileLimits.h>
#include <ui/AlertView.h>
#include <ui/ApplicationDelegate.h>
#include <ui/NavigationController.h>
#include <ui/ViewController.h>

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

class MainController;
namespace Net {
class OpenedURLRelay;
}

inline constexpr char ApplicationPauseNotification[] = "ApplicationPauseNotification";
inline constexpr char ApplicationIfProfileAvailable[] = "ApplicationIfProfileAvailable";
inline constexpr char ApplicationUserDataState[] = "ApplicationIfUserDataToLibraryFolderMoved";
inline constexpr char ApplicationLanguageKey[] = "ApplicationLanguageKey";
inline constexpr char NSUserDefaultsLastUserKey[] = "NSUserDefaultsLastUserKey";
inline constexpr char ApplicationUserEmailKey[] = "ApplicationUserEmail";
inline constexpr char ApplicationHasDataForRestore[] = "ApplicationHasDataForRestore";
inline constexpr char HXFacebookHandleOpenURLNotification[] = "HXFacebookHandleOpenURLNotification";
// Posted when a second start of the application, given nothing to open, asks the running copy to
// show its window instead of opening a second one on the same stores.
inline constexpr char ZelvoActivateWindowNotification[] = "ZelvoActivateWindowNotification";

// The application delegate: start-up, activation and backgrounding, the opened URLs, choosing and
// loading the user, the one-time moves of older data into place, and received shared files.
// One lives for the whole run, as the application object's delegate; the screens reach it through
// shared().
class ZelvoAppDelegate : public UI::ApplicationDelegate, public UserListDelegate, public UI::AlertViewDelegate {
public:
    ZelvoAppDelegate();
    ~ZelvoAppDelegate() override;
    ZelvoAppDelegate(ZelvoAppDelegate const&) = delete;
    ZelvoAppDelegate& operator=(ZelvoAppDelegate const&) = delete;

    // The delegate of this run, null before it is made.
    static ZelvoAppDelegate* shared();

    // Before the application object starts: the interface language chosen in the options, with
    // English after it, becomes the preferred language list; with none chosen the desktop's count.
    static void applyInterfaceLanguage();

    // Lifecycle, as the application object tells it.
    bool didFinishLaunchingWithOptions() override;
    void applicationDidEnterBackground() override;
    void applicationWillTerminate() override { }
    void applicationDidBecomeActive() override;
    bool openURL(std::string const& url);
    // Whether an opened URL is taken here rather than dropped: the window's activation, a login
    // answer that a login waits for, or a local file (a file that then turns out unusable is refused
    // aloud). A later start hands over only what this takes; the rest it is told was refused.
    bool takesOpenedURL(std::string const& url) const;
    // A "file:" URL of this computer (no host, or "localhost") or an absolute path.
    static bool isLocalFileURL(std::string const& url);
    // Takes the URLs that later starts of the application are given (a login returning from the
    // browser, an opened shared file) and opens them here, for as long as this delegate lives; false
    // when another copy already takes them. The relay may be one made (and bound) earlier in the start.
    bool listenForOpenedURLs();
    bool listenForOpenedURLs(std::unique_ptr<Net::OpenedURLRelay> relay);

    void startAnalytics();
    void startAdsTrack();
    void processApplicationRun();
    void processAdsTrack();
    void dismissModalAndPopoverControllersForController(UI::ViewController* controller);

    // Users, data moves and received files.
    void didLoginWithProfileController(UI::ViewController* controller, std::string const& userUUID) override;
    void showUserList();
    void didDismissWithButtonIndex(UI::AlertView& alert, int buttonIndex) override;
    void moveContent();
    void moveUserData();
    bool checkIfNeedMoveUserData();
    void presentControllers();
    void loadUserWithUUID(std::string const& uuid);
    void checkContentToAdd();
    void addContent();
    bool processFileWithURL(std::string const& url);
    void moveDataToNewLocation();

    // A received file is a shared program or asana; one larger than a share may write is refused.
    static constexpr uint64_t MaxReceivedFileBytes = SharedFileMaximumBytes;

    // Puts the demo user and the demo content in place and makes the demo user the last user; may
    // run on any thread, and hands completeRestoringDemoContent to the main thread, which opens the
    // demo user's stores and presents the main menu again.
    static constexpr char DemoUserUUID[] = "2C409ED5-A10B-4B89-9518-A4CD73DE3116";
    void restoreDemoContent();
    void completeRestoringDemoContent();

    // A login answer of the social network: a URL whose scheme begins with "fb". A file path never is,
    // whatever its name.
    static bool isLoginAnswer(std::string const& url);
    // What a second start given nothing to open hands to the running copy: show your window.
    static constexpr char ActivateWindowURL[] = "zelvo:activate-window";
    // What a command-line argument asks the application to open: URLs and absolute paths as they
    // are, any other path made absolute, as the desktop hands documents over.
    static std::string urlForOpenedArgument(std::string const& argument);

    bool newContentProccessing() const { return m_newContentProccessing; }
    bool isStartChecking() const { return m_isStartChecking; }
    std::shared_ptr<UI::NavigationController> const& navigationController() const { return m_navigationController; }
    std::shared_ptr<MainController> const& mainController() const { return m_mainController; }
    std::shared_ptr<UI::ViewController> const& loadViewController() const { return m_loadViewController; }

    // The social network's logins and dialogs that wait for their answers, each known by the random
    // state value it sent: an "fb" URL is handed on only when it carries one of them, and only once.
    // A dialog that ends without its answer (it failed, or its page could not be opened) withdraws
    // its value.
    void addPendingLoginState(std::string const& state);
    void removePendingLoginState(std::string const& state);
    bool facebookLoginPending() const { return !m_pendingLoginStates.empty(); }
    size_t pendingLoginCount() const { return m_pendingLoginStates.size(); }

private:
    void schedule(std::function<void()> work);
    // Records the finished practices kept for the current user while the store refused them.
    void recordPendingPractices();
    // False when the options manager refuses the identifier; then nothing changes.
    bool loadUser(std::string const& uuid, bool remember);
    void showPlainAlert(std::string const& title);
    // Tells the person, in one alert, of every store found damaged and kept aside, or that may not
    // be read, since the last such alert: which file, and where it is kept.
    void tellStoresSetAside();
    void storeToTell(std::string path, std::string aside, int kind);
    // Tells the person which received file was not taken and why (a strings key with the name as
    // its one argument); false, for processFileWithURL to answer.
    bool refuseReceivedFile(std::string const& name, char const* key, std::string const& message = {});

    bool m_newContentProccessing { false };
    bool m_isStartChecking { false };
    std::set<std::string> m_pendingLoginStates;
    std::shared_ptr<UI::NavigationController> m_navigationController;
    std::shared_ptr<MainController> m_mainController;
    std::shared_ptr<UI::ViewController> m_loadViewController;
    std::unique_ptr<Net::OpenedURLRelay> m_openedURLRelay;
    Foundation::ObserverToken m_storeSetAsideObserver;
    Foundation::ObserverToken m_storeNotReadableObserver;
    // The stores kept aside, or that may not be read, that the person has not been told of yet:
    // their paths, where each lies (nothing for one left in place) and which kind of fault it was.
    struct StoreToTell {
        std::string path;
        std::string aside;
        int kind;
    };
    std::vector<StoreToTell> m_storesSetAside;
};
