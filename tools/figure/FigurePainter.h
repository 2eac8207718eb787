#pragma once

#include "Figure.h"

#include <cairo.h>

#include <string>
#include <vector>

// Draws the posed figure with cairo: every shape a filled, outlined hull of its balls, the far side
// in a deeper shade than the near one, drawn from the back to the front; the muscle pictures paint
// the worked groups over it.
namespace FigurePainter {

struct Colour {
    double r = 0, g = 0, b = 0;
};

Colour colour(unsigned rgb);
Colour mix(Colour a, Colour b, double fraction);
void setSource(cairo_t* cr, Colour c, double alpha = 1);

struct Look {
    Colour near, far, outline, hair;
    Colour worked, workedFar;
    std::vector<std::string> workedGroups;
};

// The figure of the photos: the application's plum on a light ground.
Look photoLook();
// The muscle pictures: a pale figure with the worked groups in red.
Look musclesLook(std::vector<std::string> groups);
// A light figure for coloured grounds (program tiles, articles).
Look lightLook();

struct Point {
    double x = 0, y = 0;
};

// A rectangle in the view's metres, y up.
struct Box {
    double left = 0, bottom = 0, right = 0, top = 0;
    double width() const { return right - left; }
    double height() const { return top - bottom; }
};

// The figure projected into its view, ready to paint at any place and size.
class Drawing {
public:
    Drawing(std::vector<Figure::Shape> const& shapes, Figure::View view);

    Figure::View view() const { return m_view; }
    Box bounds() const { return m_bounds; }
    // What rests on the floor, for a view from the side or the front: each ball that touches it
    // (numbered the same in every pose) and where it is along the picture's width.
    struct Contact {
        int ball = 0;
        double x = 0;
    };
    std::vector<Contact> const& contacts() const { return m_contacts; }

    // Paints the figure with the view's origin at (x, y) in pixels and `scale` pixels a metre.
    void paint(cairo_t* cr, double x, double y, double scale, Look const& look) const;

private:
    struct Piece {
        Figure::Shape shape;
        std::vector<Point> hull;
        Point start, end; // the shape's length, projected
        double depth = 0;
        int group = 0; // pieces of one group are outlined as one (the trunk)
    };
    Point project(Figure::Vec3 v) const;
    double depthOf(Figure::Vec3 v) const;
    void paintRegions(cairo_t* cr, Piece const& piece, double x, double y, double scale, Look const& look,
        double nearness) const;

    Figure::View m_view;
    std::vector<Piece> m_pieces;
    Box m_bounds;
    std::vector<Contact> m_contacts;
};

// The ground of the pictures: a soft gradient with a floor below `floorY` (none when negative).
void paintGround(cairo_t* cr, double width, double height, Colour top, Colour bottom, double floorY);
// A mat seen from the side or the front, lying on the floor line from `left` to `right`.
void paintMat(cairo_t* cr, double left, double right, double floorY, double scale);
// A mat seen from above around the box (pixels).
void paintMatFromAbove(cairo_t* cr, double left, double top, double right, double bottom);
// A soft shadow on the floor under the figure.
void paintShadow(cairo_t* cr, double left, double right, double floorY, double scale);

}
