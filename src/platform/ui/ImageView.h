#pragma once

#include "Image.h"
#include "View.h"

#include <optional>
#include <string>

namespace UI {

// Shows an image placed by the view's content mode. A stretchable image stretches its middle when
// the mode scales to fill. A new image view takes no touches.
class ImageView : public View {
public:
    explicit ImageView(Rect frame = {});
    explicit ImageView(ImageRef image);
    ~ImageView() override;
    std::string className() const override { return "ImageView"; }

    ImageRef const& image() const { return m_image; }
    void setImage(ImageRef image);
    // Shows the picture in the file, made no larger than `points` at two pixels a point
    // (Image::imageToShowFromFile) and decoded on a decode worker (ShownPictures), so that a large
    // picture never holds up the window: nothing shows until it is ready, nor when it does not
    // decode. The same file (its path and identity on disk) for the same size is not decoded again
    // while it is among the pictures kept; another picture, setImage or the view's end drops a
    // decode no other view waits for. A view that no shared pointer holds decodes at once. While
    // there is no file at the path (its download is under way), the view waits for it at that size
    // (Image::awaitFromFile) until it is given a picture again.
    void setImageFromFile(std::optional<std::string> const& path, Size points);
    // While a picture of setImageFromFile has been on its way longer than a moment, a spinner turns
    // in the middle of the view (a picture shown large, whose decode may take a while).
    void setShowsActivityWhileLoading(bool shows) { m_showsActivity = shows; }
    // Has the picture setImageFromFile would show decoded ahead of need, while the token is held
    // (ShownPictures::prepare).
    static std::shared_ptr<void> prepareImageFromFile(std::optional<std::string> const& path, Size points);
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

    // The picture ShownPictures decoded for a key: shown when the view still waits for that file at
    // that size.
    void pictureArrived(std::string const& key, ImageRef const& image);

protected:
    void describeDetails(std::string& line) const override;

private:
    void dropPictureOnItsWay();
    void stopActivity();
    ImageRef shownImage() const;
    ImageRef m_image;
    // The file and size of the picture shown or on its way; empty for any other image.
    std::string m_fileKey;
    bool m_pictureOnItsWay { false };
    // Held while the view waits for a file being fetched (Image::awaitFromFile).
    std::shared_ptr<void> m_awaitedFile;
    ImageRef m_highlightedImage;
    bool m_highlighted { false };
    std::vector<ImageRef> m_animationImages;
    double m_animationDuration { 0 };
    bool m_animating { false };
    size_t m_frame { 0 };
    std::shared_ptr<void> m_timer;
    bool m_showsActivity { false };
    std::shared_ptr<void> m_activityTimer;
    std::shared_ptr<View> m_activity;
};

}
