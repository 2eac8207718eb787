/*
 * Draws a rounded or square track with a tinted fill over it, whose width follows a clamped
 * fraction.
 */
#include "ProgressView.h"

#include "Painter.h"

#include <cstdio>

namespace UI {

ProgressView::ProgressView(Style style)
    : View({ 0, 0, 150, 9 })
    , m_style(style)
{
    setUserInteractionEnabled(false);
}

void ProgressView::setProgress(double progress, bool)
{
    m_progress = std::clamp(progress, 0.0, 1.0);
    setNeedsDisplay();
}

void ProgressView::setProgressTintColor(Color color)
{
    m_tint = std::move(color);
    setNeedsDisplay();
}

void ProgressView::draw(Painter& painter, Rect const&)
{
    Rect b = bounds();
    double r = m_style == Style::Bar ? 0 : b.height() / 2;
    painter.fillRoundedRect(b, r, m_style == Style::Bar ? Color::white(0.3) : Color::white(0.85));
    // The fill is at least as wide as the view is high: at 150 by 9, progress 0.02 gives 3, drawn
    // as 9. Zero draws no fill.
    if (m_progress > 0)
        painter.fillRoundedRect({ b.x(), b.y(), std::max(b.height(), b.width() * m_progress), b.height() }, r, m_tint);
}

void ProgressView::describeDetails(std::string& line) const
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, " progress=%.2f", m_progress);
    line += buffer;
}

}
