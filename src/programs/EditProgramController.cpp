/*
 * Edits one stored program: loadSteps turns the stored poses into edit items in the view, where
 * they stay a working copy until updateMyProgram writes them back. Done and print take the same
 * path to the store: end the typing, ask missingPart, save, and stop at the first of these that
 * refuses. Sharing stores nothing. m_printoutBuilder is set while a printout runs and empty
 * otherwise, so it also decides whether a new printout may start and whose work the cancel button
 * stops.
 */
#include "EditProgramController.h"
#include "ProgramsText.h"

#include "EditStepRules.h"
#include "ProgramsServices.h"

#include <Asana.h>
#include <AsanasManager.h>
#include <Pose.h>
#include <Program.h>
#include <ProgramsManager.h>
#include <foundation/Log.h>
#include <foundation/Strings.h>
#include <helpers/NameLimits.h>
#include <screens/TapSoundPlayer.h>
#include <ui/NavigationController.h>
#include <ui/Screen.h>

EditProgramController::EditProgramController()
{
    setPortraitBackgroundImageName("myprograms_fastmode_background_portrait.jpg");
    setLandscapeBackgroundImageName("myprograms_fastmode_background_landscape.jpg");
    setTitle(localized("EditProgram"));
    setVoiceEnabled(true);

    // The list spans x 20 to 320 and the info view starts at 360, ending 10 short of the right
    // edge: a content width of 1024 leaves it 654.
    UI::Size size = contentView()->bounds().size;
    placeStepList({ 20, 25, 300, size.height - 25 });
    asanaInfoView()->setFrame({ 360, 50, size.width - 370, size.height });
    placePicker({ 360, 0, size.width - 360, size.height }, 10, UI::Screen::portraitSize().width - 360);
}

EditProgramController::~EditProgramController()
{
    // The builder holds this controller as its delegate, so a running printout is cancelled before
    // the controller goes. Moving the pointer out empties the member first, so a callback during
    // the cancel finds no builder.
    if (auto builder = std::move(m_printoutBuilder))
        builder->cancelPrintout();
}

void EditProgramController::loadView()
{
    ProgramComposerController::loadView();
    addRightNavigationButtonWithText(localized("DoneButtonTitle"));
    downloadContentForAsana(asanaInfoView()->asana());
}

void EditProgramController::viewWillAppear(bool animated)
{
    ProgramComposerController::viewWillAppear(animated);
    loadSteps();
}

void EditProgramController::loadSteps()
{
    auto& view = editProgramView();
    // Whatever is being typed lands on the old steps, which the stored ones then replace.
    view.endEditing();
    // Without a program the list is emptied, but the name field keeps its text.
    if (!m_program) {
        view.setEditItems({});
        view.reloadTable();
        return;
    }
    view.setProgramName(m_program->name().value_or(std::string()));
    std::vector<EditItem> items;
    // The order of the sorted poses becomes the order of the rows. A pose whose asana is not found
    // gets no row, so three poses with one unknown asana give two items, and a save hands over
    // those two.
    for (auto const& pose : ProgramsManager::manager().sortedPosesForProgram(m_program)) {
        auto asana = AsanasManager::manager().asanaWithIdentifier(pose->asanaIdentifier());
        if (!asana) {
            Foundation::Log::message("asana is nil at pose position: %@", pose->position().value_or(0));
            continue;
        }
        items.push_back(EditStepRules::itemForPose(*pose, asana));
    }
    view.setEditItems(std::move(items));
    view.reloadTable();
}

void EditProgramController::showPoseAtIndex(int index)
{
    // The base goes first because the asana is read from the info view afterwards. The button is
    // only ever revealed here; hiding it is not done in this override.
    ProgramComposerController::showPoseAtIndex(index);
    // The editor offers an own asana's recorded voice too.
    auto const& asana = asanaInfoView()->asana();
    if (asana && voiceEnabled() && asana->voice())
        asanaInfoView()->muteButton().setHidden(false);
}

std::optional<std::string> EditProgramController::missingPart()
{
    // The steps are checked before the name, so a program lacking both is reported for its steps.
    // Callers end the typing first and localise the returned key themselves.
    auto const& view = editProgramView();
    if (view.editItems().empty())
        return std::string("EditProgramMissedPosesAlert");
    if (EditStepRules::isBlankName(view.programName()))
        return std::string("EditProgramMissedNameAlert");
    return std::nullopt;
}

