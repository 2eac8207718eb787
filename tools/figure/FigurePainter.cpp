/*
 * Turns posed shapes into flat convex outlines and paints them with cairo. The Drawing constructor
 * does the geometry once, in metres with y up: it projects each ball, wraps the points in a hull,
 * gathers bounds and floor contacts, and sorts the pieces from far to near. paint() then only
 * scales and flips these stored pieces, filling them in that order and handing each one to
 * paintRegions(), which narrows cairo's clip step by step to colour a part of the hull. The free
 * functions for ground, mat and shadow work directly in pixels with y down and share no state with
 * the drawing.
 */
#include "FigurePainter.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace FigurePainter {

namespace {

using Figure::Part;
using Figure::Vec3;

// Builds the hull as a lower chain from left to right and an upper chain back again, so the result
// runs counter-clockwise with y up. The points are taken by value because they are sorted here.
std::vector<Point> convexHull(std::vector<Point> points)
{
    std::sort(points.begin(), points.end(), [](Point a, Point b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    if (points.size() < 3)
        return points;
    auto cross = [](Point o, Point a, Point b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); };
    std::vector<Point> hull(2 * points.size());
    size_t k = 0;
    for (auto const& p : points) {
        // A cross product of zero or less means the last kept point is a right turn, collinear or
        // a duplicate, so it is dropped. Only true corners stay.
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], p) <= 0)
            --k;
        hull[k++] = p;
    }
    // The rightmost point already ends the lower chain, so the walk back starts at the one before
    // it. The limit `lower` keeps the upper chain from popping points of the lower one.
    for (size_t i = points.size() - 1, lower = k + 1; i-- > 0;) {
        while (k >= lower && cross(hull[k - 2], hull[k - 1], points[i]) <= 0)
            --k;
        hull[k++] = points[i];
    }
    // The upper chain ends on the leftmost point, which is also the first entry, so the repeat is
    // cut off.
    hull.resize(k - 1);
    return hull;
}

bool inTrunk(Part part) { return part == Part::Pelvis || part == Part::Belly || part == Part::Chest || part == Part::Neck; }

double clamp01(double v) { return std::max(0.0, std::min(1.0, v)); }

// Maps metres to pixels about the origin (x, y) and flips the vertical axis, as cairo's y grows
// downwards. The path is only added, so callers clear the old one first.
void hullPath(cairo_t* cr, std::vector<Point> const& hull, double x, double y, double scale)
{
    cairo_new_sub_path(cr);
    for (auto const& p : hull)
        cairo_line_to(cr, x + p.x * scale, y - p.y * scale);
    cairo_close_path(cr);
}

// Clips to the side of the line through `at` that `normal` points to, beyond `offset` pixels.
void clipHalfPlane(cairo_t* cr, Point at, Point normal, double offset)
{
    // The half plane is really a rectangle reaching this many pixels from the base point, so the
    // picture must fit within it. `normal` must have unit length for `offset` to be in pixels.
    // Each cairo_clip intersects with the clip already set, so only a cairo_restore widens it
    // again.
    constexpr double Far = 10000;
    Point along { -normal.y, normal.x };
    Point base { at.x + normal.x * offset, at.y + normal.y * offset };
    cairo_move_to(cr, base.x - along.x * Far, base.y - along.y * Far);
    cairo_line_to(cr, base.x + along.x * Far, base.y + along.y * Far);
    cairo_line_to(cr, base.x + along.x * Far + normal.x * Far, base.y + along.y * Far + normal.y * Far);
    cairo_line_to(cr, base.x - along.x * Far + normal.x * Far, base.y - along.y * Far + normal.y * Far);
    cairo_close_path(cr);
    cairo_clip(cr);
}

}

