/*
 * Draws and flips a two-state control of fixed size. A tap goes through setOn and then sends
 * ValueChanged, while setOn called from code only stores the state and asks for a redraw.
 */
#include "Switch.h"

#include "Painter.h"
#include "SystemWords.h"

namespace UI {

Switch::Switch(Rect frame)
    : Control({ frame.origin, { 94, 27 } })
{
}

// Only the origin is taken; the size asked for is ignored.
void Switch::setFrame(Rect frame)
{
    Control::setFrame({ frame.origin, { 94, 27 } });
}

void Switch::setOn(bool on, bool)
{
    m_on = on;
    setNeedsDisplay();
}

void Switch::setOnTintColor(Color color)
{
    m_onTint = std::move(color);
    setNeedsDisplay();
}

void Switch::tapped(Point)
{
    // Flipped before the event, so a handler reads the new state.
    setOn(!m_on, true);
    sendActionsForControlEvents(ValueChanged);
}

std::string Switch::displayText() const
{
    return SystemWords::text(m_on ? "ON" : "OFF");
}

void Switch::draw(Painter& painter, Rect const&)
{
    Rect b = bounds();
    painter.fillRoundedRect(b, b.height() / 2, m_on ? m_onTint : Color::white(0.93));
    painter.strokeRoundedRect(b, b.height() / 2, Color::white(0.6));
    // The word fills the side away from the knob: at 94 x 27 it spans 8 to 67 when on, and 27 to
    // 86 when off.
    painter.drawText(displayText(), Font::boldSystemFont(16), m_on ? Color::white() : Color::white(0.45),
        m_on ? Rect { b.x() + 8, b.y(), b.width() - b.height() - 8, b.height() } : Rect { b.x() + b.height(), b.y(), b.width() - b.height() - 8, b.height() },
        TextAlignment::Center);
    Rect knob = m_on ? Rect { b.maxX() - b.height(), b.y(), b.height(), b.height() } : Rect { b.x(), b.y(), b.height(), b.height() };
    painter.fillEllipse(knob, Color::white());
    painter.strokeEllipse(knob, Color::white(0.6));
    // Painted last, so the veil pales the word and knob too.
    if (!isEnabled())
        painter.fillRoundedRect(b, b.height() / 2, Color::white(1, 0.5));
}

void Switch::describeDetails(std::string& line) const
{
    Control::describeDetails(line);
    line += m_on ? " on" : " off";
}

}
