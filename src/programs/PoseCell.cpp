#include "PoseCell.h"

#include <graphics/HXUILabelAdditions.h>

#include <algorithm>

PoseCell::PoseCell(std::string reuseIdentifier)
    : UI::TableViewCell(UI::TableViewCell::Style::Default, std::move(reuseIdentifier))
{
    // The strip is stretched between its rounded ends to the row's width: in a list wider than the
    // picture (fast mode, the editor) the picture at its own size floated in the row's middle.
    auto selection = UI::Image::imageNamed("myprograms_cell_selection.png");
    m_selectedBackground = std::make_shared<UI::ImageView>(selection ? selection->stretchableImage(20, 0) : selection);
    m_selectedBackground->setContentMode(UI::View::ContentMode::ScaleToFill);
    m_selectedBackground->setBackgroundColor(UI::Color::clear());
    setSelectedBackgroundView(m_selectedBackground);

    m_thumbImageView = std::make_shared<UI::ImageView>(UI::Rect { 6, 0, 64, 64 });
    m_thumbImageView->setContentMode(UI::View::ContentMode::ScaleAspectFit);
    m_thumbImageView->setBackgroundColor(UI::Color::clear());
    contentView().addSubview(m_thumbImageView);

    m_sanskritNameLabel = std::make_shared<UI::Label>();
    m_sanskritNameLabel->setBackgroundColor(UI::Color::clear());
    m_sanskritNameLabel->setFont(UI::Font::boldSystemFont(13));
    m_sanskritNameLabel->setTextColor(UI::Color::rgb255(102, 47, 141));
    // The longest Sanskrit names are wider than the row at 13 points.
    m_sanskritNameLabel->setAdjustsFontSizeToFitWidth(true);
    m_sanskritNameLabel->setMinimumFontSize(10);
    contentView().addSubview(m_sanskritNameLabel);

    m_nameLabel = std::make_shared<UI::Label>();
    m_nameLabel->setBackgroundColor(UI::Color::clear());
    m_nameLabel->setFont(UI::Font::systemFont(13));
    m_nameLabel->setTextColor(UI::Color::rgb255(70, 70, 70));
    m_nameLabel->setNumberOfLines(0);
    m_nameLabel->setLineBreakMode(UI::LineBreakMode::WordWrap);
    contentView().addSubview(m_nameLabel);
}

void PoseCell::setName(std::string name)
{
    m_nameLabel->setText(std::move(name));
    setNeedsLayout();
}

void PoseCell::setAccessoryHidden(bool hidden)
{
    if (accessoryView())
        accessoryView()->setHidden(hidden);
}

void PoseCell::keepBackgroundOpaque()
{
    for (auto const& view : subviews()) {
        if (view.get() != contentViewPointer().get() && view.get() != m_selectedBackground.get())
            view->setAlpha(1.0);
    }
}

void PoseCell::setSelected(bool selected, bool animated)
{
    UI::TableViewCell::setSelected(selected, animated);
    keepBackgroundOpaque();
}

void PoseCell::setHighlighted(bool highlighted, bool animated)
{
    UI::TableViewCell::setHighlighted(highlighted, animated);
    keepBackgroundOpaque();
}

void PoseCell::layoutSubviews()
{
    UI::TableViewCell::layoutSubviews();
    UI::Rect content = contentView().frame();
    if (auto const& accessory = accessoryView(); accessory && !accessory->isHidden()) {
        content.size.width = std::max(0.0, accessory->frame().origin.x - content.origin.x);
        contentView().setFrame(content);
    }
    double cw = content.size.width;
    double ch = content.size.height;
    m_nameLabel->setFrame({ 75, 26, cw - 81, m_nameLabel->frame().size.height });
    double needed = HXUILabelAdditions::contentHeight(*m_nameLabel);
    m_nameLabel->setFrame({ 75, 26, cw - 81, std::min(needed, ch - 32) });
    m_sanskritNameLabel->setFrame({ 75, 6, cw - 85, 20 });
}

void PoseCell::accessoryButtonTapped()
{
    if (m_delegate)
        m_delegate->accessoryButtonTappedForCell(*this);
}