// Takes 0xRRGGBB and gives channels from 0 to 1: 0x9a55c8 becomes about 0.60, 0.33, 0.78.
Colour colour(unsigned rgb) { return { ((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0 }; }

// The fraction is not clamped: 0 gives `a`, 1 gives `b`, and values outside that range overshoot.
Colour mix(Colour a, Colour b, double fraction)
{
    return { a.r + (b.r - a.r) * fraction, a.g + (b.g - a.g) * fraction, a.b + (b.b - a.b) * fraction };
}

void setSource(cairo_t* cr, Colour c, double alpha) { cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha); }

Look photoLook()
{
    // The values fill Look by position: near, far, outline, hair, worked, workedFar, groups.
    // Reordering the fields of Look would silently swap colours in all three looks.
    return { colour(0x9a55c8), colour(0x55207c), colour(0x2e0f4a), colour(0x2a1238), colour(0xe8453c), colour(0xa52a24), {} };
}

Look musclesLook(std::vector<std::string> groups)
{
    return { colour(0xe9def1), colour(0xb9a3cb), colour(0x5b3d78), colour(0x8a7499), colour(0xf0412f), colour(0xb02a1e),
        std::move(groups) };
}

Look lightLook()
{
    return { colour(0xfff8ec), colour(0xe6d3bd), colour(0x3a1f4d), colour(0x3a1f4d), colour(0xe8453c), colour(0xa52a24), {} };
}

Drawing::Drawing(std::vector<Figure::Shape> const& shapes, Figure::View view)
    : m_view(view)
{
    // A multiple of four puts points at 0, 90, 180 and 270 degrees, so the bounds reach the full
    // radius of each ball although its circle is only a polygon.
    constexpr int Steps = 28;
    // Starts inside out so that the first hull point replaces all four sides. The bounds mean
    // something only once a shape with a ball has been added.
    m_bounds = { std::numeric_limits<double>::max(), std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest(),
        std::numeric_limits<double>::lowest() };
    double trunkDepth = 0;
    int trunkPieces = 0;
    for (auto const& shape : shapes) {
        Piece piece;
        piece.shape = shape;
        std::vector<Point> points;
        for (auto const& ball : shape.balls) {
            Point centre = project(ball.centre);
            for (int i = 0; i < Steps; ++i) {
                double a = 2 * M_PI * i / Steps;
                points.push_back({ centre.x + ball.radius * std::cos(a), centre.y + ball.radius * std::sin(a) });
            }
            piece.depth += depthOf(ball.centre) / shape.balls.size();
            // A ball counts as touching when its lowest point is under 15 mm. Its number is the
            // shape's place in the input times 8 plus its place in the shape, so the third ball of
            // the sixth shape is 5 * 8 + 2 = 42. This needs at most eight balls a shape to stay
            // unique, the same shape order in every pose, and the pieces still unsorted.
            if (view != Figure::View::Above && ball.centre.y - ball.radius < 0.015)
                m_contacts.push_back({ int(m_pieces.size() * 8 + (&ball - shape.balls.data())), centre.x });
        }
        piece.hull = convexHull(points);
        for (auto const& p : piece.hull) {
            m_bounds.left = std::min(m_bounds.left, p.x);
            m_bounds.right = std::max(m_bounds.right, p.x);
            m_bounds.bottom = std::min(m_bounds.bottom, p.y);
            m_bounds.top = std::max(m_bounds.top, p.y);
        }
        piece.start = project(shape.start);
        piece.end = project(shape.end);
        if (inTrunk(shape.part)) {
            piece.group = 1;
            trunkDepth += piece.depth;
            ++trunkPieces;
        }
        m_pieces.push_back(std::move(piece));
    }
    // The trunk is one outline, so its pieces share a place in the order; the head lies over the
    // neck and the hair behind the head.
    std::vector<std::pair<double, size_t>> order;
    for (size_t i = 0; i < m_pieces.size(); ++i) {
        auto& piece = m_pieces[i];
        // paint() joins only neighbouring pieces of one group, so the trunk's pieces must share a
        // key, here the mean of their depths. The stable sort then leaves them in input order.
        double key = piece.group ? trunkDepth / std::max(1, trunkPieces) : piece.depth;
        // The 3 mm shifts settle near ties only: a head that lies clearly farther away than the
        // neck is still painted first.
        if (piece.shape.part == Part::Head)
            key += 0.003;
        if (piece.shape.part == Part::Hair)
            key -= 0.003;
        order.push_back({ key, i });
    }
    std::stable_sort(order.begin(), order.end(), [](auto const& a, auto const& b) { return a.first < b.first; });
    std::vector<Piece> sorted;
    for (auto const& [key, index] : order)
        sorted.push_back(m_pieces[index]);
    m_pieces = std::move(sorted);
}

// Gives the view's right and up in metres. The axes are chosen so that no view is mirrored.
Point Drawing::project(Vec3 v) const
{
    switch (m_view) {
    case Figure::View::Side:
        return { v.z, v.y };
    case Figure::View::Front:
        return { v.x, v.y };
    case Figure::View::Above:
        return { v.z, v.x };
    }
    return {};
}

// Grows towards the viewer. It has no offset, so it also serves for directions: a unit vector
// gives 1 when it points straight at the viewer and -1 when it points away.
double Drawing::depthOf(Vec3 v) const
{
    switch (m_view) {
    case Figure::View::Side:
        return -v.x;
    case Figure::View::Front:
        return v.z;
    case Figure::View::Above:
        return v.y;
    }
    return 0;
}

void Drawing::paint(cairo_t* cr, double x, double y, double scale, Look const& look) const
{
    // The outline's visible width in pixels: 1.5 at 200 pixels a metre, never under 0.7. The
    // stroke is twice as wide because the fill later covers its inner half.
    double outline = std::max(0.7, scale * 0.0075);
    cairo_save(cr);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // Maps depth to a shade between far (0) and near (1). Depth 0 gives 0.55, and full nearness
    // comes at about 0.17 m. From above, depth is height over the floor, so the middle is moved up
    // to 0.15 m. Trunk pieces use their own depth here, not the shared sorting key.
    auto nearness = [&](Piece const& piece) {
        double reference = m_view == Figure::View::Above ? piece.depth - 0.15 : piece.depth;
        return clamp01(0.55 + reference * 2.6);
    };
    auto fillColour = [&](Piece const& piece) {
        return piece.shape.part == Part::Hair ? look.hair : mix(look.far, look.near, nearness(piece));
    };
    for (size_t i = 0; i < m_pieces.size();) {
        size_t end = i + 1;
        // Group 0 means no group, so such a piece is always a run of its own.
        while (m_pieces[i].group && end < m_pieces.size() && m_pieces[end].group == m_pieces[i].group)
            ++end;
        // Outline the whole run first and fill it afterwards, so that a group shows one outline.
        cairo_set_line_width(cr, 2 * outline);
        setSource(cr, look.outline);
        for (size_t j = i; j < end; ++j) {
            cairo_new_path(cr);
            hullPath(cr, m_pieces[j].hull, x, y, scale);
            cairo_stroke(cr);
        }
        for (size_t j = i; j < end; ++j) {
            cairo_new_path(cr);
            hullPath(cr, m_pieces[j].hull, x, y, scale);
            setSource(cr, fillColour(m_pieces[j]));
            cairo_fill(cr);
        }
        // Regions wait until the whole run is filled, as the fill of a later piece would otherwise
        // cover the colours on an earlier one.
        for (size_t j = i; j < end; ++j)
            paintRegions(cr, m_pieces[j], x, y, scale, look, nearness(m_pieces[j]));
        i = end;
    }
    cairo_restore(cr);
}

// Collects the regions that lie on this part, then paints each by clipping to the hull, to the
// stretch of its length and to the side it faces, and flooding what is left.
void Drawing::paintRegions(cairo_t* cr, Piece const& piece, double x, double y, double scale, Look const& look,
    double nearness) const
{
    struct Wanted {
        Figure::Region region;
        Colour colour;
    };
    std::vector<Wanted> wanted;
    for (auto const& group : look.workedGroups) {
        for (auto const& region : Figure::regions(group)) {
            if (region.part == piece.shape.part)
                wanted.push_back({ region, mix(look.workedFar, look.worked, nearness) });
        }
    }
    // The hair covers the back and the crown of the head.
    if (piece.shape.part == Part::Head) {
        Figure::Region hair { Part::Head, Figure::Facing::Back, -0.15, 0, 1 };
        // Added last, so the hair is painted over any worked region of the head.
        wanted.push_back({ hair, look.hair });
    }
    if (wanted.empty())
        return;

    auto toPixels = [&](Point p) { return Point { x + p.x * scale, y - p.y * scale }; };
    Point start = toPixels(piece.start), end = toPixels(piece.end);
    Point axis { end.x - start.x, end.y - start.y };
    double length = std::hypot(axis.x, axis.y);
    // Under half a pixel the shape points at the viewer and has no usable length on screen. The
    // zero vector then leaves directions unchanged below, and the cuts along the length are
    // skipped.
    Point along = length > 0.5 ? Point { axis.x / length, axis.y / length } : Point { 0, 0 };
    auto onScreen = [&](Vec3 v) { return Point { project(v).x, -project(v).y }; };

    for (auto const& [region, paint] : wanted) {
        std::vector<Vec3> directions;
        auto const& s = piece.shape;
        Vec3 up { s.end.x - s.start.x, s.end.y - s.start.y, s.end.z - s.start.z };
        double upLength = std::sqrt(up.x * up.x + up.y * up.y + up.z * up.z);
        switch (region.facing) {
        case Figure::Facing::Front:
            directions.push_back(s.front);
            break;
        case Figure::Facing::Back:
            if (s.part == Part::Head && upLength > 0) {
                // Back and up: the hair line shows from the front as well.
                Vec3 u { up.x / upLength, up.y / upLength, up.z / upLength };
                // For an upright head facing the viewer this gives, once normalised, about 0.62 up
                // and 0.78 away from the viewer. The length `n` cannot be zero, since 0.8 of a
                // unit vector never cancels the unit front.
                Vec3 d { u.x * 0.8 - s.front.x, u.y * 0.8 - s.front.y, u.z * 0.8 - s.front.z };
                double n = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
                directions.push_back({ d.x / n, d.y / n, d.z / n });
            } else {
                directions.push_back({ -s.front.x, -s.front.y, -s.front.z });
            }
            break;
        case Figure::Facing::Outer:
            directions.push_back(s.outwards);
            break;
        case Figure::Facing::Inner:
            directions.push_back({ -s.outwards.x, -s.outwards.y, -s.outwards.z });
            break;
        case Figure::Facing::Sides:
            // Two directions need two passes, because clipping to both sides at once would leave
            // only their overlap.
            directions.push_back(s.outwards);
            directions.push_back({ -s.outwards.x, -s.outwards.y, -s.outwards.z });
            break;
        case Figure::Facing::All:
            // A placeholder that makes the loop below run once; its value is not used for
            // clipping.
            directions.push_back({});
            break;
        }
        for (auto const& direction : directions) {
            // Saved for each direction, so that its clips are gone before the next one starts.
            cairo_save(cr);
            cairo_new_path(cr);
            hullPath(cr, piece.hull, x, y, scale);
            cairo_clip(cr);
            if (length > 0.5) {
                // A bound at the very end is not cut, which keeps the rounded cap beyond the
                // joint. With `from` 0.25 and a length of 80 pixels, the first 20 pixels past the
                // start are left out.
                if (region.from > 0)
                    clipHalfPlane(cr, start, along, region.from * length);
                if (region.to < 1)
                    clipHalfPlane(cr, end, { -along.x, -along.y }, (1 - region.to) * length);
            }
            bool visible = true;
            if (region.facing != Figure::Facing::All) {
                Point d = onScreen(direction);
                double towardsViewer = depthOf(direction);
                // Only the part of the direction across a limb's length divides it; the head is
                // round, so the hair line follows the direction itself.
                if (piece.shape.part != Part::Head) {
                    double onAxis = d.x * along.x + d.y * along.y;
                    d = { d.x - along.x * onAxis, d.y - along.y * onAxis };
                }
                double across = std::hypot(d.x, d.y);
                // The direction hardly shows across the shape, so there is no side to cut along.
                // The whole stretch is painted if it faces the viewer, and none of it otherwise.
                if (across < 0.25) {
                    visible = towardsViewer > 0.3;
                } else {
                    Point normal { d.x / across, d.y / across };
                    // The distance from the start joint to the farthest hull point on this side,
                    // which turns `cover` into pixels.
                    double reach = 0;
                    for (auto const& p : piece.hull) {
                        Point q = toPixels(p);
                        reach = std::max(reach, (q.x - start.x) * normal.x + (q.y - start.y) * normal.y);
                    }
                    // Turning towards the viewer moves the cut back over the axis and shows more;
                    // turning away shows less. With cover 0 the cut is at the axis in profile and
                    // at -0.57 of the reach when turned 45 degrees to the viewer. The cap of 0.9
                    // leaves a thin strip at the rim even when the region faces away.
                    double offset = reach * std::min(0.9, region.cover - towardsViewer * 0.8);
                    clipHalfPlane(cr, start, normal, offset);
                }
            }
            if (visible) {
                setSource(cr, paint);
                cairo_paint(cr);
            }
            cairo_restore(cr);
        }
    }
}

void paintGround(cairo_t* cr, double width, double height, Colour top, Colour bottom, double floorY)
{
    cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, 0, height);
    cairo_pattern_add_color_stop_rgb(gradient, 0, top.r, top.g, top.b);
    cairo_pattern_add_color_stop_rgb(gradient, 1, bottom.r, bottom.g, bottom.b);
    cairo_set_source(cr, gradient);
    cairo_paint(cr);
    // The context holds its own reference to the pattern while it is the source, so this one can
    // be released.
    cairo_pattern_destroy(gradient);
    if (floorY >= 0 && floorY < height) {
        cairo_rectangle(cr, 0, floorY, width, height - floorY);
        setSource(cr, mix(bottom, colour(0x3a1f4d), 0.07));
        cairo_fill(cr);
    }
}

