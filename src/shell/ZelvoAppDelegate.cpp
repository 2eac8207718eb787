#include "ZelvoAppDelegate.h"

#include "LoadViewController.h"
#include "MainController.h"
#include "ShellServices.h"

#include <AsanasManager.h>
#include <ImportUnit.h>
#include <PendingPracticeLogs.h>
#include <OptionsManager.h>
#include <ProgramsManager.h>
#include <data/HXDataBaseManager.h>
#include <helpers/HXRunsCounter.h>
#include <loading/ContentFailureAlert.h>
#include <screens/HXNavigationController.h>

#include <foundation/DateSource.h>
#include <foundation/DeviceInfo.h>
#include <foundation/Digest.h>
#include <foundation/FileSystem.h>
#include <foundation/Formatter.h>
#include <foundation/Log.h>
#include <foundation/NotificationCenter.h>
#include <foundation/Paths.h>
#include <foundation/RunLoop.h>
#include <foundation/ServerText.h>
#include <foundation/Strings.h>
#include <foundation/UserDefaults.h>
#include <net/OpenedURLRelay.h>
#include <net/PartialFiles.h>
#include <net/URL.h>

#include <ui/Application.h>
#include <ui/Color.h>
#include <ui/MailComposeViewController.h>
#include <ui/NavigationBar.h>
#include <ui/PopoverController.h>
#include <ui/Window.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <sys/stat.h>

namespace {

ZelvoAppDelegate* s_shared = nullptr;
constexpr int kImportQuestionTag = 1;
constexpr double kWatchdogDelay = 10.0;

Foundation::UserDefaults& defaults() { return Foundation::UserDefaults::standard(); }

UI::Color mainBarTint() { return UI::Color::rgb255(130, 50, 130); }

// The folders this application itself keeps in the documents folder for the user to collect: the
// mail outbox and its drafts beside it.
bool isOwnDocumentsFolder(std::string const& documents, std::string const& name)
{
    if (name == "Outbox" || name == "Drafts")
        return true;
    for (auto const& folder : { UI::MailComposeViewController::outboxFolder(), UI::MailComposeViewController::draftsFolder() }) {
        if (Foundation::Paths::deletingLastComponent(folder) == documents && Foundation::Paths::lastComponent(folder) == name)
            return true;
    }
    return false;
}

// Entries of the documents folder that an older version left there and that belong in the library
// folder; the two content folders wait for the content move, hidden files stay, and so do the
// folders this version writes there itself.
bool isMovableEntry(std::string const& documents, std::string const& name)
{
    auto path = Foundation::Paths::join(documents, name);
    if (Foundation::FileSystem::isDirectory(path))
        return name != "content.bundle" && name != "content" && !isOwnDocumentsFolder(documents, name);
    return !name.empty() && name[0] != '.';
}

// Moves a folder into a target that may already exist: what the target lacks moves over, what it
// already has stays as it is, and the source is gone afterwards.
bool mergeMove(std::string const& from, std::string const& to)
{
    if (!Foundation::FileSystem::exists(to))
        return Foundation::FileSystem::move(from, to);
    if (Foundation::FileSystem::isDirectory(from) && !Foundation::FileSystem::isSymlink(from) && Foundation::FileSystem::isDirectory(to)
        && !Foundation::FileSystem::isSymlink(to)) {
        for (auto const& name : Foundation::FileSystem::list(from)) {
            if (!mergeMove(Foundation::Paths::join(from, name), Foundation::Paths::join(to, name)))
                return false;
        }
    }
    return Foundation::FileSystem::remove(from);
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The local path of a file URL ("file:///path" or "file://localhost/path") or of a plain absolute
// path; empty for anything else.
std::string localPathOfURL(std::string const& url)
{
    std::string path;
    if (url.rfind("file://", 0) == 0) {
        path = url.substr(7);
        if (path.rfind("localhost/", 0) == 0)
            path = path.substr(9);
        std::string decoded;
        for (size_t i = 0; i < path.size(); ++i) {
            if (path[i] == '%' && i + 2 < path.size() && hexValue(path[i + 1]) >= 0 && hexValue(path[i + 2]) >= 0) {
                decoded += char(hexValue(path[i + 1]) * 16 + hexValue(path[i + 2]));
                i += 2;
            } else {
                decoded += path[i];
            }
        }
        path = decoded;
    } else if (!url.empty() && url[0] == '/') {
        path = url;
    }
    if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos)
        return {};
    return path;
}

// Kinds of store told of by tellStoresSetAside.
constexpr int kStoreDamaged = 0;
constexpr int kStoreNotAFile = 1;
constexpr int kStoreNotReadable = 2;

// The alert title that names what a user's store holds.
std::string storeTitleKey(std::string const& fileName)
{
    static constexpr std::pair<char const*, char const*> titles[] = {
        { "Programs.sqlite", "StoreSetAsideProgramsAlert" },
        { "Options.sqlite", "StoreSetAsideOptionsAlert" },
        { "AsanasBase.sqlite", "StoreSetAsideAsanasAlert" },
        { "Zendesk.sqlite", "StoreSetAsideRequestsAlert" },
    };
    for (auto const& [file, key] : titles) {
        if (fileName == file)
            return key;
    }
    return "StoreSetAsideAlert";
}

}

