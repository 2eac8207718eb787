/*
 * Converts geometry values to brace text and back; rectFromString looks for four numbers in order
 * and does not check the braces.
 */
#include "Geometry.h"

#include <cstdio>
#include <cstdlib>

namespace UI {

static std::string number(double v)
{
    char buffer[64];
    // %g keeps six significant digits and drops trailing zeros, so 100.0 is written as "100".
    std::snprintf(buffer, sizeof buffer, "%g", v);
    return buffer;
}

std::string toString(Point const& p) { return "{" + number(p.x) + ", " + number(p.y) + "}"; }
std::string toString(Size const& s) { return "{" + number(s.width) + ", " + number(s.height) + "}"; }
std::string toString(Rect const& r) { return "{" + toString(r.origin) + ", " + toString(r.size) + "}"; }

Rect rectFromString(std::string const& text)
{
    double v[4] {};
    int n = 0;
    char const* p = text.c_str();
    while (*p && n < 4) {
        if ((*p >= '0' && *p <= '9') || *p == '-' || *p == '.') {
            char* end = nullptr;
            v[n++] = std::strtod(p, &end);
            // A lone "-" or "." starts no number; without this return the loop would never move
            // on.
            if (end == p)
                return {};
            p = end;
        } else {
            ++p;
        }
    }
    // Text after the fourth number is not looked at, but fewer than four make the whole text
    // unreadable.
    if (n != 4)
        return {};
    return { v[0], v[1], v[2], v[3] };
}

}
