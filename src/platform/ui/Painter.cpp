#include "Painter.h"

#include "TextEngine.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace UI {

namespace {

// Whether the current transform keeps a rectangle's edges on the rows and columns of the device's
// pixels (a scale and a shift, turned by quarter turns or not) on a target made of pixels.
bool onPixelGrid(cairo_t* cr)
{
    if (cairo_surface_get_type(cairo_get_group_target(cr)) != CAIRO_SURFACE_TYPE_IMAGE)
        return false;
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    double size = std::max({ std::abs(m.xx), std::abs(m.xy), std::abs(m.yx), std::abs(m.yy) });
    double tiny = size * 1e-9;
    return size > 0 && ((std::abs(m.xy) <= tiny && std::abs(m.yx) <= tiny) || (std::abs(m.xx) <= tiny && std::abs(m.yy) <= tiny));
}

// The span's ends moved to the nearest edges between device pixels; one narrower than a pixel keeps
// its ends, and with them its partial cover.
void snap(double& from, double& to)
{
    if (std::abs(to - from) < 1)
        return;
    from = std::floor(from + 0.5);
    to = std::floor(to + 0.5);
}

// What a rounding of the device's coordinates takes as no distance.
constexpr double Hair = 1e-6;

// The box of the device's coordinates around a rectangle of the current ones.
Rect deviceBox(cairo_t* cr, Rect const& rect)
{
    double xs[4] = { rect.minX(), rect.maxX(), rect.minX(), rect.maxX() };
    double ys[4] = { rect.minY(), rect.minY(), rect.maxY(), rect.maxY() };
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (int i = 0; i < 4; ++i) {
        cairo_user_to_device(cr, &xs[i], &ys[i]);
        x0 = std::min(x0, xs[i]), y0 = std::min(y0, ys[i]), x1 = std::max(x1, xs[i]), y1 = std::max(y1, ys[i]);
    }
    return { x0, y0, x1 - x0, y1 - y0 };
}

// The whole pixels inside a box of the device's coordinates.
Rect wholePixelsIn(Rect const& box)
{
    double x0 = std::ceil(box.minX() - Hair), y0 = std::ceil(box.minY() - Hair);
    double x1 = std::floor(box.maxX() + Hair), y1 = std::floor(box.maxY() + Hair);
    if (x1 <= x0 || y1 <= y0)
        return {};
    return { x0, y0, x1 - x0, y1 - y0 };
}

// The pixels a box of the device's coordinates touches, whole.
Rect pixelsTouched(Rect const& box)
{
    double x0 = std::floor(box.minX() + Hair), y0 = std::floor(box.minY() + Hair);
    double x1 = std::ceil(box.maxX() - Hair), y1 = std::ceil(box.maxY() - Hair);
    if (x1 <= x0 || y1 <= y0)
        return {};
    return { x0, y0, x1 - x0, y1 - y0 };
}

// The pixels of the device the clip reaches (cairo keeps its extents in whole pixels).
Rect deviceClipBox(cairo_t* cr)
{
    double x0, y0, x1, y1;
    cairo_clip_extents(cr, &x0, &y0, &x1, &y1);
    if (x1 <= x0 || y1 <= y0)
        return {};
    return pixelsTouched(deviceBox(cr, { x0, y0, x1 - x0, y1 - y0 }));
}

bool contains(Rect const& outer, Rect const& inner)
{
    return outer.minX() <= inner.minX() + Hair && outer.minY() <= inner.minY() + Hair && outer.maxX() >= inner.maxX() - Hair
        && outer.maxY() >= inner.maxY() - Hair;
}

}

Rect Painter::alignedToPixels(Rect const& rect) const
{
    if (!onPixelGrid(m_cr))
        return rect;
    double x0 = rect.minX(), y0 = rect.minY(), x1 = rect.maxX(), y1 = rect.maxY();
    cairo_user_to_device(m_cr, &x0, &y0);
    cairo_user_to_device(m_cr, &x1, &y1);
    snap(x0, x1);
    snap(y0, y1);
    cairo_device_to_user(m_cr, &x0, &y0);
    cairo_device_to_user(m_cr, &x1, &y1);
    return { std::min(x0, x1), std::min(y0, y1), std::abs(x1 - x0), std::abs(y1 - y0) };
}

std::shared_ptr<Image> Painter::renderImage(Size size, double scale, std::function<void(Painter&)> const& draw)
{
    int w = static_cast<int>(size.width * scale), h = static_cast<int>(size.height * scale);
    auto image = Image::create(std::max(w, 0), std::max(h, 0), scale);
    if (!image)
        return nullptr;
    cairo_t* cr = cairo_create(image->surface());
    cairo_scale(cr, scale, scale);
    Painter painter(cr);
    draw(painter);
    cairo_destroy(cr);
    cairo_surface_flush(image->surface());
    return image;
}