ZelvoAppDelegate::ZelvoAppDelegate()
{
    s_shared = this;
    // A store is opened when it is first needed, whichever screen needs it: the alert comes on a
    // later turn, so that the stores one step opens (a user's, at loading) are told of together.
    m_storeSetAsideObserver = Foundation::NotificationCenter::defaultCenter().addObserver(HXDataBaseManagerStoreSetAsideNotification,
        [this](Foundation::Notification const& notification) {
            if (auto const* store = notification.objectAs<HXDataBaseManager::StoreSetAside>())
                storeToTell(store->path, store->aside, store->notAFile ? kStoreNotAFile : kStoreDamaged);
        });
    m_storeNotReadableObserver = Foundation::NotificationCenter::defaultCenter().addObserver(
        HXDataBaseManagerStoreNotReadableNotification, [this](Foundation::Notification const& notification) {
            if (auto const* store = notification.objectAs<HXDataBaseManager::StoreNotReadable>())
                storeToTell(store->path, {}, kStoreNotReadable);
        });
}

void ZelvoAppDelegate::storeToTell(std::string path, std::string aside, int kind)
{
    if (m_storesSetAside.empty())
        schedule([this] { tellStoresSetAside(); });
    m_storesSetAside.push_back({ std::move(path), std::move(aside), kind });
}

ZelvoAppDelegate::~ZelvoAppDelegate()
{
    Foundation::RunLoop::main().cancelPerforms(this);
    if (UI::Application::shared().delegate() == this)
        UI::Application::shared().setDelegate(nullptr);
    if (s_shared == this)
        s_shared = nullptr;
}

ZelvoAppDelegate* ZelvoAppDelegate::shared()
{
    return s_shared;
}

void ZelvoAppDelegate::applyInterfaceLanguage()
{
    auto language = defaults().object(ApplicationLanguageKey);
    if (!language.isString() || language.asString().empty()) {
        // "Automatic": the list written for an earlier choice goes, so the desktop's languages count
        // again (it had stayed, keeping the last language chosen for good).
        if (defaults().contains(Foundation::UserDefaults::AppleLanguagesKey)) {
            defaults().remove(Foundation::UserDefaults::AppleLanguagesKey);
            defaults().synchronize();
        }
        return;
    }
    Foundation::Array languages { Foundation::Value(language.asString()) };
    if (language.asString() != "en")
        languages.push_back(Foundation::Value("en"));
    defaults().set(Foundation::UserDefaults::AppleLanguagesKey, Foundation::Value(languages));
    defaults().synchronize();
}

void ZelvoAppDelegate::schedule(std::function<void()> work)
{
    Foundation::RunLoop::main().performLater(std::move(work), this);
}

void ZelvoAppDelegate::showPlainAlert(std::string const& title)
{
    auto alert = std::make_shared<UI::AlertView>(title, "", nullptr, "OK");
    alert->show();
}

