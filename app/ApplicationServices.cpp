/*
 * Connects the screens of the application to the classes that do the work behind them, mostly by
 * one-line calls to managers, social clients and screen constructors. installApplicationServices
 * puts these objects behind their service interfaces, so it has to run before a screen relies on
 * their answers. Choosers, editors and social forms report back through small relays that hold the
 * waiting screen weakly, so an answer arriving after that screen has gone is dropped. The
 * registration and magazine relays belong to the shell services object and serve one screen after
 * another, while a social form opened from a screen gets a relay of its own.
 */
#include "ApplicationServices.h"

#include <AddTicketViewController.h>
#include <BeGuruController.h>
#include <CreditsController.h>
#include <CurrentHelpListController.h>
#include <HXZendesk.h>
#include <HelpTitleListController.h>
#include <MainController.h>
#include <MoreController.h>
#include <Program.h>
#include <ProgramController.h>
#include <RegisterViewController.h>
#include <TicketsViewController.h>
#include <HXAdsTrack.h>
#include <HXAdsViewController.h>
#include <HXAdvertService.h>
#include <HXAlerts.h>
#include <ZelvoAdsNetworkView.h>
#include <asanas/AsanaBaseController.h>
#include <asanas/AsanasServices.h>
#include <asanas/OwnAsanaViewController.h>
#include <calendar/CalendarController.h>
#include <download/DownloadManager.h>
#include <foundation/RunLoop.h>
#include <foundation/Settings.h>
#include <foundation/TemporaryFiles.h>
#include <media/CaptureCamera.h>
#include <media/MovieFrameMaker.h>
#include <media/MovieTrimController.h>
#include <net/Reachability.h>
#include <ui/ImagePickerController.h>
#include <programs/EditProgramController.h>
#include <programs/MusicController.h>
#include <programs/MyProgramsController.h>
#include <programs/PersonalTeacherController.h>
#include <programs/ZelvoProgramForm_iPad.h>
#include <social/FacebookOptionsController.h>
#include <social/HXFacebookButton.h>
#include <social/HXSocialMessages.h>
#include <social/ShareManager.h>
#include <social/ZelvoFacebook.h>
#include <social/ZelvoTwitter.h>

#include <foundation/Strings.h>
#include <magazine/HXMZArticle.h>
#include <magazine/HXMZManager.h>
#include <magazine/screens/MagazineArticlesViewController_iPad.h>
#include <magazine/screens/MagazinePhoneScreens.h>
#include <magazine/screens/MagazineSharing.h>
#include <users/OptionsController.h>
#include <users/ProfileController_iPhone.h>
#include <users/UserListController_iPad.h>
#include <users/UsersServices.h>
#include <social/GetBonusController.h>
#include <social/ZelvoRewards.h>

namespace {

// The music chooser of a practice: it tells its choice to the practice screen that opened it, while
// that screen lives.
class PracticeMusicController final : public MusicController, private MusicControllerDelegate {
public:
    // The practice must already be owned by a shared pointer here. weak_from_this gives an empty
    // pointer otherwise, and the choice would then reach nobody.
    explicit PracticeMusicController(ProgramController& practice)
        : m_practice(practice.weak_from_this())
    {
        // The chooser is its own delegate, so the registered pointer lives exactly as long as the
        // chooser. The delegate base is private, which lets this conversion happen only inside the
        // class.
        setMusicDelegate(this);
    }

private:
    void musicControllerDidSelectPlaylist(MusicController&, std::shared_ptr<Playlist> const& playlist) override
    {
        // lock() holds the screen for the length of the call, so it can't be destroyed while it
        // takes the playlist. An expired pointer gives null, the cast keeps it null, and the
        // choice is ignored.
        if (auto screen = std::dynamic_pointer_cast<ProgramController>(m_practice.lock()))
            screen->musicControllerDidSelectPlaylist(playlist);
    }

    // Weak, so an open chooser doesn't keep the practice screen alive. It has the base type that
    // weak_from_this is stored as, which is why the callback casts back to ProgramController.
    std::weak_ptr<UI::ViewController> m_practice;
};

}

