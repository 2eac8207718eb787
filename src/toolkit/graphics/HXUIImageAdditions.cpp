/*
 * Scales an image to cover a target and cuts off what overflows, by drawing it into a new bitmap
 * at scale 1, where points and pixels are the same.
 */
#include "HXUIImageAdditions.h"

#include <ui/Painter.h>

#include <cmath>

UI::ImageRef HXUIImageAdditions::resizeToSize(UI::Image const& image, float width, float height)
{
    double w = image.size().width, h = image.size().height;
    double W = width, H = height;
    int bitmapWidth = int(std::trunc(W)), bitmapHeight = int(std::trunc(H));
    if (w <= 0 || h <= 0 || bitmapWidth <= 0 || bitmapHeight <= 0)
        return nullptr;
    double r = w / h;
    double drawnWidth, drawnHeight;
    // An image of 200x100 for a 50x50 target has r = 2 against 1, so it is drawn 100x50 at x = -25
    // and loses 25 on each side.
    if (W / H < r) {
        // The image is relatively wider than the target: its height fills the target.
        drawnHeight = std::trunc(H);
        drawnWidth = std::trunc(drawnHeight * r);
    } else {
        drawnWidth = std::trunc(W);
        drawnHeight = std::trunc(drawnWidth / r);
    }
    UI::Rect target { (W - drawnWidth) / 2, (H - drawnHeight) / 2, drawnWidth, drawnHeight };
    // Caps would keep their size while the middle stretched; with zero caps the whole image scales
    // evenly.
    auto plain = image.isStretchable() ? image.stretchableImage(0, 0) : nullptr;
    UI::Image const& source = plain ? *plain : image;
    return UI::Painter::renderImage({ double(bitmapWidth), double(bitmapHeight) }, 1, [&](UI::Painter& painter) {
        painter.clipTo({ 0, 0, double(bitmapWidth), double(bitmapHeight) });
        painter.drawImage(source, target);
    });
}
