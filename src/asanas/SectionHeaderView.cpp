/*
 * Builds the band's single subview, a bold white label on a clear background.
 */
#include "SectionHeaderView.h"

SectionHeaderView::SectionHeaderView(UI::Rect)
    : UI::View(UI::Rect { 0, 0, 100, 36 })
{
    setBackgroundColor(UI::Color::clear());
    // Inset 7 points on the left, so 93 wide until the band is resized.
    m_label = std::make_shared<UI::Label>(UI::Rect { 7, 0, bounds().width() - 7, bounds().height() });
    m_label->setAutoresizingMask(UI::View::FlexibleWidth);
    m_label->setBackgroundColor(UI::Color::clear());
    m_label->setFont(UI::Font::boldSystemFont(18));
    m_label->setTextColor(UI::Color::white());
    m_label->setShadow(UI::Color::gray(), { 0, -1 });
    addSubview(m_label);
}
