#include "AsanaCell.h"

#include <graphics/HXUILabelAdditions.h>

#include <algorithm>
#include <cmath>

AsanaCell::AsanaCell()
{
    setClipsToBounds(true);
    setUserInteractionEnabled(true);
    setBackgroundColor(UI::Color::clear());

    m_backgroundImageView = std::make_shared<UI::ImageView>(UI::Rect { 5, 5, 330, 70 });
    m_backgroundImageView->setImage(UI::Image::imageNamed("asanabase_cell_background.png"));
    m_backgroundImageView->setContentMode(UI::View::ContentMode::Left);

    auto selection = UI::Image::imageNamed("asanabase_cell_selection.png");
    UI::Size size = selection ? selection->size() : UI::Size { 0, 0 };
    m_selectedBackgroundView = std::make_shared<UI::ImageView>(UI::Rect { 265, 13, size.width, size.height });
    m_selectedBackgroundView->setImage(selection);
    m_selectedBackgroundView->setContentMode(UI::View::ContentMode::Left);
    m_selectedBackgroundView->setHidden(true);

    m_thumbImageView = std::make_shared<UI::ImageView>(UI::Rect { 15, 7, 64, 64 });
    m_thumbImageView->setContentMode(UI::View::ContentMode::ScaleAspectFit);

    m_sanskritNameLabel = std::make_shared<UI::Label>();
    m_sanskritNameLabel->setFont(UI::Font::boldSystemFont(13));
    m_sanskritNameLabel->setTextColor(UI::Color::rgb255(102, 47, 141));
    m_sanskritNameLabel->setBackgroundColor(UI::Color::clear());
    // Long Sanskrit names ("Setu Bandha Sarvangasana", own asanas') take a second line, an own
    // asana's a third, then shrink; the information view below shows the whole name.
    m_sanskritNameLabel->setNumberOfLines(MaximumSanskritLines);
    m_sanskritNameLabel->setLineBreakMode(UI::LineBreakMode::WordWrap);
    m_sanskritNameLabel->setAdjustsFontSizeToFitWidth(true);
    m_sanskritNameLabel->setMinimumFontSize(10);

    m_nameLabel = std::make_shared<UI::Label>();
    m_nameLabel->setFont(UI::Font::systemFont(13));
    m_nameLabel->setTextColor(UI::Color::rgb255(70, 70, 70));
    m_nameLabel->setNumberOfLines(0);
    m_nameLabel->setLineBreakMode(UI::LineBreakMode::WordWrap);
    // A name taller than 38 points is cut there by design.
    m_nameLabel->setTextCutAllowed(true);
    m_nameLabel->setBackgroundColor(UI::Color::clear());

    addSubview(m_backgroundImageView);
    addSubview(m_selectedBackgroundView);
    addSubview(m_thumbImageView);
    addSubview(m_sanskritNameLabel);
    addSubview(m_nameLabel);
}

void AsanaCell::setName(std::string const& name)
{
    m_nameLabel->setText(name);
    setNeedsLayout();
}

void AsanaCell::setSelected(bool selected)
{
    m_selected = selected;
    m_selectedBackgroundView->setHidden(!selected);
}

void AsanaCell::layoutSubviews()
{
    TableViewCell::layoutSubviews();
    // The names end before the selection mark, which lay over the end of a long name.
    constexpr double left = 90;
    double width = m_selectedBackgroundView->frame().x() - 5 - left;
    auto const& font = m_sanskritNameLabel->font();
    bool oneLine = font.sizeOfText(m_sanskritNameLabel->text()).width <= width;
    int lines = oneLine ? 1 : HXUILabelAdditions::linesForWidth(*m_sanskritNameLabel, float(width), MaximumSanskritLines);
    double top = oneLine ? 11 : lines > 2 ? 4 : 6;
    double sanskritHeight = oneLine ? 20 : lines * std::ceil(font.lineHeight());
    m_sanskritNameLabel->setNumberOfLines(std::max(lines, 2));
    // Past three lines at the smallest size the cell has no more room: the name ends in "...".
    m_sanskritNameLabel->setTextCutAllowed(lines == MaximumSanskritLines);
    m_sanskritNameLabel->setFrame({ left, top, width, sanskritHeight });
    // The name keeps the bottom it always had: 38 points below a one-line Sanskrit name.
    double nameTop = top + sanskritHeight;
    double height = HXUILabelAdditions::contentHeightForWidth(*m_nameLabel, width);
    m_nameLabel->setFrame({ left, nameTop, width, std::min(height, 31 + MaximumNameHeight - nameTop) });
}

void AsanaCell::touchesEnded(UI::Touch const& touch)
{
    TableViewCell::touchesEnded(touch);
    if (!m_selected)
        setSelected(true);
    if (m_delegate)
        m_delegate->didTouchAsanaCell(*this);
}