namespace {

// Fills the current path in the mat's colour and rims it.
void fillMat(cairo_t* cr, double rim)
{
    // The fill must keep the path, because the rim is stroked along it. The stroke then clears it,
    // so callers can start a new shape at once.
    setSource(cr, colour(0xf0a53a));
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, rim);
    setSource(cr, colour(0xb9731a));
    cairo_stroke(cr);
}

}

void paintMat(cairo_t* cr, double left, double right, double floorY, double scale)
{
    double thickness = std::max(3.0, scale * 0.07);
    // Puts 45% of the thickness above the floor line and the rest below: at 200 pixels a metre the
    // mat is 14 pixels thick and rises 6.3.
    double top = floorY - thickness * 0.45;
    double radius = thickness * 0.5;
    cairo_new_path(cr);
    // With y down, cairo_arc runs clockwise on screen: this cap goes from bottom to top around the
    // left, the next from top to bottom around the right, and cairo joins them with the straight
    // edges.
    cairo_arc(cr, left + radius, top + radius, radius, M_PI / 2, 3 * M_PI / 2);
    cairo_arc(cr, right - radius, top + radius, radius, -M_PI / 2, M_PI / 2);
    cairo_close_path(cr);
    fillMat(cr, std::max(0.6, thickness * 0.08));
    cairo_rectangle(cr, left + radius, top + thickness * 0.12, right - left - 2 * radius, thickness * 0.18);
    setSource(cr, colour(0xffd08a), 0.7);
    cairo_fill(cr);
}

