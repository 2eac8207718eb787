/*
 * Draws the last frame it was given, with a play mark and a bar along the bottom over it as the
 * state asks. Each setter stores its value and asks for a redraw, and draw reads them all
 * together.
 */
#include "MoviePlayerView.h"

#include "ImageView.h"
#include "Painter.h"

namespace UI {

MoviePlayerView::MoviePlayerView(Rect frame)
    : View(frame)
{
    setBackgroundColor(Color::black());
    setContentMode(ContentMode::ScaleAspectFit);
    setClipsToBounds(true);
}

void MoviePlayerView::setFrameImage(ImageRef frame)
{
    m_frame = std::move(frame);
    // Counts calls, so a null frame that clears the picture counts too.
    ++m_framesShown;
    setNeedsDisplay();
}

void MoviePlayerView::setPlaying(bool playing)
{
    m_playing = playing;
    setNeedsDisplay();
}

void MoviePlayerView::setControlsVisible(bool visible)
{
    m_controls = visible;
    setNeedsDisplay();
}

void MoviePlayerView::draw(Painter& painter, Rect const&)
{
    Rect b = bounds();
    if (m_frame)
        painter.drawImage(*m_frame, ImageView::placement(m_frame->size(), b, contentMode()));
    // A paused movie that has a frame shows the mark only while the controls are visible.
    if (!m_playing && (m_controls || !m_frame)) {
        Point c = b.center();
        painter.fillEllipse({ c.x - 30, c.y - 30, 60, 60 }, Color::white(0, 0.5));
        painter.fillPolygon({ { c.x - 10, c.y - 16 }, { c.x + 18, c.y }, { c.x - 10, c.y + 16 } }, Color::white(1, 0.9));
    }
    if (m_controls)
        painter.fillRect({ b.x(), b.maxY() - 44, b.width(), 44 }, Color::white(0, 0.5));
}

void MoviePlayerView::describeDetails(std::string& line) const
{
    line += m_playing ? " playing" : " paused";
    line += " frames=" + std::to_string(m_framesShown);
}

}
