#include "ProgramsServices.h"

#include "FastModeController.h"
#include "ProgramsPlaceholderController.h"
#include "QuickRecipesController.h"

#include <Asana.h>
#include <Program.h>

#include <algorithm>

static std::shared_ptr<ProgramsServices>& installedServices()
{
    static std::shared_ptr<ProgramsServices> services;
    return services;
}

ProgramsServices& ProgramsServices::shared()
{
    auto& services = installedServices();
    if (!services)
        services = std::make_shared<ProgramsServices>();
    return *services;
}

void ProgramsServices::install(std::shared_ptr<ProgramsServices> services)
{
    installedServices() = std::move(services);
}

bool ProgramsServices::wasCalled(std::string const& call) const
{
    return std::find(m_calls.begin(), m_calls.end(), call) != m_calls.end();
}

std::shared_ptr<UI::ViewController> ProgramsServices::makePracticeScreen(std::shared_ptr<Program> const& entry,
    std::shared_ptr<Program> const& programToPlay)
{
    record("makePracticeScreen: " + (entry ? entry->localizedName() : std::string("null")) + " / "
        + (programToPlay ? programToPlay->localizedName() : std::string("null")));
    return std::make_shared<ProgramsPlaceholderController>("Practice");
}

std::shared_ptr<UI::ViewController> ProgramsServices::makeQuickRecipes()
{
    record("makeQuickRecipes");
    return std::make_shared<QuickRecipesController>();
}

std::shared_ptr<UI::ViewController> ProgramsServices::makePersonalTeacher()
{
    record("makePersonalTeacher");
    return std::make_shared<ProgramsPlaceholderController>("Personal teacher");
}

std::shared_ptr<UI::ViewController> ProgramsServices::makeFastMode()
{
    record("makeFastMode");
    return std::make_shared<FastModeController>();
}

std::shared_ptr<UI::ViewController> ProgramsServices::makeGetBonus()
{
    record("makeGetBonus");
    return std::make_shared<ProgramsPlaceholderController>("Get bonus");
}

bool ProgramsServices::facebookInvitesEnough()
{
    return standInInvitesEnough;
}

void ProgramsServices::updateBonusPrograms()
{
    record("updateBonusPrograms");
}

void ProgramsServices::updateBonusTracks()
{
    record("updateBonusTracks");
}

void ProgramsServices::logEvent(std::string const& event)
{
    record("logEvent: " + event);
}

std::string ProgramsServices::archiveForProgram(std::shared_ptr<Program> const& program)
{
    record("archiveForProgram: " + (program ? program->name().value_or(std::string()) : std::string("null")));
    return {};
}

std::string ProgramsServices::archiveForAsana(std::shared_ptr<Asana> const& asana)
{
    record("archiveForAsana: " + (asana ? asana->identifier().value_or(std::string()) : std::string("null")));
    return {};
}

void ProgramsServices::cleanSharedFiles()
{
    record("cleanSharedFiles");
}

void ProgramsServices::postToTimelineProgramCreate(std::shared_ptr<Program> const& program)
{
    record("postToTimelineProgramCreate: " + (program ? program->name().value_or(std::string()) : std::string("null")));
}
