/*
 * Gives the shell one replaceable object through which it reaches screens and background services.
 * shared() returns the installed object or creates a plain ShellServices on first use, and
 * install() swaps it. The implementations here are mostly neutral: screen makers return null,
 * counts are 0, questions answer false and actions do nothing. Callers such as MoreController
 * therefore have to cope with a missing screen.
 */
#include "ShellServices.h"

#include <screens/TapSoundPlayer.h>

#include <foundation/Paths.h>

namespace {
// Holds the single instance in a function-local static, created on first call, so it does not
// depend on the initialization order of other source files. Returning a reference to the pointer
// lets shared and install work on the same slot.
std::unique_ptr<ShellServices>& slot()
{
    static std::unique_ptr<ShellServices> services;
    return services;
}
}

// The reference stays valid until the next install, so fetch it again rather than storing it for
// long.
ShellServices& ShellServices::shared()
{
    auto& services = slot();
    if (!services)
        services = std::make_unique<ShellServices>();
    return *services;
}

// The previous object is destroyed here, and references obtained earlier from shared() then
// dangle. Installing null empties the slot, and the next shared() call creates a plain instance
// again.
void ShellServices::install(std::unique_ptr<ShellServices> services)
{
    slot() = std::move(services);
}

// Null means that there is no such screen. In the More menu pushSized drops it, so the tapped row
// has no visible effect.
std::shared_ptr<UI::ViewController> ShellServices::makeProgramLibrary() { return nullptr; }
std::shared_ptr<UI::ViewController> ShellServices::makeRestoredPractice() { return nullptr; }
std::shared_ptr<UI::ViewController> ShellServices::makeAsanaBase() { return nullptr; }
std::shared_ptr<UI::ViewController> ShellServices::makeCalendar(MainController*) { return nullptr; }
std::shared_ptr<UI::ViewController> ShellServices::makeOptions(MainController*) { return nullptr; }
std::shared_ptr<UI::ViewController> ShellServices::makeUserList(UserListDelegate*) { return nullptr; }
std::shared_ptr<UI::ViewController> ShellServices::makeProfile() { return nullptr; }
std::shared_ptr<UI::ViewController> ShellServices::makeGetBonus() { return nullptr; }
std::shared_ptr<UI::ViewController> ShellServices::makeProgramForm() { return nullptr; }
std::shared_ptr<UI::ViewController> ShellServices::makeAds() { return nullptr; }
std::shared_ptr<UI::ViewController> ShellServices::makeMagazineArticles(MainController*) { return nullptr; }
std::shared_ptr<UI::ViewController> ShellServices::makeMagazineHome() { return nullptr; }
std::shared_ptr<UI::ViewController> ShellServices::makeBeGuru() { return nullptr; }
std::shared_ptr<UI::ViewController> ShellServices::makeCredits() { return nullptr; }
std::shared_ptr<UI::ViewController> ShellServices::makeHelpList() { return nullptr; }
std::shared_ptr<UI::ViewController> ShellServices::makeTickets() { return nullptr; }
std::shared_ptr<UI::ViewController> ShellServices::makeAddTicket() { return nullptr; }
// The menu is passed so that the registration can report the email to
// zendeskRegisterViewControllerDidRegisterWithEmail.
std::shared_ptr<UI::ViewController> ShellServices::makeHelpDeskRegistration(MoreController*) { return nullptr; }

// Unlike the empty actions that follow, this one does its work by default, through TapSoundPlayer.
void ShellServices::playTap() { TapSoundPlayer::playInstalledTap(); }
void ShellServices::logEvent(std::string const&) { }
void ShellServices::startAnalytics(std::string const&) { }
void ShellServices::startBetaClient() { }
void ShellServices::updateSocialBalance() { }
void ShellServices::processRewardsRun() { }
bool ShellServices::getBonusScheduled() { return false; }
// The value is discarded, so getBonusScheduled still answers false after a call with true.
void ShellServices::setGetBonusScheduled(bool) { }
bool ShellServices::bonusesAvailable() { return false; }
void ShellServices::socialSignout() { }
void ShellServices::facebookCleanup() { }
void ShellServices::registerNetworks() { }
void ShellServices::adsTrack() { }
void ShellServices::alertsChain() { }
void ShellServices::checkNewAdvertsScreens() { }
// A count of 0 also keeps the badge of MoreTableViewCell hidden.
int ShellServices::pendingNotificationsCount() { return 0; }
void ShellServices::presentNotifications() { }
void ShellServices::magazineUpdate() { }
int ShellServices::unreadArticlesCount() { return 0; }
int ShellServices::articlesCount(int) { return 0; }
void ShellServices::helpDeskUpdate(std::string const&, std::string const&, std::string const&) { }
void ShellServices::helpDeskStartUpdate() { }
void ShellServices::helpDeskStopUpdate() { }
void ShellServices::helpDeskSetEmail(std::string const&) { }
// With 0 tickets and a stored email, live support goes to makeAddTicket rather than makeTickets.
size_t ShellServices::helpDeskTicketCount() { return 0; }
void ShellServices::helpDeskCancelRequests() { }

// Returns a real path even in the plain object: the Sharing folder beneath the library folder,
// joined anew on each call.
std::string ShellServices::shareFolderPath()
{
    return Foundation::Paths::join(Foundation::Paths::library(), "Sharing");
}

void ShellServices::addContentFromArchive(std::string const&, bool) { }
void ShellServices::finishStoppedImports() { }
void ShellServices::cleanSharedFiles() { }
void ShellServices::cleanFinderDefaults() { }
// Answers offline by default, so code that asks first takes its path without a network.
bool ShellServices::isInternetReachable() { return false; }