void ZelvoAppDelegate::tellStoresSetAside()
{
    if (m_storesSetAside.empty())
        return;
    std::string message;
    std::string title;
    for (auto const& store : m_storesSetAside) {
        auto name = Foundation::Paths::lastComponent(store.path);
        std::string line;
        if (store.kind == kStoreNotReadable) {
            line = Foundation::Formatter::format(Foundation::Strings::localized("StoreNotReadableAlertMessage"), name,
                Foundation::Paths::deletingLastComponent(store.path));
        } else {
            line = Foundation::Formatter::format(
                Foundation::Strings::localized(store.kind == kStoreNotAFile ? "StoreNotAFileAlertMessage" : "StoreSetAsideAlertMessage"), name,
                Foundation::Paths::deletingLastComponent(store.aside), Foundation::Paths::lastComponent(store.aside));
        }
        message += (message.empty() ? "" : "\n") + line;
        // The title says what was lost from view; stores of several kinds share the general one.
        auto titleKey = storeTitleKey(name);
        title = title.empty() || title == titleKey ? titleKey : "StoreSetAsideAlert";
    }
    m_storesSetAside.clear();
    auto alert = std::make_shared<UI::AlertView>(Foundation::Strings::localized(title), message, nullptr,
        Foundation::Strings::localized("OkButtonTitle"));
    alert->show();
}

bool ZelvoAppDelegate::didFinishLaunchingWithOptions()
{
    // Downloads do not outlive their run; what a stopped run left half written is of no use.
    Net::PartialFiles::removeLeftovers();
    auto& app = UI::Application::shared();
    UI::LocalNotification watchdog;
    watchdog.fireDate = Foundation::Date { Foundation::DateSource::now().seconds + kWatchdogDelay };
    watchdog.alertBody = Foundation::Strings::localized("LoadingErrorNotification");
    app.scheduleLocalNotification(watchdog);

    app.setApplicationIconBadgeNumber(0);
    ShellServices::shared().startBetaClient();
    m_isStartChecking = false;

    if (checkIfNeedMoveUserData()) {
        m_loadViewController = std::make_shared<LoadViewController>();
        app.setRootViewController(m_loadViewController);
        schedule([this] { moveUserData(); });
    } else {
        presentControllers();
    }

    ShellServices::shared().registerNetworks();
    ShellServices::shared().updateSocialBalance();
    schedule([this] { startAdsTrack(); });
    schedule([this] { startAnalytics(); });
    app.window().setBackgroundColor(UI::Color::black());
    schedule([this] { processAdsTrack(); });
    return true;
}

void ZelvoAppDelegate::applicationDidEnterBackground()
{
    Foundation::NotificationCenter::defaultCenter().post(ApplicationSaveStateNotification);
    // The window is left, and may be closed next: a practice kept for this run only goes into the
    // store, or into the user's folder, while it still can.
    recordPendingPractices();
}

void ZelvoAppDelegate::applicationDidBecomeActive()
{
    // The user may have made room (or made the folder writable) meanwhile.
    recordPendingPractices();
    schedule([this] { moveContent(); });
    if (HXRunsCounter::updateVersionsAndNumberOfRunsForce(false))
        schedule([this] { processApplicationRun(); });
    Foundation::NotificationCenter::defaultCenter().post(ApplicationBecomeActiveNotification);
}

bool ZelvoAppDelegate::openURL(std::string const& url)
{
    m_newContentProccessing = false;
    if (url == ActivateWindowURL) {
        Foundation::NotificationCenter::defaultCenter().post(ZelvoActivateWindowNotification, this);
        return true;
    }
    if (url.empty() || isLoginAnswer(url)) {
        // The social network's answer completes only the login or dialog that waits for it, known
        // by its state value; any other such URL is someone else's and is dropped.
        if (!takesOpenedURL(url)) {
            Foundation::Log::message("dropped a login answer that no login waits for");
            return false;
        }
        m_pendingLoginStates.erase(*Net::URL::parameter(url, "state"));
        Foundation::NotificationCenter::defaultCenter().post(HXFacebookHandleOpenURLNotification, this, std::any(url));
        return true;
    }
    m_newContentProccessing = true;
    schedule([this, url] { processFileWithURL(url); });
    return true;
}

