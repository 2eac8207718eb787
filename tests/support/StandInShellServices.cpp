/*
 * Answers the shell's service calls in tests, so the shell can run without the real screens behind
 * them. The calls implemented here add a line of text to one shared list, in the order they came,
 * and the screen makers hand back a simple controller with a title. A test takes the installed
 * object, sets the answers it wants, drives the shell and then looks up the recorded lines. A few
 * calls do more than record: the user list really logs in, a tap goes on to the base class, and
 * the archive and sharing calls remove files.
 */
#include "StandInShellServices.h"

#include "PlaceholderController.h"
#include "StandInUserListController.h"

#include <OptionsManager.h>

#include <foundation/FileSystem.h>
#include <foundation/Paths.h>
#include <foundation/Strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>

namespace TestSupport {

namespace {
std::string localized(char const* key) { return Foundation::Strings::localized(key); }
}

StandInShellServices& StandInShellServices::installed()
{
    auto* services = dynamic_cast<StandInShellServices*>(&ShellServices::shared());
    if (!services) {
        std::fputs("the test did not install the stand-in shell services\n", stderr);
        std::abort();
    }
    return *services;
}

// Compares whole lines, arguments included: after logEvent("Start") the line "event Start" is
// found, while "event" alone is not. Lines recorded before the last clearCalls() no longer count.
bool StandInShellServices::wasCalled(std::string const& call) const
{
    return std::find(m_calls.begin(), m_calls.end(), call) != m_calls.end();
}

std::shared_ptr<UI::ViewController> StandInShellServices::placeholder(std::string const& call, std::string const& title)
{
    record(call);
    return std::make_shared<PlaceholderController>(title);
}

std::shared_ptr<UI::ViewController> StandInShellServices::makeProgramLibrary() { return placeholder("MyProgramsController", "My programs"); }
std::shared_ptr<UI::ViewController> StandInShellServices::makeRestoredPractice()
{
    // Made before the field is looked at, so the attempt to reopen is recorded in both cases; with
    // standInRestorable false the caller gets null.
    auto practice = placeholder("ProgramController restoreState", "Practice");
    return standInRestorable ? practice : nullptr;
}
std::shared_ptr<UI::ViewController> StandInShellServices::makeAsanaBase() { return placeholder("AsanaBaseController", "Pose base"); }
// The controller passed in is ignored, as in the other makers that take one, except the user list:
// a placeholder gets a title and nothing to report to.
std::shared_ptr<UI::ViewController> StandInShellServices::makeCalendar(MainController*) { return placeholder("CalendarController", localized("CalendarTitle")); }
std::shared_ptr<UI::ViewController> StandInShellServices::makeOptions(MainController*) { return placeholder("OptionsController", localized("OptionsTitle")); }

// The list keeps the delegate as a plain pointer, so the delegate must outlive it or be taken back
// with setDelegate(). It shows the users as they are at this moment; profiles added elsewhere
// later need another setUserList().
std::shared_ptr<UI::ViewController> StandInShellServices::makeUserList(UserListDelegate* delegate)
{
    record("UserListController_iPad");
    auto list = std::make_shared<StandInUserListController>(delegate);
    list->setUserList(OptionsManager::manager().users());
    return list;
}

std::shared_ptr<UI::ViewController> StandInShellServices::makeProfile() { return placeholder("ProfileController_iPhone", localized("MoreRowProfile")); }
std::shared_ptr<UI::ViewController> StandInShellServices::makeGetBonus() { return placeholder("GetBonusController", localized("GetBonus")); }
std::shared_ptr<UI::ViewController> StandInShellServices::makeProgramForm() { return placeholder("ZelvoProgramForm_iPad", localized("MoreRequestProgram")); }
std::shared_ptr<UI::ViewController> StandInShellServices::makeAds() { return placeholder("HXAdsViewController", localized("MoreRowOtherApps")); }
std::shared_ptr<UI::ViewController> StandInShellServices::makeMagazineArticles(MainController*) { return placeholder("MagazineArticlesViewController_iPad", "Magazine"); }
std::shared_ptr<UI::ViewController> StandInShellServices::makeMagazineHome() { return placeholder("MagazineHomeViewController", "Magazine"); }
std::shared_ptr<UI::ViewController> StandInShellServices::makeBeGuru() { return placeholder("BeGuruController", localized("MoreRowBeAGuru")); }
std::shared_ptr<UI::ViewController> StandInShellServices::makeCredits() { return placeholder("CreditsController", localized("MoreRowCredetis")); }
std::shared_ptr<UI::ViewController> StandInShellServices::makeHelpList() { return placeholder("CurrentHelpListController", localized("HelpTitle")); }
// This screen, the one for adding a ticket and the registration carry the same title, so a test
// tells them apart by the recorded line.
std::shared_ptr<UI::ViewController> StandInShellServices::makeTickets() { return placeholder("TicketsViewController", localized("MoreRowLiveSupport")); }
std::shared_ptr<UI::ViewController> StandInShellServices::makeAddTicket() { return placeholder("AddTicketViewController", localized("MoreRowLiveSupport")); }
std::shared_ptr<UI::ViewController> StandInShellServices::makeHelpDeskRegistration(MoreController*) { return placeholder("RegisterViewController", localized("MoreRowLiveSupport")); }

// Unlike the calls that follow, such as logEvent(), this one does not stop at the record.
void StandInShellServices::playTap()
{
    record("playTap");
    ShellServices::playTap();
}

void StandInShellServices::logEvent(std::string const& name) { record("event " + name); }
void StandInShellServices::startAnalytics(std::string const& version) { record("startAnalytics " + version); }
void StandInShellServices::startBetaClient() { record("startBetaClient"); }
void StandInShellServices::updateSocialBalance() { record("updateSocialBalance"); }
void StandInShellServices::processRewardsRun() { record("processRun"); }
void StandInShellServices::socialSignout() { record("socialSignout"); }
void StandInShellServices::facebookCleanup() { record("ZelvoFacebook cleanup"); }
void StandInShellServices::registerNetworks() { record("registerNetworks"); }
void StandInShellServices::adsTrack() { record("HXAdsTrack track"); }
void StandInShellServices::alertsChain() { record("HXAlerts chain"); }
void StandInShellServices::checkNewAdvertsScreens() { record("checkNewAdvertsScreens"); }
void StandInShellServices::presentNotifications() { record("presentNotifications"); }
void StandInShellServices::magazineUpdate() { record("HXMZManager update"); }

// The three arguments follow with single spaces between them. An empty one leaves its space in
// place, so the text a test looks for must have it too.
void StandInShellServices::helpDeskUpdate(std::string const& path, std::string const& email, std::string const& product)
{
    record("HXZendesk updateWithPath " + path + " " + email + " " + product);
}

void StandInShellServices::helpDeskStartUpdate() { record("HXZendesk startUpdate"); }
void StandInShellServices::helpDeskStopUpdate() { record("HXZendesk stopUpdate"); }
void StandInShellServices::helpDeskSetEmail(std::string const& email) { record("HXZendesk setEmail " + email); }
void StandInShellServices::helpDeskCancelRequests() { record("HXZendesk cancelRequests"); }

void StandInShellServices::addContentFromArchive(std::string const& path, bool facebookRewarded)
{
    // Only the file's name is recorded, so the expected text does not depend on the test's folder:
    // "/tmp/t/a.qjw" with false gives "addContentFromArchive a.qjw NO".
    record(std::string("addContentFromArchive ") + Foundation::Paths::lastComponent(path) + (facebookRewarded ? " YES" : " NO"));
    // As an import that has ended does.
    Foundation::FileSystem::remove(path);
}

void StandInShellServices::cleanSharedFiles()
{
    record("cleanSharedFiles");
    auto folder = shareFolderPath();
    for (auto const& name : Foundation::FileSystem::list(folder)) {
        // The listed names are relative to the folder, so the full path is built before the file
        // system is asked about it.
        auto path = Foundation::Paths::join(folder, name);
        auto extension = Foundation::Paths::extension(name);
        // A folder goes whatever its name, a file only by its extension: "a.qjw" and an unpacked
        // folder "a" are removed, "notes.txt" stays.
        if (Foundation::FileSystem::isDirectory(path) || extension == "qjw" || extension == "qjwa" || extension == "qjwp")
            Foundation::FileSystem::remove(path);
    }
}

void StandInShellServices::cleanFinderDefaults() { record("PersonalTeacherController cleanDefaults"); }

}