void paintMatFromAbove(cairo_t* cr, double left, double top, double right, double bottom)
{
    // Rounds the corners by 6% of the shorter side, so they keep their proportion at any size.
    double radius = std::min(right - left, bottom - top) * 0.06;
    cairo_new_path(cr);
    cairo_arc(cr, right - radius, top + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, right - radius, bottom - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, left + radius, bottom - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, left + radius, top + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
    fillMat(cr, std::max(0.8, radius * 0.3));
}

void paintShadow(cairo_t* cr, double left, double right, double floorY, double scale)
{
    double cx = (left + right) / 2, rx = (right - left) / 2 * 1.08, ry = std::max(2.0, scale * 0.045);
    // An empty width must stop here, as cairo cannot use a scale of zero.
    if (rx <= 0)
        return;
    cairo_save(cr);
    cairo_translate(cr, cx, floorY);
    // Stretches a unit circle into the ellipse, so the radial fade follows its shape. From 100 to
    // 300 the half width is 108, a little beyond the figure on both sides.
    cairo_scale(cr, rx, ry);
    cairo_pattern_t* shade = cairo_pattern_create_radial(0, 0, 0, 0, 0, 1);
    cairo_pattern_add_color_stop_rgba(shade, 0, 0.16, 0.06, 0.2, 0.28);
    cairo_pattern_add_color_stop_rgba(shade, 1, 0.16, 0.06, 0.2, 0);
    cairo_set_source(cr, shade);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_pattern_destroy(shade);
    cairo_restore(cr);
}

}
