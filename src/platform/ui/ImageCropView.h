#pragma once

#include "Image.h"
#include "View.h"

namespace UI {

// A picture shown whole with a square over it that marks the part to keep. A drag moves the square;
// a drag that starts on one of its corners scales it about the opposite corner; zoomBy (a pinch or
// the wheel) scales it about a point. The square always lies inside the picture, no smaller than
// minimumSide; outside it the picture is dimmed. A new picture starts with its centred square, the
// largest there is.
class ImageCropView : public View {
public:
    // How far from a corner (in points) a drag still takes hold of it.
    static constexpr double HandleReach = 24;
    // Room around the picture, so that a corner lying on its edge can be taken.
    static constexpr double Margin = 16;

    explicit ImageCropView(Rect frame = {});
    std::string className() const override { return "ImageCropView"; }

    ImageRef const& image() const { return m_image; }
    void setImage(ImageRef image);

    // The square in the picture's pixels.
    Rect cropRect() const { return m_crop; }
    // Taken as the square of the rectangle's shorter side about its centre, then kept within the
    // limits and inside the picture.
    void setCropRect(Rect rect);
    // The smallest square side, in the picture's pixels.
    double minimumSide() const;

    // Where the picture and the square lie in the view.
    Rect imageRectInView() const;
    Rect cropRectInView() const;

    // Moves the square by a distance in the view's points, as far as the picture allows.
    void moveBy(double dx, double dy);
    // Magnifies what the square holds by the factor (above 1 the square shrinks, below 1 it grows)
    // about a point of the view, which keeps its place over the picture where the limits allow.
    void zoomBy(double factor, Point anchor);

    // What the square holds, at the picture's own pixels; null without a picture.
    ImageRef croppedImage() const;

    void touchesBegan(Touch const& touch) override;
    void touchesMoved(Touch const& touch) override;
    void touchesEnded(Touch const& touch) override;
    void touchesCancelled(Touch const& touch) override;
    bool keepsDrags() const override { return true; }
    // The wheel scales the square about the pointer: turned away from the user it magnifies (the
    // square shrinks), a notch by a tenth; a touchpad's small steps scale it smoothly.
    bool scrollWheel(Point location, double dx, double dy) override;
    void draw(Painter& painter, Rect const& dirty) override;

protected:
    void describeDetails(std::string& line) const override;

private:
    enum class Drag { None, Move, Corner };
    // Pixels of the picture for one point of the view.
    double pixelsPerPoint() const;
    Point toPicture(Point inView) const;
    // The square placed inside the picture, its side kept within the limits.
    Rect clamped(Point origin, double side) const;
    ImageRef displayImage(Size points) const;

    ImageRef m_image;
    Rect m_crop;
    Drag m_drag { Drag::None };
    Point m_lastTouch;
    // The corner that stays while a corner is dragged, and the direction the dragged one lies in.
    Point m_fixedCorner;
    double m_cornerX { 1 };
    double m_cornerY { 1 };
    // The picture scaled once for the view's size, so drags do not scale the whole picture each frame.
    mutable ImageRef m_display;
    mutable Size m_displaySize;
};

}
