#include "ApplicationServices.h"

#include <AddTicketViewController.h>
#include <BeGuruController.h>
#include <CreditsController.h>
#include <CurrentHelpListController.h>
#include <HXZendesk.h>
#include <MainController.h>
#include <MoreController.h>
#include <Program.h>
#include <ProgramController.h>
#include <RegisterViewController.h>
#include <TicketsViewController.h>
#include <asanas/AsanaBaseController.h>
#include <calendar/CalendarController.h>
#include <foundation/Settings.h>
#include <media/CaptureCamera.h>
#include <programs/EditProgramController.h>
#include <programs/MusicController.h>
#include <programs/MyProgramsController.h>
#include <programs/PersonalTeacherController.h>
#include <programs/ZelvoProgramForm_iPad.h>
#include <social/ShareManager.h>

namespace {

// The music chooser of a practice: it tells its choice to the practice screen that opened it, while
// that screen lives.
class PracticeMusicController final : public MusicController, private MusicControllerDelegate {
public:
    explicit PracticeMusicController(ProgramController& practice)
        : m_practice(practice.weak_from_this())
    {
        setMusicDelegate(this);
    }

private:
    void musicControllerDidSelectPlaylist(MusicController&, std::shared_ptr<Playlist> const& playlist) override
    {
        if (auto screen = std::dynamic_pointer_cast<ProgramController>(m_practice.lock()))
            screen->musicControllerDidSelectPlaylist(playlist);
    }

    std::weak_ptr<UI::ViewController> m_practice;
};

}

// Hands a finished live-support registration to the More menu that opened it, while that menu lives.
class ApplicationShellServices::RegistrationRelay final : public HXZendeskRegisterViewControllerDelegate {
public:
    void setMoreController(MoreController* more) { m_more = more ? std::weak_ptr<UI::ViewController>(more->shared_from_this()) : std::weak_ptr<UI::ViewController>(); }
    void zendeskRegisterViewController(HXZendeskRegisterViewController& registration, std::string const& email) override
    {
        if (auto more = std::dynamic_pointer_cast<MoreController>(m_more.lock()))
            more->zendeskRegisterViewControllerDidRegisterWithEmail(&registration, email);
    }

private:
    std::weak_ptr<UI::ViewController> m_more;
};

ApplicationShellServices::ApplicationShellServices()
    : m_registrationRelay(std::make_unique<RegistrationRelay>())
{
}

ApplicationShellServices::~ApplicationShellServices() = default;

namespace {

// The program editor over a practice: Done starts the practice again with the edited poses.
class PracticeEditProgramController final : public EditProgramController, private EditProgramControllerDelegate {
public:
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

std::shared_ptr<UI::ViewController> ApplicationShellServices::makeRestoredPractice()
{
    auto practice = ProgramController::create();
    practice->restoreState();
    return practice;
}

std::shared_ptr<UI::ViewController> ApplicationShellServices::makeBeGuru() { return std::make_shared<BeGuruController>(); }
std::shared_ptr<UI::ViewController> ApplicationShellServices::makeCredits() { return std::make_shared<CreditsController>(); }
std::shared_ptr<UI::ViewController> ApplicationShellServices::makeHelpList() { return std::make_shared<CurrentHelpListController>(); }
std::shared_ptr<UI::ViewController> ApplicationShellServices::makeTickets() { return std::make_shared<TicketsViewController>(); }
std::shared_ptr<UI::ViewController> ApplicationShellServices::makeAddTicket() { return std::make_shared<AddTicketViewController>(); }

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
size_t ApplicationShellServices::helpDeskTicketCount() { return HXZendesk::desk().tickets()->size(); }
void ApplicationShellServices::helpDeskCancelRequests() { HXZendesk::desk().cancelRequests(); }

void MainMenuCalendarDelegate::shouldDismissCalendarPopover()
{
    if (m_mainController)
        m_mainController->shouldDismissCalendarPopover();
}

std::shared_ptr<UI::ViewController> ApplicationShellServices::makeCalendar(MainController* delegate)
{
    auto calendar = std::make_shared<CalendarController>();
    m_calendarDelegate.setMainController(delegate);
    calendar->setDelegate(delegate ? &m_calendarDelegate : nullptr);
    return calendar;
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

// The shell clears the sharing folder when the user declines the received files.
void ApplicationShellServices::cleanSharedFiles()
{
    ShareManager::cleanReceivedFiles();
}

std::shared_ptr<UI::ViewController> ApplicationProgramsServices::makePracticeScreen(std::shared_ptr<Program> const& entry,
    std::shared_ptr<Program> const& programToPlay)
{
    auto practice = ProgramController::create();
    practice->setProgram(entry);
    practice->setDataProgram(programToPlay);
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

void ApplicationProgramsServices::cleanSharedFiles()
{
    ShareManager::cleanSharedFiles();
}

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
    chooser->setSelectedPlaylist(program ? program->playlist() : nullptr);
    return chooser;
}

void installApplicationServices()
{
    ShellServices::install(std::make_unique<ApplicationShellServices>());
    ProgramsServices::install(std::make_shared<ApplicationProgramsServices>());
    PracticeServices::install(std::make_shared<ApplicationPracticeServices>());
    // The image picker's camera: the computer's own when it has one; the setting "CameraTestPattern"
    // (a videotestsrc pattern name, "ball" for example) asks for GStreamer's test picture instead.
    auto camera = Media::CaptureCamera::firstDevice();
    if (auto pattern = Foundation::Settings::string("CameraTestPattern"); !camera && !pattern.empty())
        camera = std::make_shared<Media::CaptureCamera>("videotestsrc", Media::CaptureCamera::Properties { { "pattern", pattern } }, 3);
    UI::CameraDevice::install(camera);
}
