#pragma once

#include <ui/Button.h>

// A tab of the toolkit tab bar: its normal background gives its size, its title names the tab and
// its selected state marks the selected tab.
class HXTabBarItem : public UI::Button {
public:
    HXTabBarItem() : UI::Button(UI::Button::Type::Custom) { }
    std::string className() const override { return "HXTabBarItem"; }
};
