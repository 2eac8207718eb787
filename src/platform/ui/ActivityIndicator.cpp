#include "ActivityIndicator.h"

#include "Painter.h"

#include <cmath>

namespace UI {

ActivityIndicator::ActivityIndicator(Style style)
    : View({ 0, 0, style == Style::WhiteLarge ? 37.0 : 20.0, style == Style::WhiteLarge ? 37.0 : 20.0 })
    , m_style(style)
    , m_color(style == Style::Gray ? Color::gray() : Color::white())
{
    setHidden(true);
    setUserInteractionEnabled(false);
}

void ActivityIndicator::setStyle(Style style)
{
    m_style = style;
    m_color = style == Style::Gray ? Color::gray() : Color::white();
    setNeedsDisplay();
}

void ActivityIndicator::startAnimating()
{
    m_animating = true;
    setHidden(false);
}

void ActivityIndicator::stopAnimating()
{
    m_animating = false;
    if (m_hidesWhenStopped)
        setHidden(true);
}

void ActivityIndicator::setHidesWhenStopped(bool value)
{
    m_hidesWhenStopped = value;
    setHidden(value && !m_animating);
}

void ActivityIndicator::setColor(Color color)
{
    m_color = std::move(color);
    setNeedsDisplay();
}

void ActivityIndicator::draw(Painter& painter, Rect const&)
{
    Rect b = bounds();
    double r = std::min(b.width(), b.height()) / 2;
    Point c = b.center();
    for (int i = 0; i < 12; ++i) {
        double angle = i * M_PI / 6;
        Point from { c.x + std::cos(angle) * r * 0.45, c.y + std::sin(angle) * r * 0.45 };
        Point to { c.x + std::cos(angle) * r * 0.95, c.y + std::sin(angle) * r * 0.95 };
        painter.drawLine(from, to, m_color.withAlpha(m_color.alpha * (0.25 + 0.75 * i / 11.0)), std::max(2.0, r / 5));
    }
}

void ActivityIndicator::describeDetails(std::string& line) const
{
    if (m_animating)
        line += " animating";
}

}