// Hands a finished live-support registration to the More menu that opened it, while that menu lives.
class ApplicationShellServices::RegistrationRelay final : public HXZendeskRegisterViewControllerDelegate {
public:
    // Null clears the target, and later registrations are then dropped. A menu that is passed must
    // be owned by a shared pointer, since shared_from_this throws std::bad_weak_ptr otherwise.
    // Only the latest menu is remembered.
    void setMoreController(MoreController* more) { m_more = more ? std::weak_ptr<UI::ViewController>(more->shared_from_this()) : std::weak_ptr<UI::ViewController>(); }
    void zendeskRegisterViewController(HXZendeskRegisterViewController& registration, std::string const& email) override
    {
        if (auto more = std::dynamic_pointer_cast<MoreController>(m_more.lock()))
            more->zendeskRegisterViewControllerDidRegisterWithEmail(&registration, email);
    }

private:
    std::weak_ptr<UI::ViewController> m_more;
};

// Hands the magazine's request to close to the main menu that presented it, while that menu lives.
class ApplicationShellServices::MagazineRelay final : public HXModalControllerDelegate {
public:
    // Follows the same rules as the registration relay: one target at a time, null to clear it,
    // and a main menu already owned by a shared pointer.
    void setMainController(MainController* main) { m_main = main ? std::weak_ptr<UI::ViewController>(main->shared_from_this()) : std::weak_ptr<UI::ViewController>(); }
    void willDismissModalController(UI::ViewController& controller) override
    {
        if (auto main = std::dynamic_pointer_cast<MainController>(m_main.lock()))
            main->willDismissModalController(&controller);
    }

private:
    std::weak_ptr<UI::ViewController> m_main;
};

// The magazine's share buttons: the post and tweet forms of an article, closed by the magazine screen
// that opened them while it lives (the tablet's popover, the phone's modal sheet).
namespace {

// Serves both kinds of form with one object. The screen is held by its base type and its real
// class is found out at each callback, so the same relay works for tablet and phone.
class MagazineSocialRelay final : public HXFacebookDelegate, public HXTwitterDelegate {
public:
    explicit MagazineSocialRelay(UI::ViewController& screen)
        : m_screen(screen.weak_from_this())
    {
    }
    void shouldDismissFacebookController() override { dismiss(); }
    void shouldDismissTwitterController() override { dismiss(); }
    // Only the tablet screen keeps a popover. For the phone screen, or one that has gone, the cast
    // gives null and the relay lets go of its hold on the popover.
    void setActivePopoverController(std::shared_ptr<UI::PopoverController> popover) override
    {
        if (auto tablet = std::dynamic_pointer_cast<MagazineArticlesViewController_iPad>(m_screen.lock()))
            tablet->setActivePopoverController(std::move(popover));
    }

private:
    // Both the post and the tweet form end here, and both magazine screens are told through
    // shouldDismissFacebookController, so that method also has to close a tweet form.
    void dismiss()
    {
        // Locked once and kept for both casts, so the screen tried as a tablet and then as a phone
        // is the same one and stays alive through the call.
        auto screen = m_screen.lock();
        if (auto tablet = std::dynamic_pointer_cast<MagazineArticlesViewController_iPad>(screen))
            tablet->shouldDismissFacebookController();
        else if (auto phone = std::dynamic_pointer_cast<MagazineArticleViewController_iPhone>(screen))
            phone->shouldDismissFacebookController();
    }

    std::weak_ptr<UI::ViewController> m_screen;
};

// Message lookups pass the optional on as it is, so the magazine can tell a missing text from an
// empty one. The practice services turn a missing text into an empty string instead.
class ApplicationMagazineSharing final : public MagazineSharing {
public:
    bool twitterIsAvailable() override { return ZelvoTwitter::twitterIsAvailable(); }
    std::optional<std::string> facebookMessageWithKey(std::string const& key) override { return HXSocialMessages::facebookMessageWithKey(key); }
    std::optional<std::string> twitterMessageWithKey(std::string const& key) override { return HXSocialMessages::twitterMessageWithKey(key); }
    // The form gets a fresh relay bound to this parent. Nothing here keeps the relay, so it lives
    // only as long as the receiver of the shared pointer holds it. The parent has to be owned by a
    // shared pointer, as shared_from_this requires.
    void streamPublishWithMessage(std::string const& message, std::string const& name, std::string const& description,
        UI::ViewController& parent, bool popover) override
    {
        ZelvoFacebook::streamPublishWithMessage(message, name, description, parent.shared_from_this(),
            std::make_shared<MagazineSocialRelay>(parent), popover);
    }
    void updateWithMessage(std::string const& message, UI::ViewController& parent, bool popover) override
    {
        ZelvoTwitter::updateWithMessage(message, parent.shared_from_this(), std::make_shared<MagazineSocialRelay>(parent), popover);
    }
};

}

