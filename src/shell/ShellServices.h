#pragma once

#include <ui/ViewController.h>

#include <memory>
#include <string>
#include <vector>

class MainController;
class MoreController;
class UserListDelegate;

// The neighbouring services the shell calls: the screens of other parts of the application and the
// outside clients (rewards, magazine, help desk, sharing, adverts, analytics, beta feedback). Each
// part installs its own implementation when it lands; until then this one stands in: a screen that
// is not built yet opens as a plain placeholder with its title, and every call is recorded in
// calls() so tests and the headless demo can see what the shell asked for.
class ShellServices {
public:
    virtual ~ShellServices() = default;

    static ShellServices& shared();
    // Replaces the services (null puts the stand-ins back).
    static void install(std::unique_ptr<ShellServices> services);

    std::vector<std::string> const& calls() const { return m_calls; }
    void clearCalls() { m_calls.clear(); }
    bool wasCalled(std::string const& call) const;

    // Screens.
    virtual std::shared_ptr<UI::ViewController> makeProgramLibrary();
    // A practice screen set to the program and pose that the application saved when it went to the
    // background, not started.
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
    virtual void addContentFromArchive(std::string const& path, bool facebookRewarded);
    virtual void cleanSharedFiles();
    virtual void cleanFinderDefaults();

    // The content server.
    virtual bool isInternetReachable();

    // What the stand-ins answer; tests set them.
    bool standInGetBonusScheduled { false };
    bool standInBonusesAvailable { false };
    int standInPendingNotifications { 0 };
    int standInUnreadArticles { 0 };
    int standInArticles { 0 };
    size_t standInTickets { 0 };
    bool standInReachable { false };

protected:
    void record(std::string call) { m_calls.push_back(std::move(call)); }
    std::shared_ptr<UI::ViewController> placeholder(std::string const& call, std::string const& title);

private:
    std::vector<std::string> m_calls;
};
