/*
 * Works out which picture a view shows and where it lands, and fetches file pictures without
 * holding up the run loop. A file request becomes a key; the picture is taken from those kept, or
 * asked for and delivered later through pictureArrived, which accepts it while the key still
 * matches. The key, the on-its-way flag and the spinner's timer change together, so every new
 * picture first goes through setImage to clear them. Drawing asks shownImage for the current
 * picture and placement for its rectangle.
 */
#include "ImageView.h"

#include "ActivityIndicator.h"
#include "Painter.h"
#include "ShownPictures.h"

#include <foundation/RunLoop.h>

#include <algorithm>

namespace UI {

ImageView::ImageView(Rect frame)
    : View(frame)
{
    setUserInteractionEnabled(false);
}

// The base is initialised before m_image, so the size is read before the image is moved away.
ImageView::ImageView(ImageRef image)
    : View(Rect { {}, image ? image->size() : Size {} })
    , m_image(std::move(image))
{
    setUserInteractionEnabled(false);
}

ImageView::~ImageView()
{
    if (m_pictureOnItsWay)
        ShownPictures::unwant(this, m_fileKey);
    if (auto timer = std::static_pointer_cast<Foundation::Timer>(m_activityTimer))
        timer->invalidate();
}

void ImageView::dropPictureOnItsWay()
{
    // The request is withdrawn under the key it was made with, so this must run before m_fileKey
    // changes.
    if (m_pictureOnItsWay)
        ShownPictures::unwant(this, m_fileKey);
    m_pictureOnItsWay = false;
    stopActivity();
}

void ImageView::stopActivity()
{
    if (auto timer = std::static_pointer_cast<Foundation::Timer>(m_activityTimer))
        timer->invalidate();
    m_activityTimer.reset();
    if (m_activity)
        m_activity->removeFromSuperview();
    m_activity.reset();
}

void ImageView::setImage(ImageRef image)
{
    dropPictureOnItsWay();
    m_awaitedFile.reset();
    m_fileKey.clear();
    m_image = std::move(image);
    setNeedsDisplay();
}

void ImageView::setImageFromFile(std::optional<std::string> const& path, Size points)
{
    std::string key = path ? ShownPictures::keyFor(*path, points) : std::string();
    // The same picture, shown or still on its way, is left alone, so repeated calls neither blank
    // the view nor restart the decode.
    if (!key.empty() && key == m_fileKey)
        return;
    // This also clears m_fileKey, so the new key is stored after it.
    setImage(nullptr);
    if (key.empty()) {
        // The file is being fetched: its check decodes it for this view.
        if (path && !path->empty())
            m_awaitedFile = Image::awaitFromFile(*path, points);
        return;
    }
    m_fileKey = key;
    if (auto kept = ShownPictures::kept(key)) {
        // No redraw is asked for here, as setImage above has already done so.
        m_image = kept;
        return;
    }
    auto self = std::static_pointer_cast<ImageView>(weak_from_this().lock());
    // The lock gives null while no shared pointer owns the view, as during its construction.
    if (!self) {
        m_image = Image::imageToShowFromFile(*path, points);
        return;
    }
    // Set before asking, because pictureArrived ignores a picture while this is false.
    m_pictureOnItsWay = true;
    ShownPictures::want(self, key, *path, points);
    if (!m_showsActivity)
        return;
    std::weak_ptr<View> weak = self;
    m_activityTimer = Foundation::RunLoop::main().scheduleTimer(0.3, false, [weak, key](Foundation::Timer&) {
        auto view = std::static_pointer_cast<ImageView>(weak.lock());
        // The view may be gone, have its picture, or be waiting for another file by the time the
        // timer fires.
        if (!view || !view->m_pictureOnItsWay || view->m_fileKey != key || view->m_activity)
            return;
        auto spinner = std::make_shared<ActivityIndicator>(ActivityIndicator::Style::Gray);
        Rect b = view->bounds();
        spinner->setCenter({ b.midX(), b.midY() });
        spinner->setAutoresizingMask(View::FlexibleMargins);
        view->addSubview(spinner);
        spinner->startAnimating();
        view->m_activity = spinner;
    });
}

std::shared_ptr<void> ImageView::prepareImageFromFile(std::optional<std::string> const& path, Size points)
{
    return path ? ShownPictures::prepare(*path, points) : nullptr;
}

void ImageView::pictureArrived(std::string const& key, ImageRef const& image)
{
    // A picture for an earlier key is dropped, so a slow decode cannot replace a newer choice.
    if (!m_pictureOnItsWay || key != m_fileKey)
        return;
    m_pictureOnItsWay = false;
    stopActivity();
    m_image = image;
    setNeedsDisplay();
}

void ImageView::setHighlightedImage(ImageRef image)
{
    m_highlightedImage = std::move(image);
    setNeedsDisplay();
}

void ImageView::setHighlighted(bool highlighted)
{
    m_highlighted = highlighted;
    setNeedsDisplay();
}

void ImageView::setAnimationImages(std::vector<ImageRef> images)
{
    m_animationImages = std::move(images);
    // A running timer keeps the interval worked out from the earlier images.
    m_frame = 0;
}

void ImageView::startAnimating()
{
    if (m_animationImages.empty() || m_animating)
        return;
    m_animating = true;
    // Without a duration each frame lasts 1/30 second: 15 images give 0.5 seconds, divided by 15
    // below.
    double duration = m_animationDuration > 0 ? m_animationDuration : m_animationImages.size() / 30.0;
    std::weak_ptr<View> weak = weak_from_this();
    auto timer = Foundation::RunLoop::main().scheduleTimer(duration / m_animationImages.size(), true, [weak](Foundation::Timer& t) {
        auto self = std::static_pointer_cast<ImageView>(weak.lock());
        if (!self) {
            t.invalidate();
            return;
        }
        // The floor of 1 avoids a remainder by zero if the images are emptied while the timer
        // runs.
        self->m_frame = (self->m_frame + 1) % std::max<size_t>(1, self->m_animationImages.size());
        self->setNeedsDisplay();
    });
    m_timer = timer;
}

void ImageView::stopAnimating()
{
    m_animating = false;
    if (auto timer = std::static_pointer_cast<Foundation::Timer>(m_timer))
        timer->invalidate();
    // m_frame is kept, so a later start resumes at the same image.
    m_timer.reset();
    setNeedsDisplay();
}

ImageRef ImageView::shownImage() const
{
    // A running animation wins over the highlighted image, which wins over the plain one.
    if (m_animating && !m_animationImages.empty())
        return m_animationImages[m_frame % m_animationImages.size()];
    if (m_highlighted && m_highlightedImage)
        return m_highlightedImage;
    return m_image;
}

Size ImageView::sizeThatFits(Size) const
{
    auto image = shownImage();
    return image ? image->size() : Size {};
}

Rect ImageView::placement(Size s, Rect b, ContentMode mode)
{
    switch (mode) {
    case ContentMode::ScaleToFill:
    case ContentMode::Redraw:
        return b;
    case ContentMode::ScaleAspectFit:
    case ContentMode::ScaleAspectFill: {
        if (s.width <= 0 || s.height <= 0)
            return b;
        double sx = b.width() / s.width, sy = b.height() / s.height;
        // A 200 by 100 image in 100 by 100 bounds has ratios 0.5 and 1: fit gives 100 by 50, 25
        // down; fill gives 200 by 100, starting 50 left of the bounds.
        double k = mode == ContentMode::ScaleAspectFit ? std::min(sx, sy) : std::max(sx, sy);
        double w = s.width * k, h = s.height * k;
        return { b.x() + (b.width() - w) / 2, b.y() + (b.height() - h) / 2, w, h };
    }
    // From here the image keeps its own size, and one larger than the bounds overhangs them.
    case ContentMode::Center: return { b.x() + (b.width() - s.width) / 2, b.y() + (b.height() - s.height) / 2, s.width, s.height };
    case ContentMode::Top: return { b.x() + (b.width() - s.width) / 2, b.y(), s.width, s.height };
    case ContentMode::Bottom: return { b.x() + (b.width() - s.width) / 2, b.maxY() - s.height, s.width, s.height };
    case ContentMode::Left: return { b.x(), b.y() + (b.height() - s.height) / 2, s.width, s.height };
    case ContentMode::Right: return { b.maxX() - s.width, b.y() + (b.height() - s.height) / 2, s.width, s.height };
    case ContentMode::TopLeft: return { b.x(), b.y(), s.width, s.height };
    case ContentMode::TopRight: return { b.maxX() - s.width, b.y(), s.width, s.height };
    case ContentMode::BottomLeft: return { b.x(), b.maxY() - s.height, s.width, s.height };
    case ContentMode::BottomRight: return { b.maxX() - s.width, b.maxY() - s.height, s.width, s.height };
    }
    return b;
}

void ImageView::draw(Painter& painter, Rect const&)
{
    auto image = shownImage();
    if (!image)
        return;
    Rect target = placement(image->size(), bounds(), contentMode());
    painter.save();
    // The two modes left out land exactly on the bounds, so they need no clip.
    if (contentMode() != ContentMode::ScaleToFill && contentMode() != ContentMode::Redraw && clipsToBounds())
        painter.clipTo(bounds());
    painter.drawImage(*image, target);
    painter.restore();
}

void ImageView::describeDetails(std::string& line) const
{
    if (!m_image)
        line += " no-image";
}

}
