/*
 * Stacks a centred image and a clear, centred number label in a button; both stretch with it, so
 * resizing the badge is enough to resize them.
 */
#include "HXBadgeView.h"

HXBadgeView::HXBadgeView()
    : UI::Button(UI::Button::Type::Custom)
{
    m_badgeImageView = std::make_shared<UI::ImageView>(bounds());
    m_badgeImageView->setContentMode(UI::View::ContentMode::Center);
    m_badgeImageView->setAutoresizingMask(UI::View::FlexibleSize);
    addSubview(m_badgeImageView);
    m_valueLabel = std::make_shared<UI::Label>(bounds());
    m_valueLabel->setBackgroundColor(UI::Color::clear());
    m_valueLabel->setAutoresizingMask(UI::View::FlexibleSize);
    m_valueLabel->setTextAlignment(UI::TextAlignment::Center);
    addSubview(m_valueLabel);
}

void HXBadgeView::setValue(int value)
{
    m_value = value;
    m_valueLabel->setText(std::to_string(value));
    // The centre is read before the frame changes, because setFrame keeps the left edge. From x
    // 100, width 30 to width 48, the centre would move from 115 to 124; restoring it puts x at 91.
    UI::Point center = this->center();
    UI::Rect frame = this->frame();
    double width = m_valueLabel->font().sizeOfText(m_valueLabel->text()).width;
    auto const& image = m_badgeImageView->image();
    double imageWidth = image ? image->size().width : 0;
    if (width < imageWidth)
        width = imageWidth;
    setFrame({ frame.x(), frame.y(), width, frame.height() });
    setCenter(center);
}