void EditProgramController::rightNavigationButtonTapped()
{
    // A second tap while the screen leaves saves and reports nothing more.
    if (m_stored)
        return;
    TapSoundPlayer::playInstalledTap();
    auto& view = editProgramView();
    // A typed value refused as the typing ends keeps the editor open on its alert.
    if (!view.endEditing())
        return;
    if (auto key = missingPart()) {
        showPlainAlert(localized(key->c_str()), std::string());
        return;
    }
    if (!m_program)
        return;
    // A refused save keeps the editor with what was typed; nobody hears of a save that did not happen.
    if (!ProgramsManager::manager().updateMyProgram(m_program, NameLimits::cleanedName(view.programName()), view.editItems())) {
        showPlainAlert(localized("ProgramSaveFailedAlert"), std::string());
        return;
    }
    // Set only after a save that succeeded, so a refused one can be tried again with another tap.
    m_stored = true;
    // The delegate or the pop may drop the last other reference to this controller, which is still
    // used between the two calls.
    auto keepAlive = shared_from_this();
    if (m_editProgramControllerDelegate)
        m_editProgramControllerDelegate->doneButtonTouchedInEditProgramController(*this);
    if (auto* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void EditProgramController::shareButtonTappedInEditProgramView(EditProgramView&)
{
    if (!UI::MailComposeViewController::canSendMail()) {
        showAlert(std::string(), localized("ShareNeedMailAccount"), NoMailAccountTag);
        return;
    }
    // The dim view goes up now and the archive is made in a later call. The cast is needed because
    // performLater is given a member pointer of the base class type.
    showDimView();
    performLater(static_cast<void (ProgramComposerController::*)()>(&EditProgramController::showMailController));
}

void EditProgramController::showMailController()
{
    // The stored program: edits not saved yet are not in the file.
    auto path = ProgramsServices::shared().archiveForProgram(m_program);
    presentSharedFile(path, "ShareProgramMailSubject", "ShareProgramMailMessage",
        "Hello!\n\nHave a look at a custom zelvo program that your friend has created and shared with you!\n\nTo view the "
        "program inside %@ open this email on your device and tap the program name below. It will be automatically added "
        "to the app.\n\nKind regards,\n%@ support team",
        false);
}

void EditProgramController::printButtonTappedInEditProgramView(EditProgramView&)
{
    if (!UI::MailComposeViewController::canSendMail()) {
        showAlert(std::string(), localized("PrintNeedMailAccount"), NoMailAccountTag);
        return;
    }
    // One printout at a time: a tap during a running one is ignored, before anything is saved
    // again.
    if (!m_program || m_printoutBuilder)
        return;
    auto& view = editProgramView();
    if (!view.endEditing())
        return;
    // The sheet is printed from the stored program, so it is stored first, and only as Done would.
    if (auto key = missingPart()) {
        showPlainAlert(localized(key->c_str()), std::string());
        return;
    }
    // This save leaves m_stored alone, so Done still works after a printout.
    if (!ProgramsManager::manager().updateMyProgram(m_program, NameLimits::cleanedName(view.programName()), view.editItems())) {
        showPlainAlert(localized("ProgramSaveFailedAlert"), std::string());
        return;
    }
    // The member is set before the start because the finish and failure callbacks clear it, and
    // they may come during the call.
    m_printoutBuilder = std::make_shared<PrintoutBuilder>();
    m_printoutBuilder->makePdfPrintoutForProgram(m_program, this);
    // The builder may have refused or failed already; only a running printout keeps the overlay.
    if (m_printoutBuilder)
        showLoadingAnimated(true, nullptr);
}

void EditProgramController::printoutProgress(float progress)
{
    // The overlay goes up only after the start returns, so a report that comes earlier finds none
    // and is dropped.
    if (auto const& overlay = loadingView())
        overlay->setProgress(progress);
}

void EditProgramController::printoutFinished(std::string const& path)
{
    hideLoadingAnimated(false);
    // Released before the mail is composed, so a composer that cannot be made still leaves
    // printing available.
    m_printoutBuilder.reset();
    auto composer = PrintoutBuilder::mailComposerForPrintout(m_program, path);
    if (!composer) {
        showAlert(std::string(), localized("PrintoutFailedAlert"), PrintoutFailedTag);
        return;
    }
    composer->setMailComposeDelegate(this);
    presentMail(composer, false);
}

void EditProgramController::printoutFailed(std::optional<std::string> const&)
{
    // The text has to be taken from the builder before the reset releases it; the error passed in
    // is not shown.
    auto text = m_printoutBuilder ? m_printoutBuilder->failureText() : localized("PrintoutFailedAlert");
    m_printoutBuilder.reset();
    showAlert(std::string(), text, PrintoutFailedTag);
}

void EditProgramController::didTouchCancelButtonInLoadingView(LoadingView& loadingView)
{
    // With no printout running, the overlay belongs to a load of the base class, which then
    // handles the cancel.
    if (auto builder = std::move(m_printoutBuilder)) {
        builder->cancelPrintout();
        hideLoadingAnimated(true);
        return;
    }
    ProgramComposerController::didTouchCancelButtonInLoadingView(loadingView);
}
