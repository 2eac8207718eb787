/*
 * Paints a two-tone dashed rule by stepping across the width the view has at the moment of
 * drawing, so no dash positions are stored.
 */
#include "MagazineSeparatorView.h"

#include <ui/Painter.h>

#include <algorithm>

MagazineSeparatorView::MagazineSeparatorView(UI::Rect frame)
    : UI::View(frame)
{
    setBackgroundColor(UI::Color::clear());
}

void MagazineSeparatorView::draw(UI::Painter& painter, UI::Rect const&)
{
    double width = bounds().size.width;
    UI::Color brown = UI::Color::rgb255(217, 186, 167);
    for (double x = 0; x < width; x += 20) {
        // At width 310 the last dash starts at 300 and is cut at 310 instead of 313.
        double end = std::min(x + 13, width);
        painter.drawLine({ x, 0.5 }, { end, 0.5 }, brown, 1);
        painter.drawLine({ x, 1.5 }, { end, 1.5 }, UI::Color::white(), 1);
    }
}