void ZelvoAppDelegate::addPendingLoginState(std::string const& state)
{
    if (!state.empty())
        m_pendingLoginStates.insert(state);
}

void ZelvoAppDelegate::removePendingLoginState(std::string const& state)
{
    m_pendingLoginStates.erase(state);
}

bool ZelvoAppDelegate::takesOpenedURL(std::string const& url) const
{
    if (url == ActivateWindowURL)
        return true;
    if (url.empty() || isLoginAnswer(url)) {
        auto state = Net::URL::parameter(url, "state");
        return state && m_pendingLoginStates.count(*state) > 0;
    }
    return isLocalFileURL(url);
}

bool ZelvoAppDelegate::isLocalFileURL(std::string const& url)
{
    if (!url.empty() && url[0] == '/')
        return true;
    if (url.rfind("file://", 0) != 0)
        return false;
    auto slash = url.find('/', 7);
    if (slash == std::string::npos)
        return false;
    auto host = std::string_view(url).substr(7, slash - 7);
    return host.empty() || host == "localhost";
}

bool ZelvoAppDelegate::listenForOpenedURLs()
{
    return listenForOpenedURLs(m_openedURLRelay ? nullptr : std::make_unique<Net::OpenedURLRelay>(Net::OpenedURLRelay::defaultPath()));
}

bool ZelvoAppDelegate::listenForOpenedURLs(std::unique_ptr<Net::OpenedURLRelay> relay)
{
    if (relay)
        m_openedURLRelay = std::move(relay);
    if (!m_openedURLRelay)
        return false;
    // What this copy would drop is refused to the sender instead, so that start can say so.
    return m_openedURLRelay->listen([this](std::string const& url) { openURL(url); },
        [this](std::string const& url) { return takesOpenedURL(url); });
}

bool ZelvoAppDelegate::isLoginAnswer(std::string const& url)
{
    if (url.rfind("fb", 0) != 0)
        return false;
    auto scheme = url.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+.-");
    return scheme != std::string::npos && url[scheme] == ':';
}

std::string ZelvoAppDelegate::urlForOpenedArgument(std::string const& argument)
{
    if (argument.empty() || argument[0] == '/' || argument.find("://") != std::string::npos || isLoginAnswer(argument))
        return argument;
    std::error_code error;
    auto absolute = std::filesystem::absolute(argument, error);
    return error ? argument : absolute.lexically_normal().string();
}

void ZelvoAppDelegate::startAnalytics()
{
    ShellServices::shared().startAnalytics(HXRunsCounter::bundleVersion());
}

void ZelvoAppDelegate::startAdsTrack()
{
    ShellServices::shared().adsTrack();
}

void ZelvoAppDelegate::processAdsTrack()
{
    ShellServices::shared().adsTrack();
}

void ZelvoAppDelegate::processApplicationRun()
{
    auto& services = ShellServices::shared();
    services.alertsChain();
    services.checkNewAdvertsScreens();
    services.processRewardsRun();
    services.magazineUpdate();
}

void ZelvoAppDelegate::dismissModalAndPopoverControllersForController(UI::ViewController* controller)
{
    if (!controller || !controller->modalViewController())
        return;
    dismissModalAndPopoverControllersForController(controller->modalViewController());
    controller->dismissModalViewControllerAnimated(false);
}

// Users.

