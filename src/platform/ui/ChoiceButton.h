#pragma once

#include "Button.h"
#include "Color.h"
#include "Font.h"
#include "Painter.h"

#include <string>

namespace UI {

// A button of an alert or an action sheet: a rounded box in the colour of its role, a darker one
// while it is pressed, with a light rim and a bold title.
class ChoiceButton final : public Button {
public:
    struct Look {
        double fontSize;
        Color title;
        Color fill;
        Color pressedFill;
        Color rim;
        double cornerRadius;
    };

    ChoiceButton(std::string className, Look const& look)
        : m_className(std::move(className))
        , m_look(look)
    {
        titleLabel().setFont(Font::boldSystemFont(look.fontSize));
        // A title longer than the box ("Поделиться в Facebook") shrinks rather than lose its end.
        titleLabel().setAdjustsFontSizeToFitWidth(true);
        titleLabel().setMinimumFontSize(12);
        setTitleColor(look.title);
    }
    std::string className() const override { return m_className; }
    void draw(Painter& painter, Rect const& dirty) override
    {
        painter.fillRoundedRect(bounds(), m_look.cornerRadius, isHighlighted() ? m_look.pressedFill : m_look.fill);
        painter.strokeRoundedRect(bounds(), m_look.cornerRadius, m_look.rim);
        Button::draw(painter, dirty);
    }

private:
    std::string m_className;
    Look m_look;
};

}
