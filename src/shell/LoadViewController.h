#pragma once

#include <screens/HXViewController.h>

// The loader screen shown while the data of an older version moves into place.
class LoadViewController : public HXViewController {
public:
    std::string className() const override { return "LoadViewController"; }
    bool shouldAutorotateToInterfaceOrientation(UI::InterfaceOrientation orientation) override;
    std::string landscapeBackgroundImageName() const override;
    std::string portraitBackgroundImageName() const override;
};
