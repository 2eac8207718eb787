/*
 * Declares a control whose state is a set of lists with one entry for each segment, plus the index
 * of the selected one. Most setters ask for a redraw, and the geometry is worked out from the
 * lists and the bounds when it is needed.
 */
#pragma once

#include "Control.h"
#include "Font.h"
#include "Image.h"

#include <vector>

namespace UI {

// A row of segments with titles or images; a tap selects one and sends ValueChanged (a momentary
// control selects nothing lastingly).
class SegmentedControl : public Control {
public:
    enum class Style { Plain, Bordered, Bar, Bezeled };
    static constexpr int NoSegment = -1;

    explicit SegmentedControl(std::vector<std::string> titles = {});
    std::string className() const override { return "SegmentedControl"; }

    // The titles give the count, so a segment with only an image still has an entry there, an
    // empty one.
    int numberOfSegments() const { return int(m_titles.size()); }
    void insertSegmentWithTitle(std::string title, int index, bool animated = false);
    void insertSegmentWithImage(ImageRef image, int index, bool animated = false);
    void removeSegmentAtIndex(int index, bool animated = false);
    void removeAllSegments();
    std::string titleForSegmentAtIndex(int index) const;
    void setTitle(std::string title, int index);
    void setImage(ImageRef image, int index);
    void setEnabled(bool enabled, int index);
    bool isEnabledForSegmentAtIndex(int index) const;
    // Zero or less makes the segment share the room left over.
    void setWidth(double width, int index);

    int selectedSegmentIndex() const { return m_selected; }
    // Setting the selection in code sends no event, as on the platform.
    void setSelectedSegmentIndex(int index);
    bool isMomentary() const { return m_momentary; }
    // Affects later taps; a selection already made stays.
    void setMomentary(bool value) { m_momentary = value; }
    Style segmentedControlStyle() const { return m_style; }
    void setSegmentedControlStyle(Style style);
    Color const& tintColor() const { return m_tint; }
    void setTintColor(Color color);

    // Empty for an index out of range.
    Rect rectForSegment(int index) const;
    // A title wider than its segment.
    bool isTextCut() const override;
    void draw(Painter& painter, Rect const& dirty) override;

protected:
    void tapped(Point point) override;
    void describeDetails(std::string& line) const override;

private:
    Font titleFont() const;

    // These four lists run in parallel: an insertion or a removal has to touch all of them at the
    // same index.
    std::vector<std::string> m_titles;
    std::vector<ImageRef> m_images;
    std::vector<bool> m_enabled;
    std::vector<double> m_widths;
    int m_selected { NoSegment };
    bool m_momentary { false };
    Style m_style { Style::Plain };
    Color m_tint { Color::rgb255(90, 110, 140) };
};

}
