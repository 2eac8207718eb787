#pragma once

#include <ShellServices.h>
#include <foundation/Settings.h>

#include <string>
#include <vector>

namespace TestSupport {

// The shell's services as its tests use them: every call is recorded in calls(), a screen of another
// part opens as a plain placeholder with its title (the user list as the plain list the tests log in
// with), and the counts and questions answer what the test sets in the fields below.
class StandInShellServices : public ShellServices {
public:
    // The installed services, which the test installed as these.
    static StandInShellServices& installed();

    std::vector<std::string> const& calls() const { return m_calls; }
    void clearCalls() { m_calls.clear(); }
    bool wasCalled(std::string const& call) const;

    std::shared_ptr<UI::ViewController> makeProgramLibrary() override;
    std::shared_ptr<UI::ViewController> makeRestoredPractice() override;
    std::shared_ptr<UI::ViewController> makeAsanaBase() override;
    std::shared_ptr<UI::ViewController> makeCalendar(MainController* delegate) override;
    std::shared_ptr<UI::ViewController> makeOptions(MainController* mainController) override;
    std::shared_ptr<UI::ViewController> makeUserList(UserListDelegate* delegate) override;
    std::shared_ptr<UI::ViewController> makeProfile() override;
    std::shared_ptr<UI::ViewController> makeGetBonus() override;
    std::shared_ptr<UI::ViewController> makeProgramForm() override;
    std::shared_ptr<UI::ViewController> makeAds() override;
    std::shared_ptr<UI::ViewController> makeMagazineArticles(MainController* delegate) override;
    std::shared_ptr<UI::ViewController> makeMagazineHome() override;
    std::shared_ptr<UI::ViewController> makeBeGuru() override;
    std::shared_ptr<UI::ViewController> makeCredits() override;
    std::shared_ptr<UI::ViewController> makeHelpList() override;
    std::shared_ptr<UI::ViewController> makeTickets() override;
    std::shared_ptr<UI::ViewController> makeAddTicket() override;
    std::shared_ptr<UI::ViewController> makeHelpDeskRegistration(MoreController* delegate) override;

    void playTap() override;
    void logEvent(std::string const& name) override;
    void startAnalytics(std::string const& version) override;
    void startBetaClient() override;
    void updateSocialBalance() override;
    void processRewardsRun() override;
    bool getBonusScheduled() override { return standInGetBonusScheduled; }
    void setGetBonusScheduled(bool scheduled) override { standInGetBonusScheduled = scheduled; }
    bool bonusesAvailable() override { return standInBonusesAvailable; }
    void socialSignout() override;
    void facebookCleanup() override;
    void registerNetworks() override;
    void adsTrack() override;
    void alertsChain() override;
    void checkNewAdvertsScreens() override;
    int pendingNotificationsCount() override { return standInPendingNotifications; }
    void presentNotifications() override;
    void magazineUpdate() override;
    int unreadArticlesCount() override { return standInUnreadArticles; }
    int articlesCount(int) override { return standInArticles; }
    void helpDeskUpdate(std::string const& path, std::string const& email, std::string const& product) override;
    void helpDeskStartUpdate() override;
    void helpDeskStopUpdate() override;
    void helpDeskSetEmail(std::string const& email) override;
    size_t helpDeskTicketCount() override { return standInTickets; }
    void helpDeskCancelRequests() override;
    void addContentFromArchive(std::string const& path, bool facebookRewarded) override;
    // Empties the sharing folder of shared files and their unpacked folders, as the sharing part does.
    void cleanSharedFiles() override;
    void cleanFinderDefaults() override;
    bool isInternetReachable() override { return standInReachable; }
    // The feed as the settings give it, as the magazine reads it when one is configured.
    std::string magazineFeedURL() override { return Foundation::Settings::string("MagazineFeedURL"); }
    bool magazineFeedRefused() override { return standInFeedRefused; }
    bool magazineFeedUnanswered() override { return standInFeedUnanswered; }

    // What the stand-ins answer; tests set them.
    bool standInGetBonusScheduled { false };
    bool standInBonusesAvailable { false };
    int standInPendingNotifications { 0 };
    int standInUnreadArticles { 0 };
    int standInArticles { 0 };
    size_t standInTickets { 0 };
    bool standInReachable { false };
    bool standInFeedRefused { false };
    bool standInFeedUnanswered { false };
    // Whether the saved practice names something to reopen.
    bool standInRestorable { true };

protected:
    void record(std::string call) { m_calls.push_back(std::move(call)); }
    std::shared_ptr<UI::ViewController> placeholder(std::string const& call, std::string const& title);

private:
    std::vector<std::string> m_calls;
};

}
