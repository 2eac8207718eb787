/*
 * Declares a screen controller that is its own delegate for the pose list, the printout builder,
 * the mail composer and the failure alerts. Those objects call back into the public overrides,
 * which work on shared state: the program, its sorted poses and the builder of the current
 * printout. The caller creates the controller under a shared_ptr, sets the program and then shows
 * it; the shared owner is needed because the button handlers and the navigation code take pointers
 * from it.
 */
#pragma once

#include "PrintoutBuilder.h"
#include "ProgramView.h"

#include <foundation/NotificationCenter.h>
#include <loading/AsanaLoadingController.h>
#include <ui/AlertView.h>
#include <ui/ImageView.h>
#include <ui/MailComposeViewController.h>

#include <memory>
#include <vector>

class Pose;
class Program;

// The preview of one ready-made program before it is taken: the program's picture, title,
// description and poses on the left, the selected pose's asana on the right, Start and Print in a
// bar at the bottom and Add in the navigation bar. Add copies the program into the user's library
// and returns there; Start copies it too and opens its practice; Print mails the printable sheet.
class AddProgramController : public AsanaLoadingController,
                             public ProgramViewDelegate,
                             public PrintoutBuilderDelegate,
                             public UI::MailComposeViewControllerDelegate,
                             public UI::AlertViewDelegate {
public:
    // The tag tells didDismissWithButtonIndex which alert was closed: 1, 2 and 3 hide the loading
    // overlay, while 0 leaves it alone.
    enum AlertTag { NoMailAccountTag = 0, LoadingErrorTag = 1, LoadingCanceledTag = 2, PrintoutFailedTag = 3 };

    AddProgramController();
    ~AddProgramController() override;
    std::string className() const override { return "AddProgramController"; }

    // Only stores the pointer. The views are filled in viewWillAppear, so a program set while the
    // screen is visible shows at the next appearance.
    void setProgram(std::shared_ptr<Program> program) { m_program = std::move(program); }
    std::shared_ptr<Program> const& program() const { return m_program; }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(UI::InterfaceOrientation) override { return true; }
    void layoutPortrait() override;
    void layoutLandscape() override;

    void showPoseAtIndex(int index);
    void rightNavigationButtonTapped() override;
    void startButtonTapped();
    void printButtonTapped();
    void asanaVoiceDidFinishPlaying();

    // ProgramViewDelegate
    void didSelectPoseAtIndex(ProgramView&, int index) override;
    // PrintoutBuilderDelegate
    void printoutProgress(float progress) override;
    void printoutFinished(std::string const& path) override;
    void printoutFailed(std::optional<std::string> const& error) override;
    // UI::MailComposeViewControllerDelegate
    void mailComposeControllerDidFinish(UI::MailComposeViewController& composer, UI::MailComposeResult result,
        std::optional<std::string> const& error) override;
    // The loading base
    void didTouchCancelButtonInLoadingView(LoadingView& loadingView) override;
    void loadingStarted() override;
    void loadingFinished() override;
    void loadingError(std::optional<Net::Error> const& error) override;
    void loadingCanceled() override;
    // UI::AlertViewDelegate
    void didDismissWithButtonIndex(UI::AlertView& alert, int buttonIndex) override;

    // These four references are valid from construction on, since the constructor creates the
    // views and nothing resets them.
    ProgramView& programView() { return *m_programView; }
    UI::ImageView& startButtonBackImageView() { return *m_startButtonBackImageView; }
    UI::Button& startButton() { return *m_startButton; }
    UI::Button& printButton() { return *m_printButton; }
    std::vector<std::shared_ptr<Pose>> const& sortedPoses() const { return m_sortedPoses; }
    // Null unless a printout is in progress.
    std::shared_ptr<PrintoutBuilder> const& printoutBuilder() const { return m_printoutBuilder; }

private:
    // The body is in AddProgramController.cpp, so the template can be instantiated only there.
    template<typename Method>
    std::function<void(UI::Control&)> action(Method method);
    std::shared_ptr<UI::Button> barButton(std::string const& title);
    void placeBarButtons();
    void showFailureAlert(std::string const& title, std::string const& message, int tag);

    std::shared_ptr<Program> m_program;
    // Holds the poses in row order; replaced on every appearance that has a program.
    std::vector<std::shared_ptr<Pose>> m_sortedPoses;
    std::shared_ptr<ProgramView> m_programView;
    std::shared_ptr<UI::ImageView> m_startButtonBackImageView;
    // The bar image's own size, kept apart from the view's frame because portrait layout widens
    // the frame by 7.
    UI::Size m_barSize;
    std::shared_ptr<UI::Button> m_startButton;
    std::shared_ptr<UI::Button> m_printButton;
    std::shared_ptr<PrintoutBuilder> m_printoutBuilder;
    std::shared_ptr<UI::MailComposeViewController> m_mailComposer;
    // Has no delegate, so closing it triggers nothing here.
    std::shared_ptr<UI::AlertView> m_addedAlert;
    std::shared_ptr<UI::AlertView> m_noMailAlert;
    // Holds the latest loading, cancel or printout alert; its tag says which.
    std::shared_ptr<UI::AlertView> m_failureAlert;
    // As the last member it is destroyed first, while the views its handler uses still exist.
    Foundation::ObserverToken m_voiceFinished;
};
