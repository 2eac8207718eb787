#pragma once

#include "Image.h"
#include "View.h"

namespace UI {

// Shows an image placed by the view's content mode. A stretchable image stretches its middle when
// the mode scales to fill. A new image view takes no touches.
class ImageView : public View {
public:
    explicit ImageView(Rect frame = {});
    explicit ImageView(ImageRef image);
    std::string className() const override { return "ImageView"; }

    ImageRef const& image() const { return m_image; }
    void setImage(ImageRef image);
    ImageRef const& highlightedImage() const { return m_highlightedImage; }
    void setHighlightedImage(ImageRef image);
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted);

    // Frame-by-frame animation: the images change every duration / count seconds on the run loop.
    void setAnimationImages(std::vector<ImageRef> images);
    void setAnimationDuration(double seconds) { m_animationDuration = seconds; }
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return m_animating; }

    // Where an image of the given size lands in the bounds for a content mode.
    static Rect placement(Size imageSize, Rect bounds, ContentMode mode);

    Size sizeThatFits(Size) const override;
    void draw(Painter& painter, Rect const& dirty) override;

protected:
    void describeDetails(std::string& line) const override;

private:
    ImageRef shownImage() const;
    ImageRef m_image;
    ImageRef m_highlightedImage;
    bool m_highlighted { false };
    std::vector<ImageRef> m_animationImages;
    double m_animationDuration { 0 };
    bool m_animating { false };
    size_t m_frame { 0 };
    std::shared_ptr<void> m_timer;
};

}
