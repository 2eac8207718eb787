#pragma once

#include "HXTwitterPublishController.h"

// The tablet look of the tweet form, with a thumbnail and a large send button.
class HXTwitterPublishController_iPad : public HXTwitterPublishController {
public:
    std::string className() const override { return "HXTwitterPublishController_iPad"; }

    void loadView() override;
    std::string portraitBackgroundImageName() const override { return "modal_background.png"; }
    std::string landscapeBackgroundImageName() const override { return "modal_background.png"; }
};