// Both relays are made up front, so the make methods can hand out their addresses without checking
// for null.
ApplicationShellServices::ApplicationShellServices()
    : m_magazineRelay(std::make_unique<MagazineRelay>())
    , m_registrationRelay(std::make_unique<RegistrationRelay>())
{
    // Magazine sharing is installed as a side effect of building the shell services, which is why
    // it doesn't appear among the calls in installApplicationServices.
    MagazineSharing::install(std::make_shared<ApplicationMagazineSharing>());
}

// Defined here and not in the header because the relay classes are only declared there. Destroying
// a unique_ptr needs the complete type, so a destructor defaulted in the header would not compile.
ApplicationShellServices::~ApplicationShellServices() = default;

namespace {

// The program editor over a practice: Done starts the practice again with the edited poses.
class PracticeEditProgramController final : public EditProgramController, private EditProgramControllerDelegate {
public:
    // Takes a weak pointer, so the editor never extends the life of the practice it was opened
    // from. Done pressed after the practice has gone does nothing at the practice's end.
    explicit PracticeEditProgramController(std::weak_ptr<UI::ViewController> practice)
        : m_practice(std::move(practice))
    {
        setEditProgramControllerDelegate(this);
    }

private:
    void doneButtonTouchedInEditProgramController(EditProgramController&) override
    {
        if (auto practice = std::dynamic_pointer_cast<ProgramController>(m_practice.lock()))
            practice->doneButtonTouchedInEditProgramController();
    }

    std::weak_ptr<UI::ViewController> m_practice;
};

}

std::shared_ptr<UI::ViewController> ApplicationShellServices::makeProgramLibrary()
{
    return std::make_shared<MyProgramsController>();
}

// Answers null when there is no state to bring back, so the caller has to check before showing it.
// The practice created for the attempt is released on that path.
std::shared_ptr<UI::ViewController> ApplicationShellServices::makeRestoredPractice()
{
    auto practice = ProgramController::create();
    if (!practice->restoreState())
        return nullptr;
    return practice;
}

std::shared_ptr<UI::ViewController> ApplicationShellServices::makeBeGuru() { return std::make_shared<BeGuruController>(); }
std::shared_ptr<UI::ViewController> ApplicationShellServices::makeCredits() { return std::make_shared<CreditsController>(); }
std::shared_ptr<UI::ViewController> ApplicationShellServices::makeHelpList() { return std::make_shared<CurrentHelpListController>(); }
std::shared_ptr<UI::ViewController> ApplicationShellServices::makeTickets() { return std::make_shared<TicketsViewController>(); }
std::shared_ptr<UI::ViewController> ApplicationShellServices::makeAddTicket() { return std::make_shared<AddTicketViewController>(); }

// The screen gets a plain pointer to a relay owned by these services, so the services must outlive
// the screen. The relay is shared: making a second registration for another menu also redirects
// the answer of a first one still open. With a null menu the relay stays set as the delegate but
// drops the answer.
std::shared_ptr<UI::ViewController> ApplicationShellServices::makeHelpDeskRegistration(MoreController* delegate)
{
    auto registration = std::make_shared<RegisterViewController>();
    m_registrationRelay->setMoreController(delegate);
    registration->setDelegate(m_registrationRelay.get());
    return registration;
}

void ApplicationShellServices::helpDeskUpdate(std::string const& path, std::string const& email, std::string const& product)
{
    HXZendesk::desk().updateWithPath(path, {}, email, product);
}

