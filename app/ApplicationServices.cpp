#include "ApplicationServices.h"

#include <ProgramController.h>
#include <media/CaptureCamera.h>
#include <programs/MyProgramsController.h>
#include <programs/ZelvoProgramForm_iPad.h>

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

std::shared_ptr<UI::ViewController> ApplicationShellServices::makeProgramForm()
{
    return std::make_shared<ZelvoProgramForm_iPad>();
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
    // The image picker's camera: the computer's own when it has one.
    UI::CameraDevice::install(Media::CaptureCamera::firstDevice());
}
