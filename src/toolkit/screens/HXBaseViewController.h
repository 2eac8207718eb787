#pragma once

#include "HXScreenBase.h"

#include <string>

// The lighter toolkit base screen of the help-desk screens: its content view and background view
// are made with the view (which forgets the buttons set before), it offers no left button row,
// and its standard back button takes the place of a custom left button.
class HXBaseViewController : public HXScreenBase {
public:
    std::string className() const override { return "HXBaseViewController"; }

    void loadView() override;

    // A custom left button would hide the way back that the screen below offers, so it goes.
    void addStandardBackNavigationButtonWithText(std::string const& title);
};