void Painter::save()
{
    cairo_save(m_cr);
    m_savedClipInside.push_back(m_clipInside);
}

void Painter::restore()
{
    cairo_restore(m_cr);
    if (!m_savedClipInside.empty()) {
        m_clipInside = m_savedClipInside.back();
        m_savedClipInside.pop_back();
    }
}
void Painter::translate(double dx, double dy) { cairo_translate(m_cr, dx, dy); }
void Painter::scale(double sx, double sy) { cairo_scale(m_cr, sx, sy); }
void Painter::rotate(double radians) { cairo_rotate(m_cr, radians); }

void Painter::clipTo(Rect const& rect)
{
    cairo_rectangle(m_cr, rect.x(), rect.y(), rect.width(), rect.height());
    cairo_clip(m_cr);
    if (!onPixelGrid(m_cr)) {
        m_clipInside.unknown = true;
        return;
    }
    Rect inside = wholePixelsIn(deviceBox(m_cr, rect));
    m_clipInside.inside = m_clipInside.inside ? m_clipInside.inside->intersection(inside) : inside;
}

bool Painter::isVisible(Rect const& rect) const
{
    double x0, y0, x1, y1;
    cairo_clip_extents(m_cr, &x0, &y0, &x1, &y1);
    return rect.intersects({ x0, y0, x1 - x0, y1 - y0 });
}

bool Painter::covers(Rect const& rect) const
{
    if (!onPixelGrid(m_cr) || m_clipInside.unknown)
        return false;
    Rect clip = deviceClipBox(m_cr);
    // A clip whose edge lies between pixels draws the pixels along it in part, over what lay there.
    if (clip.isEmpty() || (m_clipInside.inside && !contains(*m_clipInside.inside, clip)))
        return false;
    Rect filled = wholePixelsIn(deviceBox(m_cr, alignedToPixels(rect)));
    return !filled.isEmpty() && contains(filled, clip);
}

std::optional<Rect> Painter::wholePixelsFilled(Rect const& rect) const
{
    if (!onPixelGrid(m_cr) || m_clipInside.unknown)
        return std::nullopt;
    // A side left between pixels (one narrower than a pixel) covers its edge pixels in part only,
    // and so does a clip between pixels.
    Rect filled = wholePixelsIn(deviceBox(m_cr, alignedToPixels(rect))).intersection(deviceClipBox(m_cr));
    if (m_clipInside.inside)
        filled = filled.intersection(*m_clipInside.inside);
    if (filled.isEmpty())
        return std::nullopt;
    return filled;
}

bool Painter::isCovered(Rect const& rect) const
{
    if (m_covered.empty())
        return false;
    Rect touched = pixelsTouched(deviceBox(m_cr, rect)).intersection(deviceClipBox(m_cr));
    return !touched.isEmpty() && std::any_of(m_covered.begin(), m_covered.end(), [&](Rect const& covered) { return contains(covered, touched); });
}

void Painter::beginLayer() { cairo_push_group(m_cr); }

void Painter::endLayer(double alpha)
{
    cairo_pop_group_to_source(m_cr);
    cairo_paint_with_alpha(m_cr, std::clamp(alpha, 0.0, 1.0));
}

void Painter::setSource(Color const& color)
{
    if (color.pattern) {
        cairo_pattern_t* pattern = cairo_pattern_create_for_surface(color.pattern->surface());
        cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
        cairo_matrix_t matrix;
        cairo_matrix_init_scale(&matrix, color.pattern->scale(), color.pattern->scale());
        cairo_pattern_set_matrix(pattern, &matrix);
        cairo_set_source(m_cr, pattern);
        cairo_pattern_destroy(pattern);
        return;
    }
    cairo_set_source_rgba(m_cr, color.red, color.green, color.blue, color.alpha);
}

void Painter::fillRect(Rect const& rect, Color const& color)
{
    if (color.isClear())
        return;
    setSource(color);
    Rect r = alignedToPixels(rect);
    cairo_rectangle(m_cr, r.x(), r.y(), r.width(), r.height());
    cairo_fill(m_cr);
}