void ApplicationShellServices::helpDeskStartUpdate() { HXZendesk::desk().startUpdate(); }
void ApplicationShellServices::helpDeskStopUpdate() { HXZendesk::desk().stopUpdate(); }
void ApplicationShellServices::helpDeskSetEmail(std::string const& email) { HXZendesk::desk().setEmail(email); }
// Counts the tickets the desk holds at the moment of the call; it starts no update of its own.
size_t ApplicationShellServices::helpDeskTicketCount() { return HXZendesk::desk().tickets()->size(); }
void ApplicationShellServices::helpDeskCancelRequests() { HXZendesk::desk().cancelRequests(); }

void MainMenuCalendarDelegate::shouldDismissCalendarPopover()
{
    if (m_mainController)
        m_mainController->shouldDismissCalendarPopover();
}

// All calendars share the one m_calendarDelegate member, so the latest call decides which main
// menu is told to close the popover. Without a menu the calendar gets no delegate at all. The same
// member later leads the calendar's quote back to the main menu.
std::shared_ptr<UI::ViewController> ApplicationShellServices::makeCalendar(MainController* delegate)
{
    auto calendar = std::make_shared<CalendarController>();
    m_calendarDelegate.setMainController(delegate);
    calendar->setDelegate(delegate ? &m_calendarDelegate : nullptr);
    return calendar;
}

std::shared_ptr<UI::ViewController> ApplicationShellServices::makeUserList(UserListDelegate* delegate)
{
    auto list = std::make_shared<UserListController_iPad>();
    list->setDelegate(delegate);
    // The users are asked for at each call, so a list opened after a profile was added starts with
    // that profile in the manager's current set.
    list->setUserList(OptionsManager::manager().users());
    return list;
}

std::shared_ptr<UI::ViewController> ApplicationShellServices::makeProfile()
{
    return std::make_shared<ProfileController_iPhone>();
}

std::shared_ptr<UI::ViewController> ApplicationShellServices::makeOptions(MainController* mainController)
{
    auto options = std::make_shared<OptionsController>();
    options->setMainController(mainController);
    return options;
}

namespace {

// The social sign-up and the sharing options: the forgetting of logins goes to the shell's services,
// the rest to the social-network client and the rewards service.
class ApplicationUsersServices final : public UsersServices {
public:
    // Goes round through the shell's services instead of calling the client directly, so that both
    // log-out paths share one implementation: with the application's services installed, this ends
    // in ZelvoFacebook::cleanup.
    void facebookCleanup() override
    {
        ShellServices::shared().facebookCleanup();
    }
    void socialSignout() override
    {
        // Ends in ZelvoRewards::socialSignout by way of the installed shell services, the same
        // call the shell itself makes.
        ShellServices::shared().socialSignout();
    }
    void facebookSignUp(std::string const& userId) override
    {
        ZelvoRewards::rewards().facebookSignUp(userId);
    }
    // The sign-up from the user list: the social network's login, then the person's "me" object,
    // whose fields ("id", "username", "name", "gender", "birthday", "email") the list reads.
    void loadAboutMe(std::function<void(Foundation::Value const&)> done) override
    {
        // A delegate for a single request that overrides only the callback for the loaded person.
        // The other callbacks of the base keep their own behaviour.
        struct SignUp final : HXFacebookDelegate {
            std::function<void(Foundation::Value const&)> done;
            void aboutMeDidLoad(Foundation::Value const& aboutMe) override
            {
                // Calling an empty std::function throws std::bad_function_call, so a caller that
                // passes no callback is simply not told.
                if (done)
                    done(aboutMe);
            }
        };
        // Shared because the answer arrives through the delegate after it has been handed over,
        // and this method keeps no reference. The callback is moved in, so the parameter must not
        // be used afterwards.
        auto delegate = std::make_shared<SignUp>();
        delegate->done = std::move(done);
        ZelvoFacebook::loadAboutMeForNewUserWithDelegate(delegate);
    }
    // The sign-up's start announcement goes out on the next turn, once the answer that made the new
    // profile has been handled and the sign-up's login has become that profile's. It is the message
    // alone: no name or description goes with it.
    void streamPublishWithMessage(std::string const& message) override
    {
        // The message is captured by value. A captured reference could point to a string already
        // destroyed by the time the main loop runs the task.
        Foundation::RunLoop::main().performLater([message] {
            // No parent, no delegate and no popover are given, so no screen hears how this post
            // ended.
            ZelvoFacebook::streamPublishWithMessage(message, std::nullopt, std::nullopt, nullptr, nullptr, false);
        });
    }
    std::shared_ptr<UI::ViewController> makeSharingOptions() override { return std::make_shared<FacebookOptionsController>(); }
    std::shared_ptr<UI::ViewController> makeHelpMenu() override { return std::make_shared<HelpTitleListController>(); }
    std::shared_ptr<UI::Button> makeLoginButton() override { return HXFacebookButton::button(); }
};

}

