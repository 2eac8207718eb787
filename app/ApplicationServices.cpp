#include "ApplicationServices.h"

#include <ProgramController.h>
#include <programs/MyProgramsController.h>
#include <social/ShareManager.h>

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

void installApplicationServices()
{
    ShellServices::install(std::make_unique<ApplicationShellServices>());
    ProgramsServices::install(std::make_shared<ApplicationProgramsServices>());
}
