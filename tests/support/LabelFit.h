#pragma once

// Whether a label shows its whole text, measured independently of how the label fits it: on one line
// within its width, or wrapped by words (none wider than the label) within its height and line limit,
// at the font the label draws with.

#include <ui/Label.h>

#include <sstream>
#include <string>

namespace TestSupport {

inline bool showsWholeText(UI::Label const& label)
{
    if (label.text().empty())
        return true;
    UI::Font font = label.effectiveFont();
    UI::Rect bounds = label.bounds();
    if (label.numberOfLines() == 1)
        return font.sizeOfText(label.text()).width <= bounds.width() + 0.5;
    std::istringstream words(label.text());
    for (std::string word; words >> word;) {
        if (font.sizeOfText(word).width > bounds.width() + 0.5)
            return false;
    }
    double height = font.sizeOfText(label.text(), { bounds.width(), 0 }, UI::LineBreakMode::WordWrap).height;
    if (label.numberOfLines() > 0 && height > label.numberOfLines() * font.lineHeight() + 1)
        return false;
    return height <= bounds.height() + 1;
}

}
