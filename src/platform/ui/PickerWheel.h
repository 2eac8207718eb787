#pragma once

#include "Color.h"
#include "Font.h"
#include "Geometry.h"

#include <functional>
#include <optional>
#include <string>

namespace UI {

class Painter;

// One wheel of a picker as it is drawn: the chosen row in the band across the middle and the rows
// around it above and below, as far as the wheel's height shows them, so that a person sees what a
// turn brings. The value and the date pickers draw their wheels with it.
class PickerWheel {
public:
    static constexpr double RowHeight = 44;

    struct Row {
        std::string title;
        // A row the wheel shows but cannot stop at (a date past the picker's limits) is paler.
        bool enabled { true };
    };
    // The row `steps` rows from the chosen one (negative above it); nothing past the wheel's ends.
    using RowAt = std::function<std::optional<Row>(int steps)>;

    // Fills the wheel, the band (when it has a colour) and the rows; a title too long for the wheel
    // is set smaller, down to 13 points, rather than cut.
    static void draw(Painter& painter, Rect const& wheel, RowAt const& rowAt, TextAlignment alignment, Color const& band);
    // How many rows from the chosen one the point at `y` lies (0: in the band).
    static int stepsAt(Rect const& wheel, double y);
};

}
