#pragma once

#include "Font.h"
#include "View.h"

namespace UI {

// Read-only text. As on the tablet platform, a new label has a white background, the system font of
// 17 points, black text and one line; its text is centred vertically in its bounds.
class Label : public View {
public:
    explicit Label(Rect frame = {});
    std::string className() const override { return "Label"; }
    std::string displayText() const override { return m_text; }

    std::string const& text() const { return m_text; }
    void setText(std::string text);
    Font const& font() const { return m_font; }
    void setFont(Font font);
    Color const& textColor() const { return m_textColor; }
    void setTextColor(Color color);
    Color const& highlightedTextColor() const { return m_highlightedTextColor; }
    void setHighlightedTextColor(Color color);
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted);
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    TextAlignment textAlignment() const { return m_alignment; }
    void setTextAlignment(TextAlignment alignment);
    LineBreakMode lineBreakMode() const { return m_lineBreak; }
    void setLineBreakMode(LineBreakMode mode);
    // 0 means as many lines as the height takes.
    int numberOfLines() const { return m_lines; }
    void setNumberOfLines(int lines);
    bool adjustsFontSizeToFitWidth() const { return m_adjusts; }
    void setAdjustsFontSizeToFitWidth(bool value);
    double minimumFontSize() const { return m_minimumFontSize; }
    void setMinimumFontSize(double size);
    void setShadow(Color color, Size offset);
    // Where the screen asks for a long text to be cut (an ellipsis, whole lines dropped), the layout
    // check does not count the cut as a fault.
    bool isTextCutAllowed() const { return m_textCutAllowed; }
    void setTextCutAllowed(bool value) { m_textCutAllowed = value; }

    Size sizeThatFits(Size size) const override;
    void draw(Painter& painter, Rect const& dirty) override;
    // The font actually drawn. With adjustsFontSizeToFitWidth it shrinks, down to minimumFontSize,
    // until the text fits: on one line within the width, or for a label of several lines (or 0)
    // wrapped by words within the bounds and the line limit, no word broken.
    Font effectiveFont() const;
    // Where the text is drawn, in the label's bounds, as far as it reaches: the part beyond the
    // bounds is what the label cuts.
    Rect textRect() const;
    bool isTextCut() const override;

protected:
    void describeDetails(std::string& line) const override;

private:
    bool textFits(Font const&) const;
    // The lines drawn: numberOfLines, or for 0 the wrapped lines whose bottom lies within the height.
    int linesShown(Font const&) const;

    std::string m_text;
    Font m_font { Font::systemFont(17) };
    Color m_textColor { Color::black() };
    Color m_highlightedTextColor { Color::clear() };
    bool m_highlighted { false };
    bool m_enabled { true };
    TextAlignment m_alignment { TextAlignment::Left };
    LineBreakMode m_lineBreak { LineBreakMode::TruncateTail };
    int m_lines { 1 };
    bool m_adjusts { false };
    bool m_textCutAllowed { false };
    double m_minimumFontSize { 0 };
    Color m_shadowColor { Color::clear() };
    Size m_shadowOffset { 0, -1 };
};

}
