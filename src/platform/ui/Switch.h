#pragma once

#include "Control.h"

namespace UI {

// An on/off switch; a tap flips it and sends ValueChanged. Its size is fixed at 94 x 27.
class Switch : public Control {
public:
    explicit Switch(Rect frame = {});
    std::string className() const override { return "Switch"; }
    // The state's word in the system's language ("ON" and "OFF" in English).
    std::string displayText() const override;
    bool isOn() const { return m_on; }
    void setOn(bool on, bool animated = false);
    Color const& onTintColor() const { return m_onTint; }
    void setOnTintColor(Color color);
    void setFrame(Rect frame) override;
    void draw(Painter& painter, Rect const& dirty) override;

protected:
    void tapped(Point) override;
    void describeDetails(std::string& line) const override;

private:
    bool m_on { false };
    Color m_onTint { Color::rgb255(0, 127, 234) };
};

}
