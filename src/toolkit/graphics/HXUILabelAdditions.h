#pragma once

#include <ui/Label.h>

// Label helpers: the height a label's text needs.
class HXUILabelAdditions {
public:
    // Wrapped at word boundaries within the label's current frame width, at most 2000 points; 0
    // without text.
    static float contentHeight(UI::Label const& label);
    static float contentHeightForWidth(UI::Label const& label, float width);
    // The lines the text takes wrapped at words within `width` at the label's own font, from 1 to
    // `maximum`: a name is given the lines it needs and shrinks only once they run out.
    static int linesForWidth(UI::Label const& label, float width, int maximum);
};
