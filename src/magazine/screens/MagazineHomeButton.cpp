/*
 * Stacks a thumbnail, a tint and a title inside a button and lays them out again whenever its
 * bounds change. The order of adding sets what lies on top.
 */
#include "MagazineHomeButton.h"

MagazineHomeButton::MagazineHomeButton(UI::Rect frame)
    : UI::Button(UI::Button::Type::Custom, frame)
{
    m_thumbImageView = std::make_shared<UI::ImageView>(bounds());
    m_thumbImageView->setContentMode(UI::View::ContentMode::ScaleAspectFill);
    m_thumbImageView->setClipsToBounds(true);
    // The three subviews ignore touches so that the button beneath receives them and fires its
    // action.
    m_thumbImageView->setUserInteractionEnabled(false);
    addSubview(m_thumbImageView);
    m_tintView = std::make_shared<UI::View>(bounds());
    m_tintView->setUserInteractionEnabled(false);
    addSubview(m_tintView);
    m_textLabel = std::make_shared<UI::Label>(bounds());
    m_textLabel->setFont(UI::Font::boldSystemFont(13));
    m_textLabel->setTextColor(UI::Color::white());
    m_textLabel->setBackgroundColor(UI::Color::clear());
    m_textLabel->setNumberOfLines(3);
    m_textLabel->setUserInteractionEnabled(false);
    addSubview(m_textLabel);
}

void MagazineHomeButton::layoutSubviews()
{
    UI::Button::layoutSubviews();
    auto b = bounds();
    m_thumbImageView->setFrame(b);
    // Tint and title share the lower 45 per cent: in a tile 100 points high they start at 55 and
    // are 45 high. The title is inset 6 points on each side.
    m_tintView->setFrame({ 0, b.height() * 0.55, b.width(), b.height() * 0.45 });
    m_textLabel->setFrame({ 6, b.height() * 0.55, b.width() - 12, b.height() * 0.45 });
}
