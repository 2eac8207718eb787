#pragma once

#include "PrintoutBuilder.h"
#include "PrintoutBuilderDelegate.h"
#include "ProgramComposerController.h"

#include <memory>
#include <optional>
#include <string>

class EditProgramController;
class Program;

class EditProgramControllerDelegate {
public:
    virtual ~EditProgramControllerDelegate() = default;
    // Done has saved the program.
    virtual void doneButtonTouchedInEditProgramController(EditProgramController&) = 0;
};

// The program editor: one of the user's programs, its name and its steps, which Done checks and
// saves and Back leaves as they were stored. Every appearance loads the steps afresh from the
// store. The program can be mailed as a shared file or as a printable sheet, which saves it first.
class EditProgramController : public ProgramComposerController, public PrintoutBuilderDelegate {
public:
    enum { LoadingErrorTag = 0 };

    EditProgramController();
    ~EditProgramController() override;
    std::string className() const override { return "EditProgramController"; }

    void setProgram(std::shared_ptr<Program> program) { m_program = std::move(program); }
    std::shared_ptr<Program> const& program() const { return m_program; }
    // Not owned.
    void setEditProgramControllerDelegate(EditProgramControllerDelegate* delegate) { m_editProgramControllerDelegate = delegate; }
    EditProgramControllerDelegate* editProgramControllerDelegate() const { return m_editProgramControllerDelegate; }
    std::shared_ptr<PrintoutBuilder> const& printoutBuilder() const { return m_printoutBuilder; }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void loadSteps();
    void showPoseAtIndex(int index) override;

    // Done.
    void rightNavigationButtonTapped() override;
    void shareButtonTappedInEditProgramView(EditProgramView&) override;
    void printButtonTappedInEditProgramView(EditProgramView&) override;
    void showMailController();

    // PrintoutBuilderDelegate
    void printoutProgress(float progress) override;
    void printoutFinished(std::string const& path) override;
    void printoutFailed(std::optional<std::string> const& error) override;
    void didTouchCancelButtonInLoadingView(LoadingView& loadingView) override;

protected:
    int loadingErrorTag() const override { return LoadingErrorTag; }

private:
    // The alert key of a program that cannot be stored as it stands, or nothing.
    std::optional<std::string> missingPart();

    std::shared_ptr<Program> m_program;
    EditProgramControllerDelegate* m_editProgramControllerDelegate { nullptr };
    std::shared_ptr<PrintoutBuilder> m_printoutBuilder;
};