std::shared_ptr<UI::ViewController> ApplicationShellServices::makeProgramForm()
{
    return std::make_shared<ZelvoProgramForm_iPad>();
}

std::shared_ptr<UI::ViewController> ApplicationShellServices::makeAsanaBase()
{
    return std::make_shared<AsanaBaseController>();
}

std::string ApplicationShellServices::shareFolderPath()
{
    return ShareManager::shareFolderPath();
}

void ApplicationShellServices::addContentFromArchive(std::string const& path, bool facebookRewarded)
{
    ShareManager::addContentFromArchiveWithPath(path, facebookRewarded);
}

void ApplicationShellServices::finishStoppedImports()
{
    ShareManager::finishStoppedImports();
}

// The shell clears the sharing folder when the user declines the received files.
void ApplicationShellServices::cleanSharedFiles()
{
    // Calls cleanReceivedFiles, whereas the method of the same name in ApplicationProgramsServices
    // calls ShareManager::cleanSharedFiles. The two services clear through different calls, so one
    // can't stand in for the other.
    ShareManager::cleanReceivedFiles();
}

// Advertising and promotion: the other-apps screen, the prompts of a counted run, the advert cache,
// install tracking. The cross-promotion messages are what the notifications row presents; none is
// counted as pending, since a message shows as soon as the service has one.
std::shared_ptr<UI::ViewController> ApplicationShellServices::makeAds() { return HXAdsViewController::adsViewController(); }
void ApplicationShellServices::registerNetworks() { ZelvoAdsNetworkView::registerNetworks(); }
void ApplicationShellServices::adsTrack() { HXAdsTrack::track(); }
void ApplicationShellServices::alertsChain() { HXAlerts::alerts()->chain(); }
// The null delegate means no one here is told what the check found.
void ApplicationShellServices::checkNewAdvertsScreens() { HXAdvertService::checkNewAdvertsScreensWithDelegate(nullptr); }
int ApplicationShellServices::pendingNotificationsCount() { return 0; }
void ApplicationShellServices::presentNotifications() { HXAdvertService::checkAndDisplayNewMessage(); }
void ApplicationShellServices::cleanFinderDefaults()
{
    PersonalTeacherController::cleanDefaults();
}

void ApplicationShellServices::magazineUpdate() { HXMZManager::manager().update(); }
int ApplicationShellServices::unreadArticlesCount() { return HXMZArticle::unreadArticlesCount(); }
int ApplicationShellServices::articlesCount(int type) { return HXMZArticle::articlesCount(type); }

// The magazine borrows a relay owned by these services, and the latest call decides which main
// menu hears the request to close. With a null menu the magazine gets no delegate, unlike the
// registration screen, which keeps its relay.
std::shared_ptr<UI::ViewController> ApplicationShellServices::makeMagazineArticles(MainController* delegate)
{
    auto magazine = std::make_shared<MagazineArticlesViewController_iPad>();
    m_magazineRelay->setMainController(delegate);
    magazine->setDelegate(delegate ? m_magazineRelay.get() : nullptr);
    return magazine;
}

std::shared_ptr<UI::ViewController> ApplicationShellServices::makeMagazineHome()
{
    return std::make_shared<MagazineHomeViewController>();
}

std::shared_ptr<UI::ViewController> ApplicationProgramsServices::makePracticeScreen(std::shared_ptr<Program> const& entry,
    std::shared_ptr<Program> const& programToPlay)
{
    auto practice = ProgramController::create();
    practice->setProgram(entry);
    practice->setDataProgram(programToPlay);
    // Comes last so that the reset works with both the library entry and the program to play
    // already set. Moved up, it would run on a practice without them.
    practice->reset();
    return practice;
}

