#pragma once

#include <ui/Button.h>

#include <memory>

// The social network's login button: its background picture with the caption and the logo centred
// on it. The tablet user list shows it for signing up through the network.
class HXFacebookButton : public UI::Button {
public:
    HXFacebookButton() : UI::Button(UI::Button::Type::Custom) { }
    std::string className() const override { return "HXFacebookButton"; }

    static std::shared_ptr<HXFacebookButton> button();
};
