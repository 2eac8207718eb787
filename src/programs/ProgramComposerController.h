#pragma once

#include "EditProgramView.h"

#include <controls/HXSegmentedView.h>
#include <foundation/NotificationCenter.h>
#include <loading/AsanaLoadingController.h>
#include <ui/AlertView.h>
#include <ui/MailComposeViewController.h>
#include <ui/TableView.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class Asana;

// The screen shape the program editor and fast mode share: the step list on the left, and on the
// right either the asana picker (a level control over the asanas of that level, grouped by
// position type; a tap appends a step) while the steps are edited, or the chosen step's asana
// while they are browsed. It also mails a shown own asana as a shared file, keeps its panels clear
// of the keyboard and commits a typed value before the screen turns.
class ProgramComposerController : public AsanaLoadingController,
                                  public EditProgramViewDelegate,
                                  public HXSegmentedViewDelegate,
                                  public UI::TableViewDataSource,
                                  public UI::TableViewDelegate,
                                  public UI::MailComposeViewControllerDelegate,
                                  public UI::AlertViewDelegate {
public:
    ProgramComposerController();
    ~ProgramComposerController() override;
    std::string className() const override { return "ProgramComposerController"; }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(UI::InterfaceOrientation) override { return true; }
    void layoutPortrait() override;
    void layoutLandscape() override;
    void willRotateToInterfaceOrientation(UI::InterfaceOrientation orientation, double duration) override;
    void didRotateFromInterfaceOrientation(UI::InterfaceOrientation from) override;

    // The picker.
    int currentLevel() const { return m_currentLevel; }
    void updateControlsWithCurrentLevel();
    std::vector<std::shared_ptr<UI::View>> const& tableViewHeaders() const { return m_tableViewHeaders; }
    // Appends a step for the asana and shows it in the list.
    void addStepWithAsana(std::shared_ptr<Asana> const& asana);

    // The step list.
    virtual void showPoseAtIndex(int index);
    void didSelectPoseAtIndex(EditProgramView&, int index) override;
    void editButtonTouchedInEditProgramView(EditProgramView&) override;

    // HXSegmentedViewDelegate: the five levels.
    std::string titleForItemAtIndex(HXSegmentedView&, int index) override;
    UI::ImageRef normalImageForItemAtIndex(HXSegmentedView&, int index) override;
    UI::ImageRef selectedImageForItemAtIndex(HXSegmentedView&, int index) override;
    std::optional<double> widthForItemAtIndex(HXSegmentedView&, int index) override;
    void didSelectItemAtIndex(HXSegmentedView&, int index) override;

    // UI::TableViewDataSource and UI::TableViewDelegate of the picker.
    int numberOfSectionsInTableView(UI::TableView&) override;
    int numberOfRowsInSection(UI::TableView&, int section) override;
    std::shared_ptr<UI::TableViewCell> cellForRowAtIndexPath(UI::TableView&, UI::IndexPath indexPath) override;
    bool canEditRowAtIndexPath(UI::TableView&, UI::IndexPath) override { return false; }
    std::shared_ptr<UI::View> viewForHeaderInSection(UI::TableView&, int section) override;
    void didSelectRowAtIndexPath(UI::TableView&, UI::IndexPath indexPath) override;

    // The keyboard: each panel is as tall as the screen lets it be, less what the keyboard covers.
    void keyboardDidShow();
    void keyboardDidHide();
    void fitPanelsToKeyboard();
    double keyboardOverlap() const;

    // Mailing a shared file.
    void shareOwnAsanaButtonTouched();
    void showMailControllerForOwnAsana();
    void showDimView();
    void hideDimView();
    UI::View* dimView() const { return m_dimView.get(); }
    void mailComposeControllerDidFinish(UI::MailComposeViewController& composer, UI::MailComposeResult result,
        std::optional<std::string> const& error) override;

    // The loading base.
    void loadingStarted() override;
    void loadingFinished() override;
    void loadingError(std::optional<Net::Error> const& error) override;
    void loadingCanceled() override;
    // UI::AlertViewDelegate: the screen's own alerts take the overlay away.
    void didDismissWithButtonIndex(UI::AlertView& alert, int buttonIndex) override;

    EditProgramView& editProgramView() { return *m_editProgramView; }
    UI::View& asanaListView() { return *m_asanaListView; }
    HXSegmentedView& segmentedView() { return *m_segmentedView; }
    UI::TableView& tableView() { return *m_tableView; }
    std::shared_ptr<UI::MailComposeViewController> const& mailComposer() const { return m_mailComposer; }

protected:
    enum AlertTag { NoMailAccountTag = 0, LoadingCanceledTag = 2, PrintoutFailedTag = 3 };

    // What the subclasses' layouts give: where the step list and the picker table start. The
    // picker's table is 400 points wide centred in the picker area of an upright screen
    // (`uprightListWidth`) and keeps those margins in either orientation.
    void placeStepList(UI::Rect frame);
    void placePicker(UI::Rect listFrame, double tableGap, double uprightListWidth);
    // The tag of the alert for a failed download of the shown asana.
    virtual int loadingErrorTag() const = 0;

    // An alert with the screen as its delegate (tag), or with none.
    void showAlert(std::string const& title, std::string const& message, int tag);
    void showPlainAlert(std::string const& title, std::string const& message);
    // The mail of a shared file at `path`, or an alert when there is no file; the dim view goes.
    void presentSharedFile(std::string const& path, char const* subjectKey, char const* messageKey, char const* body,
        bool fromNavigationController);
    void presentMail(std::shared_ptr<UI::MailComposeViewController> const& composer, bool fromNavigationController);
    // Runs once on the next turn of the run loop, while the screen lives.
    void performLater(void (ProgramComposerController::*method)());

    std::shared_ptr<EditProgramView> m_editProgramView;
    std::shared_ptr<UI::View> m_asanaListView;
    std::shared_ptr<HXSegmentedView> m_segmentedView;
    std::shared_ptr<UI::TableView> m_tableView;
    // Set once the program is stored, so a second tap on the button stores nothing more.
    bool m_stored { false };

private:
    int m_currentLevel { 1 };
    std::vector<std::shared_ptr<UI::View>> m_tableViewHeaders;
    std::shared_ptr<UI::View> m_dimView;
    std::shared_ptr<UI::MailComposeViewController> m_mailComposer;
    std::vector<std::shared_ptr<UI::AlertView>> m_alerts;
    Foundation::ObserverToken m_keyboardShown;
    Foundation::ObserverToken m_keyboardHidden;
};
