/*
 * Builds a captioned tile from a set of metrics, stacking background, picture, zoom badge and
 * caption in that order. The setters change these subviews in place, and a touch ending on the
 * tile goes to the delegate with the tile as argument, so one delegate can tell several tiles
 * apart.
 */
#include "PartView.h"

#include <ui/Font.h>

namespace {

// The slot and the parent share the new view; the returned reference lets the caller go on
// configuring it.
UI::ImageView& addImageView(UI::View& parent, std::shared_ptr<UI::ImageView>& slot, UI::Rect frame)
{
    slot = std::make_shared<UI::ImageView>(frame);
    parent.addSubview(slot);
    return *slot;
}

// A missing image gives an empty size, so its view takes up no room.
UI::Size sizeOf(UI::ImageRef const& image)
{
    return image ? image->size() : UI::Size {};
}

}

// The picture spans x 13 to 168 and y 34 to 131 within the 186 x 154 tile; the badge starts at
// 140, 40, over its upper right.
PartView::PartView()
    : PartView(Metrics { { 186, 154 }, "asanabase_partview_background.png", { 13, 34, 155, 97 }, { 140, 40 } })
{
}

PartView::PartView(Metrics const& metrics)
    : UI::View(UI::Rect { { 0, 0 }, metrics.size })
{
    auto background = UI::Image::imageNamed(metrics.background);
    // Starts below the 20-point caption and takes the image's own size, not one from the metrics.
    addImageView(*this, m_backgroundImageView, UI::Rect { { 0, 20 }, sizeOf(background) }).setImage(background);

    addImageView(*this, m_imageView, metrics.picture).setContentMode(ContentMode::ScaleAspectFit);

    auto badge = UI::Image::imageNamed("asanabase_zoom_in.png");
    auto& zoomView = addImageView(*this, m_zoomImageView, UI::Rect { metrics.badge, sizeOf(badge) });
    zoomView.setImage(badge);
    zoomView.setHidden(true);

    m_label = std::make_shared<UI::Label>(UI::Rect { 0, 0, metrics.size.width, 20 });
    m_label->setBackgroundColor(UI::Color::clear());
    m_label->setFont(UI::Font::boldSystemFont(18));
    m_label->setTextColor(UI::Color::rgb255(255, 186, 0));
    m_label->setShadow(UI::Color::black(), { 0, -1 });
    m_label->setTextAlignment(UI::TextAlignment::Center);
    addSubview(m_label);
}

void PartView::setZoom(bool zoom)
{
    m_zoom = zoom;
    m_zoomImageView->setHidden(!zoom);
}

void PartView::setImage(UI::ImageRef image)
{
    m_imageView->setImage(std::move(image));
}

void PartView::setImageFromFile(std::optional<std::string> const& path)
{
    // The picture area's current size goes along with the path, so the frame must be set
    // beforehand.
    m_imageView->setImageFromFile(path, m_imageView->frame().size);
}

void PartView::setLabel(std::string const& text)
{
    m_label->setText(text);
    // The whole tile takes the touch; it is known by its caption.
    setAccessibilityLabel(text);
}

void PartView::touchesEnded(UI::Touch const&)
{
    reportTouch();
}

void PartView::reportTouch()
{
    if (m_delegate)
        m_delegate->didTouchPartView(*this);
}
