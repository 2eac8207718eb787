#pragma once

#include "ProfileController.h"

#include <foundation/NotificationCenter.h>
#include <screens/SingleSelectController.h>
#include <ui/AlertView.h>
#include <ui/Button.h>

// The profile editor as the More menu shows it: Save in the bar, Delete below the rows, the gender
// and measuring-system pickers, and room under the rows while the keyboard covers the editor.
class ProfileController_iPhone : public ProfileController, public HXSingleSelectControllerDelegate, public UI::AlertViewDelegate {
public:
    std::string className() const override { return "ProfileController_iPhone"; }

    void viewDidLoad() override;
    std::string portraitBackgroundImageName() const override { return "base_popover_background.jpg"; }
    std::string landscapeBackgroundImageName() const override { return "base_popover_background.jpg"; }
    bool shouldAutorotateToInterfaceOrientation(UI::InterfaceOrientation o) override { return o == UI::InterfaceOrientation::Portrait; }

    void rightNavigationButtonTapped() override;
    void setupCell(UI::TableViewCell& cell, UI::IndexPath indexPath) override;
    // The gender row's (tag 0) and the measuring-system row's (tag 4) accessory button.
    void accessoryButtonTapped(UI::Control& sender);
    void showGroupController() override;
    void showMeasuringController() override;
    void hxSingleSelectControllerDidSelectItemAtIndex(HXSingleSelectController& controller, int index) override;
    void willDismissHXSingleSelectController(HXSingleSelectController&) override;

    // The rows scroll above the part of the editor the keyboard covers, and the edited row to the
    // middle while the keyboard covers some of the editor (a row in sight stays put when it covers
    // nothing); once the keyboard has gone the table has no insets again.
    void keyboardDidShow(Foundation::Notification const& notification);
    void keyboardDidHide();

    void deleteButtonTouched();
    void didDismissWithButtonIndex(UI::AlertView& alert, int buttonIndex) override;

    std::shared_ptr<UI::Button> const& deleteButton() const { return m_deleteButton; }

private:
    void showPicker(std::shared_ptr<SingleSelectController_iPhone>& slot, char const* title, std::vector<std::string> list, int selected);

    std::shared_ptr<UI::Button> m_deleteButton;
    std::shared_ptr<SingleSelectController_iPhone> m_groupController;
    std::shared_ptr<SingleSelectController_iPhone> m_measuringSystemController;
    Foundation::ObserverToken m_keyboardShown;
    Foundation::ObserverToken m_keyboardHidden;
};
