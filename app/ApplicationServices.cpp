#include "ApplicationServices.h"

#include <MainController.h>
#include <ProgramController.h>
#include <calendar/CalendarController.h>
#include <programs/MyProgramsController.h>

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

std::shared_ptr<UI::ViewController> ApplicationProgramsServices::makePracticeScreen(std::shared_ptr<Program> const& entry,
    std::shared_ptr<Program> const& programToPlay)
{
    auto practice = ProgramController::create();
    practice->setProgram(entry);
    practice->setDataProgram(programToPlay);
    practice->reset();
    return practice;
}

void installApplicationServices()
{
    ShellServices::install(std::make_unique<ApplicationShellServices>());
    ProgramsServices::install(std::make_shared<ApplicationProgramsServices>());
}
