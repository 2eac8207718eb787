#include "ShellServices.h"

#include "PlaceholderController.h"

#include <screens/TapSoundPlayer.h>

#include <foundation/FileSystem.h>
#include <foundation/Paths.h>
#include <foundation/Strings.h>

#include <algorithm>

namespace {
std::unique_ptr<ShellServices>& slot()
{
    static std::unique_ptr<ShellServices> services;
    return services;
}
}

ShellServices& ShellServices::shared()
{
    auto& services = slot();
    if (!services)
        services = std::make_unique<ShellServices>();
    return *services;
}

void ShellServices::install(std::unique_ptr<ShellServices> services)
{
    slot() = std::move(services);
}

bool ShellServices::wasCalled(std::string const& call) const
{
    return std::find(m_calls.begin(), m_calls.end(), call) != m_calls.end();
}

std::shared_ptr<UI::ViewController> ShellServices::placeholder(std::string const& call, std::string const& title)
{
    record(call);
    return std::make_shared<PlaceholderController>(title);
}

std::shared_ptr<UI::ViewController> ShellServices::makeProgramLibrary() { return placeholder("MyProgramsController", "My programs"); }

std::shared_ptr<UI::ViewController> ShellServices::makeRestoredPractice()
{
    record("ProgramController restoreState");
    return std::make_shared<PlaceholderController>("Practice");
}

std::shared_ptr<UI::ViewController> ShellServices::makeAsanaBase() { return placeholder("AsanaBaseController", "Pose base"); }
std::shared_ptr<UI::ViewController> ShellServices::makeCalendar(MainController*) { return placeholder("CalendarController", Foundation::Strings::localized("CalendarTitle")); }
std::shared_ptr<UI::ViewController> ShellServices::makeOptions(MainController*) { return placeholder("OptionsController", Foundation::Strings::localized("OptionsTitle")); }

std::shared_ptr<UI::ViewController> ShellServices::makeUserList(UserListDelegate*) { return placeholder("UserListController_iPad", "Users"); }

std::shared_ptr<UI::ViewController> ShellServices::makeProfile() { return placeholder("ProfileController_iPhone", Foundation::Strings::localized("MoreRowProfile")); }
std::shared_ptr<UI::ViewController> ShellServices::makeGetBonus() { return placeholder("GetBonusController", Foundation::Strings::localized("GetBonus")); }
std::shared_ptr<UI::ViewController> ShellServices::makeProgramForm() { return placeholder("ZelvoProgramForm_iPad", Foundation::Strings::localized("MoreRequestProgram")); }
std::shared_ptr<UI::ViewController> ShellServices::makeAds() { return placeholder("HXAdsViewController", Foundation::Strings::localized("MoreRowOtherApps")); }
std::shared_ptr<UI::ViewController> ShellServices::makeMagazineArticles(MainController*) { return placeholder("MagazineArticlesViewController_iPad", "Magazine"); }
std::shared_ptr<UI::ViewController> ShellServices::makeMagazineHome() { return placeholder("MagazineHomeViewController", "Magazine"); }
std::shared_ptr<UI::ViewController> ShellServices::makeBeGuru() { return placeholder("BeGuruController", Foundation::Strings::localized("MoreRowBeAGuru")); }
std::shared_ptr<UI::ViewController> ShellServices::makeCredits() { return placeholder("CreditsController", Foundation::Strings::localized("MoreRowCredetis")); }
std::shared_ptr<UI::ViewController> ShellServices::makeHelpList() { return placeholder("CurrentHelpListController", Foundation::Strings::localized("HelpTitle")); }
std::shared_ptr<UI::ViewController> ShellServices::makeTickets() { return placeholder("TicketsViewController", Foundation::Strings::localized("MoreRowLiveSupport")); }
std::shared_ptr<UI::ViewController> ShellServices::makeAddTicket() { return placeholder("AddTicketViewController", Foundation::Strings::localized("MoreRowLiveSupport")); }
std::shared_ptr<UI::ViewController> ShellServices::makeHelpDeskRegistration(MoreController*) { return placeholder("RegisterViewController", Foundation::Strings::localized("MoreRowLiveSupport")); }

void ShellServices::playTap()
{
    record("playTap");
    TapSoundPlayer::playInstalledTap();
}

void ShellServices::logEvent(std::string const& name) { record("event " + name); }
void ShellServices::startAnalytics(std::string const& version) { record("startAnalytics " + version); }
void ShellServices::startBetaClient() { record("startBetaClient"); }
void ShellServices::updateSocialBalance() { record("updateSocialBalance"); }
void ShellServices::processRewardsRun() { record("processRun"); }
bool ShellServices::getBonusScheduled() { return standInGetBonusScheduled; }
void ShellServices::setGetBonusScheduled(bool scheduled) { standInGetBonusScheduled = scheduled; }
bool ShellServices::bonusesAvailable() { return standInBonusesAvailable; }
void ShellServices::socialSignout() { record("socialSignout"); }
void ShellServices::facebookCleanup() { record("ZelvoFacebook cleanup"); }
void ShellServices::registerNetworks() { record("registerNetworks"); }
void ShellServices::adsTrack() { record("HXAdsTrack track"); }
void ShellServices::alertsChain() { record("HXAlerts chain"); }
void ShellServices::checkNewAdvertsScreens() { record("checkNewAdvertsScreens"); }
int ShellServices::pendingNotificationsCount() { return standInPendingNotifications; }
void ShellServices::presentNotifications() { record("presentNotifications"); }
void ShellServices::magazineUpdate() { record("HXMZManager update"); }
int ShellServices::unreadArticlesCount() { return standInUnreadArticles; }
int ShellServices::articlesCount(int) { return standInArticles; }

void ShellServices::helpDeskUpdate(std::string const& path, std::string const& email, std::string const& product)
{
    record("HXZendesk updateWithPath " + path + " " + email + " " + product);
}

void ShellServices::helpDeskStartUpdate() { record("HXZendesk startUpdate"); }
void ShellServices::helpDeskStopUpdate() { record("HXZendesk stopUpdate"); }
void ShellServices::helpDeskSetEmail(std::string const& email) { record("HXZendesk setEmail " + email); }
size_t ShellServices::helpDeskTicketCount() { return standInTickets; }
void ShellServices::helpDeskCancelRequests() { record("HXZendesk cancelRequests"); }

std::string ShellServices::shareFolderPath()
{
    return Foundation::Paths::join(Foundation::Paths::library(), "Sharing");
}

void ShellServices::addContentFromArchive(std::string const& path, bool facebookRewarded)
{
    record(std::string("addContentFromArchive ") + Foundation::Paths::lastComponent(path) + (facebookRewarded ? " YES" : " NO"));
}

void ShellServices::cleanSharedFiles()
{
    record("cleanSharedFiles");
    auto folder = shareFolderPath();
    for (auto const& name : Foundation::FileSystem::list(folder)) {
        auto path = Foundation::Paths::join(folder, name);
        auto extension = Foundation::Paths::extension(name);
        if (Foundation::FileSystem::isDirectory(path) || extension == "qjw" || extension == "qjwa" || extension == "qjwp")
            Foundation::FileSystem::remove(path);
    }
}

void ShellServices::cleanFinderDefaults() { record("PersonalTeacherController cleanDefaults"); }
bool ShellServices::isInternetReachable() { return standInReachable; }