std::string ApplicationProgramsServices::archiveForProgram(std::shared_ptr<Program> const& program)
{
    return ShareManager::archiveForProgram(program);
}

std::string ApplicationProgramsServices::archiveForAsana(std::shared_ptr<Asana> const& asana)
{
    return ShareManager::archiveForAsana(asana);
}

// The question names no archive, so ask it straight after the archive call it is about, before
// another one is started.
bool ApplicationProgramsServices::lastArchiveWasTooLarge()
{
    return ShareManager::lastArchiveWasTooLarge();
}

void ApplicationProgramsServices::cleanSharedFiles()
{
    ShareManager::cleanSharedFiles();
}

// The editor gets its program here, but Done goes to the practice given as delegate, through the
// weak pointer taken from it. The practice must be owned by a shared pointer by now, or Done would
// find no one.
std::shared_ptr<UI::ViewController> ApplicationPracticeServices::editProgramController(std::shared_ptr<Program> const& program,
    ProgramController& delegate)
{
    auto editor = std::make_shared<PracticeEditProgramController>(delegate.weak_from_this());
    editor->setProgram(program);
    return editor;
}

std::shared_ptr<UI::ViewController> ApplicationProgramsServices::makePersonalTeacher()
{
    return std::make_shared<PersonalTeacherController>();
}

std::shared_ptr<UI::ViewController> ApplicationPracticeServices::musicController(std::shared_ptr<Program> const& program,
    ProgramController& delegate)
{
    auto chooser = std::make_shared<PracticeMusicController>(delegate);
    // Without a program the chooser opens with a null playlist selected instead of reading through
    // a null pointer.
    chooser->setSelectedPlaylist(program ? program->playlist() : nullptr);
    return chooser;
}

// Social sharing. The post and tweet forms of a practice and of the calendar's quote tell their end
// to the screen that started them, while it lives; the popover of a form goes to that screen.
namespace {

// Unlike the magazine's relay, this keeps the two ends apart: a finished post and a finished tweet
// each reach their own method of the practice screen.
class PracticeSocialRelay final : public HXFacebookDelegate, public HXTwitterDelegate {
public:
    explicit PracticeSocialRelay(ProgramController& practice)
        : m_practice(practice.weak_from_this())
    {
    }
    void shouldDismissFacebookController() override
    {
        if (auto screen = practice())
            screen->shouldDismissFacebookController();
    }
    void shouldDismissTwitterController() override
    {
        if (auto screen = practice())
            screen->shouldDismissTwitterController();
    }
    // Both forms hand their popover here.
    void setActivePopoverController(std::shared_ptr<UI::PopoverController> popover) override
    {
        if (auto screen = practice())
            screen->setActivePopoverController(std::move(popover));
    }

private:
    // The returned shared pointer keeps the practice alive while a callback runs. It is null once
    // the screen has gone, and each callback checks for that.
    std::shared_ptr<ProgramController> practice() const { return std::dynamic_pointer_cast<ProgramController>(m_practice.lock()); }

    std::weak_ptr<UI::ViewController> m_practice;
};

// Handles only the post form, because the calendar's quote is never offered as a tweet through
// these services. Like the practice's relay, it drops its calls when the main menu has gone.
class MainMenuSocialRelay final : public HXFacebookDelegate {
public:
    explicit MainMenuSocialRelay(MainController& main)
        : m_main(main.weak_from_this())
    {
    }
    void shouldDismissFacebookController() override
    {
        if (auto main = mainController())
            main->shouldDismissFacebookController();
    }
    void setActivePopoverController(std::shared_ptr<UI::PopoverController> popover) override
    {
        if (auto main = mainController())
            main->setActivePopoverController(std::move(popover));
    }

private:
    std::shared_ptr<MainController> mainController() const { return std::dynamic_pointer_cast<MainController>(m_main.lock()); }

    std::weak_ptr<UI::ViewController> m_main;
};

}

