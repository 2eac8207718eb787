#include "PersonalTeacherCell.h"

#include <ui/Image.h>

#include <algorithm>

PersonalTeacherCell::PersonalTeacherCell(std::string reuseIdentifier)
    : UI::TableViewCell(Style::Default, std::move(reuseIdentifier))
{
    auto selected = std::make_shared<UI::ImageView>(UI::Image::imageNamed("myprograms_selected_cell.png"));
    selected->setContentMode(UI::View::ContentMode::Bottom);
    setSelectedBackgroundView(selected);
    m_background = std::make_shared<UI::View>();
    setBackgroundView(m_background);

    m_titleLabel = std::make_shared<UI::Label>();
    m_titleLabel->setBackgroundColor(UI::Color::clear());
    m_titleLabel->setFont(UI::Font::boldSystemFont(16));
    m_titleLabel->setTextColor(UI::Color::rgb255(102, 47, 141));
    // A title too long for its 130 points ("Level and position") takes a second line of the row,
    // and shrinks a little only when that is not enough.
    m_titleLabel->setNumberOfLines(2);
    m_titleLabel->setAdjustsFontSizeToFitWidth(true);
    m_titleLabel->setMinimumFontSize(11);
    contentView().addSubview(m_titleLabel);

    m_valueLabel = std::make_shared<UI::Label>();
    m_valueLabel->setBackgroundColor(UI::Color::clear());
    m_valueLabel->setFont(UI::Font::systemFont(14));
    m_valueLabel->setTextColor(UI::Color::rgb255(70, 70, 70));
    m_valueLabel->setTextAlignment(UI::TextAlignment::Right);
    contentView().addSubview(m_valueLabel);
}

void PersonalTeacherCell::accessoryButtonTapped()
{
    if (m_delegate)
        m_delegate->accessoryButtonTappedForCell(*this);
}

void PersonalTeacherCell::layoutSubviews()
{
    UI::TableViewCell::layoutSubviews();
    m_background->setBackgroundColor(UI::Color::white());
    UI::Rect content = contentView().bounds();
    m_titleLabel->setFrame({ content.x() + 10, content.y(), 130, std::max(0.0, content.height() - 1) });
    m_valueLabel->setFrame({ 120, content.y(), std::max(0.0, content.width() - 130), std::max(0.0, content.height() - 1) });
}

void PersonalTeacherCell::setHighlighted(bool highlighted, bool animated)
{
    UI::TableViewCell::setHighlighted(highlighted, animated);
    m_background->setAlpha(1);
}

void PersonalTeacherCell::setSelected(bool selected, bool animated)
{
    UI::TableViewCell::setSelected(selected, animated);
    m_background->setAlpha(1);
}
