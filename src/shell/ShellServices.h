#pragma once

#include <ui/ViewController.h>

#include <memory>
#include <string>

class MainController;
class MoreController;
class UserListDelegate;

// The neighbouring services the shell calls: the screens of other parts of the application and the
// outside clients (rewards, magazine, help desk, sharing, adverts, analytics, beta feedback). The
// application installs the real ones at start. Without them every screen maker answers null (the
// shell then opens nothing), every count is 0, every question is answered no and every request does
// nothing; only the tap sound and the sharing folder's place are the same either way.
class ShellServices {
public:
    virtual ~ShellServices() = default;

    static ShellServices& shared();
    // Replaces the services (null puts the neutral ones back).
    static void install(std::unique_ptr<ShellServices> services);

    // Screens.
    virtual std::shared_ptr<UI::ViewController> makeProgramLibrary();
    // A practice screen set to the program and pose that the application saved when it went to the
    // background, not started; null (and the saved record cleared) when that record names nothing
    // that can be reopened.
    virtual std::shared_ptr<UI::ViewController> makeRestoredPractice();
    virtual std::shared_ptr<UI::ViewController> makeAsanaBase();
    virtual std::shared_ptr<UI::ViewController> makeCalendar(MainController* delegate);
    virtual std::shared_ptr<UI::ViewController> makeOptions(MainController* mainController);
    virtual std::shared_ptr<UI::ViewController> makeUserList(UserListDelegate* delegate);
    virtual std::shared_ptr<UI::ViewController> makeProfile();
    virtual std::shared_ptr<UI::ViewController> makeGetBonus();
    virtual std::shared_ptr<UI::ViewController> makeProgramForm();
    virtual std::shared_ptr<UI::ViewController> makeAds();
    virtual std::shared_ptr<UI::ViewController> makeMagazineArticles(MainController* delegate);
    virtual std::shared_ptr<UI::ViewController> makeMagazineHome();
    virtual std::shared_ptr<UI::ViewController> makeBeGuru();
    virtual std::shared_ptr<UI::ViewController> makeCredits();
    virtual std::shared_ptr<UI::ViewController> makeHelpList();
    virtual std::shared_ptr<UI::ViewController> makeTickets();
    virtual std::shared_ptr<UI::ViewController> makeAddTicket();
    virtual std::shared_ptr<UI::ViewController> makeHelpDeskRegistration(MoreController* delegate);

    // Tap sound and usage analytics.
    virtual void playTap();
    virtual void logEvent(std::string const& name);
    virtual void startAnalytics(std::string const& version);
    virtual void startBetaClient();

    // Rewards and the social network.
    virtual void updateSocialBalance();
    virtual void processRewardsRun();
    virtual bool getBonusScheduled();
    virtual void setGetBonusScheduled(bool scheduled);
    virtual bool bonusesAvailable();
    virtual void socialSignout();
    virtual void facebookCleanup();

    // Adverts and promotion.
    virtual void registerNetworks();
    virtual void adsTrack();
    virtual void alertsChain();
    virtual void checkNewAdvertsScreens();
    virtual int pendingNotificationsCount();
    virtual void presentNotifications();

    // Magazine.
    virtual void magazineUpdate();
    virtual int unreadArticlesCount();
    virtual int articlesCount(int type);

    // Help desk.
    virtual void helpDeskUpdate(std::string const& path, std::string const& email, std::string const& product);
    virtual void helpDeskStartUpdate();
    virtual void helpDeskStopUpdate();
    virtual void helpDeskSetEmail(std::string const& email);
    virtual size_t helpDeskTicketCount();
    // Drops the help-desk requests still running: they belong to the user who started them, so a
    // user switch, a logout or a profile deletion calls this before anything else touches the desk.
    virtual void helpDeskCancelRequests();

    // Sharing and the program finder.
    virtual std::string shareFolderPath();
    // Imports a received file waiting in the sharing folder; the import removes the file once it has
    // ended.
    virtual void addContentFromArchive(std::string const& path, bool facebookRewarded);
    // Takes back what an import stored only in part before the application stopped.
    virtual void finishStoppedImports();
    virtual void cleanSharedFiles();
    virtual void cleanFinderDefaults();

    // The content server.
    virtual bool isInternetReachable();
    // Whether a magazine update can reach the feed now: the internet is there, or the feed lies on
    // this machine.
    virtual bool isMagazineFeedReachable() { return isInternetReachable(); }
    // The magazine feed's address as the magazine reads it; empty when there is none.
    virtual std::string magazineFeedURL() { return {}; }
    // Whether the magazine's last feed reply was refused (missing, damaged or too large), so that
    // waiting will not bring the magazine.
    virtual bool magazineFeedRefused() { return false; }
    // Whether the magazine's last feed request got no reply at all (its server not reached).
    virtual bool magazineFeedUnanswered() { return false; }
};