// The asana base's new own asana, as a timeline action when the user's sharing switches allow it.
namespace {

class ApplicationAsanasServices final : public AsanasServices {
public:
    void postToTimelineAsanaCreate(std::shared_ptr<Asana> const& asana) override { ZelvoFacebook::postToTimelineAsanaCreate(asana); }
};

}

// The single place where the login is forgotten: the shell calls it directly, and the users'
// services reach it through ShellServices::shared().
void ApplicationShellServices::facebookCleanup() { ZelvoFacebook::cleanup(); }

void ApplicationProgramsServices::postToTimelineProgramCreate(std::shared_ptr<Program> const& program)
{
    ZelvoFacebook::postToTimelineProgramCreate(program);
}

void ApplicationPracticeServices::postToTimelineProgramStart(std::shared_ptr<Program> const& program)
{
    ZelvoFacebook::postToTimelineProgramStart(program);
}

void ApplicationPracticeServices::postToTimelineProgramFinish(std::shared_ptr<Program> const& program, int duration)
{
    ZelvoFacebook::postToTimelineProgramFinish(program, duration);
}

bool ApplicationPracticeServices::twitterIsAvailable() { return ZelvoTwitter::twitterIsAvailable(); }

// The practice interface answers with a plain string, so a key without a text gives "". The caller
// can't tell that from a text that is really empty.
std::string ApplicationPracticeServices::facebookMessageWithKey(std::string const& key)
{
    return HXSocialMessages::facebookMessageWithKey(key).value_or("");
}

std::string ApplicationPracticeServices::twitterMessageWithKey(std::string const& key)
{
    return HXSocialMessages::twitterMessageWithKey(key).value_or("");
}

// The name and description are the localized application texts, so the practice supplies only the
// message. A popover is always asked for, and it comes back through the relay's
// setActivePopoverController.
void ApplicationPracticeServices::streamPublishWithMessage(std::string const& message, ProgramController& parent)
{
    ZelvoFacebook::streamPublishWithMessage(message, Foundation::Strings::localized("ZELVOHD_APP_NAME"),
        Foundation::Strings::localized("FacebookAppDescription_iPhone"), parent.shared_from_this(), std::make_shared<PracticeSocialRelay>(parent), true);
}

void ApplicationPracticeServices::updateWithMessage(std::string const& message, ProgramController& parent)
{
    ZelvoTwitter::updateWithMessage(message, parent.shared_from_this(), std::make_shared<PracticeSocialRelay>(parent), true);
}

// The calendar knows its owner only as a delegate, so the main menu has to be found through the
// concrete delegate class. A null parent, a delegate of another class and a delegate without a
// menu all leave main null, and the quote is then published without a parent.
void ApplicationCalendarServices::streamPublishWithMessage(std::string const& message, std::string const& name, std::string const& description,
    CalendarControllerDeelgate* parentController, bool shouldCreatePopover)
{
    auto* owner = dynamic_cast<MainMenuCalendarDelegate*>(parentController);
    auto* main = owner ? owner->mainController() : nullptr;
    if (!main) {
        // The popover wish is passed on unchanged even here, where there is no parent screen and
        // no relay to receive the popover.
        ZelvoFacebook::streamPublishWithMessage(message, name, description, nullptr, nullptr, shouldCreatePopover);
        return;
    }
    // Reached only with a menu in hand, so dereferencing main is sound. The relay takes its own
    // weak pointer from it and doesn't depend on m_calendarDelegate, which a later calendar may
    // point at another menu.
    ZelvoFacebook::streamPublishWithMessage(message, name, description, main->shared_from_this(), std::make_shared<MainMenuSocialRelay>(*main),
        shouldCreatePopover);
}

