/*
 * Builds a 300 by 110 point button with a picture on the left and two labels beside it, where a
 * new description only marks the layout as stale and the next layout pass measures the text and
 * sets that label's height.
 */
#include "ProgramCategoryButton.h"

#include <graphics/HXUILabelAdditions.h>

ProgramCategoryButton::ProgramCategoryButton()
    : UI::Button(UI::Button::Type::Custom, UI::Rect { 0, 0, 300, 110 })
{
    setAdjustsImageWhenHighlighted(false);
    double width = frame().size.width;
    // At a width of 300 the right inset is 195, so the picture spans x 10 to 105, exactly where
    // the labels begin.
    setImageEdgeInsets({ 0, 10, 0, width - 105 });

    m_nameLabel = std::make_shared<UI::Label>(UI::Rect { 105, 12, width - 120, 20 });
    m_nameLabel->setBackgroundColor(UI::Color::clear());
    m_nameLabel->setNumberOfLines(0);
    m_nameLabel->setFont(UI::Font::boldSystemFont(16));
    m_nameLabel->setTextAlignment(UI::TextAlignment::Left);
    m_nameLabel->setTextColor(UI::Color::rgb255(255, 186, 0));
    // One line's height: a longer name ("Insegnante personale") shrinks rather than lose its end.
    m_nameLabel->setAdjustsFontSizeToFitWidth(true);
    m_nameLabel->setMinimumFontSize(12);
    addSubview(m_nameLabel);

    m_infoLabel = std::make_shared<UI::Label>(UI::Rect { 105, 36, width - 120, 0 });
    m_infoLabel->setBackgroundColor(UI::Color::clear());
    m_infoLabel->setNumberOfLines(0);
    m_infoLabel->setFont(UI::Font::systemFont(14));
    m_infoLabel->setTextAlignment(UI::TextAlignment::Left);
    m_infoLabel->setTextColor(UI::Color::white());
    addSubview(m_infoLabel);
}

void ProgramCategoryButton::setInfo(std::string info)
{
    m_infoLabel->setText(std::move(info));
    setNeedsLayout();
}

void ProgramCategoryButton::layoutSubviews()
{
    UI::Button::layoutSubviews();
    UI::Rect frame = m_infoLabel->frame();
    // The label starts with a height of 0; position and width stay as built.
    frame.size.height = HXUILabelAdditions::contentHeight(*m_infoLabel);
    m_infoLabel->setFrame(frame);
}
