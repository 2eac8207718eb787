/*
 * Holds plain value types for points, sizes, insets and rectangles, with the rectangle arithmetic
 * done inline, and the interface orientations with their two tests. A Rect may have a negative
 * width or height: the min and max accessors sort its edges, while isEmpty counts it as empty. The
 * operations that combine two rectangles build on those accessors, whereas offsets and insets work
 * on the raw origin and size.
 */
#pragma once

#include <algorithm>
#include <cmath>
#include <string>

namespace UI {

// Geometry in points. Rectangles have their origin at the top left, y growing downwards.
struct Point {
    double x { 0 };
    double y { 0 };
    bool operator==(Point const&) const = default;
    Point operator+(Point const& o) const { return { x + o.x, y + o.y }; }
    Point operator-(Point const& o) const { return { x - o.x, y - o.y }; }
};

struct Size {
    double width { 0 };
    double height { 0 };
    bool operator==(Size const&) const = default;
};

// Distances inwards from each edge, as Rect::inset applies them; negative values make the
// rectangle larger.
struct EdgeInsets {
    double top { 0 };
    double left { 0 };
    double bottom { 0 };
    double right { 0 };
    bool operator==(EdgeInsets const&) const = default;
};

struct Rect {
    Point origin;
    Size size;

    Rect() = default;
    Rect(Point o, Size s) : origin(o), size(s) { }
    Rect(double x, double y, double w, double h) : origin { x, y }, size { w, h } { }

    bool operator==(Rect const&) const = default;

    double x() const { return origin.x; }
    double y() const { return origin.y; }
    double width() const { return size.width; }
    double height() const { return size.height; }
    // Sorted edges: an origin of 10 with a width of -4 gives a minX of 6 and a maxX of 10.
    double minX() const { return std::min(origin.x, origin.x + size.width); }
    double minY() const { return std::min(origin.y, origin.y + size.height); }
    double maxX() const { return std::max(origin.x, origin.x + size.width); }
    double maxY() const { return std::max(origin.y, origin.y + size.height); }
    double midX() const { return origin.x + size.width / 2; }
    double midY() const { return origin.y + size.height / 2; }
    Point center() const { return { midX(), midY() }; }
    bool isEmpty() const { return size.width <= 0 || size.height <= 0; }

    // The left and top edges belong to the rectangle, the right and bottom ones do not, so a point
    // on the border shared by two neighbours lies in just one of them.
    bool contains(Point p) const { return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY(); }
    bool intersects(Rect const& r) const
    {
        // Strict comparisons: rectangles that merely touch, such as 0 to 10 and 10 to 20, do not
        // intersect.
        return !isEmpty() && !r.isEmpty() && minX() < r.maxX() && r.minX() < maxX() && minY() < r.maxY() && r.minY() < maxY();
    }
    Rect intersection(Rect const& r) const
    {
        double x0 = std::max(minX(), r.minX()), y0 = std::max(minY(), r.minY());
        double x1 = std::min(maxX(), r.maxX()), y1 = std::min(maxY(), r.maxY());
        // No overlap, or just a shared edge, gives the zero rectangle and not one with a negative
        // size.
        if (x1 <= x0 || y1 <= y0)
            return {};
        return { x0, y0, x1 - x0, y1 - y0 };
    }
    Rect united(Rect const& r) const
    {
        // An empty rectangle adds nothing, not even its origin; otherwise a default Rect would
        // stretch each union to the point 0, 0.
        if (isEmpty())
            return r;
        if (r.isEmpty())
            return *this;
        double x0 = std::min(minX(), r.minX()), y0 = std::min(minY(), r.minY());
        return { x0, y0, std::max(maxX(), r.maxX()) - x0, std::max(maxY(), r.maxY()) - y0 };
    }
    Rect offsetBy(double dx, double dy) const { return { origin.x + dx, origin.y + dy, size.width, size.height }; }
    // Both sides move, hence twice the distance: a width of 10 inset by 3 leaves 4. Inset by 6 it
    // becomes -2, which isEmpty reports; nothing is clamped here.
    Rect insetBy(double dx, double dy) const { return { origin.x + dx, origin.y + dy, size.width - 2 * dx, size.height - 2 * dy }; }
    Rect inset(EdgeInsets const& e) const
    {
        return { origin.x + e.left, origin.y + e.top, size.width - e.left - e.right, size.height - e.top - e.bottom };
    }
    Rect integral() const
    {
        // Grows outwards to whole numbers: from 0.5 with a width of 10 the edges 0.5 and 10.5
        // become 0 and 11, so the width is 11.
        double x0 = std::floor(minX()), y0 = std::floor(minY());
        return { x0, y0, std::ceil(maxX()) - x0, std::ceil(maxY()) - y0 };
    }
};

// "{{x, y}, {w, h}}", the text form frames travel in (keyboard notification user info).
std::string toString(Rect const& rect);
std::string toString(Point const& point);
std::string toString(Size const& size);
// Reads the text form back; anything unreadable gives the zero rectangle.
Rect rectFromString(std::string const& text);

// Interface orientations; values follow the tablet platform's numbering, which stored state and
// the screens' rules use.
enum class InterfaceOrientation {
    Portrait = 1,
    PortraitUpsideDown = 2,
    LandscapeRight = 3,
    LandscapeLeft = 4,
};

inline bool isPortrait(InterfaceOrientation o)
{
    return o == InterfaceOrientation::Portrait || o == InterfaceOrientation::PortraitUpsideDown;
}
inline bool isLandscape(InterfaceOrientation o) { return !isPortrait(o); }

}
