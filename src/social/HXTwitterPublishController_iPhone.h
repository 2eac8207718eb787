#pragma once

#include "HXTwitterPublishController.h"

// The phone look of the tweet form, the one shown on every device; the navigation bar's button sends.
class HXTwitterPublishController_iPhone : public HXTwitterPublishController {
public:
    std::string className() const override { return "HXTwitterPublishController_iPhone"; }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    std::string portraitBackgroundImageName() const override { return "twitter_background_iphone.jpg"; }
    std::string landscapeBackgroundImageName() const override { return "twitter_background_iphone.jpg"; }
};
