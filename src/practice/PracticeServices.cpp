/*
 * Holds the one set of services the practice uses and gives each service a neutral answer.
 * shared() creates the default set on first use, and install() replaces it or, with null, lets the
 * next shared() build the default again.
 */
#include "PracticeServices.h"

namespace {

// Being local to the function, the pointer is set up on first use, whatever the order of other
// statics.
std::shared_ptr<PracticeServices>& installed()
{
    static std::shared_ptr<PracticeServices> services;
    return services;
}

}

// The reference belongs to the set installed now; an install() may destroy that set, so do not
// keep it.
PracticeServices& PracticeServices::shared()
{
    auto& services = installed();
    if (!services)
        services = std::make_shared<PracticeServices>();
    return *services;
}

void PracticeServices::install(std::shared_ptr<PracticeServices> services) { installed() = std::move(services); }

void PracticeServices::postToTimelineProgramStart(std::shared_ptr<Program> const&) { }
void PracticeServices::postToTimelineProgramFinish(std::shared_ptr<Program> const&, int) { }
void PracticeServices::passCheckpoint(std::string const&) { }
void PracticeServices::logEvent(std::string const&) { }
std::string PracticeServices::facebookMessageWithKey(std::string const&) { return {}; }
std::string PracticeServices::twitterMessageWithKey(std::string const&) { return {}; }
void PracticeServices::streamPublishWithMessage(std::string const&, ProgramController&) { }
void PracticeServices::updateWithMessage(std::string const&, ProgramController&) { }

// Callers test for null and then open nothing.
std::shared_ptr<UI::ViewController> PracticeServices::editProgramController(std::shared_ptr<Program> const&, ProgramController&)
{
    return nullptr;
}

std::shared_ptr<UI::ViewController> PracticeServices::musicController(std::shared_ptr<Program> const&, ProgramController&)
{
    return nullptr;
}
