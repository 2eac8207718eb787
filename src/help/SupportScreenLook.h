#pragma once

#include <foundation/Strings.h>
#include <ui/Control.h>
#include <ui/Image.h>

#include <string>

// The application's look of the help-desk screens: the popover background in both orientations, the
// images of the toolkit's custom navigation buttons, and the standard buttons every screen ends its
// view with (the way back from the screens it opens, and its own action).
template<typename Screen>
class SupportScreenLook : public Screen {
public:
    std::string portraitBackgroundImageName() const override { return "base_popover_background.jpg"; }
    std::string landscapeBackgroundImageName() const override { return portraitBackgroundImageName(); }

    UI::ImageRef navigationButtonImageForState(unsigned state) const override
    {
        return buttonImage(state, "base_navigation_button_normal.png", "base_navigation_button_highlighted.png", 6);
    }
    UI::ImageRef backNavigationButtonImageForState(unsigned state) const override
    {
        return buttonImage(state, "base_back_navigation_button_normal.png", "base_back_navigation_button_highlighted.png", 14);
    }

protected:
    void addSupportNavigationButtons(char const* actionKey)
    {
        this->addStandardBackNavigationButtonWithText(Foundation::Strings::localized("BackButtonTitle"));
        this->addRightStandardNavigationButtonWithText(Foundation::Strings::localized(actionKey));
    }

private:
    static UI::ImageRef buttonImage(unsigned state, char const* normal, char const* highlighted, int leftCap)
    {
        char const* name = state == UI::Control::Normal ? normal : state == UI::Control::Highlighted ? highlighted : nullptr;
        if (!name)
            return nullptr;
        auto image = UI::Image::imageNamed(name);
        return image ? image->stretchableImage(leftCap, 0) : nullptr;
    }
};
