/*
 * Paints one picker wheel as a stack of fixed-height rows around its vertical middle, and turns a
 * y coordinate back into a number of rows by the same geometry, so that a tap is matched to the
 * row painted there.
 */
#include "PickerWheel.h"

#include "Painter.h"

#include <cmath>

namespace UI {

namespace {

constexpr double TitleSize = 20;
constexpr double SmallestTitleSize = 13;

}

void PickerWheel::draw(Painter& painter, Rect const& wheel, RowAt const& rowAt, TextAlignment alignment, Color const& band)
{
    painter.fillVerticalGradient(wheel, Color::white(0.8), Color::white(1));
    Rect middle { wheel.x(), wheel.midY() - RowHeight / 2, wheel.width(), RowHeight };
    if (band.alpha > 0)
        painter.fillRect(middle, band);
    painter.save();
    painter.clipTo(wheel);
    // The rows that reach into the wheel on either side of the band.
    int around = int(std::ceil((wheel.height() / 2 - RowHeight / 2) / RowHeight));
    // A wheel 216 points high gives ceil((108 - 22) / 44) = 2, so five rows are asked for and the
    // clip trims the outer two.
    for (int steps = -around; steps <= around; ++steps) {
        auto row = rowAt(steps);
        if (!row || row->title.empty())
            continue;
        Rect line = middle.offsetBy(0, steps * RowHeight).insetBy(6, 0);
        double size = TitleSize;
        while (size > SmallestTitleSize && Font::boldSystemFont(size).sizeOfText(row->title).width > line.width())
            size -= 1;
        Color colour = steps == 0 ? Color::black() : row->enabled ? Color::white(0.45) : Color::white(0.72);
        painter.drawText(row->title, Font::boldSystemFont(size), colour, line, alignment);
    }
    painter.restore();
    painter.strokeRect(wheel, Color::white(0.55));
}

int PickerWheel::stepsAt(Rect const& wheel, double y)
{
    // With the middle at y 100, a y of 130 gives 30 / 44, which rounds to 1: the row below the
    // band.
    return int(std::round((y - wheel.midY()) / RowHeight));
}

}
