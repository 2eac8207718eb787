/*
 * Maps times to places along a track and back, and lets a touch drag either end of the kept range.
 * A touch first picks a handle, each move then turns its place into a time and hands it to the
 * range, and the end or cancel clears the handle before the owner is told. Drawing and hit testing
 * share the same mapping, so the handles are grabbed where they are seen.
 */
#include "MovieTrimView.h"

#include "Painter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace UI {

namespace {

Color const Kept = Color::rgb255(255, 204, 0);

}

MovieTrimView::MovieTrimView(Rect frame)
    : View(frame)
{
    setBackgroundColor(Color::clear());
}

void MovieTrimView::setRange(TrimRange range)
{
    m_range = range;
    // A new range ends a drag under way, so further moves of that touch change nothing.
    m_drag = Handle::None;
    setNeedsDisplay();
}

void MovieTrimView::setPosition(double seconds)
{
    // NaN equals nothing, itself included, so it would pass the second test and redraw on every
    // call.
    if (std::isnan(seconds) || seconds == m_position)
        return;
    m_position = seconds;
    setNeedsDisplay();
}

Rect MovieTrimView::track() const
{
    Rect area = bounds();
    // Leaves a handle's width at both ends, as the handles lie outside the kept part: a view 232
    // wide has a track from 16 to 216.
    return { HandleWidth, 6, std::max(0.0, area.width() - 2 * HandleWidth), std::max(0.0, area.height() - 12) };
}

double MovieTrimView::xForTime(double seconds) const
{
    Rect line = track();
    if (m_range.duration() <= 0)
        return line.x();
    // On that track, 5 s of a 10 s film lies at 16 + 0.5 * 200 = 116. Times outside the film land
    // on the track's ends.
    return line.x() + std::clamp(seconds / m_range.duration(), 0.0, 1.0) * line.width();
}

double MovieTrimView::timeAtX(double x) const
{
    Rect line = track();
    if (line.width() <= 0)
        return 0;
    // Not limited to the film: with the same numbers, x = 6 gives -0.5 s, and the range's setters
    // get it as it is.
    return (x - line.x()) / line.width() * m_range.duration();
}

Rect MovieTrimView::handleRect(Handle handle) const
{
    Rect line = track();
    double height = bounds().height();
    if (handle == Handle::Start)
        return { xForTime(m_range.start()) - HandleWidth, 0, HandleWidth, height };
    if (handle == Handle::End)
        return { xForTime(m_range.end()), 0, HandleWidth, height };
    return { line.x(), 0, 0, height };
}

void MovieTrimView::touchesBegan(Touch const& touch)
{
    m_drag = Handle::None;
    if (m_range.duration() <= 0)
        return;
    Point at = touch.locationIn(this);
    double startEdge = xForTime(m_range.start()), endEdge = xForTime(m_range.end());
    double toStart = std::abs(at.x - (startEdge - HandleWidth / 2));
    double toEnd = std::abs(at.x - (endEdge + HandleWidth / 2));
    // Measured from the handle's middle, so 8 + 22 = 30 points to either side.
    double reach = HandleWidth / 2 + HandleReach;
    // Handles close together: the side of the touch between them decides.
    if (toStart <= reach && toEnd <= reach)
        m_drag = at.x < (startEdge + endEdge) / 2 ? Handle::Start : Handle::End;
    else if (toStart <= reach)
        m_drag = Handle::Start;
    else if (toEnd <= reach)
        m_drag = Handle::End;
    // The offset from the edge, not from the handle's middle, since the edge is what stands for
    // the time.
    if (m_drag != Handle::None)
        m_grab = at.x - (m_drag == Handle::Start ? startEdge : endEdge);
}

void MovieTrimView::touchesMoved(Touch const& touch)
{
    if (m_drag == Handle::None)
        return;
    double seconds = timeAtX(touch.locationIn(this).x - m_grab);
    if (m_drag == Handle::Start)
        m_range.setStart(seconds);
    else
        m_range.setEnd(seconds);
    setNeedsDisplay();
    // Held for the call: the owner may act on the view while it is told.
    auto self = weak_from_this().lock();
    if (onChange)
        onChange(m_drag);
}

void MovieTrimView::touchesEnded(Touch const& touch)
{
    // Remembered before the last move, whose onChange may call setRange and so clear m_drag.
    Handle dragged = m_drag;
    touchesMoved(touch);
    m_drag = Handle::None;
    auto self = weak_from_this().lock();
    if (dragged != Handle::None && onChangeEnded)
        onChangeEnded(dragged);
}

void MovieTrimView::touchesCancelled(Touch const&)
{
    // The range stays where the last move left it; the owner still hears that the drag ended.
    Handle dragged = std::exchange(m_drag, Handle::None);
    auto self = weak_from_this().lock();
    if (dragged != Handle::None && onChangeEnded)
        onChangeEnded(dragged);
}

void MovieTrimView::draw(Painter& painter, Rect const&)
{
    Rect line = track();
    if (line.isEmpty())
        return;
    painter.fillRoundedRect(line, 4, Color::white(0.22));
    double startEdge = xForTime(m_range.start()), endEdge = xForTime(m_range.end());
    Rect kept { startEdge, line.y(), endEdge - startEdge, line.height() };
    painter.fillRect(kept, Color::white(0.5));
    // The part left out, dimmed; the part kept, framed between its handles.
    painter.drawLine({ startEdge, line.y() + 1.5 }, { endEdge, line.y() + 1.5 }, Kept, 3);
    painter.drawLine({ startEdge, line.maxY() - 1.5 }, { endEdge, line.maxY() - 1.5 }, Kept, 3);
    for (Handle handle : { Handle::Start, Handle::End }) {
        Rect grip = handleRect(handle);
        // Drawn only as tall as the track, though handleRect spans the view's whole height.
        grip = { grip.x(), line.y(), grip.width(), line.height() };
        painter.fillRoundedRect(grip, 4, Kept);
        double middle = grip.midX();
        painter.drawLine({ middle, grip.midY() - 7 }, { middle, grip.midY() + 7 }, Color::white(0.25), 2);
    }
    if (m_position >= m_range.start() && m_position <= m_range.end()) {
        double x = xForTime(m_position);
        painter.drawLine({ x, 1 }, { x, bounds().height() - 1 }, Color::white(), 2);
    }
}

void MovieTrimView::describeDetails(std::string& line) const
{
    View::describeDetails(line);
    char text[64];
    std::snprintf(text, sizeof text, " trim={%.1f, %.1f of %.1f}", m_range.start(), m_range.end(), m_range.duration());
    line += text;
}

}
