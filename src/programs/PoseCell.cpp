#include "PoseCell.h"

#include <graphics/HXUILabelAdditions.h>

#include <algorithm>
#include <cmath>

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
    // A Sanskrit name wider than the row takes a second line, as in the asana base, then shrinks;
    // an own asana's name longer than that ends in "..." (its information view shows it whole).
    m_sanskritNameLabel->setNumberOfLines(2);
    m_sanskritNameLabel->setLineBreakMode(UI::LineBreakMode::WordWrap);
    m_sanskritNameLabel->setAdjustsFontSizeToFitWidth(true);
    m_sanskritNameLabel->setMinimumFontSize(10);
    m_sanskritNameLabel->setTextCutAllowed(true);
    contentView().addSubview(m_sanskritNameLabel);

    m_nameLabel = std::make_shared<UI::Label>();
    m_nameLabel->setBackgroundColor(UI::Color::clear());
    m_nameLabel->setFont(UI::Font::systemFont(13));
    m_nameLabel->setTextColor(UI::Color::rgb255(70, 70, 70));
    m_nameLabel->setNumberOfLines(0);
    m_nameLabel->setLineBreakMode(UI::LineBreakMode::WordWrap);
    // Below a two-line Sanskrit name a long name keeps the lines the row has left.
    m_nameLabel->setTextCutAllowed(true);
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
    double sanskritWidth = cw - 85;
    bool oneLine = m_sanskritNameLabel->font().sizeOfText(m_sanskritNameLabel->text()).width <= sanskritWidth;
    double sanskritHeight = oneLine ? 20 : 2 * std::ceil(m_sanskritNameLabel->font().lineHeight());
    double top = oneLine ? 6 : 4;
    m_sanskritNameLabel->setFrame({ 75, top, sanskritWidth, sanskritHeight });
    double nameTop = top + sanskritHeight;
    double needed = HXUILabelAdditions::contentHeightForWidth(*m_nameLabel, float(cw - 81));
    m_nameLabel->setFrame({ 75, nameTop, cw - 81, std::max(0.0, std::min(needed, ch - 6 - nameTop)) });
}

void PoseCell::accessoryButtonTapped()
{
    if (m_delegate)
        m_delegate->accessoryButtonTappedForCell(*this);
}
