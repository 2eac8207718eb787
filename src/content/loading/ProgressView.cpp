/*
 * Draws the download indicator as a row of point pictures over a background. setProgress() turns
 * the share into a count of lit points and asks for a redraw only when that count changes, so many
 * small steps cost little.
 */
#include "ProgressView.h"

#include <ui/Painter.h>

#include <cmath>

ProgressView::ProgressView()
    : m_normalImage(UI::Image::imageNamed("progressview_point_normal.png"))
    , m_activeImage(UI::Image::imageNamed("progressview_point_active.png"))
    , m_backgroundImage(UI::Image::imageNamed("progressview_background.png"))
{
    if (m_backgroundImage)
        setFrame({ { 0, 0 }, m_backgroundImage->size() });
    setBackgroundColor(UI::Color::clear());
    setOpaque(false);
}

ProgressView::ProgressView(UI::Rect)
    : ProgressView()
{
}

void ProgressView::setProgress(float progress)
{
    // Truncated toward zero: 0.09 lights nothing, 0.1 one point.
    float scaled = progress * float(PointCount);
    // Clamped before the cast, because converting a float outside the integer's range is
    // undefined. The count may thus be -1 or 11, which draw() shows as none or all lit; NaN and
    // infinity count as 0.
    int32_t count = std::isfinite(scaled) ? int32_t(std::clamp(scaled, -1.0f, float(PointCount) + 1)) : 0;
    if (count == m_pointCount)
        return;
    m_pointCount = count;
    setNeedsDisplay();
}

void ProgressView::draw(UI::Painter& painter, UI::Rect const&)
{
    if (m_backgroundImage)
        painter.drawImage(*m_backgroundImage, { { 0, 0 }, m_backgroundImage->size() });
    double x = 13;
    for (int32_t index = 0; index < PointCount; ++index) {
        auto const& image = index < m_pointCount ? m_activeImage : m_normalImage;
        // A missing picture leaves no gap, as x moves only after a point is drawn.
        if (!image)
            continue;
        UI::Size size = image->size();
        painter.drawImage(*image, { { x, 12 }, size });
        x += size.width + 10;
    }
}

void ProgressView::describeDetails(std::string& line) const
{
    line += " points=" + std::to_string(m_pointCount);
}
