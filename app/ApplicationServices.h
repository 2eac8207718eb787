#pragma once

#include <PracticeServices.h>
#include <ShellServices.h>
#include <calendar/CalendarControllerDeelgate.h>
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
// the application, answered by the parts that are built. What is not built yet keeps the stand-in.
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

    // The program request form.
    std::shared_ptr<UI::ViewController> makeProgramForm() override;

    // The asana base and own asanas.
    std::shared_ptr<UI::ViewController> makeAsanaBase() override;

    // Shared program and asana files.
    std::string shareFolderPath() override;
    void addContentFromArchive(std::string const& path, bool facebookRewarded) override;
    void cleanSharedFiles() override;

private:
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
    void cleanSharedFiles() override;
};

class ApplicationPracticeServices final : public PracticeServices {
public:
    std::shared_ptr<UI::ViewController> editProgramController(std::shared_ptr<Program> const& program, ProgramController& delegate) override;
    std::shared_ptr<UI::ViewController> musicController(std::shared_ptr<Program> const& program, ProgramController& delegate) override;
};

// Installs them; called once at start, before the first screen is made.
void installApplicationServices();