void ZelvoAppDelegate::presentControllers()
{
    m_mainController = std::make_shared<MainController>();
    m_navigationController = std::make_shared<HXNavigationController>(m_mainController);
    m_navigationController->navigationBar().setTintColor(mainBarTint());
    // The last user is loaded before the main menu first appears, so no screen opens a store
    // before there is a user to open it for.
    auto lastUser = defaults().string(NSUserDefaultsLastUserKey);
    if (defaults().contains(NSUserDefaultsLastUserKey) && (lastUser.empty() || !loadUser(lastUser, true))) {
        // A last user that cannot be loaded (a damaged defaults file) counts as none, or every
        // start would show the main menu with no user and no way to choose one.
        Foundation::Log::message("the last user cannot be loaded; the user list is shown");
        defaults().remove(NSUserDefaultsLastUserKey);
        defaults().synchronize();
        lastUser.clear();
    }
    UI::Application::shared().setRootViewController(m_navigationController);
    if (lastUser.empty())
        showUserList();
}

void ZelvoAppDelegate::loadUserWithUUID(std::string const& uuid)
{
    loadUser(uuid, true);
}

bool ZelvoAppDelegate::loadUser(std::string const& uuid, bool remember)
{
    if (uuid.empty())
        return false;
    auto& options = OptionsManager::manager();
    if (!options.loadUserProfileWithUUID(uuid))
        return false;
    AsanasManager::update();
    ProgramsManager::update();
    // A change of own asanas that a stopped run left is finished or taken back before anything
    // reads them.
    ImportUnit::recover();
    // Finished practices the store refused in an earlier run are recorded now, at the latest.
    recordPendingPractices();
    auto email = options.liveSupportEmail();
    auto& services = ShellServices::shared();
    services.finishStoppedImports();
    services.helpDeskCancelRequests();
    services.helpDeskUpdate(options.currentUserDirectory(), email, "Zelvo");
    if (!email.empty())
        services.helpDeskStartUpdate();
    if (!remember)
        return true;
    defaults().set(NSUserDefaultsLastUserKey, Foundation::Value(uuid));
    defaults().synchronize();
    if (!m_newContentProccessing)
        schedule([this] { checkContentToAdd(); });
    return true;
}

void ZelvoAppDelegate::recordPendingPractices()
{
    auto folder = OptionsManager::manager().currentUserDirectory();
    if (folder.empty() || !PendingPracticeLogs::any(folder))
        return;
    // A disk still full or read-only would only refuse again, at every change of the window's focus.
    if (Foundation::FileSystem::writeRefusal(folder))
        return;
    ProgramsManager::manager().recordPendingPracticeLogs();
}

void ZelvoAppDelegate::showUserList()
{
    auto& options = OptionsManager::manager();
    if (!defaults().contains(ApplicationIfProfileAvailable)) {
        moveDataToNewLocation();
        options.reloadUsers();
        std::string names;
        for (auto const& user : options.users())
            names += (names.empty() ? "" : ", ") + user["name"].toString() + " " + user["uuid"].toString();
        Foundation::Log::message("users: %@", names);
        // The only user of an older version is opened so that the legacy e-mail can land in its
        // profile at the first login, but it is not remembered as the last user: a protected
        // profile must never open at the next start without its password.
        if (!options.users().empty())
            loadUser(options.users().front()["uuid"].toString(), false);
    }
    if (auto list = ShellServices::shared().makeUserList(this); list && m_navigationController) {
        auto navigation = std::make_shared<HXNavigationController>(list);
        navigation->navigationBar().setTintColor(mainBarTint());
        if (auto* top = m_navigationController->topViewController())
            top->presentModalViewController(navigation, false);
    }
    UI::Application::shared().cancelAllLocalNotifications();
}

void ZelvoAppDelegate::didLoginWithProfileController(UI::ViewController*, std::string const& userUUID)
{
    if (!defaults().contains(ApplicationIfProfileAvailable)) {
        auto email = defaults().object(ApplicationUserEmailKey);
        if (email.isString()) {
            if (OptionsManager::manager().currentUserUUID())
                OptionsManager::manager().setLiveSupportEmail(email.asString());
            defaults().remove(ApplicationUserEmailKey);
            defaults().synchronize();
        }
        defaults().set(ApplicationIfProfileAvailable, Foundation::Value(true));
        defaults().synchronize();
    }
    loadUserWithUUID(userUUID);
    if (m_navigationController) {
        if (auto* top = m_navigationController->topViewController())
            top->dismissModalViewControllerAnimated(true);
    }
}

