#pragma once

#include "HXFBPublishController.h"

// The phone look of the post form, the one the application shows on every device: publishing is the
// navigation bar's "Post"; the form's own publish button stays hidden.
class HXFBPublishController_iPhone : public HXFBPublishController {
public:
    std::string className() const override { return "HXFBPublishController_iPhone"; }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    std::string portraitBackgroundImageName() const override { return "facebook_publish_background.jpg"; }
    std::string landscapeBackgroundImageName() const override { return portraitBackgroundImageName(); }
    bool shouldAutorotateToInterfaceOrientation(UI::InterfaceOrientation orientation) override;
    void rightNavigationButtonTapped() override;
};
