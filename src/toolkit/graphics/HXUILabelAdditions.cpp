/*
 * Measures a label's wrapped text in its own font, and derives a line count from that height.
 */
#include "HXUILabelAdditions.h"

#include <algorithm>
#include <cmath>

static constexpr double MaximumHeight = 2000;

float HXUILabelAdditions::contentHeight(UI::Label const& label)
{
    return contentHeightForWidth(label, float(label.frame().width()));
}

float HXUILabelAdditions::contentHeightForWidth(UI::Label const& label, float width)
{
    if (label.text().empty())
        return 0;
    // A width of zero or less is replaced by 0.001, so the text is still measured against a
    // positive width.
    UI::Size size = label.font().sizeOfText(label.text(), { std::max(0.0f, width) > 0 ? double(width) : 0.001, MaximumHeight }, UI::LineBreakMode::WordWrap);
    return float(std::min(size.height, MaximumHeight));
}

int HXUILabelAdditions::linesForWidth(UI::Label const& label, float width, int maximum)
{
    double line = std::max(1.0, label.font().lineHeight());
    // The 0.05 absorbs a small excess: a height of 40.8 over a line of 20 is 2.04, which gives 2
    // lines and not 3.
    double lines = std::ceil(contentHeightForWidth(label, width) / line - 0.05);
    return std::clamp(int(lines), 1, std::max(1, maximum));
}
