/*
 * Builds the screen that composes a new program and saves it in one step. The constructor stacks
 * title, description and step list down the left side and gives the rest of the width to the asana
 * information and the picker. The add button first ends any typing, then checks the name and the
 * steps, then saves, and only a successful save posts to the timeline and leaves the screen. The
 * steps and the name are read from the step list's view at that moment.
 */
#include "FastModeController.h"
#include "ProgramsText.h"

#include "EditStepRules.h"
#include "ProgramsServices.h"

#include <ProgramsManager.h>
#include <foundation/Strings.h>
#include <graphics/HXUILabelAdditions.h>
#include <helpers/NameLimits.h>
#include <screens/TapSoundPlayer.h>
#include <ui/NavigationController.h>
#include <ui/Screen.h>

FastModeController::FastModeController()
{
    setPortraitBackgroundImageName("myprograms_fastmode_background_portrait.jpg");
    setLandscapeBackgroundImageName("myprograms_fastmode_background_landscape.jpg");
    setTitle(localized("FastMode"));
    setVoiceEnabled(true);
    setVideoEnabled(true);

    auto& content = *contentView();
    UI::Size size = content.bounds().size;

    m_titleLabel = std::make_shared<UI::Label>(UI::Rect { 10, 7, 290, 30 });
    m_titleLabel->setText(localized("FastMode"));
    m_titleLabel->setFont(UI::Font::boldSystemFont(20));
    m_titleLabel->setTextColor(UI::Color::rgb255(208, 46, 109));
    m_titleLabel->setBackgroundColor(UI::Color::clear());
    m_titleLabel->setShadow(UI::Color::black(), { 0, -1 });
    m_titleLabel->setNumberOfLines(1);
    content.addSubview(m_titleLabel);

    // The height starts at 0 because it depends on the translated text; it is measured below for
    // the same width of 290 and then set.
    m_infoLabel = std::make_shared<UI::Label>(UI::Rect { 10, m_titleLabel->frame().maxY() + 7, 290, 0 });
    m_infoLabel->setText(localized("FastModeDescription"));
    m_infoLabel->setFont(UI::Font::systemFont(12));
    m_infoLabel->setTextColor(UI::Color::rgb255(255, 186, 0));
    m_infoLabel->setBackgroundColor(UI::Color::clear());
    m_infoLabel->setNumberOfLines(0);
    m_infoLabel->setLineBreakMode(UI::LineBreakMode::WordWrap);
    UI::Rect info = m_infoLabel->frame();
    info.size.height = HXUILabelAdditions::contentHeightForWidth(*m_infoLabel, 290);
    m_infoLabel->setFrame(info);
    content.addSubview(m_infoLabel);

    // The list takes what the description leaves: the title ends at 37 and the description starts
    // at 44, so a text 60 high ends at 104 and the list starts at 111.
    double listY = info.maxY() + 7;
    placeStepList({ 0, listY, 300, size.height - listY });
    editProgramView().shareButton().setHidden(true);
    editProgramView().printButton().setHidden(true);
    asanaInfoView()->setFrame({ 360, 50, size.width - 370, size.height });
    placePicker({ 360, 0, size.width - 370, size.height }, 7, UI::Screen::portraitSize().width - 370);
}

void FastModeController::loadView()
{
    ProgramComposerController::loadView();
    addRightNavigationButtonWithText(localized("AddButtonTitle"));
    downloadContentForAsana(asanaInfoView()->asana());
    editProgramView().printButton().setHidden(true);
}

void FastModeController::rightNavigationButtonTapped()
{
    // A second tap while the screen leaves adds nothing more.
    if (m_stored)
        return;
    TapSoundPlayer::playInstalledTap();
    auto& view = editProgramView();
    // A typed value refused as the typing ends keeps the screen open on its alert.
    if (!view.endEditing())
        return;
    std::string message;
    if (EditStepRules::isBlankName(view.programName()))
        message = "FastModeEnterProgramNameAlert";
    // This check comes second and overwrites the message, so with both the name and the steps
    // missing the alert asks for poses.
    if (view.editItems().empty())
        message = "FastModeAddPosesAlert";
    if (!message.empty()) {
        showPlainAlert(localized(message.c_str()), std::string());
        return;
    }
    // A refused save keeps the screen with what was composed; nothing is posted.
    auto program = ProgramsManager::manager().addMyProgramWithName(NameLimits::cleanedName(view.programName()), view.editItems(), std::nullopt);
    if (!program) {
        showPlainAlert(localized("ProgramSaveFailedAlert"), std::string());
        return;
    }
    // Set only after the save succeeded, so a refused name, an empty list or a failed save leaves
    // the button working for another try.
    m_stored = true;
    ProgramsServices::shared().postToTimelineProgramCreate(program);
    // Popping can drop the navigation controller's hold on this screen, so a reference is kept
    // until the method returns.
    auto keepAlive = shared_from_this();
    if (auto* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}
