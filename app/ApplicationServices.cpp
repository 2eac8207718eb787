#include "ApplicationServices.h"

#include <Program.h>
#include <ProgramController.h>
#include <programs/MusicController.h>
#include <programs/MyProgramsController.h>
#include <programs/PersonalTeacherController.h>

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

std::shared_ptr<UI::ViewController> ApplicationProgramsServices::makePracticeScreen(std::shared_ptr<Program> const& entry,
    std::shared_ptr<Program> const& programToPlay)
{
    auto practice = ProgramController::create();
    practice->setProgram(entry);
    practice->setDataProgram(programToPlay);
    practice->reset();
    return practice;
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
}
