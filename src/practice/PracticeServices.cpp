#include "PracticeServices.h"

#include "ProgramController.h"

#include <Program.h>
#include <ui/ViewController.h>

namespace {

std::shared_ptr<PracticeServices>& installed()
{
    static std::shared_ptr<PracticeServices> services;
    return services;
}

std::string nameOf(std::shared_ptr<Program> const& program) { return program ? program->name().value_or("") : std::string(); }

std::shared_ptr<UI::ViewController> placeholder(std::string title)
{
    auto screen = std::make_shared<UI::ViewController>();
    screen->setTitle(std::move(title));
    return screen;
}

}

PracticeServices& PracticeServices::shared()
{
    auto& services = installed();
    if (!services)
        services = std::make_shared<PracticeServices>();
    return *services;
}

void PracticeServices::install(std::shared_ptr<PracticeServices> services) { installed() = std::move(services); }

void PracticeServices::postToTimelineProgramStart(std::shared_ptr<Program> const& program)
{
    record("postToTimelineProgramStart: " + nameOf(program));
}

void PracticeServices::postToTimelineProgramFinish(std::shared_ptr<Program> const& program, int duration)
{
    record("postToTimelineProgramFinish: " + nameOf(program) + " " + std::to_string(duration));
}

void PracticeServices::passCheckpoint(std::string const& checkpoint) { record("passCheckpoint: " + checkpoint); }

void PracticeServices::logEvent(std::string const& event) { record("logEvent: " + event); }

std::string PracticeServices::facebookMessageWithKey(std::string const& key)
{
    record("facebookMessageWithKey: " + key);
    return {};
}

std::string PracticeServices::twitterMessageWithKey(std::string const& key)
{
    record("twitterMessageWithKey: " + key);
    return {};
}

void PracticeServices::streamPublishWithMessage(std::string const& message, ProgramController&)
{
    record("streamPublishWithMessage: " + message);
}

void PracticeServices::updateWithMessage(std::string const& message, ProgramController&) { record("updateWithMessage: " + message); }

std::shared_ptr<UI::ViewController> PracticeServices::editProgramController(std::shared_ptr<Program> const& program, ProgramController&)
{
    record("editProgramController: " + nameOf(program));
    return placeholder("EditProgramController");
}

std::shared_ptr<UI::ViewController> PracticeServices::musicController(std::shared_ptr<Program> const& program, ProgramController&)
{
    record("musicController: " + nameOf(program));
    return placeholder("MusicController");
}