// Moves of older data.

bool ZelvoAppDelegate::checkIfNeedMoveUserData()
{
    auto state = defaults().object(ApplicationUserDataState);
    if (state.isNumber() && state.toInt() == 2)
        return false;
    auto documents = Foundation::Paths::documents();
    for (auto const& name : Foundation::FileSystem::list(documents)) {
        if (isMovableEntry(documents, name))
            return true;
    }
    // Nothing of an older version is there, and whatever appears later is this version's own: the
    // documents folder is not looked at again.
    defaults().set(ApplicationUserDataState, Foundation::Value(2));
    defaults().synchronize();
    return false;
}

void ZelvoAppDelegate::moveUserData()
{
    auto documents = Foundation::Paths::documents();
    auto library = Foundation::Paths::library();
    bool failed = !Foundation::FileSystem::isDirectory(documents);
    std::string failure = "cannot list " + documents;
    if (!failed) {
        for (auto const& name : Foundation::FileSystem::list(documents)) {
            if (!isMovableEntry(documents, name))
                continue;
            auto target = Foundation::Paths::join(library, name);
            if (Foundation::FileSystem::exists(target) && !Foundation::FileSystem::remove(target)) {
                failed = true;
                failure = "cannot remove " + target;
                break;
            }
            if (!Foundation::FileSystem::move(Foundation::Paths::join(documents, name), target)) {
                failed = true;
                failure = "cannot move " + name;
                break;
            }
        }
    }
    if (failed) {
        Foundation::Log::message("error: %@", failure);
        showPlainAlert("move user data error");
        return;
    }
    defaults().set(ApplicationUserDataState, Foundation::Value(2));
    defaults().synchronize();
    presentControllers();
}

void ZelvoAppDelegate::moveDataToNewLocation()
{
    auto library = Foundation::Paths::library();
    auto folder = Foundation::Paths::join(library, Foundation::Digest::uuidString());
    Foundation::Log::message("move to folder: %@", folder);
    bool created = false;
    for (char const* store : { "Options.sqlite", "Programs.sqlite", "Zendesk.sqlite" }) {
        auto path = Foundation::Paths::join(library, store);
        if (!Foundation::FileSystem::isFile(path))
            continue;
        if (!created)
            created = Foundation::FileSystem::createDirectories(folder);
        if (created)
            Foundation::FileSystem::move(path, Foundation::Paths::join(folder, store));
    }
}

void ZelvoAppDelegate::moveContent()
{
    auto documents = Foundation::Paths::documents();
    auto target = Foundation::Paths::join(Foundation::Paths::caches(), "content.bundle");
    auto oldContent = Foundation::Paths::join(documents, "content");
    auto oldBundle = Foundation::Paths::join(documents, "content.bundle");
    if (Foundation::FileSystem::exists(oldContent)) {
        // Content already in place is kept and only what it lacks moves in, so an existing
        // target cannot make this move fail at every activation.
        Foundation::FileSystem::createDirectories(Foundation::Paths::caches());
        if (!mergeMove(oldContent, target)) {
            Foundation::Log::message("error: %@", "cannot move " + oldContent);
            showPlainAlert("move content error");
        }
        return;
    }
    if (Foundation::FileSystem::exists(oldBundle)) {
        if (Foundation::FileSystem::exists(target) && !Foundation::FileSystem::remove(target)) {
            showPlainAlert("move content error");
            return;
        }
        Foundation::FileSystem::createDirectories(Foundation::Paths::caches());
        if (!Foundation::FileSystem::move(oldBundle, target))
            showPlainAlert("move content error");
    }
}

// Received shared files.

