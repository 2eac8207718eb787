#pragma once

#include <PracticeServices.h>
#include <ShellServices.h>
#include <calendar/CalendarControllerDeelgate.h>
#include <calendar/CalendarServices.h>
#include <programs/ProgramsServices.h>

// The calendar's owner is the main menu, which closes the popover that holds the calendar.
class MainMenuCalendarDelegate final : public CalendarControllerDeelgate {
public:
    MainController* mainController() const { return m_mainController; }
    void setMainController(MainController* mainController) { m_mainController = mainController; }
    void shouldDismissCalendarPopover() override;

private:
    MainController* m_mainController { nullptr };
};

// The application's wiring: the services the shell and the program library reach in other parts of
// the application, answered by the parts that are built. What has no part here (analytics, the beta
// client) keeps the neutral answer of the base.
class ApplicationShellServices final : public ShellServices {
public:
    ApplicationShellServices();
    ~ApplicationShellServices() override;

    std::shared_ptr<UI::ViewController> makeProgramLibrary() override;
    std::shared_ptr<UI::ViewController> makeRestoredPractice() override;

    // Help and live support.
    std::shared_ptr<UI::ViewController> makeBeGuru() override;
    std::shared_ptr<UI::ViewController> makeCredits() override;
    std::shared_ptr<UI::ViewController> makeHelpList() override;
    std::shared_ptr<UI::ViewController> makeTickets() override;
    std::shared_ptr<UI::ViewController> makeAddTicket() override;
    std::shared_ptr<UI::ViewController> makeHelpDeskRegistration(MoreController* delegate) override;
    void helpDeskUpdate(std::string const& path, std::string const& email, std::string const& product) override;
    void helpDeskStartUpdate() override;
    void helpDeskStopUpdate() override;
    void helpDeskSetEmail(std::string const& email) override;
    size_t helpDeskTicketCount() override;
    void helpDeskCancelRequests() override;

    // The training calendar.
    std::shared_ptr<UI::ViewController> makeCalendar(MainController* delegate) override;

    // Users, profiles and options.
    std::shared_ptr<UI::ViewController> makeUserList(UserListDelegate* delegate) override;
    std::shared_ptr<UI::ViewController> makeProfile() override;
    std::shared_ptr<UI::ViewController> makeOptions(MainController* mainController) override;

    // The program request form.
    std::shared_ptr<UI::ViewController> makeProgramForm() override;

    // The asana base and own asanas.
    std::shared_ptr<UI::ViewController> makeAsanaBase() override;

    // Shared program and asana files.
    std::string shareFolderPath() override;
    void addContentFromArchive(std::string const& path, bool facebookRewarded) override;
    void finishStoppedImports() override;
    void cleanSharedFiles() override;

    // The social network: the More menu's log-out forgets the login.
    void facebookCleanup() override;
    // Advertising and promotion.
    std::shared_ptr<UI::ViewController> makeAds() override;
    void registerNetworks() override;
    void adsTrack() override;
    void alertsChain() override;
    void checkNewAdvertsScreens() override;
    int pendingNotificationsCount() override;
    void presentNotifications() override;
    // The program finder forgets its remembered choices (the demo restore).
    void cleanFinderDefaults() override;
    // The magazine.
    void magazineUpdate() override;
    int unreadArticlesCount() override;
    int articlesCount(int type) override;
    std::shared_ptr<UI::ViewController> makeMagazineArticles(MainController* delegate) override;
    std::shared_ptr<UI::ViewController> makeMagazineHome() override;
    // Rewards points and the bonus rules.
    void updateSocialBalance() override;
    void processRewardsRun() override;
    bool getBonusScheduled() override;
    void setGetBonusScheduled(bool scheduled) override;
    bool bonusesAvailable() override;
    void socialSignout() override;
    std::shared_ptr<UI::ViewController> makeGetBonus() override;
    // The content server: what the download manager reports of the network.
    bool isInternetReachable() override;
    bool isMagazineFeedReachable() override;
    std::string magazineFeedURL() override;
    bool magazineFeedRefused() override;
    bool magazineFeedUnanswered() override;

private:
    class MagazineRelay;
    std::unique_ptr<MagazineRelay> m_magazineRelay;
    class RegistrationRelay;
    std::unique_ptr<RegistrationRelay> m_registrationRelay;
    MainMenuCalendarDelegate m_calendarDelegate;
};

class ApplicationProgramsServices final : public ProgramsServices {
public:
    std::shared_ptr<UI::ViewController> makePracticeScreen(std::shared_ptr<Program> const& entry,
        std::shared_ptr<Program> const& programToPlay) override;
    std::shared_ptr<UI::ViewController> makePersonalTeacher() override;
    // The shared files of a program or an own asana, mailed from the editor, fast mode and the asana base.
    std::string archiveForProgram(std::shared_ptr<Program> const& program) override;
    std::string archiveForAsana(std::shared_ptr<Asana> const& asana) override;
    bool lastArchiveWasTooLarge() override;
    void cleanSharedFiles() override;
    // Fast mode's new program, as a timeline action when the user's sharing switches allow it.
    void postToTimelineProgramCreate(std::shared_ptr<Program> const& program) override;
    // Rewards: the bonus program and the bonus track.
    bool facebookInvitesEnough() override;
    void updateBonusPrograms() override;
    void updateBonusTracks() override;
    std::string likeBonusTrackName() override;
    std::shared_ptr<UI::ViewController> makeGetBonus() override;
};

class ApplicationPracticeServices final : public PracticeServices {
public:
    std::shared_ptr<UI::ViewController> editProgramController(std::shared_ptr<Program> const& program, ProgramController& delegate) override;
    std::shared_ptr<UI::ViewController> musicController(std::shared_ptr<Program> const& program, ProgramController& delegate) override;

    // Social sharing of a practice: the timeline actions, the post texts, the post and tweet forms.
    void postToTimelineProgramStart(std::shared_ptr<Program> const& program) override;
    void postToTimelineProgramFinish(std::shared_ptr<Program> const& program, int duration) override;
    bool twitterIsAvailable() override;
    std::string facebookMessageWithKey(std::string const& key) override;
    std::string twitterMessageWithKey(std::string const& key) override;
    void streamPublishWithMessage(std::string const& message, ProgramController& parent) override;
    void updateWithMessage(std::string const& message, ProgramController& parent) override;
};

// The calendar's quote goes to the social network, its post form over the main menu.
class ApplicationCalendarServices final : public CalendarServices {
public:
    void streamPublishWithMessage(std::string const& message, std::string const& name, std::string const& description,
        CalendarControllerDeelgate* parentController, bool shouldCreatePopover) override;
};

// Installs them; called once at start, before the first screen is made.
void installApplicationServices();

// Removes from the home's temporary folder the films and working folders that runs ended half-way
// left there (a film picked, recorded or being trimmed, an own-asana form's working folder); called
// at start, once the home is this copy's alone. Answers how many went.
size_t removeFilmWorkLeftovers();
