#pragma once

#include "ProfileStep2Controller.h"

#include <screens/SingleSelectController.h>
#include <ui/Button.h>
#include <ui/ImageView.h>

// The second registration step on the tablet's centred panel, with Finish.
class ProfileStep2Controller_iPad : public ProfileStep2Controller, public HXSingleSelectControllerDelegate {
public:
    std::string className() const override { return "ProfileStep2Controller_iPad"; }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    std::string portraitBackgroundImageName() const override { return "base_background_portrait.jpg"; }
    std::string landscapeBackgroundImageName() const override { return "base_background_landscape.jpg"; }
    bool shouldAutorotateToInterfaceOrientation(UI::InterfaceOrientation) override { return true; }

    void setupCell(UI::TableViewCell& cell, UI::IndexPath indexPath) override;
    // The gender row's (tag 0) and the measuring-system row's (tag 4) accessory button.
    void accessoryButtonTapped(UI::Control& sender);
    void showGroupController() override;
    void showMeasuringController() override;
    void hxSingleSelectControllerDidSelectItemAtIndex(HXSingleSelectController& controller, int index) override;
    void willDismissHXSingleSelectController(HXSingleSelectController&) override;

    // Stores the profile; the login is reported only when that succeeded, and only once.
    bool finish();
    void finishButtonTouched();

    std::shared_ptr<UI::Button> const& finishButton() const { return m_finishButton; }

private:
    void showPicker(std::shared_ptr<SingleSelectController_iPad>& slot, char const* title, std::vector<std::string> list, int selected);

    std::shared_ptr<UI::ImageView> m_panel;
    std::shared_ptr<UI::Button> m_finishButton;
    std::shared_ptr<SingleSelectController_iPad> m_groupController;
    std::shared_ptr<SingleSelectController_iPad> m_measuringSystemController;
    bool m_reported { false };
};
