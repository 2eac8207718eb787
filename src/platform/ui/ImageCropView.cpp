/*
 * Shows a picture with a movable, scalable frame and cuts out what the frame holds. The frame,
 * m_crop, is kept in the picture's pixels, so a change of the view's size leaves it alone;
 * pixelsPerPoint and toPicture bring touches into those pixels, and cropRectInView goes the other
 * way for hit tests and drawing. Moves, zooms, corner drags and setCropRect work out a wished-for
 * frame and pass it through clamped, which applies the limits; centre sets the starting frame
 * directly. touchesBegan chooses what a drag does, and touchesMoved relies on what it stored.
 */
#include "ImageCropView.h"

#include "ImageView.h"
#include "Painter.h"

#include <foundation/DeviceInfo.h>

#include <algorithm>
#include <cmath>

namespace UI {

ImageCropView::ImageCropView(Rect frame)
    : View(frame)
{
    setBackgroundColor(Color::black());
    setClipsToBounds(true);
}

void ImageCropView::setImage(ImageRef image, ImageRef shown)
{
    m_image = std::move(image);
    m_shown = m_image ? std::move(shown) : nullptr;
    // The scaled copy is looked up by size alone, so one made from the previous picture must go
    // here.
    m_display.reset();
    centre();
}

void ImageCropView::setAspectRatio(double widthOverHeight)
{
    // The ratio is a divisor in the frame's arithmetic, so zero or NaN must never reach m_aspect.
    if (!std::isfinite(widthOverHeight) || widthOverHeight <= 0)
        return;
    m_aspect = widthOverHeight;
    centre();
}

void ImageCropView::centre()
{
    // A drag under way ends here, since its fixed corner belongs to the old frame.
    m_drag = Drag::None;
    m_crop = {};
    if (m_image) {
        double width = maximumWidth(), height = std::min(width / m_aspect, double(m_image->pixelHeight()));
        // Whole pixels, so that a frame left as it is holds exactly the picture's own pixels.
        m_crop = { std::floor((m_image->pixelWidth() - width) / 2), std::floor((m_image->pixelHeight() - height) / 2), width, height };
    }
    setNeedsDisplay();
}

double ImageCropView::minimumSide() const
{
    if (!m_image)
        return 0;
    double shorter = std::min(m_image->pixelWidth(), m_image->pixelHeight());
    // A tenth of the shorter side, but at least 16 pixels, and never more than the picture has:
    // 1000 by 600 gives 60, 100 by 80 gives 16, 10 by 10 gives 10.
    return std::min(shorter, std::max(16.0, shorter / 10));
}

double ImageCropView::maximumWidth() const
{
    if (!m_image)
        return 0;
    return std::min(double(m_image->pixelWidth()), m_image->pixelHeight() * m_aspect);
}

double ImageCropView::minimumWidth() const
{
    // The frame's shorter side is its width when it stands upright, its height when it lies.
    double side = minimumSide();
    // With a side of 60, a ratio of 2 gives a width of 120 and a ratio of 0.5 gives 60. The cap
    // keeps the minimum from passing the maximum, which std::clamp requires of its bounds.
    return std::min(m_aspect <= 1 ? side : side * m_aspect, maximumWidth());
}

Rect ImageCropView::clamped(Point origin, double width) const
{
    if (!m_image)
        return {};
    double pictureWidth = m_image->pixelWidth(), pictureHeight = m_image->pixelHeight();
    width = std::clamp(width, minimumWidth(), maximumWidth());
    // Dividing can round to slightly more than the picture's height; the cap keeps the upper bound
    // for y from going below zero.
    double height = std::min(width / m_aspect, pictureHeight);
    double x = std::clamp(origin.x, 0.0, pictureWidth - width);
    double y = std::clamp(origin.y, 0.0, pictureHeight - height);
    return { x, y, width, height };
}

void ImageCropView::setCropRect(Rect rect)
{
    if (!m_image || !std::isfinite(rect.x()) || !std::isfinite(rect.y()) || !std::isfinite(rect.width()) || !std::isfinite(rect.height()))
        return;
    // For a square frame, a rectangle of 200 by 100 gives a width of 100.
    double width = std::min(std::abs(rect.width()), std::abs(rect.height()) * m_aspect);
    Point centre = rect.center();
    m_crop = clamped({ centre.x - width / 2, centre.y - width / m_aspect / 2 }, width);
    setNeedsDisplay();
}

Rect ImageCropView::imageRectInView() const
{
    if (!m_image)
        return {};
    Rect inner = bounds().insetBy(Margin, Margin);
    if (inner.isEmpty())
        return {};
    return ImageView::placement({ double(m_image->pixelWidth()), double(m_image->pixelHeight()) }, inner, ContentMode::ScaleAspectFit);
}

double ImageCropView::pixelsPerPoint() const
{
    Rect shown = imageRectInView();
    // Zero means that nothing can be mapped, for want of a picture or of room inside the margins;
    // callers that divide by the ratio check for it first.
    if (!m_image || shown.width() <= 0)
        return 0;
    return m_image->pixelWidth() / shown.width();
}

Point ImageCropView::toPicture(Point inView) const
{
    Rect shown = imageRectInView();
    double ratio = pixelsPerPoint();
    return { (inView.x - shown.x()) * ratio, (inView.y - shown.y()) * ratio };
}

Rect ImageCropView::cropRectInView() const
{
    double ratio = pixelsPerPoint();
    if (ratio <= 0)
        return {};
    Rect shown = imageRectInView();
    return { shown.x() + m_crop.x() / ratio, shown.y() + m_crop.y() / ratio, m_crop.width() / ratio, m_crop.height() / ratio };
}

void ImageCropView::moveBy(double dx, double dy)
{
    double ratio = pixelsPerPoint();
    if (ratio <= 0 || !std::isfinite(dx) || !std::isfinite(dy))
        return;
    // At 4 pixels a point, a move of 10 points shifts the frame by 40 pixels; at the picture's
    // edge it stops without changing size.
    m_crop = clamped({ m_crop.x() + dx * ratio, m_crop.y() + dy * ratio }, m_crop.width());
    setNeedsDisplay();
}

void ImageCropView::zoomBy(double factor, Point anchor)
{
    if (!m_image || !(factor > 0) || !std::isfinite(factor) || pixelsPerPoint() <= 0)
        return;
    Point fixed = toPicture(anchor);
    if (!std::isfinite(fixed.x) || !std::isfinite(fixed.y))
        return;
    // The width is limited before the ratio is taken, so that at a limit the ratio is 1 and the
    // frame stays put instead of sliding.
    double width = std::clamp(m_crop.width() / factor, minimumWidth(), maximumWidth());
    double ratio = width / m_crop.width();
    // Each edge keeps its share of the distance to the anchor: with x 100, width 400 and the
    // anchor at 300, a factor of 2 gives width 200 and x 200, the anchor still halfway across.
    m_crop = clamped({ fixed.x + (m_crop.x() - fixed.x) * ratio, fixed.y + (m_crop.y() - fixed.y) * ratio }, width);
    setNeedsDisplay();
}

bool ImageCropView::scrollWheel(Point location, double, double dy)
{
    if (!m_image)
        return false;
    // Whatever the deltas, the wheel over the picture is the picture's: nothing behind it scrolls.
    if (std::isfinite(dy) && dy != 0)
        zoomBy(std::pow(1.1, -dy / WheelStep), location);
    return true;
}

ImageRef ImageCropView::croppedImage() const
{
    if (!m_image)
        return nullptr;
    // Cut from the full picture, not from the copies made for the screen, so the view's size does
    // not affect the result.
    auto pixels = m_image->pixels();
    if (!pixels)
        return nullptr;
    int width = std::clamp(int(std::lround(m_crop.width())), 1, pixels->width());
    int height = std::clamp(int(std::lround(m_crop.height())), 1, pixels->height());
    return Image::fromPixels(pixels->cropped(int(std::lround(m_crop.x())), int(std::lround(m_crop.y())), width, height), m_image->scale());
}

void ImageCropView::touchesBegan(Touch const& touch)
{
    m_drag = Drag::None;
    if (!m_image)
        return;
    Point at = touch.locationIn(this);
    m_lastTouch = at;
    Rect kept = cropRectInView();
    // On a small frame the corners' reach leaves its middle free for moving it.
    double reach = kept.contains(at) ? std::min(HandleReach, std::min(kept.width(), kept.height()) / 3) : HandleReach;
    // The nearest corner within reach wins; on a tie the later one tried does. Inside a frame of
    // 60 by 60 points the reach is 20 rather than 24.
    double nearest = reach;
    for (double cx : { 0.0, 1.0 }) {
        for (double cy : { 0.0, 1.0 }) {
            Point corner { kept.x() + cx * kept.width(), kept.y() + cy * kept.height() };
            double distance = std::hypot(at.x - corner.x, at.y - corner.y);
            if (distance <= nearest) {
                nearest = distance;
                m_drag = Drag::Corner;
                m_cornerX = cx > 0 ? 1 : -1;
                m_cornerY = cy > 0 ? 1 : -1;
            }
        }
    }
    if (m_drag == Drag::Corner) {
        // The corner opposite the touched one, in picture pixels. It is stored once, so each move
        // is measured from the same place and rounding does not build up.
        m_fixedCorner = { m_cornerX > 0 ? m_crop.x() : m_crop.maxX(), m_cornerY > 0 ? m_crop.y() : m_crop.maxY() };
        return;
    }
    // Away from the corners a touch moves the frame, even when it starts outside it.
    m_drag = Drag::Move;
}

void ImageCropView::touchesMoved(Touch const& touch)
{
    Point at = touch.locationIn(this);
    if (m_drag == Drag::Move) {
        moveBy(at.x - m_lastTouch.x, at.y - m_lastTouch.y);
    } else if (m_drag == Drag::Corner && m_image) {
        // The dragged corner follows the touch along whichever side it pulls further.
        Point p = toPicture(at);
        // The signs make an outward pull positive, and the ratio turns a height into a width: at
        // ratio 2, pulls of 100 across and 80 down give a width of 160. Pulling past the fixed
        // corner goes negative and ends at the minimum width, so the frame never flips.
        double along = std::max(m_cornerX * (p.x - m_fixedCorner.x), m_cornerY * (p.y - m_fixedCorner.y) * m_aspect);
        double roomX = m_cornerX > 0 ? m_image->pixelWidth() - m_fixedCorner.x : m_fixedCorner.x;
        double roomY = m_cornerY > 0 ? m_image->pixelHeight() - m_fixedCorner.y : m_fixedCorner.y;
        // The room runs from the fixed corner to the picture's edge; the inner maximum keeps the
        // bounds in order if rounding leaves that room just under the minimum.
        double width = std::clamp(along, minimumWidth(), std::max(minimumWidth(), std::min(roomX, roomY * m_aspect)));
        // NaN passes through std::clamp unchanged, so it is stopped here before it reaches m_crop.
        if (std::isfinite(width)) {
            double height = width / m_aspect;
            Point origin { m_cornerX > 0 ? m_fixedCorner.x : m_fixedCorner.x - width, m_cornerY > 0 ? m_fixedCorner.y : m_fixedCorner.y - height };
            m_crop = clamped(origin, width);
            setNeedsDisplay();
        }
    }
    // Updated even when the edge held the frame back, so it follows at once when the touch turns
    // round: 50 points too far and 10 back moves it 10 back.
    m_lastTouch = at;
}

void ImageCropView::touchesEnded(Touch const& touch)
{
    touchesMoved(touch);
    m_drag = Drag::None;
}

void ImageCropView::touchesCancelled(Touch const&)
{
    // The frame stays where the drag had brought it; the earlier one is not restored.
    m_drag = Drag::None;
}

Size ImageCropView::shownPixelBox() const
{
    Rect inner = bounds().insetBy(Margin, Margin);
    if (inner.isEmpty())
        return {};
    double scale = std::max(1.0, Foundation::DeviceInfo::scale());
    return { std::floor(inner.width() * scale), std::floor(inner.height() * scale) };
}

// Needs a picture, which draw checks first. For 300 points at scale 2 (600 pixels), a picture up
// to 900 pixels wide is drawn as it is and a ready-made copy serves from 599 to 900; otherwise a
// copy is rendered and kept until the size or the picture changes.
ImageRef ImageCropView::displayImage(Size points) const
{
    double scale = std::max(1.0, Foundation::DeviceInfo::scale());
    if (m_image->pixelWidth() <= points.width * scale * 1.5)
        return m_image;
    // The copy made for the screen, as long as it is no less sharp than the screen's pixels (a
    // pixel's rounding aside) and no more than half as large again.
    if (m_shown && m_shown->pixelWidth() >= points.width * scale - 1 && m_shown->pixelWidth() <= points.width * scale * 1.5)
        return m_shown;
    if (m_display && m_displaySize == points)
        return m_display;
    auto source = m_image;
    m_display = Painter::renderImage(points, scale, [&](Painter& painter) { painter.drawImage(*source, { 0, 0, points.width, points.height }); });
    m_displaySize = points;
    // If no copy could be rendered, the full picture is drawn instead.
    return m_display ? m_display : m_image;
}

void ImageCropView::draw(Painter& painter, Rect const&)
{
    Rect shown = imageRectInView();
    if (!m_image || shown.isEmpty())
        return;
    if (auto picture = displayImage(shown.size))
        painter.drawImage(*picture, shown);
    Rect kept = cropRectInView();
    // The dimming is one shape around the frame, its hole's edge under the frame's line: strips
    // meeting along the frame's edges showed those edges through to the picture's.
    constexpr double line = 1.5;
    painter.fillRectOutside(shown, kept.insetBy(line / 2, line / 2), Color::black().withAlpha(0.55));
    painter.strokeRect(kept, Color::white(), line);
    // The corners that scale the frame, drawn as brackets a touch can find.
    double arm = std::min(18.0, std::min(kept.width(), kept.height()) / 3);
    Color handle = Color::white();
    for (double cx : { 0.0, 1.0 }) {
        for (double cy : { 0.0, 1.0 }) {
            Point corner { kept.x() + cx * kept.width(), kept.y() + cy * kept.height() };
            // The arms point into the frame from each corner; at no more than a third of the
            // shorter side, they never meet.
            double sx = cx > 0 ? -1 : 1, sy = cy > 0 ? -1 : 1;
            painter.drawLine(corner, { corner.x + sx * arm, corner.y }, handle, 4);
            painter.drawLine(corner, { corner.x, corner.y + sy * arm }, handle, 4);
        }
    }
}

void ImageCropView::describeDetails(std::string& line) const
{
    View::describeDetails(line);
    // Rounded to whole pixels, as croppedImage does.
    line += " crop={" + std::to_string(std::lround(m_crop.x())) + ", " + std::to_string(std::lround(m_crop.y())) + ", "
        + std::to_string(std::lround(m_crop.width())) + ", " + std::to_string(std::lround(m_crop.height())) + "}";
}

}
