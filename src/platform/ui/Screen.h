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
    // The main screen's bounds, which stay portrait whatever the orientation (views made with
    // them are resized by their screens' layout).
    static Rect bounds() { return { {}, portraitSize() }; }
    static Size sizeFor(InterfaceOrientation orientation)
    {
        return isPortrait(orientation) ? portraitSize() : Size { portraitSize().height, portraitSize().width };
    }
};

}
