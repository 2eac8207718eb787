/*
 * Keeps the segments, works out their places, and handles taps and drawing. Layout is not stored:
 * rectForSegment computes it from the widths and the bounds on demand, and hit testing, the check
 * for cut titles and drawing all go through it, so they agree on where a segment is. Changes to
 * the segments keep the selection on the segment it was on, and ask for a redraw.
 */
#include "SegmentedControl.h"

#include "Painter.h"

namespace UI {

// The first size allows 80 points a segment and never less than one: three titles give 240 x 44,
// none give 80 x 44.
SegmentedControl::SegmentedControl(std::vector<std::string> titles)
    : Control({ 0, 0, std::max<double>(1, titles.size()) * 80, 44 })
{
    for (auto& t : titles)
        insertSegmentWithTitle(std::move(t), numberOfSegments());
}

void SegmentedControl::insertSegmentWithTitle(std::string title, int index, bool)
{
    // The count itself is a valid place and appends; with two segments, an index of 9 becomes 2
    // and -3 becomes 0.
    index = std::clamp(index, 0, numberOfSegments());
    m_titles.insert(m_titles.begin() + index, std::move(title));
    m_images.insert(m_images.begin() + index, nullptr);
    m_enabled.insert(m_enabled.begin() + index, true);
    m_widths.insert(m_widths.begin() + index, 0);
    // With segment 1 selected, an insertion at 1 moves the selection to 2 and one at 2 leaves it.
    // NoSegment is below any clamped index, so it stays.
    if (m_selected >= index)
        ++m_selected;
    setNeedsDisplay();
}

void SegmentedControl::insertSegmentWithImage(ImageRef image, int index, bool animated)
{
    insertSegmentWithTitle({}, index, animated);
    // The insertion has raised the count by one, so this clamp ends at the old count and finds the
    // same place: index 9 on two segments gives 2 both times.
    m_images[size_t(std::clamp(index, 0, numberOfSegments() - 1))] = std::move(image);
}

void SegmentedControl::removeSegmentAtIndex(int index, bool)
{
    // Unlike an insertion, a removal out of range does nothing rather than hit the nearest
    // segment.
    if (index < 0 || index >= numberOfSegments())
        return;
    m_titles.erase(m_titles.begin() + index);
    m_images.erase(m_images.begin() + index);
    m_enabled.erase(m_enabled.begin() + index);
    m_widths.erase(m_widths.begin() + index);
    // Removing the selected segment selects no neighbour; removing one before it shifts the index
    // down.
    if (m_selected == index)
        m_selected = NoSegment;
    else if (m_selected > index)
        --m_selected;
    setNeedsDisplay();
}

void SegmentedControl::removeAllSegments()
{
    m_titles.clear();
    m_images.clear();
    m_enabled.clear();
    m_widths.clear();
    m_selected = NoSegment;
    setNeedsDisplay();
}

std::string SegmentedControl::titleForSegmentAtIndex(int index) const
{
    return index >= 0 && index < numberOfSegments() ? m_titles[size_t(index)] : std::string {};
}

void SegmentedControl::setTitle(std::string title, int index)
{
    if (index >= 0 && index < numberOfSegments())
        m_titles[size_t(index)] = std::move(title);
    setNeedsDisplay();
}

void SegmentedControl::setImage(ImageRef image, int index)
{
    if (index >= 0 && index < numberOfSegments())
        m_images[size_t(index)] = std::move(image);
    setNeedsDisplay();
}

void SegmentedControl::setEnabled(bool enabled, int index)
{
    if (index >= 0 && index < numberOfSegments())
        m_enabled[size_t(index)] = enabled;
    setNeedsDisplay();
}

bool SegmentedControl::isEnabledForSegmentAtIndex(int index) const
{
    return index >= 0 && index < numberOfSegments() && m_enabled[size_t(index)];
}

void SegmentedControl::setWidth(double width, int index)
{
    if (index >= 0 && index < numberOfSegments())
        m_widths[size_t(index)] = width;
    setNeedsDisplay();
}

void SegmentedControl::setSelectedSegmentIndex(int index)
{
    // An index out of range clears the selection.
    m_selected = index >= 0 && index < numberOfSegments() ? index : NoSegment;
    setNeedsDisplay();
}

void SegmentedControl::setSegmentedControlStyle(Style style)
{
    m_style = style;
    setNeedsDisplay();
}

void SegmentedControl::setTintColor(Color color)
{
    m_tint = std::move(color);
    setNeedsDisplay();
}

// Segments without a positive width share what the fixed ones leave. In 320 points, widths of 100,
// 0 and 0 give a share of 110, so the last segment starts at 210.
Rect SegmentedControl::rectForSegment(int index) const
{
    int n = numberOfSegments();
    if (index < 0 || index >= n)
        return {};
    double fixed = 0;
    int flexible = 0;
    for (double w : m_widths) {
        fixed += w;
        flexible += w <= 0 ? 1 : 0;
    }
    // The test avoids a division by zero when each width is fixed; the maximum keeps the share
    // from going negative when the fixed widths overfill the control.
    double share = flexible ? std::max(0.0, bounds().width() - fixed) / flexible : 0;
    double x = 0;
    for (int i = 0; i < index; ++i)
        x += m_widths[size_t(i)] > 0 ? m_widths[size_t(i)] : share;
    double w = m_widths[size_t(index)] > 0 ? m_widths[size_t(index)] : share;
    return { x, 0, w, bounds().height() };
}

void SegmentedControl::tapped(Point point)
{
    for (int i = 0; i < numberOfSegments(); ++i) {
        // A tap on a disabled segment changes nothing and sends nothing.
        if (rectForSegment(i).contains(point) && m_enabled[size_t(i)]) {
            m_selected = i;
            setNeedsDisplay();
            // Sent with the new selection in place, so that a handler can read it; a momentary
            // control clears it only afterwards. Tapping the selected segment sends the event
            // again.
            sendActionsForControlEvents(ValueChanged);
            if (m_momentary)
                m_selected = NoSegment;
            return;
        }
    }
}

Font SegmentedControl::titleFont() const
{
    return Font::boldSystemFont(m_style == Style::Bar ? 12 : 16);
}

bool SegmentedControl::isTextCut() const
{
    for (int i = 0; i < numberOfSegments(); ++i) {
        // An image is drawn instead of the title, so that title cannot be cut.
        if (m_images[size_t(i)] || m_titles[size_t(i)].empty())
            continue;
        // The inset of 4 matches draw(): an 80 point segment has 72 for its title, and up to 72.5
        // still counts as fitting.
        if (titleFont().sizeOfText(m_titles[size_t(i)]).width > rectForSegment(i).insetBy(4, 0).width() + 0.5)
            return true;
    }
    return false;
}

void SegmentedControl::draw(Painter& painter, Rect const&)
{
    bool bar = m_style == Style::Bar;
    Rect b = bounds();
    painter.fillRoundedRect(b, bar ? 4 : 8, bar ? m_tint : Color::white());
    for (int i = 0; i < numberOfSegments(); ++i) {
        Rect r = rectForSegment(i);
        bool on = i == m_selected;
        if (on)
            painter.fillRect(r.insetBy(1, 1), bar ? Color::rgb(m_tint.red * 0.7, m_tint.green * 0.7, m_tint.blue * 0.7) : Color::rgb255(40, 110, 230));
        // Each segment but the first draws the divider at its left edge.
        if (i > 0)
            painter.drawLine({ r.x(), r.y() }, { r.x(), r.maxY() }, Color::white(0.6));
        Color text = on || bar ? Color::white() : Color::white(0.3);
        if (!m_enabled[size_t(i)])
            text = text.withAlpha(0.4);
        if (auto const& image = m_images[size_t(i)])
            painter.drawImage(*image, { r.midX() - image->size().width / 2, r.midY() - image->size().height / 2, image->size().width, image->size().height });
        else
            painter.drawText(m_titles[size_t(i)], titleFont(), text, r.insetBy(4, 0), TextAlignment::Center);
    }
    painter.strokeRoundedRect(b, bar ? 4 : 8, Color::white(0.55));
}

void SegmentedControl::describeDetails(std::string& line) const
{
    Control::describeDetails(line);
    line += " selected=" + std::to_string(m_selected);
    for (auto const& t : m_titles)
        line += " [" + t + "]";
}

}
