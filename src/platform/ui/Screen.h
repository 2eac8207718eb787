#pragma once

#include "Geometry.h"

namespace UI {

// The tablet's screen: 768 x 1024 points in portrait, scale 1 unless a test asks for 2.
class Screen {
public:
    static double scale();
    static void setScale(double scale);
    // The screen's size in portrait.
    static Size portraitSize() { return { 768, 1024 }; }
    static Size sizeFor(InterfaceOrientation orientation)
    {
        return isPortrait(orientation) ? portraitSize() : Size { portraitSize().height, portraitSize().width };
    }
};

}