bool ZelvoAppDelegate::processFileWithURL(std::string const& url)
{
    m_newContentProccessing = false;
    auto path = localPathOfURL(url);
    // The name the person sees: from the address itself when it names no usable path. Only what
    // names a local shared file is refused aloud; any other URL is dropped as it always was.
    auto name = Foundation::Paths::lastComponent(path.empty() ? url : path);
    if (!isLocalFileURL(url))
        return false;
    // File managers match the type by its extension in any case ("PROGRAM.QJW" from a memory
    // card); the waiting copy gets the lower-case one the sharing folder is read by.
    std::string extension = Foundation::Paths::extension(name);
    for (auto& c : extension)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    if (extension != "qjw")
        return refuseReceivedFile(name, "ReceivedFileKindAlert");
    if (path.empty() || !Foundation::Paths::isPlainName(name))
        return refuseReceivedFile(name, "ReceivedFileNameAlert");
    name = name.substr(0, name.size() - extension.size()) + extension;
    auto folder = ShellServices::shared().shareFolderPath();
    // A disk that is full or cannot be written to is named as such, as the import and the content
    // downloads name it.
    auto refuseUnwritable = [&](int reason) {
        if (ContentFailureAlert::isDiskFull(reason))
            return refuseReceivedFile(name, "ReceivedFileNoSpaceAlert", ContentFailureAlert::writeRefusalReason(reason, folder));
        if (ContentFailureAlert::isNotWritable(reason))
            return refuseReceivedFile(name, "ReceivedFileNotWritableAlert", ContentFailureAlert::writeRefusalReason(reason, folder));
        return refuseReceivedFile(name, "ReceivedFileCopyAlert");
    };
    int reason = 0;
    if (!Foundation::FileSystem::isDirectory(folder) && !Foundation::FileSystem::createDirectories(folder, reason)) {
        Foundation::Log::message("share directory creation error: %@", folder + " (" + std::strerror(reason) + ")");
        return refuseUnwritable(reason);
    }
    auto destination = Foundation::Paths::join(folder, name);
    // A waiting file of the same name is replaced only once the new copy is complete; anything
    // else in the way goes first.
    if (Foundation::FileSystem::exists(destination) && !Foundation::FileSystem::isFile(destination)
        && !Foundation::FileSystem::remove(destination)) {
        Foundation::Log::message("removing old file error: %@", destination);
        Foundation::Log::message("copy error: %@", destination);
        return refuseReceivedFile(name, "ReceivedFileCopyAlert");
    }
    // The received file is copied, so the file the person opened stays where it was. The copy is
    // streamed and checks the file it opened: a link, a pipe or a device is refused, and so is a
    // file larger than a shared program may be.
    auto copied = Foundation::FileSystem::copyRegularFile(path, destination, MaxReceivedFileBytes);
    if (copied != Foundation::FileSystem::CopyResult::Copied) {
        char const* reason = "cannot be copied";
        char const* key = "ReceivedFileCopyAlert";
        if (copied == Foundation::FileSystem::CopyResult::NoSpace) {
            Foundation::Log::message("copy error: %@", name + " no room on the disk");
            return refuseUnwritable(ENOSPC);
        }
        if (copied == Foundation::FileSystem::CopyResult::NotWritable) {
            Foundation::Log::message("copy error: %@", name + " the folder cannot be written to");
            return refuseUnwritable(EROFS);
        }
        if (copied == Foundation::FileSystem::CopyResult::TooLarge) {
            reason = "too large";
            key = "ReceivedFileTooLargeAlert";
        } else if (copied == Foundation::FileSystem::CopyResult::NotRegularFile) {
            reason = "not a regular file";
            struct stat info {};
            bool known = ::lstat(path.c_str(), &info) == 0;
            key = known && S_ISLNK(info.st_mode) ? "ReceivedFileLinkAlert"
                : known && S_ISDIR(info.st_mode) ? "ReceivedFileFolderAlert"
                                                 : "ReceivedFileSpecialAlert";
        }
        Foundation::Log::message("copy error: %@", name + " " + reason);
        return refuseReceivedFile(name, key);
    }
    checkContentToAdd();
    return true;
}

