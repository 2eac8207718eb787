#pragma once

#include "Image.h"
#include "View.h"

namespace UI {

// A picture shown whole with a frame over it that marks the part to keep: a square, or the shape
// its owner stores (aspectRatio, width over height). A drag moves the frame; a drag that starts on
// one of its corners scales it about the opposite corner; zoomBy (a pinch or the wheel) scales it
// about a point. The frame keeps its shape, always lies inside the picture and its shorter side is
// no smaller than minimumSide; outside it the picture is dimmed. A new picture starts with its
// centred frame, the largest there is.
class ImageCropView : public View {
public:
    // How far from a corner (in points) a drag still takes hold of it.
    static constexpr double HandleReach = 24;
    // Room around the picture, so that a corner lying on its edge can be taken.
    static constexpr double Margin = 16;

    explicit ImageCropView(Rect frame = {});
    std::string className() const override { return "ImageCropView"; }

    ImageRef const& image() const { return m_image; }
    // `shown`, when given, is the picture already made smaller for the screen (off the window's
    // thread, see shownPixelBox()): drawn while it suits the size the picture is shown at, instead
    // of a copy the view would scale down itself.
    void setImage(ImageRef image, ImageRef shown = nullptr);
    ImageRef const& shownImage() const { return m_shown; }
    // The box, in pixels, a picture is shown within at the view's present size.
    Size shownPixelBox() const;

    // Width over height of the frame, 1 (a square) unless set; a new shape starts again from the
    // centred frame. A shape that is not a positive number is not taken.
    double aspectRatio() const { return m_aspect; }
    void setAspectRatio(double widthOverHeight);

    // The frame in the picture's pixels.
    Rect cropRect() const { return m_crop; }
    // Taken as the largest frame of the shape within the rectangle about its centre, then kept
    // within the limits and inside the picture.
    void setCropRect(Rect rect);
    // The smallest the frame's shorter side may be, in the picture's pixels.
    double minimumSide() const;

    // Where the picture and the frame lie in the view.
    Rect imageRectInView() const;
    Rect cropRectInView() const;

    // Moves the frame by a distance in the view's points, as far as the picture allows.
    void moveBy(double dx, double dy);
    // Magnifies what the frame holds by the factor (above 1 the frame shrinks, below 1 it grows)
    // about a point of the view, which keeps its place over the picture where the limits allow.
    void zoomBy(double factor, Point anchor);

    // What the frame holds, at the picture's own pixels; null without a picture.
    ImageRef croppedImage() const;

    void touchesBegan(Touch const& touch) override;
    void touchesMoved(Touch const& touch) override;
    void touchesEnded(Touch const& touch) override;
    void touchesCancelled(Touch const& touch) override;
    bool keepsDrags() const override { return true; }
    // The wheel scales the frame about the pointer: turned away from the user it magnifies (the
    // frame shrinks), a notch by a tenth; a touchpad's small steps scale it smoothly.
    bool scrollWheel(Point location, double dx, double dy) override;
    void draw(Painter& painter, Rect const& dirty) override;

protected:
    void describeDetails(std::string& line) const override;

private:
    enum class Drag { None, Move, Corner };
    // Pixels of the picture for one point of the view.
    double pixelsPerPoint() const;
    Point toPicture(Point inView) const;
    // The frame's widths the picture allows: the largest inside it, and the one whose shorter side
    // is minimumSide.
    double maximumWidth() const;
    double minimumWidth() const;
    // The frame of that width placed inside the picture, its width kept within the limits.
    Rect clamped(Point origin, double width) const;
    void centre();
    ImageRef displayImage(Size points) const;

    ImageRef m_image;
    double m_aspect { 1 };
    Rect m_crop;
    Drag m_drag { Drag::None };
    Point m_lastTouch;
    // The corner that stays while a corner is dragged, and the direction the dragged one lies in.
    Point m_fixedCorner;
    double m_cornerX { 1 };
    double m_cornerY { 1 };
    ImageRef m_shown;
    // The picture scaled once for the view's size, so drags do not scale the whole picture each frame.
    mutable ImageRef m_display;
    mutable Size m_displaySize;
};

}
