/*
 * Writes a colour as text; each component is clamped to 0..1 and rounded to a byte, so 0.5 becomes
 * 80.
 */
#include "Color.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace UI {

std::string Color::toString() const
{
    if (pattern)
        return "pattern";
    auto c = [](double v) { return static_cast<unsigned>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x%02x", c(red), c(green), c(blue), c(alpha));
    return buffer;
}

}