bool ZelvoAppDelegate::refuseReceivedFile(std::string const& name, char const* key, std::string const& message)
{
    // The name as it can be shown: no line breaks or other control characters, no direction
    // overrides, and not longer than an alert's title can hold.
    std::string shown;
    for (unsigned char c : Foundation::ServerText::clean(name))
        shown += c < 0x20 || c == 0x7f ? '?' : char(c);
    if (shown.size() > 80) {
        size_t cut = 80;
        while (cut > 0 && (static_cast<unsigned char>(shown[cut]) & 0xc0) == 0x80)
            --cut;
        shown = shown.substr(0, cut) + "…";
    }
    auto alert = std::make_shared<UI::AlertView>(Foundation::Formatter::format(Foundation::Strings::localized(key), shown), message,
        nullptr, Foundation::Strings::localized("OkButtonTitle"));
    alert->show();
    return false;
}

void ZelvoAppDelegate::checkContentToAdd()
{
    if (m_isStartChecking || defaults().string(NSUserDefaultsLastUserKey).empty())
        return;
    m_isStartChecking = true;
    bool asked = false;
    for (auto const& name : Foundation::FileSystem::list(ShellServices::shared().shareFolderPath())) {
        if (Foundation::Paths::extension(name) != "qjw")
            continue;
        auto alert = std::make_shared<UI::AlertView>(Foundation::Strings::localized("CanAddContentAlert"), "", this,
            Foundation::Strings::localized("CancelButtonTitle"), std::vector<std::string> { Foundation::Strings::localized("YesButtonTitle") });
        alert->setTag(kImportQuestionTag);
        alert->show();
        asked = true;
    }
    if (!asked)
        m_isStartChecking = false;
}

void ZelvoAppDelegate::didDismissWithButtonIndex(UI::AlertView& alert, int buttonIndex)
{
    if (alert.tag() != kImportQuestionTag)
        return;
    if (buttonIndex == alert.cancelButtonIndex())
        ShellServices::shared().cleanSharedFiles();
    else
        addContent();
    m_isStartChecking = false;
}

void ZelvoAppDelegate::addContent()
{
    auto folder = ShellServices::shared().shareFolderPath();
    for (auto const& name : Foundation::FileSystem::list(folder)) {
        if (Foundation::Paths::extension(name) != "qjw")
            continue;
        // The import removes the file once it has ended, and keeps it for the next start if it
        // never ends.
        ShellServices::shared().addContentFromArchive(Foundation::Paths::join(folder, name), false);
    }
}

// The demo.

void ZelvoAppDelegate::restoreDemoContent()
{
    ShellServices::shared().cleanFinderDefaults();
    auto bundle = Foundation::Paths::bundle();
    auto userFolder = Foundation::Paths::join(Foundation::Paths::library(), DemoUserUUID);
    if (Foundation::FileSystem::remove(userFolder) && Foundation::FileSystem::createDirectories(userFolder)) {
        auto demoData = Foundation::Paths::join(bundle, "demo_data");
        for (auto const& name : Foundation::FileSystem::list(demoData))
            Foundation::FileSystem::copyItem(Foundation::Paths::join(demoData, name), Foundation::Paths::join(userFolder, name));
    }
    auto content = Foundation::Paths::join(Foundation::Paths::caches(), "content.bundle");
    if (Foundation::FileSystem::remove(content)) {
        auto demoContent = Foundation::Paths::join(bundle, Foundation::DeviceInfo::isPad() ? "demo_content_ipad" : "demo_content");
        Foundation::FileSystem::createDirectories(Foundation::Paths::caches());
        Foundation::FileSystem::copyItem(Foundation::Paths::join(demoContent, "content.bundle"), content);
    }
    defaults().set(NSUserDefaultsLastUserKey, Foundation::Value(std::string(DemoUserUUID)));
    // The delegate lives for the whole run; one made for a test may be gone when the main thread
    // gets to the completion.
    Foundation::RunLoop::main().performOnMain([] {
        if (auto* delegate = shared())
            delegate->completeRestoringDemoContent();
    });
}

void ZelvoAppDelegate::completeRestoringDemoContent()
{
    OptionsManager::update();
    ProgramsManager::update();
    AsanasManager::update();
    if (m_loadViewController) {
        m_loadViewController->view()->removeFromSuperview();
        m_loadViewController.reset();
    }
    presentControllers();
}