void installApplicationServices()
{
    // The shell's services go in first. Building them also installs magazine sharing, and the
    // users' services forward their log-outs to them.
    ShellServices::install(std::make_unique<ApplicationShellServices>());
    ProgramsServices::install(std::make_shared<ApplicationProgramsServices>());
    PracticeServices::install(std::make_shared<ApplicationPracticeServices>());
    CalendarServices::install(std::make_shared<ApplicationCalendarServices>());
    UsersServices::install(std::make_shared<ApplicationUsersServices>());
    AsanasServices::install(std::make_shared<ApplicationAsanasServices>());
    // The image picker's camera: the computer's own when it has one; the setting "CameraTestPattern"
    // (a videotestsrc pattern name, "ball" for example) asks for GStreamer's test picture instead.
    auto camera = Media::CaptureCamera::firstDevice();
    // The pattern counts only when no device was found. With a camera present and the setting at
    // "ball", the real camera stays; with no camera and "ball", videotestsrc is opened with
    // pattern set to ball; with no camera and an empty setting, camera stays null.
    if (auto pattern = Foundation::Settings::string("CameraTestPattern"); !camera && !pattern.empty())
        camera = std::make_shared<Media::CaptureCamera>("videotestsrc", Media::CaptureCamera::Properties { { "pattern", pattern } }, 3);
    // Called in every case, so a null camera is passed on when there is neither a device nor a
    // pattern.
    UI::CameraDevice::install(camera);
    // The picker's trim step for films picked with editing allowed (the own asana's film), and the
    // pictures of the films its library shows.
    Media::MovieTrimController::install();
    Media::MovieFrameMaker::install();
}

// The words come from the classes that make the files, so renaming one there keeps this clean-up
// in step. A new kind of temporary film or folder is swept only once its word is added to this
// list.
size_t removeFilmWorkLeftovers()
{
    return Foundation::TemporaryFiles::removeLeftovers({ UI::ImagePickerController::PickedFilmWord, UI::ImagePickerController::RecordedFilmWord,
        Media::MovieTrimController::TrimmedFilmWord, OwnAsanaViewController::WorkingFolderWord });
}

// Rewards points and the bonus rules.
void ApplicationShellServices::updateSocialBalance() { ZelvoRewards::rewards().updateSocialBalance(); }
// The shell's and the program library's rewards methods all go to the one ZelvoRewards::rewards()
// object, so a change made through one service is seen through the other.
void ApplicationShellServices::processRewardsRun() { ZelvoRewards::rewards().processRun(); }
bool ApplicationShellServices::getBonusScheduled() { return ZelvoRewards::rewards().getBonusScheduled(); }
void ApplicationShellServices::setGetBonusScheduled(bool scheduled) { ZelvoRewards::rewards().setGetBonusScheduled(scheduled); }
bool ApplicationShellServices::bonusesAvailable() { return ZelvoRewards::rewards().bonusesAvailable(); }
void ApplicationShellServices::socialSignout() { ZelvoRewards::rewards().socialSignout(); }
bool ApplicationProgramsServices::facebookInvitesEnough() { return ZelvoRewards::rewards().facebookInvitesEnough(); }
void ApplicationProgramsServices::updateBonusPrograms() { ZelvoRewards::rewards().updateBonusPrograms(); }
void ApplicationProgramsServices::updateBonusTracks() { ZelvoRewards::rewards().updateBonusTracks(); }
std::string ApplicationProgramsServices::likeBonusTrackName() { return ZelvoRewards::rewards().likeBonusTrackName(); }
std::shared_ptr<UI::ViewController> ApplicationShellServices::makeGetBonus() { return std::make_shared<GetBonusController>(); }
bool ApplicationShellServices::isInternetReachable() { return DownloadManager::manager().isInternetReachable(); }
std::string ApplicationShellServices::magazineFeedURL() { return HXMZManager::feedURL(); }
bool ApplicationShellServices::magazineFeedRefused() { return HXMZManager::manager().feedRefused(); }
bool ApplicationShellServices::magazineFeedUnanswered() { return HXMZManager::manager().feedUnanswered(); }

// The network is asked first, and the feed's address is looked at only when that answer is no.
// With the network down and the feed served from this computer, the first test gives false and the
// second true, so the magazine still counts as reachable.
bool ApplicationShellServices::isMagazineFeedReachable()
{
    return isInternetReachable() || Net::Reachability::shared().isOnThisMachine(HXMZManager::feedURL());
}
// Both this and the shell's method of the same name build a new screen at each call, so the two
// services never share one.
std::shared_ptr<UI::ViewController> ApplicationProgramsServices::makeGetBonus() { return std::make_shared<GetBonusController>(); }
