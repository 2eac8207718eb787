#pragma once

#include "Color.h"
#include "Font.h"
#include "Geometry.h"
#include "Image.h"

#include <functional>
#include <optional>
#include <vector>

typedef struct _cairo cairo_t;

namespace UI {

// Drawing operations for views' draw hooks, on a cairo context that the caller owns (a PNG bitmap,
// a PDF page or the window's frame buffer).
class Painter {
public:
    explicit Painter(cairo_t* cr) : m_cr(cr) { }

    // Runs the drawing function on a fresh transparent bitmap of the given size in points and
    // returns it, as an offscreen image context does.
    static std::shared_ptr<Image> renderImage(Size size, double scale, std::function<void(Painter&)> const& draw);

    cairo_t* cairo() const { return m_cr; }

    void save();
    void restore();
    void translate(double dx, double dy);
    void scale(double sx, double sy);
    // Radians; positive turns clockwise on the page, whose y axis points down.
    void rotate(double radians);
    void clipTo(Rect const& rect);
    // Whether any part of the rectangle (in current coordinates) lies inside the clip.
    bool isVisible(Rect const& rect) const;
    // Whether filling the rectangle (as fillRect fills it) paints every pixel left to draw.
    bool covers(Rect const& rect) const;
    // The device's pixels filling the rectangle (as fillRect fills it) paints whole, in the device's
    // coordinates; none where the transform or the target is not made of whole pixels.
    std::optional<Rect> wholePixelsFilled(Rect const& rect) const;
    // Places of the device (as wholePixelsFilled answers them) that an opaque fill drawn after what
    // comes until popCovered() will paint over: whatever lies wholly inside one need not be drawn.
    void pushCovered(Rect const& deviceRect) { m_covered.push_back(deviceRect); }
    void popCovered() { m_covered.pop_back(); }
    // Whether all the pixels the rectangle (in current coordinates) reaches within the clip lie in a
    // place pushed as covered.
    bool isCovered(Rect const& rect) const;
    // Everything drawn until endLayer() is composited with the given opacity.
    void beginLayer();
    void endLayer(double alpha);

    // The rectangle (in current coordinates) with its edges moved to the nearest edges between the
    // device's pixels, where the transform keeps its edges along the device's rows and columns and
    // the target is made of pixels; a side narrower than a pixel keeps its place. Shapes that meet
    // along an edge drawn this way share whole pixels: two that each covered part of one let what
    // lay under them show through as a thin line. Unchanged on any other transform or target.
    Rect alignedToPixels(Rect const& rect) const;

    // Rectangles (fills, gradients, pictures) are drawn aligned to the device's pixels.
    void fillRect(Rect const& rect, Color const& color);
    // The rectangle less the hole, as one shape: the parts around the hole have no edges between
    // them to show.
    void fillRectOutside(Rect const& rect, Rect const& hole, Color const& color);
    void strokeRect(Rect const& rect, Color const& color, double lineWidth = 1);
    void fillRoundedRect(Rect const& rect, double radius, Color const& color);
    void strokeRoundedRect(Rect const& rect, double radius, Color const& color, double lineWidth = 1);
    void fillEllipse(Rect const& rect, Color const& color);
    void strokeEllipse(Rect const& rect, Color const& color, double lineWidth = 1);
    void drawLine(Point from, Point to, Color const& color, double lineWidth = 1);
    void fillPolygon(std::vector<Point> const& points, Color const& color);
    void fillVerticalGradient(Rect const& rect, Color const& top, Color const& bottom);

    // Scales the image into the rectangle; a stretchable image keeps its caps and stretches its middle.
    void drawImage(Image const& image, Rect const& rect, double alpha = 1);
    void drawText(std::string const& text, Font const& font, Color const& color, Rect const& rect,
        TextAlignment alignment = TextAlignment::Left, LineBreakMode mode = LineBreakMode::TruncateTail,
        int numberOfLines = 1, bool centerVertically = true);

private:
    void setSource(Color const& color);
    cairo_t* m_cr;
    std::vector<Rect> m_covered;
    // The whole pixels of the device inside every rectangle clipTo() clipped to (the pixels along a
    // rectangle's edge between pixels are drawn in part), none before any; and whether a clip could
    // not be followed so (a turned one). Kept with save() and restore().
    struct ClipInside {
        std::optional<Rect> inside;
        bool unknown { false };
    };
    ClipInside m_clipInside;
    std::vector<ClipInside> m_savedClipInside;
};

}
