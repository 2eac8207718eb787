#pragma once

#include "ProfileStep1Controller.h"

#include <ui/Button.h>
#include <ui/ImageView.h>

// The tablet registration panel: a centred panel with a title, the name row, the required-field
// note and Next. A passed check stores the new user and reports its login.
class ProfileStep1Controller_iPad : public ProfileStep1Controller {
public:
    std::string className() const override { return "ProfileStep1Controller_iPad"; }

    void loadView() override;
    std::string portraitBackgroundImageName() const override { return "profile_step1_background_portrait.jpg"; }
    std::string landscapeBackgroundImageName() const override { return "profile_step1_background_landscape.jpg"; }
    bool shouldAutorotateToInterfaceOrientation(UI::InterfaceOrientation) override { return true; }

    void nextButtonTouched();
    // Pushes the second registration step with this form's values; nothing calls it today.
    void showNextStep();
    // Stores the profile, then reports the login; a failed store reports nothing.
    bool procceed() override;

    std::shared_ptr<UI::Button> const& nextButton() const { return m_nextButton; }
    std::shared_ptr<UI::ImageView> const& panel() const { return m_panel; }

private:
    std::shared_ptr<UI::Button> m_nextButton;
    std::shared_ptr<UI::ImageView> m_panel;
    std::shared_ptr<UI::Label> m_titleLabel;
    std::shared_ptr<UI::Label> m_descriptionLabel;
    bool m_reported { false };
};