void Painter::fillRectOutside(Rect const& rect, Rect const& hole, Color const& color)
{
    if (color.isClear())
        return;
    setSource(color);
    Rect r = alignedToPixels(rect), h = alignedToPixels(hole);
    cairo_save(m_cr);
    cairo_set_fill_rule(m_cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_rectangle(m_cr, r.x(), r.y(), r.width(), r.height());
    cairo_rectangle(m_cr, h.x(), h.y(), h.width(), h.height());
    cairo_fill(m_cr);
    cairo_restore(m_cr);
}

void Painter::strokeRect(Rect const& rect, Color const& color, double lineWidth)
{
    setSource(color);
    cairo_set_line_width(m_cr, lineWidth);
    cairo_rectangle(m_cr, rect.x() + lineWidth / 2, rect.y() + lineWidth / 2, rect.width() - lineWidth, rect.height() - lineWidth);
    cairo_stroke(m_cr);
}

static void roundedPath(cairo_t* cr, Rect const& r, double radius)
{
    radius = std::min({ radius, r.width() / 2, r.height() / 2 });
    if (radius <= 0) {
        cairo_rectangle(cr, r.x(), r.y(), r.width(), r.height());
        return;
    }
    cairo_new_sub_path(cr);
    cairo_arc(cr, r.maxX() - radius, r.minY() + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, r.maxX() - radius, r.maxY() - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, r.minX() + radius, r.maxY() - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, r.minX() + radius, r.minY() + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

void Painter::fillRoundedRect(Rect const& rect, double radius, Color const& color)
{
    if (color.isClear())
        return;
    setSource(color);
    roundedPath(m_cr, rect, radius);
    cairo_fill(m_cr);
}

void Painter::strokeRoundedRect(Rect const& rect, double radius, Color const& color, double lineWidth)
{
    setSource(color);
    cairo_set_line_width(m_cr, lineWidth);
    roundedPath(m_cr, rect.insetBy(lineWidth / 2, lineWidth / 2), radius);
    cairo_stroke(m_cr);
}

static void ellipsePath(cairo_t* cr, Rect const& r)
{
    cairo_save(cr);
    cairo_translate(cr, r.midX(), r.midY());
    cairo_scale(cr, std::max(r.width() / 2, 0.001), std::max(r.height() / 2, 0.001));
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr);
}

void Painter::fillEllipse(Rect const& rect, Color const& color)
{
    setSource(color);
    ellipsePath(m_cr, rect);
    cairo_fill(m_cr);
}

void Painter::strokeEllipse(Rect const& rect, Color const& color, double lineWidth)
{
    setSource(color);
    cairo_set_line_width(m_cr, lineWidth);
    ellipsePath(m_cr, rect.insetBy(lineWidth / 2, lineWidth / 2));
    cairo_stroke(m_cr);
}

void Painter::drawLine(Point from, Point to, Color const& color, double lineWidth)
{
    setSource(color);
    cairo_set_line_width(m_cr, lineWidth);
    cairo_move_to(m_cr, from.x, from.y);
    cairo_line_to(m_cr, to.x, to.y);
    cairo_stroke(m_cr);
}

void Painter::fillPolygon(std::vector<Point> const& points, Color const& color)
{
    if (points.size() < 3)
        return;
    setSource(color);
    cairo_move_to(m_cr, points[0].x, points[0].y);
    for (size_t i = 1; i < points.size(); ++i)
        cairo_line_to(m_cr, points[i].x, points[i].y);
    cairo_close_path(m_cr);
    cairo_fill(m_cr);
}

void Painter::fillVerticalGradient(Rect const& rect, Color const& top, Color const& bottom)
{
    cairo_pattern_t* g = cairo_pattern_create_linear(0, rect.minY(), 0, rect.maxY());
    cairo_pattern_add_color_stop_rgba(g, 0, top.red, top.green, top.blue, top.alpha);
    cairo_pattern_add_color_stop_rgba(g, 1, bottom.red, bottom.green, bottom.blue, bottom.alpha);
    cairo_set_source(m_cr, g);
    Rect r = alignedToPixels(rect);
    cairo_rectangle(m_cr, r.x(), r.y(), r.width(), r.height());
    cairo_fill(m_cr);
    cairo_pattern_destroy(g);
}

// Paints the source region (in pixels) of the image so that it fills the destination rectangle (in
// points), within the clip already set.
static void paintRegion(cairo_t* cr, Image const& image, Rect src, Rect dst, double alpha)
{
    cairo_translate(cr, dst.x(), dst.y());
    cairo_scale(cr, dst.width() / src.width(), dst.height() / src.height());
    cairo_set_source_surface(cr, image.surface(), -src.x(), -src.y());
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_paint_with_alpha(cr, alpha);
}

// Draws the source region (in pixels) of the image into the destination rectangle (in points).
static void drawRegion(cairo_t* cr, Image const& image, Rect src, Rect dst, double alpha)
{
    if (src.width() <= 0 || src.height() <= 0 || dst.width() <= 0 || dst.height() <= 0)
        return;
    cairo_save(cr);
    cairo_rectangle(cr, dst.x(), dst.y(), dst.width(), dst.height());
    cairo_clip(cr);
    paintRegion(cr, image, src, dst, alpha);
    cairo_restore(cr);
}

void Painter::drawImage(Image const& image, Rect const& rect, double alpha)
{
    if (image.pixelWidth() == 0 || image.pixelHeight() == 0 || rect.width() <= 0 || rect.height() <= 0)
        return;
    double s = image.scale();
    double pw = image.pixelWidth(), ph = image.pixelHeight();
    Rect whole = alignedToPixels(rect);
    if (!image.isStretchable()) {
        drawRegion(m_cr, image, { 0, 0, pw, ph }, whole, alpha);
        return;
    }
    // Caps in pixels: left, right = width - left - 1; top, bottom = height - top - 1.
    double l = image.leftCapWidth() * s, t = image.topCapHeight() * s;
    double r = l > 0 ? std::max(0.0, pw - l - s) : 0;
    double b = t > 0 ? std::max(0.0, ph - t - s) : 0;
    double mw = pw - l - r, mh = ph - t - b;
    double dl = l / s, dr = r / s, dt = t / s, db = b / s;
    double xs[4] = { whole.x(), whole.x() + dl, whole.maxX() - dr, whole.maxX() };
    double ys[4] = { whole.y(), whole.y() + dt, whole.maxY() - db, whole.maxY() };
    double sx[4] = { 0, l, l + mw, pw };
    double sy[4] = { 0, t, t + mh, ph };
    if (xs[2] < xs[1])
        xs[1] = xs[2] = whole.midX();
    if (ys[2] < ys[1])
        ys[1] = ys[2] = whole.midY();
    // Where a cap meets the middle inside a device pixel, each piece would cover part of it and let
    // what lies under them show through as a thin line. On the pixel grid the edges between the
    // pieces move to the nearest pixel edges; turned by another angle, the pieces are cut along them
    // without smoothing, so that every pixel there is one piece's, and only the picture's outer edge
    // is smoothed.
    bool grid = onPixelGrid(m_cr);
    if (grid) {
        cairo_matrix_t m;
        cairo_get_matrix(m_cr, &m);
        // A user x maps onto the device's x, or after a quarter turn onto its y; y likewise.
        auto align = [](double v, double scale, double offset) { return (std::floor(scale * v + offset + 0.5) - offset) / scale; };
        bool turned = std::abs(m.xx) < std::abs(m.yx);
        for (int k = 1; k <= 2; ++k) {
            xs[k] = turned ? align(xs[k], m.yx, m.y0) : align(xs[k], m.xx, m.x0);
            ys[k] = turned ? align(ys[k], m.xy, m.x0) : align(ys[k], m.yy, m.y0);
        }
    }
    // How far a piece's cut reaches past the picture's outer edge, where the outer clip takes over.
    double beyond = whole.width() + whole.height();
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            Rect src { sx[j], sy[i], sx[j + 1] - sx[j], sy[i + 1] - sy[i] };
            Rect dst { xs[j], ys[i], xs[j + 1] - xs[j], ys[i + 1] - ys[i] };
            if (grid) {
                drawRegion(m_cr, image, src, dst, alpha);
                continue;
            }
            if (src.width() <= 0 || src.height() <= 0 || dst.width() <= 0 || dst.height() <= 0)
                continue;
            double x0 = j == 0 ? dst.minX() - beyond : dst.minX(), x1 = j == 2 ? dst.maxX() + beyond : dst.maxX();
            double y0 = i == 0 ? dst.minY() - beyond : dst.minY(), y1 = i == 2 ? dst.maxY() + beyond : dst.maxY();
            cairo_save(m_cr);
            cairo_rectangle(m_cr, whole.x(), whole.y(), whole.width(), whole.height());
            cairo_clip(m_cr);
            cairo_antialias_t smoothing = cairo_get_antialias(m_cr);
            cairo_set_antialias(m_cr, CAIRO_ANTIALIAS_NONE);
            cairo_rectangle(m_cr, x0, y0, x1 - x0, y1 - y0);
            cairo_clip(m_cr);
            cairo_set_antialias(m_cr, smoothing);
            paintRegion(m_cr, image, src, dst, alpha);
            cairo_restore(m_cr);
        }
    }
}

void Painter::drawText(std::string const& text, Font const& font, Color const& color, Rect const& rect,
    TextAlignment alignment, LineBreakMode mode, int numberOfLines, bool centerVertically)
{
    TextEngine::draw(m_cr, font, text, color, rect, alignment, mode, numberOfLines, centerVertically);
}

}
