#include "PersonalTeacherCell.h"

#include <ui/Image.h>

#include <algorithm>
#include <cmath>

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
    // A title too long for its 130 points ("Level and position") beside a long value takes a second
    // line of the row, and shrinks a little only when that is not enough.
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
    double height = std::max(0.0, content.height() - 1);
    // The title keeps to one line where the row has room for it beside the value, and takes a second
    // line of its 130 points only where it has not ("Livello e posizione" beside a short value had
    // wrapped in a narrow column). The value begins after the title, never under it.
    double title = 130;
    double needed = std::ceil(m_titleLabel->font().sizeOfText(m_titleLabel->text()).width);
    double value = std::ceil(m_valueLabel->font().sizeOfText(m_valueLabel->text()).width);
    if (needed > title && 10 + needed + 10 + value + 10 <= content.width())
        title = needed;
    m_titleLabel->setFrame({ content.x() + 10, content.y(), title, height });
    double valueX = std::max(120.0, content.x() + 10 + title + 10);
    m_valueLabel->setFrame({ valueX, content.y(), std::max(0.0, content.x() + content.width() - 10 - valueX), height });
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
