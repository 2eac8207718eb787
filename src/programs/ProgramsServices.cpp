/*
 * Holds the one ProgramsServices object the library talks to, and the neutral answers it gives
 * when nothing else is installed. Callers go through shared(), which reads the same static pointer
 * that install() replaces; a subclass overrides just the calls it can really serve, and the rest
 * fall back to the bodies here.
 */
#include "ProgramsServices.h"

#include "FastModeController.h"
#include "QuickRecipesController.h"

static std::shared_ptr<ProgramsServices>& installedServices()
{
    // Made on the first call, so install() works even while other files' statics are still being
    // set up.
    static std::shared_ptr<ProgramsServices> services;
    return services;
}

ProgramsServices& ProgramsServices::shared()
{
    auto& services = installedServices();
    // After install(nullptr) the next call makes a fresh default here, so the returned reference
    // is never null.
    if (!services)
        services = std::make_shared<ProgramsServices>();
    return *services;
}

void ProgramsServices::install(std::shared_ptr<ProgramsServices> services)
{
    // This drops the library's hold on the previous object, so a reference from shared() should
    // not be kept across an install.
    installedServices() = std::move(services);
}

std::shared_ptr<UI::ViewController> ProgramsServices::makePracticeScreen(std::shared_ptr<Program> const&, std::shared_ptr<Program> const&)
{
    return nullptr;
}

std::shared_ptr<UI::ViewController> ProgramsServices::makeQuickRecipes() { return std::make_shared<QuickRecipesController>(); }
std::shared_ptr<UI::ViewController> ProgramsServices::makePersonalTeacher() { return nullptr; }
std::shared_ptr<UI::ViewController> ProgramsServices::makeFastMode() { return std::make_shared<FastModeController>(); }
std::shared_ptr<UI::ViewController> ProgramsServices::makeGetBonus() { return nullptr; }
bool ProgramsServices::facebookInvitesEnough() { return false; }
void ProgramsServices::updateBonusPrograms() { }
void ProgramsServices::updateBonusTracks() { }
void ProgramsServices::logEvent(std::string const&) { }
std::string ProgramsServices::archiveForProgram(std::shared_ptr<Program> const&) { return {}; }
std::string ProgramsServices::archiveForAsana(std::shared_ptr<Asana> const&) { return {}; }
void ProgramsServices::cleanSharedFiles() { }
void ProgramsServices::postToTimelineProgramCreate(std::shared_ptr<Program> const&) { }
