#pragma once

#include "HXFBPublishController.h"

// The tablet look of the post form, with a thumbnail under the message and a large publish button.
class HXFBPublishController_iPad : public HXFBPublishController {
public:
    std::string className() const override { return "HXFBPublishController_iPad"; }

    void loadView() override;
    std::string portraitBackgroundImageName() const override { return "modal_background.png"; }
    std::string landscapeBackgroundImageName() const override { return "modal_background.png"; }
};
