#include "ApplicationServices.h"

#include <ProgramController.h>
#include <programs/EditProgramController.h>
#include <programs/MyProgramsController.h>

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

std::shared_ptr<UI::ViewController> ApplicationProgramsServices::makePracticeScreen(std::shared_ptr<Program> const& entry,
    std::shared_ptr<Program> const& programToPlay)
{
    auto practice = ProgramController::create();
    practice->setProgram(entry);
    practice->setDataProgram(programToPlay);
    practice->reset();
    return practice;
}

std::shared_ptr<UI::ViewController> ApplicationPracticeServices::editProgramController(std::shared_ptr<Program> const& program,
    ProgramController& delegate)
{
    auto editor = std::make_shared<PracticeEditProgramController>(delegate.weak_from_this());
    editor->setProgram(program);
    return editor;
}

void installApplicationServices()
{
    ShellServices::install(std::make_unique<ApplicationShellServices>());
    ProgramsServices::install(std::make_shared<ApplicationProgramsServices>());
    PracticeServices::install(std::make_shared<ApplicationPracticeServices>());
}
